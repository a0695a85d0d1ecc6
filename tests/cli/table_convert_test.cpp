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

std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs kelva-cli table-convert with the arguments; returns its exit code (stderr kept in `d`).
int convert(const TempDir& d, const std::vector<std::string>& args) {
    std::string cmd = shell_quoted(KELVA_CLI) + " table-convert";
    for (const auto& a : args)
        cmd += " " + shell_quoted(a);
    cmd += " >" + shell_quoted(d.file("stdout")) + " 2>" + shell_quoted(d.file("stderr"));
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

const char* const kCsv =
    "id,name,mz,note\r\n"
    "1,\"a,b\",180.0634,\r\n"
    "2,tab\there,0.00001,\"say \"\"x\"\"\"\r\n"
    "3,\"two\r\nlines\",20.0,NA\r\n";

TEST(TableConvertCli, CsvToTsvAndBack) {
    TempDir d;
    const std::string in = d.write("in.csv", kCsv);
    ASSERT_EQ(convert(d, {in, d.file("out.tsv")}), 0) << test::read_file(d.file("stderr"));
    EXPECT_EQ(test::read_file(d.file("out.tsv")),
              "id\tname\tmz\tnote\r\n"
              "1\ta,b\t180.0634\t\r\n"
              "2\t\"tab\there\"\t1e-05\t\"say \"\"x\"\"\"\r\n"
              "3\t\"two\r\nlines\"\t20.0\t\r\n");
    ASSERT_EQ(convert(d, {d.file("out.tsv"), d.file("back.csv")}), 0);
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
    EXPECT_EQ(test::read_file(d.file("back.csv")), format_csv(read_csv(in)));
}

TEST(TableConvertCli, UsageAndFailures) {
    TempDir d;
    const std::string in = d.write("in.csv", kCsv);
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
