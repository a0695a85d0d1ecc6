// The dialog of "Generate Database from HMDB xml files" and its run.
#include <cstddef>
#include <exception>
#include <string>
#include <vector>

#include "library/actions.hpp"
#include "library/builder_dialog.hpp"
#include "library/xml_records.hpp"
#include "shell/progress.hpp"

namespace kelva::library::xml {

namespace {

const BuilderDialog kDialog{.row = 0,
                            .label = "   Save File By ",
                            .name_entry = "Name",
                            .open_button = "Open Xml File(s) ",
                            .run_button = "   run   ",
                            .error_title = "Error 6",
                            .start_run = &TH_Run};

}  // namespace

void RUN_database_converter_xml(Session& s) {
    s.ui.set_progress(0);
    const WindowId w = open_builder_dialog(s, kDialog);
    if (w != kNoWindow)
        s.state.set<&SharedValues::Name>(EntryRef{w, kDialog.name_entry});
}

void Run(Session& s, WindowId dialog) {
    s.ui.set_progress(0);
    // The name entry of this run's own dialog: the shared value `Name` holds the entry of the
    // dialog opened last, and another builder dialog may be open with another name.
    const std::string name = save_name(s, kDialog, dialog);
    if (name.empty())
        return;
    const std::vector<std::string> paths =
        s.state.get<&SharedValues::dir_path>().value_or(std::vector<std::string>{});
    try {
        const DataTable library = build_library(paths, [&s](std::size_t k, std::size_t n) {
            s.ui.set_progress(progress_step(static_cast<long long>(k), static_cast<long long>(n)));
        });
        s.ui.set_progress(70);
        write_library(library, workbook_path(s.output_folder(), name));
    } catch (const std::exception& e) {
        // The progress bar keeps its last value; the dialog stays open for another try.
        refuse_run(s, kDialog, e.what());
        return;
    }
    s.ui.set_status("DataBase File is Created");
    s.ui.set_progress(95);
    s.ui.set_progress(100);
    report_saved(s, dialog);
}

void TH_Run(Session& s, WindowId dialog) {
    s.tasks.start([&s, dialog] { Run(s, dialog); });
}

}  // namespace kelva::library::xml

namespace kelva {

void TH_RUN_database_converter_xml(Session& s) {
    s.tasks.start([&s] { library::xml::RUN_database_converter_xml(s); });
}

}  // namespace kelva
