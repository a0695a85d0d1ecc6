// .xlsx writing and reading speed on a generated table (text, integer and floating-point
// columns; the same table as the CSV benchmark).
//
//   bench_table_xlsx [--rows N] [--dir DIR] [--keep]
//
// Prints one line per operation:
//   xlsx_write seconds=2.1 cpu_seconds=2.0 peak_rss_mb=210.4 rows=500000 cols=10 bytes=31234567
//   xlsx_read seconds=1.3 cpu_seconds=1.2 peak_rss_mb=190.2 rows=500000 cols=10
// Each operation runs in a child process of its own, so that its peak resident set size is its
// own (the table it builds or writes included).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_common.hpp"
#include "table/workbook.hpp"

using kelva::DataTable;
using kelva_bench::in_child;
using kelva_bench::make_table;
using kelva_bench::peak_rss_mb;
using kelva_bench::seconds;

int main(int argc, char** argv) {
    std::size_t rows = 500000;
    std::string dir = std::filesystem::temp_directory_path().string();
    bool keep = false;
    std::string only;  // "write" or "read": run that operation alone (read needs a kept file)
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
            std::fprintf(stderr, "usage: %s [--rows N] [--dir DIR] [--keep] [--only write|read]\n",
                         argv[0]);
            return 2;
        }
    }
    std::filesystem::create_directories(dir);
    const std::string path = (std::filesystem::path(dir) / "bench_table.xlsx").string();
    bool ok = true;

    ok = ok && (only == "read" || in_child([&] {
                    const DataTable t = make_table(rows);
                    double cpu = 0;
                    const double s = seconds([&] { kelva::write_workbook(t, path); }, cpu);
                    std::printf(
                        "xlsx_write seconds=%.3f cpu_seconds=%.3f peak_rss_mb=%.1f rows=%zu "
                        "cols=%zu bytes=%ju\n",
                        s, cpu, peak_rss_mb(), t.rows(), t.cols(),
                        static_cast<std::uintmax_t>(std::filesystem::file_size(path)));
                }));
    ok = ok && (only == "write" || in_child([&] {
                    DataTable t;
                    double cpu = 0;
                    const double s = seconds([&] { t = kelva::read_workbook(path); }, cpu);
                    std::printf(
                        "xlsx_read seconds=%.3f cpu_seconds=%.3f peak_rss_mb=%.1f rows=%zu "
                        "cols=%zu\n",
                        s, cpu, peak_rss_mb(), t.rows(), t.cols());
                }));
    if (!keep)
        std::filesystem::remove(path);
    return ok ? 0 : 1;
}
