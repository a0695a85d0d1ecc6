/*
 * Runs the multiquant-method subcommand in a chosen working folder and saves its stdout and stderr
 * into a temporary folder. It checks the two files the subcommand writes,
 * MQ_Filteration_method.txt and MultiQuant.txt, whose lines are tab-separated and end in CRLF.
 * MultiQuant.txt must be the companion file with the last field of each line removed. Failures
 * must print the exact message-box text, exit 1 and leave the output folder empty. A missing
 * required option must exit 2.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_run.hpp"
#include "support/temp_dir.hpp"

namespace kelva {
namespace {

using test::read_file;
using test::TempDir;

std::string fixture(const std::string& name) {
    return std::string(KELVA_FIXTURES) + "/methods/" + name;
}

// Runs kelva-cli multiquant-method in the folder `cwd` with the arguments; returns its exit code.
// Its output goes to the files "stdout" and "stderr" of `d`.
int multiquant(const TempDir& d, const std::string& cwd, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"multiquant-method"};
    all.insert(all.end(), args.begin(), args.end());
    // Relative paths among the arguments resolve against cwd. That is how BuiltInLibraryByName
    // finds the library by name from the data folder, and how the library.txt failure case
    // resolves its path.
    const test::CliRun run = test::run_kelva_cli(all, cwd);
    d.write("stdout", run.out);
    d.write("stderr", run.err);
    return run.exit_code;
}

// The failure table swaps option values in this list by option name. The last four entries are
// --window, its value, --out-dir and its path, which the final usage check cuts off.
std::vector<std::string> arguments(const std::string& library, const std::string& result,
                                   const std::string& out) {
    return {"--library", library,    "--masterview-result",
            result,      "--shift",  "20",
            "--min-mz",  "50",       "--max-mz",
            "1100",      "--window", "50",
            "--out-dir", out};
}

// Splits only on CRLF, and any text after the last CRLF is dropped: "a\r\nb\r\n" gives {"a","b"},
// but "a\r\nb" gives {"a"}. Files without CRLF endings would therefore show no lines at all.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        out.push_back(text.substr(start, end - start));
    return out;
}

TEST(MultiQuantCli, WritesBothFiles) {
    TempDir d, out;
    ASSERT_EQ(
        multiquant(d, d.str(),
                   arguments(fixture("library.csv"), fixture("masterview_result.csv"), out.str())),
        0)
        << read_file(d.file("stderr"));
    // stdout must name the companion file first, then MultiQuant.txt, each with its row count. It
    // then reports the number of MasterView result rows skipped for lacking a mass or a retention
    // time.
    EXPECT_EQ(read_file(d.file("stdout")),
              out.str() + "/MQ_Filteration_method.txt: 16 rows\n" + out.str() +
                  "/MultiQuant.txt: 16 rows\n"
                  "2 rows of the MasterView result without \"Extraction Mass (Da)\" or \"Found At "
                  "RT (min)\" were skipped\n");
    const std::vector<std::string> companion =
        lines_of(read_file(out.file("MQ_Filteration_method.txt")));
    // 17 lines: one header line plus the 16 rows that stdout reports.
    ASSERT_EQ(companion.size(), 17u);
    // The first data row is pinned field by field. Its last field, A_P, is the one MultiQuant.txt
    // leaves out.
    EXPECT_EQ(companion[1],
              "TRUE\tTRUE\t0.1\tTRUE\t\t123.046560882\t3.5\t1\tScan\t"
              "MSBNK-Eawag_Additional_Specs-EA000011+H_A\t20\tTRUE\tFALSE\t\t20\t15\t15\t0\t4\t"
              "MSBNK-Eawag_Additional_Specs-EA000011+H\t100\t1\t1\tLinear\tTRUE\t3\t123.041639118\t"
              "\t0\t\tTRUE\tA_P");
    // "MultiQuant.txt": the same lines without the last field.
    const std::vector<std::string> method = lines_of(read_file(out.file("MultiQuant.txt")));
    ASSERT_EQ(method.size(), companion.size());
    for (std::size_t i = 0; i < method.size(); ++i)
        EXPECT_EQ(method[i], companion[i].substr(0, companion[i].rfind('\t'))) << i;
}

TEST(MultiQuantCli, BuiltInLibraryByName) {
    TempDir d, out;
    const std::string result =
        d.write("result.csv",
                "Name,Formula,Adduct,Extraction Mass (Da),Found At RT (min)\n"
                "PM000501,C27H30O14,H,579.1,7.5\n");
    // The working folder is the data folder, so "ReSpect_P" names a built-in library rather than a
    // path.
    ASSERT_EQ(multiquant(d, KELVA_DATA_DIR, arguments("ReSpect_P", result, out.str())), 0)
        << read_file(d.file("stderr"));
    const std::string companion = read_file(out.file("MQ_Filteration_method.txt"));
    EXPECT_NE(companion.find("\t7.5\t1\tScan\tPM000501+H_A\t"), std::string::npos);
    EXPECT_NE(companion.find("\tPM000501+H271.0\t"), std::string::npos);
}

TEST(MultiQuantCli, FailuresPrintTheBoxAndWriteNothing) {
    struct Case {
        std::string what;
        std::vector<std::string> replace;  // option, value
        int code;
        std::string message;  // what stderr holds
    };
    const Case cases[] = {
        {"window of 0",
         {"--window", "0"},
         1,
         "kelva-cli multiquant-method: Error.11: The entry \"SWATH Window\" holds \"0\"; the width "
         "of a SWATH window must be above 0.\nPlease, enter the width of one SWATH window in "
         "m/z.\n"},
        {"range without whole windows",
         {"--max-mz", "1000.5"},
         1,
         "kelva-cli multiquant-method: Error: Please, insert a mz range with suitable window to "
         "search with it\n"},
        {"no MasterView result",
         {"--masterview-result", "/nonexistent/result.csv"},
         1,
         "kelva-cli multiquant-method: Error.12: Please import the MasterView result file..\n"},
        {"library neither .xlsx nor .csv",
         {"--library", "library.txt"},
         1,
         "kelva-cli multiquant-method: DataBase: No library was read, so the library in use was "
         "not changed.\nChoose one of the six libraries, or choose \"Import a Database\" and pick "
         "a workbook (.xlsx) or a CSV file (.csv), then press OK.\n"},
    };
    for (const Case& c : cases) {
        TempDir d, out;
        std::vector<std::string> args =
            arguments(fixture("library.csv"), fixture("masterview_result.csv"), out.str());
        // Each case replaces the value that follows its option. The bound i + 1 < size keeps
        // args[i + 1] in range even if the option were last.
        for (std::size_t i = 0; i + 1 < args.size(); ++i) {
            if (args[i] == c.replace[0])
                args[i + 1] = c.replace[1];
        }
        EXPECT_EQ(multiquant(d, d.str(), args), c.code) << c.what;
        EXPECT_EQ(read_file(d.file("stderr")), c.message) << c.what;
        // Each case has its own out folder, so a failure must not leave even a partial file.
        EXPECT_TRUE(std::filesystem::is_empty(out.path())) << c.what;
    }

    TempDir d;
    std::vector<std::string> args = arguments("lib.csv", "r.csv", d.str());
    // Removing --window with its value and --out-dir with its path must give exit 2 with --window
    // named. Since lib.csv and r.csv do not exist, this also shows options are checked before any
    // file is read.
    args.resize(args.size() - 4);  // no --window, no --out-dir
    EXPECT_EQ(multiquant(d, d.str(), args), 2);
    EXPECT_NE(read_file(d.file("stderr")).find("--window"), std::string::npos);
}

}  // namespace
}  // namespace kelva
