// The data table every step reads, reshapes and writes.
//
// Columns are stored one by one and shared between copies: copying a DataTable copies a few
// pointers, and a column is duplicated only when a copy that shares it is changed.
//
// Kinds of column:
//   Integer: every cell a 64-bit integer, never empty. Putting an empty cell into an integer
//            column turns it into a Float column (as a spreadsheet-style table does).
//   Float:   every cell a double; NaN is the empty cell (so an undefined value reads as empty).
//   Text:    each cell empty, an integer, a double or a string (a text column may hold numbers);
//            the strings lie one after the other in one buffer, not one allocation a cell.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/error.hpp"

namespace kelva {

// Any failure of a table operation, reader or writer. The message is meant for the user and
// names the file (and the line or cell) where that helps.
class TableError : public Error {
  public:
    using Error::Error;
};

// One cell. std::monostate is the empty cell; a NaN double counts as empty too.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

bool is_empty(const Value& v);
bool is_number(const Value& v);                   // integer or non-NaN double
std::optional<double> as_double(const Value& v);  // numbers only, never parses text

enum class ColumnKind { Integer, Float, Text };

enum class CellType : std::uint8_t { Empty, Integer, Float, Text };

// One cell as its column holds it, without copying: a text is a view into the column (valid as
// long as the column is). A Float cell is never NaN (that is an Empty cell).
struct Cell {
    CellType type = CellType::Empty;
    std::int64_t i = 0;
    double d = 0.0;
    std::string_view text;

    bool empty() const { return type == CellType::Empty; }
    bool is_number() const { return type == CellType::Integer || type == CellType::Float; }
    bool is_text() const { return type == CellType::Text; }
    std::optional<double> number() const {
        if (type == CellType::Integer)
            return static_cast<double>(i);
        if (type == CellType::Float)
            return d;
        return std::nullopt;
    }
    Value value() const;
};

class ColumnBuilder;

class Column {
  public:
    Column();  // an empty Text column of no rows
    static Column integers(std::vector<std::int64_t> values);
    static Column floats(std::vector<double> values);       // NaN = empty
    static Column texts(const std::vector<Value>& values);  // kept as given, kind Text
    // Kind inferred as the readers do: all integers and none empty -> Integer; every non-empty
    // cell a number -> Float (integers widened); otherwise Text holding the values as given.
    // A column of nothing but empty cells is a Float column.
    static Column inferred(const std::vector<Value>& values);
    static Column filled(std::size_t rows, const Value& v);  // inferred from one repeated value

    ColumnKind kind() const { return kind_; }
    bool is_numeric() const { return kind_ != ColumnKind::Text; }
    std::size_t size() const;

    Value at(std::size_t row) const;
    // The cell without copying it; throws std::out_of_range past the end.
    Cell cell(std::size_t row) const;
    bool empty_at(std::size_t row) const;
    std::optional<double> number_at(std::size_t row) const;  // number cells only

    // Direct access; each throws std::logic_error if the kind does not match.
    const std::vector<std::int64_t>& ints() const;
    const std::vector<double>& doubles() const;

    // The cells of the given rows, in that order (kind kept where it can be).
    Column take(const std::vector<std::size_t>& rows) const;
    // Like take, but an index of npos gives an empty cell (an Integer column then becomes Float).
    Column take_or_empty(const std::vector<std::size_t>& rows) const;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    std::vector<Value> to_values() const;
    // Bytes the cells take in memory (the arrays' lengths, not their spare room).
    std::size_t memory_bytes() const;

  private:
    friend class ColumnBuilder;

    // A text column: a type per cell, and each cell's bytes one after the other in one buffer
    // (the text, or the 8 bytes of an integer or a double; nothing for an empty cell). Cell r's
    // bytes end at ends_[r] and begin where the previous cell's end.
    Cell text_cell(std::size_t row) const;

