// The Convert menu's two entries. Each TH_ wrapper starts its action on a new detached worker and
// returns at once.
#pragma once

#include "conversion/msconvert_batch.hpp"
#include "shell/session.hpp"

namespace kelva {

void TH_wiff_to_mzxml(Session& s);                 // "Convert .wiff to mzXML..."
void TH_addational_formate_converter(Session& s);  // "Convert to mzML,mzXML,mgf..."

namespace conversion {

// The actions themselves, with the launcher of the batch files (tests put in their own).
void wiff_to_mzxml(Session& s, const Launch& launch);
void addational_formate_converter(Session& s, const Launch& launch);

// The folders a run needs, determined when its entry is chosen.
struct Folders {
    std::string application;  // holds the batch files (the program's own folder)
    std::string msconverter;  // the application folder's "msconverter"
    std::string output;       // the workbench's output folder
};

// "   Run   " of the format dialog `dialog`: runs on the click, on the user-interface thread, and
// keeps the console live while it waits. A click while another run of the format dialogs is under
// way is queued and runs when that one is done.
void Run(Session& s, WindowId dialog, const Folders& folders, const Launch& launch);

// The radio group of the format dialog, and the format choice of each of its values (0, no
// button chosen, is "L").
inline constexpr const char* kFormatGroup = "format";
std::string format_choice(int value);

}  // namespace conversion
}  // namespace kelva
