// kelva-cli filter: the parent-fragment filter without the dialog. Writes the same Final Result
// workbook as "Filter" from a Filtration method workbook that holds the three averages, and on
// request its report.
#include <iostream>
#include <memory>
#include <string>
#include <unordered_set>

#include "cli/step_inputs.hpp"
#include "cli/subcommands.hpp"
#include "filtration/filter_report.hpp"
#include "filtration/parent_filter.hpp"
#include "table/number_text.hpp"
#include "table/workbook.hpp"

namespace kelva::cli {
namespace {

// The three limits stay as the text typed; run parses them with parse_limit, passing each option's
// name. An empty report path means no report was asked for, which --report's not_empty check keeps
// unambiguous.
struct FilterOptions {
    std::string method;
    std::string rt, width, height;  // as typed; read as the dialog reads its entries
    std::string out;
    std::string report;  // "" = none
};

// Counts distinct ids by their value_text, so values with the same text count once; e.g. ids "A",
// "A", "B" give 2. A table without the id column gives 0 rather than failing.
std::size_t metabolites_in(const DataTable& result) {
    if (!result.has(filtration::kIdColumn))
        return 0;
    const Column& ids = result.column(filtration::kIdColumn);
    std::unordered_set<std::string> seen;
    for (std::size_t r = 0; r < ids.size(); ++r)
        seen.insert(value_text(ids.at(r)));
    return seen.size();
}

void run(const FilterOptions& o) {
    namespace f = filtration;
    // The limits are parsed in the order RT, width, height, before the method workbook is read.
    const f::Limits limits{f::parse_limit(o.rt, "--rt-limit"),
                           f::parse_limit(o.width, "--width-limit"),
                           f::parse_limit(o.height, "--height-limit")};
    const DataTable method = read_workbook(o.method);
    // One call yields both the final table and the per-metabolite data the report is built from,
    // so the report describes exactly the rows written.
    const f::FilterOutcome outcome = f::filter_with_report(method, limits);
    const DataTable& result = outcome.final_result;
    f::write_final_result_file(result, o.out);
    // The report file is written only after the Final Result, and only when --report was given.
    if (!o.report.empty())
        f::write_filter_report_file(outcome, limits, o.report);
    // The metabolite count comes from distinct ids, while rows() counts every row, so the two
    // numbers differ when a metabolite spans several rows.
    std::cout << o.out << ": " << metabolites_in(result) << " metabolites kept, " << result.rows()
              << " rows\n";
    if (!o.report.empty())
        std::cout << o.report << ": the report on " << outcome.metabolites.size()
                  << " metabolites\n";
}

}  // namespace

void register_filter(CLI::App& app) {
    auto o = std::make_shared<FilterOptions>();
    CLI::App* sub = app.add_subcommand(
        "filter", "the Final Result from a Filtration method with its averages (as \"Filter\")");
    sub->add_option("--method", o->method,
                    "the Filtration method workbook holding \"avr_RT_sample\", "
                    "\"avr_width_sample\" and \"Ratio\"")
        ->type_name("XLSX")
        ->required()
        ->check(not_empty());
    // No check here: the limit text is validated in run by parse_limit.
    sub->add_option("--rt-limit", o->rt, "accepted RT deviation from the parent's, in percent")
        ->type_name("X")
        ->required();
    sub->add_option("--width-limit", o->width,
                    "accepted width deviation from the parent's, in percent")
        ->type_name("Y")
        ->required();
    sub->add_option("--height-limit", o->height, "lowest accepted \"Ratio\"")
        ->type_name("Z")
        ->required();
    sub->add_option("--out", o->out,
                    "the workbook written (the dialog writes \"Final Result\" into the working "
                    "directory)")
        ->type_name("FILE")
        ->required()
        ->check(not_empty());
    // Optional, but when given it must not be empty, so an empty o->report in run always means the
    // option was absent.
    sub->add_option("--report", o->report,
                    "also write the filter report, an HTML page on why each metabolite is kept "
                    "or dropped (the dialog writes \"Final Result report.html\" beside the Final "
                    "Result)")
        ->type_name("FILE")
        ->check(not_empty());
    // The lambda holds its own copy of the shared pointer, so the options outlive register_filter
    // until the parser runs the callback.
    sub->callback([o] { run(*o); });
}

}  // namespace kelva::cli
