/*
 * Tests the parent filter. Per metabolite, it keeps the rows whose RT and width lie within
 * percentage limits of that metabolite's parent P row and whose Ratio reaches the height limit.
 * The kept rows are then written as the Final Result. Tables come from method_table built from Row
 * values (ID, level, RT, width, Ratio), where E marks an empty cell and Inf an infinite one. kept
 * runs filter_with_report and checks that the report and the result table agree on which method
 * positions survive, so each case states only those positions. Further tests pin down the result's
 * columns, progress, error messages, limit parsing and the writing of the workbook.
 */
#include "filtration/parent_filter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "filter_tables.hpp"
#include "support/error_of.hpp"
#include "support/temp_dir.hpp"
#include "table/ops.hpp"
#include "table/workbook.hpp"

namespace kelva::filtration {
namespace {

using test::error_of;
using test::TempDir;
using test::filter::E;
using test::filter::Inf;
using test::filter::ints_of;
using test::filter::method_table;
using test::filter::Row;
using Positions = std::vector<std::int64_t>;

// The positions (in the method) of the rows the filter keeps, in result order; the rows its
// report marks as kept must be the same.
Positions kept(const std::vector<Row>& rows, const Limits& limits) {
    // The report lists rows per metabolite. Flattening its kept rows must give the positions in
    // the result's level_0 column, in the same order.
    const FilterOutcome outcome = filter_with_report(method_table(rows), limits);
    const DataTable& t = outcome.final_result;
    // A result with nothing kept has no columns at all, so there is no level_0 column to read.
    const Positions in_result = t.cols() == 0 ? Positions{} : ints_of(t, "level_0");
    Positions in_report;
    for (const MetaboliteReport& m : outcome.metabolites) {
        for (const RowReport& r : m.rows) {
            if (r.kept)
                in_report.push_back(static_cast<std::int64_t>(r.position));
        }
    }
    EXPECT_EQ(in_report, in_result) << "the report's kept rows";
    return in_result;
}

TEST(ParentFilter, WhichRowsAndMetabolitesAreKept) {
    // Limits are the RT deviation in percent, the width deviation in percent, and the smallest
    // Ratio.
    const Limits usual{1, 10, 5};
    const struct {
        const char* what;
        Limits limits;
        std::vector<Row> rows;
        Positions want;
    } cases[] = {
        {"RT limit 0.1417 around a parent at 10.0: 10.01 (0.1 %) passes, 10.02 (0.2 %) fails",
         {0.1417, 10, 5},
         {{"M", "P", 10.0, 4, 10}, {"M", "D", 10.01, 4, 10}, {"M", "D", 10.02, 4, 10}},
         {0, 1}},
        {"a deviation equal to its limit fails, a Ratio equal to its limit passes",
         {12.5, 25, 5},
         {{"M", "P", 8, 4, 5},
          {"M", "D", 9, 4, 5},   // RT deviation exactly 12.5
          {"M", "D", 8, 5, 5},   // width deviation exactly 25
          {"M", "D", 8, 4, 5}},  // Ratio exactly 5
         {0, 3}},
        {"the only D failing drops the metabolite, its passing P and F with it",
         usual,
         {{"M", "P", 10, 4, 10},
          {"M", "F", 10, 4, 10},
          {"M", "D", 10, 4, 1},
          {"N", "P", 3, 2, 9},
          {"N", "D", 3, 2, 9}},
         {3, 4}},
        {"the only P failing the height test drops the metabolite",
         usual,
         {{"M", "P", 10, 4, 1}, {"M", "D", 10, 4, 10}},
         {}},
        {"of two P rows the later one is the parent",
         usual,
         {{"M", "P", 5, 4, 10}, {"M", "D", 10.01, 4, 10}, {"M", "P", 10, 4, 10}},
         {1, 2}},
        {"a metabolite without P adds nothing, first or last",
         usual,
         {{"N", "D", 10, 4, 10},
          {"M", "P", 10, 4, 10},
          {"M", "D", 10, 4, 10},
          {"O", "F", 10, 4, 10},
          {"O", "D", 10, 4, 10}},
         {1, 2}},
        {"P__ and F rows go with their metabolite but do not stand in for D",
         usual,
         {{"M", "P", 10, 4, 10},
          {"M", "P__", 10, 4, 10},
          {"M", "F", 10, 4, 10},
          {"N", "P", 10, 4, 10},
          {"N", "P__", 10, 4, 10},
          {"N", "F", 10, 4, 10},
          {"N", "D", 10, 4, 10}},
         {3, 4, 5, 6}},
        {"a parent RT of 0 makes every deviation infinite or undefined",
         {1e308, 10, 5},
         {{"M", "P", 0, 4, 10}, {"M", "D", 0, 4, 10}, {"M", "D", 1, 4, 10}},
         {}},
        {"a parent width of 0 likewise",
         {1, 1e308, 5},
         {{"M", "P", 10, 0, 10}, {"M", "D", 10, 0, 10}, {"M", "D", 10, 1, 10}},
         {}},
        {"an RT limit of 0 keeps nothing, not even the parent",
         {0, 10, 5},
         {{"M", "P", 10, 4, 10}, {"M", "D", 10, 4, 10}},
         {}},
        {"an empty value fails its test; an infinite Ratio passes",
         usual,
         {{"M", "P", 10, 4, Inf},
          {"M", "D", E, 4, 10},
          {"M", "D", 10, E, 10},
          {"M", "D", 10, 4, E},
          {"M", "D", 10, 4, 10}},
         {0, 4}},
        {"a parent without RT drops the metabolite",
         usual,
         {{"M", "P", E, 4, 10}, {"M", "D", 10, 4, 10}},
         {}},
        {"only the relative deviation counts",
         usual,
         {{"M", "P", 100, 4, 10},
          {"M", "D", 100.5, 4, 10},  // 0.5 apart, 0.5 %
          {"N", "P", 1, 4, 10},
          {"N", "D", 1.05, 4, 10}},  // 0.05 apart, 5 %
         {0, 1}},
        {"rows without a Metabolite ID belong to no metabolite",
         usual,
         {{nullptr, "P", 10, 4, 10},
          {nullptr, "D", 10, 4, 10},
          {"M", "P", 10, 4, 10},
          {"M", "D", 10, 4, 10}},
         {2, 3}},
        {"one block per metabolite in the order of first occurrence, rows in table order",
         usual,
         {{"A", "P", 10, 4, 10},
          {"B", "P", 20, 4, 10},
          {"A", "D", 10, 4, 10},
          {"B", "D", 20, 4, 10},
          {"A", "F", 10, 4, 10},
          {"B", "F", 99, 4, 10}},
         {0, 2, 4, 1, 3}},
        {"levels are compared exactly",
         usual,
         {{"M", "P ", 10, 4, 10},
          {"M", "d", 10, 4, 10},
          {"N", "P", 10, 4, 10},
          {"N", "D", 10, 4, 10}},
         {2, 3}},
    };
    // As the cases show, a metabolite survives only when its parent passes and at least one D row
    // passes. Failing rows drop out one by one, and F and P__ rows are tested but cannot replace a
    // D.
    for (const auto& c : cases)
        EXPECT_EQ(kept(c.rows, c.limits), c.want) << c.what;
}

TEST(ParentFilter, ColumnsOfTheResult) {
    // B appears first, at position 0, so its block comes first even though its P row comes later.
    const DataTable method = method_table({{"B", "F", 10, 4, 10},
                                           {"A", "P", 10, 4, 10},
                                           {"A", "D", 10.01, 5, 10},
                                           {"B", "P", 10, 4, 10},
                                           {"B", "D", 10, 4, 10}});
    const DataTable t = parent_filter(method, {1, 30, 5});
    EXPECT_EQ(t.names(),
              (std::vector<std::string>{
                  "level_0", "index", "Metabolite ID", "Name", "Transition level (Sympol)",
                  "avr_RT_sample", "avr_width_sample", "Ratio", "accepted RT", "accepted Width"}));
    ASSERT_EQ(t.rows(), 5u);
    EXPECT_EQ(t.labels(), (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
    // Positions in the method, not its "index" cells, which are carried as they are.
    EXPECT_EQ(ints_of(t, "level_0"), (Positions{0, 3, 4, 1, 2}));
    EXPECT_EQ(t.cell(0, "index"), Value(std::string("100")));
    EXPECT_EQ(t.cell(3, "Name"), Value(std::string("T1")));
    EXPECT_EQ(t.column("accepted RT").kind(), ColumnKind::Float);
    EXPECT_EQ(t.cell(3, "accepted RT"), Value(0.0));
    // A's D row has RT 10.01 against the parent's 10, which is 0.1 % apart.
    EXPECT_NEAR(std::get<double>(t.cell(4, "accepted RT")), 0.1, 1e-9);
    // A width of 5 against the parent's 4 is 25 % apart. That is under the limit of 30, so the row
    // is kept.
    EXPECT_EQ(t.cell(4, "accepted Width"), Value(25.0));
}

TEST(ParentFilter, PositionColumnIsIndexWhenTheMethodHasNone) {
    // Without an index column, the position column takes the name "index" instead of level_0.
    const DataTable method =
        drop_columns(method_table({{"M", "D", 10, 4, 10}, {"M", "P", 10, 4, 10}}), {"index"});
    const DataTable t = parent_filter(method, {1, 10, 5});
    ASSERT_FALSE(t.names().empty());
    EXPECT_EQ(t.names().front(), "index");
    EXPECT_EQ(ints_of(t, "index"), (Positions{0, 1}));
}

TEST(ParentFilter, EarlierAcceptedColumnsAreReplacedWhereTheyStand) {
    DataTable method = method_table({{"M", "P", 10, 4, 10}, {"M", "D", 11, 4, 10}});
    method.insert_column(2, "accepted RT", Column::texts({Value(std::string("old")), Value()}));
    // The stale text column at index 2 is overwritten with floats. Row 1 has RT 11 against 10,
    // which gives 10 %.
    const DataTable t = parent_filter(method, {20, 10, 5});
    // It lands at index 3 because the position column is added in front.
    EXPECT_EQ(t.names()[3], "accepted RT");
    EXPECT_EQ(t.names().back(), "accepted Width");
    // The two extra columns are the position column and accepted Width; accepted RT reuses its old
    // slot.
    EXPECT_EQ(t.cols(), method.cols() + 2);
    EXPECT_EQ(t.cell(0, "accepted RT"), Value(0.0));
    EXPECT_EQ(t.cell(1, "accepted RT"), Value(10.0));
}

TEST(ParentFilter, NothingQualifyingGivesATableWithoutColumns) {
    const DataTable t = parent_filter(method_table({{"M", "P", 10, 4, 10}}), {1, 10, 5});
    EXPECT_EQ(t.cols(), 0u);
    EXPECT_EQ(t.rows(), 0u);
    // An empty method gives the same table without columns.
    EXPECT_EQ(parent_filter(method_table({}), {1, 10, 5}).cols(), 0u);
}

TEST(ParentFilter, ProgressForEachMetaboliteInTurn) {
    // Four metabolites (the rows without an ID count as one) and the rows of none.
    const DataTable method = method_table({{"A", "P", 10, 4, 10},
                                           {nullptr, "D", 10, 4, 10},
                                           {"B", "D", 10, 4, 10},
                                           {"A", "D", 10, 4, 10},
                                           {"C", "F", 10, 4, 10}});
    std::vector<int> seen;
    parent_filter(method, {1, 10, 5}, [&](int v) { seen.push_back(v); });
    // Four groups give 100/4 per step. Progress is reported even for groups that have no parent.
    EXPECT_EQ(seen, (std::vector<int>{25, 50, 75, 100}));
}

TEST(ParentFilter, MissingColumnsAreNamed) {
    const DataTable full = method_table({{"M", "P", 10, 4, 10}, {"M", "D", 10, 4, 10}});
    const struct {
        const char* column;
        const char* message;
    } cases[] = {
        {"Metabolite ID",
         "The Filtration method has no column \"Metabolite ID\". Please import the workbook that "
         "\"Generate Filtration method\" writes."},
        {"Transition level (Sympol)",
         "The Filtration method has no column \"Transition level (Sympol)\". Please import the "
         "workbook that \"Generate Filtration method\" writes."},
        {"avr_RT_sample",
         "The Filtration method has no column \"avr_RT_sample\". It is added by \"Run RT\" after "
         "\"1. Import RT\"."},
        {"avr_width_sample",
         "The Filtration method has no column \"avr_width_sample\". It is added by \"Run Width\" "
         "after \"2. Import width\"."},
        {"Ratio",
         "The Filtration method has no column \"Ratio\". It is added by \" RUN Ratio\" after "
         "\"3. Import Height\"."},
    };
    for (const auto& c : cases) {
        const DataTable method = drop_columns(full, {c.column});
        // Messages for the last three columns name the steps that add them. The " RUN Ratio" text
        // with a leading space is part of the expected message.
        EXPECT_EQ(error_of([&] { parent_filter(method, {1, 10, 5}); }), c.message) << c.column;
    }
}

TEST(ParentFilter, NoNameLeftForThePositionColumn) {
    DataTable method = method_table({{"M", "P", 10, 4, 10}, {"M", "D", 10, 4, 10}});
    // A level_0 column already present, alongside index, leaves no free name for the positions.
    method.set_column("level_0", Column::integers({7, 8}));
    EXPECT_NE(error_of([&] {
                  parent_filter(method, {1, 10, 5});
              }).find("both columns \"index\" and \"level_0\""),
              std::string::npos);
}

// Compared columns need not be floating-point: whole numbers, and text cells that read as
// numbers (inf among them), count as numbers; other text is refused once a parent needs it.
TEST(ParentFilter, ComparedColumnsOfOtherKinds) {
    // Wraps a C string as a text cell.
    const auto text = [](const char* s) { return Value(std::string(s)); };
    DataTable method = method_table(
        {{"M", "P", 0, 4, 0}, {"M", "D", 0, 4, 0}, {"M", "F", 0, 4, 0}, {"N", "D", 0, 4, 0}});
    method.set_column("avr_RT_sample", Column::integers({10, 10, 10, 10}));
    method.set_column(
        "Ratio", Column::texts({text("inf"), text(" 5 "), Value(std::int64_t{4}), text("abc")}));
    // "abc" belongs to N, which has no parent: never compared.
    EXPECT_EQ(ints_of(parent_filter(method, {1, 10, 5}), "level_0"), (Positions{0, 1}));

    // The D row's empty Ratio fails its test. The F row's "12 x" cannot be read, and the message
    // gives its 0-based row and its metabolite.
    method.set_column("Ratio", Column::texts({text("inf"), Value(), text("12 x"), Value()}));
    EXPECT_EQ(error_of([&] {
                  parent_filter(method, {1, 10, 5});
              }),
              "The column \"Ratio\" holds \"12 x\" in row 2 of the Filtration method (counted "
              "from 0; metabolite \"M\"), which is not a number.");
}

// A method written to a workbook and read back (an infinite Ratio stored as the text inf, empty
// cells, whole numbers) gives the same result as the table in memory.
TEST(ParentFilter, MethodReadBackFromAWorkbook) {
    const std::vector<Row> rows{{"M", "P", 10, 4, Inf},
                                {"M", "D", 10, 4, E},
                                {"M", "D", 10, 4, 6},
                                {"N", "P", 3, 2, 9},
                                {"N", "D", 3, 2, Inf}};
    TempDir dir;
    write_workbook(method_table(rows), dir.file("method.xlsx"));
    const DataTable back = read_workbook(dir.file("method.xlsx"));
    // The empty D Ratio fails, and the infinite Ratios pass after the round trip, as they do in
    // memory.
    EXPECT_EQ(ints_of(parent_filter(back, {1, 10, 5}), "level_0"), (Positions{0, 2, 3, 4}));
    EXPECT_EQ(kept(rows, {1, 10, 5}), (Positions{0, 2, 3, 4}));
}

TEST(ParentFilter, LimitTexts) {
    const struct {
        const char* text;
        double want;
    } numbers[] = {{"5", 5},
                   {" 5 ", 5},
                   {"\t0.1417\n", 0.1417},
                   {"17.4966", 17.4966},
                   {"1.5e-3", 0.0015},
                   {"1E2", 100},
                   {"-2", -2},
                   {"+3", 3},
                   {".5", 0.5},
                   {"5.", 5},
                   {"0", 0},
                   {"1e-400", 0}};
    // Accepted forms include surrounding whitespace, exponents, a sign and a dot on either side.
    // 1e-400 underflows to 0.
    for (const auto& c : numbers)
        EXPECT_EQ(parse_limit(c.text, "Accepted RT"), c.want) << c.text;

    // Refused forms include overflow, infinities, NaN, hex, a decimal comma, units and inner
    // spaces. Each gets the same message naming the limit and the text.
    for (const char* bad : {"abc", "5 %", "5,5", "0x10", "1e400", "inf", "-Infinity", "nan", "- 5",
                            "Example: 5", "5 5"}) {
        EXPECT_EQ(error_of([&] { parse_limit(bad, "Accepted RT"); }),
                  "The limit \"Accepted RT\" holds \"" + std::string(bad) +
                      "\", which is not a number. Please enter a number, such as 0.1417 or "
                      "1.5e-3.")
            << bad;
    }
    // A blank limit gets its own message, separate from a non-numeric one.
    for (const char* empty : {"", "   "}) {
        EXPECT_EQ(error_of([&] { parse_limit(empty, "Accepted Height"); }),
                  "The limit \"Accepted Height\" is empty. Please enter a number, such as 0.1417.")
            << '"' << empty << '"';
    }
}

TEST(ParentFilter, WritesTheFinalResult) {
    TempDir dir;
    const DataTable result =
        parent_filter(method_table({{"M", "P", 10, 4, Inf}, {"M", "D", 10.01, 4, 6}}), {1, 10, 5});
    // The file takes the name "Final Result", with no extension, in the given folder, and its path
    // is returned.
    const std::string path = write_final_result(result, dir.str());
    EXPECT_EQ(std::filesystem::path(path), dir.path() / "Final Result");
    const DataTable back = read_workbook(path);
    EXPECT_EQ(back.names(), result.names());
    ASSERT_EQ(back.rows(), 2u);
    // An infinite Ratio survives the round trip through the workbook.
    EXPECT_EQ(back.cell(0, "Ratio"), Value(Inf));
    EXPECT_EQ(back.cell(1, "accepted RT"), result.cell(1, "accepted RT"));

    // Nothing kept: a sheet without header and rows, read back as a table without columns.
    write_final_result(DataTable{}, dir.str());
    const DataTable empty = read_workbook(path);
    EXPECT_EQ(empty.cols(), 0u);
    EXPECT_EQ(empty.rows(), 0u);
}

TEST(ParentFilter, FailedWriteNamesTheFileAndKeepsTheEarlierOne) {
    TempDir dir;
    const std::string earlier = dir.write("Final Result", "earlier");
    // Too many columns for a sheet: refused before anything is written.
    std::vector<std::string> names;
    std::vector<Column> columns;
    // One column more than a sheet can hold, so the write is refused.
    for (std::size_t c = 0; c <= kMaxSheetColumns; ++c) {
        names.push_back("c" + std::to_string(c));
        columns.push_back(Column::integers({1}));
    }
    const DataTable wide = DataTable::from_columns(std::move(names), std::move(columns));
    const std::string message = error_of([&] { write_final_result(wide, dir.str()); });
    EXPECT_TRUE(message.starts_with("The Final Result could not be written: ")) << message;
    // The message quotes the full target path.
    EXPECT_NE(message.find('"' + dir.file("Final Result") + '"'), std::string::npos) << message;
    EXPECT_EQ(test::read_file(earlier), "earlier");

    const std::string missing = dir.file("no/such/folder");
    EXPECT_TRUE(error_of([&] {
                    write_final_result(DataTable{}, missing);
                }).starts_with("The Final Result could not be written: "));
    // A missing folder fails the write and is not created.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace kelva::filtration
