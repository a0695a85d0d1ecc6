// The workbench buttons of steps 2 and 3 that start the method generators. Each TH_ wrapper
// starts its action on a new detached worker and returns at once.
#pragma once

#include "shell/session.hpp"

namespace kelva {

void TH_M_Q_Method_FILE(Session& s);  // "Generate MultiQuant method"

}  // namespace kelva
