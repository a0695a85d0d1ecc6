// The workbench's own actions: opening the two vendor tools, File "Open...", "Quite...",
// "Start New Session..." and the exit step that ends the run.
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/processes.hpp"
#include "shell/actions.hpp"

namespace kelva {

namespace {

constexpr const char* kGoBack = "Error, Go back to The documentation";
// Why the shell refuses a path that exists: nothing on this system opens it.
constexpr const char* kNoOpener =
    "no program is set to open it, or no desktop opener (such as xdg-open) is installed.";

// Reads a tool-location file and hands the path in it to the shell's "open". Gives "" when the
// tool opened, else the reason, naming the file or path. The existence test comes first because
// the shell does not report every path it cannot open.
std::string open_tool(Session& s, const char* tool_file) {
    const std::string file = s.beside(tool_file);
    const std::optional<std::string> path = platform::read_tool_file(file);
    if (!path)
        return "The tool-location file " + file + " is missing or cannot be read.";
    if (!platform::path_exists(*path))
        return "The path in " + std::string(tool_file) + " does not exist: " + *path;
    if (!s.ui.shell_open(*path))
        return "The system could not open " + *path + ": " + kNoOpener;
    return "";
}

// Opens a vendor tool; when that fails, the box with its title, the reason on a second line.
bool open_tool_or_report(Session& s, const char* tool_file, const char* title) {
    std::string why;
    try {
        why = open_tool(s, tool_file);
    } catch (const std::exception& e) {
        why = e.what();
    }
    if (why.empty())
        return true;
    s.ui.info_box(title, std::string(kGoBack) + "\n" + why);
    return false;
}

}  // namespace

void TH_Open_MW(Session& s) {
    s.tasks.start([&s] { Open_MW(s); });
}

void Open_MW(Session& s) {
    if (!open_tool_or_report(s, "MVpath.txt", "Error.10"))
        return;
    s.ui.append_history(">>> MasterView is Opened\n");
    s.ui.set_status("MasterView is Opened");
    s.ui.set_progress(100);
}

void TH_open_MQ(Session& s) {
    s.tasks.start([&s] { open_MQ(s); });
}

void open_MQ(Session& s) {
    if (!open_tool_or_report(s, "MQpath.txt", "Error.14"))
        return;
    s.ui.place_label(kWorkbench, 500, 250, "----->");
    s.ui.append_history(">>> MultiQuant is Opened\n");
    s.ui.set_status("MultiQuant is Opened");
    s.ui.set_progress(100);
}

void TH_retrieve(Session& s) {
    s.tasks.start([&s] { retrieve(s); });
}

void retrieve(Session& s) {
    const std::vector<std::string> files = s.ui.pick_files();
    for (const auto& file : files) {
        // A file the shell cannot open ends the action with a box naming it; the files after it
        // are not opened.
        if (!s.ui.shell_open(file)) {
            s.ui.info_box("Error",
                          "The file " + file + " could not be opened: " +
                              (platform::path_exists(file) ? kNoOpener : "it does not exist."));
            return;
        }
        s.ui.append_history(">>> The File " + file + " opend\n");
    }
}

void quite(Session& s) {
    s.ui.quit();
}

void restart(Session& s) {
    s.ui.quit();
    const std::string image = s.processes.own_image_name();
    if (image.empty())
        return;
    // Only processes of this user are ever listed, so another user's session is left alone.
    platform::terminate_all(s.processes, image, s.processes.current_pid());
    // A program that cannot be found or started ends the run without a new instance.
    s.processes.start_and_wait(image);
}

int exit_step(Session& s) {
    const std::string image = s.processes.own_image_name();
    // Every other instance is terminated; this one ends itself when the caller returns the code,
    // which also cuts off its background actions. Ending through the exit code rather than a
    // signal to itself lets the program report a clean exit.
    if (!image.empty())
        platform::terminate_all(s.processes, image, s.processes.current_pid());
    return 0;
}

}  // namespace kelva
