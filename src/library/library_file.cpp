/*
 * Builds the library workbook's path from the output folder and a save name, and writes a table to
 * that path only after checking that it fits in one sheet. Both refuse with BuildError, whose
 * message the builders show to the user as it stands.
 */
#include "library/library_file.hpp"

#include <cstddef>

#include "table/workbook.hpp"

namespace kelva::library {

namespace {

// Most columns a workbook sheet holds.
constexpr std::size_t kMaxSheetColumns = 16384;

}  // namespace

std::string workbook_path(const std::string& output_folder, const std::string& name) {
    if (output_folder.empty())
        throw BuildError("No output folder is set; start the program again and choose one.");
    return output_folder + "/" + name + ".xlsx";
}

void write_library(const DataTable& t, const std::string& path) {
    // The + 1 counts the header row, so at most kMaxSheetRows - 1 data rows pass, as the message
    // says.
    if (t.rows() + 1 > kMaxSheetRows)
        throw BuildError(path + ": the library has " + std::to_string(t.rows()) +
                         " rows, more than the " + std::to_string(kMaxSheetRows - 1) +
                         " that one workbook sheet holds under its header. Build it from fewer "
                         "record files.");
    if (t.cols() > kMaxSheetColumns)
        throw BuildError(path + ": the library has " + std::to_string(t.cols()) +
                         " columns, more than one workbook sheet holds.");
    write_workbook(t, path);
}

}  // namespace kelva::library
