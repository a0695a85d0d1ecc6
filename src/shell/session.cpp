/*
 * Runs background actions on detached threads, keeping a count of them under a mutex, and builds
 * paths to files beside the program.
 */
#include "shell/session.hpp"

#include <thread>

namespace kelva {

void TaskRunner::start(std::function<void()> action) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counted before the thread exists, so a wait_idle right after start never sees zero too
        // early.
        ++running_;
    }
    std::thread([this, action = std::move(action)] {
        // An action catches its own failures; one that escapes ends only that action.
        try {
            action();
        } catch (...) {
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (--running_ == 0)
            idle_.notify_all();
    }).detach();
}

void TaskRunner::wait_idle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
}

int TaskRunner::running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

std::string Session::beside(const std::string& bare_name) const {
    // With workdir "out", "MVpath.txt" becomes "out/MVpath.txt".
    if (workdir.empty() || workdir == ".")
        return bare_name;
    return workdir + "/" + bare_name;
}

std::string Session::output_folder() const {
    return state.get<&SharedValues::ProjectName_file>().value_or(std::string{});
}

}  // namespace kelva
