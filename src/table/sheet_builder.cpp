// Turning the cells of a worksheet into a data table (shared by the .xlsx and .xls readers).
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "table/column_names.hpp"
#include "table/column_store.hpp"
#include "table/large_buffer.hpp"
#include "table/number_text.hpp"
#include "table/workbook_internal.hpp"

namespace kelva::workbook_detail {

// One column while it is read: integers while every cell is one, then doubles (NaN = empty)
// while every cell is a number or empty, then values as given (see column_store.hpp).
struct SheetBuilder::ColumnBuilder : ColumnStore {
    // Builds a data table from a worksheet that is fed row by row: begin_row, then cells left to
    // right through the cell_* calls, with finish at the end. The cells of a row wait in cells_
    // (text copied into text_ or referenced) until the row closes. The first row with any value
    // becomes the column names. Each later row goes cell by cell into a ColumnBuilder, which
    // widens its column from integers to doubles to text as the values need. Empty rows are only
    // counted, and are written out when a later row holds a value, so empty rows at the end never
    // reach the table.
    void reserve(std::size_t n) { reserve_large(ints, n); }

    // Existing cells are rewritten as text in order, with room reserved from whichever number
    // buffer is larger; swapping with an empty vector releases the old buffer's memory, which
    // clear would keep.
    void to_text() {
        text.reserve(std::max(ints.capacity(), doubles.capacity()));
        if (kind == ColumnKind::Integer) {
            for (auto i : ints)
                text.push_int(i);
            std::vector<std::int64_t>().swap(ints);
        } else if (kind == ColumnKind::Float) {
            for (double d : doubles) {
                if (std::isnan(d)) {
                    text.push_empty();
                } else if (std::isinf(d)) {
                    // Infinities only enter a sheet as the texts "inf" / "-inf": give them back
                    // as they were once the column turns out to be text.
                    text.push_text(d > 0 ? "inf" : "-inf");
                } else {
                    text.push_double(d);
                }
            }
            std::vector<double>().swap(doubles);
        }
        kind = ColumnKind::Text;
    }

    // An integer column cannot hold an empty cell, so it becomes a float column first; n == 0
    // returns early so that no cells never cause that change.
    void push_empty(std::size_t n = 1) {
        if (n == 0)
            return;
        if (kind == ColumnKind::Integer)
            to_float(ints.capacity());
        if (kind == ColumnKind::Float) {
            doubles.insert(doubles.end(), n, std::numeric_limits<double>::quiet_NaN());
        } else {
            text.push_empty(n);
        }
    }

    void push_int(std::int64_t i) {
        switch (kind) {
            case ColumnKind::Integer:
                ints.push_back(i);
                break;
            case ColumnKind::Float:
                doubles.push_back(double(i));
                break;
            case ColumnKind::Text:
                text.push_int(i);
                break;
        }
    }

    // NaN is an empty cell.
    void push_double(double d) {
        if (std::isnan(d)) {
            push_empty();
            return;
        }
        if (kind == ColumnKind::Integer)
            to_float(ints.capacity());
        if (kind == ColumnKind::Float) {
            doubles.push_back(d);
        } else {
            text.push_double(d);
        }
    }

    void push_text(std::string_view s) {
        // In a numeric column "inf" and "-inf" become infinities so the column can stay numeric:
        // 1, "inf", 2 gives the doubles 1, inf, 2.
        if (kind != ColumnKind::Text && (s == "inf" || s == "-inf")) {
            push_double(s == "inf" ? std::numeric_limits<double>::infinity()
                                   : -std::numeric_limits<double>::infinity());
            return;
        }
        if (kind != ColumnKind::Text)
            to_text();
        text.push_text(s);
    }

