// Running a program to completion and collecting its standard output: helpers of this program
// that read untrusted files in a process of their own, so that a crash ends only the helper.
//
// The program is started by its path with an argument vector, with no command interpreter in
// between: every argument reaches the child exactly as given. Its standard input is empty, its
// standard error goes where this program's goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/child_process.hpp"

namespace kelva::platform {

struct RunLimits {
    // After this the child (and whatever it started) is killed.
    std::chrono::milliseconds time_limit{60000};
    // More output than this bytes is refused: the child is killed.
    std::uint64_t max_output = std::uint64_t(1) << 30;  // 1 GiB
};

struct RunResult {
    enum class End {
        Exited,         // the child ended by itself; `code` is its exit code
        Crashed,        // ended by a signal (POSIX; `code` is the signal) or by an exception or
                        // a forced termination status (Windows; `code` is that status)
        TimedOut,       // killed at the time limit
        TooMuchOutput,  // killed when its output went beyond the limit
    };
    End end = End::Exited;
    int code = 0;
    // Every byte the child wrote to its standard output (up to the limit).
    std::string output;
};

// Runs `program` with `args` (not counting the program itself) and waits until it ends or a
// limit is reached. Throws ProcessError when the program cannot be started (missing, not a
// program, no pipe).
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunLimits& limits = {});

}  // namespace kelva::platform
