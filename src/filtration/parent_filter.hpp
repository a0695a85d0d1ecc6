// The parent-fragment filter: from the Filtration method (with the averages of the peak metric
// step), the transitions of each metabolite whose retention time and peak width lie close enough
// to its parent's and whose sample-to-blank ratio is high enough; a metabolite counts only when
// its parent row and at least one "D" fragment pass. The result is the workbook "Final Result".
//
// The core below has no user interface; failures come as FilterError, whose message says what
// is wrong and is shown under the "Error.22" box. The dialog actions (filter_dialog.cpp) drive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// How one row fared in one test. NotRun: its metabolite has no parent, so nothing was compared.
enum class TestResult : std::uint8_t { NotRun, Pass, Fail, Empty };  // Empty: empty or undefined

// One row of the Filtration method as the filter saw it. The numbers are those it compared
// (NaN for an empty cell); the deviations are NaN when they were not computed.
struct RowReport {
    std::size_t position = 0;  // in the method, counted from 0
    std::string name;          // "Name" ("" when the method has no such column)
    std::string level;         // "Transition level (Sympol)" as text
    double rt = 0, width = 0, ratio = 0;
    Value height;  // "avr_high_sample" (empty when the method has no such column)
    double accepted_rt = 0, accepted_width = 0;
    TestResult rt_test = TestResult::NotRun;
    TestResult width_test = TestResult::NotRun;
    TestResult height_test = TestResult::NotRun;
    bool kept = false;  // in the Final Result
};

// Why a metabolite stays out of the Final Result (any combination; none when it is kept).
enum DropReason : unsigned {
    kNoParentRow = 1,  // no row of level "P"
    kNoPassingP = 2,   // no row of level "P" passes (so its parent fails a test)
    kNoDRow = 4,       // no row of level "D"
    kNoPassingD = 8,   // "D" rows, none of which passes
};

struct MetaboliteReport {
    std::string id;  // "Metabolite ID" as text
    std::vector<RowReport> rows;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t parent = npos;  // index into rows of the parent; npos: no "P" row
    unsigned reasons = 0;       // DropReason bits
    bool kept() const { return reasons == 0; }
};

// Rows of one transition level in the method, kept (in the Final Result) and dropped.
struct LevelCount {
    std::string level;  // "P", "P__", "D", "F", or "other" for any other value
    std::size_t kept = 0, dropped = 0;
};

// What one run of the filter gives: the Final Result and the decisions behind it.
struct FilterOutcome {
    DataTable final_result;
    std::vector<MetaboliteReport> metabolites;  // in visit order
    std::vector<LevelCount> levels;             // P, P__, D, F, then other (when there are any)
    std::size_t rows_without_id = 0;            // belong to no metabolite, never kept
    bool has_height = false;                    // the method has "avr_high_sample"
};

// The Final Result of the Filtration method `method` (main_excel), with the row-by-row decisions
// taken on the way (for the filter report, filter_report.hpp).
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
FilterOutcome filter_with_report(const DataTable& method, const Limits& limits,
                                 const Progress& progress = {});

// The Final Result alone: filter_with_report(...).final_result.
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
