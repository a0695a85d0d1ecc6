// kelva-cli multiquant-method: "MQ_Filteration_method.txt" and "MultiQuant.txt" from a library and
// a MasterView result, the same files "Generate MultiQuant method" writes. A failure prints the
// box the dialog would show, as "TITLE: TEXT".
#include <iostream>
#include <memory>
#include <string>

#include "cli/step_inputs.hpp"
#include "cli/subcommands.hpp"
#include "methods/multiquant_method.hpp"
#include "table/csv.hpp"

namespace kelva::cli {
namespace {

namespace mq = methods::multiquant;

// The four settings stay as text and are read together by read_settings.
struct MultiQuantOptions {
    std::string library;
    std::string masterview;
    std::string shift, min_mz, max_mz, window;
    std::string out_dir;
};

void run(const MultiQuantOptions& o) {
    // Settings are read before any file, so a bad setting is reported even when the files are also
    // wrong.
    const mq::Settings settings = mq::read_settings({o.shift, o.min_mz, o.max_mz, o.window});
    DataTable masterview;
    // Any failure reading the MasterView CSV is replaced by the result-file box (kResultTitle,
    // kResultText), and the underlying message is dropped.
    try {
        masterview = read_csv(o.masterview, ',');
    } catch (const std::exception&) {
        throw methods::MethodError(mq::kResultTitle, mq::kResultText);
    }
    // The library is read only after the MasterView result, so a bad MasterView file is reported
    // first.
    const DataTable library = read_library_input(o.library);
    const mq::Result result = mq::build_method(library, masterview, settings);
    mq::write_method_files(result.method, o.out_dir);
    // Both lines print result.method.rows(), since write_method_files writes both files from
    // result.method.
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
    // Both output files go into this one folder, which must be given and not empty.
    add_out_dir_option(*sub, options->out_dir,
                       "folder of \"MultiQuant.txt\" and \"MQ_Filteration_method.txt\"");
    sub->callback([options] { run(*options); });
}

}  // namespace kelva::cli
