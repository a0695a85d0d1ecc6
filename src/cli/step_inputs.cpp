/*
 * Turns a --library value into a table and provides the option helpers the subcommands share. A
 * value whose name plus ".xlsx" equals a built-in workbook name is looked up by built_in_path;
 * otherwise the ".xlsx" or ".csv" text in the value picks the reader. Read failures become
 * MethodErrors with the "DataBase" box title and a message saying the library in use was not
 * changed.
 */
#include "cli/step_inputs.hpp"

#include <filesystem>
#include <optional>
#include <system_error>

#include "library/selection.hpp"
#include "methods/method_error.hpp"
#include "platform/child_process.hpp"
#include "platform/path_text.hpp"
#include "table/csv.hpp"
#include "table/workbook.hpp"

namespace kelva::cli {
namespace {

constexpr const char* kLibraryBox = "DataBase";  // the box title of the library selection

// The workbook `file` of a built-in library: beside this program, else in the working directory,
// else in the source tree's data folder (a build tree without the copied data files).
std::string built_in_path(const std::string& file) {
    // The error_code overload keeps exists from throwing; a filesystem error is treated as "not
    // there".
    std::error_code ec;
    const std::string folder = platform::program_folder();
    if (!folder.empty()) {
        const std::filesystem::path beside = to_path(folder) / to_path(file);
        if (std::filesystem::exists(beside, ec))
            return path_text(beside);
    }
    if (std::filesystem::exists(to_path(file), ec))
        return file;
    // The last fallback is returned without checking, so a missing file surfaces when read_one
    // fails on it.
    return std::string(KELVA_DATA_DIR) + "/" + file;
}

DataTable read_one(const std::string& path, bool as_workbook) {
    try {
        return as_workbook ? read_workbook(path) : read_csv(path, ',');
    } catch (const std::exception& e) {
        throw methods::MethodError(
            kLibraryBox, "The library file \"" + path +
                             "\" could not be read, so the library in use was not changed.\n" +
                             e.what());
    }
}

}  // namespace

DataTable read_library_input(const std::string& library) {
    // Each choice number is passed to built_in_library; e.g. --library HMDB_HR_P matches when its
    // workbook name is "HMDB_HR_P.xlsx".
    for (int choice : {1, 2, 11, 22, 111, 222}) {
        const std::string workbook = library::built_in_library(choice);
        if (library + ".xlsx" == workbook)
            return read_one(built_in_path(workbook), true);
    }
    std::optional<DataTable> table;
    // Both tests run, so a name containing both texts is read twice and the CSV result is kept.
    if (library.find(".xlsx") != std::string::npos)
        table = read_one(library, true);
    if (library.find(".csv") != std::string::npos)
        table = read_one(library, false);
    // Only a value with neither ".xlsx" nor ".csv" reaches this error.
    if (!table)
        throw methods::MethodError(
            kLibraryBox,
            "No library was read, so the library in use was not changed.\n"
            "Choose one of the six libraries, or choose \"Import a Database\" and "
            "pick a workbook (.xlsx) or a CSV file (.csv), then press OK.");
    return std::move(*table);
}

const CLI::Validator& not_empty() {
    // Built once and shared by every option that uses it. The empty string returned for a
    // non-empty value means the value passes.
    static const CLI::Validator validator(
        [](const std::string& v) { return v.empty() ? std::string("must not be empty") : ""; }, "");
    return validator;
}

CLI::Option* add_out_dir_option(CLI::App& sub, std::string& into, const std::string& what) {
    return sub.add_option("--out-dir", into, what)
        ->type_name("DIR")
        ->required()
        ->check(not_empty());
}

}  // namespace kelva::cli
