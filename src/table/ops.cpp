/*
 * Builds new DataTables from const inputs: appending parts, filling and numeric coercion,
 * selecting, dropping and renaming, sorting, de-duplication, joins, masked filtering and
 * assignment, and column arithmetic and comparisons. Unchanged columns are shared by pointer where
 * the code allows. Changed columns are rebuilt, either gathered by row index through take_rows and
 * Column::take or pushed cell by cell into a ColumnBuilder. Cell identity for duplicates and join
 * keys comes from append_key's byte encoding, and non-integer sort order comes from sort_cell's
 * three classes. The boolean masks built by the comparison helpers feed filter_rows and
 * assign_where.
 */
#include "table/ops.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "table/number_text.hpp"

namespace kelva {

namespace {

// Stands for an empty cell in Float columns: forward_fill, fill_empty and sort_cell treat NaN as
// empty, and appends and arithmetic write it for missing values.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<std::size_t> all_rows(std::size_t n) {
    std::vector<std::size_t> rows(n);
    // Identity order 0..n-1 (n = 3 gives 0, 1, 2), which sort_by then permutes.
    std::iota(rows.begin(), rows.end(), std::size_t{0});
    return rows;
}

// A table of the given rows of t (in that order), every column taken, labels carried along.
DataTable take_rows(const DataTable& t, const std::vector<std::size_t>& rows) {
    std::vector<std::int64_t> labels;
    labels.reserve(rows.size());
    // Each output row keeps the label of the source row it came from, so labels repeat wherever
    // rows repeats an index.
    const auto& old = t.labels();
    for (std::size_t r : rows)
        labels.push_back(old[r]);
    DataTable out = DataTable::with_labels(std::move(labels));
    for (std::size_t c = 0; c < t.cols(); ++c) {
        // Columns keep their positions and names; only their rows are gathered.
        out.insert_column(c, t.names()[c], t.column(c).take(rows));
    }
    return out;
}

// Encodes one cell for hashing and equality: numbers by value (1 == 1.0), text by its bytes,
// empty cells all alike.
void append_key(std::string& key, const Column& c, std::size_t row) {
    auto put_double = [&](double d) {
        // -0.0 == 0.0 is true, so this rewrites -0.0 as +0.0 and both encode to the same bytes.
        if (d == 0.0)
            d = 0.0;  // -0.0 equals 0.0
        // A tag byte before the raw bytes keeps numbers, long integers, texts and empties from
        // colliding with one another.
        key.push_back('d');
        char b[sizeof d];
        std::memcpy(b, &d, sizeof d);
        key.append(b, sizeof d);
    };
    auto put_int = [&](std::int64_t i) {
        const double d = static_cast<double>(i);
        // Integers that convert exactly are keyed as doubles, so 1 matches 1.0. The ±9.2e18 bound
        // keeps the cast back in range. 2^53+1, which rounds to 2^53, keeps its own 'i' key.
        if (d < 9.2e18 && d > -9.2e18 && static_cast<std::int64_t>(d) == i) {
            put_double(d);
            return;
        }
        key.push_back('i');
        char b[sizeof i];
        std::memcpy(b, &i, sizeof i);
        key.append(b, sizeof i);
    };
    switch (c.kind()) {
        case ColumnKind::Integer:
            put_int(c.ints()[row]);
            return;
        case ColumnKind::Float: {
            const double d = c.doubles()[row];
            // A NaN in a Float column keys as 'e', the same as an Empty cell, so the two compare
            // equal.
            if (std::isnan(d)) {
                key.push_back('e');
            } else {
                put_double(d);
            }
            return;
        }
        case ColumnKind::Text:
            break;
    }
    // Text columns can hold cells of any type, so the cell's own type picks the encoding.
    const Cell cell = c.cell(row);
    switch (cell.type) {
        case CellType::Text: {
            key.push_back('s');
            // The length prefix keeps multi-column keys apart: texts ab then c and a then bc give
            // different keys.
            const std::uint64_t len = cell.text.size();
            char b[sizeof len];
            std::memcpy(b, &len, sizeof len);
            key.append(b, sizeof len);
            key += cell.text;
            return;
        }
        case CellType::Integer:
            put_int(cell.i);
            return;
        case CellType::Float:
            put_double(cell.d);
            return;
        case CellType::Empty:
            break;
    }
    key.push_back('e');
}

void check_columns(const DataTable& t, const std::vector<std::string>& columns) {
    // The index is discarded; the lookup runs only to check every name before any work is done.
    for (const std::string& c : columns)
        (void)t.index_of(c);
}

// Sort class of a cell: numbers, then text, then empty.
struct SortCell {
    int cls;  // 0 number, 1 text, 2 empty
    double d;
    std::string_view s;
};

SortCell sort_cell(const Column& c, std::size_t row) {
    switch (c.kind()) {
        case ColumnKind::Integer:
            return {0, static_cast<double>(c.ints()[row]), {}};
        case ColumnKind::Float: {
            const double d = c.doubles()[row];
            // A NaN sorts as empty, not as a number.
            return {std::isnan(d) ? 2 : 0, d, {}};
        }
        case ColumnKind::Text:
            break;
    }
    const Cell cell = c.cell(row);
    if (cell.is_text())
        return {1, 0.0, cell.text};
    // Integer and Float cells inside a Text column sort among the numbers.
    if (auto d = cell.number())
        return {0, *d, {}};
    return {2, 0.0, {}};
}

}  // namespace

