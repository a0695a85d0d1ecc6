// Runs a piece of code in a child process whose address space may grow by only a few
// megabytes, so that a read that needs more really runs out of memory. Gives the message of the
// exception it throws, "std::bad_alloc" when the bare exception escapes, "(no error)" when it
// throws none.
#pragma once

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <string>

#include <exception>

// The sanitizers reserve large address ranges of their own and end the process when memory
// runs out, instead of throwing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KELVA_TEST_MEMORY_CAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KELVA_TEST_MEMORY_CAP 0
#endif
#endif
#ifndef KELVA_TEST_MEMORY_CAP
#define KELVA_TEST_MEMORY_CAP 1
#endif

namespace kelva::test {

inline constexpr bool kMemoryCapWorks = KELVA_TEST_MEMORY_CAP;

// One allocator arena for every thread of a test program that uses the cap, set before any thread
// starts: free memory that threads of earlier tests left in arenas of their own would otherwise
// be at hand for a capped child beyond its cap, and only the main arena's can be taken up below.
inline const bool kOneArena = mallopt(M_ARENA_MAX, 1) == 1;

inline std::string error_under_memory_cap(std::size_t extra_bytes, const std::function<void()>& f) {
    int fds[2];
    if (pipe(fds) != 0)
        return "(no pipe)";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string message = "(no error)";
        // Memory the parent freed but kept mapped would be at hand for f without counting
        // against the cap: give back what the allocator can, and take up the rest (small blocks,
        // never freed: the child ends after f).
        malloc_trim(0);
        const std::size_t kept_free = mallinfo2().fordblks;
        for (std::size_t taken = 0; taken < kept_free; taken += 256) {
            if (!malloc(256 - sizeof(void*)))
                break;
        }
        std::size_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + extra_bytes;
        const rlimit limit{cap, cap};
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            message = "(no limit)";
        } else {
            try {
                f();
            } catch (const std::bad_alloc&) {
                message = "std::bad_alloc";
            } catch (const std::exception& e) {
                message = e.what();
            }
        }
        const char* p = message.data();
        std::size_t left = message.size();
        while (left > 0) {
            const ssize_t n = write(fds[1], p, left);
            if (n <= 0)
                break;
            p += n;
            left -= std::size_t(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, std::size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status))
        return "(child ended by signal " + std::to_string(WTERMSIG(status)) + ")";
    return out;
}

}  // namespace kelva::test
