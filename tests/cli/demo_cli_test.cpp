// The demo study: scripts/demo carries data/demo through every step with this build's kelva-cli,
// and its Final Result holds what data/demo says the filter is to keep. scripts/make-demo, run
// again, writes the committed data/demo byte for byte, so a method step that renames transitions
// shows up here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "support/cli_run.hpp"
#include "support/temp_dir.hpp"
#include "table/csv.hpp"
#include "table/number_text.hpp"
#include "table/workbook.hpp"

namespace kelva {
namespace {

using test::read_file;
using test::shell_quoted;
using test::TempDir;

const std::string kRoot = std::string(KELVA_DATA_DIR) + "/..";
const std::string kDemo = std::string(KELVA_DATA_DIR) + "/demo";

struct ScriptRun {
    int exit_code = -1;
    std::string out, err;
};

// bash SCRIPT ARGS with this build's kelva-cli, nothing built.
ScriptRun run_script(const std::string& script, const std::vector<std::string>& args) {
    TempDir io;
    std::string cmd =
        "KELVA_CLI=" + shell_quoted(KELVA_CLI) + " " + shell_quoted(kRoot + "/scripts/" + script);
    for (const auto& a : args)
        cmd += " " + shell_quoted(a);
    cmd += " >" + shell_quoted(io.file("out")) + " 2>" + shell_quoted(io.file("err"));
    ScriptRun run;
#ifndef _WIN32
    const int status = std::system(cmd.c_str());
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    run.out = read_file(io.file("out"));
    run.err = read_file(io.file("err"));
    return run;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::multiset<std::string> texts_of(const DataTable& t, const std::string& column) {
    std::multiset<std::string> out;
    for (std::size_t r = 0; r < t.rows(); ++r)
        out.insert(value_text(t.cell(r, column)));
    return out;
}

// What data/demo says about itself: the parents of the MasterView result, the transitions of the
// peak metric exports and the metabolites the filter is to keep.
struct DemoInputs {
    std::size_t parents = 0, transitions = 0;
    std::set<std::string> kept;
    std::multiset<std::string> final_rows;

    DemoInputs() {
        const DataTable result = read_csv(kDemo + "/masterview_result.csv");
        for (std::size_t r = 0; r < result.rows(); ++r)
            parents += result.column("Extraction Mass (Da)").empty_at(r) ? 0 : 1;
        transitions = lines_of(read_file(kDemo + "/rt.txt")).size() - 3;
        const DataTable outcome = read_csv(kDemo + "/expected_metabolites.csv");
        for (std::size_t r = 0; r < outcome.rows(); ++r)
            if (value_text(outcome.cell(r, "Outcome")).starts_with("kept"))
                kept.insert(value_text(outcome.cell(r, "Metabolite ID")));
        for (const std::string& name : lines_of(read_file(kDemo + "/expected_final_rows.txt")))
            final_rows.insert(name);
    }
};

TEST(DemoCli, WholeChainKeepsTheDesignedMetabolites) {
#ifdef _WIN32
    GTEST_SKIP() << "scripts/demo is a bash script";
#endif
    const DemoInputs demo;
    ASSERT_GT(demo.kept.size(), 0u);
    ASSERT_LT(demo.kept.size(), demo.parents);
    TempDir out;
    const ScriptRun run = run_script("demo", {out.str()});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");

    // The summary: one P and one P__ row per parent, every transition of the exports, the
    // designed number of metabolites kept, each of them annotated.
    std::map<std::string, std::string> summary;  // "library entries" -> its text
    for (const std::string& line : lines_of(run.out))
        if (const auto colon = line.find(':'); line.starts_with("  ") && colon != std::string::npos)
            summary[line.substr(2, colon - 2)] =
                line.substr(std::min(line.size(), line.find_first_not_of(' ', colon + 1)));
    // Every entry of the library is a target of the MasterView method, once per adduct.
    const std::multiset<std::string> targets =
        texts_of(read_csv(out.file("MasterView.csv")), "Name");
    const std::set<std::string> entries(targets.begin(), targets.end());
    const std::size_t adducts = lines_of(read_file(kDemo + "/adducts.csv")).size() - 1;
    EXPECT_EQ(targets.size(), entries.size() * adducts);
    EXPECT_EQ(summary["library entries"], std::to_string(entries.size()) + " (ReSpect_P; " +
                                              std::to_string(targets.size()) +
                                              " MasterView targets)");
    EXPECT_EQ(summary["parents"], std::to_string(demo.parents));
    const std::string transitions = summary["transitions"];
    EXPECT_TRUE(transitions.starts_with(std::to_string(demo.transitions) + " (P " +
                                        std::to_string(demo.parents) + ", P__ " +
                                        std::to_string(demo.parents) + ", D "))
        << transitions;
    EXPECT_EQ(summary["metabolites kept"],
              std::to_string(demo.kept.size()) + " of " + std::to_string(demo.parents) +
                  " (RT limit 0.5 %, width limit 20 %, height ratio 3)");
    EXPECT_EQ(summary["metabolites annotated"], std::to_string(demo.kept.size()));

    // Every output file is there and listed.
    for (const char* name : {"MasterView.csv", "MultiQuant.txt", "MQ_Filteration_method.txt",
                             "Filtration_method.xlsx", "Final Result", "Final Result HMDB.csv"}) {
        EXPECT_GT(std::filesystem::file_size(out.file(name)), 0u) << name;
        EXPECT_NE(run.out.find("    " + std::string(name) + " ("), std::string::npos) << name;
    }

    // The Final Result holds the designed metabolites, with exactly the transitions that pass.
    const DataTable final_result = read_workbook(out.file("Final Result"));
    const std::multiset<std::string> ids = texts_of(final_result, "Metabolite ID");
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), demo.kept);
    EXPECT_EQ(texts_of(final_result, "Name"), demo.final_rows);
    // The Filtration method carries the averages of all transitions.
    const DataTable method = read_workbook(out.file("Filtration_method.xlsx"));
    EXPECT_EQ(method.rows(), demo.transitions);
    EXPECT_TRUE(method.has("Ratio") && method.has("avr_high_sample"));

