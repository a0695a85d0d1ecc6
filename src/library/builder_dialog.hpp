// What the two library builder dialogs share: the dialog itself (a save-name entry and two
// buttons), the refusal box of a run and the report of a saved library.
#pragma once

#include <string>

#include "shell/session.hpp"

namespace kelva::library {

// The texts and the place that tell one builder dialog from the other.
struct BuilderDialog {
    int row;                 // grid row of the label and the name entry; the buttons stand below
    const char* label;       // before the name entry
    const char* name_entry;  // the entry's name
    const char* open_button;
    const char* run_button;
    const char* error_title;                // of every box the builder shows
    void (*start_run)(Session&, WindowId);  // what the run button starts
};

// Opens the builder dialog and returns its id. When it cannot be built, closes what was opened,
// shows the box "Something going wrong!!..." under the builder's error title and returns
// kNoWindow.
WindowId open_builder_dialog(Session& s, const BuilderDialog& d);

// The text of the dialog's name entry. When it is empty, shows the refusal box asking for a name
// and gives "" (a run must then stop: the workbook would be the hidden file ".xlsx").
std::string save_name(Session& s, const BuilderDialog& d, WindowId dialog);

// The box of a run that wrote nothing: the builder's error title and `problem` between
// "The library workbook was not created." and "Nothing was written; please See the
// documentation".
void refuse_run(Session& s, const BuilderDialog& d, const std::string& problem);

// The end of a run that wrote its workbook: the box "Result", the history line, the dialog
// closed.
void report_saved(Session& s, WindowId dialog);

}  // namespace kelva::library
