// kelva-cli table-convert: reads a table (CSV, tab-separated text or an Excel workbook) and writes
// it as CSV, tab-separated text or an .xlsx workbook, the kinds told by the file names.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "table/csv.hpp"
#include "table/data_table.hpp"
#include "platform/path_text.hpp"
#include "table/workbook.hpp"

namespace kelva::cli {
namespace {

constexpr const char* kUsageText = "table-convert IN OUT";

int usage(const std::string& why) {
    std::cerr << "kelva-cli table-convert: " << why << "\nusage: kelva-cli " << kUsageText
              << "\n  IN   .csv (comma-separated), .tsv or .txt (tab-separated), anything else "
                 "an Excel workbook (.xlsx or .xls, told by its content)"
              << "\n  OUT  .csv, .tsv or .txt, or .xlsx\n";
    return kUsage;
}

std::string extension(const std::string& path) {
    std::string ext = path_text(to_path(path).extension());
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return ext;
}

int run(const std::vector<std::string>& args) {
    if (args.size() != 2)
        return usage("expected two arguments");
    const std::string& in = args[0];
    const std::string& out = args[1];
    const std::string out_ext = extension(out);
    if (out_ext != ".csv" && out_ext != ".tsv" && out_ext != ".txt" && out_ext != ".xlsx") {
        return usage("OUT must end in .csv, .tsv, .txt or .xlsx");
    }
    try {
        const std::string in_ext = extension(in);
        DataTable t;
        if (in_ext == ".csv") {
            t = read_csv(in, ',');
        } else if (in_ext == ".tsv" || in_ext == ".txt") {
            t = read_csv(in, '\t');
        } else {
            t = read_workbook(in);
        }
        if (out_ext == ".csv") {
            write_csv(t, out, ',');
        } else if (out_ext == ".xlsx") {
            write_workbook(t, out);
        } else {
            write_csv(t, out, '\t');
        }
    } catch (const Error& e) {
        std::cerr << "kelva-cli table-convert: " << e.what() << "\n";
        return kFailed;
    }
    return kOk;
}

const Registration reg("table-convert", kUsageText, &run);

}  // namespace
}  // namespace kelva::cli
