// kelva-cli library-from-text: the text-record library builder without the dialog. Builds the
// same workbook as "Generate Database from ReSpect text files" (records taken in sorted path
// order), written to DIR/NAME.xlsx.
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "cli/library_args.hpp"
#include "library/text_records.hpp"

namespace kelva::cli {
namespace {

constexpr const char* kUsageText =
    "library-from-text --out-dir DIR --name NAME [--add-int-rel] [--list FILE] RECORD...";

int usage(const std::string& why) {
    std::cerr << "kelva-cli library-from-text: " << why << "\nusage: kelva-cli " << kUsageText
              << "\n  --add-int-rel  also write \"PK$PEAK_int_rel\" (each peak's relative "
                 "intensity in percent of its record's highest)\n  --list FILE    read further "
                 "record paths from FILE, one per line\n";
    return kUsage;
}

int run(const std::vector<std::string>& args) {
    LibraryArgs parsed;
    if (const int code =
            parse_library_args(args, "library-from-text", {"--add-int-rel"}, usage, parsed);
        code != kOk)
        return code;
    try {
        DataTable table = library::text::fileFormat(parsed.records);
        if (parsed.has("--add-int-rel"))
            table = library::text::add_relative_intensity(table);
        const std::string path = library::workbook_path(parsed.out_dir, parsed.name);
        library::write_library(table, path);
        std::cout << path << ": " << table.rows() << " rows\n";
    } catch (const std::exception& e) {
        std::cerr << "kelva-cli library-from-text: " << e.what() << "\n";
        return kFailed;
    }
    return kOk;
}

const Registration reg("library-from-text", kUsageText, &run);

}  // namespace
}  // namespace kelva::cli
