/*
 * Runs kelva-cli table-convert as a child process on files in a temporary folder and checks the
 * files and error text it leaves. convert quotes each word for /bin/sh and sends stdout and stderr
 * to files in the folder, so a test reads stderr right after the call it belongs to, before the
 * next call overwrites it. The cases cover CSV, tab-separated and workbook round trips, the
 * progress line, and the exit codes 2 for usage errors and 1 for failed conversions.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.hpp"
#include "table/csv.hpp"
#include "table/workbook.hpp"

namespace kelva {
namespace {

using test::TempDir;

// Wraps s in single quotes so the shell passes it as one word; each quote inside becomes '\''
// (close, escaped quote, reopen), so it's turns into 'it'\''s'.
std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs kelva-cli table-convert with the arguments, the environment variable assignments of
// `env` (shell words "NAME=value ...") before it; returns its exit code (stderr kept in `d`).
int convert(const TempDir& d, const std::vector<std::string>& args, const std::string& env = "") {
    // The assignments come before the program, so the shell sets them for this one command only;
    // with an empty env the leading space does nothing.
    std::string cmd = env + " " + shell_quoted(KELVA_CLI) + " table-convert";
    for (const auto& a : args)
        cmd += " " + shell_quoted(a);
    cmd += " >" + shell_quoted(d.file("stdout")) + " 2>" + shell_quoted(d.file("stderr"));
    const int rc = std::system(cmd.c_str());
    // A child ended by a signal has no exit status and gives -1, which no test expects.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// A comma inside quotes, an unquoted tab, doubled quotes, a CR LF inside quotes, a tiny number and
// an NA.
const char* const kCsv =
    "id,name,mz,note\r\n"
    "1,\"a,b\",180.0634,\r\n"
    "2,tab\there,0.00001,\"say \"\"x\"\"\"\r\n"
    "3,\"two\r\nlines\",20.0,NA\r\n";

TEST(TableConvertCli, CsvToTsvAndBack) {
    TempDir d;
    const std::string in = d.write("in.csv", kCsv);
    ASSERT_EQ(convert(d, {in, d.file("out.tsv")}), 0) << test::read_file(d.file("stderr"));
    // In tab-separated form the comma field needs no quotes but the tab field does, 0.00001
    // becomes 1e-05, NA becomes an empty field and 20.0 keeps its zero.
    EXPECT_EQ(test::read_file(d.file("out.tsv")),
              "id\tname\tmz\tnote\r\n"
              "1\ta,b\t180.0634\t\r\n"
              "2\t\"tab\there\"\t1e-05\t\"say \"\"x\"\"\"\r\n"
              "3\t\"two\r\nlines\"\t20.0\t\r\n");
    ASSERT_EQ(convert(d, {d.file("out.tsv"), d.file("back.csv")}), 0);
    // Going back restores neither 0.00001 nor NA, so back.csv differs from kCsv in just those two
    // fields.
    EXPECT_EQ(test::read_file(d.file("back.csv")),
              "id,name,mz,note\r\n"
              "1,\"a,b\",180.0634,\r\n"
              "2,tab\there,1e-05,\"say \"\"x\"\"\"\r\n"
              "3,\"two\r\nlines\",20.0,\r\n");
    // .txt is tab-separated too; upper-case extensions count.
    ASSERT_EQ(convert(d, {d.file("out.tsv"), d.file("OUT.TXT")}), 0);
    EXPECT_EQ(test::read_file(d.file("OUT.TXT")), test::read_file(d.file("out.tsv")));
}

TEST(TableConvertCli, XlsxRoundTrip) {
    TempDir d;
    const std::string in = d.write("in.csv",
                                   "id,name,mz,note\r\n"
                                   "1,\"a,b\",180.0634,\r\n"
                                   "2,\"two\nlines\",0.00001,\"say \"\"x\"\"\"\r\n"
                                   "3,\xCE\xBC,-inf,NA\r\n");
    ASSERT_EQ(convert(d, {in, d.file("t.xlsx")}), 0) << test::read_file(d.file("stderr"));
    // A workbook is told by its content, whatever its name.
    std::filesystem::rename(d.file("t.xlsx"), d.file("t_no_extension"));
    ASSERT_EQ(convert(d, {d.file("t_no_extension"), d.file("back.csv")}), 0)
        << test::read_file(d.file("stderr"));
    // The expectation is the library's own parse and format of the input, not its raw text.
    EXPECT_EQ(test::read_file(d.file("back.csv")), format_csv(read_csv(in)));
}

// The rows read so far go to stderr for an input over the size bound (100 MB, lowered here
// through KELVA_PROGRESS_FROM_BYTES), on lines of their own when stderr is a file; the output is
// the same with and without them.
TEST(TableConvertCli, ProgressLineForLargeInputsOnly) {
    TempDir d;
    const std::string csv = d.write("in.csv", kCsv);
    ASSERT_EQ(convert(d, {csv, d.file("t.xlsx")}), 0);
    ASSERT_EQ(convert(d, {csv, d.file("plain.csv")}), 0);
    ASSERT_EQ(convert(d, {d.file("t.xlsx"), d.file("plain_x.csv")}), 0);
    const std::string csv_size = std::to_string(std::filesystem::file_size(csv));
    struct Case {
        std::string in, env, err;
    };
    // A bound equal to the size prints nothing and one byte less prints the line, so the line
    // appears only when the size exceeds the bound; an unreadable bound such as few falls back to
    // the default.
    const Case cases[] = {
        {csv, "", ""},
        {csv, "KELVA_PROGRESS_FROM_BYTES=0", "read 3 rows\n"},
        {csv, "KELVA_PROGRESS_FROM_BYTES=" + csv_size, ""},
        {csv, "KELVA_PROGRESS_FROM_BYTES=" + std::to_string(std::stoul(csv_size) - 1),
         "read 3 rows\n"},
        {csv, "KELVA_PROGRESS_FROM_BYTES=few", ""},
        {d.file("t.xlsx"), "", ""},
        {d.file("t.xlsx"), "KELVA_PROGRESS_FROM_BYTES=1", "read 3 rows\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in + " " + c.env);
        ASSERT_EQ(convert(d, {c.in, d.file("out.csv")}, c.env), 0);
        EXPECT_EQ(test::read_file(d.file("stderr")), c.err);
        EXPECT_EQ(test::read_file(d.file("out.csv")),
                  test::read_file(d.file(c.in == csv ? "plain.csv" : "plain_x.csv")));
    }
    // One row.
    const std::string one = d.write("one.csv", "a\n1\n");
    ASSERT_EQ(convert(d, {one, d.file("one.tsv")}, "KELVA_PROGRESS_FROM_BYTES=0"), 0);
    EXPECT_EQ(test::read_file(d.file("stderr")), "read 1 row\n");
}

TEST(TableConvertCli, UsageAndFailures) {
    TempDir d;
    const std::string in = d.write("in.csv", kCsv);
    // Usage errors give 2: one argument, a third argument, or an output extension that is not
    // handled, in which case no output file is left.
    EXPECT_EQ(convert(d, {in}), 2);
    EXPECT_EQ(convert(d, {in, d.file("out.csv"), "extra"}), 2);
    EXPECT_EQ(convert(d, {in, d.file("out.json")}), 2);
    EXPECT_FALSE(std::filesystem::exists(d.file("out.json")));

    EXPECT_EQ(convert(d, {d.file("missing.csv"), d.file("out.csv")}), 1);
    EXPECT_NE(test::read_file(d.file("stderr")).find("missing.csv"), std::string::npos);

    const std::string bad = d.write("bad.csv", "a,b\n1,2\n3,4,5\n");
    EXPECT_EQ(convert(d, {bad, d.file("out.csv")}), 1);
    EXPECT_NE(test::read_file(d.file("stderr")).find("line 3"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(d.file("out.csv")));

    const std::string junk = d.write("junk.bin", "not a workbook at all");
    EXPECT_EQ(convert(d, {junk, d.file("out.csv")}), 1);
    EXPECT_NE(test::read_file(d.file("stderr")).find("junk.bin"), std::string::npos);
}

}  // namespace
}  // namespace kelva
