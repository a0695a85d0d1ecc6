// Child scripts on POSIX systems: /bin/sh runs the script in a process group of its own, so that
// kill() ends the shell and whatever it started; the output is read from a pipe with poll().
#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/child_process.hpp"

// The environment handed to posix_spawn, so the child inherits this program's environment
// variables.
extern char** environ;

namespace kelva::platform {

ScriptKind native_script_kind() {
    return ScriptKind::PosixShell;
}

// POSIX shells read the bytes as they are, so UTF-8 text passes unchanged and this never throws.
std::string to_script_encoding(const std::string& utf8) {
    return utf8;
}

std::string from_output_encoding(const std::string& bytes) {
    return bytes;
}

std::string program_folder() {
    char buf[4096];
    // readlink does not add a terminating zero; one byte is kept spare. Where /proc/self/exe does
    // not exist, n is negative and the result is "".
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string exe(buf, static_cast<std::size_t>(n));
    const auto slash = exe.find_last_of('/');
    // For example, "/usr/bin/kelva" gives "/usr/bin", while "/kelva" gives "/" because a slash at
    // index 0 is kept as the root.
    return slash == std::string::npos ? std::string{} : exe.substr(0, slash == 0 ? 1 : slash);
}

namespace {

constexpr const char* kShell = "/bin/sh";

// Owns the child's pid and the read end of its output pipe. pending_ holds the bytes received
// after the last line break.
class PosixChild final : public ChildProcess {
  public:
    PosixChild(pid_t pid, int out) : pid_(pid), out_(out) {}

    // Closing the pipe first means a child still writing gets SIGPIPE rather than blocking. The
    // whole group is then killed and reaped, so no zombie is left.
    ~PosixChild() override {
        if (out_ >= 0)
            ::close(out_);
        if (!reaped_) {
            kill();
            wait();
        }
    }

    // Whole lines already in pending_ are given before anything is read. After end of output, any
    // remainder is given once as a last line, then End.
    Read read_line(std::string& line, std::chrono::milliseconds timeout) override {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            if (take_line(line))
                return Read::Line;
            if (out_ < 0) {
                if (pending_.empty())
                    return Read::End;
                line.swap(pending_);
                pending_.clear();
                return Read::Line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd p{out_, POLLIN, 0};
            // With no time left, poll still checks once without waiting, so a timeout of 0 never
            // blocks.
            const int ready = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
            // An interrupted poll is retried, and the remaining time is recomputed from the
            // deadline.
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
                return Read::Quiet;
            char buf[4096];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            // Closing sets out_ to -1, and the next pass of the loop then drains pending_.
            if (n <= 0) {  // end of output, or a read error: either way nothing more comes
                ::close(out_);
                out_ = -1;
                continue;
            }
            pending_.append(buf, static_cast<std::size_t>(n));
        }
    }

    int wait() override {
        if (reaped_)
            return status_;
        int raw = 0;
        pid_t r = 0;
        // waitpid is retried while a signal interrupts it.
        while ((r = ::waitpid(pid_, &raw, 0)) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        if (r < 0)
            status_ = 1;
        else if (WIFEXITED(raw))
            status_ = WEXITSTATUS(raw);
        else if (WIFSIGNALED(raw))
            status_ = 128 + WTERMSIG(raw);
        else
            status_ = 1;
        return status_;
    }

    void kill() override {
        // Once reaped, the pid may belong to an unrelated process, so no signal is sent.
        if (reaped_)
            return;
        // The child leads its own process group (set at spawn): the shell and msconvert alike.
        ::kill(-pid_, SIGKILL);
    }

  private:
    // Removes one line and its '\n' from pending_. For example, "a\nb" gives "a" and leaves "b". A
    // '\r' before the '\n' stays in the line.
    bool take_line(std::string& line) {
        const auto nl = pending_.find('\n');
        if (nl == std::string::npos)
            return false;
        line.assign(pending_, 0, nl);
        pending_.erase(0, nl + 1);
        return true;
    }

    pid_t pid_;
    int out_;
    std::string pending_;
    bool reaped_ = false;
    int status_ = 0;
};

}  // namespace

std::unique_ptr<ChildProcess> start_script(const std::string& script_path,
                                           const std::string& interpreter) {
    const std::string shell = interpreter.empty() ? kShell : interpreter;
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child, except the copy that dup2 places at
    // descriptor 1.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw ProcessError("No pipe for the output of \"" + script_path +
                           "\": " + std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // Standard input comes from /dev/null, so the script never waits for input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // Group 0 makes the child the leader of a new group whose id is its pid, which kill(-pid_)
    // relies on.
    posix_spawnattr_setpgroup(&attr, 0);
    // A child ends with the default reaction to signals, whatever this program ignores.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

    std::string arg0 = shell;
    std::string arg1 = script_path;
    // argv must hold non-const char pointers, so the texts are copied first.
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, shell.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[1]);
    // posix_spawn returns an error number instead of setting errno.
    if (rc != 0) {
        ::close(fds[0]);
        throw ProcessError("\"" + script_path + "\" could not be started with \"" + shell +
                           "\": " + std::strerror(rc));
    }
    return std::make_unique<PosixChild>(pid, fds[0]);
}

}  // namespace kelva::platform

#endif  // _WIN32
