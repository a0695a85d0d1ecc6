// Windows only: starting a child whose standard output comes back through a pipe, shared by the
// two ways this program runs others (a script's lines in child_process_win.cpp, a program's bytes
// in run_program_win.cpp).
#pragma once
#ifdef _WIN32

#include <string>

#include "platform/win_text.hpp"

namespace kelva::platform {

// "system error N" for the calling thread's last error.
std::string last_error_text();

// An owned handle, closed when it goes.
class WinHandle {
  public:
    explicit WinHandle(HANDLE h = nullptr) : h_(h) {}
    ~WinHandle() { reset(); }
    WinHandle(const WinHandle&) = delete;
    WinHandle& operator=(const WinHandle&) = delete;
    WinHandle(WinHandle&& o) noexcept : h_(o.release()) {}
    bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    HANDLE release() {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }
    void reset(HANDLE h = nullptr) {
        if (valid())
            CloseHandle(h_);
        h_ = h;
    }

  private:
    HANDLE h_;
};

// A running child: its process, the job object that holds it and whatever it starts (closing the
// job ends them all), and the read end of its standard output.
struct SpawnedChild {
    WinHandle process;
    WinHandle job;
    WinHandle output;
};

// Starts `application` with `command_line` (arguments quoted by the caller) in `folder` ("" =
// ours), without a window, input from NUL, standard output on a pipe and standard error ours.
// Only those handles pass to the child, so that two children started at once by two threads do
// not hold each other's output pipe open. `what` names the program in messages; a failure throws
// ProcessError.
SpawnedChild spawn_with_output(const std::wstring& application, std::wstring command_line,
                               const std::wstring& folder, const std::string& what);

}  // namespace kelva::platform

#endif  // _WIN32
