// Reader of the first worksheet of a legacy .xls workbook. The file is read by the helper program
// kelva-xls-reader in a process of its own (FreeXL, which it uses, is not safe against damaged
// files); its cells come back as the stream of xls_frames.hpp. A helper that crashes or runs out
// of time means a damaged file; this program goes on.
#include <cstdlib>
#include <filesystem>

#include "platform/path_text.hpp"
#include "platform/run_program.hpp"
#include "table/workbook_internal.hpp"
#include "table/xls_frames.hpp"

namespace kelva::workbook_detail {

namespace {

#ifdef _WIN32
constexpr const char* kHelperName = "kelva-xls-reader.exe";
#else
constexpr const char* kHelperName = "kelva-xls-reader";
#endif

}  // namespace

std::string xls_reader_program() {
    if (const char* over = std::getenv("KELVA_XLS_READER"); over && *over)
        return over;
    const std::string folder = platform::program_folder();
    return folder.empty() ? std::string(kHelperName) : path_text(to_path(folder) / kHelperName);
}

DataTable read_xls_file(const std::string& path, const std::string& name,
                        const RowProgress& progress) {
    const std::string helper = xls_reader_program();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(to_path(helper), ec))
        fail_reading(name, "the program that reads .xls workbooks, \"" + helper + "\", is missing");
    const ReadLimits limits = read_limits();
    platform::RunResult run;
    try {
        run = platform::run_program(helper, {path}, {limits.xls_time_limit, limits.xls_max_output});
    } catch (const platform::ProcessError& e) {
        fail_reading(name, e.what());
    }
    using End = platform::RunResult::End;
    switch (run.end) {
        case End::Crashed:
        case End::TimedOut:
            fail_reading(name, "the file is damaged");
        case End::TooMuchOutput:
            fail_reading(name,
                         "the sheet is too large to be read (the .xls reader gave more than " +
                             std::to_string(limits.xls_max_output) + " bytes)");
        case End::Exited:
            break;
    }
    if (run.code != 0) {
        fail_reading(name, "the program that reads .xls workbooks, \"" + helper +
                               "\", failed (exit code " + std::to_string(run.code) + ")");
    }
    return xls_frames::decode(run.output, name, progress);
}

}  // namespace kelva::workbook_detail
