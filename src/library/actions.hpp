// The actions of step 1, Databases: the workbench buttons and the buttons of their dialogs.
//
// How a step is laid out (the library steps follow it; later steps copy it):
//   - core files (selection.cpp, text_records.cpp, xml_records.cpp) hold pure functions: record
//     files or tables in, tables out, errors as exceptions whose message is meant for the user.
//     They know nothing of the Ui port, the shared state or the Session, so kelva-cli, the
//     benchmarks and the tests call them directly;
//   - dialog files (selection_dialog.cpp, text_dialog.cpp, xml_dialog.cpp) hold a dialog and its
//     actions: they read entries and shared values through the Session, call the core, and turn
//     results and errors into progress, status, history and boxes on the Ui port;
//   - what several of them share lives once, in a file of its own (library_file.cpp for the
//     core, builder_dialog.cpp for the dialogs), never in copies.
// Actions are declared here. The TH_ wrappers start their action on a new detached worker and
// return at once; the other actions run where they are called.
#pragma once

#include "shell/session.hpp"

namespace kelva {

void TH_Insert_build_in_database(Session& s);    // "Select Database"
void TH_RUN_database_converter_txt(Session& s);  // "Generate Database from ReSpect text files"
void TH_RUN_database_converter_xml(Session& s);  // "Generate Database from HMDB xml files"

namespace library {

// Builds the "Select Database" dialog (TH_Insert_build_in_database runs it in the background).
void Insert_build_in_database(Session& s);
// "   OK   " of the selection dialog `dialog`, on the click: reads the chosen library into
// MAIN_DB, then gives its feedback and closes the dialog. A press that reads nothing, or whose
// file is missing or unreadable, shows an information box instead; the library in use and the
// dialog stay as they were.
void run(Session& s, WindowId dialog);

// "Open text File(s) " and "Open Xml File(s) ", on the click: progress 0, the several-files
// picker into dir_path (a cancelled picker stores an empty list), progress 100 and the status.
void open_(Session& s);

}  // namespace library

namespace library::text {

// "Generate Database from ReSpect text files": progress 0, then the builder dialog, whose name
// entry is stored in the shared value `Name_`.
void RUN_database_converter_txt(Session& s);
// "   Run   " of dialog `dialog`: builds the library from dir_path and writes it under the name in
// that dialog's entry, then closes `dialog`. A failure shows an "Error 5" box naming the problem;
// nothing is written and the dialog stays open. TH_Run starts it in the background.
void Run(Session& s, WindowId dialog);
void TH_Run(Session& s, WindowId dialog);

}  // namespace library::text

namespace library::xml {

// "Generate Database from HMDB xml files": progress 0, then the builder dialog, whose name entry
// is stored in the shared value `Name`.
void RUN_database_converter_xml(Session& s);
// "   run   " of dialog `dialog`: as the text builder's Run, with "Error 6" boxes.
void Run(Session& s, WindowId dialog);
void TH_Run(Session& s, WindowId dialog);

}  // namespace library::xml

}  // namespace kelva
