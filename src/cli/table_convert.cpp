// kelva-cli table-convert: reads a table (CSV, tab-separated text or an Excel workbook) and writes
// it as CSV, tab-separated text or an .xlsx workbook, the kinds told by the file names. A large
// input gets a progress line on stderr while it is read.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "cli/subcommands.hpp"
#include "platform/path_text.hpp"
#include "platform/terminal.hpp"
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

// Inputs of more than this many bytes (100 MB) show the rows read so far on stderr. The
// environment variable KELVA_PROGRESS_FROM_BYTES, when it holds a whole number, sets another
// bound (for tests).
constexpr std::uint64_t kProgressFromBytes = 100'000'000;

std::uint64_t progress_from_bytes() {
    if (const char* v = std::getenv("KELVA_PROGRESS_FROM_BYTES"); v && *v) {
        const std::string_view text(v);
        std::uint64_t n = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec == std::errc() && end == text.data() + text.size())
            return n;
    }
    return kProgressFromBytes;
}

// "read N rows" on stderr. On a terminal one line, rewritten in place at most ten times a
// second; otherwise a line of its own at most twice a second. Always shows the last count it was
// given; the line is ended when the object goes (also when the read fails, so that the error
// message stands on a line of its own).
class ProgressLine {
  public:
    explicit ProgressLine(bool terminal)
        : terminal_(terminal),
          interval_(terminal ? std::chrono::milliseconds(100) : std::chrono::milliseconds(500)) {}
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() {
        if (shown_ && shown_ != latest_)
            show(*latest_);
        if (terminal_ && shown_)
            std::cerr << '\n' << std::flush;
    }

    void operator()(std::uint64_t rows) {
        latest_ = rows;
        const auto now = std::chrono::steady_clock::now();
        if (shown_ && now - shown_at_ < interval_)
            return;
        shown_at_ = now;
        show(rows);
    }

  private:
    void show(std::uint64_t rows) {
        std::string line = "read " + std::to_string(rows) + (rows == 1 ? " row" : " rows");
        shown_ = rows;
        if (!terminal_) {
            std::cerr << line + "\n" << std::flush;
            return;
        }
        // Blanks over what is left of a longer line before.
        const std::size_t width = line.size();
        if (width < width_)
            line.append(width_ - width, ' ');
        width_ = width;
        std::cerr << "\r" + line << std::flush;
    }

    bool terminal_;
    std::chrono::steady_clock::duration interval_;
    std::optional<std::uint64_t> shown_, latest_;
    std::chrono::steady_clock::time_point shown_at_{};
    std::size_t width_ = 0;
};

DataTable read_table(const std::string& in, const RowProgress& progress) {
    const std::string ext = extension(in);
    if (ext == ".csv")
        return read_csv(in, ',', progress);
    if (ext == ".tsv" || ext == ".txt")
        return read_csv(in, '\t', progress);
    return read_workbook(in, progress);
}

DataTable read_table(const std::string& in) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(to_path(in), ec);
    if (ec || size <= progress_from_bytes())
        return read_table(in, RowProgress{});
    ProgressLine line(platform::stderr_is_terminal());
    return read_table(in, [&line](std::uint64_t rows) { line(rows); });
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
    sub->footer(
        "An input of more than 100 MB (100,000,000 bytes) shows the rows read so far on stderr "
        "(\"read N rows\").");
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
