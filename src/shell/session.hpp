// What every action is handed: the Ui port, the shared state, the platform services, the runner
// of background actions and the working directory (the program's own folder, where the files
// that lie beside it are found by bare name).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "platform/processes.hpp"
#include "shell/shared_state.hpp"
#include "shell/ui.hpp"

namespace kelva {

// Starts background actions: each on a new detached worker thread, any number at once.
class TaskRunner {
  public:
    void start(std::function<void()> action);
    // Blocks until no started action is running (tests, orderly shutdown).
    void wait_idle();
    int running() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    int running_ = 0;
};

struct Session {
    Ui& ui;
    SharedState& state;
    platform::Processes& processes;
    TaskRunner& tasks;
    std::string workdir = ".";  // where "MVpath.txt", the images and built-in libraries lie
    std::string search_root;    // root of the tool search ("C:\Program Files" on Windows)

    // A file beside the program, by bare name.
    std::string beside(const std::string& bare_name) const;
    // The output folder of the workbench ("" when none).
    std::string output_folder() const;
};

}  // namespace kelva
