// kelva-cli library-from-xml: the XML library builder without the dialog. Builds the same workbook
// as "Generate Database from HMDB xml files" from the record files in the order given, written to
// DIR/NAME.xlsx.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "library/xml_builder.hpp"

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
    std::string out_dir, name;
    bool have_out = false, have_name = false;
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
        } else if (a == "--list") {
            std::string list;
            bool seen = false;
            if (!value(list, seen))
                return usage("--list needs a file");
            std::ifstream in(list);
            if (!in) {
                std::cerr << "kelva-cli library-from-xml: cannot read the list " << list << "\n";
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
        const DataTable table = library::xml::build_library(records);
        const std::string path = library::xml::workbook_path(out_dir, name);
        library::xml::write_library(table, path);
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