// ---- appending ----

namespace {

// The names of all parts, each once, in the order they first appear.
std::vector<std::string> union_of_names(const std::vector<DataTable>& parts) {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const DataTable& p : parts) {
        for (const std::string& n : p.names()) {
            // seen drops repeats: parts with columns a, b and b, c give a, b, c.
            if (seen.insert(n).second)
                names.push_back(n);
        }
    }
    return names;
}

// What the parts with rows hold under one name. The kind of the result: Text if any part's
// cells are text, Float if any part is Float or has rows but lacks the column, Integer
// otherwise.
struct AppendSurvey {
    bool has_text = false, has_float = false, has_gap = false;
    const Column* only = nullptr;
    std::size_t parts_with_rows = 0;
};

AppendSurvey survey(const std::vector<DataTable>& parts, const std::string& name) {
    AppendSurvey s;
    for (const DataTable& p : parts) {
        auto i = p.find(name);
        // A part with no rows contributes nothing, so its column kind does not count, even when it
        // is Text.
        if (p.rows() == 0)
            continue;
        ++s.parts_with_rows;
        if (!i) {
            s.has_gap = true;
            continue;
        }
        const Column& c = p.column(*i);
        // only ends up as the last column found; shared_column relies on it only when a single
        // part has rows.
        s.only = &c;
        s.has_text = s.has_text || c.kind() == ColumnKind::Text;
        s.has_float = s.has_float || c.kind() == ColumnKind::Float;
    }
    return s;
}

// The column to share instead of joining copies: with no rows at all, that of the first part
// having the name (its kind kept); when one part holds every row, that part's. Else null.
std::shared_ptr<const Column> shared_column(const std::vector<DataTable>& parts,
                                            const std::string& name, std::size_t total,
                                            const AppendSurvey& s) {
    if (total == 0) {
        for (const DataTable& p : parts) {
            if (auto i = p.find(name))
                return p.column_ptr(*i);
        }
        return nullptr;
    }
    if (s.parts_with_rows == 1 && s.only && !s.has_gap) {
        for (const DataTable& p : parts) {
            // find cannot come back empty here: the single part with rows had the column, or
            // has_gap would be set.
            if (p.rows() > 0)
                return p.column_ptr(*p.find(name));
        }
    }
    return nullptr;
}

Column appended_texts(const std::vector<DataTable>& parts, const std::string& name,
                      std::size_t total) {
    ColumnBuilder b;
    // The summed memory_bytes of the sources serves as the byte reservation for the joined texts.
    std::size_t bytes = 0;
    for (const DataTable& p : parts) {
        if (auto i = p.find(name))
            bytes += p.column(*i).memory_bytes();
    }
    b.reserve(total, bytes);
    for (const DataTable& p : parts) {
        auto i = p.find(name);
        if (!i) {
            // A part lacking the column contributes one empty cell per row.
            b.push_empty(p.rows());
            continue;
        }
        b.append(p.column(*i));
    }
    return b.texts();
}

