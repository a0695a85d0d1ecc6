// The three method steps one after the other, as a script runs them: a built-in library and an
// Adducts file give the MasterView method; a MasterView result made from that target list gives
// the MultiQuant method; its companion file gives the Filtration method.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/cli_run.hpp"
#include "support/temp_dir.hpp"
#include "table/csv.hpp"
#include "table/number_text.hpp"
#include "table/workbook.hpp"

namespace kelva {
namespace {

using test::read_file;
using test::run_kelva_cli;
using test::TempDir;

// A MasterView result for the first `n` targets of MasterView.csv: the target list's columns, with
// the mass and retention time MasterView found filled in.
std::string masterview_result(const DataTable& targets, std::size_t n) {
    std::string csv = "Name,Formula,Adduct,Extraction Mass (Da),Found At RT (min),Intensity\n";
    for (std::size_t r = 0; r < n; ++r) {
        csv += value_text(targets.cell(r, "Name")) + "," + value_text(targets.cell(r, "Formula")) +
               "," + value_text(targets.cell(r, "Adduct")) + "," + std::to_string(150 + 100 * r) +
               ".125," + std::to_string(1 + 2 * r) + ".5,10000\n";
    }
    return csv;
}

struct ChainFiles {
    std::string masterview, multiquant, companion;
    DataTable filtration;
};

ChainFiles run_chain(const TempDir& out) {
    const TempDir in;
    const std::string adducts = in.write("adducts.csv", "name\n[M+H]+\n[M+Na]+\n");
    const auto mv = run_kelva_cli({"masterview-method", "--library", "ReSpect_P", "--adducts",
                                   adducts, "--width", "0.010", "--out-dir", out.str()},
                                  KELVA_DATA_DIR);
    EXPECT_EQ(mv.exit_code, 0) << mv.err;
    const DataTable targets = read_csv(out.file("MasterView.csv"));
    const std::string result = in.write("result.csv", masterview_result(targets, 4));

    const auto mq = run_kelva_cli(
        {"multiquant-method", "--library", "ReSpect_P", "--masterview-result", result, "--shift",
         "20", "--min-mz", "50", "--max-mz", "1100", "--window", "50", "--out-dir", out.str()},
        KELVA_DATA_DIR);
    EXPECT_EQ(mq.exit_code, 0) << mq.err;

    const auto fm =
        run_kelva_cli({"filtration-method", "--input", out.file("MQ_Filteration_method.txt"),
                       "--mode", "positive", "--out-dir", out.str()});
    EXPECT_EQ(fm.exit_code, 0) << fm.err;
    return {read_file(out.file("MasterView.csv")), read_file(out.file("MultiQuant.txt")),
            read_file(out.file("MQ_Filteration_method.txt")),
            read_workbook(out.file("Filtration_method.xlsx"))};
}

TEST(MethodChainCli, BuiltInLibraryToFiltrationMethod) {
    TempDir out;
    const ChainFiles files = run_chain(out);
    ASSERT_FALSE(HasFailure());

    // The target list: both adducts for every entry of the library, width 0.01.
    const DataTable targets = read_csv(out.file("MasterView.csv"));
    ASSERT_GT(targets.rows(), 8u);
    EXPECT_EQ(value_text(targets.cell(0, "Adduct")), "H");
    EXPECT_EQ(value_text(targets.cell(targets.rows() - 1, "Adduct")), "Na");
    EXPECT_NE(files.masterview.find(",0.01,H,"), std::string::npos);

    // Every parent of the result is in the Filtration method with a survey parent (P) and a
    // window parent (P__), and fragments classified D or F; no other Metabolite ID appears.
    const DataTable& t = files.filtration;
    std::set<std::string> want_ids;
    for (std::size_t r = 0; r < 4; ++r)
        want_ids.insert(value_text(targets.cell(r, "Name")) + "+" +
                        value_text(targets.cell(r, "Adduct")));
    std::map<std::string, std::map<std::string, int>> levels;  // ID -> level -> rows
    for (std::size_t r = 0; r < t.rows(); ++r)
        ++levels[value_text(t.cell(r, "Metabolite ID"))]
                [value_text(t.cell(r, "Transition level (Sympol)"))];
    std::set<std::string> ids;
    for (const auto& [id, count] : levels) {
        ids.insert(id);
        EXPECT_EQ(count.count("P") ? count.at("P") : 0, 1) << id;
        EXPECT_EQ(count.count("P__") ? count.at("P__") : 0, 1) << id;
        EXPECT_GT((count.count("D") ? count.at("D") : 0) + (count.count("F") ? count.at("F") : 0),
                  0)
            << id;
    }
    EXPECT_EQ(ids, want_ids);
    EXPECT_EQ(t.rows(), std::count(files.companion.begin(), files.companion.end(), '\n') - 1);
}

TEST(MethodChainCli, SameInputsGiveTheSameBytes) {
    TempDir first, second;
    const ChainFiles a = run_chain(first);
    const ChainFiles b = run_chain(second);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(a.masterview, b.masterview);
    EXPECT_EQ(a.multiquant, b.multiquant);
    EXPECT_EQ(a.companion, b.companion);
    EXPECT_EQ(a.filtration.names(), b.filtration.names());
    ASSERT_EQ(a.filtration.rows(), b.filtration.rows());
    for (std::size_t c = 0; c < a.filtration.cols(); ++c)
        for (std::size_t r = 0; r < a.filtration.rows(); ++r)
            ASSERT_EQ(value_text(a.filtration.column(c).at(r)),
                      value_text(b.filtration.column(c).at(r)))
                << a.filtration.names()[c] << " row " << r;
}

}  // namespace
}  // namespace kelva
