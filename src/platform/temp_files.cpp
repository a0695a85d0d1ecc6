/*
 * Implements the temporary-file helpers of the atomic writer. Named temporaries carry the owner's
 * process id, so sweep_stale_temporaries can remove those whose process has ended. On Linux,
 * unnamed O_TMPFILE files get a name only through link_as. InterruptCleanup registers a path that
 * a signal or console handler deletes. The handlers are installed once, by the first
 * InterruptCleanup; POSIX keeps the paths in fixed slots so its handler takes no lock, and Windows
 * keeps them in a mutex-guarded map.
 */
#include "platform/temp_files.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <system_error>

#include "platform/path_text.hpp"

#ifdef _WIN32
#include "platform/win_text.hpp"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#endif

namespace kelva::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMark = ".tmp-";

long long own_pid() {
#ifdef _WIN32
    return static_cast<long long>(GetCurrentProcessId());
#else
    return static_cast<long long>(getpid());
#endif
}

// Only a definite answer counts as gone. On Windows an unknown pid makes OpenProcess fail with
// ERROR_INVALID_PARAMETER, while any other failure, such as access denied, counts as running. On
// POSIX, EPERM means the process exists under another user.
bool process_gone(long long pid) {
#ifdef _WIN32
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!h)
        return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(h, &code) && code != STILL_ACTIVE;
    CloseHandle(h);
    return ended;
#else
    return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH;
#endif
}

bool hex_digits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The process id in a name made by temporary_name (or by an earlier version of this program,
// whose package writer added a six-character suffix of its own), else -1.
long long temporary_owner(std::string_view name) {
    // Example: ".a.json.tmp-4242-1f3c-a" yields 4242. The mark is searched from the right, the
    // decimal digits before the next dash are the pid, and two lowercase hex groups follow; a dot
    // in the last group must be followed by exactly six characters.
    if (name.size() < 2 || name[0] != '.')
        return -1;
    const std::size_t mark = name.rfind(kMark);
    if (mark == std::string_view::npos || mark < 2)
        return -1;
    std::string_view rest = name.substr(mark + std::strlen(kMark));
    const std::size_t dash = rest.find('-');
    // At most 18 digits, so std::stoll below cannot overflow.
    if (dash == std::string_view::npos || dash == 0 || dash > 18 ||
        rest.substr(0, dash).find_first_not_of("0123456789") != std::string_view::npos)
        return -1;
    const long long pid = std::stoll(std::string(rest.substr(0, dash)));
    rest = rest.substr(dash + 1);
    const std::size_t second = rest.find('-');
    if (second == std::string_view::npos || !hex_digits(rest.substr(0, second)))
        return -1;
    rest = rest.substr(second + 1);
    const std::size_t dot = rest.find('.');
    if (dot != std::string_view::npos) {
        if (rest.size() - dot - 1 != 6)
            return -1;
        rest = rest.substr(0, dot);
    }
    return hex_digits(rest) ? pid : -1;
}

std::atomic<bool> unnamed_allowed{true};

// ---- removal on interruption ----
#ifdef _WIN32
std::mutex& cleanup_mutex() {
    static std::mutex m;
    return m;
}
std::map<int, fs::path>& cleanup_paths() {
    static std::map<int, fs::path> paths;
    return paths;
}
BOOL WINAPI on_console_event(DWORD) {
    std::lock_guard<std::mutex> lock(cleanup_mutex());
    // Holding the lock makes the handler wait for a registration or removal in progress.
    for (const auto& [slot, path] : cleanup_paths())
        DeleteFileW(path.c_str());
    return FALSE;  // the default handler then ends the process
}
#else
// Fixed storage, so that the signal handler reads it without locks or allocation.
constexpr int kSlots = 64;
constexpr std::size_t kPathBytes = 4096;
char slot_paths[kSlots][kPathBytes];
// State 1 marks a slot whose path is still being copied, so on_signal skips it until the store of
// 2.
std::atomic<int> slot_state[kSlots];  // 0 free, 1 being filled, 2 in use

// After the removals the default action is restored and the signal raised again, so the process
// ends as that signal would have ended it.
void on_signal(int sig) {
    for (int i = 0; i < kSlots; ++i) {
        if (slot_state[i].load() == 2)
            ::unlink(slot_paths[i]);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}
#endif

void install_handlers() {
    static std::once_flag once;
    std::call_once(once, [] {
#ifdef _WIN32
        SetConsoleCtrlHandler(&on_console_event, TRUE);
#else
        for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction old {};
            // A handler the program set for itself stays in place.
            if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
                continue;
            struct sigaction act {};
            act.sa_handler = &on_signal;
            sigemptyset(&act.sa_mask);
            ::sigaction(sig, &act, nullptr);
        }
#endif
    });
}

}  // namespace

