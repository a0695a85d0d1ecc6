// What the launcher and workbench tests share: a Session over a FakeUi, a process table in
// memory, a working directory and a search root, each a fresh temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/processes.hpp"
#include "shell/session.hpp"
#include "support/fake_ui.hpp"
#include "support/temp_dir.hpp"

namespace kelva::test {

// Process services in memory. Every call is written into `calls`, with the number of effects the
// Ui had recorded at that moment, so a test can tell what happened before it.
class FakeProcesses : public platform::Processes {
  public:
    explicit FakeProcesses(const FakeUi& ui) : ui_(ui) {}

    std::vector<platform::ProcessInfo> table;
    long long self = 10;
    std::string image = "KELVA.exe";
    bool start_result = true;
    std::vector<std::string> calls;  // "terminate 11 @3", "start KELVA.exe @3"

    std::vector<platform::ProcessInfo> list() override { return table; }
    bool terminate(long long pid) override {
        calls.push_back("terminate " + std::to_string(pid) + " @" + at());
        return true;
    }
    long long current_pid() override { return self; }
    std::string own_image_name() override { return image; }
    bool start_and_wait(const std::string& bare_name) override {
        calls.push_back("start " + bare_name + " @" + at());
        return start_result;
    }

  private:
    std::string at() const { return std::to_string(ui_.effects().size()); }
    const FakeUi& ui_;
};

// A Session over a UiT (FakeUi or a default-constructible subclass), for tests that make one
// per case; ShellTest makes one per test.
template <class UiT = FakeUi>
struct ShellEnv {
    ~ShellEnv() { tasks.wait_idle(); }

    // Writes a tool-location file into the working directory.
    void tool_file(const std::string& name, const std::string& content) {
        work.write(name, content);
    }

    UiT ui;
    SharedState state;
    FakeProcesses processes{ui};
    TaskRunner tasks;
    TempDir work;  // the program's folder: tool-location files
    TempDir root;  // where the tools are searched for
    Session s{ui, state, processes, tasks, work.str(), root.str()};
};

class ShellTest : public ::testing::Test, public ShellEnv<> {};

}  // namespace kelva::test
