// Excel workbook reading (.xlsx and legacy .xls, told by content) and .xlsx writing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "table/data_table.hpp"
#include "table/row_progress.hpp"

namespace kelva {

// Most rows (header included) and columns a sheet holds.
inline constexpr std::size_t kMaxSheetRows = 1048576;
inline constexpr std::size_t kMaxSheetColumns = 16384;

// The first sheet; first row = column names (repeats as for CSV); kinds inferred as for CSV.
// Throws TableError naming the file on any bad input. `progress`, when given, hears of the rows
// read so far (see row_progress.hpp; an .xls sheet's rows are counted once the program that
// reads it has given them all).
DataTable read_workbook(const std::string& path, const RowProgress& progress = {});
// The same from the bytes of a workbook file; `name` stands for the file in messages.
DataTable read_workbook_bytes(std::string_view bytes, const std::string& name,
                              const RowProgress& progress = {});

// One sheet "Sheet1", bold centred top-aligned bordered header, numbers as numbers, inf as the
// text inf/-inf, empty and undefined cells left empty. Written atomically. Independent of the
// process locale. Throws TableError (writing nothing) when the table would not fit in a sheet.
void write_workbook(const DataTable& t, const std::string& path);

}  // namespace kelva
