/*
 * Tests of the MultiQuant build functions, called directly without any Ui. They cover the number
 * helpers, the parsing of the four entry texts, build_method with its method table, trimmed
 * library and counts, and write_method_files. Refusals arrive as MethodError, and box_of turns
 * each into the same "info TITLE|TEXT" string the dialog tests compare. Computed numbers are
 * compared through number_text, so the expected strings pin the exact last digits of every
 * floating-point result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "methods/multiquant_method.hpp"
#include "multiquant_env.hpp"
#include "support/temp_dir.hpp"
#include "table/csv.hpp"
#include "table/number_text.hpp"

namespace kelva::methods::multiquant {
namespace {

using test::TempDir;
using test::mq::columns_of;
using test::mq::csv;
using test::mq::fixture;
using Rows = std::vector<std::vector<std::string>>;

// In order: shift 20, minimum m/z 50, maximum m/z 1100 and window width 50, the same order
// read_settings fills.
const Settings kSettings{20, 50, 1100, 50};
// The columns that say which parent, window and fragment a method row stands for.
const std::vector<std::string> kShown = {"GroupName", "Name",       "Experiment",     "Expected RT",
                                         "End Mass",  "Start Mass", "PK$PEAK_int_rel"};

// The box a call ends with, as "info TITLE|TEXT" or "error TITLE|TEXT"; "(none)" without one.
std::string box_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const MethodError& e) {
        // error_box() chooses between an error box and an info box; title and text are joined as
        // the dialog shows them.
        return std::string(e.error_box() ? "error " : "info ") + e.title() + "|" + e.text();
    }
    // The call returned without throwing a MethodError.
    return "(none)";
}

// One library entry with one fragment; kOneParent below shares its name X1.
const char* kOneEntry =
    "ACCESSION,CH$FORMULA,PK$PEAK_m/z,PK$PEAK_int_rel\n"
    "X1,C6H12O6,85.0284,45.3\n";
const char* kOneParent =
    "Name,Formula,Adduct,Extraction Mass (Da),Found At RT (min)\n"
    "X1,C6H12O6,H,181.0707,5\n";

// The window lies 20 per million of x on either side: 180.0634 × 20 / 1 000 000 = 0.003601268,
// which gives 180.067001268 and 180.059798732. Texts such as 50.000499989999994 only come out if
// the steps keep their order.
TEST(MultiQuantNumbers, ExtractionWindowKeepsTheOrderOfOperations) {
    struct Case {
        double x;
        const char* upper;
        const char* lower;
    };
    const Case cases[] = {{180.0634, "180.067001268", "180.059798732"},
                          {49.9995, "50.000499989999994", "49.99850001"},
                          {1100, "1100.022", "1099.978"},
                          {203.0526, "203.056661052", "203.04853894800002"}};
    for (const Case& c : cases) {
        const Window w = extraction_window(c.x, 20);
        EXPECT_EQ(number_text(w.upper), c.upper) << c.x;
        EXPECT_EQ(number_text(w.lower), c.lower) << c.x;
    }
}

// With a start of 50 and a width of 50, a mass exactly on a window edge stays in the lower window
// (50 gives 1, 100 gives 2), while any amount above the edge moves it up (50.0001 gives 2). 1100
// falls in window 22. The result is text.
TEST(MultiQuantNumbers, WindowExperimentNumbers) {
    const std::pair<double, const char*> cases[] = {
        {50, "1"}, {50.0001, "2"}, {100, "2"}, {100.0001, "3"}, {1100, "22"},   {49.9999, "1"},
        {25, "1"}, {0, "0"},       {-75, "0"}, {-100, "-2"},    {203.0526, "5"}};
    for (const auto& [mass, want] : cases)
        EXPECT_EQ(window_experiment(mass, 50, 50), want) << mass;
}

// Reversed bounds pass this check; build_method later turns them into an empty table. 1050 is 21
// whole windows of 50, but 950 is not a whole number of windows of 100.
TEST(MultiQuantNumbers, RangeMustHoldWholeWindows) {
    EXPECT_EQ(box_of([] { check_range({20, 50, 1100, 50}); }), "(none)");
    EXPECT_EQ(box_of([] { check_range({20, 1100, 50, 50}); }), "(none)");  // reversed bounds
    EXPECT_EQ(box_of([] {
                  check_range({20, 50, 1000, 100});
              }),
              "error Error|Please, insert a mz range with suitable window to search with it");
}

// A placeholder counts only when it equals the placeholder of its own entry: "Example: 5" in the
// second entry is not that entry's "Example: 50".
TEST(MultiQuantEntries, PlaceholdersAndNumbers) {
    EXPECT_TRUE(any_placeholder({"Example: 20", "50", "1100", "50"}));
    EXPECT_TRUE(any_placeholder({"20", "50", "1100", "Example: 50"}));
    EXPECT_FALSE(any_placeholder({"20", "Example: 5", "1100", "50"}));

    // Surrounding spaces are trimmed, exponents are read, and decimals are kept.
    const Settings s = read_settings({" 20 ", "50", "1.1e3", "50.5"});
    EXPECT_EQ(s.shift, 20);
    EXPECT_EQ(s.min_mz, 50);
    EXPECT_EQ(s.max_mz, 1100);
    EXPECT_EQ(s.window, 50.5);

    struct Case {
        EntryTexts entries;
        const char* box;
    };
    // Each message names the entry by its label, not by its widget name. Empty text, the letter O
    // in "11OO" and "inf" all fail as numbers, while a window of 0 or less gets a message of its
    // own.
    const Case cases[] = {
        {{"twenty", "50", "1100", "50"},
         "info Error.11|The entry \"m/z Shift\" holds \"twenty\", which is not a number.\nPlease, "
         "enter a number in each of the four entries."},
        {{"20", "", "1100", "50"},
         "info Error.11|The entry \"End m/z\" is empty.\nPlease, enter a number in each of the "
         "four entries."},
        {{"20", "50", "11OO", "50"},
         "info Error.11|The entry \"Start m/z\" holds \"11OO\", which is not a number.\nPlease, "
         "enter a number in each of the four entries."},
        {{"20", "50", "1100", "inf"},
         "info Error.11|The entry \"SWATH Window\" holds \"inf\", which is not a number.\nPlease, "
         "enter a number in each of the four entries."},
        {{"20", "50", "1100", "0"},
         "info Error.11|The entry \"SWATH Window\" holds \"0\"; the width of a SWATH window must "
         "be above 0.\nPlease, enter the width of one SWATH window in m/z."},
        {{"20", "50", "1100", "-50"},
         "info Error.11|The entry \"SWATH Window\" holds \"-50\"; the width of a SWATH window "
         "must be above 0.\nPlease, enter the width of one SWATH window in m/z."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(box_of([&] { read_settings(c.entries); }), c.box);
}

// The 32 columns include PK$PEAK_int_rel last. Three rows result: the survey row (group X1+H_A,
// experiment 1, A_P), the window row (name X1+H_B, the window of 181.0707) and the fragment row.
// End Mass holds the upper edge and Start Mass the lower edge.
TEST(MultiQuantBuild, OneParentGivesTheExactFiles) {
    const Result r = build_method(csv(kOneEntry), csv(kOneParent), kSettings);
    EXPECT_EQ(
        format_csv(r.method, '\t'),
        "Accuracy For QCs Used\tAccuracy For Stds Used\tBaseline Sub. Window\tCalc Conc "
        "Used\tComment\tEnd Mass\tExpected RT\tExperiment\tExtraction Type\tGroupName\tIon Ratio "
        "Tolerance\tIon Ratio Used\tIS\tLower Lim Calc Conc\tMax Tolerance LLOQ\tMax Tolerance "
        "QC\tMax Tolerance Stds\tMin Peak Height\tMin Peak Width\tName\tNoise Percentage\tPeak "
        "Splitting Factor\tPeriod\tRegression Type\tReport Largest Peak\tSmoothing Width\tStart "
        "Mass\tUnits\tUpdate RT\tUpper Lim Calc Conc\tUse Area\tPK$PEAK_int_rel\r\n"
        "TRUE\tTRUE\t0.1\tTRUE\t\t181.074321414\t5.0\t1\tScan\tX1+H_A\t20\tTRUE\tFALSE\t\t20\t15\t"
        "15\t0\t4\tX1+H\t100\t1\t1\tLinear\tTRUE\t3\t181.06707858599998\t\t0\t\tTRUE\tA_P\r\n"
        "TRUE\tTRUE\t0.1\tTRUE\t\t181.074321414\t5.0\t4\tScan\tX1+H\t20\tTRUE\tFALSE\t\t20\t15\t"
        "15\t0\t4\tX1+H_B\t100\t1\t1\tLinear\tTRUE\t3\t181.06707858599998\t\t0\t\tTRUE\tAA_P\r\n"
        "TRUE\tTRUE\t0.1\tTRUE\t\t85.03010056800001\t5.0\t4\tScan\tX1+H\t20\tTRUE\tFALSE\t\t20\t"
        "15\t15\t0\t4\tX1+H85.0284\t100\t1\t1\tLinear\tTRUE\t3\t85.026699432\t\t0\t\tTRUE\t45.3"
        "\r\n");
    // Every library row has an m/z and every result row has a mass and a time.
    EXPECT_EQ(r.library_rows_removed, 0u);
    EXPECT_EQ(r.skipped_rows, 0u);
}

TEST(MultiQuantBuild, FixtureParentsWindowsAndFragments) {
    const DataTable library = read_csv(fixture("library.csv"));
    const Result r = build_method(library, read_csv(fixture("masterview_result.csv")), kSettings);
    const std::string msbnk = "MSBNK-Eawag_Additional_Specs-EA000011+H";
    EXPECT_EQ(
        columns_of(r.method, kShown),
        (Rows{
            // The survey marker is only the trailing "_A": the "_A" inside the accession stays.
            {msbnk + "_A", msbnk, "1", "3.5", "123.046560882", "123.041639118", "A_P"},
            {msbnk, msbnk + "_B", "3", "3.5", "123.046560882", "123.041639118", "AA_P"},
            {msbnk, msbnk + "77.0386", "3", "3.5", "77.040140772", "77.037059228", "100.0"},
            // Upper edge 50.000499989999994 >= 50 stays; 49.99 (upper 49.9909998) is dropped.
            {msbnk, msbnk + "49.9995", "3", "3.5", "50.000499989999994", "49.99850001", "8.0"},
            // No adduct: +M. The isomer's fragments are its own rows only.
            {"HMDB0000660+M_A", "HMDB0000660+M", "1", "6.2", "180.067001268", "180.059798732",
             "A_P"},
            {"HMDB0000660+M", "HMDB0000660+M_B", "4", "6.2", "180.067001268", "180.059798732",
             "AA_P"},
            {"HMDB0000660+M", "HMDB0000660+M73.0284", "4", "6.2", "73.029860568", "73.026939432",
             "100.0"},
            {"HMDB0000660+M", "HMDB0000660+M163.0601", "4", "6.2", "163.063361202", "163.056838798",
             "25.0"},
            // Na before H (descending GroupName); the repeated row gives one parent.
            {"HMDB0000122+Na_A", "HMDB0000122+Na", "1", "5.1", "203.056661052",
             "203.04853894800002", "A_P"},
            {"HMDB0000122+Na", "HMDB0000122+Na_B", "5", "5.1", "203.056661052",
             "203.04853894800002", "AA_P"},
            {"HMDB0000122+Na", "HMDB0000122+Na85.0284", "5", "5.1", "85.03010056800001",
             "85.026699432", "45.3"},
            // Of the two peaks at 163.0601 the first (100.0) is kept.
            {"HMDB0000122+Na", "HMDB0000122+Na163.0601", "5", "5.1", "163.063361202",
             "163.056838798", "100.0"},
            {"HMDB0000122+H_A", "HMDB0000122+H", "1", "5.0", "181.074321414", "181.06707858599998",
             "A_P"},
            {"HMDB0000122+H", "HMDB0000122+H_B", "4", "5.0", "181.074321414", "181.06707858599998",
             "AA_P"},
            {"HMDB0000122+H", "HMDB0000122+H85.0284", "4", "5.0", "85.03010056800001",
             "85.026699432", "45.3"},
            {"HMDB0000122+H", "HMDB0000122+H163.0601", "4", "5.0", "163.063361202", "163.056838798",
             "100.0"},
        }));
    // Rows 6 and 8 lack a mass or a retention time.
    EXPECT_EQ(r.skipped_rows, 2u);
    // The library loses its one row without m/z; the table given stays as it was.
    EXPECT_EQ(r.library_rows_removed, 1u);
    // Only the returned copy loses the row without m/z; the argument keeps its 10 rows and the
    // copy keeps the same columns.
    EXPECT_EQ(r.library.rows(), 9u);
    EXPECT_EQ(library.rows(), 10u);
    EXPECT_EQ(r.library.names(), library.names());
    // A library that holds PK$PEAK_int_rel gains no derived PK$PEAK_rel_int column.
    EXPECT_FALSE(r.library.has("PK$PEAK_rel_int"));
}

// Fragments are chosen by accession, not by formula: Z9 and C3 never appear, and each entry
// gathers its own interleaved rows in library order. B2+H comes before A1+H because groups run in
// descending GroupName order.
TEST(MultiQuantBuild, IsomersWithInterleavedRowsKeepTheirOwnFragments) {
    // Both entries share a formula and their rows interleave with each other and with entries
    // of other formulas.
    const DataTable library =
        csv("ACCESSION,CH$FORMULA,PK$PEAK_m/z,PK$PEAK_int_rel\n"
            "B2,C6H12O6,61.1,10\n"
            "A1,C6H12O6,71.1,11\n"
            "Z9,C9,95.5,12\n"
            "B2,C6H12O6,62.2,13\n"
            "A1,C6H12O6,72.2,14\n"
            "C3,C5,50.9,15\n");
    const DataTable mv =
        csv("Name,Formula,Adduct,Extraction Mass (Da),Found At RT (min)\n"
            "A1,C6H12O6,H,181.07,2\n"
            "B2,C6H12O6,H,181.07,3\n");
    const Result r = build_method(library, mv, kSettings);
    EXPECT_EQ(columns_of(r.method, {"GroupName", "Name", "PK$PEAK_int_rel"}),
              (Rows{{"B2+H_A", "B2+H", "A_P"},
                    {"B2+H", "B2+H_B", "AA_P"},
                    {"B2+H", "B2+H61.1", "10"},
                    {"B2+H", "B2+H62.2", "13"},
                    {"A1+H_A", "A1+H", "A_P"},
                    {"A1+H", "A1+H_B", "AA_P"},
                    {"A1+H", "A1+H71.1", "11"},
                    {"A1+H", "A1+H72.2", "14"}}));
}

TEST(MultiQuantBuild, EntryFoundAtTwoRetentionTimes) {
    // Found twice with different masses: the fragments of both take the first window's
    // experiment; groups list window rows, then fragments, in the order the parents first occur.
    const DataTable mv =
        csv("Name,Formula,Adduct,Extraction Mass (Da),Found At RT (min)\n"
            "X1,C6H12O6,H,181.07,5\n"
            "X1,C6H12O6,H,250.5,7.25\n");
    const Result r = build_method(csv(kOneEntry), mv, kSettings);
    // 250.5 lies in a higher window (6) than 181.07 (4), yet both fragment rows take 4.
    EXPECT_EQ(columns_of(r.method, {"GroupName", "Name", "Experiment", "Expected RT"}),
              (Rows{{"X1+H_A", "X1+H", "1", "5.0"},
                    {"X1+H_A", "X1+H", "1", "7.25"},
                    {"X1+H", "X1+H_B", "4", "5.0"},
                    {"X1+H", "X1+H_B", "6", "7.25"},
                    {"X1+H", "X1+H85.0284", "4", "5.0"},
                    {"X1+H", "X1+H85.0284", "4", "7.25"}}));
}

// At 1100 the survey and window rows fall away, but the fragment row stays and takes the parent's
// window experiment, 22.
TEST(MultiQuantBuild, ParentAtTheUpperBoundLosesItsParentRowsOnly) {
    const DataTable mv =
        csv("Name,Formula,Adduct,Extraction Mass (Da),Found At RT (min)\n"
            "X1,C6H12O6,H,1100,5\n");
    const Result r = build_method(csv(kOneEntry), mv, kSettings);
    EXPECT_EQ(columns_of(r.method, {"GroupName", "Name", "Experiment"}),
              (Rows{{"X1+H", "X1+H85.0284", "22"}}));
}

// Even with no rows the table keeps all 32 columns; multiquant_table drops one of them and leaves
// 31.
TEST(MultiQuantBuild, ReversedBoundsGiveNoRows) {
    const Result r = build_method(csv(kOneEntry), csv(kOneParent), {20, 1100, 50, 50});
    EXPECT_EQ(r.method.rows(), 0u);
    EXPECT_EQ(r.method.names().size(), 32u);
    EXPECT_EQ(multiquant_table(r.method).names().size(), 31u);
}

// The relative intensity is PK$PEAK_rel_int scaled to the highest value among the entry's rows
// that have an m/z. The row without m/z (1000) is ignored, so 999 becomes 100.0 and 499 becomes
// 499 / 999 × 100 = 49.94994994994995. PK$PEAK_int plays no part. Y2's highest value is 0, which
// leaves its cell empty.
TEST(MultiQuantBuild, RelativeIntensityDerivedFromTheRecordsOwnValues) {
    // A library of the text-record builder: "PK$PEAK_rel_int" only.
    const DataTable library =
        csv("ACCESSION,CH$FORMULA,PK$PEAK_m/z,PK$PEAK_int,PK$PEAK_rel_int\n"
            "X1,C3H7NO2,54.0495,1000,999\n"
            "X1,C3H7NO2,90.055,500,499\n"
            "X1,C3H7NO2,,1,1000\n"
            "Y2,C3H7NO2,60.5,0,0\n");
    const DataTable mv =
        csv("Name,Formula,Adduct,Extraction Mass (Da),Found At RT (min)\n"
            "X1,C3H7NO2,H,90.0550,1.5\n"
            "Y2,C3H7NO2,H,90.0550,1.5\n");
    const Result r = build_method(library, mv, kSettings);
    EXPECT_EQ(columns_of(r.method, {"Name", "PK$PEAK_int_rel"}),
              (Rows{{"Y2+H", "A_P"},
                    {"Y2+H_B", "AA_P"},
                    {"Y2+H60.5", ""},  // a record whose highest value is 0
                    {"X1+H", "A_P"},
                    {"X1+H_B", "AA_P"},
                    {"X1+H54.0495", "100.0"},
                    {"X1+H90.055", "49.94994994994995"}}));
    EXPECT_FALSE(r.library.has("PK$PEAK_int_rel"));  // the library in use gains no column
}

// 30 at the start, then 0, 50, 100 for the two names, then 0, 33, 67, 100 twice for the three
// parents, and 70 at the end. The 100 after writing belongs to the dialog, not to build_method.
TEST(MultiQuantBuild, ProgressForTwoNamesAndThreeParents) {
    const DataTable mv =
        csv("Name,Formula,Adduct,Extraction Mass (Da),Found At RT (min)\n"
            "X1,C6H12O6,H,181.07,5\n"
            "X1,C6H12O6,Na,203.05,5\n"
            "X2,C6H12O6,H,181.07,6\n");
    const DataTable library =
        csv("ACCESSION,CH$FORMULA,PK$PEAK_m/z,PK$PEAK_int_rel\n"
            "X1,C6H12O6,85.0284,45.3\n"
            "X2,C6H12O6,85.0284,45.3\n");
    std::vector<int> values;
    build_method(library, mv, kSettings, [&](int v) { values.push_back(v); });
    EXPECT_EQ(values, (std::vector<int>{30, 0, 50, 100, 0, 33, 67, 100, 0, 33, 67, 100, 70}));
}

// Zero gives no line at all; one takes the singular "row … was" wording.
TEST(MultiQuantBuild, SkippedRowsLine) {
    EXPECT_EQ(skipped_rows_line(0), "");
    EXPECT_EQ(skipped_rows_line(1),
              ">>> 1 row of the MasterView result without \"Extraction Mass (Da)\" or \"Found At "
              "RT (min)\" was skipped\n");
    EXPECT_EQ(skipped_rows_line(3),
              ">>> 3 rows of the MasterView result without \"Extraction Mass (Da)\" or \"Found "
              "At RT (min)\" were skipped\n");
}

TEST(MultiQuantBuild, RefusedInputs) {
    const char* header = "Name,Formula,Adduct,Extraction Mass (Da),Found At RT (min)\n";
    struct Case {
        std::string what;
        std::string library;
        std::string masterview;
        Settings settings;
        std::string box;
    };
    // The cases pin the order of the checks. The result's columns are checked first. An
    // ACCESSION-only library fails on the range before its own columns are looked at. The count "2
    // rows lack one" includes only rows whose name is in the library, so Q7 is not counted. Data
    // rows are counted from 1 after the header.
    const Case cases[] = {
        {"result without two columns", kOneEntry, "Name,Formula,Adduct\nX1,C1,H\n", kSettings,
         "info Error.12|The MasterView result has no columns \"Extraction Mass (Da)\" and \"Found "
         "At RT (min)\".\nPlease import the result file that MasterView exported; it holds the "
         "columns \"Name\", \"Formula\", \"Adduct\", \"Extraction Mass (Da)\" and \"Found At RT "
         "(min)\"."},
        {"result without Adduct", kOneEntry,
         "Name,Formula,Extraction Mass (Da),Found At RT (min)\n", kSettings,
         "info Error.12|The MasterView result has no column \"Adduct\".\nPlease import the "
         "result file that MasterView exported; it holds the columns \"Name\", \"Formula\", "
         "\"Adduct\", \"Extraction Mass (Da)\" and \"Found At RT (min)\"."},
        {"range before library",
         "ACCESSION\nX1\n",
         kOneParent,
         {20, 50, 1000, 100},
         "error Error|Please, insert a mz range with suitable window to search with it"},
        {"library without m/z", "ACCESSION,CH$FORMULA\nX1,C1\n", kOneParent, kSettings,
         "info Error|The library in use has no column \"PK$PEAK_m/z\".\nPlease select a library "
         "with the columns \"ACCESSION\", \"CH$FORMULA\", \"PK$PEAK_m/z\" and "
         "\"PK$PEAK_int_rel\"."},
        {"library without intensities", "ACCESSION,CH$FORMULA,PK$PEAK_m/z\nX1,C1,85.1\n",
         kOneParent, kSettings,
         "info Error|The library in use has neither a \"PK$PEAK_int_rel\" nor a "
         "\"PK$PEAK_rel_int\" column, so its fragments have no relative intensity.\nPlease "
         "select a library that has one of them."},
        {"no shared name", kOneEntry, std::string(header) + "Q7,C1,H,181.07,5\n", kSettings,
         "info Error.12|No \"Name\" of the MasterView result is an \"ACCESSION\" of the library "
         "in use.\nPlease import the MasterView result of the MasterView method made from this "
         "library, or select that library."},
        {"every shared row without mass or time", kOneEntry,
         std::string(header) + "X1,C1,H,,5\nX1,C1,H,181.07,\nQ7,C1,H,181.07,5\n", kSettings,
         "info Error.12|No row of the MasterView result whose \"Name\" is in the library has both "
         "an \"Extraction Mass (Da)\" and a \"Found At RT (min)\" (2 rows lack one), so no parent "
         "was found.\nPlease import a MasterView result in which MasterView found its targets."},
        {"mass that is not a number", kOneEntry,
         std::string(header) + "X1,C1,H,181.07,5\nX1,C1,H,n/a?,5\n", kSettings,
         "info Error.12|The MasterView result holds \"n/a?\" in \"Extraction Mass (Da)\" on data "
         "row 2, which is not a number.\nPlease import the result file as MasterView exported "
         "it."},
        {"accession with +", "ACCESSION,CH$FORMULA,PK$PEAK_m/z,PK$PEAK_int_rel\nX+1,C1,85.1,5\n",
         std::string(header) + "X+1,C1,H,181.07,5\n", kSettings,
         "info Error|The accession \"X+1\" holds a \"+\". A parent is named by its accession, "
         "\"+\" and its adduct, and later steps split that name at its first \"+\", so this "
         "accession would be cut.\nPlease remove the \"+\" from this accession in the library, "
         "or leave this entry out of the MasterView result."},
        {"fragment m/z that is not a number",
         "ACCESSION,CH$FORMULA,PK$PEAK_m/z,PK$PEAK_int_rel\nX1,C1,85.1,5\nX1,C1,eighty,5\n",
         kOneParent, kSettings,
         "info Error|The library in use holds \"eighty\" in \"PK$PEAK_m/z\" for the accession "
         "\"X1\", which is not a number.\nPlease correct that row of the library, or select "
         "another library."},
    };
    // A fresh library and result are parsed for each case, and the case name is printed on
    // failure.
    for (const Case& c : cases) {
        const DataTable library = csv(c.library);
        const DataTable mv = csv(c.masterview);
        EXPECT_EQ(box_of([&] { build_method(library, mv, c.settings); }), c.box) << c.what;
    }
}

// The companion equals the tab-separated table with CR LF line ends. MultiQuant.txt ends with the
// last row without its PK$PEAK_int_rel cell, and its header line lacks that column.
TEST(MultiQuantFiles, BothFilesWrittenTabSeparated) {
    TempDir out;
    const Result r = build_method(csv(kOneEntry), csv(kOneParent), kSettings);
    write_method_files(r.method, out.str());
    const std::string companion = test::read_file(out.file("MQ_Filteration_method.txt"));
    const std::string method = test::read_file(out.file("MultiQuant.txt"));
    EXPECT_EQ(companion, format_csv(r.method, '\t'));
    const std::string last_line =
        "TRUE\tTRUE\t0.1\tTRUE\t\t85.03010056800001\t5.0\t4\tScan\tX1+"
        "H\t20\tTRUE\tFALSE\t\t20\t15\t"
        "15\t0\t4\tX1+H85.0284\t100\t1\t1\tLinear\tTRUE\t3\t85.026699432\t\t0\t\tTRUE\r\n";
    ASSERT_GT(method.size(), last_line.size());
    EXPECT_EQ(method.substr(method.size() - last_line.size()), last_line);
    EXPECT_EQ(method.substr(0, method.find("\r\n")).find("PK$PEAK_int_rel"), std::string::npos);
}

TEST(MultiQuantFiles, FailedWriteLeavesEarlierFilesAsTheyWere) {
    TempDir out;
    out.write("MQ_Filteration_method.txt", "old companion");
    // A folder where "MultiQuant.txt" should go: that write fails.
    std::filesystem::create_directory(out.file("MultiQuant.txt"));
    // The folder holds a folder of its own, so it is not empty.
    std::filesystem::create_directory(out.file("MultiQuant.txt/keep"));
    const Result r = build_method(csv(kOneEntry), csv(kOneParent), kSettings);
    const std::string box = box_of([&] { write_method_files(r.method, out.str()); });
    // rfind with position 0 tests only for the prefix, because the rest of the message comes from
    // the system's error text.
    EXPECT_EQ(box.rfind("info Error|The method files could not be written.\n", 0), 0u) << box;
    // The companion is kept too: a failed write replaces neither file.
    EXPECT_EQ(test::read_file(out.file("MQ_Filteration_method.txt")), "old companion");
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
        (void)entry;
        ++files;
    }
    // Only the old companion and the folder are left.
    EXPECT_EQ(files, 2u);  // no temporary file left behind

    // An empty output path is refused with its own box before anything is written.
    EXPECT_EQ(box_of([&] { write_method_files(r.method, ""); }),
              "info Error|There is no output folder to write the method files into.\nPlease start "
              "KELVA again and choose the output folder.");
}

}  // namespace
}  // namespace kelva::methods::multiquant
