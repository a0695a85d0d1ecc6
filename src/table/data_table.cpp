#include "table/data_table.hpp"

#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_set>

namespace kelva {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<std::int64_t> iota_labels(std::size_t n) {
    std::vector<std::int64_t> labels(n);
    std::iota(labels.begin(), labels.end(), std::int64_t{0});
    return labels;
}

[[noreturn]] void kind_mismatch(const char* wanted) {
    throw std::logic_error(std::string("column is not of kind ") + wanted);
}

}  // namespace

// ---- Value ----

bool is_empty(const Value& v) {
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

Column Column::texts(std::vector<Value> values) {
    Column c;
    c.kind_ = ColumnKind::Text;
    c.values_ = std::move(values);
    return c;
}

Column Column::inferred(std::vector<Value> values) {
    if (values.empty())
        return texts({});
    bool all_int = true;
    bool all_num = true;
    for (const Value& v : values) {
        if (std::holds_alternative<std::int64_t>(v))
            continue;
        if (std::holds_alternative<std::string>(v)) {
            all_int = all_num = false;
            break;
        }
        all_int = false;  // a double (NaN counts as empty) or an empty cell
    }
    if (all_int) {
        std::vector<std::int64_t> out;
        out.reserve(values.size());
        for (const Value& v : values)
            out.push_back(std::get<std::int64_t>(v));
        return integers(std::move(out));
    }
    if (all_num) {
        std::vector<double> out;
        out.reserve(values.size());
        for (const Value& v : values) {
            if (const std::int64_t* i = std::get_if<std::int64_t>(&v)) {
                out.push_back(static_cast<double>(*i));
            } else if (const double* d = std::get_if<double>(&v)) {
                out.push_back(*d);
            } else {
                out.push_back(kNaN);
            }
        }
        return floats(std::move(out));
    }
    return texts(std::move(values));
}

Column Column::filled(std::size_t rows, const Value& v) {
    if (const std::int64_t* i = std::get_if<std::int64_t>(&v)) {
        return integers(std::vector<std::int64_t>(rows, *i));
    }
    if (const double* d = std::get_if<double>(&v))
        return floats(std::vector<double>(rows, *d));
    if (std::holds_alternative<std::monostate>(v))
        return floats(std::vector<double>(rows, kNaN));
    return texts(std::vector<Value>(rows, v));
}

std::size_t Column::size() const {
    switch (kind_) {
        case ColumnKind::Integer:
            return ints_.size();
        case ColumnKind::Float:
            return doubles_.size();
        case ColumnKind::Text:
            break;
    }
    return values_.size();
}

Value Column::at(std::size_t row) const {
    switch (kind_) {
        case ColumnKind::Integer:
            return ints_.at(row);
        case ColumnKind::Float: {
            double d = doubles_.at(row);
            if (std::isnan(d))
                return std::monostate{};
            return d;
        }
        case ColumnKind::Text:
            break;
    }
    const Value& v = values_.at(row);
    if (is_empty(v))
        return std::monostate{};
    return v;
}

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
    return is_empty(values_.at(row));
}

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
    return as_double(values_.at(row));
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

const std::vector<Value>& Column::values() const {
    if (kind_ != ColumnKind::Text)
        kind_mismatch("Text");
    return values_;
}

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
    std::vector<Value> out;
    out.reserve(rows.size());
    for (std::size_t r : rows)
        out.push_back(values_.at(r));
    return texts(std::move(out));
}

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
    std::vector<Value> out;
    out.reserve(rows.size());
    for (std::size_t r : rows) {
        if (r == npos) {
            out.emplace_back(std::monostate{});
        } else {
            out.push_back(values_.at(r));
        }
    }
    return texts(std::move(out));
}

std::vector<Value> Column::to_values() const {
    std::vector<Value> out;
    const std::size_t n = size();
    out.reserve(n);
    for (std::size_t r = 0; r < n; ++r)
        out.push_back(at(r));
    return out;
}

// ---- DataTable ----

DataTable DataTable::from_columns(std::vector<std::string> names, std::vector<Column> columns) {
    if (names.size() != columns.size()) {
        throw TableError("table has " + std::to_string(names.size()) + " column names but " +
                         std::to_string(columns.size()) + " columns");
    }
    DataTable t;
    std::unordered_set<std::string_view> seen;
    for (const std::string& n : names) {
        if (!seen.insert(n).second)
            throw TableError("repeated column name '" + n + "'");
    }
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

const std::vector<std::int64_t>& DataTable::labels() const {
    static const std::vector<std::int64_t> none;
    return labels_ ? *labels_ : none;
}

void DataTable::set_labels(std::vector<std::int64_t> labels) {
    if (labels.size() != rows()) {
        throw TableError("table has " + std::to_string(rows()) + " rows but " +
                         std::to_string(labels.size()) + " labels were given");
    }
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

DataTable DataTable::with_labels(std::vector<std::int64_t> labels) {
    DataTable t;
    t.labels_ = std::make_shared<const std::vector<std::int64_t>>(std::move(labels));
    return t;
}

void DataTable::set_column_shared(const std::string& name, std::shared_ptr<const Column> c) {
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

void DataTable::remove_column(std::string_view name) {
    const std::size_t i = index_of(name);
    names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(i));
    columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(i));
}

void DataTable::rename_column(std::size_t i, std::string new_name) {
    if (i >= names_.size())
        throw TableError("no column at position " + std::to_string(i));
    if (names_[i] == new_name)
        return;
    if (find(new_name))
        throw TableError("column '" + new_name + "' already exists");
    names_[i] = std::move(new_name);
}

}  // namespace kelva
