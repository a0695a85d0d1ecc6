/*
 * Builds a builder dialog from a BuilderDialog description: a labelled name entry, a file-open
 * button and a run button. The run button's action receives the dialog's own WindowId, which is
 * known only after the dialog opens. save_name, refuse_run and report_saved give run actions a
 * shared way to read the entry, refuse with an error box, and report success before closing the
 * dialog. open_ stores the picked files in dir_path.
 */
#include "library/builder_dialog.hpp"

#include <atomic>
#include <memory>

#include "library/actions.hpp"

namespace kelva::library {

namespace {

// The text without leading and trailing blanks.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    // Only spaces are stripped, so "   OK   " becomes "OK" while tabs stay.
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

WindowId open_builder_dialog(Session& s, const BuilderDialog& d) {
    WindowId id = kNoWindow;
    try {
        // The run button learns its dialog's id once the dialog stands.
        auto self = std::make_shared<std::atomic<WindowId>>(kNoWindow);
        DialogLayout dlg;
        dlg.items.push_back(DialogItem::label(d.row, 0, d.label));
        dlg.items.push_back(DialogItem::entry(d.row, 1, d.name_entry));
        dlg.items.push_back(DialogItem::button(
            d.row + 1, 0, d.open_button, [&s] { open_(s); }, 20));
        dlg.items.push_back(DialogItem::button(
            d.row + 1, 1, d.run_button, [&s, self, start = d.start_run] { start(s, self->load()); },
            20));
        id = s.ui.open_dialog(dlg);
        self->store(id);
        return id;
    } catch (...) {
        // Any failure closes a dialog that did open, shows the error box and returns kNoWindow.
        if (id != kNoWindow)
            s.ui.close_window(id);
        s.ui.error_box(d.error_title,
                       "Something going wrong!!.\n OR you did not enter a valid information, "
                       "please See the documentation");
        return kNoWindow;
    }
}

std::string save_name(Session& s, const BuilderDialog& d, WindowId dialog) {
    std::string name = s.ui.entry_text(dialog, d.name_entry);
    // After the box, the empty text is still returned to the caller.
    if (name.empty())
        refuse_run(s, d,
                   "Type a name for the library in \"" + trimmed(d.label) + "\" and press " +
                       trimmed(d.run_button) + " again.");
    return name;
}

void refuse_run(Session& s, const BuilderDialog& d, const std::string& problem) {
    s.ui.error_box(d.error_title, "The library workbook was not created.\n" + problem +
                                      "\nNothing was written; please See the documentation");
}

void report_saved(Session& s, WindowId dialog) {
    s.ui.info_box("Result", "Result  Saved");
    s.ui.append_history(">>> DataBases is created\n");
    s.ui.close_window(dialog);
}

void open_(Session& s) {
    s.ui.set_progress(0);
    s.state.set<&SharedValues::dir_path>(s.ui.pick_files());
    s.ui.set_progress(100);
    s.ui.set_status("File(s)  loaded");
}

}  // namespace kelva::library
