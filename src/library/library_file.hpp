// What the two library builders share in their core: the error a record set that cannot become a
// library raises, the library workbook's path and its writing.
#pragma once

#include "platform/error.hpp"

#include <stdexcept>
#include <string>

#include "table/data_table.hpp"

namespace kelva::library {

// A record set that cannot be turned into a library, or a library that cannot be written. The
// message names the file and the problem and is meant for the user.
class BuildError : public Error {
  public:
    using Error::Error;
};

// The workbook path for a save name: the output folder, "/", the name and ".xlsx". BuildError
// when no output folder is set.
std::string workbook_path(const std::string& output_folder, const std::string& name);

// Writes a library workbook (atomically). Refuses with BuildError, writing nothing, a table that
// does not fit in one sheet; other write failures come as TableError naming the file.
void write_library(const DataTable& t, const std::string& path);

}  // namespace kelva::library
