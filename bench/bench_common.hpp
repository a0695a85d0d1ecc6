// Shared parts of the table benchmarks: the generated table, timing, peak resident set size
// and running one operation in a child process of its own.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "table/data_table.hpp"

namespace kelva_bench {

using kelva::Column;
using kelva::ColumnBuilder;
using kelva::DataTable;
using kelva::Value;

// A small deterministic generator (the same table on every run).
struct Lcg {
    std::uint64_t s = 0x9E3779B97F4A7C15ULL;
    std::uint64_t next() {
        // The multiply and add wrap modulo 2^64 as unsigned arithmetic, so overflow is defined and
        // the sequence is the same on every platform.
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        // Only the high bits are returned, because the low bits of a power-of-two-modulus
        // generator repeat with short periods.
        return s >> 11;
    }
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
};

inline DataTable make_table(std::size_t rows) {
    // Every call starts from the same seed, so a given row count always yields the same table.
    Lcg g;
    std::vector<std::int64_t> id(rows), count(rows), scan(rows);
    std::vector<double> mz(rows), rt(rows), height(rows), ratio(rows);
    ColumnBuilder name, formula, level;
    name.reserve(rows, rows * 12);
    formula.reserve(rows, rows * 10);
    level.reserve(rows, rows * 2);
    static const char* const kLevels[] = {"P", "P__", "D", "F"};
    static const char* const kElements[] = {"C", "H", "N", "O", "P", "S"};
    for (std::size_t i = 0; i < rows; ++i) {
        id[i] = static_cast<std::int64_t>(i);
        count[i] = static_cast<std::int64_t>(g.next() % 100000);
        // Gives values from -1000 to 999, so the integer columns include negatives.
        scan[i] = static_cast<std::int64_t>(g.next() % 2000) - 1000;
        mz[i] = 50.0 + g.unit() * 950.0;
        // A draw of 123456 gives 12.3456, so RT stays within 0 to 29.9999 in steps of 0.0001.
        rt[i] = static_cast<double>(g.next() % 300000) / 10000.0;  // 4 decimals
        height[i] = g.unit() * 1e7;
        // About one row in ten gets NaN. That branch skips the unit() call, so later draws shift,
        // but this happens identically on every run.
        ratio[i] = (g.next() % 10 == 0) ? std::numeric_limits<double>::quiet_NaN() : g.unit();
        std::string n = "HMDB" + std::to_string(g.next() % 1000000) + "+H";
        // Rows 0, 50, 100 and so on get a name holding quotes and a comma, which CSV output must
        // quote.
        if (i % 50 == 0)
            n = "\"quoted\", name " + std::to_string(i);
        name.push_text(n);
        std::string f;
        // Builds four element and count pairs, such as "C12H3O7N1".
        for (int k = 0; k < 4; ++k) {
            f += kElements[g.next() % 6];
            f += std::to_string(1 + g.next() % 30);
        }
        formula.push_text(f);
        level.push_text(kLevels[g.next() % 4]);
    }
    // Moved in one by one: a braced list would copy every column.
    std::vector<Column> columns;
    columns.push_back(Column::integers(std::move(id)));
    columns.push_back(name.texts());
    columns.push_back(Column::floats(std::move(mz)));
    columns.push_back(Column::floats(std::move(rt)));
    columns.push_back(Column::floats(std::move(height)));
    columns.push_back(Column::floats(std::move(ratio)));
    columns.push_back(formula.texts());
    columns.push_back(level.texts());
    columns.push_back(Column::integers(std::move(count)));
    columns.push_back(Column::integers(std::move(scan)));
    // These names pair up with the columns in the order they were pushed above.
    return DataTable::from_columns({"ID", "Metabolite ID", "m/z", "RT", "Height", "Ratio",
                                    "Formula", "Level", "Count", "Scan"},
                                   std::move(columns));
}

inline double cpu_seconds() {
    rusage ru{};
    // RUSAGE_SELF counts only the calling process, so a child started by in_child measures itself.
    getrusage(RUSAGE_SELF, &ru);
    auto sec = [](const timeval& tv) {
        return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
    };
    return sec(ru.ru_utime) + sec(ru.ru_stime);
}

inline double peak_rss_mb() {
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
inline bool in_child(const std::function<void()>& f) {
    // Output still buffered in stdout would otherwise be copied into the child and printed twice.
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
            // _exit skips stdio flushing and static destructors, so stdout is flushed by hand
            // before it.
            _exit(1);
        }
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal did not exit normally, so it counts as failed, as does any
    // nonzero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kelva_bench
