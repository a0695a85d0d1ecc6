// The workbench buttons of the method steps. Each TH_ wrapper starts its action on a new detached
// worker and returns at once.
#pragma once

#include "shell/session.hpp"

namespace kelva {

void TH_P_V_Method_File(Session& s);                // "Generate MasterView method"
void TH_Generate_excel_for_filtration(Session& s);  // "Generate Filtration method"

}  // namespace kelva