    ColumnKind kind_ = ColumnKind::Text;
    std::vector<std::int64_t> ints_;
    std::vector<double> doubles_;
    std::vector<CellType> types_;
    std::vector<std::uint64_t> ends_;
    std::vector<char> bytes_;
};

// Builds a column cell by cell, the cells kept as they come (texts in one buffer), and at the
// end makes a Text column of them or one of the kind inferred from them.
class ColumnBuilder {
  public:
    void reserve(std::size_t cells, std::size_t text_bytes = 0);
    std::size_t size() const { return types_.size(); }

    void push_empty();
    void push_empty(std::size_t n);
    void push_int(std::int64_t i);
    void push_double(double d);  // NaN = empty
    void push_text(std::string_view s);
    void push(const Value& v);
    void push(const Cell& c);
    void push_cell(const Column& c, std::size_t row) { push(c.cell(row)); }
    // Every cell of c, then every cell of another builder (which is left empty).
    void append(const Column& c);
    void append(ColumnBuilder&& other);
    // Keeps the first n cells.
    void truncate(std::size_t n);
    Cell cell(std::size_t row) const;

    // The column, kind Text, every cell as given; the builder is left empty.
    Column texts();
    // The column of the inferred kind (see Column::inferred); the builder is left empty.
    Column inferred();

  private:
    void put_bytes(CellType t, const void* p, std::size_t n);
    void append_cells(const std::vector<CellType>& types, const std::vector<std::uint64_t>& ends,
                      const std::vector<char>& bytes);

    std::vector<CellType> types_;
    std::vector<std::uint64_t> ends_;
    std::vector<char> bytes_;
    std::size_t texts_ = 0;
    std::size_t floats_ = 0;
    std::size_t empties_ = 0;
};

class DataTable {
  public:
    DataTable() = default;

    // Columns given in order, all of one length; labels 0..n-1. Throws TableError on a repeated
    // name or mismatched lengths.
    static DataTable from_columns(std::vector<std::string> names, std::vector<Column> columns);
    // A table without columns whose rows carry these labels; columns added next must match.
    static DataTable with_labels(std::vector<std::int64_t> labels);

    std::size_t rows() const { return labels_ ? labels_->size() : 0; }
    std::size_t cols() const { return names_.size(); }
    const std::vector<std::string>& names() const { return names_; }
    std::optional<std::size_t> find(std::string_view name) const;
    bool has(std::string_view name) const { return find(name).has_value(); }
    // Throws TableError("no column ...") for an unknown name.
    std::size_t index_of(std::string_view name) const;

    const Column& column(std::size_t i) const { return *columns_.at(i); }
    const Column& column(std::string_view name) const { return column(index_of(name)); }
    Value cell(std::size_t row, std::string_view name) const { return column(name).at(row); }

    const std::vector<std::int64_t>& labels() const;
    void set_labels(std::vector<std::int64_t> labels);  // same length as rows()
    void renumber();                                    // labels 0..n-1, in place

    // Adds a column at the end, or replaces the column of that name where it stands. The first
    // column of a table with no columns sets the row count (labels 0..n-1). Length must match.
    void set_column(const std::string& name, Column c);
    // Inserts a new column at position pos (0 = first). Throws on a repeated name.
    void insert_column(std::size_t pos, const std::string& name, Column c);
    void remove_column(std::string_view name);
    // The same without copying the column: the table shares it.
    std::shared_ptr<const Column> column_ptr(std::size_t i) const { return columns_.at(i); }
    void set_column_shared(const std::string& name, std::shared_ptr<const Column> c);
    void insert_column_shared(std::size_t pos, const std::string& name,
                              std::shared_ptr<const Column> c);
    void rename_column(std::size_t i, std::string new_name);

  private:
    std::vector<std::string> names_;
    std::vector<std::shared_ptr<const Column>> columns_;
    std::shared_ptr<const std::vector<std::int64_t>> labels_;
};

using TablePtr = std::shared_ptr<const DataTable>;

}  // namespace kelva
