// The parent-fragment filter: from the Filtration method (with the averages of the peak metric
// step), the transitions of each metabolite whose retention time and peak width lie close enough
// to its parent's and whose sample-to-blank ratio is high enough; a metabolite counts only when
// its parent row and at least one "D" fragment pass. The result is the workbook "Final Result".
//
// The core below has no user interface; failures come as FilterError, whose message says what
// is wrong and is shown under the "Error.22" box. The dialog actions (filter_dialog.cpp) drive it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "filtration/columns.hpp"
#include "platform/error.hpp"
#include "shell/session.hpp"
#include "table/data_table.hpp"

namespace kelva::filtration {

class FilterError : public Error {
  public:
    using Error::Error;
};

inline constexpr const char* kFinalResultName = "Final Result";  // no extension

// The columns it adds at the end (it reads those of columns.hpp).
inline constexpr const char* kAcceptedRtColumn = "accepted RT";
inline constexpr const char* kAcceptedWidthColumn = "accepted Width";

// The three limits: RT and width deviations in percent of the parent's value (a row passes
// below them), and the lowest "Ratio" that passes.
struct Limits {
    double rt = 0;
    double width = 0;
    double height = 0;
};

// A limit as typed: a decimal or exponent number with blanks around it ignored ("5", " 0.1417 ",
// "1.5e-3", "-2"). Anything else, an empty text, words such as inf or nan and numbers out of the
// range of a double included, throws FilterError naming the limit by `name`.
double parse_limit(std::string_view text, std::string_view name);

// Reports a progress bar value.
using Progress = std::function<void(int)>;

// The Final Result of the Filtration method `method` (main_excel).
//
// Metabolites are the distinct "Metabolite ID" values, visited in the order they first occur;
// for the k-th of n, `progress` gets progress_step(k, n). A metabolite's group is its rows in
// table order. Its parent is the last row of level exactly "P" (no such row: the metabolite adds
// nothing). Each row gets "accepted RT" = |parent RT - "avr_RT_sample"| / parent RT * 100 and
// "accepted Width" alike from "avr_width_sample"; it is kept when accepted RT < limits.rt,
// accepted Width < limits.width and "Ratio" >= limits.height, where an empty or undefined value
// fails its test. The metabolite's kept rows enter the result when they hold a row of level "P"
// and one of level "D". Rows whose "Metabolite ID" is empty belong to no metabolite.
//
// Columns: the rows' positions in `method` (counted from 0) first, named "level_0" when `method`
// has a column "index" and "index" otherwise; `method`'s columns in order; "accepted RT" and
// "accepted Width" (which replace columns of those names where they stand). Rows renumbered.
// When no metabolite qualifies the result has no columns and no rows.
//
// FilterError when a column the filter reads is missing, when the position column's name is
// taken as well, or when a compared cell of a metabolite with a parent is text that is no number.
DataTable parent_filter(const DataTable& method, const Limits& limits,
                        const Progress& progress = {});

// Writes the result as a workbook to `path` in one step (an earlier file stays whole until the
// new one replaces it). A result without columns gives a sheet without header and rows.
// FilterError naming the file when it cannot be written.
void write_final_result_file(const DataTable& result, const std::string& path);

// The same to `dir`/"Final Result"; returns that path.
std::string write_final_result(const DataTable& result, const std::string& dir);

// ---- the step dialog (filter_dialog.cpp) ----

// "Filter" (background through TH_Filter): opens one more filter dialog.
void Filter(Session& s);

// "   Run   " of dialog `dialog` (background through TH_Analyse_run): reads that dialog's three
// entries and main_excel once, filters, writes "Final Result" into the working directory and
// reports. The dialog stays open, after a success as after a failure.
void Analyse_run(Session& s, WindowId dialog);
void TH_Analyse_run(Session& s, WindowId dialog);

// The entries of the dialog: label, name it is read by, placeholder text.
struct LimitEntry {
    const char* label;
    const char* name;
    const char* placeholder;
};
inline constexpr LimitEntry kRtEntry{"   Accepted RT ", "accepted_rt", "Example: 0.1417"};
inline constexpr LimitEntry kWidthEntry{"   Accepted Width ", "accepted_width", "Example: 17.4966"};
inline constexpr LimitEntry kHeightEntry{"   Accepted Height ", "accepted_height", "Example: 5"};
inline constexpr const char* kRunButton = "   Run   ";

}  // namespace kelva::filtration
