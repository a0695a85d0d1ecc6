// Speed of the text-record library builder (readFiles, createHeader, splitFile for each record,
// appending, numeric coercion, dropping key-only rows) on 2,000 and 20,000 records.
//
// The records are the ReSpect records of the shared data, repeated under new accessions into a
// temporary folder. items_per_second is records per second; the complexity line fits the time
// against the record count (O(N) expected).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/text_records.hpp"

namespace {

namespace fs = std::filesystem;

// The ReSpect records: $KELVA_SHARED_DATA/respect/records, else ../shared/data from the
// repository root (found from this file's path).
fs::path records_folder() {
    if (const char* d = std::getenv("KELVA_SHARED_DATA"))
        return fs::path(d) / "respect" / "records";
    return fs::path(__FILE__).parent_path().parent_path().parent_path() / "shared" / "data" /
           "respect" / "records";
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder of n record files, made once per n and removed at exit.
class RecordFolders {
  public:
    ~RecordFolders() {
        std::error_code ec;
        if (!root_.empty())
            fs::remove_all(root_, ec);
    }

    const std::vector<std::string>& files(int n) {
        auto it = made_.find(n);
        if (it != made_.end())
            return it->second;
        load_sources();
        if (root_.empty()) {
            root_ = fs::temp_directory_path() /
                    ("kelva-bench-" + std::to_string(std::random_device{}()));
            fs::create_directories(root_);
        }
        fs::path dir = root_ / std::to_string(n);
        fs::create_directories(dir);
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            char acc[32];
            std::snprintf(acc, sizeof acc, "BX%06d", i);
            const std::string& body = sources_[static_cast<std::size_t>(i) % sources_.size()];
            fs::path p = dir / (std::string(acc) + ".txt");
            std::ofstream o(p, std::ios::binary);
            o << "ACCESSION: " << acc << "\n" << body;
            out.push_back(p.string());
        }
        return made_[n] = std::move(out);
    }

  private:
    // Each source record without its ACCESSION line.
    void load_sources() {
        if (!sources_.empty())
            return;
        std::vector<fs::path> paths;
        for (const auto& e : fs::directory_iterator(records_folder()))
            if (e.is_regular_file())
                paths.push_back(e.path());
        std::sort(paths.begin(), paths.end());
        for (const auto& p : paths) {
            std::string text = slurp(p), body;
            std::istringstream in(text);
            for (std::string line; std::getline(in, line);)
                if (line.rfind("ACCESSION: ", 0) != 0)
                    body += line + "\n";
            sources_.push_back(std::move(body));
        }
        if (sources_.empty())
            throw std::runtime_error("no records in " + records_folder().string());
    }

    fs::path root_;
    std::vector<std::string> sources_;
    std::map<int, std::vector<std::string>> made_;
};

RecordFolders& folders() {
    static RecordFolders f;
    return f;
}

void BM_TextBuilder(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto& files = folders().files(n);
    std::size_t rows = 0;
    for (auto _ : state) {
        kelva::DataTable t = kelva::library::text::fileFormat(files);
        rows = t.rows();
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
    state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_TextBuilder)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    // One build per repetition for both sizes, so neither is favoured by a heap that earlier
    // iterations have already grown.
    ->Iterations(1)
    ->Repetitions(3)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
