// Running a program on POSIX systems: posix_spawn into a process group of its own, its output
// read from a pipe with poll() until the deadline, then the whole group killed if it still runs.
#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/run_program.hpp"

extern char** environ;

namespace kelva::platform {

namespace {

using Clock = std::chrono::steady_clock;

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

class Spawn {
  public:
    Spawn() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~Spawn() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    Spawn(const Spawn&) = delete;
    Spawn& operator=(const Spawn&) = delete;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
};

// Milliseconds left until `deadline`, for poll() (0 once it has passed).
int left_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000 * 60 * 60));
}

// A child of this program that is waited for exactly once.
class Child {
  public:
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child() {
        if (!reaped_) {
            kill();
            int raw = 0;
            wait_blocking(raw);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The child leads its own process group (set at spawn): whatever it started goes with it.
    void kill() const { ::kill(-pid_, SIGKILL); }

    bool wait_blocking(int& raw) {
        pid_t r = 0;
        while ((r = ::waitpid(pid_, &raw, 0)) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        return r == pid_;
    }

    // Whether the child has ended by now (its status in `raw`).
    bool ended(int& raw) {
        pid_t r = 0;
        while ((r = ::waitpid(pid_, &raw, WNOHANG)) < 0 && errno == EINTR) {
        }
        if (r == pid_ || r < 0)
            reaped_ = true;
        return reaped_;
    }

  private:
    pid_t pid_;
    bool reaped_ = false;
};

void set_end(RunResult& result, int raw) {
    if (WIFEXITED(raw)) {
        result.end = RunResult::End::Exited;
        result.code = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        result.end = RunResult::End::Crashed;
        result.code = WTERMSIG(raw);
    } else {
        result.end = RunResult::End::Crashed;
        result.code = 0;
    }
}

}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunLimits& limits) {
    const auto deadline = Clock::now() + limits.time_limit;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw ProcessError("No pipe for the output of \"" + program +
                           "\": " + std::strerror(errno));
    Fd read_end(fds[0]);
    Fd write_end(fds[1]);

    Spawn spawn;
    posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, write_end.get(), 1);
    posix_spawnattr_setpgroup(&spawn.attr, 0);
    // A child ends with the default reaction to signals, whatever this program ignores or blocks.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGSEGV);
    sigaddset(&defaults, SIGBUS);
    sigaddset(&defaults, SIGABRT);
    posix_spawnattr_setsigdefault(&spawn.attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&spawn.attr, &none);
    posix_spawnattr_setflags(
        &spawn.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> texts;
    texts.reserve(args.size() + 1);
    texts.push_back(program);
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(texts.size() + 1);
    for (std::string& t : texts)
        argv.push_back(t.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc =
        ::posix_spawn(&pid, program.c_str(), &spawn.actions, &spawn.attr, argv.data(), environ);
    write_end.reset();
    if (rc != 0)
        throw ProcessError("\"" + program + "\" could not be started: " + std::strerror(rc));
    Child child(pid);

    RunResult result;
    // The output, until it ends (every writer closed it) or a limit is reached.
    constexpr std::size_t kChunk = 64 * 1024;
    for (;;) {
        pollfd p{read_end.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, left_ms(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            child.kill();
            int raw = 0;
            child.wait_blocking(raw);
            result.end = RunResult::End::TimedOut;
            return result;
        }
        // Never more room than one byte beyond the limit: that byte tells the limit was passed.
        const std::size_t had = result.output.size();
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, limits.max_output + 1 - had));
        result.output.resize(had + want);
        const ssize_t n = ::read(read_end.get(), result.output.data() + had, want);
        result.output.resize(had + (n > 0 ? static_cast<std::size_t>(n) : 0));
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)  // end of output, or a read error: either way nothing more comes
            break;
        if (result.output.size() > limits.max_output) {
            child.kill();
            int raw = 0;
            child.wait_blocking(raw);
            result.output.resize(static_cast<std::size_t>(limits.max_output));
            result.end = RunResult::End::TooMuchOutput;
            return result;
        }
    }
    read_end.reset();

    // The output has ended; the child may still be running until the deadline.
    int raw = 0;
    while (!child.ended(raw)) {
        if (Clock::now() >= deadline) {
            child.kill();
            child.wait_blocking(raw);
            result.end = RunResult::End::TimedOut;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    set_end(result, raw);
    return result;
}

}  // namespace kelva::platform

#endif  // _WIN32
