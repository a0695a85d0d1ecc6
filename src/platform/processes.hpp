// Process services: list running programs by image name, terminate them, start a program by bare
// name and wait for it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kelva::platform {

struct ProcessInfo {
    long long pid = 0;
    std::string image;  // executable image name, e.g. "KELVA.exe" on Windows, "KELVA" elsewhere
};

class Processes {
  public:
    virtual ~Processes() = default;
    // Running processes of the current user (others are never listed nor terminated).
    virtual std::vector<ProcessInfo> list() = 0;
    virtual bool terminate(long long pid) = 0;
    virtual long long current_pid() = 0;
    // The image name this program runs under.
    virtual std::string own_image_name() = 0;
    // Starts a program by bare name (beside the running program first, then the working
    // directory) and waits until it ends. False when it cannot be found or started.
    virtual bool start_and_wait(const std::string& bare_name) = 0;
};

// The processes of this system (Win32 on Windows, /proc and POSIX elsewhere).
std::unique_ptr<Processes> system_processes();

// Terminates every listed process whose image name equals `image`, except `except_pid`
// (pass -1 to spare none). Returns how many were terminated.
int terminate_all(Processes& p, const std::string& image, long long except_pid);

}  // namespace kelva::platform
