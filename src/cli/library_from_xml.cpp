// kelva-cli library-from-xml: the XML library builder without the dialog. Builds the same workbook
// as "Generate Database from HMDB xml files" from the record files in the order given, written to
// DIR/NAME.xlsx.
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "cli/library_args.hpp"
#include "library/xml_records.hpp"

namespace kelva::cli {
namespace {

constexpr const char* kUsageText =
    "library-from-xml --out-dir DIR --name NAME [--list FILE] RECORD...";

int usage(const std::string& why) {
    std::cerr << "kelva-cli library-from-xml: " << why << "\nusage: kelva-cli " << kUsageText
              << "\n  RECORD         HMDB MS/MS XML files named Name#Formula$anything.xml, taken "
                 "in the order given\n  --list FILE    read further record paths from FILE, one "
                 "per line\n";
    return kUsage;
}

int run(const std::vector<std::string>& args) {
    LibraryArgs parsed;
    if (const int code = parse_library_args(args, "library-from-xml", {}, usage, parsed);
        code != kOk)
        return code;
    try {
        const DataTable table = library::xml::build_library(parsed.records);
        const std::string path = library::workbook_path(parsed.out_dir, parsed.name);
        library::write_library(table, path);
        std::cout << path << ": " << table.rows() << " rows\n";
    } catch (const std::exception& e) {
        std::cerr << "kelva-cli library-from-xml: " << e.what() << "\n";
        return kFailed;
    }
    return kOk;
}

const Registration reg("library-from-xml", kUsageText, &run);

}  // namespace
}  // namespace kelva::cli