fs::path temporary_name(const fs::path& target) {
    static std::atomic<unsigned long long> counter{0};
    // Initialised once per process; each call mixes it with the steady clock.
    static const unsigned long long seed = [] {
        std::random_device rd;
        return (static_cast<unsigned long long>(rd()) << 32) ^ rd();
    }();
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    std::ostringstream s;
    // std::hex stays in effect, so the mixed value and the counter are both written in hex, as
    // temporary_owner expects, while the pid before them is decimal. For example, target
    // "out/a.json" gives "out/.a.json.tmp-4242-<hex>-0" on the first call.
    s << '.' << path_text(target.filename()) << kMark << own_pid() << '-' << std::hex
      << (seed ^ static_cast<unsigned long long>(now)) << '-' << counter.fetch_add(1);
    return target.parent_path() / to_path(s.str());
}

void sweep_stale_temporaries(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder,
                              fs::directory_options::skip_permission_denied, ec);
    const long long self = own_pid();
    // A listing error ends the loop silently, and removal errors are ignored; files of this
    // process and entries that are not regular files stay.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const long long pid = temporary_owner(path_text(it->path().filename()));
        std::error_code file_ec;
        if (pid > 0 && pid != self && it->is_regular_file(file_ec) && process_gone(pid))
            fs::remove(it->path(), file_ec);
    }
}

UnnamedFile UnnamedFile::create(const fs::path& folder) {
    UnnamedFile f;
#if defined(__linux__) && defined(O_TMPFILE)
    if (!unnamed_allowed.load())
        return f;
    const fs::path where = folder.empty() ? fs::path(".") : folder;
    // Returns -1 when the kernel or file system does not support O_TMPFILE, which leaves f empty.
    f.fd_ = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    // Writers open it again through /proc; without /proc it cannot be used.
    if (f.fd_ >= 0 && ::access(f.path().c_str(), W_OK) != 0) {
        ::close(f.fd_);
        f.fd_ = -1;
    }
#else
    (void)folder;
#endif
    return f;
}

UnnamedFile::~UnnamedFile() {
#ifndef _WIN32
    if (fd_ >= 0)
        ::close(fd_);
#endif
}

UnnamedFile::UnnamedFile(UnnamedFile&& o) noexcept : fd_(o.fd_) {
    o.fd_ = -1;
}

UnnamedFile& UnnamedFile::operator=(UnnamedFile&& o) noexcept {
    // Swapping hands the previous descriptor to o, whose destructor closes it.
    std::swap(fd_, o.fd_);
    return *this;
}

std::string UnnamedFile::path() const {
    return "/proc/self/fd/" + std::to_string(fd_);
}

void UnnamedFile::link_as(const fs::path& name, unsigned mode, bool set_mode) {
#if defined(__linux__) && defined(O_TMPFILE)
    // fsync comes before linkat so the data is on disk before the file has a name;
    // AT_SYMLINK_FOLLOW makes linkat link the open file behind the /proc entry, not the entry
    // itself.
    if (set_mode)
        ::fchmod(fd_, static_cast<mode_t>(mode));
    ::fsync(fd_);
    if (::linkat(AT_FDCWD, path().c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        throw std::system_error(errno, std::generic_category());
#else
    (void)name;
    (void)mode;
    (void)set_mode;
    // Here create only returns empty files, and linking always throws.
    throw std::system_error(std::make_error_code(std::errc::operation_not_supported));
#endif
}

InterruptCleanup::InterruptCleanup(const fs::path& path) {
    install_handlers();
#ifdef _WIN32
    static int next = 0;
    std::lock_guard<std::mutex> lock(cleanup_mutex());
    // Slot numbers come from a counter that only grows, so two registrations never share a map
    // key.
    slot_ = ++next;
    cleanup_paths()[slot_] = path;
#else
    const std::string text = path_text(path);
    // A path too long for a slot, or all 64 slots taken, leaves slot_ at -1: the file is then not
    // removed on interruption, and the destructor does nothing.
    if (text.size() >= kPathBytes)
        return;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (slot_state[i].compare_exchange_strong(expected, 1)) {
            std::memcpy(slot_paths[i], text.c_str(), text.size() + 1);
            slot_state[i].store(2);
            slot_ = i;
            return;
        }
    }
#endif
}

InterruptCleanup::~InterruptCleanup() {
    if (slot_ < 0)
        return;
#ifdef _WIN32
    std::lock_guard<std::mutex> lock(cleanup_mutex());
    cleanup_paths().erase(slot_);
#else
    // Once the slot is free, on_signal ignores the path text left in it.
    slot_state[slot_].store(0);
#endif
}

void allow_unnamed_temporaries(bool allow) {
    // Read at each UnnamedFile::create, so it affects only files created afterwards.
    unnamed_allowed.store(allow);
}

}  // namespace kelva::platform
