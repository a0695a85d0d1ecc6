// The platform's child runner on this system: lines as they come, the exit status, a last line
// without a line break, a child that cannot be started, a child that never ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "support/error_of.hpp"
#include "support/temp_dir.hpp"

namespace kelva::test {
namespace {

using platform::ChildProcess;
using Read = ChildProcess::Read;

// Reads lines until the output ends (each read waits at most 10 s, so a broken child fails the
// test instead of hanging it).
std::vector<std::string> read_rest(ChildProcess& child) {
    std::vector<std::string> lines;
    std::string line;
    for (;;) {
        const Read r = child.read_line(line, std::chrono::seconds(10));
        if (r == Read::End)
            return lines;
        if (r == Read::Quiet) {
            ADD_FAILURE() << "no output for 10 s";
            return lines;
        }
        lines.push_back(line);
    }
}

TEST(ChildProcess, GivesEachLineBeforeTheChildWritesTheNext) {
    TempDir t;
    const std::string go = t.file("go");
    // The second line is written only once the test has read the first and made "go".
    const std::string script =
        t.write("slow.sh", "printf '  first \\r\\n'; i=0; while [ ! -e '" + go +
                               "' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done; "
                               "printf 'second\\nno break'; exit 7");
    auto child = platform::start_script(script);
    std::string line;
    ASSERT_EQ(child->read_line(line, std::chrono::seconds(10)), Read::Line);
    EXPECT_EQ(line, "  first \r");
    EXPECT_EQ(child->read_line(line, std::chrono::milliseconds(20)), Read::Quiet);
    t.write("go", "");
    EXPECT_EQ(read_rest(*child), (std::vector<std::string>{"second", "no break"}));
    EXPECT_EQ(child->wait(), 7);
}

TEST(ChildProcess, ExitStatusAndEmptyOutput) {
    const std::pair<const char*, int> cases[] = {{"", 0}, {"exit 0", 0}, {"exit 3", 3}};
    TempDir t;
    for (const auto& [text, status] : cases) {
        auto child = platform::start_script(t.write("s.sh", text));
        EXPECT_TRUE(read_rest(*child).empty()) << text;
        EXPECT_EQ(child->wait(), status) << text;
    }
}

TEST(ChildProcess, AMissingScriptFailsAsAChildAMissingInterpreterCannotStart) {
    TempDir t;
    auto child = platform::start_script(t.file("missing.sh"));
    read_rest(*child);
    EXPECT_NE(child->wait(), 0);

    const std::string script = t.write("s.sh", "exit 0");
    EXPECT_EQ(error_of([&] { platform::start_script(script, t.file("no-shell")); }),
              "\"" + script + "\" could not be started with \"" + t.file("no-shell") +
                  "\": No such file or directory");
}

TEST(ChildProcess, KillEndsTheChildAndWhatItStarted) {
    TempDir t;
    // The shell waits on a program of its own that holds the output open.
    auto child = platform::start_script(t.write("hang.sh", "echo waiting; sleep 60; echo never"));
    std::string line;
    ASSERT_EQ(child->read_line(line, std::chrono::seconds(10)), Read::Line);
    EXPECT_EQ(line, "waiting");
    child->kill();
    EXPECT_TRUE(read_rest(*child).empty());
    EXPECT_NE(child->wait(), 0);
}

TEST(ChildProcess, ScriptsHereArePosixShellScriptsInUtf8) {
    EXPECT_EQ(platform::native_script_kind(), platform::ScriptKind::PosixShell);
    EXPECT_EQ(platform::to_script_encoding("Messung \xC3\xA9t\xC3\xA9"),
              "Messung \xC3\xA9t\xC3\xA9");
}

}  // namespace
}  // namespace kelva::test
