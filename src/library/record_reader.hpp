// Reading many small record files one after the other without a fresh buffer for each.
#pragma once

#include <fstream>
#include <string>
#include <string_view>

namespace kelva::library {

class RecordReader {
  public:
    RecordReader();

    // The whole file's bytes, valid until the next call. Throws what read_text_file throws
    // (a FileError naming the file) when the file cannot be opened or read.
    std::string_view read(const std::string& path);

  private:
    std::ifstream in_;
    std::string buffer_;  // its size is the room there is; the file's bytes are at the front
    std::string fallback_;
};

}  // namespace kelva::library
