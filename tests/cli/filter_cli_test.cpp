/*
 * Runs kelva-cli filter as a program on a Filtration method workbook built from kRows. It checks
 * that the Final Result and the optional report match, byte for byte, what the Filter dialog
 * writes for the same workbook and limits. dialog_bytes drives that dialog through test::Env, so
 * each comparison runs the same inputs through both paths. The other tests pin the exit codes: 0
 * with a summary line, 1 for failures that name their reason, and 2 for missing or empty options,
 * with no output file on either failure.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "filtration/actions.hpp"
#include "filtration/filter_tables.hpp"
#include "filtration/parent_filter.hpp"
#include "support/cli_run.hpp"
#include "support/session_env.hpp"
#include "support/temp_dir.hpp"
#include "table/ops.hpp"
#include "table/workbook.hpp"

namespace kelva {
namespace {

using test::read_file;
using test::run_kelva_cli;
using test::TempDir;
using test::filter::method_table;
using test::filter::Row;

// These rows cover three metabolites, M, N and O. With limits 1, 10 and 5 they leave two
// metabolites in four rows, and with an RT limit of 0 they leave none.
const std::vector<Row> kRows{{"M", "P", 10, 4, 10}, {"N", "F", 10, 4, 10}, {"M", "D", 10.01, 4, 6},
                             {"O", "P", 3, 2, 9},   {"O", "D", 3, 2, 9},   {"O", "D", 3, 2, 1}};

// The file name is always the same, so a second method workbook needs its own TempDir, as no_ratio
// does below.
std::string write_method(const TempDir& dir, const DataTable& t) {
    const std::string path = dir.file("Filtration_method.xlsx");
    write_workbook(t, path);
    return path;
}

// The Final Result the dialog writes for the method workbook imported as it is on disk.
std::string dialog_bytes(const std::string& method, const std::string& rt, const std::string& w,
                         const std::string& h, const std::string& file = "Final Result") {
    test::Env<> e;
    // The method is read back from disk rather than taken from the table, so the dialog sees the
    // same workbook the CLI reads.
    e.state.set<&SharedValues::main_excel>(
        std::make_shared<const DataTable>(read_workbook(method)));
    const WindowId dialog = e.open(&TH_Filter);
    e.ui.set_entry(dialog, filtration::kRtEntry.name, rt);
    e.ui.set_entry(dialog, filtration::kWidthEntry.name, w);
    e.ui.set_entry(dialog, filtration::kHeightEntry.name, h);
    e.press(dialog, filtration::kRunButton);
    // The dialog writes into the environment's work folder under a fixed name, and file selects
    // either the Final Result or its report.
    return read_file(e.work.file(file));
}

TEST(FilterCli, SameFinalResultAsTheDialog) {
    TempDir dir;
    const std::string method = write_method(dir, method_table(kRows));
    const std::string out = dir.file("Final Result");
    // 1e0 and " 10" check that an exponent and a leading space are read the way the dialog reads
    // them, since dialog_bytes gets the same texts.
    const auto run = run_kelva_cli({"filter", "--method", method, "--rt-limit", "1e0",
                                    "--width-limit", " 10", "--height-limit", "5", "--out", out});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, out + ": 2 metabolites kept, 4 rows\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(out), dialog_bytes(method, "1e0", " 10", "5"));
}

TEST(FilterCli, NothingKept) {
    TempDir dir;
    const std::string method = write_method(dir, method_table(kRows));
    const std::string out = dir.file("result.xlsx");
    const auto run = run_kelva_cli({"filter", "--method", method, "--rt-limit", "0",
                                    "--width-limit", "10", "--height-limit", "5", "--out", out});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, out + ": 0 metabolites kept, 0 rows\n");
    // Even when nothing is kept, the CLI still writes a workbook, one with no columns.
    EXPECT_EQ(read_workbook(out).cols(), 0u);
    EXPECT_EQ(read_file(out), dialog_bytes(method, "0", "10", "5"));
}

// --report writes the page the dialog writes beside its Final Result; without it, no page.
TEST(FilterCli, ReportOnRequest) {
    TempDir dir;
    const std::string method = write_method(dir, method_table(kRows));
    const std::string out = dir.file("result.xlsx");
    const std::string report = dir.file("why.html");
    const std::vector<std::string> args{"filter", "--method",      method, "--rt-limit",
                                        "1",      "--width-limit", "10",   "--height-limit",
                                        "5",      "--out",         out};

    auto run = run_kelva_cli(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, out + ": 2 metabolites kept, 4 rows\n");
    // Since no .html file appears anywhere in dir, no report is written without --report.
    for (const auto& f : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(f.path().extension(), ".html") << f.path();

    std::vector<std::string> with_report = args;
    with_report.insert(with_report.end(), {"--report", report});
    run = run_kelva_cli(with_report);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out,
              out + ": 2 metabolites kept, 4 rows\n" + report + ": the report on 3 metabolites\n");
    EXPECT_EQ(read_file(report), dialog_bytes(method, "1", "10", "5", "Final Result report.html"));
    EXPECT_NE(read_file(report).find("<h1>Filter report</h1>"), std::string::npos);

    // A missing folder is a failure, exit 1, and the message carries the path. An empty --report
    // below is a usage error, exit 2.
    with_report.back() = dir.file("no/folder/why.html");
    run = run_kelva_cli(with_report);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.err.starts_with("kelva-cli filter: The filter report could not be written: "))
        << run.err;
    EXPECT_NE(run.err.find(dir.file("no/folder/why.html")), std::string::npos) << run.err;

    with_report.back() = "";
    run = run_kelva_cli(with_report);
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_NE(run.err.find("--report"), std::string::npos) << run.err;
}

// Failures exit 1 with the reason, usage faults 2; neither writes the output.
TEST(FilterCli, FailuresAndUsageErrors) {
    TempDir dir;
    const std::string method = write_method(dir, method_table(kRows));
    TempDir other;
    // drop_columns removes Ratio so that the run fails on that column. The file lives in other
    // because write_method gives it the same name as method.
    const std::string no_ratio = write_method(other, drop_columns(method_table(kRows), {"Ratio"}));
    const std::string out = dir.file("out.xlsx");
    // An empty limit is a failure, exit 1, just like a non-numeric one. A missing limit or an
    // empty --out is a usage error, exit 2.
    const struct {
        std::vector<std::string> args;
        int rc;
        std::string err;         // the whole message, or its start when it ends in "..."
        std::string names = "";  // a text the message holds
    } cases[] = {
        {{"filter", "--method", method, "--rt-limit", "abc", "--width-limit", "10",
          "--height-limit", "5", "--out", out},
         1,
         "kelva-cli filter: The limit \"--rt-limit\" holds \"abc\", which is not a number. "
         "Please enter a number, such as 0.1417 or 1.5e-3.\n"},
        {{"filter", "--method", method, "--rt-limit", "1", "--width-limit", "10", "--height-limit",
          "", "--out", out},
         1,
         "kelva-cli filter: The limit \"--height-limit\" is empty. Please enter a number, such "
         "as 0.1417.\n"},
        {{"filter", "--method", no_ratio, "--rt-limit", "1", "--width-limit", "10",
          "--height-limit", "5", "--out", out},
         1,
         "kelva-cli filter: The Filtration method has no column \"Ratio\". It is added by \" RUN "
         "Ratio\" after \"3. Import Height\".\n"},
        {{"filter", "--method", dir.file("none.xlsx"), "--rt-limit", "1", "--width-limit", "10",
          "--height-limit", "5", "--out", out},
         1,
         "kelva-cli filter: ...",
         dir.file("none.xlsx")},
        {{"filter", "--method", method, "--rt-limit", "1", "--width-limit", "10", "--height-limit",
          "5", "--out", dir.file("no/folder/out.xlsx")},
         1,
         "kelva-cli filter: The Final Result could not be written: ...",
         dir.file("no/folder/out.xlsx")},
        {{"filter", "--method", method, "--rt-limit", "1", "--width-limit", "10", "--out", out},
         2,
         "kelva-cli filter: --height-limit is required..."},
        {{"filter", "--method", method, "--rt-limit", "1", "--width-limit", "10", "--height-limit",
          "5", "--out", ""},
         2,
         "kelva-cli filter: ...",
         "--out"},
    };
    for (const auto& c : cases) {
        const auto run = run_kelva_cli(c.args);
        // Labels the case in failure output; c.args[2] is the method path and c.args[4] the RT
        // limit text.
        const std::string what = c.args[2] + " " + c.args[4] + " " + c.args.back();
        EXPECT_EQ(run.exit_code, c.rc) << what << "\n" << run.err;
        // For a message ending in ..., only the text before the dots has to match the start of
        // stderr.
        if (c.err.ends_with("...")) {
            EXPECT_TRUE(run.err.starts_with(c.err.substr(0, c.err.size() - 3))) << run.err;
        } else {
            EXPECT_EQ(run.err, c.err);
        }
        // names defaults to empty, which find matches at position 0, so cases without it always
        // pass this check.
        EXPECT_NE(run.err.find(c.names), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << what;
        // The output file must not exist after any case, whether the run stopped on a limit, the
        // method or a usage error.
        EXPECT_FALSE(std::filesystem::exists(out)) << what;
    }
}

}  // namespace
}  // namespace kelva