Column appended_floats(const std::vector<DataTable>& parts, const std::string& name,
                       std::size_t total) {
    std::vector<double> v;
    v.reserve(total);
    for (const DataTable& p : parts) {
        auto i = p.find(name);
        if (!i) {
            // A part lacking the column adds a NaN, that is an empty cell, for each of its rows.
            v.insert(v.end(), p.rows(), kNaN);
            continue;
        }
        const Column& c = p.column(*i);
        if (c.kind() == ColumnKind::Float) {
            v.insert(v.end(), c.doubles().begin(), c.doubles().end());
        } else if (c.kind() == ColumnKind::Integer) {
            for (std::int64_t x : c.ints())
                v.push_back(static_cast<double>(x));
        }  // else: an empty Text column of no rows
    }
    return Column::floats(std::move(v));
}

Column appended_ints(const std::vector<DataTable>& parts, const std::string& name,
                     std::size_t total) {
    std::vector<std::int64_t> v;
    v.reserve(total);
    for (const DataTable& p : parts) {
        auto i = p.find(name);
        // Reached only when no part with rows has a gap, text or floats, so each such part's
        // column is Integer.
        if (!i || p.rows() == 0)
            continue;
        const Column& c = p.column(*i);
        v.insert(v.end(), c.ints().begin(), c.ints().end());
    }
    return Column::integers(std::move(v));
}

}  // namespace

DataTable append_all(const std::vector<DataTable>& parts) {
    const std::vector<std::string> names = union_of_names(parts);
    std::size_t total = 0;
    for (const DataTable& p : parts)
        total += p.rows();
    std::vector<std::int64_t> labels;
    // Labels are concatenated as they stand: two parts labelled 0..2 give 0, 1, 2, 0, 1, 2.
    labels.reserve(total);
    for (const DataTable& p : parts)
        labels.insert(labels.end(), p.labels().begin(), p.labels().end());
    DataTable out = DataTable::with_labels(std::move(labels));

    for (std::size_t j = 0; j < names.size(); ++j) {
        const std::string& name = names[j];
        const AppendSurvey s = survey(parts, name);
        // shared_column never returns null here: with no rows, every name in the union comes from
        // some part, and otherwise the single part with rows has the column.
        if (total == 0 || (s.parts_with_rows == 1 && s.only && !s.has_gap)) {
            if (auto shared = shared_column(parts, name, total, s))
                out.insert_column_shared(j, name, std::move(shared));
            continue;
        }
        // Precedence is text, then float or gap, then integer. An Integer column in one part plus
        // a part of 3 rows without it gives a Float column with 3 NaNs in that part's place.
        if (s.has_text) {
            out.insert_column(j, name, appended_texts(parts, name, total));
        } else if (s.has_float || s.has_gap) {
            out.insert_column(j, name, appended_floats(parts, name, total));
        } else {
            out.insert_column(j, name, appended_ints(parts, name, total));
        }
    }
    return out;
}

DataTable append_rows(const DataTable& a, const DataTable& b) {
    return append_all({a, b});
}

// ---- filling and coercion ----

DataTable forward_fill(const DataTable& t, const std::vector<std::string>& columns) {
    check_columns(t, columns);
    // The copy keeps untouched columns; each filled column is replaced whole.
    DataTable out = t;
    for (const std::string& name : columns) {
        const Column& c = t.column(name);
        if (c.kind() == ColumnKind::Float) {
            // 1, NaN, NaN, 4, NaN becomes 1, 1, 1, 4, 4, and leading NaNs stay NaN since last
            // starts as NaN. Integer columns are left as they are.
            std::vector<double> v = c.doubles();
            double last = kNaN;
            for (double& d : v) {
                if (std::isnan(d)) {
                    d = last;
                } else {
                    last = d;
                }
            }
            out.set_column(name, Column::floats(std::move(v)));
        } else if (c.kind() == ColumnKind::Text) {
            ColumnBuilder b;
            b.reserve(c.size(), c.memory_bytes());
            Cell last;
            for (std::size_t r = 0; r < c.size(); ++r) {
                const Cell cell = c.cell(r);
                // Each non-empty cell becomes the value carried down to the empty cells after it.
                if (!cell.empty())
                    last = cell;
                b.push(last);
            }
            out.set_column(name, b.texts());
        }
    }
    return out;
}

