// The dialog of "Generate Filtration method" and its two buttons.
#include <atomic>
#include <memory>

#include "methods/actions.hpp"
#include "methods/filtration_method.hpp"

namespace kelva {

void TH_Generate_excel_for_filtration(Session& s) {
    s.tasks.start([&s] { methods::filtration::Generate_excel_for_filtration(s); });
}

namespace methods::filtration {

void Generate_excel_for_filtration(Session& s) {
    s.ui.set_progress(0);
    // Starts at kNoWindow so the handler below can tell whether a dialog was already opened and
    // must be closed before the error box.
    WindowId id = kNoWindow;
    try {
        // The run button learns its dialog's id once the dialog stands.
        auto dialog = std::make_shared<std::atomic<WindowId>>(kNoWindow);
        DialogLayout dlg;
        DialogItem positive = DialogItem::check(0, 0, "Ionization mode : Positive", kPositiveCheck);
        positive.align = Align::Left;
        DialogItem negative = DialogItem::check(1, 0, "Ionization mode : Negative", kNegativeCheck);
        negative.align = Align::Left;
        dlg.items.push_back(std::move(positive));
        dlg.items.push_back(std::move(negative));
        dlg.items.push_back(
            DialogItem::button(2, 1, "  Import the MQ_Filteration_method  ", [&s] { open_MQ(s); }));
        dlg.items.push_back(
            DialogItem::button(2, 2, "   Run   ", [&s, dialog] { TH_Run(s, dialog->load()); }));
        id = s.ui.open_dialog(dlg);
        dialog->store(id);
    } catch (const std::exception&) {
        // Only a dialog that open_dialog had already returned is closed; a failure before that
        // just shows the box.
        if (id != kNoWindow)
            s.ui.close_window(id);
        s.ui.info_box("Error.16", "Something going wrong, Go back to The documentation");
    }
}

void open_MQ(Session& s) {
    // Whatever the picker returns is stored; Run later reads it with value_or(""), so with nothing
    // picked read_input receives an empty path and raises "Error.15".
    s.state.set<&SharedValues::MQ_method_file>(s.ui.pick_file());
    s.ui.set_status("File opened");
    s.ui.append_history(">>> File Imported\n");
    s.ui.set_progress(100);
}

void TH_Run(Session& s, WindowId dialog) {
    s.tasks.start([&s, dialog] { Run(s, dialog); });
}

// Every input is read and checked before any status, progress or file changes. A MethodError shows
// its own title and text; any other exception gets an "Error.16" box with its message. Either
// failure returns before close_window, so the dialog stays open for another try.
void Run(Session& s, WindowId dialog) {
    try {
        // Every input is read and checked before anything changes.
        const DataTable input =
            read_input(s.state.get<&SharedValues::MQ_method_file>().value_or(""));
        // Both boxes are read from the dialog whose id the Run button passed in.
        const bool positive = s.ui.checked(dialog, kPositiveCheck);
        const bool negative = s.ui.checked(dialog, kNegativeCheck);
        const std::string mode = ionization_mode(positive, negative);
        check_input(input);

        s.ui.set_status("Loading... ");
        const DataTable table =
            filtration_table(input, mode, [&s](int v) { s.ui.set_progress(v); });
        // The workbook is written only after the whole table has been built, so a failure while
        // building writes nothing.
        write_filtration(table, s.output_folder());
    } catch (const MethodError& e) {
        s.ui.info_box(e.title(), e.text());
        return;
    } catch (const std::exception& e) {
        s.ui.info_box("Error.16", std::string("The Filtration method was not generated: ") +
                                      e.what() + "\nGo back to The documentation");
        return;
    }
    // This point is reached only when both building and writing succeeded; the dialog is closed
    // last.
    s.ui.set_progress(100);
    s.ui.set_status("Method Generated");
    s.ui.append_history(">>> Method is Generated\n");
    s.ui.set_status("Excel file created");
    s.ui.info_box("Result", "Filtration Method Saved");
    s.ui.append_history(">>> Filtration  Method File is Generated\n");
    s.ui.close_window(dialog);
}

}  // namespace methods::filtration
}  // namespace kelva
