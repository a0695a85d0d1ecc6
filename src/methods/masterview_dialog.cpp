// The dialog of "Generate MasterView method" and its two buttons.
#include <atomic>
#include <memory>

#include "methods/actions.hpp"
#include "methods/masterview_method.hpp"

namespace kelva {

// Hands the dialog building to a task and returns at once; the task captures the Session by
// reference, so the Session must outlive it.
void TH_P_V_Method_File(Session& s) {
    s.tasks.start([&s] { methods::masterview::P_V_Method_File(s); });
}

namespace methods::masterview {

void P_V_Method_File(Session& s) {
    // Without a library the dialog is never opened and the progress bar is left as it was.
    if (!s.state.get<&SharedValues::MAIN_DB>()) {
        s.ui.info_box("Erorr.7",
                      "No database is available!! please choose a built-in database or import "
                      "yours.. See the documentation file.!!");
        return;
    }
    s.ui.set_progress(0);
    WindowId id = kNoWindow;
    try {
        // The run button learns its dialog's id once the dialog stands.
        auto dialog = std::make_shared<std::atomic<WindowId>>(kNoWindow);
        DialogLayout dlg;
        dlg.items.push_back(DialogItem::label(0, 0, " Width (Da) "));
        // Run reads this entry back by the name kWidthEntry through entry_text.
        dlg.items.push_back(DialogItem::entry(0, 1, kWidthEntry, kWidthPlaceholder));
        dlg.items.push_back(
            DialogItem::button(1, 0, "   Import The Adducts File   ", [&s] { Open_RULE(s); }));
        dlg.items.push_back(
            DialogItem::button(1, 2, "   Run   ", [&s, dialog] { TH_Run(s, dialog->load()); }));
        id = s.ui.open_dialog(dlg);
        dialog->store(id);
    } catch (const std::exception&) {
        // Closes the dialog only if open_dialog had returned it, then shows the generic box.
        if (id != kNoWindow)
            s.ui.close_window(id);
        s.ui.info_box("Error.9", "Something going wrong!!, please go back to the documentation.");
    }
}

void Open_RULE(Session& s) {
    // The picked path is stored as is; Run reads it with value_or(""), so read_adducts receives an
    // empty path when nothing was picked.
    s.state.set<&SharedValues::filename_rule>(s.ui.pick_file());
    s.ui.set_progress(100);
    s.ui.set_status("Adducts File is Loaded");
}

void TH_Run(Session& s, WindowId dialog) {
    s.tasks.start([&s, dialog] { Run(s, dialog); });
}

// The adducts, the width, the library and the target lists are all read before the status changes.
// Any exception shows a box and returns before close_window, so nothing is written and the dialog
// stays open.
void Run(Session& s, WindowId dialog) {
    try {
        // Every input is read and checked before anything changes.
        const std::vector<std::string> adducts =
            read_adducts(s.state.get<&SharedValues::filename_rule>().value_or(""));
        const double width = read_width(s.ui.entry_text(dialog, kWidthEntry));
        const TablePtr library = s.state.get<&SharedValues::MAIN_DB>();
        const TargetLists lists = target_lists(library.get());

        s.ui.set_status("loading");
        // The bar is reset to 0 because Open_RULE leaves it at 100.
        s.ui.set_progress(0);
        const DataTable table =
            masterview_table(lists, adducts, width, [&s](int v) { s.ui.set_progress(v); });
        write_masterview(table, s.output_folder());
    } catch (const MethodError& e) {
        s.ui.info_box(e.title(), e.text());
        return;
    } catch (const std::exception& e) {
        s.ui.info_box("Error.9", std::string("The MasterView method was not generated: ") +
                                     e.what() + "\nPlease go back to the documentation.");
        return;
    }
    s.ui.set_progress(100);
    s.ui.set_status("Method Generated");
    s.ui.append_history(">>> MasterView Method is Generated\n");
    // The arrow label is placed on the workbench only after a successful write; the dialog is
    // closed last.
    s.ui.place_label(kWorkbench, 260, 150, "----->");
    s.ui.info_box("MasterView", "MasterView Method is Saved");
    s.ui.close_window(dialog);
}

}  // namespace methods::masterview
}  // namespace kelva