    // Each annotation row names its metabolite as its page does, one row per Final Result row.
    const DataTable annotation = read_csv(out.file("Final Result HMDB.csv"));
    EXPECT_EQ(annotation.rows(), final_result.rows());
    std::set<std::string> annotated;
    for (std::size_t r = 0; r < annotation.rows(); ++r) {
        const std::string accession = value_text(annotation.cell(r, "Metabolite ID"));
        annotated.insert(accession + "+" + value_text(annotation.cell(r, "Adduct")));
        std::string name = value_text(annotation.cell(r, "Name"));
        for (std::size_t at; (at = name.find("\\'")) != std::string::npos;)
            name.erase(at, 1);  // the page text escapes apostrophes
        ASSERT_FALSE(name.empty()) << accession;
        EXPECT_NE(read_file(kDemo + "/pages/" + accession + ".html")
                      .find("Common Name</th><td><strong>" + name + "</strong>"),
                  std::string::npos)
            << accession << " " << name;
    }
    EXPECT_EQ(annotated, demo.kept);
}

TEST(DemoCli, MakeDemoWritesTheCommittedData) {
#ifdef _WIN32
    GTEST_SKIP() << "scripts/make-demo runs kelva-cli through a POSIX path";
#endif
    TempDir out;
    const ScriptRun run = run_script("make-demo", {"--cli", KELVA_CLI, "--out", out.str()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::size_t files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(out.path())) {
        if (!e.is_regular_file())
            continue;
        const std::string rel = std::filesystem::relative(e.path(), out.path()).generic_string();
        EXPECT_EQ(read_file(e.path().string()), read_file(kDemo + "/" + rel)) << rel;
        ++files;
    }
    // adducts, result, three exports, two expectation files and a page per entry.
    EXPECT_EQ(files, 7u + 60u);
}

}  // namespace
}  // namespace kelva
