// The XML library builder on 2,000 and 20,000 records: the four real HMDB MS/MS records of the
// shared test data, copied round-robin under new accessions and file names into a temporary
// folder. Reports records per second for the build alone and for build plus workbook, and fits
// the growth (expected: O(N)).
//
// The shared data folder is found beside the repository (../shared/data) or through the
// environment variable KELVA_SHARED_DATA.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "library/xml_records.hpp"

namespace fs = std::filesystem;

namespace {

fs::path shared_records() {
    if (const char* env = std::getenv("KELVA_SHARED_DATA"))
        return fs::path(env) / "hmdb-msms";
    return fs::path(__FILE__).parent_path() / ".." / ".." / "shared" / "data" / "hmdb-msms";
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder of n records, removed at exit.
struct RecordSet {
    fs::path dir;
    std::vector<std::string> paths;

    explicit RecordSet(std::size_t n) {
        std::vector<std::pair<std::string, std::string>> originals;  // file name, text
        for (const auto& e : fs::directory_iterator(shared_records()))
            if (e.is_regular_file() && e.path().extension() == ".xml")
                originals.emplace_back(e.path().filename().string(), read_all(e.path()));
        if (originals.empty()) {
            std::cerr << "no records under " << shared_records() << "\n";
            std::exit(1);
        }
        std::mt19937_64 rng(std::random_device{}());
        dir = fs::temp_directory_path() /
              ("kelva-bench-xml-" + std::to_string(n) + "-" + std::to_string(rng()));
        fs::create_directories(dir);
        for (std::size_t i = 0; i < n; ++i) {
            const auto& [name, text] = originals[i % originals.size()];
            // New accession in the record, new id after the "$" of the file name.
            std::string t = text;
            const std::string open = "<database-id>", close = "</database-id>";
            const auto a = t.find(open);
            const auto b = t.find(close, a);
            char acc[32];
            std::snprintf(acc, sizeof acc, "HMDB9%07zu", i);
            t.replace(a + open.size(), b - a - open.size(), acc);
            const std::string file =
                name.substr(0, name.find('$')) + "$" + std::to_string(i) + ".xml";
            const fs::path p = dir / file;
            std::ofstream(p, std::ios::binary) << t;
            paths.push_back(p.string());
        }
    }
    ~RecordSet() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

RecordSet& records(std::size_t n) {
    static std::map<std::size_t, std::unique_ptr<RecordSet>> sets;
    auto& s = sets[n];
    if (!s)
        s = std::make_unique<RecordSet>(n);
    return *s;
}

void report(benchmark::State& state, std::size_t n, std::size_t rows) {
    state.SetComplexityN(static_cast<int64_t>(n));
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_BuildXmlLibrary(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    RecordSet& set = records(n);
    std::size_t rows = 0;
    for (auto _ : state) {
        const kelva::DataTable t = kelva::library::xml::build_library(set.paths);
        rows = t.rows();
        benchmark::DoNotOptimize(rows);
    }
    report(state, n, rows);
}

void BM_BuildAndWriteXmlLibrary(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    RecordSet& set = records(n);
    const std::string out = (set.dir / "bench.xlsx").string();
    std::size_t rows = 0;
    for (auto _ : state) {
        const kelva::DataTable t = kelva::library::xml::build_library(set.paths);
        kelva::library::write_library(t, out);
        rows = t.rows();
    }
    report(state, n, rows);
}

}  // namespace

BENCHMARK(BM_BuildXmlLibrary)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_BuildAndWriteXmlLibrary)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
