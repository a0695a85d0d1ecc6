// The MasterView method: the target list "MasterView.csv" that MasterView searches for, one target
// per library entry and per adduct of an Adducts file.
//
// The core below has no user interface: tables and numbers in, tables out. Failures come as
// MethodError with the title and text of the box the dialog shows. The dialog actions at the end
// (masterview_dialog.cpp) drive it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "methods/method_error.hpp"
#include "shell/session.hpp"
#include "table/data_table.hpp"

namespace kelva::methods::masterview {

inline constexpr const char* kFileName = "MasterView.csv";
inline constexpr const char* kWidthPlaceholder = "Example: 0.01";

// The 43 columns of the target list, in order.
extern const std::vector<std::string> kColumns;

// The Adduct cell of an Adducts-file name: the text after the first "+" (or from the start when
// there is none) up to the first "]" (or up to, not including, the last character when there is
// none); empty when that end does not lie after the start, and empty for exactly "M".
// [M+H]+ -> H, [M]+ -> "", M -> "", [M-H]- -> [M-H.
std::string adduct_of(std::string_view name);

// The "name" values of the Adducts file at `path`, in file order. MethodError "Error.13" when no
// file was picked or it cannot be read, and when it has no "name" column, no rows or an empty name.
std::vector<std::string> read_adducts(const std::string& path);

// The width (Da) typed into the entry. MethodError "Erorr.8" when the entry still holds its
// placeholder, is blank, or does not read as a finite number.
double read_width(const std::string& entry_text);

// The accessions and formulas of a library, paired by position: each list holds its column's
// non-empty cells in row order.
struct TargetLists {
    std::vector<Value> accessions;
    std::vector<Value> formulas;
};
// MethodError "Erorr.7" when there is no library, when it lacks "ACCESSION" or "CH$FORMULA", or
// when the two lists differ in length (they cannot be paired).
TargetLists target_lists(const DataTable* library);

// Reports a progress bar value.
using Progress = std::function<void(int)>;

// The target list: for each adduct in order a block of one row per accession, then duplicates of
// ("Name", "Adduct") dropped keeping the first, then "#" numbered from 1. Reports the progress
// step of each adduct k of n, followed by 95.
DataTable masterview_table(const TargetLists& lists, const std::vector<std::string>& adducts,
                           double width, const Progress& progress = {});

// Writes the table as CSV to output_folder + "/MasterView.csv" (atomically) and returns the path.
// MethodError when there is no output folder or the file cannot be written.
std::string write_masterview(const DataTable& table, const std::string& output_folder);

// ---- the step dialog ----

// "Generate MasterView method": checks that a library is in use, then opens the step dialog.
void P_V_Method_File(Session& s);
// "   Import The Adducts File   ", on the click: the file picker into filename_rule.
void Open_RULE(Session& s);
// "   Run   " of dialog `dialog`: builds and writes the target list, then closes the dialog.
// A failure shows its box; nothing is written and the dialog stays open.
void Run(Session& s, WindowId dialog);
void TH_Run(Session& s, WindowId dialog);

// Name of the width entry of the dialog.
inline constexpr const char* kWidthEntry = "width";

}  // namespace kelva::methods::masterview
