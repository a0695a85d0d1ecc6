// The data table every step reads, reshapes and writes.
//
// Columns are stored one by one and shared between copies: copying a DataTable copies a few
// pointers, and a column is duplicated only when a copy that shares it is changed.
//
// Kinds of column:
//   Integer: every cell a 64-bit integer, never empty. Putting an empty cell into an integer
//            column turns it into a Float column (as a spreadsheet-style table does).
//   Float:   every cell a double; NaN is the empty cell (so an undefined value reads as empty).
//   Text:    each cell empty, an integer, a double or a string (a text column may hold numbers).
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

class Column {
  public:
    Column();  // an empty Text column of no rows
    static Column integers(std::vector<std::int64_t> values);
    static Column floats(std::vector<double> values);  // NaN = empty
    static Column texts(std::vector<Value> values);    // kept as given, kind Text
    // Kind inferred as the readers do: all integers and none empty -> Integer; every non-empty
    // cell a number -> Float (integers widened); otherwise Text holding the values as given.
    // A column of nothing but empty cells is a Float column.
    static Column inferred(std::vector<Value> values);
    static Column filled(std::size_t rows, const Value& v);  // inferred from one repeated value

    ColumnKind kind() const { return kind_; }
    bool is_numeric() const { return kind_ != ColumnKind::Text; }
    std::size_t size() const;

    Value at(std::size_t row) const;
    bool empty_at(std::size_t row) const;
    std::optional<double> number_at(std::size_t row) const;  // number cells only

    // Direct access; each throws std::logic_error if the kind does not match.
    const std::vector<std::int64_t>& ints() const;
    const std::vector<double>& doubles() const;
    const std::vector<Value>& values() const;

    // The cells of the given rows, in that order (kind kept where it can be).
    Column take(const std::vector<std::size_t>& rows) const;
    // Like take, but an index of npos gives an empty cell (an Integer column then becomes Float).
    Column take_or_empty(const std::vector<std::size_t>& rows) const;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    std::vector<Value> to_values() const;

  private:
    ColumnKind kind_ = ColumnKind::Text;
    std::vector<std::int64_t> ints_;
    std::vector<double> doubles_;
    std::vector<Value> values_;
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
