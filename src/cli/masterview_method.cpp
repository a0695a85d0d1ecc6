// kelva-cli masterview-method: the MasterView method without the dialog. Writes the same
// DIR/MasterView.csv as "Generate MasterView method" from a library, an Adducts file and a width.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

#include "cli/subcommands.hpp"
#include "methods/masterview_method.hpp"
#include "table/csv.hpp"
#include "table/workbook.hpp"

namespace kelva::cli {
namespace {

using methods::MethodError;

struct MasterViewOptions {
    std::string library;
    std::string adducts;
    std::string width;
    std::string out_dir;
};

constexpr const char* kBuiltIn[] = {"HMDB_HR_P", "HMDB_HR_N", "HMDB_LR_P",
                                    "HMDB_LR_N", "ReSpect_P", "ReSpect_N"};

// The workbook of a built-in library: beside this program, else in the working directory, else
// in the source tree's data folder (a build tree without the copied data files).
std::string built_in_path(const std::string& name) {
    const std::string file = name + ".xlsx";
    std::error_code ec;
    const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (!ec) {
        const auto beside = exe.parent_path() / file;
        if (std::filesystem::exists(beside, ec))
            return beside.string();
    }
    if (std::filesystem::exists(file, ec))
        return file;
    return std::string(KELVA_DATA_DIR) + "/" + file;
}

// The library as "Select Database" reads it: a built-in one by its name, or a path read as a
// workbook when it contains ".xlsx" and as CSV when it contains ".csv" (the CSV reading kept when
// it contains both).
DataTable read_library(const std::string& lib) {
    std::string path;
    bool workbook = false, csv = false;
    for (const char* name : kBuiltIn)
        if (lib == name) {
            path = built_in_path(lib);
            workbook = true;
        }
    if (path.empty()) {
        path = lib;
        workbook = lib.find(".xlsx") != std::string::npos;
        csv = lib.find(".csv") != std::string::npos;
    }
    if (!workbook && !csv)
        throw MethodError("DataBase", "No library was read: \"" + lib +
                                          "\" is neither a built-in library nor a workbook "
                                          "(.xlsx) or CSV file (.csv).");
    try {
        DataTable t;
        if (workbook)
            t = read_workbook(path);
        if (csv)
            t = read_csv(path, ',');
        return t;
    } catch (const std::exception& e) {
        throw MethodError("DataBase",
                          "The library file \"" + path + "\" could not be read.\n" + e.what());
    }
}

void run(const MasterViewOptions& o) {
    namespace mv = methods::masterview;
    const DataTable library = read_library(o.library);
    // The checks in the order of the dialog's run.
    const std::vector<std::string> adducts = mv::read_adducts(o.adducts);
    const double width = mv::read_width(o.width);
    const mv::TargetLists lists = mv::target_lists(&library);
    const DataTable table = mv::masterview_table(lists, adducts, width);
    const std::string path = mv::write_masterview(table, o.out_dir);
    std::cout << path << ": " << table.rows() << " rows\n";
}

}  // namespace

void register_masterview_method(CLI::App& app) {
    auto o = std::make_shared<MasterViewOptions>();
    CLI::App* sub = app.add_subcommand(
        "masterview-method", "MasterView.csv from a library and an Adducts file (as the dialog)");
    sub->add_option("--library", o->library,
                    "library workbook (.xlsx) or CSV file (.csv), or a built-in library: "
                    "HMDB_HR_P, HMDB_HR_N, HMDB_LR_P, HMDB_LR_N, ReSpect_P, ReSpect_N")
        ->type_name("LIB")
        ->required();
    sub->add_option("--adducts", o->adducts, "Adducts file: CSV with a \"name\" column")
        ->type_name("CSV")
        ->required();
    sub->add_option("--width", o->width, "extraction width in Da, such as 0.01")
        ->type_name("W")
        ->required();
    sub->add_option("--out-dir", o->out_dir, "folder MasterView.csv is written to")
        ->type_name("DIR")
        ->required()
        ->check(CLI::Validator(
            [](const std::string& v) { return v.empty() ? std::string("must not be empty") : ""; },
            ""));
    sub->callback([o] { run(*o); });
}

}  // namespace kelva::cli
