#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/atomic_file.hpp"
#include "support/error_of.hpp"
#include "support/memory_cap.hpp"
#include "support/temp_dir.hpp"
#include "table/csv.hpp"
#include "table/csv_internal.hpp"
#include "table/file_text.hpp"
#include "table/number_text.hpp"

namespace kelva {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::string kinds(const DataTable& t) {
    std::string s;
    for (std::size_t c = 0; c < t.cols(); ++c) {
        switch (t.column(c).kind()) {
            case ColumnKind::Integer:
                s += 'I';
                break;
            case ColumnKind::Float:
                s += 'F';
                break;
            case ColumnKind::Text:
                s += 'T';
                break;
        }
    }
    return s;
}

// Another program may truncate or rewrite the file while we read it: the text read stays valid
// (a memory-mapped file that shrinks would end the process with SIGBUS at the next access).
TEST(CsvRead, FileThatShrinksAfterReadingKeepsWhatWasRead) {
    test::TempDir dir;
    std::string content = "a,b\n";
    for (int i = 0; i < 20000; ++i)
        content += std::to_string(i) + ",x\n";
    const std::string path = dir.write("shrinking.csv", content);
    const FileText text(path);
    std::filesystem::resize_file(path, 0);
    EXPECT_EQ(text.text(), content);
    EXPECT_EQ(parse_csv(text.text(), ',', path).rows(), 20000u);
}

TEST(CsvRead, KindsAndValues) {
    DataTable t = parse_csv("n,x,s,e,m\n1,2.5,abc,,7\n-3,4,007,NA,8.0\n", ',', "in.csv");
    EXPECT_EQ(t.names(), (std::vector<std::string>{"n", "x", "s", "e", "m"}));
    EXPECT_EQ(kinds(t), "IFTFF");
    EXPECT_EQ(t.column("n").ints(), (std::vector<std::int64_t>{1, -3}));
    EXPECT_EQ(t.column("x").doubles(), (std::vector<double>{2.5, 4.0}));
    // Text columns keep the text as written.
    EXPECT_EQ(t.cell(1, "s"), Value{std::string("007")});
    EXPECT_TRUE(t.column("e").empty_at(0));
    EXPECT_TRUE(t.column("e").empty_at(1));
    EXPECT_EQ(t.column("m").doubles(), (std::vector<double>{7.0, 8.0}));
    EXPECT_EQ(t.labels(), (std::vector<std::int64_t>{0, 1}));
}

TEST(CsvRead, NotAvailableMarkersReadAsEmpty) {
    for (const char* m : {"",     "#N/A",   "#N/A N/A", "#NA",  "-1.#IND", "-1.#QNAN", "-NaN",
                          "-nan", "1.#IND", "1.#QNAN",  "<NA>", "N/A",     "NA",       "NULL",
                          "NaN",  "n/a",    "nan",      "null", "\"NA\"",  "\"\""}) {
        DataTable t = parse_csv(std::string("a,b\n1,x\n") + m + ",y\n", ',', "m.csv");
        EXPECT_EQ(kinds(t), "FT") << m;
        EXPECT_TRUE(t.column("a").empty_at(1)) << m;
    }
    // Near misses stay text.
    for (const char* m : {"na", " NA", "None", "NA "}) {
        DataTable t = parse_csv(std::string("a\n1\n") + m + "\n", ',', "m.csv");
        EXPECT_EQ(kinds(t), "T") << m;
        EXPECT_EQ(t.cell(1, "a"), Value{std::string(m)}) << m;
    }
}

TEST(CsvRead, QuotingLineEndsAndBlankLines) {
    struct Case {
        std::string text;
        std::string expected;  // the table written back as CSV
    };
    const Case cases[] = {
        {"a,b\n\"x,y\",\"say \"\"hi\"\"\"\n", "a,b\r\n\"x,y\",\"say \"\"hi\"\"\"\r\n"},
        {"a,b\r\n\"l1\r\nl2\",2\r\n", "a,b\r\n\"l1\r\nl2\",2\r\n"},
        {"a,b\n\"ab\"c,2\n", "a,b\r\nabc,2\r\n"},
        {"a,b\n\"\"\"\",2\n", "a,b\r\n\"\"\"\",2\r\n"},
        {"a,b\rx,1\ry,2", "a,b\r\nx,1\r\ny,2\r\n"},
        {"\n\n  \na,b\n\nx,1\n   \n\t\ny,2\n\n", "a,b\r\nx,1\r\ny,2\r\n"},
        {"a,b\nx\ny,2\n", "a,b\r\nx,\r\ny,2.0\r\n"},  // fewer fields: empty cells
        {"a,b\n,\n", "a,b\r\n,\r\n"},                 // a row of empty fields is kept
        {"\xEF\xBB\xBFname,v\nx,1\n", "name,v\r\nx,1\r\n"},
        {"a,b\nm\"id,1\n", "a,b\r\n\"m\"\"id\",1\r\n"},  // a quote inside a field is text
        {"a,a,a.1,,a,b\n1,2,3,4,5,6\n", "a,a.1,a.1.1,Unnamed: 3,a.2,b\r\n1,2,3,4,5,6\r\n"},
        {"\"x,1\",\"\"\n1,2\n", "\"x,1\",Unnamed: 1\r\n1,2\r\n"},
        {"h\n", "h\r\n"},
        {"é,ü\nμ,文\n", "é,ü\r\nμ,文\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_csv(parse_csv(c.text, ',', "q.csv")), c.expected) << c.text;
    }
}

TEST(CsvRead, TextAfterNumbersKeepsTheEarlierCellsAsWritten) {
    DataTable t = parse_csv("a,b\n1.50,1\n007,\"2\"\nNA,3\n\"x,y\",\n", ',', "late.csv");
    EXPECT_EQ(kinds(t), "TF");
    EXPECT_EQ(
        t.column("a").to_values(),
        (std::vector<Value>{std::string("1.50"), std::string("007"), Value{}, std::string("x,y")}));
}

TEST(CsvRead, RepeatedNamesInOrder) {
    DataTable t = parse_csv("Blank,Blank,Blank\n1,2,3\n", ',', "b.csv");
    EXPECT_EQ(t.names(), (std::vector<std::string>{"Blank", "Blank.1", "Blank.2"}));
}

TEST(CsvRead, TabSeparated) {
    DataTable t = parse_csv("a\tb c\n1,5\t2\n\t\n", '\t', "t.txt");
    EXPECT_EQ(t.names(), (std::vector<std::string>{"a", "b c"}));
    ASSERT_EQ(t.rows(), 2u);  // a line of one tab is a row of empty fields
    EXPECT_EQ(t.cell(0, "a"), Value{std::string("1,5")});
    EXPECT_TRUE(t.column("b c").empty_at(1));
}

TEST(CsvRead, Errors) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"a,b\n1,2\n3,4,5\n", "\"bad.csv\" line 3: the row has more fields"},
        {"a,b\n1,2\n\n3,\"4\n5\n", "\"bad.csv\" line 4: a quoted field is not closed"},
        {"a,b\n1,\"x\"\"\n", "\"bad.csv\" line 2: a quoted field is not closed"},
        {"a,b\n1,2\n3,\xFF\n", "\"bad.csv\" line 3: the text is not valid UTF-8"},
        {"a,b\n\"x\ny\"\n3,\xC3\x28\n", "\"bad.csv\" line 4: the text is not valid UTF-8"},
        {"a\n\xED\xA0\x80\n", "\"bad.csv\" line 2: the text is not valid UTF-8"},  // surrogate
        {"a\n\xC0\xAF\n", "\"bad.csv\" line 2: the text is not valid UTF-8"},      // overlong
        {"a\n\xE2\x82", "\"bad.csv\" line 2: the text is not valid UTF-8"},        // cut short
        {"", "\"bad.csv\": no column names (the file is empty)"},
        {"\r\n  \n\n", "\"bad.csv\": no column names (the file is empty)"},
    };
    for (const Case& c : cases) {
        const std::string msg = test::error_of([&] { parse_csv(c.text, ',', "bad.csv"); });
        EXPECT_EQ(msg.substr(0, c.message.size()), c.message) << msg;
    }
}

