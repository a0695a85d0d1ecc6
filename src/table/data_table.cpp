/*
 * Implements the table's cell values, its columns in three layouts, a builder that packs cells
 * into the text layout, and the table that holds shared columns with row labels. ColumnBuilder
 * appends each cell's type, the cell's bytes and a running end offset, and counts its text, float
 * and empty cells. texts() and inferred() move those arrays into a Column and reset the builder,
 * and inferred() picks the kind from the counts. A Column fills only the arrays of its kind_, and
 * every read of the text layout goes through cell_of. DataTable keeps names, const columns behind
 * shared pointers and a labels vector whose length is the row count, so the labels must be set
 * when the first column arrives.
 */
#include "table/data_table.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <unordered_set>

#include "table/large_buffer.hpp"

namespace kelva {

namespace {

// The empty cell of a Float column; inferred, filled and take_or_empty write it for empty cells
// and npos rows.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Default row labels, e.g. n = 3 gives {0, 1, 2}.
std::vector<std::int64_t> iota_labels(std::size_t n) {
    std::vector<std::int64_t> labels(n);
    std::iota(labels.begin(), labels.end(), std::int64_t{0});
    return labels;
}

// Throws std::logic_error rather than TableError, because a wrong kind is a mistake of the calling
// code, not of user input.
[[noreturn]] void kind_mismatch(const char* wanted) {
    throw std::logic_error(std::string("column is not of kind ") + wanted);
}

}  // namespace

// ---- Value ----

bool is_empty(const Value& v) {
    // A string is never empty here, even one of zero length; only monostate and a NaN double are.
    if (std::holds_alternative<std::monostate>(v))
        return true;
    if (const double* d = std::get_if<double>(&v))
        return std::isnan(*d);
    return false;
}

bool is_number(const Value& v) {
    if (std::holds_alternative<std::int64_t>(v))
        return true;
    if (const double* d = std::get_if<double>(&v))
        return !std::isnan(*d);
    return false;
}

// Integers are widened to double, and above 2^53 that can round; text gives nullopt even when it
// looks like a number.
std::optional<double> as_double(const Value& v) {
    if (const std::int64_t* i = std::get_if<std::int64_t>(&v))
        return static_cast<double>(*i);
    if (const double* d = std::get_if<double>(&v)) {
        if (std::isnan(*d))
            return std::nullopt;
        return *d;
    }
    return std::nullopt;
}

// ---- Cell ----

Value Cell::value() const {
    // Text is copied into a std::string, so the Value outlives the column the view points into;
    // Empty falls through to monostate.
    switch (type) {
        case CellType::Empty:
            break;
        case CellType::Integer:
            return i;
        case CellType::Float:
            return d;
        case CellType::Text:
            return std::string(text);
    }
    return std::monostate{};
}

// ---- ColumnBuilder ----

void ColumnBuilder::reserve(std::size_t cells, std::size_t text_bytes) {
    // text_bytes budgets the whole byte buffer, which also holds 8 bytes for each number cell (see
    // text_bytes_of).
    reserve_large(types_, cells);
    reserve_large(ends_, cells);
    if (text_bytes)
        reserve_large(bytes_, text_bytes);
}

// Records the type, appends the raw bytes and stores the new buffer size as this cell's end; e.g.
// int 5 then text "ab" on an empty builder gives ends {8, 10}.
void ColumnBuilder::put_bytes(CellType t, const void* p, std::size_t n) {
    types_.push_back(t);
    if (n) {
        const char* c = static_cast<const char*>(p);
        bytes_.insert(bytes_.end(), c, c + n);
    }
    ends_.push_back(bytes_.size());
}

// An empty cell adds no bytes, so its end equals the previous end and its span is zero long.
void ColumnBuilder::push_empty() {
    types_.push_back(CellType::Empty);
    ends_.push_back(bytes_.size());
    ++empties_;
}

void ColumnBuilder::push_empty(std::size_t n) {
    types_.insert(types_.end(), n, CellType::Empty);
    ends_.insert(ends_.end(), n, bytes_.size());
    empties_ += n;
}

// The integer is stored as its 8 raw bytes and read back by memcpy; integers need no counter,
// since they are whatever the other three counts leave.
void ColumnBuilder::push_int(std::int64_t i) {
    put_bytes(CellType::Integer, &i, sizeof i);
}

// NaN becomes an Empty cell, so a stored Float is never NaN and empties_ counts it.
void ColumnBuilder::push_double(double d) {
    if (std::isnan(d)) {
        push_empty();
        return;
    }
    put_bytes(CellType::Float, &d, sizeof d);
    ++floats_;
}

void ColumnBuilder::push_text(std::string_view s) {
    put_bytes(CellType::Text, s.data(), s.size());
    ++texts_;
}

void ColumnBuilder::push(const Value& v) {
    if (const std::string* s = std::get_if<std::string>(&v)) {
        push_text(*s);
    } else if (const std::int64_t* i = std::get_if<std::int64_t>(&v)) {
        push_int(*i);
    } else if (const double* d = std::get_if<double>(&v)) {
        push_double(*d);
    } else {
        push_empty();
    }
}

void ColumnBuilder::push(const Cell& c) {
    switch (c.type) {
        case CellType::Empty:
            push_empty();
            return;
        case CellType::Integer:
            push_int(c.i);
            return;
        case CellType::Float:
            push_double(c.d);
            return;
        case CellType::Text:
            push_text(c.text);
            return;
    }
}

// The cells of another text layout after this builder's (the counts are the caller's).
void ColumnBuilder::append_cells(const std::vector<CellType>& types,
                                 const std::vector<std::uint64_t>& ends,
                                 const std::vector<char>& bytes) {
    // The other layout's ends count from its own buffer start, so each is shifted by this buffer's
    // size; e.g. base 10 and ends {8, 8, 11} become {18, 18, 21}.
    const std::uint64_t base = bytes_.size();
    types_.insert(types_.end(), types.begin(), types.end());
    ends_.reserve(ends_.size() + ends.size());
    for (std::uint64_t e : ends)
        ends_.push_back(base + e);
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

// Numeric columns are pushed cell by cell, so a NaN of a Float column arrives as Empty; a Text
// column is copied in bulk and its counts are then recomputed from its types.
void ColumnBuilder::append(const Column& c) {
    switch (c.kind()) {
        case ColumnKind::Integer:
            for (std::int64_t x : c.ints_)
                push_int(x);
            return;
        case ColumnKind::Float:
            for (double x : c.doubles_)
                push_double(x);
            return;
        case ColumnKind::Text:
            break;
    }
    append_cells(c.types_, c.ends_, c.bytes_);
    for (CellType t : c.types_) {
        texts_ += t == CellType::Text;
        floats_ += t == CellType::Float;
        empties_ += t == CellType::Empty;
    }
}

void ColumnBuilder::append(ColumnBuilder&& other) {
    // With no cells of its own, the builder takes the other's buffers whole instead of copying
    // them; in both paths the other is reset so its counts are not added twice.
    if (types_.empty()) {
        *this = std::move(other);
        other = ColumnBuilder();
        return;
    }
    append_cells(other.types_, other.ends_, other.bytes_);
    texts_ += other.texts_;
    floats_ += other.floats_;
    empties_ += other.empties_;
    other = ColumnBuilder();
}

// Counts are lowered for the dropped cells before resizing, and the bytes are cut at the end of
// cell n-1; e.g. ends {8, 10, 10} and n = 2 leave 10 bytes, and n = 0 leaves none.
void ColumnBuilder::truncate(std::size_t n) {
    if (n >= types_.size())
        return;
    for (std::size_t r = n; r < types_.size(); ++r) {
        texts_ -= types_[r] == CellType::Text;
        floats_ -= types_[r] == CellType::Float;
        empties_ -= types_[r] == CellType::Empty;
    }
    types_.resize(n);
    ends_.resize(n);
    bytes_.resize(n ? ends_.back() : 0);
}

namespace {

// Cell r of a type array, end array and byte buffer (the text layout).
Cell cell_of(const std::vector<CellType>& types, const std::vector<std::uint64_t>& ends,
             const std::vector<char>& bytes, std::size_t row) {
    // A cell begins where the previous one ends (row 0 at 0); numbers are copied from those 8
    // bytes, while text is a view into the buffer, valid only while it is not reallocated. Rows
    // are not checked here; both callers check them.
    Cell c;
    c.type = types[row];
    const std::uint64_t begin = row ? ends[row - 1] : 0;
    switch (c.type) {
        case CellType::Empty:
            break;
        case CellType::Integer:
            std::memcpy(&c.i, bytes.data() + begin, sizeof c.i);
            break;
        case CellType::Float:
            std::memcpy(&c.d, bytes.data() + begin, sizeof c.d);
            break;
        case CellType::Text:
            c.text = std::string_view(bytes.data() + begin, ends[row] - begin);
            break;
    }
    return c;
}

}  // namespace

Cell ColumnBuilder::cell(std::size_t row) const {
    if (row >= types_.size())
        throw std::out_of_range("cell past the end of the column");
    return cell_of(types_, ends_, bytes_, row);
}

// Resetting the builder after the moves also clears its counts, leaving it empty and ready for
// reuse.
Column ColumnBuilder::texts() {
    Column c;
    c.kind_ = ColumnKind::Text;
    c.types_ = std::move(types_);
    c.ends_ = std::move(ends_);
    c.bytes_ = std::move(bytes_);
    *this = ColumnBuilder();
    return c;
}

// The kind comes from the counts: any text, or no cells at all, gives Text; no floats and no
// empties means every cell is an integer; otherwise Float, e.g. cells {1, empty, 2.5} give {1.0,
// NaN, 2.5}.
Column ColumnBuilder::inferred() {
    const std::size_t n = types_.size();
    if (n == 0 || texts_ > 0)
        return texts();
    if (floats_ == 0 && empties_ == 0) {
        // Every cell is an 8-byte integer with nothing in between, so cell r starts at byte 8 * r
        // and ends_ need not be read.
        std::vector<std::int64_t> out(n);
        for (std::size_t r = 0; r < n; ++r)
            std::memcpy(&out[r], bytes_.data() + 8 * r, 8);
        *this = ColumnBuilder();
        return Column::integers(std::move(out));
    }
    std::vector<double> out;
    reserve_large(out, n);
    for (std::size_t r = 0; r < n; ++r) {
        const Cell c = cell_of(types_, ends_, bytes_, r);
        out.push_back(c.type == CellType::Integer ? static_cast<double>(c.i)
                                                  : (c.type == CellType::Float ? c.d : kNaN));
    }
    *this = ColumnBuilder();
    return Column::floats(std::move(out));
}

// ---- Column ----

Column::Column() = default;

Column Column::integers(std::vector<std::int64_t> values) {
    Column c;
    c.kind_ = ColumnKind::Integer;
    c.ints_ = std::move(values);
    return c;
}

Column Column::floats(std::vector<double> values) {
    Column c;
    c.kind_ = ColumnKind::Float;
    c.doubles_ = std::move(values);
    return c;
}

namespace {

// Matches what put_bytes will append: the string's length, 8 for a number, nothing for empty; e.g.
// {"ab", 3, empty} gives 10.
std::size_t text_bytes_of(const std::vector<Value>& values) {
    std::size_t bytes = 0;
    for (const Value& v : values) {
        if (const std::string* s = std::get_if<std::string>(&v))
            bytes += s->size();
        else if (!std::holds_alternative<std::monostate>(v))
            bytes += 8;
    }
    return bytes;
}

ColumnBuilder builder_of(const std::vector<Value>& values) {
    ColumnBuilder b;
    b.reserve(values.size(), text_bytes_of(values));
    for (const Value& v : values)
        b.push(v);
    return b;
}

}  // namespace

Column Column::texts(const std::vector<Value>& values) {
    return builder_of(values).texts();
}

Column Column::inferred(const std::vector<Value>& values) {
    return builder_of(values).inferred();
}

// An integer gives an Integer column, a double a Float one (a NaN value reads as empty), an empty
// value a Float column of NaN, and a string a Text column with its bytes reserved once.
Column Column::filled(std::size_t rows, const Value& v) {
    if (const std::int64_t* i = std::get_if<std::int64_t>(&v)) {
        return integers(std::vector<std::int64_t>(rows, *i));
    }
    if (const double* d = std::get_if<double>(&v))
        return floats(std::vector<double>(rows, *d));
    if (std::holds_alternative<std::monostate>(v))
        return floats(std::vector<double>(rows, kNaN));
    const std::string& s = std::get<std::string>(v);
    ColumnBuilder b;
    b.reserve(rows, rows * s.size());
    for (std::size_t r = 0; r < rows; ++r)
        b.push_text(s);
    return b.texts();
}

// Only the arrays of kind_ are filled, so the length of that array is the row count.
std::size_t Column::size() const {
    switch (kind_) {
        case ColumnKind::Integer:
            return ints_.size();
        case ColumnKind::Float:
            return doubles_.size();
        case ColumnKind::Text:
            break;
    }
    return types_.size();
}

Cell Column::text_cell(std::size_t row) const {
    if (row >= types_.size())
        throw std::out_of_range("cell past the end of the column");
    return cell_of(types_, ends_, bytes_, row);
}

// Numeric kinds use at(), so a row past the end throws std::out_of_range just as text_cell does; a
// NaN is reported as an Empty cell.
Cell Column::cell(std::size_t row) const {
    Cell c;
    switch (kind_) {
        case ColumnKind::Integer:
            c.type = CellType::Integer;
            c.i = ints_.at(row);
            return c;
        case ColumnKind::Float:
            c.d = doubles_.at(row);
            c.type = std::isnan(c.d) ? CellType::Empty : CellType::Float;
            return c;
        case ColumnKind::Text:
            break;
    }
    return text_cell(row);
}

Value Column::at(std::size_t row) const {
    return cell(row).value();
}

// Integer cells are never empty, but the row is still checked so that a bad row throws for every
// kind.
bool Column::empty_at(std::size_t row) const {
    switch (kind_) {
        case ColumnKind::Integer:
            (void)ints_.at(row);
            return false;
        case ColumnKind::Float:
            return std::isnan(doubles_.at(row));
        case ColumnKind::Text:
            break;
    }
    return types_.at(row) == CellType::Empty;
}

// For a text column only Integer and Float cells give a number; strings are not parsed.
std::optional<double> Column::number_at(std::size_t row) const {
    switch (kind_) {
        case ColumnKind::Integer:
            return static_cast<double>(ints_.at(row));
        case ColumnKind::Float: {
            double d = doubles_.at(row);
            if (std::isnan(d))
                return std::nullopt;
            return d;
        }
        case ColumnKind::Text:
            break;
    }
    return text_cell(row).number();
}

const std::vector<std::int64_t>& Column::ints() const {
    if (kind_ != ColumnKind::Integer)
        kind_mismatch("Integer");
    return ints_;
}

const std::vector<double>& Column::doubles() const {
    if (kind_ != ColumnKind::Float)
        kind_mismatch("Float");
    return doubles_;
}

// Rows may repeat and come in any order; a row past the end throws via at(). A Text column goes to
// take_or_empty, where npos gives an empty cell rather than throwing.
Column Column::take(const std::vector<std::size_t>& rows) const {
    switch (kind_) {
        case ColumnKind::Integer: {
            std::vector<std::int64_t> out;
            out.reserve(rows.size());
            for (std::size_t r : rows)
                out.push_back(ints_.at(r));
            return integers(std::move(out));
        }
        case ColumnKind::Float: {
            std::vector<double> out;
            out.reserve(rows.size());
            for (std::size_t r : rows)
                out.push_back(doubles_.at(r));
            return floats(std::move(out));
        }
        case ColumnKind::Text:
            break;
    }
    return take_or_empty(rows);
}

// The row list is scanned for npos first: without one the Integer kind is kept through take,
// otherwise the column widens to Float, e.g. ints {7, 8} with rows {1, npos} give {8.0, NaN}.
Column Column::take_or_empty(const std::vector<std::size_t>& rows) const {
    switch (kind_) {
        case ColumnKind::Integer: {
            bool gaps = false;
            for (std::size_t r : rows)
                gaps = gaps || r == npos;
            if (!gaps)
                return take(rows);
            std::vector<double> out;
            out.reserve(rows.size());
            for (std::size_t r : rows) {
                out.push_back(r == npos ? kNaN : static_cast<double>(ints_.at(r)));
            }
            return floats(std::move(out));
        }
        case ColumnKind::Float: {
            std::vector<double> out;
            out.reserve(rows.size());
            for (std::size_t r : rows)
                out.push_back(r == npos ? kNaN : doubles_.at(r));
            return floats(std::move(out));
        }
        case ColumnKind::Text:
            break;
    }
    // Sized first, so that the buffer is allocated once.
    std::uint64_t bytes = 0;
    // The first pass checks each row and sums the byte spans to be copied; the second copies each
    // cell's type and span, and npos adds an Empty cell of zero bytes.
    for (std::size_t r : rows) {
        if (r == npos)
            continue;
        if (r >= types_.size())
            throw std::out_of_range("cell past the end of the column");
        bytes += ends_[r] - (r ? ends_[r - 1] : 0);
    }
    Column c;
    c.kind_ = ColumnKind::Text;
    c.types_.reserve(rows.size());
    c.ends_.reserve(rows.size());
    c.bytes_.reserve(bytes);
    for (std::size_t r : rows) {
        if (r == npos) {
            c.types_.push_back(CellType::Empty);
        } else {
            c.types_.push_back(types_[r]);
            const char* p = bytes_.data();
            c.bytes_.insert(c.bytes_.end(), p + (r ? ends_[r - 1] : 0), p + ends_[r]);
        }
        c.ends_.push_back(c.bytes_.size());
    }
    return c;
}

// Each cell becomes a Value, so each text cell allocates its own string.
std::vector<Value> Column::to_values() const {
    std::vector<Value> out;
    const std::size_t n = size();
    out.reserve(n);
    for (std::size_t r = 0; r < n; ++r)
        out.push_back(at(r));
    return out;
}

// Arrays of the other kinds are empty, so summing all five counts only the column's own layout.
std::size_t Column::memory_bytes() const {
    return ints_.size() * sizeof(std::int64_t) + doubles_.size() * sizeof(double) +
           types_.size() * sizeof(CellType) + ends_.size() * sizeof(std::uint64_t) + bytes_.size();
}

// ---- DataTable ----

DataTable DataTable::from_columns(std::vector<std::string> names, std::vector<Column> columns) {
    // All checks run before anything is moved, so a throw leaves the arguments intact.
    if (names.size() != columns.size()) {
        throw TableError("table has " + std::to_string(names.size()) + " column names but " +
                         std::to_string(columns.size()) + " columns");
    }
    DataTable t;
    // Views into names stay valid because names is not changed until after the loop.
    std::unordered_set<std::string_view> seen;
    for (const std::string& n : names) {
        if (!seen.insert(n).second)
            throw TableError("repeated column name '" + n + "'");
    }
    // The first column's length is the row count, and an empty column list gives 0 rows and empty
    // labels.
    const std::size_t rows = columns.empty() ? 0 : columns.front().size();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].size() != rows) {
            throw TableError("column '" + names[i] + "' has " + std::to_string(columns[i].size()) +
                             " rows, expected " + std::to_string(rows));
        }
    }
    t.names_ = std::move(names);
    t.columns_.reserve(columns.size());
    for (Column& c : columns)
        t.columns_.push_back(std::make_shared<const Column>(std::move(c)));
    t.labels_ = std::make_shared<const std::vector<std::int64_t>>(iota_labels(rows));
    return t;
}

