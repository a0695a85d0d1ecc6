// Library selection: the "Select Database" dialog, which makes one of the six built-in library
// workbooks, or a workbook or CSV file the user picks, the library in use (MAIN_DB).
#pragma once

#include <string>

#include "shell/session.hpp"
#include "table/data_table.hpp"

namespace kelva::library {

// The radio group of the selection dialog and its values.
inline constexpr const char* kChoiceGroup = "choice";
inline constexpr int kImportChoice = 3;

// A library table with no record: the four columns the later steps read ("ACCESSION",
// "CH$FORMULA", "PK$PEAK_m/z", "PK$PEAK_int_rel") and no rows.
DataTable empty_library();

// The built-in library workbook of a radio value (1, 2, 11, 22, 111, 222), or "" for any other.
std::string built_in_library(int choice);

// Builds the selection dialog (run by TH_Insert_build_in_database in the background).
void Insert_build_in_database(Session& s);

// "   OK   " of the selection dialog `dialog`, on the click: reads the chosen library into
// MAIN_DB, then gives its feedback and closes the dialog. A press that reads nothing, or whose
// file is missing or unreadable, shows an information box instead; the library in use and the
// dialog stay as they were.
void run(Session& s, WindowId dialog);

// Title of the information boxes of the selection dialog.
inline constexpr const char* kSelectionBoxTitle = "DataBase";

}  // namespace kelva::library
