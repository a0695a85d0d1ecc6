// The Convert menu: "Convert .wiff to mzXML..." and the format dialog of "Convert to
// mzML,mzXML,mgf..." with its "   Run   " button. Each picked file is converted through its own
// run of the entry's batch file, with its output shown in a console window as it comes.
#include <atomic>
#include <filesystem>
#include <memory>

#include "conversion/actions.hpp"
#include "platform/path_text.hpp"

namespace kelva {

void TH_wiff_to_mzxml(Session& s) {
    s.tasks.start([&s] { conversion::wiff_to_mzxml(s, conversion::system_launch()); });
}

void TH_addational_formate_converter(Session& s) {
    s.tasks.start(
        [&s] { conversion::addational_formate_converter(s, conversion::system_launch()); });
}

namespace conversion {

namespace {

constexpr const char* kFailureText =
    "You did not import a file or you did not import the write file. See the documentation file";
// How long a run waits for output before it looks whether its console was closed (and, on the
// user-interface thread, lets the window handle its events).
constexpr std::chrono::milliseconds kTick{30};

std::string application_folder(const Session& s) {
    std::filesystem::path p = std::filesystem::absolute(to_path(s.workdir)).lexically_normal();
    if (!p.has_filename() && p != p.root_path())
        p = p.parent_path();
    return path_text(p);
}

Folders folders_of(const Session& s) {
    Folders f;
    f.application = application_folder(s);
    f.msconverter = join(f.application, kMsconverterFolder);
    f.output = s.output_folder();
    return f;
}

enum class Outcome { Converted, Failed, Ending };

// One conversion with its console window: writes and starts the batch file (a failure throws and
// nothing is opened), sets the status, opens the console and shows every output line in it until
// the output ends. Closing the console, or the program's end, ends the child.
Outcome convert_in_console(Session& s, const Conversion& c, const Launch& launch,
                           WindowId& console) {
    std::unique_ptr<platform::ChildProcess> child = start_conversion(c, launch);
    s.ui.set_status("processing...");
    auto closed = std::make_shared<std::atomic<bool>>(false);
    console = s.ui.open_console([closed] { closed->store(true); });
    bool ending = false;
    const int status = follow_output(
        *child, [&s, console](const std::string& line) { s.ui.append_console(console, line); },
        [&s, &ending, closed] {
            ending = !s.ui.process_events();
            return !ending && !closed->load();
        },
        kTick);
    if (ending)
        return Outcome::Ending;
    // A child ended by the closing of its console did not finish its work, whatever it returned.
    return status == 0 && !closed->load() ? Outcome::Converted : Outcome::Failed;
}

}  // namespace

std::string format_choice(int value) {
    static const char* const kChoices[] = {"L", "mzML", "mzXML", "mgf", "text"};
    return value >= 1 && value <= 4 ? kChoices[value] : kChoices[0];
}

void wiff_to_mzxml(Session& s, const Launch& launch) {
    s.ui.set_progress(0);
    const std::vector<std::string> paths = s.ui.pick_files(PickerOptions{});
    Folders f;
    try {
        f = folders_of(s);
    } catch (const std::exception&) {
        s.ui.info_box("Error 3", kFailureText);
        return;
    }
    s.ui.set_progress(30);
    const std::string batch = join(f.application, kWiffBatchFile);
    // Two runs of this entry write the same batch file: the second converts after the first.
    take_turn(batch, [&s, paths, f, batch, launch] {
        for (const std::string& path : paths) {
            if (path.find(".wiff") == std::string::npos) {
                s.ui.info_box("Result", "The file should be a .wiff formate");
                s.ui.append_history(">>> Error \n");
                continue;
            }
            WindowId console = kNoWindow;
            Outcome outcome = Outcome::Failed;
            try {
                outcome = convert_in_console(s, {batch, f.msconverter, path, "--mzXML", f.output},
                                             launch, console);
            } catch (const std::exception&) {
                if (console != kNoWindow)
                    s.ui.close_window(console);
                s.ui.info_box("Error 3", kFailureText);
                return;  // the remaining paths are skipped
            }
            if (outcome == Outcome::Ending)
                return;
            s.ui.close_window(console);
            if (outcome == Outcome::Converted) {
                s.ui.set_status("process  done");
                s.ui.info_box("Result", "Result  Saved");
                s.ui.append_history(">>> .wiff file(s) is/are converted to .mzXML \n");
            } else {
                s.ui.set_status("ERROR");
                s.ui.info_box("Result", "Error");
            }
        }
        s.ui.set_progress(100);
    });
}

void addational_formate_converter(Session& s, const Launch& launch) {
    s.ui.set_progress(0);
    WindowId id = kNoWindow;
    try {
        const Folders f = folders_of(s);
        // The button learns its dialog's id once the dialog stands.
        auto dialog = std::make_shared<std::atomic<WindowId>>(kNoWindow);
        DialogLayout dlg;
        dlg.items.push_back(DialogItem::label(
            0, 0,
            "convert from: Agilent, \nBruker FID/YEP/BAF, \nThermo RAW and MS2/CMS2/BMS2 to:"));
        dlg.items.push_back(DialogItem::label(1, 0, ""));
        for (int value = 1; value <= 4; ++value)
            dlg.items.push_back(
                DialogItem::radio(1 + value, 0, format_choice(value), kFormatGroup, value));
        dlg.items.push_back(DialogItem::button(
            5, 1, "   Run   ", [&s, dialog, f, launch] { Run(s, dialog->load(), f, launch); }));
        id = s.ui.open_dialog(dlg);
        dialog->store(id);
    } catch (const std::exception&) {
        if (id != kNoWindow)
            s.ui.close_window(id);
        s.ui.info_box("Error 4", kFailureText);
    }
}

void Run(Session& s, WindowId dialog, const Folders& folders, const Launch& launch) {
    const std::string batch = join(folders.application, kFormatBatchFile);
    // A click during a run of the format dialogs (their consoles keep the window live) waits for
    // its turn: both would write "_convert.bat".
    take_turn(batch, [&s, dialog, folders, launch, batch] {
        s.ui.set_progress(30);
        const std::vector<std::string> paths = s.ui.pick_files(PickerOptions{});
        for (const std::string& path : paths) {
            const std::string choice = format_choice(s.ui.choice(dialog, kFormatGroup));
            const std::string option = format_option(choice);
            WindowId console = kNoWindow;
            Outcome outcome = Outcome::Failed;
            try {
                outcome = convert_in_console(
                    s, {batch, folders.msconverter, path, option, folders.output}, launch, console);
            } catch (const PathRefused&) {
                s.ui.info_box("Error 3", kFailureText);
                return;
            } catch (const std::exception&) {
                return;  // a batch file not written or not started ends the run
            }
            // With no format chosen the batch file is empty: msconvert never ran, so nothing was
            // converted, whatever the empty file's exit status.
            if (outcome == Outcome::Ending)
                return;
            if (outcome == Outcome::Converted && !option.empty()) {
                s.ui.set_status("process  done");
                s.ui.info_box("Result", "Result  Saved");
                s.ui.append_history(">>> file(s) is/are converted to" + choice + "\n");
                s.ui.set_progress(70);
                s.ui.close_window(console);
            } else {
                s.ui.set_status("ERROR");
                s.ui.info_box("Result", "Error");  // the console stays open
            }
        }
        s.ui.set_progress(100);
    });
}

}  // namespace conversion
}  // namespace kelva
