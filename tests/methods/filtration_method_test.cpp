/*
 * Tests the filtration steps without the dialog. read_input loads the method text file,
 * check_input rejects files it cannot use, filtration_table builds the result for one ionization
 * mode, and write_filtration saves it as Filtration_method.xlsx. In this file check_input always
 * runs before filtration_table. Failures come as MethodError with a title and a text, compared
 * word for word, and the small helpers for level, metabolite ID and mode are tested on their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "methods/filtration_method.hpp"
#include "methods_env.hpp"
#include "support/temp_dir.hpp"
#include "table/csv.hpp"
#include "table/number_text.hpp"
#include "table/workbook.hpp"

namespace kelva::methods::filtration {
namespace {

using test::read_file;
using test::TempDir;
using test::methods::fixture;
using Rows = std::vector<std::vector<std::string>>;

// A table as texts, header first (numbers by the number-to-text rule, empty cells as "").
Rows texts(const DataTable& t) {
    // Starting with the header from names() lets a whole table be compared in one EXPECT_EQ as
    // nested strings.
    Rows out{t.names()};
    for (std::size_t r = 0; r < t.rows(); ++r) {
        out.emplace_back();
        for (std::size_t c = 0; c < t.cols(); ++c)
            out.back().push_back(value_text(t.column(c).at(r)));
    }
    return out;
}

DataTable table_of(const std::string& file, const std::string& mode) {
    const DataTable input = read_input(fixture(file));
    check_input(input);
    return filtration_table(input, mode);
}

// The test fails when f returns normally; any exception other than MethodError escapes to gtest,
// which also fails the test.
template <class F>
void expect_error(F f, const std::string& title, const std::string& text) {
    try {
        f();
        ADD_FAILURE() << text;
    } catch (const MethodError& e) {
        EXPECT_EQ(e.title(), title);
        EXPECT_EQ(e.text(), text);
    }
}

TEST(FiltrationMethod, TwoParentsInOrder) {
    const std::string r = "MSBNK-RIKEN_ReSpect-PM000301+H";
    const std::string h = "HMDB0000122+Na";
    const std::string p = "Positive";
    const std::string r_end = "180.06700134277344", r_start = "180.0634002685547";
    const std::string h_end = "203.05259704589844", h_start = "203.05059814453125";
    const DataTable input = read_input(fixture("mq_filtration_method.txt"));
    check_input(input);
    std::vector<int> seen;
    // The callback gets the progress values, and 25, 50 and 80 are the same ones the dialog shows
    // between its import and its final 100.
    const DataTable t = filtration_table(input, p, [&seen](int v) { seen.push_back(v); });
    EXPECT_EQ(seen, (std::vector<int>{25, 50, 80}));
    // In this fixture the expected order follows the Name text: the HMDB rows come before the
    // MSBNK rows, and within one ID the bare name comes before the suffixed ones, with digits
    // sorting before "_". The index column keeps each row's input position. Masses appear at
    // single precision, so 74.99 reads 74.98999786376953, which is below 75 and therefore level F.
    EXPECT_EQ(
        texts(t),
        (Rows{{"index", "Metabolite ID", "End Mass", "Start Mass", "Experiment", "Name",
               "PK$PEAK_int_rel", "ionization mode", "Transition level (Sympol)"},
              {"5", h, h_end, h_start, "1.0", h, "1000.0", p, "P"},
              {"7", h, "145.0509033203125", "145.04949951171875", "7.0", h + "74.99",
               "74.98999786376953", p, "F"},
              {"6", h, h_end, h_start, "7.0", h + "_B", "2000.0", p, "P__"},
              {"0", r, r_end, r_start, "1.0", r, "1000.0", p, "P"},
              {"3", r, "100.0011978149414", "99.9988021850586", "5.0", r + "100.0", "75.0", p, "D"},
              {"4", r, "60.000099182128906", "59.999900817871094", "5.0", r + "60.0", "", p, "F"},
              {"2", r, "85.02899932861328", "85.02780151367188", "5.0", r + "85.0284",
               "45.29999923706055", p, "F"},
              {"1", r, r_end, r_start, "5.0", r + "_B", "2000.0", p, "P__"}}));
    for (const char* numeric : {"End Mass", "Start Mass", "Experiment", "PK$PEAK_int_rel"})
        EXPECT_EQ(t.column(numeric).kind(), ColumnKind::Float) << numeric;
}

TEST(FiltrationMethod, WorkbookHoldsTheSinglePrecisionValues) {
    TempDir out;
    const std::string path =
        write_filtration(table_of("mq_filtration_method.txt", "Negative"), out.str());
    EXPECT_EQ(path, out.str() + "/Filtration_method.xlsx");
    const DataTable back = read_workbook(path);
    ASSERT_EQ(back.rows(), 8u);
    // index comes back from the workbook as text, while End Mass reads back with its
    // single-precision value.
    EXPECT_EQ(back.cell(3, "index"), Value(std::string("0")));
    EXPECT_EQ(back.cell(3, "End Mass"), Value(180.06700134277344));
    EXPECT_EQ(back.cell(6, "PK$PEAK_int_rel"), Value(45.29999923706055));
    EXPECT_EQ(as_double(back.cell(6, "Experiment")), 5.0);
    EXPECT_EQ(back.cell(0, "ionization mode"), Value(std::string("Negative")));

    // The same input gives the same bytes.
    TempDir again;
    write_filtration(table_of("mq_filtration_method.txt", "Negative"), again.str());
    EXPECT_EQ(read_file(again.file("Filtration_method.xlsx")), read_file(path));
}

TEST(FiltrationMethod, LevelsOrderWithinOneNameAndTiesKeepInputOrder) {
    TempDir dir;
    const std::string path =
        dir.write("mq.txt",
                  "GroupName\tEnd Mass\tStart Mass\tExperiment\tName\tPK$PEAK_int_rel\n"
                  "X+H\t1\t1\t5\tX\t10\nX+H_A\t1\t1\t1\tX\tA_P\nX+H\t1\t1\t5\tX\tAA_P\n"
                  "X+H\t1\t1\t5\tX\t80\nX+H\t1\t1\t5\tX\t5\n");
    const DataTable input = read_input(path);
    check_input(input);
    const DataTable t = filtration_table(input, "Positive");
    std::vector<std::string> order;
    for (std::size_t r = 0; r < t.rows(); ++r)
        order.push_back(value_text(t.cell(r, "index")) + " " +
                        value_text(t.cell(r, "Transition level (Sympol)")));
    // All five rows share one Name and one metabolite ID, so the order goes by level: P__ first,
    // then P, D and F. The two F rows keep their input order, 0 then 4. The A_P and AA_P markers
    // come out as P and P__, the same levels that 1000 and 2000 give in the Levels test.
    EXPECT_EQ(order, (std::vector<std::string>{"2 P__", "1 P", "3 D", "0 F", "4 F"}));
}

TEST(FiltrationMethod, Levels) {
    const struct {
        Value int_rel;
        const char* level;
    } cases[] = {
        {1000.0, "P"},  {2000.0, "P__"}, {75.0, "D"}, {100.0, "D"}, {74.98999786376953, "F"},
        {Value{}, "F"}, {0.0, "F"},
    };
    // By these cases 1000 gives P and 2000 gives P__, while 75 and 100 give D. Anything below 75,
    // zero or an empty cell gives F.
    for (const auto& c : cases)
        EXPECT_EQ(level_of(c.int_rel), c.level) << value_text(c.int_rel);
}

TEST(FiltrationMethod, MetaboliteIdDropsOnlyTheTrailingSurveyMarker) {
    const struct {
        const char* group;
        const char* id;
    } cases[] = {
        {"X+H_A", "X+H"},
        {"MSBNK-RIKEN_ReSpect-PM000301+H_A", "MSBNK-RIKEN_ReSpect-PM000301+H"},
        {"MSBNK-RIKEN_ReSpect-PM000301+H", "MSBNK-RIKEN_ReSpect-PM000301+H"},
        {"AB_ABC+Na", "AB_ABC+Na"},
        {"A_A_A", "A_A"},
        {"_A", ""},
        {"X+H_a", "X+H_a"},
    };
    // Only an upper-case "_A" at the very end is removed, and just once: "A_A_A" keeps "A_A" and
    // "_A" becomes empty, while "_a" or an inner "_A" stays.
    for (const auto& c : cases)
        EXPECT_EQ(metabolite_id(c.group), c.id) << c.group;
}

TEST(FiltrationMethod, IonizationMode) {
    EXPECT_EQ(ionization_mode(true, false), "Positive");
    EXPECT_EQ(ionization_mode(false, true), "Negative");
    // Negative wins when both boxes are ticked, and ticking neither raises Error.15.
    EXPECT_EQ(ionization_mode(true, true), "Negative");
    expect_error([] { ionization_mode(false, false); }, "Error.15",
                 "No ionization mode is ticked. Please tick \"Ionization mode : Positive\" or "
                 "\"Ionization mode : Negative\" and press Run again.");
}

TEST(FiltrationMethod, InputFailures) {
    const std::string missing =
        "Please insert the MQ_Filteration_method file, Go back to The documentation";
    const struct {
        std::string path;
        std::string text;
    } cases[] = {
        {"", missing},
        {fixture("no_such_file.txt"), missing},
        {fixture("mq_no_int_rel.txt"),
         "The MQ_Filteration_method file has no \"PK$PEAK_int_rel\" column. Please insert the "
         "\"MQ_Filteration_method.txt\" file that \"Generate MultiQuant method\" writes."},
        {fixture("mq_text_int_rel.txt"),
         "Data row 2 of the MQ_Filteration_method file holds \"high\" in \"PK$PEAK_int_rel\", "
         "which is neither a relative intensity nor a parent marker (A_P, AA_P). Please insert "
         "the file as \"Generate MultiQuant method\" writes it."},
    };
    // An empty path and a missing file give the same message. A text cell that is neither a number
    // nor A_P or AA_P is reported together with its data row and its value.
    for (const auto& c : cases)
        expect_error([&c] { check_input(read_input(c.path)); }, "Error.15", c.text);
}

}  // namespace
}  // namespace kelva::methods::filtration
