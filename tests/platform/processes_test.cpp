/*
 * Tests the interface for listing and ending processes in two ways. A subclass backed by an
 * in-memory table checks which entries terminate_all picks and in what order. On systems other
 * than Windows, the real system_processes() is run against copies of the sleep program under
 * random names, so that no other process can match. Helpers start those copies, poll the process
 * list until each exec shows, and switch the working folder for the launch tests. Children are
 * reaped with waitpid, which also checks that they ended by SIGTERM.
 */
#include "platform/processes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/temp_dir.hpp"

// Declared here so posix_spawn can hand each child this process's own environment.
extern char** environ;
#endif

namespace kelva::platform {
namespace {

// A process table in memory: terminate() removes a process and records the order.
class TableProcesses : public Processes {
  public:
    // list() returns this table as it stands; self is the id current_pid() reports, which is 10,
    // the same as the first entry in the selection test.
    std::vector<ProcessInfo> table;
    long long self = 10;
    std::vector<long long> terminated;
    std::vector<long long> refuse;  // terminate() fails for these

    std::vector<ProcessInfo> list() override { return table; }
    // Records ids in call order so tests can check the sequence; a refused id is neither recorded
    // nor reported as ended.
    bool terminate(long long pid) override {
        if (std::find(refuse.begin(), refuse.end(), pid) != refuse.end())
            return false;
        terminated.push_back(pid);
        return true;
    }
    long long current_pid() override { return self; }
    std::string own_image_name() override { return "KELVA.exe"; }
    bool start_and_wait(const std::string&) override { return false; }
};

TEST(TerminateAll, MatchesImageNameSparesExceptionEndsSelfLast) {
    TableProcesses p;
    p.table = {{10, "KELVA.exe"}, {11, "KELVA.exe"},     {12, "other.exe"},
               {13, "KELVA.exe"}, {14, "KELVA.exe.bak"}, {15, "KELVA"}};
    // Only exact image names match, so 10, 11 and 13 qualify while 12, 14 and 15 do not; with -1
    // nobody is spared, and the own id 10 comes last, giving 11, 13, 10 and a count of 3.
    EXPECT_EQ(terminate_all(p, "KELVA.exe", -1), 3);
    EXPECT_EQ(p.terminated, (std::vector<long long>{11, 13, 10}));

    p.terminated.clear();
    // Sparing 10, which is also the own id, leaves 11 and 13.
    EXPECT_EQ(terminate_all(p, "KELVA.exe", 10), 2);
    EXPECT_EQ(p.terminated, (std::vector<long long>{11, 13}));

    p.terminated.clear();
    p.refuse = {11};
    // A refused terminate is not counted: 11 fails, 13 succeeds, so the result is 1.
    EXPECT_EQ(terminate_all(p, "KELVA.exe", 10), 1);
    EXPECT_EQ(p.terminated, (std::vector<long long>{13}));
}

#ifndef _WIN32

namespace fs = std::filesystem;

// Appends up to nine decimal digits to the stem, which makes a clash with the name of a running
// process unlikely.
std::string unique_name(const std::string& stem) {
    std::random_device rd;
    return stem + "-" + std::to_string(rd() % 1000000000u);
}

// A copy of the sleep program under a name no other process has.
std::string sleeper_copy(const test::TempDir& t, const std::string& name) {
    fs::path target = t.path() / name;
    fs::copy_file("/bin/sleep", target);
    // The mode is rwxr-xr-x, so the copy can be executed by posix_spawn and by the unprivileged
    // child below.
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    return target.string();
}

pid_t spawn(const std::string& program, const char* arg) {
    // Both strings are copied because argv needs non-const char pointers, and the array must end
    // with nullptr.
    std::string p = program;
    std::string a = arg;
    char* argv[] = {p.data(), a.data(), nullptr};
    pid_t pid = 0;
    // Returns -1 on failure so the callers' ASSERT_GT stops the test.
    if (posix_spawn(&pid, p.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    return pid;
}

bool listed(Processes& p, long long pid, const std::string& image) {
    auto all = p.list();
    return std::any_of(all.begin(), all.end(),
                       [&](const ProcessInfo& i) { return i.pid == pid && i.image == image; });
}

// Waits until the process shows the image name (its exec has happened).
bool wait_listed(Processes& p, long long pid, const std::string& image) {
    // 200 tries at 10 ms intervals give roughly 2 s for the exec to appear in the list.
    for (int i = 0; i < 200; ++i) {
        if (listed(p, pid, image))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(SystemProcesses, ListsAndTerminatesByImageName) {
    test::TempDir t;
    auto p = system_processes();
    const std::string name = unique_name("kelvasleep");
    const std::string program = sleeper_copy(t, name);
    pid_t first = spawn(program, "30");
    pid_t second = spawn(program, "30");
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    ASSERT_TRUE(wait_listed(*p, first, name));
    ASSERT_TRUE(wait_listed(*p, second, name));

    // Sparing second ends only first, which is then reaped with SIGTERM as its status; kill with
    // signal 0 only checks that second still exists.
    EXPECT_EQ(terminate_all(*p, name, second), 1);
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(kill(second, 0), 0);  // spared

    EXPECT_EQ(terminate_all(*p, name, -1), 1);
    ASSERT_EQ(waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // Once both are reaped, no process carries the name, so the count is 0.
    EXPECT_EQ(terminate_all(*p, name, -1), 0);
}

TEST(SystemProcesses, OwnProcess) {
    auto p = system_processes();
    EXPECT_EQ(p->current_pid(), static_cast<long long>(getpid()));
    // The own image name is the file name of the test binary.
    EXPECT_EQ(p->own_image_name(), "test_platform");
    EXPECT_TRUE(listed(*p, getpid(), "test_platform"));
}

// Another user's process is neither listed nor terminated, even by a program that has the rights
// to end it. Needs root to start a process under another user.
TEST(SystemProcesses, OtherUsersProcessesAreLeftAlone) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a process as another user";
    test::TempDir t;
    // Opens the folder to everyone so the child, running as user 65534, can reach and exec the
    // copy.
    fs::permissions(t.path(), fs::perms::all);
    const std::string name = unique_name("kelvaother");
    const std::string program = sleeper_copy(t, name);
    pid_t child = fork();
    if (child == 0) {
        // The group must be dropped before the user, because after setuid the process can no
        // longer change its group.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
        _exit(3);
    }
    ASSERT_GT(child, 0);
    // Wait until the child runs the copied program (its exec has happened).
    bool started = false;
    for (int i = 0; i < 200 && !started; ++i) {
        // Linux truncates the name in comm to 15 characters, so a 20-character name such as
        // kelvaother-123456789 is matched by prefix with rfind(c, 0).
        std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
        std::string c;
        std::getline(comm, c);
        started = !c.empty() && name.rfind(c, 0) == 0;
        if (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(started);

    auto p = system_processes();
    EXPECT_FALSE(listed(*p, child, name));
    EXPECT_FALSE(p->terminate(child));
    EXPECT_EQ(terminate_all(*p, name, -1), 0);
    EXPECT_EQ(kill(child, 0), 0);  // still running

    // terminate refused this process, so the test ends it itself with SIGKILL and reaps it.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
}

// Runs body with the working directory set to `dir`, then restores it.
template <class F>
void in_folder(const fs::path& dir, F body) {
    // The previous folder is saved so that later tests run from where they started.
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    body();
    fs::current_path(old);
}

TEST(SystemProcesses, StartAndWaitFromWorkingDirectory) {
    test::TempDir t;
    auto p = system_processes();
    const std::string name = unique_name("kelvaprobe");
    // The script writes its mark only after a pause: finding the mark at return shows that
    // start_and_wait waited for the end.
    const std::string script = t.write(name, "#!/bin/sh\nsleep 0.3\necho ran > mark.txt\n");
    fs::permissions(script, fs::perms::owner_all);
    const std::string plain = t.write(name + "-plain", "#!/bin/sh\necho ran > plain.txt\n");

    in_folder(t.path(), [&] {
        EXPECT_TRUE(p->start_and_wait(name));
        EXPECT_EQ(test::read_file(t.file("mark.txt")), "ran\n");
        EXPECT_FALSE(p->start_and_wait(name + "-plain"));  // not executable
        EXPECT_FALSE(p->start_and_wait(unique_name("kelvamissing")));
        EXPECT_FALSE(p->start_and_wait("./" + name));  // bare names only
        EXPECT_FALSE(p->start_and_wait(""));
    });
    EXPECT_FALSE(fs::exists(t.path() / "plain.txt"));
}

#endif

}  // namespace
}  // namespace kelva::platform
