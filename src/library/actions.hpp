// The actions of step 1, Databases: the workbench buttons and the builder dialogs' buttons.
//
// How a step is laid out (the library builders follow it; later steps copy it):
//   - a core file (text_records.cpp, xml_records.cpp) holds pure functions: record files or
//     tables in, tables out, errors as exceptions whose message is meant for the user. It knows
//     nothing of the Ui port, the shared state or the Session, so kelva-cli, the benchmarks and
//     the tests call it directly;
//   - a dialog file (text_dialog.cpp, xml_dialog.cpp) holds the dialog and its actions: it reads
//     entries and shared values through the Session, calls the core, and turns results and
//     errors into progress, status, history and boxes on the Ui port;
//   - what several steps share goes into one file of its own (library_file.cpp for the core,
//     builder_dialog.cpp for the dialogs), never into a copy.
// The TH_ wrappers start their action on a new detached worker and return at once; the others
// run where they are called.
#pragma once

#include "shell/session.hpp"

namespace kelva {

void TH_Insert_build_in_database(Session& s);    // "Select Database"
void TH_RUN_database_converter_txt(Session& s);  // "Generate Database from ReSpect text files"
void TH_RUN_database_converter_xml(Session& s);  // "Generate Database from HMDB xml files"

namespace library {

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
