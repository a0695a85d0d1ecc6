/*
 * Tests the peak table pipeline stage by stage: parse_peak_table turns tab text into a table,
 * discarding two lines under the header. imported_without_blanks and imported_heights prepare that
 * table, and averaged_metric and height_ratio reduce it to one value per component row.
 * join_average and join_height merge those values into a method table and report whether a column
 * was replaced. Each stage needs the previous one's output: a reduced table no longer has "Sample
 * Name", so it cannot be reduced again. sample_blank_number's parsing of the N entry is tested on
 * its own.
 */
#include "filtration/peak_metrics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/error_of.hpp"
#include "table/number_text.hpp"
#include "table/ops.hpp"

namespace kelva::filtration {
namespace {

using test::error_of;

// A peak table as MultiQuant exports it: header, two lines that are no components, components.
DataTable peak_table(const std::string& header, const std::vector<std::string>& lines) {
    // The header's tab count sets the width of the two filler lines: a units line with one "min"
    // per value column, and a line of only tabs.
    const auto tabs = static_cast<std::size_t>(std::count(header.begin(), header.end(), '\t'));
    std::string units = "units", empty;
    for (std::size_t i = 0; i < tabs; ++i) {
        units += "\tmin";
        empty += "\t";
    }
    std::string text = header + "\n" + units + "\n" + empty + "\n";
    for (const std::string& l : lines)
        text += l + "\n";
    // The file name given here is the one that appears in parse error messages.
    return parse_peak_table(text, "peaks.txt");
}

std::vector<std::string> column_texts(const DataTable& t, const std::string& name) {
    std::vector<std::string> out;
    for (std::size_t r = 0; r < t.rows(); ++r)
        out.push_back(value_text(t.column(name).at(r)));
    return out;
}

// Builds a method whose index is each row's position and whose Metabolite ID is "M" plus the first
// letter of the name.
DataTable method_of(std::vector<std::string> names) {
    std::vector<Value> id, name;
    std::vector<std::int64_t> index;
    for (std::size_t i = 0; i < names.size(); ++i) {
        index.push_back(static_cast<std::int64_t>(i));
        id.push_back(std::string("M") + names[i].substr(0, 1));
        name.push_back(names[i]);
    }
    return DataTable::from_columns(
        {"index", "Metabolite ID", "Name"},
        {Column::integers(index), Column::texts(id), Column::texts(name)});
}

TEST(PeakTable, TwoLinesUnderTheHeaderAreDiscardedWhateverTheyHold) {
    const DataTable t = peak_table("Sample Name\tS1\tS2", {"b\t1\t2", "a\t3\t4"});
    EXPECT_EQ(column_texts(t, "Sample Name"), (std::vector<std::string>{"b", "a"}));
    // More fields than the header, a quoted line break, text where numbers follow: all gone, and
    // the value columns are number columns.
    const DataTable odd = parse_peak_table(
        "Sample Name\tS1\nComponent\tarea\tsum\textra\n\"two\nlines\"\tx\nb\t1.5\na\t\n",
        "odd.txt");
    // The two lines under the header are dropped even when one has extra fields and another is a
    // quoted field holding a line break, leaving only b and a.
    EXPECT_EQ(column_texts(odd, "Sample Name"), (std::vector<std::string>{"b", "a"}));
    // Once the filler lines are gone, "1.5" and an empty cell make S1 a number column.
    EXPECT_EQ(odd.column("S1").kind(), ColumnKind::Float);
    // A header with only one line under it is refused, and the message names the file and the
    // count it found.
    EXPECT_EQ(error_of([] { parse_peak_table("Sample Name\tS1\nunits\tmin\n", "one.txt"); }),
              "one.txt: a peak table has two lines under its header before the components; this "
              "one has 1");
}

TEST(PeakTable, RtImportSortsDropsBlankInjectionsAndCountsEmptyCellsAsZero) {
    // Rows are sorted by component, and the two c2 rows keep their input order. Columns whose name
    // holds a capital "Blank" are dropped.
    const DataTable t = imported_without_blanks(peak_table(
        "Sample Name\tS1\tBlank 1\tS2\tBlank 2\tS3\tblank3",
        {"c2\t5.0\t100\t3.0\t100\t\t7", "a1\t1\t100\t2\t100\t3\t4", "c2\t1\t1\t1\t1\t1\t1"}));
    // Only a capital "Blank" marks a blank injection here.
    EXPECT_EQ(t.names(), (std::vector<std::string>{"Sample Name", "S1", "S2", "S3", "blank3"}));
    EXPECT_EQ(column_texts(t, "Sample Name"), (std::vector<std::string>{"a1", "c2", "c2"}));
    // The result keeps the component names under "Name" and one mean column per table. a1 gives (1
    // + 2 + 3 + 4) / 4 = 2.5, and the last c2 row gives 1.
    const DataTable avg = averaged_metric(t, kRtColumn);
    EXPECT_EQ(avg.names(), (std::vector<std::string>{"Name", "avr_RT_sample"}));
    EXPECT_EQ(column_texts(avg, "Name"), (std::vector<std::string>{"a1", "c2", "c2"}));
    EXPECT_DOUBLE_EQ(*avg.column(kRtColumn).number_at(0), 2.5);
    // 5.0, 3.0, an empty cell (0) and 7 in the lower-case "blank3" column.
    EXPECT_DOUBLE_EQ(*avg.column(kRtColumn).number_at(1), 15.0 / 4.0);
    EXPECT_DOUBLE_EQ(*avg.column(kRtColumn).number_at(2), 1.0);
}

TEST(PeakTable, EmptyCellCountsAsZeroInTheMean) {
    const DataTable t = imported_without_blanks(
        peak_table("Sample Name\tS1\tS2\tS3", {"x\t5.0\t3.0\t", "y\t1\t1\t1"}));
    // (5 + 3 + 0) / 3, with the empty S3 cell counted as 0.
    EXPECT_NEAR(*averaged_metric(t, kWidthColumn).column(kWidthColumn).number_at(0), 8.0 / 3.0,
                1e-12);
}

TEST(PeakTable, ValuesReadAsNumbersOnlyAfterTheDiscardedLines) {
    // Text in the discarded lines makes the columns text columns; their cells still average.
    DataTable t =
        imported_without_blanks(peak_table("Sample Name\tS1\tS2", {"x\t 4 \t2e0", "y\t1\tinf"}));
    // " 4 " is trimmed to 4 and "2e0" reads as 2, giving 3; "inf" reads as infinity and carries
    // into the mean.
    const DataTable avg = averaged_metric(t, kRtColumn);
    EXPECT_DOUBLE_EQ(*avg.column(kRtColumn).number_at(0), 3.0);
    EXPECT_TRUE(std::isinf(*avg.column(kRtColumn).number_at(1)));

    t = imported_without_blanks(peak_table("Sample Name\tS1\tS2", {"x\t1\t2", "y\t1\tn.d."}));
    // A cell that cannot be read as a number stops the averaging, and the message names the value,
    // the column and the component.
    EXPECT_EQ(error_of([&] { averaged_metric(t, kRtColumn); }),
              "the value \"n.d.\" in column \"S2\", component \"y\", is not a number");
}

TEST(PeakTable, AveragingNeedsTheComponentColumn) {
    const DataTable t = imported_without_blanks(peak_table("Sample Name\tS1", {"x\t1"}));
    const DataTable once = averaged_metric(t, kRtColumn);
    // Averaging replaces "Sample Name" with "Name", so averaging its own output is refused.
    EXPECT_EQ(error_of([&] { averaged_metric(once, kRtColumn); }),
              "this table was averaged by the previous run already; import the table again before "
              "running again");
    // A table without a "Sample Name" column is refused already on import.
    EXPECT_NE(error_of([] { imported_without_blanks(peak_table("Name\tS1", {"x\t1"})); }),
              "(no error)");
}

// -999 marks the texts that must be refused.
TEST(SampleBlankEntry, WholeNumbersOnly) {
    const struct {
        const char* text;
        long long n;  // -999 = refused
    } cases[] = {{"2", 2},
                 {" 3 ", 3},
                 {"\t+4\n", 4},
                 {"-2", -2},
                 {"007", 7},
                 {"2.5", -999},
                 {"", -999},
                 {"  ", -999},
                 {"abc", -999},
                 {"2 3", -999},
                 {"+", -999},
                 {"1e3", -999},
                 {"99999999999999999999", -999}};
    for (const auto& c : cases) {
        if (c.n == -999) {
            EXPECT_NE(error_of([&] { sample_blank_number(c.text); }), "(no error)") << c.text;
        } else {
            EXPECT_EQ(sample_blank_number(c.text), c.n) << c.text;
        }
    }
    // The message quotes the entry after trimming.
    EXPECT_EQ(error_of([] { sample_blank_number(" 2.5 "); }),
              "the \"Sample:Blank\" entry holds \"2.5\", which is not a whole number");
}

TEST(HeightRatio, SampleMeanOverBlankMeanPlusN) {
    const DataTable t = imported_heights(
        peak_table("Sample Name\tS1\tBlank\tS2\tBlank",
                   {"p\t10\t1\t20\t3", "zero\t0\t0\t0\t0", "pos\t4\t0\t\t0", "neg\t-4\t0\t0\t0"}));
    // The second "Blank" header is renamed "Blank.1", so both blank columns survive.
    EXPECT_EQ(t.names(), (std::vector<std::string>{"Sample Name", "S1", "Blank", "S2", "Blank.1"}));
    int progress = -1;
    // The callback receives the progress value 40.
    const DataTable r = height_ratio(t, "2", [&](int v) { progress = v; });
    EXPECT_EQ(progress, 40);
    EXPECT_EQ(r.names(), (std::vector<std::string>{"Name", "Ratio", "avr_high_sample"}));
    // Rows are sorted by name. avr_high_sample holds the sample mean, and Ratio = sample mean /
    // (blank mean + N). For example, p gives (10 + 20) / 2 = 15 over (1 + 3) / 2 + 2 = 4, which is
    // 3.75.
    EXPECT_EQ(column_texts(r, "Name"), (std::vector<std::string>{"neg", "p", "pos", "zero"}));
    EXPECT_EQ(column_texts(r, "Ratio"), (std::vector<std::string>{"-1.0", "3.75", "1.0", "0.0"}));
    EXPECT_EQ(column_texts(r, "avr_high_sample"),
              (std::vector<std::string>{"-2.0", "15.0", "2.0", "0.0"}));

    // With N = 0 a zero blank mean gives an infinite ratio, or an undefined one for 0 / 0.
    const DataTable z = height_ratio(t, "0");
    // With N = 0: p gives 15 / 2 = 7.5, pos gives 2 / 0 and neg gives -2 / 0, and "zero" gives 0 /
    // 0, which renders as empty text.
    EXPECT_EQ(column_texts(z, "Ratio"), (std::vector<std::string>{"-inf", "7.5", "inf", ""}));
}

TEST(HeightRatio, WhichColumnsAreSamplesAndWhichAreBlanks) {
    // "Blank 1"/"Blank 2" only: the blank mean is theirs, as with a column named "Blank".
    // "QC blank" has no capital "Blank": it counts as a sample and as a blank.
    const DataTable t = imported_heights(
        peak_table("Sample Name\tS1\tBlank 1\tBlank 2\tQC blank", {"x\t10\t1\t2\t6"}));
    // The samples are S1 and "QC blank", with mean (10 + 6) / 2 = 8. The blanks are the two
    // "Blank" columns and "QC blank", with mean (1 + 2 + 6) / 3 = 3, so the ratio is 8/3.
    const DataTable r = height_ratio(t, "0");
    EXPECT_DOUBLE_EQ(*r.column("avr_high_sample").number_at(0), 8.0);
    EXPECT_DOUBLE_EQ(*r.column("Ratio").number_at(0), 8.0 / 3.0);

    const DataTable none = imported_heights(peak_table("Sample Name\tS1\tS2", {"x\t1\t2"}));
    // Without any column name holding "Blank" or "blank" the ratio cannot be formed, and the
    // message says why.
    EXPECT_EQ(error_of([&] { height_ratio(none, "1"); }),
              "the height table has no blank injection column (no column name holds \"Blank\" or "
              "\"blank\"), so there is no blank height to compare with");
    EXPECT_NE(error_of([&] { height_ratio(t, ""); }), "(no error)");
    // A reduced table (a second press without a new import) has no "Sample Name".
    EXPECT_NE(error_of([&] { height_ratio(height_ratio(t, "1"), "1"); }), "(no error)");
}

TEST(JoinIntoMethod, MethodRowsSurviveOncePerComponentInTheirOrder) {
    const DataTable method = method_of({"b1", "a1", "c1", "a2"});
    const DataTable rt = averaged_metric(
        imported_without_blanks(peak_table("Sample Name\tS1", {"a1\t1", "b1\t2", "a1\t3", "z\t9"})),
        kRtColumn);
    // The joined rows follow the method's order. Method names missing from the table (c1, a2) are
    // dropped, and so is z, which occurs only in the table. Each occurrence of a1 yields its own
    // row, with the method's index repeated.
    const JoinedMethod j = join_average(method, rt, kRtColumn);
    EXPECT_FALSE(j.replaced);
    EXPECT_EQ(j.table.names(),
              (std::vector<std::string>{"index", "Metabolite ID", "Name", "avr_RT_sample"}));
    // c1 and a2 are not in the table; a1 occurs twice and doubles its row.
    EXPECT_EQ(column_texts(j.table, "Name"), (std::vector<std::string>{"b1", "a1", "a1"}));
    EXPECT_EQ(column_texts(j.table, "avr_RT_sample"),
              (std::vector<std::string>{"2.0", "1.0", "3.0"}));
    EXPECT_EQ(column_texts(j.table, "index"), (std::vector<std::string>{"0", "1", "1"}));
}

TEST(JoinIntoMethod, ARepeatedRunReplacesItsColumnsAtTheEnd) {
    DataTable method = method_of({"a1", "b1"});
    // Builds an averaged RT table in which only a1's value changes between calls.
    const auto rt = [](const char* v) {
        return averaged_metric(imported_without_blanks(peak_table(
                                   "Sample Name\tS1", {std::string("a1\t") + v, "b1\t1"})),
                               kRtColumn);
    };
    const DataTable heights =
        imported_heights(peak_table("Sample Name\tS1\tBlank", {"a1\t4\t1", "b1\t2\t1"}));
    method = join_average(method, rt("1"), kRtColumn).table;
    // The method now ends with avr_RT_sample, then Ratio and avr_high_sample.
    method = join_height(method, height_ratio(heights, "1")).table;
    // Joining RT again drops the old avr_RT_sample and appends the new one at the end, reporting
    // the replacement.
    const JoinedMethod again = join_average(method, rt("7"), kRtColumn);
    EXPECT_TRUE(again.replaced);
    EXPECT_EQ(again.table.names(),
              (std::vector<std::string>{"index", "Metabolite ID", "Name", "Ratio",
                                        "avr_high_sample", "avr_RT_sample"}));
    EXPECT_EQ(column_texts(again.table, "avr_RT_sample"), (std::vector<std::string>{"7.0", "1.0"}));

    // With N = 3, a1 gives 4 / (1 + 3) = 1.0 and b1 gives 2 / (1 + 3) = 0.5. Both height columns
    // move to the end.
    const JoinedMethod h = join_height(again.table, height_ratio(heights, "3"));
    EXPECT_TRUE(h.replaced);
    EXPECT_EQ(h.table.names().back(), "avr_high_sample");
    EXPECT_EQ(column_texts(h.table, "Ratio"), (std::vector<std::string>{"1.0", "0.5"}));

    // With only one of the two height columns nothing is dropped, and the join keeps both
    // "Ratio" columns apart.
    const JoinedMethod half =
        join_height(drop_columns(h.table, {"avr_high_sample"}), height_ratio(heights, "3"));
    EXPECT_FALSE(half.replaced);
    EXPECT_EQ(half.table.names(),
              (std::vector<std::string>{"index", "Metabolite ID", "Name", "avr_RT_sample",
                                        "Ratio_x", "Ratio_y", "avr_high_sample"}));
}

}  // namespace
}  // namespace kelva::filtration
