// kelva-cli table-convert: reads a table (CSV, tab-separated text or an Excel workbook) and writes
// it as CSV, tab-separated text or an .xlsx workbook, the kinds told by the file names.
#include <algorithm>
#include <memory>
#include <string>

#include "cli/subcommands.hpp"
#include "platform/path_text.hpp"
#include "table/csv.hpp"
#include "table/data_table.hpp"
#include "table/workbook.hpp"

namespace kelva::cli {
namespace {

struct ConvertOptions {
    std::string in;
    std::string out;
};

std::string extension(const std::string& path) {
    std::string ext = path_text(to_path(path).extension());
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return ext;
}

std::string writable_kind(const std::string& path) {
    const std::string ext = extension(path);
    if (ext == ".csv" || ext == ".tsv" || ext == ".txt" || ext == ".xlsx")
        return "";
    return "must end in .csv, .tsv, .txt or .xlsx";
}

DataTable read_table(const std::string& in) {
    const std::string ext = extension(in);
    if (ext == ".csv")
        return read_csv(in, ',');
    if (ext == ".tsv" || ext == ".txt")
        return read_csv(in, '\t');
    return read_workbook(in);
}

void run(const ConvertOptions& options) {
    const DataTable t = read_table(options.in);
    const std::string ext = extension(options.out);
    if (ext == ".csv")
        write_csv(t, options.out, ',');
    else if (ext == ".xlsx")
        write_workbook(t, options.out);
    else
        write_csv(t, options.out, '\t');
}

}  // namespace

void register_table_convert(CLI::App& app) {
    auto options = std::make_shared<ConvertOptions>();
    CLI::App* sub = app.add_subcommand("table-convert",
                                       "convert a table between CSV, "
                                       "tab-separated text and workbooks");
    sub->add_option("IN", options->in,
                    ".csv (comma-separated), .tsv or .txt (tab-separated), anything else an "
                    "Excel workbook (.xlsx or .xls, told by its content)")
        ->required();
    sub->add_option("OUT", options->out, ".csv, .tsv or .txt, or .xlsx")
        ->required()
        ->check(CLI::Validator(writable_kind, ""));
    sub->callback([options] { run(*options); });
}

}  // namespace kelva::cli