DataTable fill_empty(const DataTable& t, const Value& v) {
    // Filling with an empty value would change nothing, so t is returned.
    if (is_empty(v))
        return t;
    DataTable out = t;
    for (std::size_t i = 0; i < t.cols(); ++i) {
        const Column& c = t.column(i);
        // Integer columns are left untouched.
        if (c.kind() == ColumnKind::Integer)
            continue;
        bool any = false;
        // The scan stops at the first empty cell; columns without one stay as they are in the
        // copy.
        for (std::size_t r = 0; r < c.size() && !any; ++r)
            any = c.empty_at(r);
        if (!any)
            continue;
        // A Float column filled with a number stays Float; any other pairing, such as text into a
        // Float column, rebuilds it as a text column.
        if (c.kind() == ColumnKind::Float && is_number(v)) {
            std::vector<double> d = c.doubles();
            const double fill = *as_double(v);
            for (double& x : d) {
                if (std::isnan(x))
                    x = fill;
            }
            out.set_column(t.names()[i], Column::floats(std::move(d)));
            continue;
        }
        ColumnBuilder b;
        b.reserve(c.size(), c.memory_bytes());
        for (std::size_t r = 0; r < c.size(); ++r) {
            const Cell cell = c.cell(r);
            if (cell.empty())
                b.push(v);
            else
                b.push(cell);
        }
        out.set_column(t.names()[i], b.texts());
    }
    return out;
}

Column coerce_numeric(const Column& c) {
    // A numeric column is returned unchanged.
    if (c.is_numeric())
        return c;
    ColumnBuilder b;
    b.reserve(c.size());
    for (std::size_t r = 0; r < c.size(); ++r) {
        const Cell cell = c.cell(r);
        if (cell.is_text()) {
            // Text that does not parse as a number, such as abc, becomes an empty cell; non-text
            // cells pass through.
            if (auto n = parse_number(cell.text)) {
                b.push(*n);
            } else {
                b.push_empty();
            }
        } else {
            b.push(cell);
        }
    }
    return b.inferred();
}

DataTable to_numeric(const DataTable& t) {
    DataTable out = t;
    for (std::size_t i = 0; i < t.cols(); ++i) {
        const Column& c = t.column(i);
        if (c.is_numeric())
            continue;
        Column n = coerce_numeric(c);
        // The column is replaced only if at least one cell is non-empty after coercion, so a
        // column of words such as abc stays as text.
        bool any = false;
        for (std::size_t r = 0; r < n.size() && !any; ++r)
            any = !n.empty_at(r);
        if (any)
            out.set_column(t.names()[i], std::move(n));
    }
    return out;
}

// ---- selecting, dropping, renaming ----

DataTable drop_empty_rows(const DataTable& t, const std::string& column) {
    const Column& c = t.column(column);
    // keep[r] is true for rows with a value in the column; filter_rows does the selection.
    std::vector<bool> keep(t.rows());
    for (std::size_t r = 0; r < t.rows(); ++r)
        keep[r] = !c.empty_at(r);
    return filter_rows(t, keep);
}

DataTable select_columns(const DataTable& t, const std::vector<std::string>& columns) {
    DataTable out = DataTable::with_labels(t.labels());
    for (const std::string& name : columns) {
        // Columns are shared, not copied, and come in the order of the list; index_of resolves
        // each name.
        out.insert_column_shared(out.cols(), name, t.column_ptr(t.index_of(name)));
    }
    return out;
}

DataTable drop_columns(const DataTable& t, const std::vector<std::string>& columns) {
    check_columns(t, columns);
    DataTable out = t;
    for (const std::string& name : columns) {
        // has guards a name listed twice, since its first occurrence already removed the column.
        if (out.has(name))
            out.remove_column(name);
    }
    return out;
}

DataTable drop_rows(const DataTable& t, const std::vector<std::int64_t>& labels) {
    std::unordered_set<std::int64_t> drop(labels.begin(), labels.end());
    std::unordered_set<std::int64_t> present(t.labels().begin(), t.labels().end());
    // Every label must exist before anything is filtered, so a bad list throws first. A label
    // carried by several rows drops all of them.
    for (std::int64_t l : labels) {
        if (!present.count(l))
            throw TableError("no row labelled " + std::to_string(l));
    }
    std::vector<bool> keep(t.rows());
    for (std::size_t r = 0; r < t.rows(); ++r)
        keep[r] = !drop.count(t.labels()[r]);
    return filter_rows(t, keep);
}

