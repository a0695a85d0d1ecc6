// Process services on Windows: a Toolhelp snapshot lists the processes; only those whose token
// belongs to the same user as this program are listed or terminated.
#ifdef _WIN32

// win_text.hpp brings windows.h, which must come before tlhelp32.h.
#include "platform/win_text.hpp"

#include <tlhelp32.h>

#include <string>
#include <vector>

#include "platform/processes.hpp"

namespace kelva::platform {

namespace {

// A name that is not valid UTF-8 matches no process.
std::wstring widen(const std::string& s) {
    // An invalid input gives an empty string, which start_and_wait treats as a refusal.
    return utf8_to_wide(s).value_or(std::wstring{});
}

std::string narrow(const std::wstring& w) {
    return wide_to_text(w);
}

// Owns one HANDLE and closes it on destruction; copying is deleted so that a handle is never
// closed twice.
class Handle {
  public:
    explicit Handle(HANDLE h = nullptr) : h_(h) {}
    ~Handle() {
        if (valid())
            CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Both null and INVALID_HANDLE_VALUE count as no handle: OpenProcess reports failure with
    // null, CreateToolhelp32Snapshot with INVALID_HANDLE_VALUE.
    bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }

  private:
    HANDLE h_;
};

// A copy of the user SID of a process's token; empty when it cannot be read.
std::vector<unsigned char> user_sid_of(HANDLE process) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw))
        return {};
    Handle token(raw);
    DWORD size = 0;
    // This first call passes no buffer and is expected to fail; it only reports in size how many
    // bytes the TOKEN_USER data needs.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0)
        return {};
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return {};
    // The SID points into buffer, which is freed on return, hence the separate copy below.
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    if (!IsValidSid(sid))
        return {};
    DWORD length = GetLengthSid(sid);
    std::vector<unsigned char> copy(length);
    if (!CopySid(length, copy.data(), sid))
        return {};
    return copy;
}

const std::vector<unsigned char>& own_sid() {
    // Read once, on the first call, and kept for the life of the process; if it came back empty,
    // belongs_to_us refuses every process.
    static const std::vector<unsigned char> sid = user_sid_of(GetCurrentProcess());
    return sid;
}

bool belongs_to_us(HANDLE process) {
    const auto& mine = own_sid();
    if (mine.empty())
        return false;
    auto theirs = user_sid_of(process);
    if (theirs.empty())
        return false;
    // EqualSid takes non-const pointers, so the const of the cached copy is cast away; both SIDs
    // passed IsValidSid inside user_sid_of.
    return EqualSid(reinterpret_cast<PSID>(theirs.data()),
                    reinterpret_cast<PSID>(const_cast<unsigned char*>(mine.data()))) != FALSE;
}

bool same_user(DWORD pid) {
    // A process that cannot be opened even for limited query counts as not ours.
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    return process.valid() && belongs_to_us(process.get());
}

// The full path of this program's executable.
std::wstring own_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        // GetModuleFileNameW returns the buffer size when the path was cut off, so only an n below
        // the size means the path is complete.
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        // The buffer doubles from MAX_PATH (260, 520, ..., 33280); a path still cut off once the
        // buffer holds 32768 or more characters gives an empty result.
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring file_name_of(const std::wstring& path) {
    auto cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

std::wstring folder_of(const std::wstring& path) {
    auto cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring{} : path.substr(0, cut);
}

bool is_file(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring current_folder() {
    // With no buffer the call returns the length including the terminating null, and the second
    // call returns it without; so got is normally n - 1, and got >= n means the folder grew
    // between the two calls.
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0)
        return {};
    std::wstring buffer(n, L'\0');
    DWORD got = GetCurrentDirectoryW(n, buffer.data());
    if (got == 0 || got >= n)
        return {};
    buffer.resize(got);
    return buffer;
}

std::wstring join(const std::wstring& folder, const std::wstring& name) {
    // An empty folder leaves the bare name, which the file calls then resolve against the current
    // folder.
    if (folder.empty())
        return name;
    wchar_t last = folder.back();
    return (last == L'\\' || last == L'/') ? folder + name : folder + L"\\" + name;
}

class WinProcesses final : public Processes {
  public:
    // Entries that fail same_user, including those that cannot be opened, are left out; each name
    // is the snapshot's executable file name.
    std::vector<ProcessInfo> list() override {
        std::vector<ProcessInfo> out;
        Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        if (!snapshot.valid())
            return out;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof(entry);
        for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
             more = Process32NextW(snapshot.get(), &entry)) {
            if (entry.th32ProcessID == 0)
                continue;  // the idle process
            if (!same_user(entry.th32ProcessID))
                continue;
            out.push_back({static_cast<long long>(entry.th32ProcessID),
                           narrow(std::wstring(entry.szExeFile))});
        }
        return out;
    }

    bool terminate(long long pid) override {
        // The range check keeps the cast to DWORD from truncating; 0x100000001, for example, would
        // otherwise become pid 1.
        if (pid <= 0 || pid > 0xFFFFFFFFLL)
            return false;
        Handle process(OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                   static_cast<DWORD>(pid)));
        if (!process.valid())
            return false;
        // Never another user's process, even when this program runs with the rights to do so.
        if (!belongs_to_us(process.get()))
            return false;
        // The terminated process gets exit code 1.
        return TerminateProcess(process.get(), 1) != FALSE;
    }

    long long current_pid() override { return static_cast<long long>(GetCurrentProcessId()); }

    std::string own_image_name() override { return narrow(file_name_of(own_path())); }

    bool start_and_wait(const std::string& bare_name) override {
        // Only a bare file name is accepted: any separator or drive colon is refused, so the
        // program can come only from the two folders tried below.
        if (bare_name.empty() || bare_name.find_first_of("\\/:") != std::string::npos)
            return false;
        const std::wstring name = widen(bare_name);
        if (name.empty())
            return false;
        std::wstring program;
        // The folder of this program's executable is tried before the current folder.
        std::wstring beside = join(folder_of(own_path()), name);
        if (is_file(beside)) {
            program = beside;
        } else {
            std::wstring here = join(current_folder(), name);
            if (is_file(here))
                program = here;
        }
        if (program.empty())
            return false;

        // The command line is the quoted program path alone; CreateProcessW may write into it.
        std::wstring command = L"\"" + program + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &info))
            return false;
        // Wrapping both handles closes them on return; the thread handle is not otherwise used.
        Handle thread(info.hThread);
        Handle process(info.hProcess);
        // Waits without a time limit and returns true whatever the child's exit code.
        WaitForSingleObject(process.get(), INFINITE);
        return true;
    }
};

}  // namespace

std::unique_ptr<Processes> system_processes() {
    return std::make_unique<WinProcesses>();
}

}  // namespace kelva::platform

#endif  // _WIN32
