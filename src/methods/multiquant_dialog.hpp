// The dialog of "Generate MultiQuant method" and its two buttons.
#pragma once

#include "shell/session.hpp"

namespace kelva::methods::multiquant {

// "Generate MultiQuant method" (background): "Erorr.7" when no library is in use; otherwise
// progress 0 and the step dialog, whose four entries become the shared values `shift`,
// `Minimum_m_z`, `Maximum_m_z` and `m_z_window`.
void M_Q_Method_FILE(Session& s);

// "   Open The MasterView Result   " (on the click): the picked path (empty when cancelled) into
// filename_PV_result; the file is not read here.
void open_PV_result(Session& s);

// "   Run   " of dialog `dialog` (background through TH_Run): reads that dialog's entries and the
// MasterView result, builds the method, writes "MQ_Filteration_method.txt" and "MultiQuant.txt",
// and closes the dialog. A failure shows its box; nothing is written and the dialog stays open.
void Run(Session& s, WindowId dialog);
void TH_Run(Session& s, WindowId dialog);

// The button texts of the dialog.
inline constexpr const char* kOpenButton = "   Open The MasterView Result   ";
inline constexpr const char* kRunButton = "   Run   ";

}  // namespace kelva::methods::multiquant
