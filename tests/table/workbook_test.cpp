// Workbook reading and writing: round trips, the files of a spreadsheet program, hand-made
// files that show one feature or one fault each.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "support/error_of.hpp"
#include "support/memory_cap.hpp"
#include "support/temp_dir.hpp"
#include "table/workbook.hpp"
#include "table/workbook_internal.hpp"

namespace kelva {
namespace {

using test::TempDir;

// KELVA_FIXTURES comes in at compile time; the fixtures sit in its workbooks folder.
const std::string kDir = std::string(KELVA_FIXTURES) + "/workbooks/";
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Cell-by-cell text of a column, for compact comparisons ("" = empty, numbers tagged by kind).
std::vector<std::string> cells(const DataTable& t, const std::string& name) {
    std::vector<std::string> out;
    const Column& c = t.column(name);
    for (std::size_t r = 0; r < c.size(); ++r) {
        Value v = c.at(r);
        if (is_empty(v)) {
            out.emplace_back("");
        } else if (auto* i = std::get_if<std::int64_t>(&v)) {
            out.push_back("i:" + std::to_string(*i));
        } else if (auto* d = std::get_if<double>(&v)) {
            char buf[64];
            // %.17g prints enough digits to tell any two doubles apart; that is why non-round
            // values are compared through double_cell.
            std::snprintf(buf, sizeof buf, "d:%.17g", *d);
            out.emplace_back(buf);
        } else {
            out.push_back("s:" + std::get<std::string>(v));
        }
    }
    return out;
}

using Cells = std::vector<std::string>;

std::string double_cell(double d) {
    char buf[64];
    // Same format as in cells(), so expectations need not spell out 17-digit numbers.
    std::snprintf(buf, sizeof buf, "d:%.17g", d);
    return buf;
}

TEST(WorkbookRoundTrip, KeepsValuesKindsAndNames) {
    TempDir dir;
    // The cases include integers beyond 32 bits, infinities, a NaN, XML-special characters in a
    // name and in text, a text column holding numbers, and an all-NaN column.
    auto t = DataTable::from_columns(
        {"id", "mz", "name", "mixed", "a<b&\"c\"", "blank"},
        {Column::integers({1, -2, 3000000000, 0}), Column::floats({180.0634, kInf, -kInf, kNaN}),
         Column::texts({std::string("Glutamät"), std::string("α-β <x> & \"y\""), Value{},
                        std::string("line\nbreak\ttab")}),
         Column::texts({std::string("abc"), std::int64_t(3), 0.5, Value{}}),
         Column::floats({0.0001, 1e-05, 1.5e16, 20.0}), Column::floats({kNaN, kNaN, kNaN, kNaN})});
    const std::string path = dir.file("out.xlsx");
    write_workbook(t, path);
    DataTable back = read_workbook(path);

    ASSERT_EQ(back.names(), t.names());
    ASSERT_EQ(back.rows(), 4u);
    EXPECT_EQ(back.column("id").kind(), ColumnKind::Integer);
    EXPECT_EQ(cells(back, "id"), (Cells{"i:1", "i:-2", "i:3000000000", "i:0"}));
    EXPECT_EQ(back.column("mz").kind(), ColumnKind::Float);
    // Infinities are kept; the NaN returns as an empty cell.
    EXPECT_EQ(cells(back, "mz"), (Cells{double_cell(180.0634), "d:inf", "d:-inf", ""}));
    EXPECT_EQ(back.column("name").kind(), ColumnKind::Text);
    EXPECT_EQ(cells(back, "name"),
              (Cells{"s:Glutamät", "s:α-β <x> & \"y\"", "", "s:line\nbreak\ttab"}));
    // The text column keeps the integer 3 and the double 0.5 as numbers.
    EXPECT_EQ(cells(back, "mixed"), (Cells{"s:abc", "i:3", "d:0.5", ""}));
    EXPECT_EQ(cells(back, "a<b&\"c\""),
              (Cells{double_cell(0.0001), double_cell(1e-05), double_cell(1.5e16), "d:20"}));
    // An all-empty column comes back Float, as Column::inferred makes it.
    EXPECT_EQ(back.column("blank").kind(), ColumnKind::Float);
    EXPECT_EQ(cells(back, "blank"), (Cells{"", "", "", ""}));

    // The same bytes read from memory give the same table.
    DataTable mem = read_workbook_bytes(test::read_file(path), "out.xlsx");
    // read_workbook_bytes takes the contents plus a name used in errors.
    EXPECT_EQ(cells(mem, "name"), cells(back, "name"));
    EXPECT_EQ(cells(mem, "mz"), cells(back, "mz"));
}

TEST(WorkbookRoundTrip, HeaderOnlyTableAndManyRows) {
    TempDir dir;
    // Zero rows, but the header still carries both names.
    auto empty = DataTable::from_columns({"x", "y"}, {Column::floats({}), Column::texts({})});
    write_workbook(empty, dir.file("empty.xlsx"));
    DataTable e = read_workbook(dir.file("empty.xlsx"));
    EXPECT_EQ(e.names(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(e.rows(), 0u);

    // Enough rows that the writer's row-by-row mode and the reader's chunked parsing both
    // cross many buffer boundaries.
    const std::size_t n = 50000;
    // Each id is i * 7, so the ids are not just their row numbers.
    std::vector<std::int64_t> ids(n);
    std::vector<Value> names(n);
    for (std::size_t i = 0; i < n; ++i) {
        ids[i] = std::int64_t(i) * 7;
        names[i] = "row " + std::to_string(i);
    }
    auto big =
        DataTable::from_columns({"id", "name"}, {Column::integers(ids), Column::texts(names)});
    write_workbook(big, dir.file("big.xlsx"));
    DataTable b = read_workbook(dir.file("big.xlsx"));
    ASSERT_EQ(b.rows(), n);
    EXPECT_EQ(b.column("id").ints(), ids);
    EXPECT_EQ(b.column("name").to_values(), names);
}

TEST(WorkbookWriter, HeaderIsBoldBorderedCentredAndTopAligned) {
    TempDir dir;
    auto t = DataTable::from_columns({"first", "second"},
                                     {Column::integers({1}), Column::texts({std::string("v")})});
    const std::string path = dir.file("fmt.xlsx");
    write_workbook(t, path);
    // read_xlsx_part pulls one named part out of the written archive.
    const std::string wb = workbook_detail::read_xlsx_part(path, "xl/workbook.xml");
    EXPECT_NE(wb.find("name=\"Sheet1\""), std::string::npos) << wb;
    const std::string sheet = workbook_detail::read_xlsx_part(path, "xl/worksheets/sheet1.xml");
    const std::string styles = workbook_detail::read_xlsx_part(path, "xl/styles.xml");
    // Header cells carry style 1; body cells none.
    EXPECT_NE(sheet.find("<c r=\"A1\" s=\"1\""), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<c r=\"B1\" s=\"1\""), std::string::npos) << sheet;
    // The first body cell carries no style attribute at all.
    EXPECT_EQ(sheet.find("<c r=\"A2\" s="), std::string::npos) << sheet;
    // Style 1: a bold font, a thin border on all sides, centred and top-aligned.
    EXPECT_NE(styles.find("<b/>"), std::string::npos) << styles;
    for (const char* side : {"left", "right", "top", "bottom"}) {
        EXPECT_NE(styles.find("<" + std::string(side) + " style=\"thin\""), std::string::npos)
            << side;
    }
    EXPECT_NE(styles.find("horizontal=\"center\""), std::string::npos) << styles;
    EXPECT_NE(styles.find("vertical=\"top\""), std::string::npos) << styles;
}

TEST(WorkbookWriter, TableWithoutColumnsIsASheetWithoutRows) {
    test::TempDir dir;
    const std::string path = dir.file("empty.xlsx");
    write_workbook(DataTable(), path);
    const std::string sheet = workbook_detail::read_xlsx_part(path, "xl/worksheets/sheet1.xml");
    // A table without columns gives an empty sheetData with no header row, and reads back as 0
    // columns and 0 rows.
    EXPECT_NE(sheet.find("<sheetData></sheetData>"), std::string::npos) << sheet;
    EXPECT_EQ(sheet.find("<row"), std::string::npos) << sheet;
    const DataTable back = read_workbook(path);
    EXPECT_EQ(back.cols(), 0u);
    EXPECT_EQ(back.rows(), 0u);
}

TEST(WorkbookWriter, NumbersDoNotFollowTheProcessLocale) {
    // The locale name is copied at once, since the string setlocale returns may be overwritten by
    // later calls.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // The locale must be installed; without it the test fails instead of being skipped.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 locale missing";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");  // the locale is really in force

    TempDir dir;
    const std::string path = dir.file("de.xlsx");
    auto t = DataTable::from_columns({"v"}, {Column::floats({1.5, -0.25})});
    // Also from a second thread, which runs under the global locale.
    std::string thread_error;
    // The other thread writes at the same time, so any locale switching inside the writer must not
    // leak into it.
    std::thread other([&] {
        try {
            write_workbook(t, dir.file("de2.xlsx"));
        } catch (const std::exception& e) {
            thread_error = e.what();
        }
    });
    write_workbook(t, path);
    other.join();
    EXPECT_EQ(thread_error, "");
    const std::string sheet = workbook_detail::read_xlsx_part(path, "xl/worksheets/sheet1.xml");
    const std::string sheet2 =
        workbook_detail::read_xlsx_part(dir.file("de2.xlsx"), "xl/worksheets/sheet1.xml");
    DataTable back = read_workbook(path);
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // Probed after both writes, to show that the writer did not leave another locale in force.
    const std::string after_write = probe;
    // The saved locale is restored before the checks, which only compare strings taken earlier.
    std::setlocale(LC_ALL, before.c_str());

    EXPECT_EQ(after_write, "1,5");  // the caller's locale is back in force
    EXPECT_NE(sheet.find("<v>1.5</v>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<v>-0.25</v>"), std::string::npos) << sheet;
    EXPECT_NE(sheet2.find("<v>1.5</v>"), std::string::npos) << sheet2;
    EXPECT_EQ(cells(back, "v"), (Cells{"d:1.5", "d:-0.25"}));
}

TEST(WorkbookRoundTrip, TextsThatXmlCannotHoldAsTheyAre) {
    TempDir dir;
    // A literal "_x0041_" must come back as those seven characters, not as the letter the escape
    // stands for, so the writer has to escape it; the same holds for the header "_x0042_".
    const std::vector<Value> texts = {std::string("cr\r\nlf"), std::string("bell\x07 and \x1f"),
                                      std::string("_x0041_ stays"), std::string("_x005F_"),
                                      std::string("𝄞 clef")};
    auto t = DataTable::from_columns({"t", "_x0042_"},
                                     {Column::texts(texts), Column::integers({1, 2, 3, 4, 5})});
    write_workbook(t, dir.file("x.xlsx"));
    DataTable back = read_workbook(dir.file("x.xlsx"));
    EXPECT_EQ(back.names(), t.names());
    EXPECT_EQ(back.column("t").to_values(), texts);
}

TEST(WorkbookWriter, TextThatIsNotUtf8IsAnErrorNamingTheCell) {
    TempDir dir;
    const std::string path = dir.file("bad.xlsx");
    // Each of these strings is refused; row 1 holds the header, so the second data row is sheet
    // row 3, hence B3.
    for (const char* bad : {"latin\xe9", "\xed\xa0\x80 surrogate", "\xef\xbf\xbf", "\xc0\xaf"}) {
        auto t = DataTable::from_columns(
            {"a", "b"},
            {Column::integers({1, 2}), Column::texts({std::string("ok"), std::string(bad)})});
        std::string err = test::error_of([&] { write_workbook(t, path); });
        EXPECT_NE(err.find("cell B3"), std::string::npos) << err;
        // A refused write leaves no file at the path.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST(WorkbookWriter, TableOverTheRowLimitWritesNothing) {
    TempDir dir;
    const std::string path = dir.file("big.xlsx");
    // One row of the header plus kMaxSheetRows data rows.
    auto too_big = DataTable::from_columns(
        {"n"}, {Column::integers(std::vector<std::int64_t>(kMaxSheetRows, 1))});
    // A file already at the path shows that a refused write leaves it as it was.
    dir.write("big.xlsx", "old");
    std::string err = test::error_of([&] { write_workbook(too_big, path); });
    EXPECT_NE(err.find(path), std::string::npos) << err;
    EXPECT_NE(err.find("1048576"), std::string::npos) << err;
    EXPECT_EQ(test::read_file(path), "old");
    // Exactly one directory entry remains, so no half-written or temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(WorkbookWriter, UnwritablePathIsAnErrorNamingIt) {
    TempDir dir;
    const std::string path = dir.file("no/such/folder/out.xlsx");
    auto t = DataTable::from_columns({"a"}, {Column::integers({1})});
    std::string err = test::error_of([&] { write_workbook(t, path); });
    EXPECT_NE(err.find(path), std::string::npos) << err;
}

TEST(WorkbookWriter, OverlongCellTextIsAnErrorAndTheOldFileStays) {
    TempDir dir;
    const std::string path = dir.write("t.xlsx", "old");
    // 40000 characters is more than the 32,767 that the reader tests give as a cell's limit.
    auto t = DataTable::from_columns({"a"}, {Column::texts({std::string(40000, 'x')})});
    std::string err = test::error_of([&] { write_workbook(t, path); });
    EXPECT_NE(err.find("A2"), std::string::npos) << err;
    EXPECT_EQ(test::read_file(path), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// ---- files from a spreadsheet program (LibreOffice Calc) ----

void expect_calc_made(const DataTable& t, bool formulas) {
    // The second "Note" header comes back as "Note.1".
    ASSERT_EQ(t.names(),
              (std::vector<std::string>{"Name", "Mass", "Count", "Flag", "Sum", "Note", "Note.1"}));
    ASSERT_EQ(t.rows(), 5u);
    EXPECT_EQ(cells(t, "Name"), (Cells{"s:Bold and plain", "s:Ünïcödé", "", "", "s:last"}));
    EXPECT_EQ(t.column("Mass").kind(), ColumnKind::Float);
    EXPECT_EQ(cells(t, "Mass"), (Cells{double_cell(180.0634), "d:0.5", "", "", "d:1.25"}));
    // The empty rows 3 and 4 make Count Float, so its whole numbers read as doubles.
    EXPECT_EQ(cells(t, "Count"), (Cells{"d:3", "d:4", "", "", "d:5"}));
    // Sum holds formulas, checked only where the format's reader gives their results.
    if (formulas) {
        EXPECT_EQ(cells(t, "Sum"), (Cells{double_cell(183.0634), "d:4.5", "", "", "d:6.25"}));
    }
    EXPECT_EQ(cells(t, "Note"), (Cells{"", "s:x", "", "", ""}));
    EXPECT_EQ(cells(t, "Note.1"), (Cells{"s:12", "", "", "", "s:y"}));
}

// The progress of a workbook read: the data rows stored so far, every RowCounter::kStep rows,
// then the row count, on the thread that called the reader; for .xlsx and .xls alike.
TEST(WorkbookReader, ProgressCountsEndInTheRowCount) {
    constexpr std::uint64_t step = table_detail::RowCounter::kStep;
    TempDir dir;
    // With 2 * step + 10 rows, progress is reported at step, at 2 * step, and at the final count
    // n.
    const std::size_t n = 2 * step + 10;
    std::vector<std::int64_t> ids(n);
    for (std::size_t i = 0; i < n; ++i)
        ids[i] = std::int64_t(i);
    write_workbook(DataTable::from_columns({"id"}, {Column::integers(std::move(ids))}),
                   dir.file("big.xlsx"));
    // A header-only workbook still reports once, with 0.
    write_workbook(DataTable::from_columns({"x"}, {Column::floats({})}), dir.file("empty.xlsx"));
    struct Case {
        std::string path;
        std::vector<std::uint64_t> counts;
    };
    const Case cases[] = {
        {dir.file("big.xlsx"), {step, 2 * step, n}},
        {dir.file("empty.xlsx"), {0}},
        {kDir + "calc_made.xlsx", {5}},
        {kDir + "calc_made_xls", {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<std::uint64_t> counts;
        bool on_caller = true;
        const std::thread::id caller = std::this_thread::get_id();
        const DataTable t = read_workbook(c.path, [&](std::uint64_t rows) {
            // Once any call comes from another thread, the flag stays false.
            on_caller = on_caller && std::this_thread::get_id() == caller;
            counts.push_back(rows);
        });
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(t.rows(), c.counts.back());
        EXPECT_TRUE(on_caller);
    }
}

TEST(WorkbookReader, CalcMadeXlsx) {
    DataTable t = read_workbook(kDir + "calc_made.xlsx");
    expect_calc_made(t, true);
    // Calc stores truth values as the numbers 1 and 0 with a truth-value format (no t="b"),
    // and the reader does not look at formats.
    EXPECT_EQ(cells(t, "Flag"), (Cells{"d:1", "d:0", "", "", "d:1"}));
}

TEST(WorkbookReader, CalcMadeXlsWithoutExtension) {
    // The path has no extension, so the format must be told from the file's contents.
    DataTable t = read_workbook(kDir + "calc_made_xls");
    // FreeXL reports no formula results: formula cells of an .xls read as empty.
    expect_calc_made(t, false);
    EXPECT_EQ(cells(t, "Sum"), (Cells{"", "", "", "", ""}));
    EXPECT_EQ(cells(t, "Flag"), (Cells{"d:1", "d:0", "", "", "d:1"}));
}

// ---- hand-made files, one feature each ----

TEST(WorkbookReader, InlineStringsWithRichRuns) {
    DataTable t = read_workbook(kDir + "inline_strings.xlsx");
    ASSERT_EQ(t.names(), (std::vector<std::string>{"name", "value"}));
    // The rich runs of one cell join into one text; "12" stays text because the cell is a string.
    EXPECT_EQ(cells(t, "name"), (Cells{"s:Glutamine acid", "s:12"}));
    EXPECT_EQ(cells(t, "value"), (Cells{"d:1.5", "d:2"}));
}

TEST(WorkbookReader, RowsAndCellsWithoutReferencesGapsAndHeaderNames) {
    DataTable t = read_workbook(kDir + "no_refs.xlsx");
    // Repeated headers get ".1" and ".2"; an empty header becomes "Unnamed: 3" after its
    // zero-based column position.
    ASSERT_EQ(t.names(), (std::vector<std::string>{"a", "b", "a.1", "Unnamed: 3", "a.2"}));
    EXPECT_EQ(cells(t, "a"), (Cells{"d:1", "d:10", "", "", "d:7"}));
    EXPECT_EQ(cells(t, "b"), (Cells{"d:2", "", "", "", "d:8.25"}));
    EXPECT_EQ(cells(t, "a.1"), (Cells{"d:3", "d:30", "", "", ""}));
    EXPECT_EQ(cells(t, "Unnamed: 3"), (Cells{"d:4", "d:40", "", "", ""}));
    EXPECT_EQ(cells(t, "a.2"), (Cells{"d:5", "", "", "", ""}));
}

TEST(WorkbookReader, SharedStringsRichTextPhoneticAndEmptyItems) {
    DataTable t = read_workbook(kDir + "phonetic.xlsx");
    ASSERT_EQ(t.names(), (std::vector<std::string>{"word", "note"}));
    EXPECT_EQ(cells(t, "word"), (Cells{"s:東京", "s:Rich text"}));
    EXPECT_EQ(cells(t, "note"), (Cells{"", "s:last"}));
}

TEST(WorkbookReader, AbsoluteTargetsPrefixedXmlAndFirstSheetByOrder) {
    DataTable t = read_workbook(kDir + "absolute_target.xlsx");
    ASSERT_EQ(t.names(), (std::vector<std::string>{"k"}));
    EXPECT_EQ(t.column("k").kind(), ColumnKind::Integer);
    EXPECT_EQ(cells(t, "k"), (Cells{"i:42"}));
}

TEST(WorkbookReader, ErrorsBooleansFormulasStyledEmptiesWholeDoubles) {
    DataTable t = read_workbook(kDir + "cell_types.xlsx");
    // Error cells read as empty, and truth values read as the texts TRUE and FALSE.
    EXPECT_EQ(cells(t, "err"), (Cells{"", ""}));
    EXPECT_EQ(cells(t, "flag"), (Cells{"s:TRUE", "s:FALSE"}));
    // Formula cells give their cached results; a formula with a text result reads as text.
    EXPECT_EQ(cells(t, "formula"), (Cells{"d:2", "d:0.33333333333333331"}));
    EXPECT_EQ(cells(t, "ftext"), (Cells{"s:ab", ""}));
    EXPECT_EQ(cells(t, "styled"), (Cells{"", "d:4"}));
    EXPECT_EQ(t.column("whole").kind(), ColumnKind::Integer);
    // A column whose numbers are all whole reads as Integer.
    EXPECT_EQ(cells(t, "whole"), (Cells{"i:5", "i:100"}));
}

struct BadFile {
    const char* file;
    // Each error must name the file as well as contain this text.
    const char* message;  // part of the error text, besides the file name
};

class WorkbookReaderErrors : public ::testing::TestWithParam<BadFile> {};

TEST_P(WorkbookReaderErrors, NameTheFileAndTheFault) {
    const std::string path = kDir + GetParam().file;
    std::string err = test::error_of([&] { read_workbook(path); });
    EXPECT_NE(err.find(path), std::string::npos) << err;
    EXPECT_NE(err.find(GetParam().message), std::string::npos) << err;
}

// One fixture per fault, from a bad shared-string index and a cell beyond the header to expansion
// attacks, truncation, a wrong format, an oversized sheet and a missing file.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, WorkbookReaderErrors,
    ::testing::Values(BadFile{"sst_out_of_range.xlsx", "cell A3 refers to shared string 7"},
                      BadFile{"beyond_header.xlsx", "cell D3"},
                      BadFile{"billion_laughs.xlsx", "DTD"}, BadFile{"zip_bomb.xlsx", "zip bomb"},
                      BadFile{"truncated.xlsx", "not a readable .xlsx file"},
                      BadFile{"not_a_workbook.xlsx", "neither an .xlsx nor an .xls"},
                      BadFile{"sparse.xlsx", "too large to be read"},
                      BadFile{"missing.xlsx", "File not found"}));

TEST(WorkbookReader, EmptyFilesAndDamagedOleFiles) {
    TempDir dir;
    const std::string empty = dir.write("empty.xlsx", "");
    // A zero-byte file is reported as empty, not as a format fault.
    EXPECT_NE(test::error_of([&] { read_workbook(empty); }).find("empty"), std::string::npos);
    // Eight header bytes of an OLE file followed by 600 filler bytes; the error must still name
    // the file.
    const std::string ole = dir.write(
        "broken.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, 'z'));
    std::string err = test::error_of([&] { read_workbook(ole); });
    EXPECT_NE(err.find(ole), std::string::npos) << err;
    // An empty byte buffer gets the same message as an empty file.
    EXPECT_NE(test::error_of([&] { read_workbook_bytes("", "x"); }).find("empty"),
              std::string::npos);
}

}  // namespace
}  // namespace kelva

namespace kelva {
namespace {

TEST(WorkbookReader, RefusesSheetsBeyondTheCellAndStringBounds) {
    const auto saved = workbook_detail::read_limits();
    // The limits are lowered so that small files trip them; the saved ones are restored before any
    // check runs.
    workbook_detail::set_read_limits({1000, 3});
    test::TempDir dir;
    auto wide =
        DataTable::from_columns({"a"}, {Column::integers(std::vector<std::int64_t>(1001, 1))});
    write_workbook(wide, dir.file("tall.xlsx"));
    std::string tall = test::error_of([&] { read_workbook(dir.file("tall.xlsx")); });
    std::string strings = test::error_of([&] { read_workbook(kDir + "phonetic.xlsx"); });
    workbook_detail::set_read_limits(saved);

    EXPECT_NE(tall.find("too large"), std::string::npos) << tall;
    // The header is row 1, so the last of the 1001 data rows is sheet row 1002.
    EXPECT_NE(tall.find("row 1002"), std::string::npos) << tall;
    // The phonetic fixture's shared strings exceed the lowered string bound.
    EXPECT_NE(strings.find("shared-string table is too large"), std::string::npos) << strings;
}

}  // namespace
}  // namespace kelva

namespace kelva {
namespace {

// A sheet with the header "a" in A1 and `cell` as the one cell of row 2; `tail` closes it.
std::string sheet_with(const std::string& cell, const std::string& tail =
                                                    "</row></sheetData>"
                                                    "</worksheet>") {
    // The header names column A "a", so parse_sheet_xml yields one column with that name.
    return "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is>"
           "</c></row><row r=\"2\">" +
           cell + tail;
}

std::string sheet_error(const std::string& sheet, const std::string& shared = "") {
    // The sheet is parsed straight from XML, with `shared` as the shared-string table and h.xlsx
    // as the name in errors.
    return test::error_of([&] { workbook_detail::parse_sheet_xml(sheet, shared, "h.xlsx"); });
}

TEST(WorkbookReader, HostileCellsAreRefusedNamingTheCell) {
    // One character over the 32,767 limit.
    const std::string over(32768, 'a');
    const std::string smile = "\xF0\x9F\x98\x80";  // two UTF-16 units
    std::string smiles;
    // 16384 characters of two UTF-16 units each make 32768 units, so the limit is counted in
    // UTF-16 units, not code points.
    for (int i = 0; i < 16384; ++i)
        smiles += smile;
    struct Case {
        std::string sheet;
        std::string shared;
        const char* message;
    };
    // The cases cover texts summed across runs (20000 + 20000), formula text values, an escape
    // that tips 32767 + 1 over the limit, a long shared string that no cell refers to, and a cell
    // nested in a cell. The quoted text in an error is cut after 60 characters and marked with
    // "...": 59 'y' plus one two-byte character make 60, so the cut never falls inside a sequence.
    const Case cases[] = {
        // Refused while the text streams in: the sheet never closes.
        {sheet_with("<c r=\"A2\" t=\"inlineStr\"><is><t>" + over, ""), "",
         "Cannot read the workbook \"h.xlsx\": cell A2 holds more than 32,767 characters"},
        {sheet_with("<c r=\"A2\" t=\"inlineStr\"><is><r><t>" + std::string(20000, 'b') +
                    "</t></r><r><t>" + std::string(20000, 'c') + "</t></r></is></c>"),
         "", "Cannot read the workbook \"h.xlsx\": cell A2 holds more than 32,767 characters"},
        {sheet_with("<c r=\"A2\" t=\"str\"><f>1</f><v>" + over + "</v></c>"), "",
         "Cannot read the workbook \"h.xlsx\": cell A2 holds more than 32,767 characters"},
        {sheet_with("<c r=\"A2\" t=\"inlineStr\"><is><t>" + smiles + "</t></is></c>"), "",
         "Cannot read the workbook \"h.xlsx\": cell A2 holds more than 32,767 characters"},
        // Escapes count as the characters they stand for.
        {sheet_with("<c r=\"A2\" t=\"str\"><v>" + std::string(32767, 'a') + "_x0041_</v></c>"), "",
         "Cannot read the workbook \"h.xlsx\": cell A2 holds more than 32,767 characters"},
        {sheet_with("<c r=\"A2\" t=\"s\"><v>0</v></c>"),
         "<sst><si><t>x</t></si><si><t>" + std::string(40000, '_') + "</t></si></sst>",
         "Cannot read the workbook \"h.xlsx\": shared string 1 holds more than 32,767 "
         "characters"},
        {sheet_with("<c r=\"A2\"><c r=\"B2\"><v>1</v></c></c>"), "",
         "Cannot read the workbook \"h.xlsx\": the sheet is damaged: cell A2 holds another "
         "cell"},
        {sheet_with("<c r=\"A2\"><v>" + std::string(100, 'x') + "</v></c>"), "",
         "Cannot read the workbook \"h.xlsx\": cell A2 holds "
         "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\", which is not a "
         "number"},
        {sheet_with("<c r=\"A2\" t=\"b\"><v>" + std::string(59, 'y') + "\xC3\xA9\xC3\xA9</v></c>"),
         "",
         "Cannot read the workbook \"h.xlsx\": cell A2 holds "
         "\"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\xC3\xA9...\", which is "
         "not a truth value"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sheet_error(c.sheet, c.shared), c.message);
}

TEST(WorkbookReader, CellsOfTheFullLengthAreRead) {
    // Exactly 32,767 characters, the most a cell may hold.
    const std::string full(32767, 'a');
    DataTable t = workbook_detail::parse_sheet_xml(
        sheet_with("<c r=\"A2\" t=\"inlineStr\"><is><t>" + std::string(32766, 'a') +
                   "_x0041_</t></is></c>"),
        "", "h.xlsx");
    // 32766 'a' plus the escape decoded to one 'A' make 32767 characters, which are accepted.
    EXPECT_EQ(cells(t, "a"), (std::vector<std::string>{"s:" + std::string(32766, 'a') + "A"}));
    DataTable s =
        workbook_detail::parse_sheet_xml(sheet_with("<c r=\"A2\" t=\"s\"><v>0</v></c>"),
                                         "<sst><si><t>" + full + "</t></si></sst>", "h.xlsx");
    EXPECT_EQ(cells(s, "a"), (std::vector<std::string>{"s:" + full}));
}

TEST(WorkbookReader, RunningOutOfMemoryNamesTheFile) {
    if (!test::kMemoryCapWorks)
        GTEST_SKIP() << "the sanitizers do not throw when memory runs out";
    test::TempDir dir;
    const std::string path = dir.file("texts.xlsx");
    // Written by a child of its own, so that no memory this process freed is at hand later.
    auto write = [&] {
        // 100000 texts of about 505 bytes each, roughly 50 MB of text.
        std::vector<Value> texts;
        for (int i = 0; i < 100000; ++i)
            texts.emplace_back(std::to_string(i) + std::string(500, 'x'));
        write_workbook(DataTable::from_columns({"t"}, {Column::texts(std::move(texts))}), path);
    };
    // Writing runs under a 4 GiB cap; "(no error)" is what the helper returns when nothing is
    // thrown.
    ASSERT_EQ(test::error_under_memory_cap(std::size_t(1) << 32, write), "(no error)");
    // Reading under a 16 MiB cap runs out of memory, and the error must name the file.
    EXPECT_EQ(test::error_under_memory_cap(std::size_t(16) << 20, [&] { read_workbook(path); }),
              "not enough memory to read \"" + path + "\"");
}

}  // namespace
}  // namespace kelva