TEST(CsvFile, MissingFileAndRoundTrip) {
    test::TempDir dir;
    const std::string missing = dir.file("nope.csv");
    EXPECT_NE(test::error_of([&] { read_csv(missing); }).find(missing), std::string::npos);

    const std::string empty = dir.write("empty.csv", "");
    EXPECT_EQ(test::error_of([&] { read_csv(empty); }),
              "\"" + empty + "\": no column names (the file is empty)");

    DataTable t = DataTable::from_columns(
        {"id", "mz", "name"},
        {Column::integers({1, 2, 3}), Column::floats({20.0, 180.0634, 0.00001}),
         Column::texts({std::string("a,b"), Value{}, std::string("x\"y")})});
    const std::string path = dir.file("out.csv");
    write_csv(t, path);
    EXPECT_EQ(test::read_file(path),
              "id,mz,name\r\n1,20.0,\"a,b\"\r\n2,180.0634,\r\n3,1e-05,\"x\"\"y\"\r\n");
    DataTable back = read_csv(path);
    EXPECT_EQ(kinds(back), "IFT");
    EXPECT_EQ(format_csv(back), format_csv(t));

    write_csv(t, dir.file("out.tsv"), '\t');
    EXPECT_EQ(test::read_file(dir.file("out.tsv")),
              "id\tmz\tname\r\n1\t20.0\ta,b\r\n2\t180.0634\t\r\n3\t1e-05\t\"x\"\"y\"\r\n");
    EXPECT_EQ(format_csv(read_csv(dir.file("out.tsv"), '\t')), format_csv(t));

    // A folder that does not exist: an error naming the file, and nothing written.
    const std::string bad = dir.file("no/such/folder/out.csv");
    EXPECT_NE(test::error_of([&] { write_csv(t, bad); }).find("out.csv"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(bad));
}

// A stream that fails part way gives the system's reason, keeps the earlier file and leaves no
// temporary file. A file size limit makes the write fail for root as well.
TEST(CsvWrite, FailedWriteGivesTheSystemsReason) {
    test::TempDir dir;
    const std::string path = dir.write("out.csv", "earlier");
    std::vector<std::int64_t> many(5000, 123456789);
    DataTable t = DataTable::from_columns({"n"}, {Column::integers(many)});

    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string msg = test::error_of([&] { write_csv(t, path); });
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(msg, "Cannot write \"" + path + "\": File too large");
    EXPECT_EQ(test::read_file(path), "earlier");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(CsvWrite, NumbersEmptiesAndQuoting) {
    DataTable t = DataTable::from_columns(
        {"f", "t", "q\"h"},
        {Column::floats({kInf, -kInf, kNaN, 1e16}),
         Column::texts({std::int64_t{5}, 2.0, Value{}, std::string("l1\nl2")}),
         Column::texts({std::string("a\rb"), std::string("tab\there"), kNaN, std::string(" s")})});
    EXPECT_EQ(format_csv(t),
              "f,t,\"q\"\"h\"\r\n"
              "inf,5,\"a\rb\"\r\n"
              "-inf,2.0,tab\there\r\n"
              ",,\r\n"
              "1e+16,\"l1\nl2\", s\r\n");
    EXPECT_EQ(format_csv(t, '\t'),
              "f\tt\t\"q\"\"h\"\r\n"
              "inf\t5\t\"a\rb\"\r\n"
              "-inf\t2.0\t\"tab\there\"\r\n"
              "\t\t\r\n"
              "1e+16\t\"l1\nl2\"\t s\r\n");

    // One column: an empty cell is written "" so that the row does not read back as a blank line.
    DataTable one = DataTable::from_columns({"v"}, {Column::floats({1.0, kNaN, 3.0})});
    EXPECT_EQ(format_csv(one), "v\r\n1.0\r\n\"\"\r\n3.0\r\n");
    DataTable back = parse_csv(format_csv(one), ',', "one.csv");
    ASSERT_EQ(back.rows(), 3u);
    EXPECT_TRUE(back.column("v").empty_at(1));

    // A first column named by a byte-order mark (read from a later line of a file) must survive
    // the round trip: unquoted it would be dropped as the file's own mark.
    const std::string bom = "\xEF\xBB\xBF";
    DataTable marked = DataTable::from_columns(
        {bom, "b"}, {Column::texts({std::string("x")}), Column::integers({1})});
    DataTable again = parse_csv(format_csv(marked), ',', "bom.csv");
    EXPECT_EQ(again.names(), (std::vector<std::string>{bom, "b"}));
    EXPECT_EQ(again.rows(), 1u);
}

// A table large enough to be formatted in blocks on several threads comes out in row order,
// and the same bytes land in the file.
TEST(CsvWrite, LargeTableInRowOrder) {
    const std::size_t n = 200003;
    std::vector<std::int64_t> ids(n);
    ColumnBuilder texts;
    std::string expected = "id,t\r\n";
    for (std::size_t i = 0; i < n; ++i) {
        ids[i] = static_cast<std::int64_t>(i);
        const std::string t = i % 7 == 0 ? "q,\"" + std::to_string(i) : "r" + std::to_string(i);
        texts.push_text(t);
        expected += std::to_string(i) + "," +
                    (i % 7 == 0 ? "\"q,\"\"" + std::to_string(i) + "\"" : t) + "\r\n";
    }
    const DataTable t =
        DataTable::from_columns({"id", "t"}, {Column::integers(std::move(ids)), texts.texts()});
    EXPECT_EQ(format_csv(t), expected);
    test::TempDir dir;
    const std::string path = dir.file("large.csv");
    write_csv(t, path, ',');
    EXPECT_EQ(read_text_file(path), expected);
}

TEST(CsvLocale, SameBytesUnderAGermanLocale) {
    const std::string text = "a,b,c\n1.5,2,x\n-0.00001,1e16,\"y,z\"\n180.0634,,q\n";
    const std::string before = format_csv(parse_csv(text, ',', "l.csv"));
    const auto parsed_before = parse_number("3.25");
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    const std::string after = format_csv(parse_csv(text, ',', "l.csv"));
    const auto parsed_after = parse_number("3.25");
    const std::string num = number_text(1234.5);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(before, after);
    EXPECT_EQ(before, "a,b,c\r\n1.5,2.0,x\r\n-1e-05,1e+16,\"y,z\"\r\n180.0634,,q\r\n");
    EXPECT_EQ(parsed_before, parsed_after);
    EXPECT_EQ(num, "1234.5");
}

// Texts read in several parallel stretches (small stretches here) give the same table as read
// in one go, including a quoted field with line breaks across a cut, kinds that differ between
// stretches, and errors late in the text.
TEST(CsvRead, TextsReadInStretches) {
    const csv_detail::ParallelLimits stretches{.min_part = 4096, .max_parts = 4};
    const csv_detail::ParallelLimits one_go{.min_part = std::size_t{1} << 40, .max_parts = 4};
    const std::size_t rows = 3000;  // about 40 kB
    std::string text = "id,num,mixed,note\n";
    for (std::size_t i = 0; i < rows; ++i) {
        text += std::to_string(i);
        text += ',';
        text += std::to_string(i % 1000);
        text += i + 1 == rows ? ",x" : (i == rows / 2 ? ",2.5" : ",7");
        text += i % 250 == 0 ? ",\"a,\nb\"\n" : ",n\n";
    }
    std::size_t parts = 0;
    DataTable t = csv_detail::parse_csv_parts(text, ',', "big.csv", stretches, &parts);
    EXPECT_EQ(parts, 4u);
    ASSERT_EQ(t.rows(), rows);
    EXPECT_EQ(kinds(t), "IITT");
    EXPECT_EQ(t.column("id").ints()[rows - 1], static_cast<std::int64_t>(rows - 1));
    EXPECT_EQ(t.cell(0, "mixed"), Value{std::string("7")});
    EXPECT_EQ(t.cell(rows / 2, "mixed"), Value{std::string("2.5")});
    EXPECT_EQ(t.cell(rows - 1, "mixed"), Value{std::string("x")});
    EXPECT_EQ(t.cell(1500, "note"), Value{std::string("a,\nb")});
    std::size_t whole_parts = 0;
    const DataTable whole = csv_detail::parse_csv_parts(text, ',', "big.csv", one_go, &whole_parts);
    EXPECT_EQ(whole_parts, 1u);
    EXPECT_EQ(format_csv(t), format_csv(whole));

    // One quoted field of many lines around the middle: cuts land inside it, and the text is
    // read again in one go.
    std::string quoted = "k,v\n";
    for (int i = 0; i < 500; ++i)
        quoted += "1,abcdefghijklmnopqrstuvwxyz\n";
    quoted += "2,\"";
    for (int i = 0; i < 1000; ++i)
        quoted += "line,with \"\"quotes\"\"\n";
    quoted += "\"\n";
    for (int i = 0; i < 500; ++i)
        quoted += "3,abcdefghijklmnopqrstuvwxyz\n";
    DataTable q = csv_detail::parse_csv_parts(quoted, ',', "quoted.csv", stretches, &parts);
    EXPECT_EQ(parts, 1u);
    ASSERT_EQ(q.rows(), 1001u);
    EXPECT_EQ(kinds(q), "IT");
    const std::string big = std::get<std::string>(q.cell(500, "v"));
    EXPECT_EQ(big.size(), 1000u * 19);
    EXPECT_EQ(big.substr(0, 20), "line,with \"quotes\"\nl");
    EXPECT_EQ(q.cell(1000, "k"), Value{std::int64_t{3}});

    // An error late in the text names its line.
    text.insert(text.size() - 3, ",9");
    const std::string msg = test::error_of(
        [&] { csv_detail::parse_csv_parts(text, ',', "big.csv", stretches, &parts); });
    EXPECT_EQ(msg,
              "\"big.csv\" line 3013: the row has more fields than the 4 column names of "
              "the header");
}

// The counts a read passes to its progress callback, checking that each call comes on the
// thread that called the reader.
struct ProgressLog {
    std::vector<std::uint64_t> counts;
    bool on_caller = true;
    RowProgress callback() {
        const std::thread::id caller = std::this_thread::get_id();
        return [this, caller](std::uint64_t rows) {
            on_caller = on_caller && std::this_thread::get_id() == caller;
            counts.push_back(rows);
        };
    }
    bool rising() const {
        return std::adjacent_find(counts.begin(), counts.end(), std::greater_equal<>()) ==
               counts.end();
    }
};

// The progress of a read: increasing counts that end in the row count, whichever way the text
// is read; a text read in one go reports every RowCounter::kStep rows.
TEST(CsvRead, ProgressCountsEndInTheRowCount) {
    constexpr std::uint64_t step = table_detail::RowCounter::kStep;
    const std::size_t rows = 3 * step + 1000;
    std::string text = "id,x\n";
    for (std::size_t i = 0; i < rows; ++i)
        text += std::to_string(i) + (i % 3 ? ",1\n" : ",\n");
    const csv_detail::ParallelLimits stretches{.min_part = 4096, .max_parts = 4};
    // A quoted field with many line breaks: cuts land in it and the text is read again.
    std::string quoted = "k,v\n";
    for (int i = 0; i < 20000; ++i)
        quoted += "1,abcdefghij\n";
    quoted += "2,\"" + std::string(30000, '\n') + "\"\n";
    for (int i = 0; i < 20000; ++i)
        quoted += "3,abcdefghij\n";

    struct Case {
        const char* what;
        std::string text;
        csv_detail::ParallelLimits limits;
        std::size_t parts;
        std::uint64_t rows;
        bool rising;  // false: the last count may correct those of an abandoned parallel read
    };
    const Case cases[] = {
        {"one go", text, {}, 1, rows, true},
        {"stretches", text, stretches, 4, rows, true},
        {"stretches read again", quoted, stretches, 1, 40001, false},
        {"three rows", "a\n1\n\n2\n3", {}, 1, 3, true},
        {"header only", "a,b\r\n", {}, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgressLog log;
        std::size_t parts = 0;
        const DataTable t =
            csv_detail::parse_csv_parts(c.text, ',', "p.csv", c.limits, &parts, log.callback());
        ASSERT_EQ(t.rows(), c.rows);
        EXPECT_EQ(parts, c.parts);
        ASSERT_FALSE(log.counts.empty());
        EXPECT_EQ(log.counts.back(), c.rows);
        EXPECT_TRUE(log.on_caller);
        if (c.rising) {
            EXPECT_TRUE(log.rising());
        }
    }
    // Read in one go: a count every step rows, then the total, each once.
    ProgressLog log;
    EXPECT_EQ(parse_csv(text, ',', "p.csv", log.callback()).rows(), rows);
    EXPECT_EQ(log.counts, (std::vector<std::uint64_t>{step, 2 * step, 3 * step, rows}));

    // From a file, tab-separated.
    test::TempDir dir;
    const std::string path = dir.write("p.tsv", "a\tb\n1\tx\n2\ty\n");
    ProgressLog file_log;
    EXPECT_EQ(read_csv(path, '\t', file_log.callback()).rows(), 2u);
    EXPECT_EQ(file_log.counts, (std::vector<std::uint64_t>{2}));
}

// A header of n names "c0,c1,...".
std::string header_of(std::size_t n) {
    std::string h;
    for (std::size_t i = 0; i < n; ++i)
        h += (i ? ",c" : "c") + std::to_string(i);
    return h + "\n";
}

std::string many_lines(int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += "1\n";
    return out;
}

TEST(CsvRead, HostileFieldsAndHeadersAreRefused) {
    const std::string over(32768, 'a');
    std::string smiles;
    for (int i = 0; i < 16384; ++i)
        smiles += "\xF0\x9F\x98\x80";  // two UTF-16 units each
    std::string quotes;
    for (int i = 0; i < 32768; ++i)
        quotes += "\"\"";
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"a,b\n1,2\n3," + over + "\n",
         "\"bad.csv\" line 3: a field holds more than 32,767 characters"},
        {"a," + over + "\n1,2\n", "\"bad.csv\" line 1: a field holds more than 32,767 characters"},
        {"a,b\n1,\"x\ny\n" + over + "\"\n",
         "\"bad.csv\" line 2: a field holds more than 32,767 characters"},
        {"a,b\n1,\"" + quotes + "\"\n",
         "\"bad.csv\" line 2: a field holds more than 32,767 characters"},
        {"a,b\n" + smiles + ",2\n",
         "\"bad.csv\" line 2: a field holds more than 32,767 characters"},
        {header_of(16385) + "1\n2\n",
         "\"bad.csv\" line 1: the header has more than 16,384 column names"},
        // 200 kB of names and one-field lines that would pad out to 819 million cells.
        {header_of(16384) + many_lines(50000),
         "\"bad.csv\": the table is too large to be read (16384 columns and up to 50001 lines, "
         "more than 134217728 cells)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::error_of([&] { parse_csv(c.text, ',', "bad.csv"); }), c.message);
}

TEST(CsvRead, FullLengthFieldsAndTheWidestHeaderAreRead) {
    const std::string full(32767, 'a');
    DataTable t = parse_csv("a\n\"" + full + "\"\n", ',', "ok.csv");
    EXPECT_EQ(t.cell(0, "a"), Value{full});
    DataTable wide = parse_csv(header_of(16384) + "1\n", ',', "ok.csv");
    EXPECT_EQ(wide.cols(), 16384u);
    EXPECT_EQ(wide.rows(), 1u);
}

TEST(CsvRead, OverlongFieldInALaterStretchNamesItsLine) {
    const csv_detail::ParallelLimits stretches{.min_part = 4096, .max_parts = 4};
    std::string text = "k,v\n";
    for (int i = 0; i < 3000; ++i)
        text += std::to_string(i) + ",x\n";
    text += "1," + std::string(32768, 'b') + "\n";
    std::size_t parts = 0;
    const std::string msg = test::error_of(
        [&] { csv_detail::parse_csv_parts(text, ',', "big.csv", stretches, &parts); });
    EXPECT_EQ(msg, "\"big.csv\" line 3002: a field holds more than 32,767 characters");
}

}  // namespace
}  // namespace kelva

namespace kelva {
namespace {

TEST(CsvFile, RunningOutOfMemoryNamesTheFile) {
    if (!test::kMemoryCapWorks)
        GTEST_SKIP() << "the sanitizers do not throw when memory runs out";
    // Few bytes, many cells: every short row is padded to the full width of the header.
    test::TempDir dir;
    std::string text = header_of(16384);
    for (int i = 0; i < 2000; ++i)
        text += "1\n";
    const std::string path = dir.write("wide.csv", text);
    EXPECT_EQ(test::error_under_memory_cap(std::size_t(32) << 20, [&] { read_csv(path); }),
              "not enough memory to read \"" + path + "\"");
    EXPECT_EQ(test::error_under_memory_cap(std::size_t(32) << 20, [&] { read_csv(path + ".x"); }),
              "File not found: \"" + path + ".x\"");
}

}  // namespace
}  // namespace kelva
