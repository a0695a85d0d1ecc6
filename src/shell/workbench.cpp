// The workbench's own actions: opening the two vendor tools, File "Open...", "Quite...",
// "Start New Session..." and the exit step that ends the run.
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/processes.hpp"
#include "shell/actions.hpp"

namespace kelva {

namespace {

constexpr const char* kGoBack = "Error, Go back to The documentation";

// Reads a tool-location file and hands the path in it to the shell's "open". False when the file
// is missing or unreadable, the path does not exist, or the shell refuses it. The existence test
// comes first because the shell does not report every path it cannot open.
bool open_tool(Session& s, const char* tool_file) {
    auto path = platform::read_tool_file(s.beside(tool_file));
    if (!path || !platform::path_exists(*path))
        return false;
    return s.ui.shell_open(*path);
}

}  // namespace

void TH_Open_MW(Session& s) {
    s.tasks.start([&s] { Open_MW(s); });
}

void Open_MW(Session& s) {
    bool opened = false;
    try {
        opened = open_tool(s, "MVpath.txt");
    } catch (...) {
        opened = false;
    }
    if (!opened) {
        s.ui.info_box("Error.10", kGoBack);
        return;
    }
    s.ui.append_history(">>> MasterView is Opened\n");
    s.ui.set_status("MasterView is Opened");
    s.ui.set_progress(100);
}

void TH_open_MQ(Session& s) {
    s.tasks.start([&s] { open_MQ(s); });
}

void open_MQ(Session& s) {
    bool opened = false;
    try {
        opened = open_tool(s, "MQpath.txt");
    } catch (...) {
        opened = false;
    }
    if (!opened) {
        s.ui.info_box("Error.14", kGoBack);
        return;
    }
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
        // A file the shell cannot open ends the action; the files after it are not opened.
        if (!s.ui.shell_open(file))
            return;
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

void not_available_yet(Session& s, const char* step_name) {
    s.ui.info_box("KELVA", std::string(step_name) + " is not available yet.");
}

}  // namespace kelva
