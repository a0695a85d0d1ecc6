/*
 * Runs the built kelva-cli binary through the shell, with stdout and stderr captured into files of
 * a temporary folder. It checks the library-from-text, help and empty-library subcommands against
 * what they print and write. Workbooks the CLI writes are compared by cell text with tables built
 * in-process by library::text::fileFormat and add_relative_intensity, so the command and the
 * builder must stay in step. Usage errors must exit 2, and failures while reading or building must
 * exit 1. Each cli call overwrites the same two capture files, so a test must read them before its
 * next call.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "library/text_records.hpp"
#include "support/library_env.hpp"
#include "support/temp_dir.hpp"
#include "table/number_text.hpp"
#include "table/workbook.hpp"

namespace kelva {
namespace {

using test::TempDir;
using test::value_texts;

// Wraps a string in single quotes for a POSIX shell. Each embedded quote becomes '\'' (close,
// escaped quote, reopen), so it's becomes 'it'\''s'. Without this, paths with spaces or quotes
// would split into several arguments or break the command.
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
    // Both streams go to fixed file names in d, so every call replaces the previous output; tests
    // read stderr right after the call that produced it.
    cmd += " >" + quoted(d.file("stdout")) + " 2>" + quoted(d.file("stderr"));
    int rc = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code. If the child died from a signal,
    // WIFEXITED is false and -1 is returned, which matches no expected code.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(LibraryFromTextCli, BuildsTheSameWorkbookAsTheBuilder) {
    TempDir d;
    const std::string dir = std::string(KELVA_FIXTURES) + "/respect/";
    std::vector<std::string> recs = {dir + "PM000306.txt", dir + "PM000301.txt",
                                     dir + "PM000302.txt"};
    // The third record reaches the CLI only through the --list file. That line ends in CRLF, so
    // the list reader must drop the \r. The expected workbook holds the records in recs order,
    // which is also the order they are named on the command line.
    auto list = d.write("list.txt", recs[2] + "\r\n");
    ASSERT_EQ(cli(d, {"library-from-text", "--out-dir", d.str(), "--name", "lib", recs[0], recs[1],
                      "--list", list}),
              0)
        << test::read_file(d.file("stderr"));
    // The expected table is built in-process from the same three paths, and it is reused below as
    // the base for the relative-intensity check.
    DataTable want = library::text::fileFormat(recs);
    EXPECT_EQ(value_texts(read_workbook(d.file("lib.xlsx"))), value_texts(want));

    // With --add-int-rel the output must equal add_relative_intensity applied to the plain table,
    // and the added column must come last.
    ASSERT_EQ(cli(d, {"library-from-text", "--out-dir", d.str(), "--name", "rel", "--add-int-rel",
                      recs[0], recs[1], recs[2]}),
              0);
    DataTable rel = read_workbook(d.file("rel.xlsx"));
    EXPECT_EQ(value_texts(rel), value_texts(library::text::add_relative_intensity(want)));
    EXPECT_EQ(rel.names().back(), "PK$PEAK_int_rel");
}

TEST(LibraryFromTextCli, SkippedPathsAreNamedOnStderr) {
    TempDir d;
    const std::string rec = std::string(KELVA_FIXTURES) + "/respect/PM000301.txt";
    const std::string folder = d.file("records");
    std::filesystem::create_directory(folder);
    // One readable record plus a missing file and a folder: the run still exits 0 and writes the
    // workbook. Each bad path gets its own stderr line, in argument order, and nothing else is
    // printed.
    ASSERT_EQ(cli(d, {"library-from-text", "--out-dir", d.str(), "--name", "lib", rec,
                      d.file("none.txt"), folder}),
              0);
    EXPECT_EQ(test::read_file(d.file("stderr")),
              "kelva-cli library-from-text: skipped " + d.file("none.txt") +
                  ": no such file\nkelva-cli library-from-text: skipped " + folder +
                  ": it is a folder\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(d.file("lib.xlsx")));
}

TEST(LibraryFromTextCli, UsageAndFailures) {
    TempDir d;
    // The record has an accession, a name and a line of numbers but no PK$PEAK section, so the
    // last case below expects exit 1 with "PK$PEAK" in the error.
    auto rec = d.write("a.txt", "ACCESSION: A\nCH$NAME: N\n1 2 3\n");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;  // text the error output holds
    };
    // Cases that exit 2 are rejected from the arguments alone; cases that exit 1 fail while
    // reading the list or the records. err only has to appear somewhere in stderr.
    const Case cases[] = {
        {{"library-from-text"}, 2, "--out-dir is required"},
        {{"library-from-text", "--out-dir", d.str(), rec}, 2, "--name is required"},
        {{"library-from-text", "--out-dir", d.str(), "--name", "x"}, 2, "no record files"},
        {{"library-from-text", "--out-dir", d.str(), "--name", "x", "--bogus", rec},
         2,
         "library-from-text: The following argument was not expected: --bogus"},
        {{"library-from-text", "--out-dir", d.str(), "--name"},
         2,
         "library-from-text: --name: 1 required NAME missing"},
        {{"library-from-text", "--out-dir", "", "--name", "x", rec},
         2,
         "--out-dir: must not be empty"},
        {{"no-such-command"}, 2, "kelva-cli: unknown command 'no-such-command'"},
        {{}, 2, "kelva-cli: A subcommand is required"},
        {{"library-from-text", "--out-dir", d.str(), "--name", "x", "--list", d.file("none")},
         1,
         "library-from-text: cannot read the list"},
        {{"library-from-text", "--out-dir", d.str(), "--name", "x", d.file("none.txt")},
         1,
         "No record file"},
        {{"library-from-text", "--out-dir", d.str(), "--name", "x", rec}, 1, "\"PK$PEAK\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Because cli overwrites the stderr file, the text checked next belongs to this case
        // alone.
        EXPECT_EQ(cli(d, c.args), c.code);
        EXPECT_NE(test::read_file(d.file("stderr")).find(c.err), std::string::npos)
            << test::read_file(d.file("stderr"));
    }
    // Every failing case above uses the name x, so this checks that no failure leaves a partial
    // x.xlsx behind.
    EXPECT_FALSE(std::filesystem::exists(d.file("x.xlsx")));
}

// Help, whether asked by --help, -h or the help subcommand, must exit 0, print its usage line on
// stdout and leave stderr empty.
TEST(KelvaCli, HelpForEachSubcommandOnStdout) {
    TempDir d;
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--help"}, "Usage: kelva-cli [OPTIONS] SUBCOMMAND"},
        {{"help"}, "Usage: kelva-cli [OPTIONS] SUBCOMMAND"},
        {{"table-convert", "--help"}, "Usage: kelva-cli table-convert [OPTIONS] IN OUT"},
        {{"library-from-text", "-h"}, "Usage: kelva-cli library-from-text [OPTIONS] [RECORD...]"},
        {{"library-from-xml", "--help"}, "Usage: kelva-cli library-from-xml [OPTIONS] [RECORD...]"},
        {{"empty-library", "--help"}, "Usage: kelva-cli empty-library [OPTIONS]"},
    };
    for (const auto& [args, usage] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(cli(d, args), 0);
        EXPECT_NE(test::read_file(d.file("stdout")).find(usage), std::string::npos)
            << test::read_file(d.file("stdout"));
        EXPECT_EQ(test::read_file(d.file("stderr")), "");
    }
}

TEST(EmptyLibraryCli, WritesTheFourLibraryColumnsAndNoRow) {
    TempDir d;
    ASSERT_EQ(cli(d, {"empty-library", "--out-dir", d.str(), "--name", "HMDB_HR_P"}), 0)
        << test::read_file(d.file("stderr"));
    DataTable t = read_workbook(d.file("HMDB_HR_P.xlsx"));
    // An empty library still carries exactly these four headers in this order.
    EXPECT_EQ(t.names(), (std::vector<std::string>{"ACCESSION", "CH$FORMULA", "PK$PEAK_m/z",
                                                   "PK$PEAK_int_rel"}));
    EXPECT_EQ(t.rows(), 0u);
    // Without --out-dir, empty-library is a usage error.
    EXPECT_EQ(cli(d, {"empty-library", "--name", "x"}), 2);
}

}  // namespace
}  // namespace kelva
