// The command line of a conversion batch file, for both kinds of script, and the small helpers
// around it. The POSIX form is also run by /bin/sh against a program that writes back what it got.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "conversion/msconvert_batch.hpp"
#include "support/error_of.hpp"
#include "support/temp_dir.hpp"

namespace kelva::test {
namespace {

using conversion::batch_command_line;
using platform::ScriptKind;

// One expected command line per script kind; an empty expected text means no line at all.
struct LineCase {
    ScriptKind kind;
    const char* msconverter;
    const char* input;
    const char* option;
    const char* output;
    const char* expected;
};

TEST(BatchCommandLine, QuotesEveryPathAsOneArgument) {
    // Windows lines change drive with cd /d and wrap each path in double quotes, doubling each %
    // (100% becomes 100%%) and leaving &, ^, parentheses and ! as they are; POSIX lines use single
    // quotes with '\'' for each quote inside and run ./msconvert. An empty option gives an empty
    // line for both kinds.
    const LineCase cases[] = {
        {ScriptKind::WindowsBatch, R"(C:\KELVA\msconverter)", R"(D:\runs\a.wiff)", "--mzXML",
         R"(D:\out)",
         R"(cd /d "C:\KELVA\msconverter" && msconvert "D:\runs\a.wiff" --mzXML -o "D:\out")"},
        {ScriptKind::WindowsBatch, R"(C:\Program Files (x86)\K&V\msconverter)",
         R"(D:\my runs\100% a^b (2) & c;d'e.raw)", "--mgf", R"(D:\out %PATH% !x!)",
         R"(cd /d "C:\Program Files (x86)\K&V\msconverter" && msconvert "D:\my runs\100%% a^b (2) & c;d'e.raw" --mgf -o "D:\out %%PATH%% !x!")"},
        {ScriptKind::WindowsBatch, R"(C:\K\msconverter)", R"(D:\a.raw)", "", R"(D:\out)", ""},
        {ScriptKind::PosixShell, "/opt/kelva/msconverter", "/data/a.wiff", "--mzXML", "/out",
         "cd '/opt/kelva/msconverter' && ./msconvert '/data/a.wiff' --mzXML -o '/out'"},
        {ScriptKind::PosixShell, "/k v/msconverter", "/d/it's \"$(rm x)\" & 5% ;`y`.raw", "--text",
         "/o/$HOME 'q'",
         R"x(cd '/k v/msconverter' && ./msconvert '/d/it'\''s "$(rm x)" & 5% ;`y`.raw' --text -o '/o/$HOME '\''q'\''')x"},
        {ScriptKind::PosixShell, "/k/msconverter", "/d/a.raw", "", "/o", ""},
    };
    for (const LineCase& c : cases)
        EXPECT_EQ(batch_command_line(c.kind, c.msconverter, c.input, c.option, c.output),
                  c.expected)
            << c.input;
}

TEST(BatchCommandLine, RefusesWhatCannotBeOneArgument) {
    struct Refused {
        ScriptKind kind;
        std::string msconverter, input, option, output;
        const char* message;
    };
    // A CR or LF in any of the three paths is refused for both kinds, a double quote only for
    // WindowsBatch, as the POSIX case above passes one through.
    const Refused cases[] = {
        {ScriptKind::PosixShell, "/k", "/d/a\nb.wiff", "--mzXML", "/o",
         "The path \"/d/a\nb.wiff\" holds a line break; it cannot be passed to msconvert."},
        {ScriptKind::PosixShell, "/k", "/d/a.wiff", "--mzXML", "/o\r",
         "The path \"/o\r\" holds a line break; it cannot be passed to msconvert."},
        {ScriptKind::WindowsBatch, "C:\\k\n", "D:\\a.wiff", "--mzXML", "D:\\o",
         "The path \"C:\\k\n\" holds a line break; it cannot be passed to msconvert."},
        {ScriptKind::WindowsBatch, "C:\\k", "D:\\a\".wiff", "--mgf", "D:\\o",
         "The path \"D:\\a\".wiff\" holds a double quote; it cannot be passed to msconvert."},
        // Refused even when no format is chosen and the file would be empty.
        {ScriptKind::PosixShell, "/k", "/d/a\n.raw", "", "/o",
         "The path \"/d/a\n.raw\" holds a line break; it cannot be passed to msconvert."},
    };
    for (const Refused& c : cases)
        EXPECT_EQ(error_of([&] {
                      batch_command_line(c.kind, c.msconverter, c.input, c.option, c.output);
                  }),
                  c.message);
}

TEST(BatchCommandLine, FormatOptionsAndTrim) {
    // format_option is case-sensitive: MZML and the no-choice L both give no option.
    const std::pair<const char*, const char*> options[] = {
        {"mzML", "--mzML"}, {"mzXML", "--mzXML"}, {"mgf", "--mgf"}, {"text", "--text"},
        {"L", ""},          {"MZML", ""},
    };
    for (const auto& [format, option] : options)
        EXPECT_EQ(conversion::format_option(format), option) << format;

    // trim drops spaces, tabs, CR, vertical tab and form feed from both ends and keeps inner
    // spaces.
    const std::pair<const char*, const char*> trims[] = {
        {"  a b \t\r", "a b"}, {"x", "x"}, {" \t ", ""}, {"", ""}, {"\vq\f", "q"}};
    for (const auto& [in, out] : trims)
        EXPECT_EQ(conversion::trim(in), out);
}

// The POSIX form run for real: every path reaches the program as one unchanged argument.
TEST(BatchCommandLine, PosixFormReachesTheProgramUnchanged) {
    TempDir t;
    // The folder, input and output names hold shell metacharacters; the script writes each
    // argument it receives to args.txt on a line of its own.
    const std::string msconverter = t.str() + "/app $(x) & 'y' \"z\"; 5%/msconverter";
    std::filesystem::create_directories(msconverter);
    const std::string args = t.file("args.txt");
    t.write("app $(x) & 'y' \"z\"; 5%/msconverter/msconvert",
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + args + "'\n");
    std::filesystem::permissions(msconverter + "/msconvert", std::filesystem::perms::owner_all);
    const std::string input = "/d/it's \"$(touch no)\" & 5% ;`touch no`.wiff";
    const std::string output = t.str() + "/out ; 'q' $HOME";
    const std::string script =
        t.write("run.sh",
                batch_command_line(ScriptKind::PosixShell, msconverter, input, "--mzXML", output));
    auto child = platform::start_script(script);
    std::string line;
    // Drains the child's output, waiting at most five seconds for each line, until it ends.
    while (child->read_line(line, std::chrono::seconds(5)) != platform::ChildProcess::Read::End) {
    }
    EXPECT_EQ(child->wait(), 0);
    EXPECT_EQ(read_file(args), input + "\n--mzXML\n-o\n" + output + "\n");
    // The batch line changes into msconverter first, so a touch no run by command substitution
    // would leave its file there.
    EXPECT_FALSE(std::filesystem::exists(msconverter + "/no"));
}

TEST(TakeTurn, RunsOfOneKeyTakeTurnsOthersRunAtOnce) {
    std::vector<std::string> order;
    // Runs of key k started while one is under way are queued and run in order after it returns; a
    // run under another key runs at once, inside it.
    conversion::take_turn("k", [&] {
        order.push_back("a begins");
        conversion::take_turn("k", [&] { order.push_back("b"); });
        conversion::take_turn("other", [&] { order.push_back("other"); });
        conversion::take_turn("k", [&] { order.push_back("c"); });
        order.push_back("a ends");
    });
    EXPECT_EQ(order, (std::vector<std::string>{"a begins", "other", "a ends", "b", "c"}));
}

TEST(TakeTurn, AQueuedRunGoesOnTheThreadOfTheRunUnderWay) {
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    std::thread::id first_thread, queued_thread;
    std::thread first([&] {
        conversion::take_turn("k2", [&] {
            first_thread = std::this_thread::get_id();
            started = true;
            while (!release)
                std::this_thread::yield();
        });
    });
    while (!started)
        std::this_thread::yield();
    // Returns at once although the run under way has not ended: nothing waits.
    conversion::take_turn("k2", [&] { queued_thread = std::this_thread::get_id(); });
    // Still the default id: the queued run has not run yet.
    EXPECT_EQ(queued_thread, std::thread::id{});
    release = true;
    first.join();
    // Once released, the first thread also runs the queued run before join returns.
    EXPECT_EQ(queued_thread, first_thread);
}

}  // namespace
}  // namespace kelva::test