std::optional<std::size_t> DataTable::find(std::string_view name) const {
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name)
            return i;
    }
    return std::nullopt;
}

std::size_t DataTable::index_of(std::string_view name) const {
    if (auto i = find(name))
        return *i;
    throw TableError("no column '" + std::string(name) + "'");
}

// A default-built table has no labels vector, so a shared empty one is returned.
const std::vector<std::int64_t>& DataTable::labels() const {
    static const std::vector<std::int64_t> none;
    return labels_ ? *labels_ : none;
}

void DataTable::set_labels(std::vector<std::int64_t> labels) {
    if (labels.size() != rows()) {
        throw TableError("table has " + std::to_string(rows()) + " rows but " +
                         std::to_string(labels.size()) + " labels were given");
    }
    // A new labels vector is shared instead of changing the old one, so copies of the table keep
    // their own labels.
    labels_ = std::make_shared<const std::vector<std::int64_t>>(std::move(labels));
}

void DataTable::renumber() {
    labels_ = std::make_shared<const std::vector<std::int64_t>>(iota_labels(rows()));
}

void DataTable::set_column(const std::string& name, Column c) {
    set_column_shared(name, std::make_shared<const Column>(std::move(c)));
}

void DataTable::insert_column(std::size_t pos, const std::string& name, Column c) {
    insert_column_shared(pos, name, std::make_shared<const Column>(std::move(c)));
}