DataTable rename_columns(const DataTable& t,
                         const std::vector<std::pair<std::string, std::string>>& renames) {
    DataTable out = DataTable::with_labels(t.labels());
    for (std::size_t i = 0; i < t.cols(); ++i) {
        std::string name = t.names()[i];
        for (const auto& [from, to] : renames) {
            // The first matching pair wins, pairs naming absent columns do nothing, and every
            // column is shared.
            if (from == name) {
                name = to;
                break;
            }
        }
        out.insert_column_shared(i, name, t.column_ptr(i));
    }
    return out;
}

DataTable insert_column(const DataTable& t, std::size_t pos, const std::string& name, Column c) {
    DataTable out = t;
    out.insert_column(pos, name, std::move(c));
    return out;
}

// ---- sorting and duplicates ----

DataTable sort_by(const DataTable& t, const std::vector<SortKey>& keys) {
    std::vector<const Column*> cols;
    for (const SortKey& k : keys)
        cols.push_back(&t.column(k.column));
    std::vector<std::size_t> order = all_rows(t.rows());

    // Returns -1, 0 or 1 for rows a and b under key k, with descending order already applied.
    auto cmp_key = [&](std::size_t k, std::size_t a, std::size_t b) -> int {
        const Column& c = *cols[k];
        const bool asc = keys[k].ascending;
        if (c.kind() == ColumnKind::Integer) {
            const std::int64_t x = c.ints()[a], y = c.ints()[b];
            if (x == y)
                return 0;
            // Integer columns compare exactly as int64: 3 against 5 gives -1 ascending and 1
            // descending.
            return (x < y) == asc ? -1 : 1;
        }
        const SortCell x = sort_cell(c, a), y = sort_cell(c, b);
        // Empty cells last in both directions.
        if (x.cls == 2 || y.cls == 2) {
            // This return skips the final flip by asc, which is how descending order still puts
            // empties last.
            if (x.cls == y.cls)
                return 0;
            return x.cls == 2 ? 1 : -1;
        }
        int r = 0;
        if (x.cls != y.cls) {
            // Numbers come before text in ascending order and after it in descending order.
            r = x.cls < y.cls ? -1 : 1;
        } else if (x.cls == 0) {
            r = x.d < y.d ? -1 : (y.d < x.d ? 1 : 0);
        } else {
            // Text compares by bytes, so Z sorts before a.
            const int c2 = x.s.compare(y.s);
            r = c2 < 0 ? -1 : (c2 > 0 ? 1 : 0);
        }
        return asc ? r : -r;
    };
    // stable_sort keeps rows that tie on every key in their original order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const int r = cmp_key(k, a, b);
            if (r != 0)
                return r < 0;
        }
        return false;
    });
    // take_rows carries the labels along, so each sorted row keeps its label.
    return take_rows(t, order);
}

DataTable drop_duplicates(const DataTable& t, const std::vector<std::string>& columns) {
    std::vector<const Column*> cols;
    for (const std::string& name : columns)
        cols.push_back(&t.column(name));
    std::unordered_set<std::string> seen;
    seen.reserve(t.rows());
    std::vector<bool> keep(t.rows());
    std::string key;
    for (std::size_t r = 0; r < t.rows(); ++r) {
        key.clear();
        for (const Column* c : cols)
            append_key(key, *c, r);
        // Only the first row with a given key is kept: with cells 1 and 1.0 in one column, the
        // second row is dropped.
        keep[r] = seen.insert(key).second;
    }
    return filter_rows(t, keep);
}

DataTable renumbered(const DataTable& t) {
    DataTable out = t;
    out.renumber();
    return out;
}

DataTable labels_to_column(const DataTable& t) {
    DataTable out = t;
    // The labels become an integer column at position 0, named index unless that name is taken,
    // and the rows are then renumbered.
    const std::string name = t.has("index") ? "level_0" : "index";
    out.insert_column(0, name, Column::integers(t.labels()));
    out.renumber();
    return out;
}

