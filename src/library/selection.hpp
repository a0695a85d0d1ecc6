// Library selection's core: the library tables it knows of. The "Select Database" dialog
// (selection_dialog.cpp), which makes one of them or a file the user picks the library in use
// (MAIN_DB), drives it.
#pragma once

#include <string>

#include "table/data_table.hpp"

namespace kelva::library {

// A library table with no record: the four columns the later steps read ("ACCESSION",
// "CH$FORMULA", "PK$PEAK_m/z", "PK$PEAK_int_rel") and no rows.
DataTable empty_library();

// The built-in library workbook of a radio value (1, 2, 11, 22, 111, 222), or "" for any other.
std::string built_in_library(int choice);

}  // namespace kelva::library
