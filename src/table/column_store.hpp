// The storage of a column while a reader fills it row by row: integers while every cell is one,
// then doubles, then cells as given (texts in one buffer).
//
// The CSV reader and the sheet builder share this storage and its widening, but each keeps its
// own rules for filling it, because the two formats disagree on what a cell is:
// - a CSV column that turns out to hold text gives every cell as the text it was written
//   ("007", "1.50"), so the CSV reader reads the earlier cells of such a column again from the
//   file; a sheet's cells come typed, so a sheet's text column keeps its numbers as numbers
//   and converts only what it has stored;
// - an empty CSV cell is an empty field or a not-available marker (NA, n/a, ...); in a sheet
//   it is a missing cell or an error value, and the marker texts stay text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "table/data_table.hpp"
#include "table/large_buffer.hpp"

namespace kelva {

struct ColumnStore {
    ColumnKind kind = ColumnKind::Integer;
    std::vector<std::int64_t> ints;
    std::vector<double> doubles;
    ColumnBuilder text;

    std::size_t size() const {
        switch (kind) {
            case ColumnKind::Integer:
                return ints.size();
            case ColumnKind::Float:
                return doubles.size();
            case ColumnKind::Text:
                break;
        }
        return text.size();
    }

    // The integers so far become doubles, with room for `reserve` of them.
    void to_float(std::size_t reserve) {
        reserve_large(doubles, std::max(reserve, ints.size() + 1));
        for (std::int64_t x : ints)
            doubles.push_back(static_cast<double>(x));
        std::vector<std::int64_t>().swap(ints);
        kind = ColumnKind::Float;
    }

    // The column; one without cells is an empty text column.
    Column finish() {
        if (size() == 0)
            return Column::texts({});
        switch (kind) {
            case ColumnKind::Integer:
                return Column::integers(std::move(ints));
            case ColumnKind::Float:
                return Column::floats(std::move(doubles));
            case ColumnKind::Text:
                break;
        }
        return text.texts();
    }
};

}  // namespace kelva
