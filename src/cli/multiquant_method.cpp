// kelva-cli multiquant-method: "MQ_Filteration_method.txt" and "MultiQuant.txt" from a library and
// a MasterView result, the same files "Generate MultiQuant method" writes. A failure prints the
// box the dialog would show, as "TITLE: TEXT".
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/subcommands.hpp"
#include "library/selection.hpp"
#include "methods/multiquant_method.hpp"
#include "table/csv.hpp"
#include "table/workbook.hpp"

namespace kelva::cli {
namespace {

namespace mq = methods::multiquant;

struct MultiQuantOptions {
    std::string library;
    std::string masterview;
    std::string shift, min_mz, max_mz, window;
    std::string out_dir;
};

constexpr const char* kLibraryBox = "DataBase";  // the box title of the library selection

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

// The library as the selection dialog reads it: a built-in library by its name (its workbook by
// bare name from the working directory), or a path read as "Import a Database" reads it.
DataTable read_library(const std::string& library) {
    for (int choice : {1, 2, 11, 22, 111, 222}) {
        const std::string workbook = library::built_in_library(choice);
        if (library + ".xlsx" == workbook)
            return read_one(workbook, true);
    }
    std::optional<DataTable> table;
    if (library.find(".xlsx") != std::string::npos)
        table = read_one(library, true);
    if (library.find(".csv") != std::string::npos)
        table = read_one(library, false);
    if (!table)
        throw methods::MethodError(
            kLibraryBox,
            "No library was read, so the library in use was not changed.\n"
            "Choose one of the six libraries, or choose \"Import a Database\" and "
            "pick a workbook (.xlsx) or a CSV file (.csv), then press OK.");
    return std::move(*table);
}

void run(const MultiQuantOptions& o) {
    const mq::Settings settings = mq::read_settings({o.shift, o.min_mz, o.max_mz, o.window});
    DataTable masterview;
    try {
        masterview = read_csv(o.masterview, ',');
    } catch (const std::exception&) {
        throw methods::MethodError(mq::kResultTitle, mq::kResultText);
    }
    const DataTable library = read_library(o.library);
    const mq::Result result = mq::build_method(library, masterview, settings);
    mq::write_method_files(result.method, o.out_dir);
    std::cout << o.out_dir << "/" << mq::kFiltrationFile << ": " << result.method.rows()
              << " rows\n"
              << o.out_dir << "/" << mq::kMethodFile << ": " << result.method.rows() << " rows\n";
    // The history line without its ">>> ".
    if (const std::string line = mq::skipped_rows_line(result.skipped_rows); !line.empty())
        std::cout << line.substr(4);
}

}  // namespace

void register_multiquant_method(CLI::App& app) {
    auto options = std::make_shared<MultiQuantOptions>();
    CLI::App* sub = app.add_subcommand(
        "multiquant-method",
        "MultiQuant method and its companion file from a library and a MasterView result (as "
        "\"Generate MultiQuant method\")");
    sub->add_option("--library", options->library,
                    "library file (.xlsx or .csv, as \"Import a Database\" reads it) or a built-in "
                    "library: HMDB_HR_P, HMDB_HR_N, HMDB_LR_P, HMDB_LR_N, ReSpect_P, ReSpect_N "
                    "(read from the working directory)")
        ->required();
    sub->add_option("--masterview-result", options->masterview, "the CSV file MasterView exported")
        ->required();
    sub->add_option("--shift", options->shift, "m/z Shift: half-width of every window, ppm")
        ->required();
    sub->add_option("--min-mz", options->min_mz, "End m/z: lower bound of the precursor range")
        ->required();
    sub->add_option("--max-mz", options->max_mz, "Start m/z: upper bound of the precursor range")
        ->required();
    sub->add_option("--window", options->window, "SWATH Window: width of one window")->required();
    sub->add_option("--out-dir", options->out_dir,
                    "folder of \"MultiQuant.txt\" and \"MQ_Filteration_method.txt\"")
        ->required();
    sub->callback([options] { run(*options); });
}

}  // namespace kelva::cli