// Sets a row count before there are columns; insert_column_shared keeps these labels only if the
// first column has the same length.
DataTable DataTable::with_labels(std::vector<std::int64_t> labels) {
    DataTable t;
    t.labels_ = std::make_shared<const std::vector<std::int64_t>>(std::move(labels));
    return t;
}

void DataTable::set_column_shared(const std::string& name, std::shared_ptr<const Column> c) {
    // A null column is refused, and replacing an existing name keeps its position and checks the
    // length against rows().
    if (!c)
        throw TableError("column '" + name + "' is missing");
    if (auto i = find(name)) {
        if (c->size() != rows()) {
            throw TableError("column '" + name + "' has " + std::to_string(c->size()) +
                             " rows, expected " + std::to_string(rows()));
        }
        columns_[*i] = std::move(c);
        return;
    }
    insert_column_shared(names_.size(), name, std::move(c));
}

void DataTable::insert_column_shared(std::size_t pos, const std::string& name,
                                     std::shared_ptr<const Column> c) {
    if (!c)
        throw TableError("column '" + name + "' is missing");
    if (find(name))
        throw TableError("column '" + name + "' already exists");
    if (pos > names_.size()) {
        throw TableError("cannot insert column '" + name + "' at position " + std::to_string(pos) +
                         " of a table of " + std::to_string(names_.size()) + " columns");
    }
    // The first column of a column-less table keeps matching labels, or else sets labels 0..n-1;
    // once columns exist, the length must equal rows().
    if (names_.empty()) {
        if (!labels_ || labels_->size() != c->size()) {
            labels_ = std::make_shared<const std::vector<std::int64_t>>(iota_labels(c->size()));
        }
    } else if (c->size() != rows()) {
        throw TableError("column '" + name + "' has " + std::to_string(c->size()) +
                         " rows, expected " + std::to_string(rows()));
    }
    names_.insert(names_.begin() + static_cast<std::ptrdiff_t>(pos), name);
    columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(c));
}

// The labels stay, so rows() keeps its value even after the last column goes; the next column of
// another length then replaces them.
void DataTable::remove_column(std::string_view name) {
    const std::size_t i = index_of(name);
    names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(i));
    columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(i));
}

void DataTable::rename_column(std::size_t i, std::string new_name) {
    if (i >= names_.size())
        throw TableError("no column at position " + std::to_string(i));
    // Checked before find, so renaming a column to its own name is not taken for a repeat.
    if (names_[i] == new_name)
        return;
    if (find(new_name))
        throw TableError("column '" + new_name + "' already exists");
    names_[i] = std::move(new_name);
}

}  // namespace kelva
