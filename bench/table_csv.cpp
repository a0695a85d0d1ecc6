// CSV reading and writing speed on a generated table (text, integer and floating-point columns).
//
//   bench_table_csv [--rows N] [--dir DIR] [--keep] [--only write|read|parse|format]
//
// Prints one line per operation:
//   csv_write seconds=0.41 cpu_seconds=0.40 peak_rss_mb=310.2 rows=1000000 cols=10 bytes=81234567
// Each operation runs in a child process of its own, so that its peak resident set size is its
// own (the table it builds included).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_common.hpp"
#include "platform/atomic_file.hpp"
#include "table/csv.hpp"

using kelva::DataTable;
using kelva_bench::in_child;
using kelva_bench::make_table;
using kelva_bench::peak_rss_mb;
using kelva_bench::seconds;

int main(int argc, char** argv) {
    std::size_t rows = 1000000;
    std::string dir = std::filesystem::temp_directory_path().string();
    bool keep = false;
    std::string only;  // run that operation alone (all but write need a kept file)
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rows") && i + 1 < argc) {
            rows = std::strtoull(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--dir") && i + 1 < argc) {
            dir = argv[++i];
        } else if (!std::strcmp(argv[i], "--keep")) {
            keep = true;
        } else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) {
            only = argv[++i];
            keep = true;
        } else {
            std::fprintf(
                stderr,
                "usage: %s [--rows N] [--dir DIR] [--keep] [--only write|read|parse|format]\n",
                argv[0]);
            return 2;
        }
    }
    std::filesystem::create_directories(dir);
    const std::string path = (std::filesystem::path(dir) / "bench_table.csv").string();
    bool ok = true;

    const auto want = [&](const char* op) { return only.empty() || only == op; };
    ok = ok && (!want("write") || in_child([&] {
             const DataTable t = make_table(rows);
             double cpu = 0;
             const double s = seconds([&] { kelva::write_csv(t, path); }, cpu);
             std::printf(
                 "csv_write seconds=%.3f cpu_seconds=%.3f peak_rss_mb=%.1f rows=%zu cols=%zu "
                 "bytes=%ju\n",
                 s, cpu, peak_rss_mb(), t.rows(), t.cols(),
                 static_cast<std::uintmax_t>(std::filesystem::file_size(path)));
         }));
    ok = ok && (!want("read") || in_child([&] {
             DataTable t;
             double cpu = 0;
             const double s = seconds([&] { t = kelva::read_csv(path); }, cpu);
             std::printf(
                 "csv_read seconds=%.3f cpu_seconds=%.3f peak_rss_mb=%.1f rows=%zu cols=%zu\n", s,
                 cpu, peak_rss_mb(), t.rows(), t.cols());
         }));
    ok = ok && (!want("parse") || in_child([&] {
             const std::string text = kelva::read_text_file(path);
             DataTable t;
             double cpu = 0;
             const double s = seconds([&] { t = kelva::parse_csv(text, ',', path); }, cpu);
             std::printf(
                 "csv_parse_in_memory seconds=%.3f cpu_seconds=%.3f peak_rss_mb=%.1f rows=%zu "
                 "cols=%zu\n",
                 s, cpu, peak_rss_mb(), t.rows(), t.cols());
         }));
    ok = ok && (!want("format") || in_child([&] {
             const DataTable t = kelva::read_csv(path);
             std::string text;
             double cpu = 0;
             const double s = seconds([&] { text = kelva::format_csv(t); }, cpu);
             std::printf(
                 "csv_format_in_memory seconds=%.3f cpu_seconds=%.3f peak_rss_mb=%.1f rows=%zu "
                 "bytes=%zu\n",
                 s, cpu, peak_rss_mb(), t.rows(), text.size());
         }));
    if (!keep)
        std::filesystem::remove(path);
    return ok ? 0 : 1;
}
