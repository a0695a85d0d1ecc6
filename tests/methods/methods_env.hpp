// Helpers of the method step tests: a session over the fake Ui with fresh input, working and
// output folders, and the fixture files of tests/fixtures/methods.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/processes.hpp"
#include "shell/session.hpp"
#include "shell/shared_state.hpp"
#include "support/fake_ui.hpp"
#include "support/temp_dir.hpp"

namespace kelva::test::methods {

using Effects = std::vector<std::string>;

inline std::string fixture(const std::string& name) {
    return std::string(KELVA_FIXTURES) + "/methods/" + name;
}

class NoProcesses : public platform::Processes {
  public:
    std::vector<platform::ProcessInfo> list() override { return {}; }
    bool terminate(long long) override { return false; }
    long long current_pid() override { return 1; }
    std::string own_image_name() override { return "KELVA"; }
    bool start_and_wait(const std::string&) override { return false; }
};

// A Ui whose dialogs cannot be built.
class NoDialogUi : public FakeUi {
  public:
    WindowId open_dialog(const DialogLayout&) override {
        throw std::runtime_error("KELVAico.ico is missing");
    }
};

template <class UiT = FakeUi>
struct Env {
    TempDir work;  // working directory
    TempDir out;   // output folder
    UiT ui;
    SharedState state;
    NoProcesses processes;
    TaskRunner tasks;
    Session s{ui, state, processes, tasks, work.str(), ""};

    Env() { state.set<&SharedValues::ProjectName_file>(out.str()); }
    ~Env() { tasks.wait_idle(); }

    // Runs a workbench wrapper to its end and returns the dialog it opened (kNoWindow if none).
    WindowId open(void (*wrapper)(Session&)) {
        wrapper(s);
        tasks.wait_idle();
        return ui.last_dialog();
    }
    // Presses a dialog button and waits for the run it starts.
    void press(WindowId w, const std::string& text) {
        ui.press(w, text);
        tasks.wait_idle();
    }
};

// Lines joined with CR LF after each, as the CSV writer ends them.
inline std::string crlf_lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines)
        s += l + "\r\n";
    return s;
}

}  // namespace kelva::test::methods
