// Running a program to its end with its output collected: how it ended (exit code, signal, time
// limit, output limit), its output byte for byte, its arguments exactly as given.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/run_program.hpp"
#include "support/error_of.hpp"
#include "support/temp_dir.hpp"

namespace kelva::test {
namespace {

using platform::RunLimits;
using platform::RunResult;
using End = RunResult::End;

constexpr const char* kShell = "/bin/sh";

RunResult run_sh(const std::string& script, const RunLimits& limits = {}) {
    return platform::run_program(kShell, {"-c", script}, limits);
}

TEST(RunProgram, HowTheChildEnded) {
    struct Case {
        const char* script;
        End end;
        int code;
        std::string output;
    };
    const Case cases[] = {
        {"exit 0", End::Exited, 0, ""},
        {"printf 'a\\000b'; exit 3", End::Exited, 3, std::string("a\0b", 3)},
        {"printf partial; kill -SEGV $$", End::Crashed, SIGSEGV, "partial"},
        {"kill -KILL $$", End::Crashed, SIGKILL, ""},
        // A child that closes its output and goes on running is waited for as well.
        {"exec >&-; exit 5", End::Exited, 5, ""},
    };
    for (const Case& c : cases) {
        const RunResult r = run_sh(c.script);
        EXPECT_EQ(r.end, c.end) << c.script;
        EXPECT_EQ(r.code, c.code) << c.script;
        EXPECT_EQ(r.output, c.output) << c.script;
    }
}

TEST(RunProgram, ChildrenPastTheTimeLimitAreKilled) {
    const RunLimits short_limit{std::chrono::milliseconds(200)};
    const char* scripts[] = {
        "printf before; exec sleep 30",
        // Output closed, the child still running.
        "exec >/dev/null; sleep 30",
        // The shell waits on a program of its own: both are ended.
        "sleep 30; echo never",
    };
    for (const char* s : scripts) {
        const RunResult r = run_sh(s, short_limit);
        EXPECT_EQ(r.end, End::TimedOut) << s;
    }
    EXPECT_EQ(run_sh("printf before; exec sleep 30", short_limit).output, "before");
}

// Every byte value, in an order that is not a simple cycle, 3 MiB long.
std::string binary_bytes(std::size_t n) {
    std::string s(n, '\0');
    std::uint32_t x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 23);
    }
    return s;
}

TEST(RunProgram, LargeBinaryOutputWhole) {
    TempDir t;
    const std::string bytes = binary_bytes(3 << 20);
    const std::string file = t.write("bytes.bin", bytes);
    const RunResult r = platform::run_program("/bin/cat", {file});
    EXPECT_EQ(r.end, End::Exited);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.output == bytes) << r.output.size() << " bytes";
}

TEST(RunProgram, OutputBeyondTheLimitIsRefused) {
    TempDir t;
    const std::string bytes = binary_bytes(200000);
    const std::string file = t.write("bytes.bin", bytes);
    RunLimits limits;
    limits.max_output = bytes.size();
    const RunResult at_limit = platform::run_program("/bin/cat", {file}, limits);
    EXPECT_EQ(at_limit.end, End::Exited);
    EXPECT_TRUE(at_limit.output == bytes);

    limits.max_output = bytes.size() - 1;
    const RunResult beyond = platform::run_program("/bin/cat", {file}, limits);
    EXPECT_EQ(beyond.end, End::TooMuchOutput);
    EXPECT_TRUE(beyond.output == bytes.substr(0, bytes.size() - 1));

    // A child that writes without end is stopped at the limit, not at the time limit.
    limits.max_output = 1 << 20;
    const RunResult endless = platform::run_program("/bin/cat", {"/dev/zero"}, limits);
    EXPECT_EQ(endless.end, End::TooMuchOutput);
    EXPECT_EQ(endless.output, std::string(1 << 20, '\0'));
}

TEST(RunProgram, ArgumentsReachTheChildVerbatim) {
    const std::vector<std::string> args = {
        "a b", "\"quoted\"",    "'single'",         "",     "$HOME",
        "*",   "back\\slash\\", "semi;colon|pipe&", "é\t\n"};
    std::vector<std::string> all = {"-c", "for a in \"$@\"; do printf '[%s]' \"$a\"; done", "sh"};
    all.insert(all.end(), args.begin(), args.end());
    const RunResult r = platform::run_program(kShell, all);
    std::string expected;
    for (const std::string& a : args)
        expected += "[" + a + "]";
    EXPECT_EQ(r.end, End::Exited);
    EXPECT_EQ(r.output, expected);
}

TEST(RunProgram, AProgramThatCannotBeStartedIsAnError) {
    TempDir t;
    const std::string missing = t.file("missing");
    EXPECT_EQ(error_of([&] { platform::run_program(missing, {}); }),
              "\"" + missing + "\" could not be started: No such file or directory");
    const std::string not_a_program = t.write("plain.txt", "text");
    EXPECT_NE(
        error_of([&] { platform::run_program(not_a_program, {}); }).find("could not be started"),
        std::string::npos);
}

}  // namespace
}  // namespace kelva::test
