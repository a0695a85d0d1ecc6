/*
 * Tests the HMDB query step. It reads the Final Result workbook the user picks, looks up each
 * row's accession through a page source, and writes the annotated table as a CSV in the work
 * folder. FakePages takes the place of the site: it serves pages built by page() and site(),
 * records every accession it is asked for, and throws a LookupError for one chosen accession. Each
 * test drives HMDB_Q or the workbench button through test::Env, whose ui records every effect as a
 * string. The test then compares that list, the accessions asked and the CSV written. Failures
 * while picking or reading the workbook give Error.23, and every later failure gives Error.24.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "filtration/actions.hpp"
#include "filtration/annotation.hpp"
#include "support/page_server.hpp"
#include "support/session_env.hpp"
#include "table/ops.hpp"
#include "table/workbook.hpp"

namespace kelva::hmdb {
namespace {

using test::read_file;
using Effects = std::vector<std::string>;

// The exact effect text for Error.23. When a reason is known, the tests expect it to follow after
// a blank line.
const std::string kError23 =
    "error Error.23|You did not import the file required, please Go back to the documentation";
// The Error.24 prefix. LaterFailuresGiveError24AndWriteNothing expects a blank line and then the
// reason after it.
const std::string kError24 =
    "error Error.24|Something going wrong , please Go back to the documentation";

// Pages by accession; records what was asked; fails on one accession if told to.
class FakePages : public PageSource {
  public:
    // Page body per accession. An accession not in the map gets a not-found page rather than an
    // exception, so the lookup still returns a page.
    std::map<std::string, std::string> pages;
    // Every accession in call order, duplicates included, so tests can see how often an accession
    // was looked up.
    std::vector<std::string> asked;
    // The accession whose lookup throws instead of returning a page.
    std::string fail_on;

    std::string fetch(const std::string& accession) override {
        // Recorded before the failure check, so a failing accession still appears in asked.
        asked.push_back(accession);
        // The message copies the shape of a real lookup failure ("could not look up <id> at
        // <address>: <reason>"), and the Error.24 case compares it in full.
        if (accession == fail_on)
            throw LookupError("could not look up " + accession +
                              " at http://127.0.0.1:9/metabolites/" + accession +
                              ": Couldn't connect to server");
        const auto it = pages.find(accession);
        return it == pages.end() ? "<h1>Not Found</h1>" : it->second;
    }
};

// Builds a page holding the three rows the parser anchors on. The name sits in strong tags, the
// formula keeps its subscript markup, and each location gets its own list item.
std::string page(const std::string& name, const std::string& formula,
                 const std::vector<std::string>& locations) {
    std::string p = "<tr><th>Common Name</th><td><strong>" + name +
                    "</strong></td></tr>\n<tr><th>Chemical Formula</th><td>" + formula +
                    "</td></tr>\n<tr><th>Biospecimen Locations</th><td><ul>\n";
    // Urine and Feces become two items. The lactic acid entry is a single item that contains a
    // comma, which exercises quoting in the CSV.
    for (const std::string& l : locations)
        p += "<li>" + l + "</li>\n";
    return p + "</ul></td></tr>\n";
}

// The three accessions the dialog tests use. An accession outside this map gets the not-found
// page.
std::map<std::string, std::string> site() {
    return {
        {"HMDB0000122", page("D-Glucose", "C<sub>6</sub>H<sub>12</sub>O<sub>6</sub>", {"Blood"})},
        {"HMDB0000190",
         page("L-Lactic acid", "C<sub>3</sub>H<sub>6</sub>O<sub>3</sub>", {"Saliva, Sweat"})},
        {"HMDB0000300", page("Uracil", "C<sub>4</sub>H<sub>4</sub>N<sub>2</sub>O<sub>2</sub>",
                             {"Urine", "Feces"})},
    };
}

// A Final Result: parent and fragment rows, one accession with two adducts, an ID whose adduct
// holds a second "+", and columns the annotation does not carry.
DataTable final_result() {
    // The level and avr_high_blank columns are absent from kExpectedCsv. The output keeps only the
    // split ID, the three looked-up texts and the three sample measurements.
    return DataTable::from_columns(
        {"Metabolite ID", "level", "avr_RT_sample", "avr_width_sample", "avr_high_sample",
         "avr_high_blank"},
        {Column::texts({std::string("HMDB0000122+H"), std::string("HMDB0000190+M"),
                        std::string("HMDB0000122+H"), std::string("HMDB0000122+Na"),
                        std::string("HMDB0000300+M+H")}),
         Column::texts({std::string("P"), std::string("P"), std::string("F"), std::string("P"),
                        std::string("P")}),
         Column::floats({5.25, 7.5, 5.3, 5.2, 1.0}), Column::floats({0.1, 0.2, 0.12, 0.11, 0.05}),
         Column::floats({1500, 800.5, 300, 99, 10}), Column::floats({1, 2, 3, 4, 5})});
}

// Rows come grouped by Metabolite ID in order of first occurrence: both HMDB0000122+H rows come
// before HMDB0000190+M. Each ID is split at its first plus, and formulas lose their sub tags.
// Locations are framed by " | ", and the one holding a comma is quoted. Floats keep a trailing .0,
// and lines end in CRLF.
const std::string kExpectedCsv =
    "Metabolite ID,Adduct,Name,Formula,Location,avr_RT_sample,avr_width_sample,avr_high_sample\r\n"
    "HMDB0000122,H,D-Glucose,C6H12O6, | Blood | ,5.25,0.1,1500.0\r\n"
    "HMDB0000122,H,D-Glucose,C6H12O6, | Blood | ,5.3,0.12,300.0\r\n"
    "HMDB0000190,M,L-Lactic acid,C3H6O3,\" | Saliva, Sweat | \",7.5,0.2,800.5\r\n"
    "HMDB0000122,Na,D-Glucose,C6H12O6, | Blood | ,5.2,0.11,99.0\r\n"
    "HMDB0000300,M+H,Uracil,C4H4N2O2, | Urine | Feces | ,1.0,0.05,10.0\r\n";

// The effects after all lookups succeed: progress 80, then 100, then status, history and the save
// notice. They come after any per-lookup progress.
const Effects kSuccess{"progress 80", "progress 100", "status HMDB Query processed",
                       "history >>> HMDB Query processed\n",
                       "info HMDB|Final Result HMDB is Saved"};

// Takes the first list by value so it can append the second and return the result.
Effects concat(Effects a, const Effects& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Only the first plus splits: "M+H" stays whole as the adduct. An ID without a plus gives an empty
// adduct, and a leading plus gives an empty accession.
TEST(HmdbQuery, SplitsAtTheFirstPlus) {
    EXPECT_EQ(split_id("HMDB0000122+H"), (SplitId{"HMDB0000122", "H"}));
    EXPECT_EQ(split_id("HMDB0000122+M+H"), (SplitId{"HMDB0000122", "M+H"}));
    EXPECT_EQ(split_id("HMDB0000122"), (SplitId{"HMDB0000122", ""}));
    EXPECT_EQ(split_id("+H"), (SplitId{"", "H"}));
}

// The input carries the bare name "Final Result" with no extension, so the reader must not depend
// on the extension.
TEST(HmdbQuery, FullRun) {
    test::Env<> e;
    const std::string input = e.dir.file("Final Result");  // no extension, as the filter writes it
    write_workbook(final_result(), input);
    e.ui.queue_file(input);
    FakePages pages;
    pages.pages = site();
    // Five rows hold four distinct IDs, so there are four lookups. Progress comes as k of 4 in
    // percent (25, 50, 75, 100), then kSuccess.
    HMDB_Q(e.s, pages);
    EXPECT_EQ(e.ui.effects(),
              concat({"pick_file", "progress 25", "progress 50", "progress 75", "progress 100"},
                     kSuccess));
    // Each distinct ID once, in the order they first occur; one accession with two adducts twice.
    EXPECT_EQ(pages.asked, (std::vector<std::string>{"HMDB0000122", "HMDB0000190", "HMDB0000122",
                                                     "HMDB0000300"}));
    // The CSV goes to the work folder, not next to the input file.
    EXPECT_EQ(read_file(e.work.file("Final Result HMDB.csv")), kExpectedCsv);
}

// An existing CSV holding "old" must be overwritten whole. An input with an .xlsx extension is
// read too.
TEST(HmdbQuery, RunReplacesTheEarlierTable) {
    test::Env<> e;
    e.work.write("Final Result HMDB.csv", "old");
    const std::string input = e.dir.file("result.xlsx");
    write_workbook(final_result(), input);
    e.ui.queue_file(input);
    FakePages pages;
    pages.pages = site();
    HMDB_Q(e.s, pages);
    EXPECT_EQ(read_file(e.work.file("Final Result HMDB.csv")), kExpectedCsv);
}

TEST(HmdbQuery, NoWorkbookGivesError23) {
    test::Env<> e;
    const std::string text = e.dir.write("text.csv", "Metabolite ID\nHMDB0000122+H\n");
    const struct {
        std::string picked;  // "" = cancelled
        bool with_reason;
    } cases[] = {{"", false}, {text, true}, {e.dir.file("missing"), true}};
    for (const auto& c : cases) {
        // The same Env serves all three cases, so earlier effects are cleared first.
        e.ui.clear_effects();
        if (!c.picked.empty())
            e.ui.queue_file(c.picked);
        FakePages pages;
        HMDB_Q(e.s, pages);
        const Effects effects = e.ui.effects();
        ASSERT_EQ(effects.size(), 2u) << c.picked;
        EXPECT_EQ(effects[0], "pick_file");
        if (c.with_reason) {
            EXPECT_TRUE(effects[1].starts_with(kError23 + "\n\n")) << effects[1];
            EXPECT_GT(effects[1].size(), kError23.size() + 2);
        } else {
            EXPECT_EQ(effects[1], kError23);
        }
        // No lookup happens once reading has failed.
        EXPECT_TRUE(pages.asked.empty());
    }
    // None of the cases creates the output file.
    EXPECT_FALSE(std::filesystem::exists(e.work.file("Final Result HMDB.csv")));
}

// Every later failure: Error.24 with its reason, the earlier table left as it was, no other
// effect after the last progress value.
TEST(HmdbQuery, LaterFailuresGiveError24AndWriteNothing) {
    // progress lists the effects expected between pick_file and the error. asked lists the lookups
    // made before the failure. An empty reason means only the Error.24 prefix is checked, because
    // a failed write's reason comes from the file system.
    const struct {
        const char* why;
        DataTable input;
        std::string fail_on;
        bool workdir_missing;
        Effects progress;
        std::vector<std::string> asked;
        std::string reason;
    } cases[] = {
        {"empty Final Result",
         DataTable(),
         "",
         false,
         {},
         {},
         "The Final Result has no \"Metabolite ID\" column."},
        {"column missing",
         drop_columns(final_result(), {"avr_high_sample"}),
         "",
         false,
         {},
         {},
         "The Final Result has no \"avr_high_sample\" column."},
        {"lookup fails",
         final_result(),
         "HMDB0000190",
         false,
         {"progress 25", "progress 50"},
         {"HMDB0000122", "HMDB0000190"},
         "could not look up HMDB0000190 at http://127.0.0.1:9/metabolites/HMDB0000190: Couldn't "
         "connect to server"},
        {"table cannot be written",
         final_result(),
         "",
         true,
         {"progress 25", "progress 50", "progress 75", "progress 100", "progress 80"},
         {"HMDB0000122", "HMDB0000190", "HMDB0000122", "HMDB0000300"},
         ""},
    };
    // Each case gets a fresh Env, so the "old" file and the workdir start out the same every time.
    for (const auto& c : cases) {
        test::Env<> e;
        e.work.write("Final Result HMDB.csv", "old");
        // Points the work folder at a directory that does not exist, so writing the CSV fails
        // after every lookup has succeeded.
        if (c.workdir_missing)
            e.s.workdir = e.work.file("missing");
        const std::string input = e.dir.file("Final Result");
        write_workbook(c.input, input);
        e.ui.queue_file(input);
        FakePages pages;
        pages.pages = site();
        // In the lookup case, progress 50 has already been emitted when the second lookup throws.
        // Each step is therefore reported before its lookup finishes.
        pages.fail_on = c.fail_on;
        HMDB_Q(e.s, pages);
        const Effects effects = e.ui.effects();
        // Exactly pick_file, the expected progress and one error: nothing follows the error.
        ASSERT_EQ(effects.size(), c.progress.size() + 2) << c.why;
        EXPECT_EQ(Effects(effects.begin(), effects.end() - 1), concat({"pick_file"}, c.progress))
            << c.why;
        if (c.reason.empty())
            EXPECT_TRUE(effects.back().starts_with(kError24 + "\n\n")) << effects.back();
        else
            EXPECT_EQ(effects.back(), kError24 + "\n\n" + c.reason) << c.why;
        EXPECT_EQ(pages.asked, c.asked) << c.why;
        // The earlier table survives every failure, including a failed write.
        EXPECT_EQ(read_file(e.work.file("Final Result HMDB.csv")), "old") << c.why;
        if (c.workdir_missing) {
            // The failed write must not create the missing work folder.
            EXPECT_FALSE(std::filesystem::exists(e.s.workdir)) << c.why;
        }
    }
}

// A Final Result with its columns but no rows gives the header alone.
TEST(HmdbQuery, FinalResultWithoutRows) {
    test::Env<> e;
    const std::string input = e.dir.file("Final Result");
    // All five rows are filtered out, so the columns stay and the rows go.
    write_workbook(filter_rows(final_result(), std::vector<bool>(5, false)), input);
    e.ui.queue_file(input);
    FakePages pages;
    HMDB_Q(e.s, pages);
    // With no rows there are no lookups and no per-lookup progress, so kSuccess follows pick_file
    // directly.
    EXPECT_EQ(e.ui.effects(), concat({"pick_file"}, kSuccess));
    EXPECT_EQ(read_file(e.work.file("Final Result HMDB.csv")),
              "Metabolite ID,Adduct,Name,Formula,Location,avr_RT_sample,avr_width_sample,"
              "avr_high_sample\r\n");
}

// A row without an ID is neither looked up nor written; IDs match as whole texts.
TEST(HmdbQuery, RowsWithoutIdLeftOut) {
    // Rows 0 and 3 carry the same ID, row 1 has no ID, and row 2 has the accession without a plus.
    const DataTable input = DataTable::from_columns(
        kFinalResultColumns,
        {Column::texts({std::string("HMDB0000122+H"), std::monostate{}, std::string("HMDB0000122"),
                        std::string("HMDB0000122+H")}),
         Column::floats({1, 2, 3, 4}), Column::floats({0.5, 0.5, 0.5, 0.5}),
         Column::integers({10, 20, 30, 40})});
    FakePages pages;
    pages.pages = site();
    std::vector<std::pair<std::size_t, std::size_t>> steps;
    // Calls annotate directly. The callback receives (k, n), where n counts the distinct IDs.
    const DataTable t = annotate(
        input, pages, [&steps](std::size_t k, std::size_t n) { steps.emplace_back(k, n); });
    // "HMDB0000122+H" and "HMDB0000122" are different IDs, so the same accession is looked up
    // twice, once per ID.
    EXPECT_EQ(pages.asked, (std::vector<std::string>{"HMDB0000122", "HMDB0000122"}));
    // Two distinct IDs give steps 1 of 2 and 2 of 2. The row without an ID adds no step.
    EXPECT_EQ(steps, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 2}, {2, 2}}));
    ASSERT_EQ(t.names(), kColumns);
    ASSERT_EQ(t.rows(), 3u);
    const std::vector<Value> adducts{std::string("H"), std::string("H"), std::string("")};
    // The heights come out in the order 10, 40, 30: both "+H" rows first, then the bare ID.
    // Integer cells stay integers.
    const std::vector<Value> heights{std::int64_t{10}, std::int64_t{40}, std::int64_t{30}};
    for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_EQ(t.cell(r, "Adduct"), adducts[r]) << r;
        EXPECT_EQ(t.cell(r, "avr_high_sample"), heights[r]) << r;
    }
}

// The workbench button: the pages come from the site at the base address in use.
TEST(HmdbQuery, WorkbenchButtonAsksTheSiteInUse) {
    // A loopback server serves the same pages as site(), at the paths the real source asks for.
    test::PageServer server;
    ASSERT_TRUE(server.ok());
    for (const auto& [accession, body] : site())
        server.serve("/metabolites/" + accession, body);
    // Points the base address variable at the loopback server for the rest of the test.
    test::ScopedEnv env(kBaseUrlVariable, server.base_url());
    test::Env<> e;
    const std::string input = e.dir.file("Final Result");
    write_workbook(final_result(), input);
    e.ui.queue_file(input);
    // Runs the step through its workbench button instead of calling HMDB_Q with a page source.
    e.open(&TH_HMDB_Q);
    EXPECT_EQ(e.ui.effects(),
              concat({"pick_file", "progress 25", "progress 50", "progress 75", "progress 100"},
                     kSuccess));
    EXPECT_EQ(read_file(e.work.file("Final Result HMDB.csv")), kExpectedCsv);
    EXPECT_EQ(server.targets(),
              (std::vector<std::string>{"/metabolites/HMDB0000122", "/metabolites/HMDB0000190",
                                        "/metabolites/HMDB0000122", "/metabolites/HMDB0000300"}));
    // All four requests share one connection.
    EXPECT_EQ(server.connections(), 1u);
}

TEST(HmdbQuery, WorkbenchButtonCancelled) {
    test::Env<> e;
    e.open(&TH_HMDB_Q);
    // No file is queued, so the pick is cancelled and Error.23 follows without a reason.
    EXPECT_EQ(e.ui.effects(), (Effects{"pick_file", kError23}));
}

}  // namespace
}  // namespace kelva::hmdb
