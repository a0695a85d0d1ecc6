// A session for tests of actions: the scripted fake Ui (or a subclass), fresh shared state, no
// processes, fresh temporary folders for the working directory, the output folder and inputs.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/processes.hpp"
#include "shell/session.hpp"
#include "shell/shared_state.hpp"
#include "support/fake_ui.hpp"
#include "support/temp_dir.hpp"
#include "table/data_table.hpp"

namespace kelva::test {

class NoProcesses : public platform::Processes {
  public:
    std::vector<platform::ProcessInfo> list() override { return {}; }
    bool terminate(long long) override { return false; }
    long long current_pid() override { return 1; }
    std::string own_image_name() override { return "KELVA"; }
    bool start_and_wait(const std::string&) override { return false; }
};

// A session whose working directory and output folder are fresh temporary folders.
template <class UiT = FakeUi>
struct Env {
    TempDir dir;   // records and other inputs
    TempDir work;  // working directory (files beside the program)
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
    // Makes `t` the library in use.
    TablePtr use_library(const DataTable& t) {
        auto p = std::make_shared<const DataTable>(t);
        state.set<&SharedValues::MAIN_DB>(p);
        return p;
    }
};

// A Ui whose dialogs cannot be built.
class NoDialogUi : public FakeUi {
  public:
    WindowId open_dialog(const DialogLayout&) override {
        throw std::runtime_error("KELVAico.ico is missing");
    }
};

}  // namespace kelva::test
