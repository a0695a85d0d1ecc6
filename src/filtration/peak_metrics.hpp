// Peak metric tables (retention times, widths, heights exported by MultiQuant) and their averages
// joined into the Filtration method. Tables in, tables out: no Ui, no shared state.
//
// A peak metric table is tab-separated text: "Sample Name" holds the component (transition)
// names, every other column one injection, headed by its sample name (repeats get .1, .2 ...).
// The two lines under the header are not components and are discarded whatever they hold.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "filtration/columns.hpp"
#include "table/data_table.hpp"

namespace kelva::filtration {

inline constexpr const char* kSampleName = "Sample Name";

// Reads the table (tab-separated) and discards the two lines under the header. A file with fewer
// than two lines under the header fails.
DataTable read_peak_table(const std::string& path);
// The same from text; `name` stands for the file in messages.
DataTable parse_peak_table(std::string_view text, const std::string& name);

// Components sorted by name, ascending (rows of one name keep their order).
DataTable sort_components(const DataTable& t);
// Without the columns of blank injections (names containing "Blank").
DataTable without_blank_injections(const DataTable& t);
// Every empty cell takes 0, rows renumbered: empty values count as 0 in every average.
DataTable zero_filled(const DataTable& t);

// The whole import of a table as the workbench does it: an RT or width table sorted, without its
// blank injections, zero-filled; a height table zero-filled and sorted, blank injections kept.
DataTable imported_without_blanks(const DataTable& read);
DataTable imported_heights(const DataTable& read);

// A column read cell by cell as floating-point numbers: numbers stay, a text must read as a
// decimal or exponent number (blanks around it allowed) and empty cells are undefined. A text
// that is no number fails, naming the column and the component of its row.
std::vector<double> float_cells(const DataTable& t, const std::string& column);

// RT or width averaging: the mean of every injection column per component, then the table cut to
// "Name" (was "Sample Name") and `average_column`.
DataTable averaged_metric(const DataTable& no_blank, const std::string& average_column);

// The "Sample:Blank" number: an optional sign and decimal digits, blanks around them ignored.
long long sample_blank_number(std::string_view text);

// Height averaging: "Name", "Ratio" (mean sample height / (mean blank height + n)) and
// "avr_high_sample". Sample columns: names without "Blank"; blank columns: names with "Blank" or
// "blank". `after_samples` receives 40 once the sample columns are read. Fails without
// "Sample Name", on a value that is no number, on an entry that is no whole number, and when the
// table has no blank injection column.
DataTable height_ratio(const DataTable& heights, std::string_view sample_blank_entry,
                       const std::function<void(int)>& after_samples = {});

// The Filtration method joined with a reduced metric table on "Name" (inner join, the method's
// rows first in their order, one copy per matching component). `replaced` is true when the
// method already held the metric's columns, which are then dropped before the join so the new
// ones stand at the end.
struct JoinedMethod {
    DataTable table;
    bool replaced = false;
};
// RT and width: replaced when the method holds the column.
JoinedMethod join_average(const DataTable& method, const DataTable& reduced,
                          const std::string& average_column);
// Height: replaced only when the method holds both "Ratio" and "avr_high_sample".
JoinedMethod join_height(const DataTable& method, const DataTable& reduced);

}  // namespace kelva::filtration
