// The workbench buttons of steps 2 and 3, the method generators. Each TH_ wrapper starts its
// action on a new detached worker and returns at once.
#pragma once

#include "shell/session.hpp"

namespace kelva {

void TH_P_V_Method_File(Session& s);                // "Generate MasterView method"
void TH_M_Q_Method_FILE(Session& s);                // "Generate MultiQuant method"
void TH_Generate_excel_for_filtration(Session& s);  // "Generate Filtration method"

}  // namespace kelva
