// What several step subcommands read the same way: the library in use and an output folder.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "table/data_table.hpp"

namespace kelva::cli {

// The library as "Select Database" reads it: a built-in library by its name (HMDB_HR_P ...
// ReSpect_N; its workbook beside this program, else in the working directory, else in the source
// tree's data folder of a build tree), or a path read as a workbook when it contains ".xlsx" and
// as CSV when it contains ".csv" (CSV when it contains both, as the dialog reads it). A failure is
// a methods::MethodError with the selection dialog's "DataBase" box.
DataTable read_library_input(const std::string& library);

// Adds the required option --out-dir DIR (not empty) with the help text `what`.
CLI::Option* add_out_dir_option(CLI::App& sub, std::string& into, const std::string& what);

// Refuses an empty value (a usage error).
const CLI::Validator& not_empty();

}  // namespace kelva::cli
