// Running a program on Windows: CreateProcessW inside a job object (so that ending it ends
// whatever it started), its output read by a thread of its own from an inherited pipe, the
// process waited for up to the time limit and the job terminated after it.
#ifdef _WIN32

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/run_program.hpp"
#include "platform/win_spawn.hpp"

namespace kelva::platform {

namespace {

// One argument as the C runtime's command-line parser (CommandLineToArgvW) splits it back:
// quoted when it is empty or holds blanks or quotes; a quote escaped with a backslash, and the
// backslashes before a quote (or before the closing quote) doubled.
void append_argument(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring widen(const std::string& s, const std::string& program) {
    std::optional<std::wstring> w = utf8_to_wide(s);
    if (!w)
        throw ProcessError("\"" + program + "\" could not be started: \"" + s +
                           "\" is not valid UTF-8 text");
    return std::move(*w);
}

// The status of a process ended by an exception (access violation, stack overflow, ...) or by
// TerminateProcess from elsewhere with such a status: an NTSTATUS of error severity.
bool is_crash_status(DWORD code) {
    return (code & 0xC0000000u) == 0xC0000000u;
}

}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunLimits& limits) {
    const ULONGLONG start = GetTickCount64();
    const std::wstring application = widen(program, program);
    std::wstring command;
    append_argument(command, application);
    for (const std::string& a : args) {
        command += L' ';
        append_argument(command, widen(a, program));
    }

    SpawnedChild child = spawn_with_output(application, std::move(command), L"", program);
    WinHandle& process = child.process;
    WinHandle& job = child.job;
    WinHandle& read_end = child.output;

    RunResult result;
    std::atomic<bool> too_much{false};
    // The reader ends when every writer has closed the pipe: the child and whatever it started,
    // all of them inside the job, so terminating the job ends the reader too.
    std::thread reader([&] {
        constexpr std::size_t kChunk = 64 * 1024;
        for (;;) {
            const std::size_t had = result.output.size();
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::uint64_t>(kChunk, limits.max_output + 1 - had));
            result.output.resize(had + want);
            DWORD n = 0;
            const BOOL got = ReadFile(read_end.get(), result.output.data() + had,
                                      static_cast<DWORD>(want), &n, nullptr);
            result.output.resize(had + (got ? n : 0));
            if (!got || n == 0)
                return;
            if (result.output.size() > limits.max_output) {
                too_much = true;
                TerminateJobObject(job.get(), 1);
                return;
            }
        }
    });

    const ULONGLONG elapsed = GetTickCount64() - start;
    const auto limit = static_cast<ULONGLONG>(std::max<long long>(limits.time_limit.count(), 0));
    const DWORD wait_ms =
        elapsed >= limit ? 0
                         : static_cast<DWORD>(std::min<ULONGLONG>(limit - elapsed, INFINITE - 1));
    const bool timed_out = WaitForSingleObject(process.get(), wait_ms) == WAIT_TIMEOUT;
    if (timed_out) {
        TerminateJobObject(job.get(), 1);
        WaitForSingleObject(process.get(), INFINITE);
    }
    // The child has ended; whatever it started is ended with the job, so the pipe closes.
    TerminateJobObject(job.get(), 1);
    reader.join();

    if (too_much) {
        result.output.resize(static_cast<std::size_t>(limits.max_output));
        result.end = RunResult::End::TooMuchOutput;
        return result;
    }
    if (timed_out) {
        result.end = RunResult::End::TimedOut;
        return result;
    }
    DWORD code = 1;
    if (!GetExitCodeProcess(process.get(), &code))
        code = 1;
    result.end = is_crash_status(code) ? RunResult::End::Crashed : RunResult::End::Exited;
    result.code = static_cast<int>(code);
    return result;
}

}  // namespace kelva::platform

#endif  // _WIN32
