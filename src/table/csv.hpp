// CSV and tab-separated text reading and writing.
#pragma once

#include <string>

#include "table/data_table.hpp"
#include "table/row_progress.hpp"

namespace kelva {

// First line = column names (repeats get ".1", ".2", ...). UTF-8, a leading byte-order mark is
// dropped. Empty fields and the usual not-available markers read as empty. Column kinds inferred
// (see Column::inferred). Throws TableError naming the file (and line) on any bad input.
// `progress`, when given, hears of the rows read so far (see row_progress.hpp).
DataTable read_csv(const std::string& path, char sep = ',', const RowProgress& progress = {});
// The same from text already in memory; `name` stands for the file in error messages.
DataTable parse_csv(std::string_view text, char sep, const std::string& name,
                    const RowProgress& progress = {});

// Header row then one line per row, CR LF line ends, quoting where needed, numbers by
// number_text. Written atomically (temporary file beside it, then renamed into place).
void write_csv(const DataTable& t, const std::string& path, char sep = ',');
std::string format_csv(const DataTable& t, char sep = ',');

}  // namespace kelva
