// kelva-cli peak-metrics: the averaging of MultiQuant's RT, width and height tables into a
// Filtration method, without the workbench. Each table given is imported and averaged as its
// workbench buttons do, in the order RT, width, height; the method file is then rewritten in place
// with the same content as after those button presses.
#include <iostream>
#include <memory>
#include <string>

#include "cli/step_inputs.hpp"
#include "cli/subcommands.hpp"
#include "filtration/peak_metrics.hpp"
#include "table/workbook.hpp"

namespace kelva::cli {
namespace {

// Only method is required; an empty string in any other field means that option was not given.
struct PeakMetricOptions {
    std::string method;
    std::string rt;
    std::string width;
    std::string height;
    std::string sample_blank;
};

void note_if_replaced(const filtration::JoinedMethod& j, const std::string& columns) {
    if (j.replaced)
        std::cout << "Note!! KELVA re-write the old result (" << columns << ")\n";
}

void run(const PeakMetricOptions& o) {
    namespace f = filtration;
    // No table option is required on its own, so the "at least one" rule is checked here; the
    // ValidationError reaches main as a usage error.
    if (o.rt.empty() && o.width.empty() && o.height.empty())
        throw CLI::ValidationError("peak-metrics", "give at least one of --rt, --width, --height");
    DataTable method = read_workbook(o.method);
    // The pairs bind to o's strings without copying, and RT and width share one import path.
    // Height differs, using another import and the Sample:Blank number.
    const std::pair<const std::string&, const char*> averages[] = {{o.rt, f::kRtColumn},
                                                                   {o.width, f::kWidthColumn}};
    for (const auto& [path, column] : averages) {
        if (path.empty())
            continue;
        // Each table is read, filtered by imported_without_blanks and averaged into its column,
        // then joined into method. Because method is replaced after each join, the width join sees
        // the RT result.
        const DataTable table = f::imported_without_blanks(f::read_peak_table(path));
        f::JoinedMethod j = f::join_average(method, f::averaged_metric(table, column), column);
        note_if_replaced(j, column);
        method = std::move(j.table);
    }
    if (!o.height.empty()) {
        const DataTable table = f::imported_heights(f::read_peak_table(o.height));
        // sample_blank is always given here, because --height and --sample-blank need each other.
        f::JoinedMethod j = f::join_height(method, f::height_ratio(table, o.sample_blank));
        note_if_replaced(j, "Ratio, avr_high_sample");
        method = std::move(j.table);
    }
    // The method file is overwritten only after every join succeeded; an exception earlier leaves
    // it unchanged.
    write_workbook(method, o.method);
    std::cout << o.method << ": " << method.rows() << " rows\n";
}

}  // namespace

void register_peak_metrics(CLI::App& app) {
    auto o = std::make_shared<PeakMetricOptions>();
    CLI::App* sub = app.add_subcommand(
        "peak-metrics",
        "average MultiQuant's RT, width and height tables into a Filtration method (as "
        "\"Run RT\", \"Run Width\" and \" RUN Ratio\"); the method file is rewritten in place");
    sub->add_option("--method", o->method, "the Filtration method workbook")
        ->type_name("XLSX")
        ->required()
        ->check(not_empty());
    sub->add_option("--rt", o->rt, "the RT table (tab-separated)")->type_name("TXT");
    sub->add_option("--width", o->width, "the width table (tab-separated)")->type_name("TXT");
    CLI::Option* height = sub->add_option("--height", o->height, "the height table (tab-separated)")
                              ->type_name("TXT");
    CLI::Option* blank =
        sub->add_option("--sample-blank", o->sample_blank,
                        "the \"Sample:Blank\" number added to the blank mean (a whole number)")
            ->type_name("N");
    // The two needs() calls together mean --height and --sample-blank must be given together or
    // not at all.
    height->needs(blank);
    blank->needs(height);
    sub->callback([o] { run(*o); });
}

}  // namespace kelva::cli
