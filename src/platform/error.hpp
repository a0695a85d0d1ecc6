// The program's error types. Every failure meant for the user is a kelva::Error whose message
// names the file (and the line or cell) where that helps; each layer throws its own kind.
#pragma once

#include <stdexcept>

namespace kelva {

class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A file could not be read, written or replaced.
class FileError : public Error {
  public:
    using Error::Error;
};

}  // namespace kelva
