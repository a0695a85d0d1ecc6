// The dialog of "Generate MultiQuant method": its two buttons and the run.
#include "methods/multiquant_dialog.hpp"

#include <atomic>
#include <exception>
#include <memory>
#include <string>

#include "methods/actions.hpp"
#include "methods/multiquant_method.hpp"
#include "table/csv.hpp"

namespace kelva {

void TH_M_Q_Method_FILE(Session& s) {
    s.tasks.start([&s] { methods::multiquant::M_Q_Method_FILE(s); });
}

namespace methods::multiquant {

namespace {

constexpr const char* kArrow = "----->";

void show(Session& s, const MethodError& e) {
    if (e.error_box())
        s.ui.error_box(e.title(), e.text());
    else
        s.ui.info_box(e.title(), e.text());
}

// The whole run up to its written files; the feedback of a success is left to the caller.
// Returns the number of result rows that were skipped.
std::size_t run_steps(Session& s, WindowId dialog) {
    // The entries of this run's own dialog: the shared values hold those of the dialog opened
    // last, and an older dialog may still be open with other numbers in it.
    const EntryTexts entries{
        s.ui.entry_text(dialog, kEntries[0].name), s.ui.entry_text(dialog, kEntries[1].name),
        s.ui.entry_text(dialog, kEntries[2].name), s.ui.entry_text(dialog, kEntries[3].name)};
    if (any_placeholder(entries))
        throw MethodError(kParametersTitle, kParametersText);
    const Settings settings = read_settings(entries);

    const std::string path =
        s.state.get<&SharedValues::filename_PV_result>().value_or(std::string{});
    if (path.empty())
        throw MethodError(kResultTitle, kResultText);
    DataTable masterview;
    try {
        masterview = read_csv(path, ',');
    } catch (const std::exception&) {
        throw MethodError(kResultTitle, kResultText);
    }

    const TablePtr library = s.state.get<&SharedValues::MAIN_DB>();
    if (!library)
        throw MethodError(kNoLibraryTitle, kNoLibraryText);
    Result result =
        build_method(*library, masterview, settings, [&s](int v) { s.ui.set_progress(v); });

    // Every check has passed: the library in use loses its rows without m/z, in one replacement,
    // and only if it is still the table this run read (a library chosen meanwhile stays).
    if (result.library_rows_removed > 0)
        s.state.replace_if<&SharedValues::MAIN_DB>(
            library, std::make_shared<const DataTable>(std::move(result.library)));

    write_method_files(result.method, s.output_folder());
    s.state.set<&SharedValues::MQ_method_table>(
        std::make_shared<const DataTable>(std::move(result.method)));
    return result.skipped_rows;
}

}  // namespace

void M_Q_Method_FILE(Session& s) {
    if (!s.state.get<&SharedValues::MAIN_DB>()) {
        s.ui.info_box(kNoLibraryTitle, kNoLibraryText);
        return;
    }
    s.ui.set_progress(0);
    WindowId id = kNoWindow;
    try {
        // The Run button learns its dialog's id once the dialog stands.
        auto self = std::make_shared<std::atomic<WindowId>>(kNoWindow);
        DialogLayout dlg;
        for (std::size_t i = 0; i < kEntries.size(); ++i) {
            const int row = static_cast<int>(i);
            dlg.items.push_back(DialogItem::label(row, 0, kEntries[i].label));
            dlg.items.push_back(
                DialogItem::entry(row, 1, kEntries[i].name, kEntries[i].placeholder));
        }
        dlg.items.push_back(DialogItem::button(5, 0, kOpenButton, [&s] { open_PV_result(s); }));
        dlg.items.push_back(
            DialogItem::button(5, 2, kRunButton, [&s, self] { TH_Run(s, self->load()); }));
        id = s.ui.open_dialog(dlg);
        self->store(id);
        s.state.set<&SharedValues::shift>(EntryRef{id, kEntries[0].name});
        s.state.set<&SharedValues::Minimum_m_z>(EntryRef{id, kEntries[1].name});
        s.state.set<&SharedValues::Maximum_m_z>(EntryRef{id, kEntries[2].name});
        s.state.set<&SharedValues::m_z_window>(EntryRef{id, kEntries[3].name});
    } catch (const std::exception&) {
        if (id != kNoWindow)
            s.ui.close_window(id);
        s.ui.info_box(kDialogErrorTitle, kDialogErrorText);
    }
}

void open_PV_result(Session& s) {
    s.state.set<&SharedValues::filename_PV_result>(s.ui.pick_file());
    s.ui.set_progress(100);
    s.ui.append_history(">>> MasterView is Imported\n");
    s.ui.set_status("Method Imported");
}

void TH_Run(Session& s, WindowId dialog) {
    s.tasks.start([&s, dialog] { Run(s, dialog); });
}

void Run(Session& s, WindowId dialog) {
    std::size_t skipped = 0;
    try {
        skipped = run_steps(s, dialog);
    } catch (const MethodError& e) {
        show(s, e);
        return;
    } catch (const std::exception& e) {
        s.ui.info_box(kDialogErrorTitle, std::string("The MultiQuant method was not built.\n") +
                                             e.what() +
                                             "\nNothing was written; See The documentation File");
        return;
    }
    s.ui.set_progress(100);
    s.ui.info_box("Result", "Result  Saved");
    s.ui.place_label(kWorkbench, 260, 250, kArrow);
    s.ui.append_history(">>> MultiQuant Method is Saved\n");
    if (const std::string line = skipped_rows_line(skipped); !line.empty())
        s.ui.append_history(line);
    s.ui.set_status("Method Generated");
    s.ui.close_window(dialog);
    s.ui.place_label(kWorkbench, 250, 250, kArrow);
}

}  // namespace methods::multiquant
}  // namespace kelva
