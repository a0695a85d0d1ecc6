// The dialog of "Generate Database from ReSpect text files" and its run.
#include <exception>
#include <string>
#include <vector>

#include "library/actions.hpp"
#include "library/builder_dialog.hpp"
#include "library/text_records.hpp"

namespace kelva::library::text {

namespace {

// start_run is TH_Run, so the run button starts Run as a task rather than on the caller.
const BuilderDialog kDialog{.row = 1,
                            .label = " Save Database by ",
                            .name_entry = "Name_",
                            .open_button = "Open text File(s) ",
                            .run_button = "   Run   ",
                            .error_title = "Error 5",
                            .start_run = &TH_Run};

}  // namespace

void RUN_database_converter_txt(Session& s) {
    s.ui.set_progress(0);
    const WindowId w = open_builder_dialog(s, kDialog);
    // Name_ is set only for a dialog that opened; on kNoWindow the error box has already been
    // shown.
    if (w != kNoWindow)
        s.state.set<&SharedValues::Name_>(EntryRef{w, kDialog.name_entry});
}

void Run(Session& s, WindowId dialog) {
    // When no paths are set, an empty list results, which fileFormat refuses with its "No record
    // file" message.
    const auto paths = s.state.get<&SharedValues::dir_path>().value_or(std::vector<std::string>{});
    s.ui.set_progress(0);
    s.ui.set_status("Loading");
    s.ui.append_history(">>> Loading\n");
    // The entry of this run's own dialog (another builder dialog may be open with another name).
    const std::string name = save_name(s, kDialog, dialog);
    if (name.empty())
        return;
    // Skipped paths are only logged here; fileFormat leaves them out itself through readFiles.
    for (const auto& skipped : skipped_paths(paths))
        s.ui.append_history(">>> Skipped " + skipped.path + ": " + skipped.reason + "\n");
    s.ui.set_progress(50);
    s.ui.set_progress(80);
    s.ui.set_progress(0);
    DataTable table;
    std::string path;
    // Table and path failures share one handler: both happen before any writing, so nothing is on
    // disk when the box shows.
    try {
        table = fileFormat(paths);
        path = workbook_path(s.output_folder(), name);
    } catch (const std::exception& e) {
        refuse_run(s, kDialog, e.what());
        return;
    }
    try {
        write_library(table, path);
    } catch (const std::exception& e) {
        refuse_run(s, kDialog, path + " cannot be written: " + e.what());
        return;
    }
    s.ui.set_progress(100);
    s.ui.set_status("Excel file  created");
    report_saved(s, dialog);
}

void TH_Run(Session& s, WindowId dialog) {
    // dialog is copied into the task, while s is held by reference and must outlive it.
    s.tasks.start([&s, dialog] { Run(s, dialog); });
}

}  // namespace kelva::library::text

namespace kelva {

void TH_RUN_database_converter_txt(Session& s) {
    s.tasks.start([&s] { library::text::RUN_database_converter_txt(s); });
}

}  // namespace kelva
