// Reshaping operations on data tables. Each returns a new table and leaves its inputs alone;
// columns that an operation does not touch are shared with the input, not copied.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "table/data_table.hpp"

namespace kelva {

// A then B: A's columns in order, then B's columns A lacks, in B's order; A's rows then B's.
// Cells a row had no column for are empty. Labels are kept as they were (they may repeat).
DataTable append_rows(const DataTable& a, const DataTable& b);

// Appends many tables in one pass (same result as folding append_rows from left to right,
// without copying the accumulated table once per part).
DataTable append_all(const std::vector<DataTable>& parts);

// In each listed column an empty cell takes the nearest non-empty value above it.
// Listed names that the table lacks are an error.
DataTable forward_fill(const DataTable& t, const std::vector<std::string>& columns);

// Every empty cell of the table takes v.
DataTable fill_empty(const DataTable& t, const Value& v);

// Numeric coercion: each text column is read cell by cell as a number (numbers stay, text that
// reads as a decimal or exponent number becomes it, anything else empty); the column is replaced
// only if at least one cell is non-empty afterwards. Numeric columns are unchanged.
DataTable to_numeric(const DataTable& t);
// The same for one column's cells, without the "all empty" rule.
Column coerce_numeric(const Column& c);

DataTable drop_empty_rows(const DataTable& t, const std::string& column);
DataTable select_columns(const DataTable& t, const std::vector<std::string>& columns);
DataTable drop_columns(const DataTable& t, const std::vector<std::string>& columns);
DataTable drop_rows(const DataTable& t, const std::vector<std::int64_t>& labels);
// Old name -> new name; names the table lacks are ignored.
DataTable rename_columns(const DataTable& t,
                         const std::vector<std::pair<std::string, std::string>>& renames);
DataTable insert_column(const DataTable& t, std::size_t pos, const std::string& name, Column c);

struct SortKey {
    std::string column;
    bool ascending = true;
};
// Stable multi-key sort: numbers by value, text by code point, empty last (in both directions).
// Numbers sort before text in a mixed column.
DataTable sort_by(const DataTable& t, const std::vector<SortKey>& keys);

// Keeps the first row of each combination of values in the given columns.
DataTable drop_duplicates(const DataTable& t, const std::vector<std::string>& columns);

DataTable renumbered(const DataTable& t);
// Labels become a first column "index" ("level_0" if "index" exists); rows renumbered.
DataTable labels_to_column(const DataTable& t);

// Mean of the numeric cells of the columns in each row, empties skipped; no number -> empty.
Column row_mean(const DataTable& t, const std::vector<std::string>& columns);

// Inner join on one key column: each row of L whose key R holds, paired with every row of R of
// that key in R's order, the pairs grouped by key in the order the keys first occur in L; rows
// with an empty key pair with nothing. Non-key names on both sides get "_x" (L) and "_y" (R).
// The result is renumbered.
DataTable inner_join(const DataTable& l, const DataTable& r, const std::string& key);

// Side-by-side join on row labels: A's columns then B's, rows = union of labels ascending.
DataTable join_side_by_side(const DataTable& a, const DataTable& b);

// Rows where mask is true, labels kept.
DataTable filter_rows(const DataTable& t, const std::vector<bool>& mask);

// ---- cell-wise helpers ----

// Sets column `target` to v in the rows where mask is true; other rows keep their value.
// A missing target column is created with empty cells first.
DataTable assign_where(const DataTable& t, const std::string& target, const std::vector<bool>& mask,
                       const Value& v);

enum class Arith { Add, Sub, Mul, Div };
// Row-by-row floating point; an empty or non-number cell gives empty; x/0 gives +-inf,
// 0/0 gives undefined (empty). Never an error.
Column arith(const Column& a, Arith op, const Column& b);
Column arith(const Column& a, Arith op, double b);

enum class Cmp { Lt, Le, Gt, Ge, Eq, Ne };
// Empty (or text) cells compare false.
std::vector<bool> compare(const Column& c, Cmp op, double v);
// Exact, case-sensitive equality with a text; a number cell never equals a text.
std::vector<bool> equals_text(const Column& c, const std::string& text);
// Case-sensitive substring test on text cells; empty and number cells give false.
std::vector<bool> contains(const Column& c, const std::string& needle);
// Equality with one value: a number matches number cells of equal value (1 == 1.0), a text
// matches text cells exactly; an empty value matches nothing.
std::vector<bool> equals_value(const Column& c, const Value& v);

}  // namespace kelva
