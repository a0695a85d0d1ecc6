// The launcher's actions: the requirement check (automatic search or the manual path dialog), the
// choice of the output folder and the start gate that opens the workbench.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/files.hpp"
#include "shell/actions.hpp"

namespace kelva {

namespace {

constexpr const char* kMasterViewFile = "MVpath.txt";
constexpr const char* kMultiQuantFile = "MQpath.txt";
constexpr const char* kTick = "True.png";

constexpr const char* kMissingPaths =
    "MasterView or/and MultiQuant paths are not available, please insert them. See the "
    "documentation file.!!";
constexpr const char* kMissingFolder =
    "No output folder available, please choose one. See the documentation file.!!";
constexpr const char* kNoFolderChosen = "No output folder chosen: the folder picker was cancelled.";

// Names by which the manual path dialog's entries are read.
constexpr const char* kMasterViewEntry = "mv_path";
constexpr const char* kMultiQuantEntry = "mq_path";

// A tool counts as located when its file can be read and is not empty; nothing else about the
// path is tested (a file of spaces counts).
bool located(const Session& s, const char* tool_file) {
    auto content = platform::read_tool_file(s.beside(tool_file));
    return content && !content->empty();
}

// A path as one word of a message: its spaces become no-break spaces, so that a box that wraps
// its text never breaks the line inside the path.
std::string unbroken(const std::string& path) {
    std::string out;
    for (char c : path)
        out += c == ' ' ? std::string("\xC2\xA0") : std::string(1, c);
    return out;
}

// Writes both tool-location files; false as soon as one cannot be written.
bool record_tool_paths(Session& s, const std::string& master_view, const std::string& multi_quant) {
    return platform::write_tool_file(s.beside(kMasterViewFile), master_view) &&
           platform::write_tool_file(s.beside(kMultiQuantFile), multi_quant);
}

}  // namespace

void About(Session& s) {
    s.ui.open_about();
}

void TH_Auto_Check(Session& s) {
    s.tasks.start([&s] { Auto_Check(s); });
}

void Auto_Check(Session& s) {
    s.ui.place_label(kLauncher, 55, 145, "Searching for the requirements, Please Wait");
    // Both searches always run, also when the first finds nothing.
    const std::optional<std::string> master_view = platform::find("MV", s.search_root);
    const std::optional<std::string> multi_quant = platform::find("MQ", s.search_root);
    if (master_view && multi_quant) {
        // A file that cannot be written ends the check without a message and without the tick.
        if (!record_tool_paths(s, *master_view, *multi_quant))
            return;
        s.ui.place_image(kLauncher, 185, 105, kTick);
        return;
    }
    // The box names the folder the search walked (the search root of this system).
    s.ui.info_box("Check requirements",
                  "Please make sure that MasterView and MultiQuant are installed on " +
                      unbroken(s.search_root) + " or enter a new paths for it!!");
    import_your_path(s);
}

void import_your_path(Session& s) {
    s.ui.place_label(kLauncher, 55, 150, std::string(76, ' '));

    // The dialog's id is known only once it is open; the button reads it when pressed.
    auto dialog = std::make_shared<std::atomic<WindowId>>(kNoWindow);
    DialogLayout dlg;
    dlg.parent = kLauncher;
    dlg.items = {
        DialogItem::label(0, 0, " Set the MasterView Path "),
        DialogItem::entry(0, 1, kMasterViewEntry),
        DialogItem::label(0, 2, " e.g.: C:\\Program Files\\MasterView "),
        DialogItem::label(1, 0, " Set the MultiQuant Path "),
        DialogItem::entry(1, 1, kMultiQuantEntry),
        DialogItem::label(1, 2, " e.g.: C:\\Program Files\\MultiQuant "),
        DialogItem::button(2, 2, "Ok",
                           [&s, dialog] {
                               WindowId id = dialog->load();
                               if (id != kNoWindow)
                                   Ok(s, id);
                           }),
    };
    dialog->store(s.ui.open_dialog(dlg));
}

void Ok(Session& s, WindowId dialog) {
    // Exactly as typed: no test, no trimming; an empty entry writes an empty file.
    const std::string master_view = s.ui.entry_text(dialog, kMasterViewEntry);
    const std::string multi_quant = s.ui.entry_text(dialog, kMultiQuantEntry);
    if (!record_tool_paths(s, master_view, multi_quant))
        return;
    s.ui.place_image(kLauncher, 185, 105, kTick);
    s.ui.close_window(dialog);
}

void Old_project(Session& s) {
    const std::string folder = s.ui.pick_folder();
    // A cancelled picker leaves no output folder (also none chosen earlier), so the start gate
    // asks for one instead of opening a workbench whose steps have nowhere to write.
    if (folder.empty()) {
        s.state.set<&SharedValues::ProjectName>(std::optional<std::string>{});
        s.ui.info_box("OutPut Folder", kNoFolderChosen);
        return;
    }
    s.state.set<&SharedValues::ProjectName>(folder);
    s.ui.place_image(kLauncher, 210, 161, kTick);
    s.ui.info_box("OutPut Folder", "Your OutPut Folder is: " + folder);
}

void everything_is_okay(Session& s) {
    // Tool-location files left by an earlier run are enough: no search here.
    if (!located(s, kMasterViewFile) || !located(s, kMultiQuantFile)) {
        s.ui.info_box("Erorr.1", kMissingPaths);
        return;
    }
    const std::optional<std::string> folder = s.state.get<&SharedValues::ProjectName>();
    if (!folder || folder->empty()) {
        s.ui.info_box("Erorr.2", kMissingFolder);
        return;
    }
    try {
        Start_the_software(s);
    } catch (...) {
        s.ui.info_box("Erorr.2", kMissingFolder);
    }
}

void Start_the_software(Session& s) {
    // The workbench takes the output folder over once and keeps it for the rest of the run.
    s.state.set<&SharedValues::ProjectName_file>(
        s.state.get<&SharedValues::ProjectName>().value_or(std::string{}));
    s.ui.close_window(kLauncher);
    s.ui.open_workbench();
    s.ui.append_history(">>> The program   started\n");
}

}  // namespace kelva
