// kelva-cli library-from-text: the text-record library builder without the dialog. Builds the
// same workbook as "Generate Database from ReSpect text files" (records taken in sorted path
// order), written to DIR/NAME.xlsx.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/library_options.hpp"
#include "cli/subcommands.hpp"
#include "library/text_records.hpp"

namespace kelva::cli {
namespace {

struct TextOptions : LibraryOptions {
    bool add_int_rel = false;
};

void run(const CLI::App& sub, const TextOptions& options) {
    const std::vector<std::string> paths = record_paths(sub, options);
    for (const auto& skipped : library::text::skipped_paths(paths)) {
        std::cerr << "kelva-cli library-from-text: skipped " << skipped.path << ": "
                  << skipped.reason << "\n";
    }
    DataTable table = library::text::fileFormat(paths);
    if (options.add_int_rel)
        table = library::text::add_relative_intensity(table);
    const std::string path = library::workbook_path(options.out_dir, options.name);
    library::write_library(table, path);
    std::cout << path << ": " << table.rows() << " rows\n";
}

}  // namespace

void register_library_from_text(CLI::App& app) {
    auto options = std::make_shared<TextOptions>();
    CLI::App* sub = app.add_subcommand(
        "library-from-text", "library workbook from ReSpect text records (as the builder dialog)");
    add_library_options(*sub, *options);
    sub->add_flag("--add-int-rel", options->add_int_rel,
                  "also write \"PK$PEAK_int_rel\" (each peak's relative intensity in percent of "
                  "its record's highest)");
    sub->callback([sub, options] { run(*sub, *options); });
}

}  // namespace kelva::cli
