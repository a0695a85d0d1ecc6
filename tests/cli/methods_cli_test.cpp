/*
 * Runs the masterview-method and filtration-method subcommands and checks that their output files
 * match what the methods core functions produce from the same inputs. The MasterView target list
 * is compared as file bytes, and the Filtration workbook is compared as cell text. A failure table
 * pins the exact stderr of each failing run. For usage errors it checks the subcommand's usage
 * line instead. Every case must leave the output folder empty. Each case gets fresh temporary
 * folders, so files from one case cannot satisfy another's check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "methods/filtration_method.hpp"
#include "methods/masterview_method.hpp"
#include "support/cli_run.hpp"
#include "support/temp_dir.hpp"
#include "table/csv.hpp"
#include "table/number_text.hpp"
#include "table/workbook.hpp"

namespace kelva {
namespace {

using test::read_file;
using test::TempDir;

std::string fixture(const std::string& name) {
    return std::string(KELVA_FIXTURES) + "/methods/" + name;
}

// Runs kelva-cli with the arguments; returns its exit code, stderr in `err`.
int run_cli(const std::vector<std::string>& args, const TempDir&, std::string& err) {
    const test::CliRun run = test::run_kelva_cli(args);
    err = run.err;
    return run.exit_code;
}

// A table as texts, header first.
std::vector<std::vector<std::string>> texts(const DataTable& t) {
    std::vector<std::vector<std::string>> out{t.names()};
    for (std::size_t r = 0; r < t.rows(); ++r) {
        out.emplace_back();
        for (std::size_t c = 0; c < t.cols(); ++c)
            out.back().push_back(value_text(t.column(c).at(r)));
    }
    return out;
}

TEST(MethodsCli, MasterViewSameFileAsTheCore) {
    TempDir tmp, out, core;
    std::string err;
    // The width is given as the text "0.010" while the core is called with 0.01, so the CLI must
    // parse it to the same number.
    ASSERT_EQ(
        run_cli({"masterview-method", "--library", fixture("library_two_entries.csv"), "--adducts",
                 fixture("adducts_four.csv"), "--width", "0.010", "--out-dir", out.str()},
                tmp, err),
        0)
        << err;
    namespace mv = methods::masterview;
    const DataTable library = read_csv(fixture("library_two_entries.csv"));
    // write_masterview returns the path of the file it wrote into core. The CLI's MasterView.csv
    // must equal that file byte for byte.
    const std::string want = mv::write_masterview(
        mv::masterview_table(mv::target_lists(&library),
                             mv::read_adducts(fixture("adducts_four.csv")), 0.01),
        core.str());
    EXPECT_EQ(read_file(out.file("MasterView.csv")), read_file(want));
}

TEST(MethodsCli, MasterViewWithABuiltInLibrary) {
    TempDir tmp, out;
    std::string err;
    ASSERT_EQ(run_cli({"masterview-method", "--library", "HMDB_LR_P", "--adducts",
                       fixture("adducts_h_twice.csv"), "--width", "1", "--out-dir", out.str()},
                      tmp, err),
              0)
        << err;
    // The expected row count is computed from the data folder's HMDB_LR_P.xlsx with the single
    // adduct [M+H]+. The adducts file must therefore give the same number of rows as that one
    // adduct does.
    const DataTable library = read_workbook(std::string(KELVA_DATA_DIR) + "/HMDB_LR_P.xlsx");
    const DataTable t = read_csv(out.file("MasterView.csv"));
    EXPECT_EQ(t.rows(), methods::masterview::masterview_table(
                            methods::masterview::target_lists(&library), {"[M+H]+"}, 1)
                            .rows());
    ASSERT_GT(t.rows(), 0u);
    // The adduct [M+H]+ appears in the table as "H", and the width is read back as the number 1.0,
    // not the text "1".
    EXPECT_EQ(t.cell(0, "Adduct"), Value(std::string("H")));
    EXPECT_EQ(t.cell(0, "Width (Da)"), Value(1.0));
}

TEST(MethodsCli, FiltrationSameTableAsTheCore) {
    TempDir tmp, out;
    std::string err;
    ASSERT_EQ(run_cli({"filtration-method", "--input", fixture("mq_filtration_method.txt"),
                       "--mode", "negative", "--out-dir", out.str()},
                      tmp, err),
              0)
        << err;
    namespace fm = methods::filtration;
    // "negative" on the command line must lead to the same table as passing "Negative" to the
    // core.
    const DataTable want =
        fm::filtration_table(fm::read_input(fixture("mq_filtration_method.txt")), "Negative");
    TempDir core;
    // Both workbooks are compared by cell text, not by file bytes.
    EXPECT_EQ(texts(read_workbook(out.file("Filtration_method.xlsx"))),
              texts(read_workbook(fm::write_filtration(want, core.str()))));
}

// Failures print the box's "TITLE: TEXT" and exit 1, usage errors exit 2; neither writes a file.
TEST(MethodsCli, FailuresAndUsageErrors) {
    // An empty message marks a usage error (exit 2); for those the check looks for the
    // subcommand's usage line instead of an exact text. Every other case pins stderr exactly.
    const std::string lib = fixture("library_two_entries.csv");
    const std::string four = fixture("adducts_four.csv");
    const struct {
        std::vector<std::string> args;
        int rc;
        std::string message;
    } cases[] = {
        {{"masterview-method", "--library", lib, "--adducts", four, "--width", "Example: 0.01"},
         1,
         "kelva-cli masterview-method: Erorr.8: You did not enter the width (Da)\n"},
        {{"masterview-method", "--library", lib, "--adducts", four, "--width", "0.01 Da"},
         1,
         "kelva-cli masterview-method: Erorr.8: The width (Da) \"0.01 Da\" is not a number. "
         "Please enter the width in Da as a number, such as 0.01\n"},
        {{"masterview-method", "--library", lib, "--adducts", fixture("none.csv"), "--width",
          "0.01"},
         1,
         "kelva-cli masterview-method: Error.13: Please Enter the Adducts file.\n"},
        {{"masterview-method", "--library", fixture("library_uneven.csv"), "--adducts", four,
          "--width", "0.01"},
         1,
         "kelva-cli masterview-method: Erorr.7: The database in use has 2 filled \"ACCESSION\" "
         "cells but 1 filled \"CH$FORMULA\" cells, so accessions and formulas cannot be paired. "
         "Please fill both columns on the same rows, or choose another database.\n"},
        {{"masterview-method", "--library", "HMDB", "--adducts", four, "--width", "0.01"},
         1,
         "kelva-cli masterview-method: DataBase: No library was read, so the library in use was "
         "not changed.\nChoose one of the six libraries, or choose \"Import a Database\" and pick "
         "a workbook (.xlsx) or a CSV file (.csv), then press OK.\n"},
        {{"masterview-method", "--library", lib, "--adducts", four}, 2, ""},
        {{"filtration-method", "--input", fixture("none.txt"), "--mode", "positive"},
         1,
         "kelva-cli filtration-method: Error.15: Please insert the MQ_Filteration_method file, "
         "Go back to The documentation\n"},
        {{"filtration-method", "--input", fixture("mq_text_int_rel.txt"), "--mode", "positive"},
         1,
         "kelva-cli filtration-method: Error.15: Data row 2 of the MQ_Filteration_method file "
         "holds \"high\" in \"PK$PEAK_int_rel\", which is neither a relative intensity nor a "
         "parent marker (A_P, AA_P). Please insert the file as \"Generate MultiQuant method\" "
         "writes it.\n"},
        {{"masterview-method", "--library", lib, "--adducts", four, "--width", "0.01", "--out-dir",
          ""},
         2,
         ""},
        {{"filtration-method", "--input", fixture("mq_filtration_method.txt"), "--mode", "both"},
         2,
         ""},
    };
    for (const auto& c : cases) {
        TempDir tmp, out;
        std::vector<std::string> args = c.args;
        // --out-dir is appended only when the case has none of its own, so the case that passes an
        // empty --out-dir keeps it and stays a usage error.
        if (std::find(args.begin(), args.end(), "--out-dir") == args.end())
            args.insert(args.end(), {"--out-dir", out.str()});
        std::string err;
        EXPECT_EQ(run_cli(args, tmp, err), c.rc) << c.message << err;
        if (!c.message.empty())
            EXPECT_EQ(err, c.message);
        else
            EXPECT_NE(err.find("Usage: kelva-cli " + c.args[0]), std::string::npos) << err;
        // out is new for every case, so this shows that neither a failure nor a usage error wrote
        // anything into it.
        EXPECT_TRUE(std::filesystem::is_empty(out.path())) << c.message;
    }
}

}  // namespace
}  // namespace kelva
