// The Filtration method: the workbook "Filtration_method.xlsx" made from the MultiQuant method's
// companion file "MQ_Filteration_method.txt", one row per transition with its parent label,
// masses, experiment, name, relative intensity, ionization mode and transition level.
//
// The core below has no user interface; failures come as MethodError with the title and text of
// the box the dialog shows. The dialog actions at the end (filtration_dialog.cpp) drive it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "methods/method_error.hpp"
#include "shell/session.hpp"
#include "table/data_table.hpp"

namespace kelva::methods::filtration {

inline constexpr const char* kFileName = "Filtration_method.xlsx";

// The columns read from the companion file, in this order.
extern const std::vector<std::string> kInputColumns;
// The columns of the workbook, in order.
extern const std::vector<std::string> kColumns;

// Reads the companion file (tab-separated). MethodError "Error.15" when no file was picked or it
// cannot be read.
DataTable read_input(const std::string& path);

// "Positive" or "Negative" from the two check buttons; both ticked gives "Negative". MethodError
// "Error.15" when neither is ticked.
std::string ionization_mode(bool positive, bool negative);

// Checks the companion file before anything is done: every column of kInputColumns present, and
// "PK$PEAK_int_rel" holding only the markers "A_P" and "AA_P", numbers and empty cells.
// MethodError "Error.15" naming what is wrong.
void check_input(const DataTable& input);

// The parent label of a GroupName: the survey parent marker, a trailing "_A", removed; any other
// "_A" stays (accessions such as MSBNK-RIKEN_ReSpect-PM000301 keep theirs).
std::string metabolite_id(std::string_view group_name);

// The transition level of a relative intensity (after the markers became 1000 and 2000): "P" for
// 1000, "P__" for 2000, "D" for at least 75, "F" for anything else and for an empty cell.
std::string level_of(const Value& int_rel);

// Reports a progress bar value.
using Progress = std::function<void(int)>;

// The Filtration method table of a checked input (check_input) in the given mode: base columns
// in order, numbers in single precision, sorted by "Name" and then level (stable), "index" the
// input positions as text. Reports 25, 50 and 80 along the way.
DataTable filtration_table(const DataTable& input, const std::string& mode,
                           const Progress& progress = {});

// Writes the workbook to output_folder + "/Filtration_method.xlsx" (atomically) and returns the
// path. MethodError when there is no output folder or the file cannot be written.
std::string write_filtration(const DataTable& table, const std::string& output_folder);

// ---- the step dialog ----

// "Generate Filtration method": progress 0, then the step dialog.
void Generate_excel_for_filtration(Session& s);
// "  Import the MQ_Filteration_method  ", on the click: the file picker into MQ_method_file.
void open_MQ(Session& s);
// "   Run   " of dialog `dialog`: builds and writes the workbook, then closes the dialog. A
// failure shows its box; nothing is written and the dialog stays open.
void Run(Session& s, WindowId dialog);
void TH_Run(Session& s, WindowId dialog);

// Names of the two check buttons of the dialog.
inline constexpr const char* kPositiveCheck = "positive";
inline constexpr const char* kNegativeCheck = "negative";

}  // namespace kelva::methods::filtration
