// The actions the launcher and the workbench start. Each takes the Session it works in.
//
// A TH_ wrapper starts its action on a new detached worker (session.tasks) and returns at once;
// the other entry points run on the click, on the user-interface thread.
#pragma once

#include "shell/session.hpp"

namespace kelva {

// ---- launcher ----
void About(Session& s);          // on the click: opens one more About window
void TH_Auto_Check(Session& s);  // "1. Check Requirements   "
void Auto_Check(Session& s);
void Old_project(Session& s);          // "2. Choose Output Folder   "
void everything_is_okay(Session& s);   // "3. Start the software   " (the start gate)
void Start_the_software(Session& s);   // opens the workbench in the launcher's place
void import_your_path(Session& s);     // the manual path dialog
void Ok(Session& s, WindowId dialog);  // "Ok" of the manual path dialog, on the click

// ---- workbench: shell actions ----
void TH_Open_MW(Session& s);
void Open_MW(Session& s);
void TH_open_MQ(Session& s);
void open_MQ(Session& s);
void TH_retrieve(Session& s);
void retrieve(Session& s);
void quite(Session& s);    // "Quite...": closes every window; the event loop then ends
void restart(Session& s);  // "Start New Session...": on the click
// What runs when the event loop has ended: terminates every other process of this program's image
// name and returns the exit code with which the caller then ends this process at once.
int exit_step(Session& s);

}  // namespace kelva
