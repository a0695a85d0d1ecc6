// The dialog of "Generate Database from HMDB xml files" and its two buttons.
#include <atomic>
#include <memory>

#include "library/xml_builder.hpp"
#include "library/actions.hpp"
#include "shell/actions.hpp"
#include "shell/progress.hpp"
#include "table/data_table.hpp"

namespace kelva {

void TH_RUN_database_converter_xml(Session& s) {
    s.tasks.start([&s] { library::xml::RUN_database_converter_xml(s); });
}

namespace library::xml {

namespace {

constexpr const char* kNameEntry = "Name";

}  // namespace

void RUN_database_converter_xml(Session& s) {
    s.ui.set_progress(0);
    WindowId id = kNoWindow;
    try {
        // The buttons learn their dialog's id once the dialog stands.
        auto dialog = std::make_shared<std::atomic<WindowId>>(kNoWindow);
        DialogLayout dlg;
        dlg.items.push_back(DialogItem::label(0, 0, "   Save File By "));
        dlg.items.push_back(DialogItem::entry(0, 1, kNameEntry));
        dlg.items.push_back(DialogItem::button(
            1, 0, "Open Xml File(s) ", [&s] { open_(s); }, 20));
        dlg.items.push_back(DialogItem::button(
            1, 1, "   run   ", [&s, dialog] { TH_Run(s, dialog->load()); }, 20));
        id = s.ui.open_dialog(dlg);
        dialog->store(id);
        s.state.set<&SharedValues::Name>(EntryRef{id, kNameEntry});
    } catch (const std::exception&) {
        if (id != kNoWindow)
            s.ui.close_window(id);
        s.ui.error_box(kErrorTitle, kDialogErrorText);
    }
}

void open_(Session& s) {
    s.ui.set_progress(0);
    PickerOptions o;  // no title, no file-type filter
    s.state.set<&SharedValues::dir_path>(s.ui.pick_files(o));
    s.ui.set_progress(100);
    s.ui.set_status("File(s)  loaded");
}

void TH_Run(Session& s, WindowId dialog) {
    s.tasks.start([&s, dialog] { Run(s, dialog); });
}

void Run(Session& s, WindowId dialog) {
    s.ui.set_progress(0);
    // The name entry of this run's own dialog: the shared value `Name` holds the entry of the
    // dialog opened last, and another builder dialog may be open with another name.
    const std::string name = s.ui.entry_text(dialog, kNameEntry);
    const std::vector<std::string> paths =
        s.state.get<&SharedValues::dir_path>().value_or(std::vector<std::string>{});
    try {
        const DataTable library = build_library(paths, [&s](std::size_t k, std::size_t n) {
            s.ui.set_progress(progress_step(static_cast<long long>(k), static_cast<long long>(n)));
        });
        s.ui.set_progress(70);
        write_library(library, workbook_path(s.output_folder(), name));
    } catch (const std::exception& e) {
        // Nothing was written; the dialog stays open for another try.
        s.ui.error_box(kErrorTitle, std::string("The library workbook was not created.\n") +
                                        e.what() +
                                        "\nNothing was written; please See the documentation");
        return;
    }
    s.ui.set_status("DataBase File is Created");
    s.ui.set_progress(95);
    s.ui.set_progress(100);
    s.ui.info_box("Result", "Result  Saved");
    s.ui.append_history(">>> DataBases is created\n");
    s.ui.close_window(dialog);
}

}  // namespace library::xml
}  // namespace kelva