Column row_mean(const DataTable& t, const std::vector<std::string>& columns) {
    std::vector<const Column*> cols;
    for (const std::string& name : columns)
        cols.push_back(&t.column(name));
    std::vector<double> out(t.rows(), kNaN);
    for (std::size_t r = 0; r < t.rows(); ++r) {
        double sum = 0.0;
        std::size_t n = 0;
        for (const Column* c : cols) {
            // Non-numeric and empty cells are skipped, so 2, empty, 4 averages to 3, and a row
            // with no numbers stays NaN.
            if (auto d = c->number_at(r)) {
                sum += *d;
                ++n;
            }
        }
        if (n)
            out[r] = sum / static_cast<double>(n);
    }
    return Column::floats(std::move(out));
}

// ---- joins ----

namespace {

// The pairs of rows (lsel[i], rsel[i]) whose keys match, grouped by the left rows' keys in order
// of first occurrence, each left row with every right row of its key in their order.
void pair_rows(const Column& lk, const Column& rk, std::vector<std::size_t>& lsel,
               std::vector<std::size_t>& rsel) {
    // R's rows by key, in their order. Empty keys pair with nothing.
    std::unordered_map<std::string, std::vector<std::size_t>> r_rows;
    std::string k;
    for (std::size_t i = 0; i < rk.size(); ++i) {
        if (rk.empty_at(i))
            continue;
        k.clear();
        append_key(k, rk, i);
        // R's rows that share a key collect in R's order under the key's bytes.
        r_rows[k].push_back(i);
    }
    // L's rows grouped by key, groups in order of first occurrence.
    std::unordered_map<std::string, std::size_t> group_of;
    std::vector<std::vector<std::size_t>> groups;
    std::vector<const std::vector<std::size_t>*> partners;
    for (std::size_t i = 0; i < lk.size(); ++i) {
        if (lk.empty_at(i))
            continue;
        k.clear();
        append_key(k, lk, i);
        auto it = r_rows.find(k);
        if (it == r_rows.end())
            continue;
        // emplace returns the existing group for a repeated key; a new key opens a group and
        // records its partner list.
        auto [g, fresh] = group_of.emplace(k, groups.size());
        if (fresh) {
            groups.emplace_back();
            // The pointer stays valid because r_rows is not modified after the loop above.
            partners.push_back(&it->second);
        }
        groups[g->second].push_back(i);
    }
    // L keys a, b, a against R keys a, a give pairs (0,0), (0,1), (2,0), (2,1); L's row 1 has no
    // partner and is dropped.
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::size_t li : groups[g]) {
            for (std::size_t ri : *partners[g]) {
                lsel.push_back(li);
                rsel.push_back(ri);
            }
        }
    }
}

}  // namespace

DataTable inner_join(const DataTable& l, const DataTable& r, const std::string& key) {
    std::vector<std::size_t> lsel, rsel;
    pair_rows(l.column(key), r.column(key), lsel, rsel);

    std::unordered_set<std::string> lnames(l.names().begin(), l.names().end());
    std::unordered_set<std::string> rnames(r.names().begin(), r.names().end());
    // Every row of L once and in its order (the usual case: a key column of distinct values that
    // R covers): L's columns are shared, not copied.
    bool all_of_l = lsel.size() == l.rows();
    // True only when lsel is exactly 0..l.rows()-1, that is each L row paired once and in order.
    for (std::size_t i = 0; all_of_l && i < lsel.size(); ++i)
        all_of_l = lsel[i] == i;
    DataTable out;
    for (std::size_t c = 0; c < l.cols(); ++c) {
        std::string name = l.names()[c];
        // A clash with a non-key name of R renames L's column with _x and R's with _y; the key
        // column appears once, taken from L.
        if (name != key && rnames.count(name))
            name += "_x";
        if (all_of_l)
            out.set_column_shared(name, l.column_ptr(c));
        else
            out.set_column(name, l.column(c).take(lsel));
    }
    for (std::size_t c = 0; c < r.cols(); ++c) {
        std::string name = r.names()[c];
        if (name == key)
            continue;
        if (lnames.count(name))
            name += "_y";
        out.set_column(name, r.column(c).take(rsel));
    }
    // renumber gives the joined rows fresh labels.
    out.renumber();
    return out;
}

