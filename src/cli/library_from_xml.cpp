// kelva-cli library-from-xml: the XML library builder without the dialog. Builds the same workbook
// as "Generate Database from HMDB xml files" from the record files in the order given, written to
// DIR/NAME.xlsx.
#include <iostream>
#include <memory>
#include <string>

#include "cli/library_options.hpp"
#include "cli/subcommands.hpp"
#include "library/xml_builder.hpp"

namespace kelva::cli {
namespace {

void run(const CLI::App& sub, const LibraryOptions& options) {
    const DataTable table = library::xml::build_library(record_paths(sub, options));
    const std::string path = library::xml::workbook_path(options.out_dir, options.name);
    library::xml::write_library(table, path);
    std::cout << path << ": " << table.rows() << " rows\n";
}

}  // namespace

void register_library_from_xml(CLI::App& app) {
    auto options = std::make_shared<LibraryOptions>();
    CLI::App* sub = app.add_subcommand(
        "library-from-xml", "library workbook from HMDB MS/MS XML records (as the builder dialog)");
    add_library_options(*sub, *options);
    sub->footer(
        "RECORD: HMDB MS/MS XML files named Name#Formula$anything.xml, taken in the order "
        "given");
    sub->callback([sub, options] { run(*sub, *options); });
}

}  // namespace kelva::cli
