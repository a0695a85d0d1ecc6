// kelva-cli convert, run as a program, with a stand-in msconvert that prints its lines slowly,
// writes its arguments one per line and fails for an input whose name holds "fail".
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace kelva {
namespace {

using test::read_file;
using test::TempDir;

// Wraps s in single quotes for /bin/sh and turns each ' into '\'' (close the quote, add an escaped
// quote, reopen), so a'b becomes 'a'\''b'. Inside single quotes nothing else needs escaping, so
// paths holding &, %, $() and " pass through unchanged.
std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class ConvertCli : public ::testing::Test {
  protected:
    ConvertCli() {
        // The folder names hold shell metacharacters, so any path used unquoted, in this test or
        // in the CLI, shows up as a wrong call or a missing file.
        msconverter = d.str() + "/ms & 5% 'x'/msconverter";
        std::filesystem::create_directories(msconverter);
        // The script appends each argument on its own line, then ----, to ../calls.txt. The tests
        // read that file from the parent of msconverter, so the CLI is expected to start msconvert
        // inside that folder. The script prints an indented reading line with a trailing space,
        // pauses, and exits 4 when the first argument's file name contains fail.
        std::ofstream(msconverter + "/msconvert")
            << "#!/bin/sh\n"
               "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo ----; } >> ../calls.txt\n"
               "name=${1##*/}\n"
               "echo \"  reading $name \"; sleep 0.05; echo written\n"
               "case \"$name\" in *fail*) exit 4;; esac\n";
        // owner_all sets the execute bit that the CLI needs to run the script.
        std::filesystem::permissions(msconverter + "/msconvert", std::filesystem::perms::owner_all);
        out = d.str() + "/out $(x);";
        std::filesystem::create_directories(out);
    }

    // Runs kelva-cli convert with the arguments; returns its exit code.
    int convert(const std::vector<std::string>& args) {
        std::string cmd = shell_quoted(KELVA_CLI) + " convert";
        for (const auto& a : args)
            cmd += " " + shell_quoted(a);
        cmd += " >" + shell_quoted(d.file("stdout")) + " 2>" + shell_quoted(d.file("stderr"));
        const int rc = std::system(cmd.c_str());
        // A run ended by a signal gives -1, which matches no expected code.
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

    TempDir d;
    std::string msconverter, out;
};

TEST_F(ConvertCli, ThreeFilesTheSecondFailing) {
    const std::string in = d.str() + "/in \"q\" & ;";
    // These inputs are never created, since only the script sees the names.
    const std::string a = in + "/a.raw", b = in + "/b-fail.raw", c = in + "/c.d";
    EXPECT_EQ(convert({"--format", "mgf", "--out-dir", out, "--msconverter", msconverter, a, b, c}),
              1);
    // The script's indented, space-padded lines come back trimmed, and each file's output is
    // followed by its converted or failed line. The failure of b does not stop c from being
    // converted.
    EXPECT_EQ(read_file(d.file("stdout")), "reading a.raw\nwritten\nconverted: " + a +
                                               "\n"
                                               "reading b-fail.raw\nwritten\nfailed: " +
                                               b +
                                               " (exit 4)\n"
                                               "reading c.d\nwritten\nconverted: " +
                                               c + "\n");
    EXPECT_EQ(read_file(d.file("stderr")), "kelva-cli convert: 1 of 3 files not converted\n");
    // Each file gets its own msconvert call: the input path first, then the format option, -o and
    // the output folder.
    const std::string o = "--mgf\n-o\n" + out + "\n----\n";
    EXPECT_EQ(read_file(d.str() + "/ms & 5% 'x'/calls.txt"),
              a + "\n" + o + b + "\n" + o + c + "\n" + o);
}

TEST_F(ConvertCli, EveryFormatAndEveryFileConverted) {
    const std::pair<const char*, const char*> formats[] = {
        {"mzML", "--mzML"}, {"mzXML", "--mzXML"}, {"mgf", "--mgf"}, {"text", "--text"}};
    for (const auto& [format, option] : formats) {
        // Removed on each pass so that calls.txt holds only this format's call.
        std::filesystem::remove(d.str() + "/ms & 5% 'x'/calls.txt");
        EXPECT_EQ(convert({"--format", format, "--out-dir", out, "--msconverter", msconverter,
                           d.file("x.wiff")}),
                  0);
        EXPECT_EQ(read_file(d.file("stdout")),
                  "reading x.wiff\nwritten\nconverted: " + d.file("x.wiff") + "\n");
        EXPECT_EQ(read_file(d.str() + "/ms & 5% 'x'/calls.txt"),
                  d.file("x.wiff") + "\n" + option + "\n-o\n" + out + "\n----\n");
    }
}

TEST_F(ConvertCli, DefaultMsconverterFolderLiesBesideTheProgram) {
    // Without --msconverter, the CLI looks for a msconverter folder beside its own binary. None
    // exists there, so the one file fails and stderr names that folder.
    EXPECT_EQ(convert({"--format", "mzML", "--out-dir", out, d.file("a.raw")}), 1);
    const std::string beside =
        std::filesystem::path(KELVA_CLI).parent_path().string() + "/msconverter";
    EXPECT_NE(read_file(d.file("stderr")).find(beside), std::string::npos)
        << read_file(d.file("stderr"));
    EXPECT_EQ(read_file(d.file("stdout")), "failed: " + d.file("a.raw") + " (exit 2)\n");
}

TEST_F(ConvertCli, APathWithALineBreakIsRefusedTheNextFileIsConverted) {
    const std::string bad = d.str() + "/a\nb.raw";
    // The CLI refuses the path with the line break before calling msconvert and reports it as
    // failed. It then goes on to c.raw, the only call recorded.
    EXPECT_EQ(convert({"--format", "mzML", "--out-dir", out, "--msconverter", msconverter, bad,
                       d.file("c.raw")}),
              1);
    EXPECT_EQ(read_file(d.file("stdout")),
              "failed: " + bad + " (The path \"" + bad +
                  "\" holds a line break; it cannot be passed to msconvert.)\n"
                  "reading c.raw\nwritten\nconverted: " +
                  d.file("c.raw") + "\n");
    EXPECT_EQ(read_file(d.str() + "/ms & 5% 'x'/calls.txt"),
              d.file("c.raw") + "\n--mzML\n-o\n" + out + "\n----\n");
}

TEST_F(ConvertCli, UsageErrors) {
    // Lower-case mzml is not accepted as a format. The other cases each lack --out-dir, --format
    // or an input file.
    const std::vector<std::string> cases[] = {
        {"--format", "mzml", "--out-dir", out, "a.raw"},
        {"--format", "mzML", "a.raw"},
        {"--out-dir", out, "a.raw"},
        {"--format", "mzML", "--out-dir", out},
    };
    for (const auto& args : cases) {
        EXPECT_EQ(convert(args), 2) << args[1];
        EXPECT_EQ(read_file(d.file("stdout")), "");
    }
    // Usage errors stop the run before any msconvert call.
    EXPECT_FALSE(std::filesystem::exists(d.str() + "/ms & 5% 'x'/calls.txt"));
}

}  // namespace
}  // namespace kelva