    // Cells past rows are cut off before the store builds the column.
    Column finish(std::size_t rows) {
        if (ints.size() > rows)
            ints.resize(rows);
        if (doubles.size() > rows)
            doubles.resize(rows);
        text.truncate(rows);
        return ColumnStore::finish();
    }
};

SheetBuilder::SheetBuilder(std::string file, const RowProgress& progress)
    : file_(std::move(file)), max_cells_(read_limits().max_cells), progress_(progress) {}
SheetBuilder::~SheetBuilder() = default;

void SheetBuilder::fail(const std::string& what) const {
    fail_reading(file_, what);
}

// Row numbers must rise strictly and are reported one-based. If the last row was 3 and this is 6,
// rows 4 and 5 count as two pending empty rows, but only once the header exists.
void SheetBuilder::begin_row(std::uint32_t row) {
    if (in_row_)
        end_row();
    if (have_row_ && row <= row_) {
        fail("row " + std::to_string(std::uint64_t(row) + 1) + " comes after row " +
             std::to_string(std::uint64_t(row_) + 1));
    }
    // Rows missing between the last one and this one are empty rows.
    if (have_header_ && have_row_ && row > row_ + 1)
        pending_empty_ += row - row_ - 1;
    row_ = row;
    have_row_ = true;
    in_row_ = true;
    last_col_ = -1;
    cells_.clear();
    text_.clear();
}

// Every cell, including ones that are not stored, must lie inside a row and to the right of the
// previous cell. That keeps cells_ ordered by column, so its last entry has the largest column.
void SheetBuilder::accept(std::uint32_t col) {
    if (!in_row_)
        fail("cell " + cell_name(row_, col) + " lies outside a row");
    if (std::int64_t(col) <= last_col_) {
        fail("cell " + cell_name(row_, col) + " comes after cell " +
             cell_name(row_, std::uint32_t(last_col_)));
    }
    last_col_ = col;
}

void SheetBuilder::cell(std::uint32_t col, Value v) {
    if (auto* i = std::get_if<std::int64_t>(&v)) {
        cell_int(col, *i);
    } else if (auto* d = std::get_if<double>(&v)) {
        cell_double(col, *d);
    } else if (auto* s = std::get_if<std::string>(&v)) {
        cell_text(col, *s);
    } else {
        // An empty value only has its position checked.
        accept(col);
    }
}

void SheetBuilder::cell_int(std::uint32_t col, std::int64_t v) {
    accept(col);
    PendingCell& c = cells_.emplace_back(PendingCell{PendingCell::Kind::Int, col});
    c.i = v;
}

void SheetBuilder::cell_double(std::uint32_t col, double v) {
    accept(col);
    // A NaN cell is left out of cells_ and so reads as empty.
    if (std::isnan(v))
        return;
    PendingCell& c = cells_.emplace_back(PendingCell{PendingCell::Kind::Double, col});
    c.d = v;
}

void SheetBuilder::cell_number(std::uint32_t col, double v) {
    // Integral values below 2^63 in magnitude become integers: 3.0 gives int 3, while 2.5 and 1e19
    // stay doubles.
    if (std::trunc(v) == v && std::fabs(v) < 9223372036854775808.0) {
        cell_int(col, static_cast<std::int64_t>(v));
    } else {
        cell_double(col, v);
    }
}

void SheetBuilder::cell_text(std::uint32_t col, std::string_view s) {
    accept(col);
    if (s.empty())
        return;
    PendingCell& c = cells_.emplace_back(PendingCell{PendingCell::Kind::Text, col});
    // An offset into text_ is kept instead of a pointer, because later appends may move text_'s
    // storage.
    c.off = text_.size();
    c.len = s.size();
    text_.append(s);
}

void SheetBuilder::cell_text_ref(std::uint32_t col, std::string_view s) {
    accept(col);
    if (s.empty())
        return;
    // Only the pointer is kept, so s must stay valid until the row is flushed.
    PendingCell& c = cells_.emplace_back(PendingCell{PendingCell::Kind::TextRef, col});
    c.ref = s.data();
    c.len = s.size();
}

void SheetBuilder::end_row() {
    if (!in_row_)
        return;
    in_row_ = false;
    flush_row();
}

void SheetBuilder::flush_row() {
    // Empty rows before the header are ignored; after it they only add to the pending count.
    if (cells_.empty()) {
        if (have_header_)
            ++pending_empty_;
        return;
    }
    if (!have_header_) {
        take_header();
        return;
    }
    if (cells_.back().col >= columns_.size()) {
        fail("cell " + cell_name(row_, cells_.back().col) +
             " holds a value but its column has no name in the first row");
    }
    // The cells so far are checked against the limit: 10 rows, 2 pending empty rows and 4 columns
    // give (10 + 2 + 1) * 4 = 52.
    if ((std::uint64_t(rows_) + pending_empty_ + 1) * columns_.size() > max_cells_) {
        fail("the sheet is too large to be read (more than " + std::to_string(max_cells_) +
             " cells up to row " + std::to_string(std::uint64_t(row_) + 1) + ")");
    }
    if (pending_empty_ > 0) {
        for (auto& col : columns_)
            col.push_empty(pending_empty_);
        rows_ += pending_empty_;
        pending_empty_ = 0;
    }
    store_row();
    // Progress is passed on about every kStep stored rows.
    if (progress_.active() && rows_ >= next_report_) {
        progress_.reached(rows_);
        next_report_ = rows_ + table_detail::RowCounter::kStep;
    }
}

// The first row with a value names the columns; a number names its column by its text.
void SheetBuilder::take_header() {
    // The last cell has the largest column, so it sets the width; cells that give an empty name
    // keep the default name.
    const std::uint32_t width = cells_.back().col + 1;
    names_.assign(width, {});
    for (std::uint32_t c = 0; c < width; ++c)
        names_[c] = unnamed_column(c);
    for (const PendingCell& c : cells_) {
        std::string n;
        switch (c.kind) {
            case PendingCell::Kind::Int:
                n = std::to_string(c.i);
                break;
            case PendingCell::Kind::Double:
                n = number_text(c.d);
                break;
            case PendingCell::Kind::Text:
            case PendingCell::Kind::TextRef:
                n = text_of(c);
                break;
        }
        if (!n.empty())
            names_[c.col] = std::move(n);
    }
    make_names_unique(names_);
    columns_.resize(width);
    // Room for the rows the sheet announces, when that stays within the bounds.
    if (expected_rows_ > 1 && std::uint64_t(expected_rows_) * width <= max_cells_) {
        for (auto& col : columns_)
            col.reserve(expected_rows_ - 1);
    }
    have_header_ = true;
    pending_empty_ = 0;
}

// The cells of the current row into their columns, the columns without a cell empty.
void SheetBuilder::store_row() {
    // Missing columns are filled with empties: cells in columns 0 and 3 of 5 leave columns 1, 2
    // and 4 empty.
    std::uint32_t next = 0;
    for (const PendingCell& c : cells_) {
        for (; next < c.col; ++next)
            columns_[next].push_empty();
        ColumnBuilder& col = columns_[c.col];
        switch (c.kind) {
            case PendingCell::Kind::Int:
                col.push_int(c.i);
                break;
            case PendingCell::Kind::Double:
                col.push_double(c.d);
                break;
            case PendingCell::Kind::Text:
            case PendingCell::Kind::TextRef:
                col.push_text(text_of(c));
                break;
        }
        next = c.col + 1;
    }
    for (; next < columns_.size(); ++next)
        columns_[next].push_empty();
    ++rows_;
}

DataTable SheetBuilder::finish() {
    // The open row is closed. Pending empty rows are not written, and the progress receives the
    // final row count.
    end_row();
    std::vector<Column> cols;
    cols.reserve(columns_.size());
    for (auto& c : columns_)
        cols.push_back(c.finish(rows_));
    columns_.clear();
    DataTable t = DataTable::from_columns(names_, std::move(cols));
    progress_.finish(t.rows());
    return t;
}

}  // namespace kelva::workbook_detail
