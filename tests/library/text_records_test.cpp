/*
 * Tests the text-record reader. readFiles and skipped_paths decide which picked paths are read and
 * why the others are dropped. createHeader takes the column keys from the first file in
 * byte-sorted order. splitFile turns one record into an all-text table, and fileFormat builds the
 * whole library in one pass, coercing numeric columns and removing rows without a numeric m/z.
 * Further tests cover lenient UTF-8 decoding, line splitting, the sheet-width and memory limits,
 * and add_relative_intensity. The last test checks that the one-pass build equals appending,
 * coercing and trimming the per-record tables.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "library/text_records.hpp"
#include "support/library_env.hpp"
#include "support/memory_cap.hpp"
#include "table/ops.hpp"

namespace kelva::library::text {
namespace {

using test::alanine_record;
using test::build_error;
using test::lines;
using test::row_texts;
using test::table_texts;
using test::TempDir;
using Rows = std::vector<std::vector<std::string>>;

// The keys createHeader gives for alanine_record: the key lines in file order, then one column per
// field of the peak line, with "m/z", "int." and "rel.int." becoming the suffixes _m/z, _int and
// _rel_int.
const std::vector<std::string> kAlanineHeader = {"ACCESSION",      "CH$NAME",     "CH$FORMULA",
                                                 "CH$EXACT_MASS",  "PK$PEAK_m/z", "PK$PEAK_int",
                                                 "PK$PEAK_rel_int"};

// The raw m/z "90.0550" seen in the next test comes out as "90.055" here, because fileFormat makes
// the column numeric. ACCESSION holds no number and stays text.
TEST(TextRecords, AlanineRecordGivesTwoRows) {
    TempDir d;
    auto f = d.write("EX000001.txt", alanine_record());
    EXPECT_EQ(createHeader(f).keys, kAlanineHeader);
    DataTable t = fileFormat({f});
    EXPECT_EQ(table_texts(t),
              (Rows{kAlanineHeader,
                    {"EX000001", "Alanine", "C3H7NO2", "89.04768", "44.0495", "1000", "999"},
                    {"EX000001", "L-Alanine", "C3H7NO2", "89.04768", "90.055", "500", "499"}}));
    EXPECT_FALSE(t.column("ACCESSION").is_numeric());
    EXPECT_TRUE(t.column("PK$PEAK_m/z").is_numeric());
    EXPECT_TRUE(t.column("CH$EXACT_MASS").is_numeric());
}

// splitFile is the per-record step before coercion. Every cell, numbers included, is still a
// string, and key values are repeated down every peak row, so the raw m/z keeps its trailing zero.
TEST(TextRecords, RecordTableBeforeCoercionIsAllTextAndForwardFilled) {
    TempDir d;
    auto f = d.write("a.txt", alanine_record());
    DataTable t = splitFile(f, kAlanineHeader);
    ASSERT_EQ(t.rows(), 2u);
    for (std::size_t c = 0; c < t.cols(); ++c) {
        EXPECT_FALSE(t.column(c).is_numeric()) << t.names()[c];
        for (std::size_t r = 0; r < t.rows(); ++r)
            EXPECT_TRUE(std::holds_alternative<std::string>(t.column(c).at(r)));
    }
    EXPECT_EQ(std::get<std::string>(t.cell(1, "PK$PEAK_m/z")), "90.0550");
}

// Missing paths, folders and the empty path are dropped, and the rest are sorted by byte value.
// "Z.txt" comes before "a.txt" because 'Z' is below 'a'. "sub/c.txt" comes after "b.txt" because
// the paths share the folder prefix and 's' is above 'b'.
TEST(TextRecords, ReadFilesKeepsExistingFilesSortedByBytes) {
    TempDir d;
    auto b = d.write("b.txt", "x");
    auto a = d.write("a.txt", "x");
    auto upper = d.write("Z.txt", "x");
    auto sub = d.write("sub/c.txt", "x");
    std::filesystem::create_directory(d.file("dir"));
    auto got = readFiles({b, d.file("missing.txt"), sub, a, d.file("dir"), "", upper});
    EXPECT_EQ(got, (std::vector<std::string>{upper, a, b, sub}));
}

// Unlike readFiles, skipped_paths keeps the input order and gives one reason for each dropped
// path. The empty path counts as "no such file", and a device such as /dev/null is "not a regular
// file".
TEST(TextRecords, SkippedPathsSayWhyInTheOrderGiven) {
    TempDir d;
    auto a = d.write("a.txt", "x");
    std::filesystem::create_directory(d.file("dir"));
    std::vector<std::string> got;
    for (const auto& s : skipped_paths({a, d.file("missing.txt"), d.file("dir"), "", "/dev/null"}))
        got.push_back(s.path + " | " + s.reason);
    EXPECT_EQ(got, (std::vector<std::string>{d.file("missing.txt") + " | no such file",
                                             d.file("dir") + " | it is a folder", " | no such file",
                                             "/dev/null | not a regular file"}));
}

// The picked order does not decide the header: "a.txt" sorts first, so its keys are used. B1's
// rows still follow, and its values print in the numeric form of their columns ("24.0", "10.0").
TEST(TextRecords, HeaderComesFromFirstFileInSortedOrder) {
    TempDir d;
    // Picked first, but sorts second: its extra key gives no column.
    auto second = d.write(
        "b.txt", lines({"ACCESSION: B1", "CH$NAME: Bee", "CH$FORMULA: C2", "CH$EXACT_MASS: 24",
                        "LATE$KEY: ignored", "PK$PEAK: m/z int. rel.int.", "10 20 30", "//"}));
    auto first = d.write("a.txt", alanine_record("A1"));
    DataTable t = fileFormat({second, first});
    EXPECT_EQ(t.names(), kAlanineHeader);
    EXPECT_EQ(table_texts(t),
              (Rows{kAlanineHeader,
                    {"A1", "Alanine", "C3H7NO2", "89.04768", "44.0495", "1000", "999"},
                    {"A1", "L-Alanine", "C3H7NO2", "89.04768", "90.055", "500", "499"},
                    {"B1", "Bee", "C2", "24.0", "10.0", "20", "30"}}));
}

// A repeated key fills consecutive rows starting at the record's first row. Rows past the last
// peak have no m/z and are removed, which is how the fourth CH$LINK disappears.
TEST(TextRecords, KeyLinesFillRowsFromTheTop) {
    TempDir d;
    auto f = d.write("r.txt",
                     lines({"ACCESSION: R1", "CH$NAME: First", "CH$NAME: Second", "CH$FORMULA: CH4",
                            "CH$EXACT_MASS: 16.0313", "CH$LINK: L1", "CH$LINK: L2", "CH$LINK: L3",
                            "CH$LINK: L4", "COMMENT: origin: plant", "PK$PEAK: m/z int. rel.int.",
                            "1.5 10 100", "2.5 20 200", "3.5 30 300", "//"}));
    DataTable t = fileFormat({f});
    EXPECT_EQ(t.names(), (std::vector<std::string>{
                             "ACCESSION", "CH$NAME", "CH$FORMULA", "CH$EXACT_MASS", "CH$LINK",
                             "COMMENT", "PK$PEAK_m/z", "PK$PEAK_int", "PK$PEAK_rel_int"}));
    // Columns with empty cells are floating point (10.0). Names: second repeated by the forward
    // fill; CH$LINK is not filled, its fourth value is lost with the row that has no m/z; COMMENT
    // keeps the text up to the second ": ".
    EXPECT_EQ(table_texts(t),
              (Rows{t.names(),
                    {"R1", "First", "CH4", "16.0313", "L1", "origin", "1.5", "10.0", "100.0"},
                    {"R1", "Second", "CH4", "16.0313", "L2", "", "2.5", "20.0", "200.0"},
                    {"R1", "Second", "CH4", "16.0313", "L3", "", "3.5", "30.0", "300.0"}}));
}

// A line without ": " that stands before the peak line becomes a header key of its own and is also
// read as a peak row. The "//" line does not stop reading, so the line after it still gives a row.
TEST(TextRecords, LinesWithoutColonBlankAreReadAsPeaksWhereverTheyStand) {
    TempDir d;
    auto f = d.write(
        "r.txt",
        lines({"ACCESSION: R1", "CH$NAME: N", "CH$FORMULA: F", "CH$EXACT_MASS: 1",
               "a lone header line", "PK$PEAK: m/z int. rel.int.", "10 abc 5 extra", "not a peak",
               "word 7 8", "//", "  55.5   66 \t 77", "COMMENT: late", "SOME$KEY: 1 2 3"}));
    // The header holds only lines met before the peak line plus the three peak columns. COMMENT
    // and SOME$KEY come after it and get no column.
    Header h = createHeader(f);
    EXPECT_EQ(h.keys, (std::vector<std::string>{"ACCESSION", "CH$NAME", "CH$FORMULA",
                                                "CH$EXACT_MASS", "a lone header line",
                                                "PK$PEAK_m/z", "PK$PEAK_int", "PK$PEAK_rel_int"}));
    DataTable t = fileFormat({f});
    // "a lone header line" has three pieces, so it is also a peak candidate; its m/z "a" is no
    // number and its row goes. "word 7 8" goes too. "10 abc 5" stays with an empty intensity;
    // a key line whose key is no header key is a candidate of its key alone ("COMMENT").
    EXPECT_EQ(table_texts(t), (Rows{h.keys,
                                    {"R1", "N", "F", "1", "", "10.0", "", "5.0"},
                                    {"R1", "N", "F", "1", "", "55.5", "66.0", "77.0"}}));
    // The int column is numeric even though one kept cell is empty, because "abc" gave no number.
    EXPECT_TRUE(t.column("PK$PEAK_int").is_numeric());
    // The lone-line key never appears as "key: value", so its column stays empty in the kept rows.
    EXPECT_TRUE(t.column("a lone header line").empty_at(0));
}

// The second and third CH$LINK rows and the whole peakless record s.txt hold only key values with
// no m/z, so all of them go, leaving R1's single peak row.
TEST(TextRecords, KeyOnlyRowsAreDropped) {
    TempDir d;
    auto f = d.write("r.txt", lines({"ACCESSION: R1", "CH$NAME: N", "CH$FORMULA: F",
                                     "CH$EXACT_MASS: 1", "CH$LINK: a", "CH$LINK: b", "CH$LINK: c",
                                     "PK$PEAK: m/z int. rel.int.", "1 2 3", "//"}));
    auto empty_peaks =
        d.write("s.txt", lines({"ACCESSION: S1", "CH$NAME: M", "CH$FORMULA: G", "CH$EXACT_MASS: 2",
                                "PK$PEAK: m/z int. rel.int.", "//"}));
    DataTable t = fileFormat({f, empty_peaks});
    ASSERT_EQ(t.rows(), 1u);
    EXPECT_EQ(row_texts(t, 0),
              (std::vector<std::string>{"R1", "N", "F", "1", "a", "1.0", "2.0", "3.0"}));
}

// Reading strips a leading byte-order mark and leaves out broken bytes. It ends lines at CR LF, a
// lone CR or LF, so the name line ends at its CR. The multibyte blank inside the peak line still
// separates the three fields.
TEST(TextRecords, ReadsUtf8LeavingOutBrokenBytesWithAnyLineEnding) {
    TempDir d;
    std::string bytes =
        "\xEF\xBB\xBF"
        "ACCESSION: U1\r\nCH$NAME: Caf\xC3\xA9 \xE9t\xE2\x82\r"
        "CH$FORMULA: C\nCH$EXACT_MASS: 3\r\nPK$PEAK: m/z int. rel.int.\r\n"
        "1\xC2\xA0"
        "2 3\r\n//";
    auto f = d.write("u.txt", bytes);
    DataTable t = fileFormat({f});
    EXPECT_EQ(table_texts(t),
              (Rows{kAlanineHeader, {"U1", "Caf\xC3\xA9 t", "C", "3", "1", "2", "3"}}));
}

// decode_utf8_lenient leaves out every byte that does not start a complete, valid sequence and
// keeps the rest in place. split_lines treats CR LF, CR and LF alike, keeps empty lines in the
// middle, and adds no empty line after a final line end.
TEST(TextRecords, DecodeUtf8Lenient) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\xEF\xBB\xBFx", "x"},
        {"a\xFF"
         "b",
         "ab"},
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},  // euro sign kept
        {"\xE2\x82"
         "A",
         "A"},                   // truncated sequence left out
        {"\xED\xA0\x80z", "z"},  // surrogate: lead and each byte left out
        {"\xC0\xAF", ""},        // overlong form
        {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
        {"\xF4\x90\x80\x80", ""},  // beyond U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode_utf8_lenient(c.in), c.out) << c.in;
    EXPECT_EQ(split_lines("a\r\nb\rc\n\nd"), (std::vector<std::string>{"a", "b", "c", "", "d"}));
    EXPECT_EQ(split_lines("a\n"), (std::vector<std::string>{"a"}));
}

TEST(TextRecords, ArbitraryBytesInLaterRecordsAreAbsorbed) {
    TempDir d;
    std::vector<std::string> files{d.write("a.txt", alanine_record())};
    // A fixed seed makes the sixty random files the same on every run, so a failure can be
    // reproduced.
    std::mt19937 rng(20240611);
    const std::vector<std::string> pieces = {
        "ACCESSION",    "CH$NAME",           ": ",  ":",    " ", "\t",   "\n",   "\r",   "\r\n",
        "//",           "PK$PEAK",           "1.5", "-2e3", "x", "\xff", "\xc3", "\xa9", "\xe2\x82",
        "\xef\xbb\xbf", std::string(1, '\0')};
    for (int f = 0; f < 60; ++f) {
        std::string bytes;
        for (int i = 0; i < 200; ++i)
            bytes += pieces[rng() % pieces.size()];
        files.push_back(d.write("r" + std::to_string(f) + ".txt", bytes));
    }
    // "a.txt" sorts before every "rN.txt", so the valid record still sets the header whatever the
    // random files hold. Reading them must not throw, and every row kept from them must have a
    // numeric m/z.
    DataTable t = fileFormat(files);
    EXPECT_EQ(t.names(), kAlanineHeader);
    ASSERT_GE(t.rows(), 2u);
    for (std::size_t r = 0; r < t.rows(); ++r)
        EXPECT_TRUE(t.column("PK$PEAK_m/z").number_at(r).has_value()) << r;
}

// Each message names the file and quotes the problem. With no existing path the message is "No
// record file". When both files are picked, "a.txt" sorts first, so its missing PK$PEAK line is
// reported. On its own, the file with CH$EXACT_MASS after the peak line gets a message quoting
// that key.
TEST(TextRecords, FailuresNameTheFileAndTheProblem) {
    TempDir d;
    auto no_peak = d.write("a.txt", lines({"ACCESSION: A", "CH$NAME: N", "CH$FORMULA: F",
                                           "CH$EXACT_MASS: 1", "1 2 3"}));
    auto late_mass =
        d.write("b.txt", lines({"ACCESSION: A", "CH$NAME: N", "CH$FORMULA: F",
                                "PK$PEAK: m/z int. rel.int.", "CH$EXACT_MASS: 1", "1 2 3"}));
    struct Case {
        std::vector<std::string> paths;
        std::vector<std::string> parts;  // texts the message holds
    };
    const Case cases[] = {
        {{}, {"No record file"}},
        {{d.file("missing.txt")}, {"No record file"}},
        {{no_peak, late_mass}, {no_peak, "\"PK$PEAK\""}},
        {{late_mass}, {late_mass, "\"CH$EXACT_MASS\""}},
    };
    for (const auto& c : cases) {
        const std::string m = build_error([&] { fileFormat(c.paths); });
        for (const auto& p : c.parts)
            EXPECT_NE(m.find(p), std::string::npos) << m;
    }
}

// A sheet holds 16,384 columns, and 20,000 keys exceed that at once in fileFormat.
TEST(TextRecords, MoreKeysThanASheetHoldsAreRefused) {
    TempDir d;
    std::vector<std::string> keys;
    for (int i = 0; i < 20000; ++i)
        keys.push_back("K" + std::to_string(i) + ": v");
    const std::string wide = d.write("wide.txt", lines(keys));
    EXPECT_EQ(build_error([&] { fileFormat({wide}); }),
              wide +
                  ": the record file has more keys than the 16,384 columns one workbook sheet "
                  "holds.");
    // The peak columns count too.
    keys.resize(16382);
    keys.push_back("PK$PEAK: m/z int. rel.int.");
    const std::string edge = d.write("edge.txt", lines(keys));
    EXPECT_EQ(build_error([&] { createHeader(edge); }),
              edge +
                  ": the record file has more keys than the 16,384 columns one workbook sheet "
                  "holds.");
    // Removing the last K line leaves 16,381 keys plus 3 peak columns, exactly 16,384, which fits.
    keys.erase(keys.end() - 2);
    EXPECT_EQ(createHeader(d.write("fits.txt", lines(keys))).keys.size(), 16384u);
}

TEST(TextRecords, RunningOutOfMemoryNamesTheFile) {
    if (!test::kMemoryCapWorks)
        GTEST_SKIP() << "the sanitizers do not throw when memory runs out";
    // Few bytes, many cells: every key's list is padded to the length of the peak list.
    TempDir d;
    std::vector<std::string> ls = {"ACCESSION: A", "CH$NAME: N", "CH$FORMULA: F",
                                   "CH$EXACT_MASS: 1"};
    for (int i = 0; i < 3000; ++i)
        ls.push_back("K" + std::to_string(i) + ": v");
    ls.push_back("PK$PEAK: m/z int. rel.int.");
    for (int i = 0; i < 10000; ++i)
        ls.push_back("1 2 3");
    const std::string f = d.write("big.txt", lines(ls));
    EXPECT_EQ(test::error_under_memory_cap(std::size_t(32) << 20, [&] { fileFormat({f}); }),
              "not enough memory to read " + f);
}

// add_relative_intensity appends PK$PEAK_int_rel, equal to rel_int divided by the highest rel_int
// of the same accession, times 100. For B1 the highest is 200, so 50 gives 25 and 200 gives 100.
// The "x" row keeps its place because its m/z is numeric. An empty table throws BuildError.
TEST(TextRecords, RelativeIntensityPerAccession) {
    TempDir d;
    auto a = d.write("a.txt", alanine_record("A1"));
    auto b = d.write("b.txt",
                     lines({"ACCESSION: B1", "CH$NAME: B", "CH$FORMULA: C", "CH$EXACT_MASS: 1",
                            "PK$PEAK: m/z int. rel.int.", "10 1 50", "11 1 200", "12 1 x", "//"}));
    auto c =
        d.write("c.txt", lines({"ACCESSION: C1", "CH$NAME: C", "CH$FORMULA: C", "CH$EXACT_MASS: 1",
                                "PK$PEAK: m/z int. rel.int.", "10 1 0", "//"}));
    DataTable t = add_relative_intensity(fileFormat({a, b, c}));
    ASSERT_EQ(t.names().back(), "PK$PEAK_int_rel");
    ASSERT_EQ(t.rows(), 6u);
    const Column& rel = t.column("PK$PEAK_int_rel");
    EXPECT_DOUBLE_EQ(*rel.number_at(0), 100.0);
    EXPECT_DOUBLE_EQ(*rel.number_at(1), 499.0 / 999.0 * 100.0);
    EXPECT_DOUBLE_EQ(*rel.number_at(2), 25.0);
    EXPECT_DOUBLE_EQ(*rel.number_at(3), 100.0);
    EXPECT_TRUE(rel.empty_at(4));  // "x": no number
    EXPECT_TRUE(rel.empty_at(5));  // highest value 0
    EXPECT_THROW(add_relative_intensity(DataTable{}), BuildError);
}

TEST(TextRecords, RealReSpectRecords) {
    const std::string dir = std::string(KELVA_FIXTURES) + "/respect/";
    // Given out of order; PM000301 (negative mode, four peaks) sorts first and gives the header.
    DataTable t = fileFormat({dir + "PM000304.txt", dir + "PM000301.txt", dir + "PM000302.txt"});
    const auto& names = t.names();
    ASSERT_GE(names.size(), 7u);
    EXPECT_EQ(names.front(), "ACCESSION");
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"PK$PEAK_m/z", "PK$PEAK_int", "PK$PEAK_rel_int"}));
    EXPECT_TRUE(t.has("AC$MASS_SPECTROMETRY"));
    // Rows 0 to 3 are PM000301's four peaks and row 4 starts PM000302, which shows the sorted
    // order carried through to the rows.
    EXPECT_EQ(value_text(t.cell(0, "ACCESSION")), "PM000301");
    EXPECT_EQ(value_text(t.cell(3, "ACCESSION")), "PM000301");
    EXPECT_EQ(value_text(t.cell(4, "ACCESSION")), "PM000302");
    EXPECT_EQ(value_text(t.cell(0, "CH$NAME")), "Chlorogenic acid");
    EXPECT_EQ(value_text(t.cell(3, "CH$FORMULA")), "C16H18O9");
    EXPECT_EQ(value_text(t.cell(2, "CH$EXACT_MASS")), "354.311");
    // Peak values come back as numbers in float columns, so m/z 135 prints as "135.0".
    EXPECT_EQ(value_text(t.cell(0, "PK$PEAK_m/z")), "135.0");
    EXPECT_EQ(value_text(t.cell(3, "PK$PEAK_int")), "100.0");
    EXPECT_EQ(value_text(t.cell(3, "PK$PEAK_rel_int")), "999.0");
    // Repeated key lines fill consecutive rows of the record.
    EXPECT_EQ(value_text(t.cell(1, "AC$MASS_SPECTROMETRY")), "ION_MODE NEGATIVE");
    EXPECT_EQ(value_text(t.cell(0, "MS$FOCUSED_ION")), "ION_TYPE [M-H]-");
    // The forward fill gives every row its accession and formula, and rows without a numeric m/z
    // are gone.
    for (std::size_t r = 0; r < t.rows(); ++r) {
        EXPECT_FALSE(t.column("ACCESSION").empty_at(r));
        EXPECT_FALSE(t.column("CH$FORMULA").empty_at(r));
        EXPECT_TRUE(t.column("PK$PEAK_m/z").number_at(r).has_value());
    }
}

// The library is built in one pass, without a table per record; it must be the table the record
// tables give when appended, coerced and stripped of rows without a peak.
TEST(TextRecords, OnePassBuildEqualsAppendingTheRecordTables) {
    const std::string head = "CH$NAME: N\nCH$FORMULA: F\nCH$EXACT_MASS: 1\n";
    const std::string peaks = "PK$PEAK: m/z int. rel.int.\n";
    struct Case {
        const char* what;
        std::vector<std::string> records;
    };
    // Each case targets a point where building in one pass could infer a different column kind, or
    // keep different rows, than building from whole tables.
    const std::vector<Case> cases = {
        {"numbers only in rows past the last peak make a column numeric and Float",
         {"ACCESSION: A\n" + head + "COMMENT: x\nCOMMENT: 7\nCOMMENT: 8\n" + peaks + "1 2 3\n//\n",
          "ACCESSION: B\n" + head + "COMMENT: y\n" + peaks + "4 5 6\n7 8 9\n//\n"}},
        {"integers past the last peak keep an all-integer column Integer",
         {"ACCESSION: A\n" + head + "COMMENT: 5\nCOMMENT: 7\n" + peaks + "1 2 3\n//\n",
          "ACCESSION: B\n" + head + "COMMENT: 6\n" + peaks + "4 5 6\n//\n"}},
        {"an m/z that is not a number drops its row once the column is numeric",
         {"ACCESSION: A\n" + head + peaks + "abc 2 3\n1.5 2 3\n//\n"}},
        {"no m/z that is a number: the column stays text",
         {"ACCESSION: A\n" + head + peaks + "abc 2 3\ndef 4 5\n//\n"}},
        {"records without peaks, a byte-order mark, stray bytes, CR LF and other blanks",
         {"ACCESSION: A\n" + head + "EXTRA: 5\n" + peaks + "//\n",
          "\xEF\xBB\xBF"
          "ACCESSION: B\r\nCH$NAME: \xFF\xFEO\r\nCH$FORMULA: G\r\n" +
              peaks +
              "  10\xC2\xA0"
              "11 12\r\n13 14\r\n//\r\n",
          "ACCESSION: C\n" + head + "UNKNOWN: 1\n" + peaks + "1 2 3 4\n//\n"}},
        {"no record has a peak", {"ACCESSION: A\n" + head + "COMMENT: 3\n" + peaks + "//\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        std::vector<std::string> files;
        for (std::size_t i = 0; i < c.records.size(); ++i)
            files.push_back(d.write("r" + std::to_string(i) + ".txt", c.records[i]));
        // The reference path: the header from the first file ("r0.txt", already first in byte
        // order), one splitFile table per record, then appending, coercing, and dropping rows with
        // an empty m/z.
        const Header h = createHeader(files.front());
        std::vector<DataTable> parts;
        for (const auto& f : files)
            parts.push_back(splitFile(f, h.keys));
        const DataTable expected = drop_empty_rows(to_numeric(append_all(parts)), "PK$PEAK_m/z");
        const DataTable t = fileFormat(files);
        // Labels and each column's kind are compared as well as texts, because two tables can
        // print alike yet differ in inferred type.
        EXPECT_EQ(table_texts(t), table_texts(expected));
        EXPECT_EQ(t.labels(), expected.labels());
        ASSERT_EQ(t.cols(), expected.cols());
        for (std::size_t i = 0; i < t.cols(); ++i)
            EXPECT_EQ(t.column(i).kind(), expected.column(i).kind()) << t.names()[i];
    }
}

}  // namespace
}  // namespace kelva::library::text
