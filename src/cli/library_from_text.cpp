// kelva-cli library-from-text: the text-record library builder without the dialog. Builds the
// same workbook as "Generate Database from ReSpect text files" (records taken in sorted path
// order), written to DIR/NAME.xlsx.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "library/text_builder.hpp"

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
    std::string out_dir, name;
    bool have_out = false, have_name = false, int_rel = false;
    std::vector<std::string> records;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into, bool& seen) {
            if (i + 1 >= args.size())
                return false;
            into = args[++i];
            seen = true;
            return true;
        };
        if (a == "--out-dir") {
            if (!value(out_dir, have_out))
                return usage("--out-dir needs a folder");
        } else if (a == "--name") {
            if (!value(name, have_name))
                return usage("--name needs a workbook name");
        } else if (a == "--add-int-rel") {
            int_rel = true;
        } else if (a == "--list") {
            std::string list;
            bool seen = false;
            if (!value(list, seen))
                return usage("--list needs a file");
            std::ifstream in(list);
            if (!in) {
                std::cerr << "kelva-cli library-from-text: cannot read the list " << list << "\n";
                return kFailed;
            }
            for (std::string line; std::getline(in, line);) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (!line.empty())
                    records.push_back(line);
            }
        } else if (a == "--") {
            records.insert(records.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        } else if (a.rfind("--", 0) == 0) {
            return usage("unknown option " + a);
        } else {
            records.push_back(a);
        }
    }
    if (!have_out || out_dir.empty())
        return usage("--out-dir is required");
    if (!have_name || name.empty())
        return usage("--name is required");
    if (records.empty())
        return usage("no record files given");

    try {
        DataTable table = library::text::fileFormat(records);
        if (int_rel)
            table = library::text::add_relative_intensity(table);
        const std::string path = out_dir + "/" + name + ".xlsx";
        library::text::write_library(table, path);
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
