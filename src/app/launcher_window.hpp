// The launcher window and the About window.
#pragma once

#include <QString>

class QWidget;

namespace kelva {
struct Session;
}

namespace kelva::app {

class QtUi;

// The three lines of the introduction; the About window repeats the first and the second
// (without its leading space).
inline constexpr const char* kIntroName =
    "KELVA  ( Key Extraction of LC-MS Validated Analytes ), is a software for SWATH "
    "analysis.";
inline constexpr const char* kIntroCredit =
    " Developed at the Metabolomics Software Unit, KELVA Open Project, Germany";
inline constexpr const char* kIntroVersion = " Version 1.0.0";
inline constexpr const char* kAboutMaking =
    "KELVA runs as an executable on the Windows platform. Each of its functions runs on a "
    "thread of its own and works on arrays and tables, for speed and efficient processing of "
    "the data.";

// Builds the launcher (not yet shown) and registers it as kLauncher. Its buttons run the
// launcher's actions in session; its close button ends the event loop.
QWidget* build_launcher(QtUi& ui, Session& session);

// One more About window over parent (not yet shown).
QWidget* build_about(QtUi& ui, QWidget* parent);

// The user guide that lies beside the program (docs/user-guide.html), or "" when missing.
QString user_guide_path();

}  // namespace kelva::app
