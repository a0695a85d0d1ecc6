/*
 * Starts a Windows child whose standard output is an anonymous pipe that the caller reads, whose
 * input comes from NUL and whose standard error is a copy of ours. An extended startup attribute
 * list limits inheritance to exactly those handles. A job object with kill-on-close holds the
 * child. The child is created suspended, placed in the job and only then resumed. Every handle
 * sits in a WinHandle, so a throw at any point closes whatever was opened so far.
 */
#ifdef _WIN32

#include "platform/win_spawn.hpp"

#include <vector>

#include "platform/child_process.hpp"

namespace kelva::platform {

// Meaningful only right after the failing call, which is why the job-assignment failure saves this
// text before terminating the child.
std::string last_error_text() {
    return "system error " + std::to_string(GetLastError());
}

SpawnedChild spawn_with_output(const std::wstring& application, std::wstring command_line,
                               const std::wstring& folder, const std::string& what) {
    // Failures from the attribute list onward throw the "could not be started" message through
    // this; the pipe and NUL failures throw their own wording.
    auto fail = [&what](const std::string& problem) {
        throw ProcessError("\"" + what + "\" could not be started: " + problem);
    };
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_raw = nullptr;
    HANDLE write_raw = nullptr;
    if (!CreatePipe(&read_raw, &write_raw, &inherit, 0))
        throw ProcessError("No pipe for the output of \"" + what + "\": " + last_error_text());
    WinHandle read_end(read_raw);
    WinHandle write_end(write_raw);
    // Both pipe ends were created inheritable; clearing the flag on the read end leaves the child
    // only the write end.
    SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
    WinHandle null_in(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, 0, nullptr));
    if (!null_in.valid())
        throw ProcessError("No empty input for \"" + what + "\": " + last_error_text());

    std::vector<HANDLE> handles = {null_in.get(), write_end.get()};
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    WinHandle err_copy;
    // The duplicate is inheritable and overwrites err, so the child gets its own copy of our
    // standard error; with none usable, the child's standard error is null.
    if (err != nullptr && err != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), err, GetCurrentProcess(), &err, 0, TRUE,
                        DUPLICATE_SAME_ACCESS)) {
        err_copy.reset(err);
        handles.push_back(err);
    } else {
        err = nullptr;
    }
    SIZE_T size = 0;
    // This first call only reports the buffer size one attribute needs, and its failure here is
    // expected.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> list_bytes(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_bytes.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size))
        fail(last_error_text());
    // The list points into `handles`, which stays alive until the list is deleted after
    // CreateProcessW.
    UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                              handles.size() * sizeof(HANDLE), nullptr, nullptr);

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = null_in.get();
    si.StartupInfo.hStdOutput = write_end.get();
    si.StartupInfo.hStdError = err;
    si.lpAttributeList = list;

    WinHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job.valid()) {
        DeleteProcThreadAttributeList(list);
        fail(last_error_text());
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // Closing the last job handle terminates every process in the job, so whoever holds
    // SpawnedChild::job decides how long the child lives.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);

    // Started suspended, so that it is inside the job before it can start anything itself.
    PROCESS_INFORMATION pi{};
    const BOOL ok =
        CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &si.StartupInfo, &pi);
    // Freed on both outcomes, since CreateProcessW no longer needs it.
    DeleteProcThreadAttributeList(list);
    if (!ok)
        fail(last_error_text());
    WinHandle thread(pi.hThread);
    WinHandle process(pi.hProcess);
    // A suspended child that cannot join the job is killed and waited for, so none is left running
    // outside a job.
    if (!AssignProcessToJobObject(job.get(), process.get())) {
        const std::string why = last_error_text();
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), INFINITE);
        fail(why);
    }
    ResumeThread(thread.get());
    // The child holds its own copy of the write end; ours must go for the output to end.
    write_end.reset();
    return SpawnedChild{std::move(process), std::move(job), std::move(read_end)};
}

}  // namespace kelva::platform

#endif  // _WIN32
