// Process services on Linux and other systems with /proc: processes are found through /proc, and
// only those of the current user (same real user id) are listed or terminated.
#ifndef _WIN32

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/processes.hpp"

extern char** environ;

namespace kelva::platform {

namespace {

std::string basename_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The target of a /proc link, "" when it cannot be read. The kernel marks the executable of a
// program whose file was replaced or removed with " (deleted)"; that mark is dropped.
std::string read_link(const std::string& link) {
    char buf[PATH_MAX + 1];
    ssize_t n = ::readlink(link.c_str(), buf, PATH_MAX);
    if (n <= 0)
        return {};
    std::string target(buf, static_cast<std::size_t>(n));
    const std::string deleted = " (deleted)";
    if (target.size() > deleted.size() &&
        target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
        target.resize(target.size() - deleted.size());
    return target;
}

// The real user id of a process from /proc/PID/status ("Uid:\treal\teffective\tsaved\tfs");
// false when the process is gone or the line is missing.
bool real_uid_of(const std::string& pid, uid_t& uid) {
    std::ifstream in("/proc/" + pid + "/status");
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Uid:", 0) != 0)
            continue;
        std::istringstream fields(line.substr(4));
        unsigned long long real = 0;
        if (!(fields >> real))
            return false;
        uid = static_cast<uid_t>(real);
        return true;
    }
    return false;
}

// The image name of a process: the file name of its executable, or its command name when the
// executable link cannot be read.
std::string image_of(const std::string& pid) {
    std::string exe = read_link("/proc/" + pid + "/exe");
    if (!exe.empty())
        return basename_of(exe);
    std::ifstream in("/proc/" + pid + "/comm");
    std::string comm;
    std::getline(in, comm);
    return comm;
}

bool all_digits(const char* s) {
    if (*s == '\0')
        return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9')
            return false;
    return true;
}

bool is_ours(long long pid) {
    uid_t uid = 0;
    return real_uid_of(std::to_string(pid), uid) && uid == ::getuid();
}

bool is_executable_file(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    return S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

class PosixProcesses final : public Processes {
  public:
    std::vector<ProcessInfo> list() override {
        std::vector<ProcessInfo> out;
        DIR* proc = ::opendir("/proc");
        if (proc == nullptr)
            return out;
        const uid_t me = ::getuid();
        while (dirent* e = ::readdir(proc)) {
            if (!all_digits(e->d_name))
                continue;
            const std::string pid = e->d_name;
            uid_t uid = 0;
            if (!real_uid_of(pid, uid) || uid != me)
                continue;
            std::string image = image_of(pid);
            if (image.empty())
                continue;  // a process that ended while it was being read
            out.push_back({std::atoll(pid.c_str()), std::move(image)});
        }
        ::closedir(proc);
        return out;
    }

    bool terminate(long long pid) override {
        if (pid <= 0 || pid > INT_MAX)
            return false;
        // Never another user's process, even when this program runs with the rights to do so.
        if (!is_ours(pid))
            return false;
        return ::kill(static_cast<pid_t>(pid), SIGTERM) == 0;
    }

    long long current_pid() override { return ::getpid(); }

    std::string own_image_name() override {
        std::string exe = read_link("/proc/self/exe");
        if (!exe.empty())
            return basename_of(exe);
        return image_of("self");
    }

    bool start_and_wait(const std::string& bare_name) override {
        if (bare_name.empty() || bare_name.find('/') != std::string::npos)
            return false;
        std::string program;
        std::string exe = read_link("/proc/self/exe");
        if (!exe.empty()) {
            std::string beside = exe.substr(0, exe.find_last_of('/') + 1) + bare_name;
            if (is_executable_file(beside))
                program = beside;
        }
        if (program.empty()) {
            std::string here = "./" + bare_name;
            if (is_executable_file(here))
                program = here;
        }
        if (program.empty())
            return false;

        char* argv[] = {program.data(), nullptr};
        pid_t child = 0;
        if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0)
            return false;
        int status = 0;
        while (::waitpid(child, &status, 0) < 0) {
            if (errno != EINTR)
                return false;
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<Processes> system_processes() {
    return std::make_unique<PosixProcesses>();
}

}  // namespace kelva::platform

#endif  // _WIN32
