// The workbench: the program's main window with the four steps, the menu bar and the feedback
// channels (progress bar, status line, history log).
#pragma once

class QMainWindow;

namespace kelva {
struct Session;
}

namespace kelva::app {

class QtUi;

// Builds the workbench (not yet shown), registers it as kWorkbench and hands its feedback
// widgets to ui. Its buttons and menu entries start the actions of session; its close button
// does what "Quite..." does. The history log starts empty.
QMainWindow* build_workbench(QtUi& ui, Session& session);

}  // namespace kelva::app
