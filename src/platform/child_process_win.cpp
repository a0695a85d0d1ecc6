// Child scripts on Windows: cmd.exe runs the batch file inside a job object, so that kill() ends
// the interpreter and msconvert together; a reader thread turns the output pipe into lines.
#ifdef _WIN32

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/win_spawn.hpp"

namespace kelva::platform {

namespace {

std::wstring widen(const std::string& s) {
    std::optional<std::wstring> w = utf8_to_wide(s);
    // Invalid UTF-8 is refused with ProcessError instead of being converted with substitutes.
    if (!w)
        throw ProcessError("\"" + s + "\" is not valid UTF-8 text");
    return std::move(*w);
}

std::string narrow(const std::wstring& w, UINT code_page) {
    return wide_to_text(w, code_page);
}

UINT console_code_page() {
    // GetConsoleOutputCP gives 0 when the process has no console; the OEM code page is used
    // instead.
    const UINT cp = GetConsoleOutputCP();
    return cp != 0 ? cp : GetOEMCP();
}

// A reader thread fills lines_ under mutex_, and read_line takes lines from it. ended_ is set
// once, after the last line has been queued.
class WinChild final : public ChildProcess {
  public:
    WinChild(HANDLE process, HANDLE job, HANDLE out) : process_(process), job_(job), out_(out) {
        // The thread starts in the constructor body, after every member, including mutex_ and
        // changed_, has been constructed.
        reader_ = std::thread([this] { read_all(); });
    }

    ~WinChild() override {
        // Killing the job ends every writer of the pipe, so ReadFile returns and join can complete
        // instead of waiting for the child.
        kill();
        if (reader_.joinable())
            reader_.join();
    }

    Read read_line(std::string& line, std::chrono::milliseconds timeout) override {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate ends the wait early as soon as a line or the end has arrived.
        changed_.wait_for(lock, timeout, [this] { return !lines_.empty() || ended_; });
        if (!lines_.empty()) {
            line = std::move(lines_.front());
            lines_.pop_front();
            return Read::Line;
        }
        return ended_ ? Read::End : Read::Quiet;
    }

    int wait() override {
        // The exit code is not cached; each call asks the process handle again. A child ended by
        // kill() reports exit code 1.
        WaitForSingleObject(process_.get(), INFINITE);
        DWORD code = 1;
        if (!GetExitCodeProcess(process_.get(), &code))
            code = 1;
        return static_cast<int>(code);
    }

    void kill() override {
        if (job_.valid())
            TerminateJobObject(job_.get(), 1);
    }

  private:
    void read_all() {
        std::string pending;
        char buf[4096];
        DWORD n = 0;
        // ReadFile fails or gives 0 bytes once every writer has closed the pipe. Lines are split
        // on '\n' only, so a CRLF line keeps its trailing '\r'.
        while (ReadFile(out_.get(), buf, sizeof buf, &n, nullptr) && n > 0) {
            pending.append(buf, n);
            std::size_t nl = 0;
            std::lock_guard<std::mutex> lock(mutex_);
            while ((nl = pending.find('\n')) != std::string::npos) {
                lines_.push_back(pending.substr(0, nl));
                pending.erase(0, nl + 1);
            }
            changed_.notify_all();
        }
        // The unfinished last line is queued before ended_ is set, so read_line gives it before
        // returning End.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!pending.empty())
            lines_.push_back(pending);
        ended_ = true;
        changed_.notify_all();
    }

    WinHandle process_;
    WinHandle job_;
    WinHandle out_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> lines_;
    bool ended_ = false;
};

}  // namespace

ScriptKind native_script_kind() {
    return ScriptKind::WindowsBatch;
}

std::string to_script_encoding(const std::string& utf8) {
    const std::wstring w = widen(utf8);
    if (w.empty())
        return {};
    const UINT cp = console_code_page();
    BOOL lossy = FALSE;
    // For UTF-8 and UTF-7, WideCharToMultiByte needs the flags to be 0 and the lossy pointer to be
    // null. Otherwise WC_NO_BEST_FIT_CHARS stops lookalike substitutes from hiding an unmappable
    // character.
    const BOOL utf = cp == CP_UTF8 || cp == CP_UTF7;
    const int n = WideCharToMultiByte(cp, utf ? 0 : WC_NO_BEST_FIT_CHARS, w.data(),
                                      static_cast<int>(w.size()), nullptr, 0, nullptr,
                                      utf ? nullptr : &lossy);
    // This first call only measures the result; narrow then produces the bytes.
    if (n <= 0 || lossy)
        throw ProcessError("\"" + utf8 + "\" holds characters the command interpreter cannot read");
    return narrow(w, cp);
}

std::string from_output_encoding(const std::string& bytes) {
    if (bytes.empty())
        return {};
    const UINT cp = console_code_page();
    const int n =
        MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    // Bytes that cannot be decoded are passed through unchanged.
    if (n <= 0)
        return bytes;
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), w.data(), n);
    return narrow(w, CP_UTF8);
}

std::string program_folder() {
    std::wstring exe(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        if (n == 0)
            return {};
        // When n equals the buffer size, the path was cut short, so the buffer doubles (260, 520,
        // ...) and the call is retried.
        if (n < exe.size()) {
            exe.resize(n);
            break;
        }
        exe.resize(exe.size() * 2);
    }
    const auto slash = exe.find_last_of(L"\\/");
    // Both '\\' and '/' count as separators.
    return slash == std::wstring::npos ? std::string{} : narrow(exe.substr(0, slash), CP_UTF8);
}

std::unique_ptr<ChildProcess> start_script(const std::string& script_path,
                                           const std::string& interpreter) {
    // The batch file is started by its bare name from its own folder: a folder name holding a
    // percent sign would otherwise be expanded by cmd.exe's own command line, where it cannot be
    // escaped.
    const std::size_t slash = script_path.find_last_of("\\/");
    // Without a folder part, the script is started from the working directory ".".
    const std::string folder = slash == std::string::npos ? "." : script_path.substr(0, slash);
    const std::string name =
        slash == std::string::npos ? script_path : script_path.substr(slash + 1);
    // Characters that cmd.exe would treat as syntax, expand or unquote inside the quoted name are
    // refused.
    if (name.empty() || name.find_first_of("%\"^&|<>()!") != std::string::npos)
        throw ProcessError("\"" + name + "\" is not a name a batch file can be started by");

    std::wstring shell = widen(interpreter);
    if (shell.empty()) {
        wchar_t comspec[MAX_PATH];
        // A return value of MAX_PATH or more means the buffer was too small, so the default
        // cmd.exe path is used.
        const DWORD n = GetEnvironmentVariableW(L"ComSpec", comspec, MAX_PATH);
        shell =
            n > 0 && n < MAX_PATH ? std::wstring(comspec, n) : L"C:\\Windows\\System32\\cmd.exe";
    }
    // /d: no AutoRun commands from the registry; /v:off: "!" stays plain text whatever the
    // registry says about delayed expansion.
    std::wstring command = L"cmd.exe /d /v:off /s /c \"" + widen(name) + L"\"";
    const std::wstring cwd = widen(folder);

    // Ownership of the process, job and pipe handles passes to WinChild through release().
    SpawnedChild child = spawn_with_output(shell, std::move(command), cwd, script_path);
    return std::make_unique<WinChild>(child.process.release(), child.job.release(),
                                      child.output.release());
}

}  // namespace kelva::platform

#endif  // _WIN32
