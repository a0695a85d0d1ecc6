// kelva-cli annotate: "HMDB Query" without the dialog. Looks up every metabolite of a Final Result
// on the HMDB web site and writes the same annotation table as the workbench button.
#include <iostream>
#include <memory>
#include <string>

#include "cli/step_inputs.hpp"
#include "cli/subcommands.hpp"
#include "filtration/annotation.hpp"

namespace kelva::cli {
namespace {

// Runs the annotate subcommand: registration binds three options into a shared AnnotateOptions,
// presetting the base URL from hmdb::base_url_setting so that the option only overrides it, and
// the callback runs run after parsing. run reads the Final Result, looks its IDs up through
// CurlPageSource, writes the table to --out and reports the count taken from the last progress
// call, which stays 0 when none comes.
struct AnnotateOptions {
    std::string final_result;
    std::string out;
    std::string base_url;
};

void run(const AnnotateOptions& o) {
    const DataTable final_result = hmdb::read_final_result(o.final_result);
    hmdb::CurlPageSource source(o.base_url);
    std::size_t looked_up = 0;
    const DataTable table = hmdb::annotate(
        final_result, source, [&looked_up](std::size_t k, std::size_t) { looked_up = k; });
    hmdb::write_annotation(table, o.out);
    std::cout << looked_up << " IDs looked up, " << table.rows() << " rows written to " << o.out
              << "\n";
}

}  // namespace

void register_annotate(CLI::App& app) {
    // Shared so that the options outlive this function; the callback reads them only after the
    // command line has been parsed.
    auto o = std::make_shared<AnnotateOptions>();
    o->base_url = hmdb::base_url_setting();
    CLI::App* sub = app.add_subcommand(
        "annotate",
        "Final Result HMDB.csv from a Final Result: names, formulas and locations from HMDB (as "
        "\"HMDB Query\")");
    sub->add_option("--final-result", o->final_result, "the Final Result workbook")
        ->type_name("FILE")
        ->required();
    sub->add_option("--out", o->out, "the annotation table written (CSV)")
        ->type_name("CSV")
        ->required()
        ->check(not_empty());
    sub->add_option("--base-url", o->base_url,
                    std::string("address of the HMDB web site (default: $") +
                        hmdb::kBaseUrlVariable + ", else " + hmdb::kDefaultBaseUrl + ")")
        ->type_name("URL")
        ->check(not_empty());
    sub->callback([o] { run(*o); });
}

}  // namespace kelva::cli