DataTable join_side_by_side(const DataTable& a, const DataTable& b) {
    for (const std::string& n : b.names()) {
        // Any column name present on both sides throws before any row is matched.
        if (a.has(n))
            throw TableError("column '" + n + "' is on both sides of the join");
    }
    // The ordered map makes the output run in ascending label order, each label with its rows from
    // both sides.
    std::map<std::int64_t, std::pair<std::vector<std::size_t>, std::vector<std::size_t>>> by_label;
    for (std::size_t i = 0; i < a.rows(); ++i)
        by_label[a.labels()[i]].first.push_back(i);
    for (std::size_t i = 0; i < b.rows(); ++i)
        by_label[b.labels()[i]].second.push_back(i);
    std::vector<std::size_t> asel, bsel;
    std::vector<std::int64_t> labels;
    // A side with no rows for a label uses the single index npos, so a label found on one side
    // still gives one row, its other side filled through take_or_empty.
    const std::vector<std::size_t> none{Column::npos};
    for (const auto& [label, rows] : by_label) {
        const auto& ar = rows.first.empty() ? none : rows.first;
        const auto& br = rows.second.empty() ? none : rows.second;
        // Duplicate labels multiply: 2 rows of a and 3 rows of b under one label give 6 rows.
        for (std::size_t x : ar) {
            for (std::size_t y : br) {
                asel.push_back(x);
                bsel.push_back(y);
                labels.push_back(label);
            }
        }
    }
    DataTable out = DataTable::with_labels(std::move(labels));
    for (std::size_t c = 0; c < a.cols(); ++c) {
        out.insert_column(out.cols(), a.names()[c], a.column(c).take_or_empty(asel));
    }
    for (std::size_t c = 0; c < b.cols(); ++c) {
        out.insert_column(out.cols(), b.names()[c], b.column(c).take_or_empty(bsel));
    }
    return out;
}

DataTable filter_rows(const DataTable& t, const std::vector<bool>& mask) {
    if (mask.size() != t.rows()) {
        throw TableError("row filter of " + std::to_string(mask.size()) + " rows for a table of " +
                         std::to_string(t.rows()));
    }
    std::vector<std::size_t> rows;
    for (std::size_t r = 0; r < mask.size(); ++r) {
        if (mask[r])
            rows.push_back(r);
    }
    // When every row is kept, t itself is returned and nothing is copied.
    if (rows.size() == t.rows())
        return t;
    return take_rows(t, rows);
}

// ---- cell-wise helpers ----

DataTable assign_where(const DataTable& t, const std::string& target, const std::vector<bool>& mask,
                       const Value& v) {
    if (mask.size() != t.rows()) {
        throw TableError("row filter of " + std::to_string(mask.size()) + " rows for a table of " +
                         std::to_string(t.rows()));
    }
    DataTable out = t;
    // A missing target starts as a column of empty cells as long as the table.
    const Column base = t.has(target) ? t.column(target) : Column::filled(t.rows(), Value{});
    bool any = false;
    for (bool m : mask)
        any = any || m;
    // With no selected row, only a missing target is added, as that all-empty column.
    if (!any) {
        if (!t.has(target))
            out.set_column(target, base);
        return out;
    }
    const bool empty_v = is_empty(v);
    // An int64 written into an Integer column keeps the column Integer.
    if (base.kind() == ColumnKind::Integer && std::holds_alternative<std::int64_t>(v)) {
        std::vector<std::int64_t> x = base.ints();
        for (std::size_t r = 0; r < x.size(); ++r) {
            if (mask[r])
                x[r] = std::get<std::int64_t>(v);
        }
        out.set_column(target, Column::integers(std::move(x)));
    } else if (base.is_numeric() && (empty_v || is_number(v))) {
        std::vector<double> x;
        if (base.kind() == ColumnKind::Float) {
            x = base.doubles();
        } else {
            for (std::int64_t i : base.ints())
                x.push_back(static_cast<double>(i));
        }
        const double d = empty_v ? kNaN : *as_double(v);
        for (std::size_t r = 0; r < x.size(); ++r) {
            if (mask[r])
                x[r] = d;
        }
        out.set_column(target, Column::floats(std::move(x)));
    } else {
        // Anything else, such as text into a numeric column, rebuilds the column as text cell by
        // cell.
        ColumnBuilder b;
        b.reserve(base.size(), base.memory_bytes());
        for (std::size_t r = 0; r < base.size(); ++r) {
            if (mask[r])
                b.push(v);  // an empty value (NaN included) gives an empty cell
            else
                b.push(base.cell(r));
        }
        out.set_column(target, b.texts());
    }
    return out;
}

