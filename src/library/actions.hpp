// The workbench buttons of step 1, Databases. Each TH_ wrapper starts its action on a new
// detached worker and returns at once.
#pragma once

#include "shell/session.hpp"

namespace kelva {

void TH_Insert_build_in_database(Session& s);    // "Select Database"
void TH_RUN_database_converter_txt(Session& s);  // "Generate Database from ReSpect text files"
void TH_RUN_database_converter_xml(Session& s);  // "Generate Database from HMDB xml files"

}  // namespace kelva
