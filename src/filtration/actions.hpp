// The workbench buttons of step 4: the peak metric imports, the filter and the HMDB query. Each
// TH_ wrapper starts its action on a new detached worker and returns at once.
#pragma once

#include "shell/session.hpp"

namespace kelva {

void TH_open_main_database(Session& s);  // "Import Filtration\nmethod"
void TH_open_RT(Session& s);             // "1. Import RT"
void TH_open_width(Session& s);          // "2. Import width"
void TH_open_Hei(Session& s);            // "3. Import Height"
void TH_Filter(Session& s);              // "Filter"
void TH_HMDB_Q(Session& s);              // "HMDB Query"

namespace filtration {

// The peak metric actions (peak_metrics_dialog.cpp). The imports place the buttons of the
// averaging actions on the workbench: "Run RT" (TH_Run_RT), "Run Width" (TH_width_run) and
// " RUN Ratio" (TH_Run_hei).
void open_main_database(Session& s);
void open_RT(Session& s);
void open_width(Session& s);
void open_Hei(Session& s);
void TH_Run_RT(Session& s);
void Run_RT(Session& s);
void TH_width_run(Session& s);
void width_run(Session& s);
void TH_Run_hei(Session& s);
void Run_hei(Session& s);

}  // namespace filtration
}  // namespace kelva
