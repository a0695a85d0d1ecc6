// The MultiQuant method: from the MasterView result and the library in use, the transitions that
// MultiQuant integrates. For every parent MasterView found (an entry of the library with an adduct,
// a mass and a retention time) one survey parent row (experiment 1), one window parent row (the
// SWATH window experiment that holds the mass) and one fragment row per library peak of the entry.
//
// The core below has no user interface: tables and numbers in, tables out. Every failure is a
// MethodError carrying the box that the dialog and kelva-cli show.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "methods/method_error.hpp"
#include "table/data_table.hpp"

namespace kelva::methods::multiquant {

// ---- file names, columns, texts ----

inline constexpr const char* kMethodFile = "MultiQuant.txt";
inline constexpr const char* kFiltrationFile = "MQ_Filteration_method.txt";

// The columns of the MasterView result that the run reads.
inline constexpr const char* kResultName = "Name";
inline constexpr const char* kResultFormula = "Formula";
inline constexpr const char* kResultAdduct = "Adduct";
inline constexpr const char* kResultMass = "Extraction Mass (Da)";
inline constexpr const char* kResultRt = "Found At RT (min)";

// The library columns the run reads.
inline constexpr const char* kAccession = "ACCESSION";
inline constexpr const char* kFormula = "CH$FORMULA";
inline constexpr const char* kPeakMz = "PK$PEAK_m/z";
inline constexpr const char* kPeakIntRel = "PK$PEAK_int_rel";
inline constexpr const char* kPeakRelInt = "PK$PEAK_rel_int";

// The 32 columns of the method table, in file order; "MultiQuant.txt" holds all but the last.
extern const std::vector<std::string> kMethodColumns;

// The four entries of the dialog: label text, entry name (the shared value), placeholder.
struct EntryField {
    const char* label;
    const char* name;
    const char* placeholder;
};
extern const std::vector<EntryField> kEntries;  // shift, Minimum_m_z, Maximum_m_z, m_z_window

// Boxes of the step.
inline constexpr const char* kNoLibraryTitle = "Erorr.7";
inline constexpr const char* kNoLibraryText =
    "No database is available!! please choose a built-in database or import yours.. See the "
    "documentation file.!!";
inline constexpr const char* kDialogErrorTitle = "Error";
inline constexpr const char* kDialogErrorText = "Error, See The documentation File";
inline constexpr const char* kParametersTitle = "Error.11";
inline constexpr const char* kParametersText = "Please, enter all the Parameters.";
inline constexpr const char* kResultTitle = "Error.12";
inline constexpr const char* kResultText = "Please import the MasterView result file..";
inline constexpr const char* kRangeTitle = "Error";
inline constexpr const char* kRangeText =
    "Please, insert a mz range with suitable window to search with it";
inline constexpr const char* kLibraryTitle = "Error";
inline constexpr const char* kWriteTitle = "Error";

// ---- the run's parameters ----

// The four entry texts as typed, in the order of kEntries.
struct EntryTexts {
    std::string shift, min_mz, max_mz, window;
};

struct Settings {
    double shift = 0;   // s: half-width of every extraction window, ppm
    double min_mz = 0;  // L: lower bound of the acquired precursor range (" End m/z  ")
    double max_mz = 0;  // U: upper bound (" Start m/z  ")
    double window = 0;  // W: width of one SWATH window
};

// True when any entry still holds exactly its placeholder text.
bool any_placeholder(const EntryTexts& e);

// The entries read as numbers. MethodError ("Error.11") for an entry that does not read as a finite
// number (an emptied one included) and for a window that is not above 0.
Settings read_settings(const EntryTexts& e);

// ---- the numbers of a row ----

struct Window {
    double upper;  // "End Mass"
    double lower;  // "Start Mass"
};
// x + (s / 10^6) * x and x - (s / 10^6) * x, in this order of operations.
Window extraction_window(double x, double shift);

// The "Experiment" text of the SWATH window that holds the parent mass M.
std::string window_experiment(double mass, double min_mz, double window);

// Throws the "Error" box when (U - L) / W is not a whole number.
void check_range(const Settings& s);

// ---- the build ----

// Called with each progress bar value the run sets, in order.
using Progress = std::function<void(int)>;

struct Result {
    DataTable method;   // the 32 columns, filtered and sorted: "MQ_Filteration_method.txt"
    DataTable library;  // the library in use without its rows that have no "PK$PEAK_m/z"
    std::size_t library_rows_removed = 0;
    std::size_t skipped_rows = 0;  // result rows without a mass or a retention time
};

// The whole run from the MasterView result (as read) and the library in use. Checks everything
// before it returns; changes nothing. Throws MethodError with the box to show.
Result build_method(const DataTable& library, const DataTable& masterview, const Settings& s,
                    const Progress& progress = {});

// "MultiQuant.txt": the method table without its last column.
DataTable multiquant_table(const DataTable& method);

// Writes "MQ_Filteration_method.txt" and "MultiQuant.txt" into the folder (tab-separated). Both
// are whole in their temporary files before either takes its place, so a failed write replaces
// neither. MethodError ("Error") when there is no folder or a file cannot be written.
void write_method_files(const DataTable& method, const std::string& folder);

// The history line for result rows that were left out (empty when none was).
std::string skipped_rows_line(std::size_t skipped);

}  // namespace kelva::methods::multiquant
