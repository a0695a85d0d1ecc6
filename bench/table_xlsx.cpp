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
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "table/data_table.hpp"
#include "table/workbook.hpp"

namespace {

using kelva::Column;
using kelva::DataTable;
using kelva::Value;

// A small deterministic generator (the same table on every run).
struct Lcg {
    std::uint64_t s = 0x9E3779B97F4A7C15ULL;
    std::uint64_t next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return s >> 11;
    }
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
};

DataTable make_table(std::size_t rows) {
    Lcg g;
    std::vector<std::int64_t> id(rows), count(rows), scan(rows);
    std::vector<double> mz(rows), rt(rows), height(rows), ratio(rows);
    std::vector<Value> name(rows), formula(rows), level(rows);
    static const char* const kLevels[] = {"P", "P__", "D", "F"};
    static const char* const kElements[] = {"C", "H", "N", "O", "P", "S"};
    for (std::size_t i = 0; i < rows; ++i) {
        id[i] = static_cast<std::int64_t>(i);
        count[i] = static_cast<std::int64_t>(g.next() % 100000);
        scan[i] = static_cast<std::int64_t>(g.next() % 2000) - 1000;
        mz[i] = 50.0 + g.unit() * 950.0;
        rt[i] = static_cast<double>(g.next() % 300000) / 10000.0;  // 4 decimals
        height[i] = g.unit() * 1e7;
        ratio[i] = (g.next() % 10 == 0) ? std::numeric_limits<double>::quiet_NaN() : g.unit();
        std::string n = "HMDB" + std::to_string(g.next() % 1000000) + "+H";
        if (i % 50 == 0)
            n = "\"quoted\", name " + std::to_string(i);
        name[i] = std::move(n);
        std::string f;
        for (int k = 0; k < 4; ++k) {
            f += kElements[g.next() % 6];
            f += std::to_string(1 + g.next() % 30);
        }
        formula[i] = std::move(f);
        level[i] = std::string(kLevels[g.next() % 4]);
    }
    return DataTable::from_columns(
        {"ID", "Metabolite ID", "m/z", "RT", "Height", "Ratio", "Formula", "Level", "Count",
         "Scan"},
        {Column::integers(std::move(id)), Column::texts(std::move(name)),
         Column::floats(std::move(mz)), Column::floats(std::move(rt)),
         Column::floats(std::move(height)), Column::floats(std::move(ratio)),
         Column::texts(std::move(formula)), Column::texts(std::move(level)),
         Column::integers(std::move(count)), Column::integers(std::move(scan))});
}

double cpu_seconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    auto sec = [](const timeval& tv) {
        return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
    };
    return sec(ru.ru_utime) + sec(ru.ru_stime);
}

double peak_rss_mb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Wall time of f; its processor time (user + system) goes into cpu.
template <class F>
double seconds(F&& f, double& cpu) {
    const double c0 = cpu_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu = cpu_seconds() - c0;
    return wall;
}

// Runs f in a child process; returns false if it failed.
bool in_child(const std::function<void()>& f) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return false;
    }
    if (pid == 0) {
        try {
            f();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "error: %s\n", e.what());
            std::fflush(stdout);
            _exit(1);
        }
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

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