namespace {

double apply(double x, Arith op, double y) {
    switch (op) {
        case Arith::Add:
            return x + y;
        case Arith::Sub:
            return x - y;
        case Arith::Mul:
            return x * y;
        case Arith::Div:
            break;
    }
    return x / y;  // IEEE: x/0 -> +-inf, 0/0 -> NaN (empty)
}

}  // namespace

Column arith(const Column& a, Arith op, const Column& b) {
    if (a.size() != b.size()) {
        throw TableError("arithmetic on columns of " + std::to_string(a.size()) + " and " +
                         std::to_string(b.size()) + " rows");
    }
    std::vector<double> out(a.size(), kNaN);
    for (std::size_t r = 0; r < a.size(); ++r) {
        auto x = a.number_at(r);
        auto y = b.number_at(r);
        // A missing number on either side gives NaN for that row.
        if (x && y)
            out[r] = apply(*x, op, *y);
    }
    return Column::floats(std::move(out));
}

Column arith(const Column& a, Arith op, double b) {
    std::vector<double> out(a.size(), kNaN);
    // A NaN operand makes every row NaN, so the loop is skipped.
    if (std::isnan(b))
        return Column::floats(std::move(out));
    for (std::size_t r = 0; r < a.size(); ++r) {
        if (auto x = a.number_at(r))
            out[r] = apply(*x, op, b);
    }
    return Column::floats(std::move(out));
}

std::vector<bool> compare(const Column& c, Cmp op, double v) {
    std::vector<bool> out(c.size(), false);
    // Comparing with NaN is false everywhere, and cells with no number are false too, even for Ne.
    if (std::isnan(v))
        return out;
    for (std::size_t r = 0; r < c.size(); ++r) {
        auto x = c.number_at(r);
        if (!x)
            continue;
        const double d = *x;
        bool res = false;
        switch (op) {
            case Cmp::Lt:
                res = d < v;
                break;
            case Cmp::Le:
                res = d <= v;
                break;
            case Cmp::Gt:
                res = d > v;
                break;
            case Cmp::Ge:
                res = d >= v;
                break;
            case Cmp::Eq:
                res = d == v;
                break;
            case Cmp::Ne:
                res = d != v;
                break;
        }
        out[r] = res;
    }
    return out;
}

namespace {

// Which cells of a text column hold a text that passes `test` (none in a numeric column).
template <class Test>
std::vector<bool> texts_where(const Column& c, Test&& test) {
    std::vector<bool> out(c.size(), false);
    if (c.kind() != ColumnKind::Text)
        return out;
    for (std::size_t r = 0; r < c.size(); ++r) {
        const Cell cell = c.cell(r);
        out[r] = cell.is_text() && test(cell.text);
    }
    return out;
}

}  // namespace

std::vector<bool> equals_text(const Column& c, const std::string& text) {
    return texts_where(c, [&](std::string_view s) { return s == text; });
}

std::vector<bool> contains(const Column& c, const std::string& needle) {
    return texts_where(c, [&](std::string_view s) { return s.find(needle) != std::string::npos; });
}

std::vector<bool> equals_value(const Column& c, const Value& v) {
    if (const std::string* s = std::get_if<std::string>(&v))
        return equals_text(c, *s);
    // An int64 against an Integer column compares exactly, without going through double, so 2^53+1
    // does not equal 2^53.
    if (c.kind() == ColumnKind::Integer) {
        if (const std::int64_t* i = std::get_if<std::int64_t>(&v)) {
            std::vector<bool> out(c.size(), false);
            for (std::size_t r = 0; r < c.size(); ++r)
                out[r] = c.ints()[r] == *i;
            return out;
        }
    }
    // Other values compare as doubles; a value that as_double cannot convert matches no row.
    auto d = as_double(v);
    if (!d)
        return std::vector<bool>(c.size(), false);
    return compare(c, Cmp::Eq, *d);
}

}  // namespace kelva
