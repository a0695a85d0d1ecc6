/*
 * Runs kelva-cli library-from-text on shared record files and checks that the workbook it writes
 * reads back as the same cell texts as the table from library::text::fileFormat, with and without
 * the relative-intensity column; then checks its usage and failure exit codes and messages.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "library/text_builder.hpp"
#include "support/temp_dir.hpp"
#include "table/number_text.hpp"
#include "table/workbook.hpp"

namespace kelva {
namespace {

using test::TempDir;

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs kelva-cli with the arguments; returns its exit code. Output goes to files in `d`.
int cli(const TempDir& d, const std::vector<std::string>& args) {
    std::string cmd = quoted(KELVA_CLI);
    for (const auto& a : args)
        cmd += " " + quoted(a);
    cmd += " >" + quoted(d.file("stdout")) + " 2>" + quoted(d.file("stderr"));
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Gives the header row followed by each row's value_text strings, so two tables compare by the
// text of their cells rather than by their stored types.
std::vector<std::vector<std::string>> texts(const DataTable& t) {
    std::vector<std::vector<std::string>> out{t.names()};
    for (std::size_t r = 0; r < t.rows(); ++r) {
        out.emplace_back();
        for (std::size_t c = 0; c < t.cols(); ++c)
            out.back().push_back(value_text(t.column(c).at(r)));
    }
    return out;
}

TEST(LibraryFromTextCli, BuildsTheSameWorkbookAsTheBuilder) {
    TempDir d;
    const std::string dir = std::string(KELVA_SHARED_DATA) + "/respect/records/";
    std::vector<std::string> recs = {dir + "PM000306.txt", dir + "PM000301.txt",
                                     dir + "PM000302.txt"};
    // The list file ends its only line with CR LF; the result must still equal the builder fed
    // recs, so the CR does not become part of the path.
    auto list = d.write("list.txt", recs[2] + "\r\n");
    ASSERT_EQ(cli(d, {"library-from-text", "--out-dir", d.str(), "--name", "lib", recs[0], recs[1],
                      "--list", list}),
              0)
        << test::read_file(d.file("stderr"));
    DataTable want = library::text::fileFormat(recs);
    EXPECT_EQ(texts(read_workbook(d.file("lib.xlsx"))), texts(want));

    ASSERT_EQ(cli(d, {"library-from-text", "--out-dir", d.str(), "--name", "rel", "--add-int-rel",
                      recs[0], recs[1], recs[2]}),
              0);
    DataTable rel = read_workbook(d.file("rel.xlsx"));
    EXPECT_EQ(texts(rel), texts(library::text::add_relative_intensity(want)));
    // The added column comes last, named after PK$PEAK.
    EXPECT_EQ(rel.names().back(), "PK$PEAK_int_rel");
}

TEST(LibraryFromTextCli, UsageAndFailures) {
    TempDir d;
    auto rec = d.write("a.txt", "ACCESSION: A\nCH$NAME: N\n1 2 3\n");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;  // text the error output holds
    };
    // Missing or unknown options and no record files give 2; a record file that is absent, or the
    // one in a.txt, which has no PK$PEAK entry, gives 1.
    const Case cases[] = {
        {{"library-from-text"}, 2, "--out-dir is required"},
        {{"library-from-text", "--out-dir", d.str(), rec}, 2, "--name is required"},
        {{"library-from-text", "--out-dir", d.str(), "--name", "x"}, 2, "no record files"},
        {{"library-from-text", "--bogus"}, 2, "unknown option --bogus"},
        {{"library-from-text", "--out-dir", d.str(), "--name", "x", d.file("none.txt")},
         1,
         "No record file"},
        {{"library-from-text", "--out-dir", d.str(), "--name", "x", rec}, 1, "\"PK$PEAK\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(cli(d, c.args), c.code);
        EXPECT_NE(test::read_file(d.file("stderr")).find(c.err), std::string::npos)
            << test::read_file(d.file("stderr"));
    }
    // None of the failing runs leaves x.xlsx behind.
    EXPECT_FALSE(std::filesystem::exists(d.file("x.xlsx")));
}

}  // namespace
}  // namespace kelva
