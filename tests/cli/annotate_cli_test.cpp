/*
 * Runs kelva-cli annotate as a program against a local page server and checks the CSV it writes.
 * Site serves two metabolite pages and writes a four-row Final Result workbook, and each test
 * builds one before running the CLI. The first test also runs read_final_result, annotate and
 * write_annotation directly on the same input and requires identical bytes. The other tests check
 * that a failed lookup or unreadable input exits 1 with nothing written, and that bad options exit
 * 2.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "filtration/annotation.hpp"
#include "support/cli_run.hpp"
#include "support/page_server.hpp"
#include "support/temp_dir.hpp"
#include "table/workbook.hpp"

namespace kelva {
namespace {

using test::read_file;
using test::TempDir;

// A Final Result of three metabolites (one of them in two rows) and the site that knows them.
struct Site {
    // Declared before input, so dir is already built when the default initializer of input calls
    // dir.file.
    test::PageServer server;
    TempDir dir;
    std::string input = dir.file("Final Result");

    Site() {
        // The glucose formula has its digits in sub tags, and its list item sits between line
        // breaks. kExpected shows the tags dropped (C6H12O6) and the location written as " | Blood
        // | ". The lactate page has no line breaks and gives plain Urine.
        server.serve("/metabolites/HMDB0000122",
                     "Common Name<strong>D-Glucose</strong>Chemical Formula<td>C<sub>6</sub>H<sub>"
                     "12</sub>O<sub>6</sub></td>Biospecimen Locations<ul>\n<li>Blood</li>\n</ul>");
        server.serve("/metabolites/HMDB0000190",
                     "Common Name<strong>L-Lactic acid</strong>Chemical Formula<td>C3H6O3</td>"
                     "Biospecimen Locations<ul><li>Urine</li></ul>");
        // HMDB0000122+H appears twice, so the three ID and adduct pairs span four rows. kExpected
        // puts both +H rows together, ahead of +M, in the order each pair first appears.
        write_workbook(
            DataTable::from_columns(
                {"Metabolite ID", "avr_RT_sample", "avr_width_sample", "avr_high_sample"},
                {Column::texts({std::string("HMDB0000122+H"), std::string("HMDB0000190+M"),
                                std::string("HMDB0000122+H"), std::string("HMDB0000122+Na")}),
                 Column::floats({5.25, 7.5, 5.5, 5.0}), Column::floats({0.1, 0.2, 0.3, 0.4}),
                 Column::floats({100, 200, 300, 400})}),
            input);
    }
};

// Whole heights read back as an integer column.
const std::string kExpected =
    "Metabolite ID,Adduct,Name,Formula,Location,avr_RT_sample,avr_width_sample,avr_high_sample\r\n"
    "HMDB0000122,H,D-Glucose,C6H12O6, | Blood | ,5.25,0.1,100\r\n"
    "HMDB0000122,H,D-Glucose,C6H12O6, | Blood | ,5.5,0.3,300\r\n"
    "HMDB0000190,M,L-Lactic acid,C3H6O3,Urine,7.5,0.2,200\r\n"
    "HMDB0000122,Na,D-Glucose,C6H12O6, | Blood | ,5.0,0.4,400\r\n";

TEST(AnnotateCli, SameTableAsTheWorkbenchButton) {
    Site site;
    ASSERT_TRUE(site.server.ok());
    TempDir out;
    const std::string csv = out.file("annotation.csv");
    // The base URL ends in a slash here but not in SiteFromTheSetting or in the core call below,
    // and all three give the same output, so a trailing slash does not change the page paths.
    const test::CliRun run = test::run_kelva_cli({"annotate", "--final-result", site.input, "--out",
                                                  csv, "--base-url", site.server.base_url() + "/"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "3 IDs looked up, 4 rows written to " + csv + "\n");
    EXPECT_EQ(read_file(csv), kExpected);
    // Two accessions are fetched, yet the server is expected to see a single connection.
    EXPECT_EQ(site.server.connections(), 1u);

    // The core, as "HMDB Query" drives it, writes the same bytes.
    hmdb::CurlPageSource source(site.server.base_url());
    const std::string core = out.file("core.csv");
    hmdb::write_annotation(hmdb::annotate(hmdb::read_final_result(site.input), source), core);
    EXPECT_EQ(read_file(core), read_file(csv));
}

TEST(AnnotateCli, SiteFromTheSetting) {
    Site site;
    ASSERT_TRUE(site.server.ok());
    // With no --base-url on the command line, the site comes from the variable named by
    // hmdb::kBaseUrlVariable, set here through ScopedEnv.
    test::ScopedEnv env(hmdb::kBaseUrlVariable, site.server.base_url());
    TempDir out;
    const test::CliRun run =
        test::run_kelva_cli({"annotate", "--final-result", site.input, "--out", out.file("a.csv")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_file(out.file("a.csv")), kExpected);
}

TEST(AnnotateCli, FailuresWriteNothing) {
    Site site;
    TempDir out;
    // Nothing listens on this port, so the first lookup fails to connect. HMDB0000122 is the one
    // named because it is in the first row.
    const std::string closed = "http://127.0.0.1:" + std::to_string(test::closed_port());
    const std::string not_a_workbook = site.dir.write("result.txt", "Metabolite ID\n");
    const struct {
        std::vector<std::string> args;
        std::string message;  // start of stderr
    } cases[] = {
        {{"--final-result", site.input, "--base-url", closed},
         "kelva-cli annotate: could not look up HMDB0000122 at " + closed +
             "/metabolites/HMDB0000122: Couldn't connect to server"},
        {{"--final-result", not_a_workbook, "--base-url", closed}, "kelva-cli annotate: "},
        {{"--final-result", site.dir.file("missing"), "--base-url", closed},
         "kelva-cli annotate: "},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"annotate", "--out", out.file("a.csv")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::CliRun run = test::run_kelva_cli(args);
        EXPECT_EQ(run.exit_code, 1) << c.message;
        EXPECT_TRUE(run.err.starts_with(c.message)) << run.err;
        // A reason must follow the prefix, not just a newline.
        EXPECT_GT(run.err.size(), std::string("kelva-cli annotate: \n").size()) << run.err;
        EXPECT_EQ(run.out, "");
        // No partial annotation file is left behind when a lookup or the input read fails.
        EXPECT_FALSE(std::filesystem::exists(out.file("a.csv")));
    }
}

TEST(AnnotateCli, UsageErrors) {
    TempDir out;
    // These cases lack --final-result or --out, or give an empty --base-url or --out. The input
    // file x never exists, so exit 2 rather than 1 shows that the options are checked before the
    // input is read.
    const std::vector<std::vector<std::string>> cases{
        {"annotate", "--out", out.file("a.csv")},
        {"annotate", "--final-result", out.file("x")},
        {"annotate", "--final-result", out.file("x"), "--out", out.file("a.csv"), "--base-url", ""},
        {"annotate", "--final-result", out.file("x"), "--out", ""},
    };
    for (const auto& args : cases) {
        const test::CliRun run = test::run_kelva_cli(args);
        EXPECT_EQ(run.exit_code, 2) << args.back();
        EXPECT_TRUE(run.err.starts_with("kelva-cli annotate: ")) << run.err;
    }
}

}  // namespace
}  // namespace kelva
