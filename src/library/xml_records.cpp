#include "library/xml_records.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>

#include "library/record_reader.hpp"
#include "platform/atomic_file.hpp"
#include "table/number_text.hpp"
#include "table/ops.hpp"
#include "table/utf8.hpp"
#include "table/workbook.hpp"

namespace kelva::library::xml {
namespace {

// Library column names and the record table columns they come from.
constexpr const char* kDatabaseId = "database-id";
constexpr const char* kChemicalFormula = "chemical formula";
constexpr const char* kName = "Name";
constexpr const char* kReferenceId = "id //references";
constexpr const char* kReferenceSuffix = " //references";
constexpr const char* kPeakIntRel = "PK$PEAK_int_rel";
// Forward filled over the whole table, in this order.
const std::vector<std::string> kFilledColumns = {kDatabaseId, kChemicalFormula, kReferenceId,
                                                 kName};
// Renamed at the end: record table name -> library name.
const std::vector<std::pair<std::string, std::string>> kLibraryNames = {
    {"database-id", "ACCESSION"},
    {"chemical formula", "CH$FORMULA"},
    {"mass-charge", "PK$PEAK_m/z"},
    {"intensity", "PK$PEAK_int"},
    {"Name", "CH$NAME"}};

// One peak element: (child name, cell text) for each child, in document order.
using PeakRow = std::vector<std::pair<std::string, std::string>>;

// Deeper documents are refused rather than walked (HMDB records are four levels deep).
constexpr int kMaxDepth = 256;

std::string trimmed(std::string_view s) {
    const char* ws = " \t\r\n";
    const auto first = s.find_first_not_of(ws);
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(ws);
    return std::string(s.substr(first, last - first + 1));
}

bool is_text_node(const pugi::xml_node& n) {
    return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
}

XmlNode convert(const pugi::xml_node& element, int depth, const std::string& file) {
    if (depth > kMaxDepth)
        throw BuildError("The record file " + file + " is nested too deeply to be an HMDB record.");
    XmlNode node;
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) {
            node.has_children = true;
            break;
        }
    }
    if (!node.has_children) {
        std::string text;
        for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
            if (is_text_node(c))
                text += c.value();
        node.text = trimmed(text);
        return node;
    }
    std::unordered_map<std::string, std::size_t> place;  // entry of each child name
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        auto [it, fresh] = place.try_emplace(c.name(), node.entries.size());
        if (fresh)
            node.entries.push_back(XmlEntry{it->first, {}});
        node.entries[it->second].items.push_back(convert(c, depth + 1, file));
    }
    return node;
}

void collect_texts(const XmlNode& node, std::vector<std::string>& out) {
    if (!node.has_children) {
        if (!node.text.empty())
            out.push_back(node.text);
        return;
    }
    for (const auto& e : node.entries)
        for (const auto& item : e.items)
            collect_texts(item, out);
}

std::string joined(const std::vector<std::string>& parts) {
    std::string s;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            s += "; ";
        s += parts[i];
    }
    return s;
}

std::size_t last_separator(const std::string& path) {
#ifdef _WIN32
    return path.find_last_of("/\\");
#else
    return path.rfind('/');
#endif
}

// The one child of that name that has child elements of its own, or nullptr.
const XmlNode* single_map_child(const XmlNode& node, std::string_view name) {
    const XmlEntry* e = node.find(name);
    if (!e || e->items.size() != 1 || !e->items.front().has_children)
        return nullptr;
    return &e->items.front();
}

// The peak elements (every child of "ms-ms-peaks" named like its first child) as rows of
// (child name, cell text). Nothing when the record has no peaks or a peak element without
// child elements.
std::optional<std::vector<PeakRow>> peak_elements(const XmlNode& record) {
    const XmlNode* peaks = single_map_child(record, "ms-ms-peaks");
    if (!peaks || peaks->entries.empty())
        return std::nullopt;
    const XmlEntry& elements = peaks->entries.front();
    std::vector<PeakRow> rows;
    rows.reserve(elements.items.size());
    for (const XmlNode& peak : elements.items) {
        if (!peak.has_children)
            return std::nullopt;
        PeakRow row;
        row.reserve(peak.entries.size());
        for (const XmlEntry& child : peak.entries)
            row.emplace_back(child.name, cell_text(child));
        rows.push_back(std::move(row));
    }
    return rows;
}

// The peak rows as a table of texts, one row each: the columns take the child names of the last
// peak element, by position, with "id" named "F_id". Nothing when the peak elements differ in
// their number of children or two columns get the same name.
std::optional<DataTable> peak_rows(const XmlNode& record) {
    const auto rows = peak_elements(record);
    if (!rows)
        return std::nullopt;
    const PeakRow& last = rows->back();
    for (const auto& row : *rows)
        if (row.size() != last.size())
            return std::nullopt;
    std::vector<std::string> names;
    std::vector<Column> columns;
    for (std::size_t i = 0; i < last.size(); ++i) {
        names.push_back(last[i].first == "id" ? "F_id" : last[i].first);
        std::vector<Value> cells;
        cells.reserve(rows->size());
        for (const auto& row : *rows)
            cells.emplace_back(row[i].second);
        columns.push_back(Column::texts(std::move(cells)));
    }
    try {
        return DataTable::from_columns(std::move(names), std::move(columns));
    } catch (const TableError&) {
        return std::nullopt;
    }
}

// The table with the column "F" in front: "F_1", "F_2", ... down its rows.
DataTable with_peak_numbers(DataTable t) {
    std::vector<Value> f;
    f.reserve(t.rows());
    for (std::size_t i = 1; i <= t.rows(); ++i)
        f.emplace_back("F_" + std::to_string(i));
    if (t.cols() == 0) {
        t.set_column("F", Column::texts(std::move(f)));
        return t;
    }
    return insert_column(t, 0, "F", Column::texts(std::move(f)));
}

// Adds "PK$PEAK_int_rel", each intensity in percent of the highest, and keeps the rows where it
// is at least 5 (with their labels). A table without a numeric "intensity" column, or without
// any intensity that is a number, comes back as it is.
DataTable keep_strong_peaks(DataTable t) {
    if (!t.has("intensity"))
        return t;
    const Column& intensity = t.column("intensity");
    if (!intensity.is_numeric())
        return t;
    std::optional<double> highest;
    for (std::size_t r = 0; r < intensity.size(); ++r) {
        const auto v = intensity.number_at(r);
        if (v && (!highest || *v > *highest))
            highest = v;
    }
    if (!highest)
        return t;
    Column rel = arith(arith(intensity, Arith::Div, *highest), Arith::Mul, 100.0);
    const std::vector<bool> keep = compare(rel, Cmp::Ge, 5.0);
    t.set_column(kPeakIntRel, std::move(rel));
    return filter_rows(t, keep);
}

// The names of the paths not of the form Name#Formula$anything.xml, as one message; empty when
// every name fits.
std::string misnamed_files(const std::vector<std::string>& paths) {
    constexpr std::size_t kShown = 5;
    std::vector<std::string> bad;
    for (const auto& p : paths)
        if (!has_name_formula(p))
            bad.push_back(p);
    if (bad.empty())
        return {};
    std::string msg =
        "Record files must be named Name#Formula$anything.xml (for example "
        "Glucose#C6H12O6$1.xml); the name and formula of the library come from the file "
        "name. Not of that form:";
    for (std::size_t i = 0; i < bad.size() && i < kShown; ++i)
        msg += "\n" + bad[i];
    if (bad.size() > kShown)
        msg += "\nand " + std::to_string(bad.size() - kShown) + " more";
    return msg;
}

// Numeric coercion of the whole table, with the identity columns left text: a single
// numeric-looking accession, name or formula would otherwise empty every other one in its column.
DataTable coerced_keeping_identity(const DataTable& t) {
    DataTable coerced = to_numeric(t);
    for (const char* keep : {kDatabaseId, kChemicalFormula, kName})
        if (t.has(keep))
            coerced.set_column(keep, t.column(keep));
    return coerced;
}

// Refuses a library in which no record gave one of the forward-filled columns.
void require_filled_columns(const DataTable& t) {
    for (const auto& c : kFilledColumns) {
        if (t.has(c))
            continue;
        std::string msg = "None of the records gives the column \"" + c +
                          "\", which every row of the library needs";
        if (c == kReferenceId)
            msg +=
                " (it comes from the \"id\" of a record's reference; no record has exactly one "
                "\"reference\" with an \"id\")";
        throw BuildError(msg + ". Nothing was written.");
    }
}

}  // namespace

const XmlEntry* XmlNode::find(std::string_view name) const {
    for (const auto& e : entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

XmlDocument parse_document(std::string_view bytes, const std::string& file) {
    pugi::xml_document doc;
    // parse_default leaves the document type declaration out (it is skipped, not processed) and
    // expands only the predefined entities and character references.
    const pugi::xml_parse_result r =
        doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
    if (r.status == pugi::status_out_of_memory)
        throw std::bad_alloc();
    if (!r)
        throw BuildError("The record file " + file + " is not well-formed XML (" + r.description() +
                         " at byte " + std::to_string(r.offset) + ").");
    const pugi::xml_node root = doc.document_element();
    if (!root)
        throw BuildError("The record file " + file + " is not well-formed XML (no root element).");
    XmlDocument out;
    out.root_name = root.name();
    out.root = convert(root, 0, file);
    return out;
}

std::string cell_text(const XmlNode& node) {
    if (!node.has_children)
        return node.text;
    std::vector<std::string> parts;
    collect_texts(node, parts);
    return joined(parts);
}

std::string cell_text(const XmlEntry& entry) {
    if (entry.items.size() == 1)
        return cell_text(entry.items.front());
    std::vector<std::string> parts;
    for (const auto& item : entry.items)
        collect_texts(item, parts);
    return joined(parts);
}

std::string file_name_of(const std::string& path) {
    const auto slash = last_separator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool has_name_formula(const std::string& path) {
    const std::string f = file_name_of(path);
    const auto hash = f.find('#');
    const auto dollar = f.find('$');
    return hash != std::string::npos && dollar != std::string::npos && hash < dollar;
}

NameFormula name_formula(const std::string& path) {
    const std::string f = file_name_of(path);
    const auto hash = f.find('#');
    const auto dollar = f.find('$');
    NameFormula nf;
    nf.name = f.substr(0, hash);
    if (hash != std::string::npos && dollar != std::string::npos && hash < dollar)
        nf.formula = f.substr(hash + 1, dollar - hash - 1);
    return nf;
}

void MetadataRow::set(const std::string& column, Value v) {
    auto [it, fresh] = index_.try_emplace(column, names_.size());
    if (fresh) {
        names_.push_back(column);
        values_.push_back(std::move(v));
    } else {
        values_[it->second] = std::move(v);
    }
}

DataTable MetadataRow::table() const {
    std::vector<Column> columns;
    columns.reserve(values_.size());
    for (const auto& v : values_)
        columns.push_back(Column::texts({v}));
    return DataTable::from_columns(names_, std::move(columns));
}

DataTable peak_table(const XmlNode& record) {
    DataTable t = peak_rows(record).value_or(DataTable{});
    // Numbering, coercion and the five-percent rule stand under one guard: when one fails (a peak
    // child named "F", say), the table stays as the steps before it made it.
    try {
        t = with_peak_numbers(std::move(t));
        t = to_numeric(t);
        t = keep_strong_peaks(std::move(t));
    } catch (const TableError&) {
    }
    return t;
}

namespace {

// A record's text as a cell value, refused when it is not UTF-8 (a record saved in another
// encoding than it declares): the message names the file and the element, where the workbook
// writer could only name a cell.
std::string utf8_value(std::string text, const std::string& file, const std::string& element) {
    if (invalid_utf8_at(text) != std::string_view::npos)
        throw BuildError("The record file " + file + " is not UTF-8 text: \"" + element +
                         "\" holds bytes that are not UTF-8.");
    return text;
}

void require_utf8_texts(const DataTable& t, const std::string& file) {
    for (std::size_t c = 0; c < t.cols(); ++c) {
        utf8_value(t.names()[c], file, t.names()[c]);
        if (t.column(c).kind() != ColumnKind::Text)
            continue;
        const Column& col = t.column(c);
        for (std::size_t r = 0; r < col.size(); ++r) {
            const Cell v = col.cell(r);
            if (v.is_text())
                utf8_value(std::string(v.text), file, t.names()[c]);
        }
    }
}

}  // namespace

namespace {

// The checks of a record and the metadata it sets (see record_table).
void set_metadata(const XmlDocument& doc, const std::string& file, MetadataRow& meta) {
    if (doc.root_name != "ms-ms")
        throw BuildError("The record file " + file +
                         " is not an HMDB MS/MS record: its root element is \"" + doc.root_name +
                         "\", not \"ms-ms\".");
    const XmlNode& root = doc.root;
    const XmlEntry* id = root.find(kDatabaseId);
    if (!id || id->items.size() != 1 || id->items.front().has_children ||
        id->items.front().text.empty())
        throw BuildError("The record file " + file +
                         " has no \"database-id\" of its own (one element with the record's "
                         "accession); every record needs one.");

    // Each metadata element is a column: more than a sheet holds is refused as soon as seen.
    auto put = [&](const std::string& column, Value v) {
        meta.set(column, std::move(v));
        if (meta.columns() > kMaxSheetColumns)
            throw BuildError("The record file " + file +
                             " has more metadata elements than the 16,384 columns one workbook "
                             "sheet holds.");
    };
    // The metadata elements: every child of the root but the references and the peaks.
    for (const XmlEntry& e : root.entries) {
        if (e.name == "references" || e.name == "ms-ms-peaks")
            continue;
        put(utf8_value(e.name, file, e.name), utf8_value(cell_text(e), file, e.name));
    }
    // The children of the record's reference, when it has exactly one.
    if (const XmlNode* refs = single_map_child(root, "references")) {
        if (const XmlNode* ref = single_map_child(*refs, "reference")) {
            for (const XmlEntry& e : ref->entries)
                put(utf8_value(e.name + kReferenceSuffix, file, e.name),
                    utf8_value(cell_text(e), file, e.name));
        }
    }
    // Name and formula from the file name.
    const NameFormula nf = name_formula(file);
    meta.set(kChemicalFormula, utf8_value(nf.formula, file, "file name"));
    meta.set(kName, utf8_value(nf.name, file, "file name"));
}

std::string clash_message(const std::string& file, const std::string& column) {
    return "The record file " + file +
           " has a metadata element named like a peak column: " + "column '" + column +
           "' is on both sides of the join";
}

}  // namespace

DataTable record_table(const XmlDocument& doc, const std::string& file, MetadataRow& meta) {
    set_metadata(doc, file, meta);
    const DataTable peaks = peak_table(doc.root);
    require_utf8_texts(peaks, file);
    try {
        return join_side_by_side(meta.table(), peaks);
    } catch (const TableError& e) {
        throw BuildError("The record file " + file +
                         " has a metadata element named like a peak column: " + e.what());
    }
}

namespace {

// One number cell as numeric coercion reads a text (kind None: an empty cell).
struct Number {
    NumberKind kind = NumberKind::None;
    std::int64_t i = 0;
    double d = 0.0;
};

// A record's peak table as peak_table makes it, held as the cells the library receives: the
// columns in order, the places of the kept peaks, and for each column its texts or, when it
// reads as numbers, its numbers.
struct PeakCells {
    struct Column {
        std::string name;
        bool numeric = false;
        bool floats = false;  // a numeric column whose integers are held as doubles
        std::vector<std::string_view> texts;
        std::vector<Number> numbers;
    };
    std::vector<Column> columns;
    std::vector<std::size_t> kept;
    std::vector<PeakRow> rows;        // the peak elements' texts, which `texts` views
    std::vector<std::string> labels;  // "F_1", "F_2", ...
};

// The cells of peak_table(record), without building the table.
void peak_cells(const XmlNode& record, PeakCells& p) {
    p.columns.clear();
    p.kept.clear();
    p.labels.clear();
    auto rows = peak_elements(record);
    bool ok = rows.has_value();
    std::vector<std::string> names;
    if (ok) {
        const PeakRow& last = rows->back();
        for (const auto& row : *rows)
            ok = ok && row.size() == last.size();
        for (std::size_t i = 0; ok && i < last.size(); ++i) {
            std::string name = last[i].first == "id" ? "F_id" : last[i].first;
            ok = std::find(names.begin(), names.end(), name) == names.end();
            names.push_back(std::move(name));
        }
    }
    if (!ok) {
        // No peak rows: the column "F" alone.
        p.columns.push_back({"F", false, false, {}, {}});
        return;
    }
    // A peak child named "F" leaves no column "F" for the numbers: peak_table then ends with no
    // peak table at all (the failed numbering has taken the table with it).
    if (std::find(names.begin(), names.end(), "F") != names.end())
        return;
    p.rows = std::move(*rows);
    const std::size_t n = p.rows.size();
    p.columns.push_back({"F", false, false, {}, {}});
    for (std::size_t r = 1; r <= n; ++r)
        p.labels.push_back("F_" + std::to_string(r));
    for (const auto& l : p.labels)
        p.columns.back().texts.push_back(l);
    for (std::size_t i = 0; i < names.size(); ++i) {
        PeakCells::Column c{std::move(names[i]), false, false, {}, {}};
        c.texts.reserve(n);
        for (const auto& row : p.rows)
            c.texts.push_back(row[i].second);
        p.columns.push_back(std::move(c));
    }
    // Numeric coercion of each column.
    for (auto& c : p.columns) {
        c.numbers.resize(n);
        bool any = false;
        for (std::size_t r = 0; r < n; ++r) {
            Number& x = c.numbers[r];
            x.kind = parse_number_to(c.texts[r], x.i, x.d);
            any = any || x.kind != NumberKind::None;
            c.floats = c.floats || x.kind != NumberKind::Integer;
        }
        c.numeric = any;
        if (!any)
            c.numbers.clear();
    }
    // The five-percent rule (keep_strong_peaks).
    const auto intensity = std::find_if(p.columns.begin(), p.columns.end(),
                                        [](const auto& c) { return c.name == "intensity"; });
    std::optional<double> highest;
    const auto value = [](const Number& x) {
        return x.kind == NumberKind::Integer ? static_cast<double>(x.i) : x.d;
    };
    if (intensity != p.columns.end() && intensity->numeric)
        for (const Number& x : intensity->numbers)
            if (x.kind != NumberKind::None && (!highest || value(x) > *highest))
                highest = value(x);
    if (!highest) {
        for (std::size_t r = 0; r < n; ++r)
            p.kept.push_back(r);
        return;
    }
    PeakCells::Column rel{kPeakIntRel, true, true, {}, std::vector<Number>(n)};
    for (std::size_t r = 0; r < n; ++r) {
        const Number& x = intensity->numbers[r];
        if (x.kind == NumberKind::None)
            continue;
        const double v = value(x) / *highest * 100.0;
        if (std::isnan(v))
            continue;
        rel.numbers[r] = {NumberKind::Float, 0, v};
        if (v >= 5.0)
            p.kept.push_back(r);
    }
    const auto same = std::find_if(p.columns.begin(), p.columns.end(),
                                   [](const auto& c) { return c.name == kPeakIntRel; });
    if (same != p.columns.end())
        *same = std::move(rel);
    else
        p.columns.push_back(std::move(rel));
}

// The library's columns, built record by record: each record's rows (its record table, see
// record_table) go straight into one builder per library column, in the order the names first
// appear; a column first seen in a later record starts with empty cells for the rows before.
class LibraryColumns {
  public:
    void add(const MetadataRow& meta, const PeakCells& p) {
        const bool meta_row = p.kept.empty() || p.kept.front() != 0;
        const std::size_t rows = p.kept.size() + (meta_row ? 1 : 0);
        for (std::size_t m = 0; m < meta.names().size(); ++m) {
            Entry& e = entry(meta.names()[m]);
            e.text = true;
            e.cells.push(meta.values()[m]);
            e.cells.push_empty(rows - 1);
            if (const auto* t = std::get_if<std::string>(&meta.values()[m]))
                e.bytes += t->size();
        }
        for (const auto& c : p.columns) {
            Entry& e = entry(c.name);
            e.text = e.text || !c.numeric;
            if (meta_row)
                e.cells.push_empty();
            for (std::size_t r : p.kept) {
                if (!c.numeric) {
                    e.cells.push_text(c.texts[r]);
                    e.bytes += c.texts[r].size();
                    continue;
                }
                e.bytes += 8;
                const Number& x = c.numbers[r];
                if (x.kind == NumberKind::None)
                    e.cells.push_empty();
                else if (x.kind == NumberKind::Float)
                    e.cells.push_double(x.d);
                else if (c.floats || meta_row)  // a Float column in the record table
                    e.cells.push_double(static_cast<double>(x.i));
                else
                    e.cells.push_int(x.i);
            }
        }
        rows_ += rows;
        for (auto& e : entries_)
            if (e.cells.size() < rows_)
                e.cells.push_empty(rows_ - e.cells.size());
    }

    // Room for `total` records, judged from the first `added`: the columns ask for it once
    // instead of growing by copying themselves over and over.
    void reserve_for(std::size_t total, std::size_t added) {
        const auto scaled = [&](std::size_t x) { return x * total / added * 5 / 4 + 64; };
        for (auto& e : entries_)
            e.cells.reserve(scaled(e.cells.size()), scaled(e.bytes));
    }

    // The appended table: a column that was text in any record is a text column of the cells as
    // they came, any other one numeric (Integer when every cell is an integer).
    DataTable table() {
        std::vector<std::string> names;
        std::vector<Column> columns;
        for (auto& e : entries_) {
            names.push_back(e.name);
            columns.push_back(e.text ? e.cells.texts() : e.cells.inferred());
        }
        entries_.clear();
        return DataTable::from_columns(std::move(names), std::move(columns));
    }

  private:
    struct Entry {
        std::string name;
        bool text = false;
        ColumnBuilder cells;
        std::size_t bytes = 0;  // of the cells' texts and numbers
    };

    Entry& entry(const std::string& name) {
        auto [it, fresh] = index_.try_emplace(name, entries_.size());
        if (fresh) {
            entries_.push_back({name, false, {}, 0});
            entries_.back().cells.push_empty(rows_);
        }
        return entries_[it->second];
    }

    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> index_;
    std::size_t rows_ = 0;
};

}  // namespace

DataTable build_library(const std::vector<std::string>& paths, const RecordProgress& progress) {
    if (paths.empty())
        throw BuildError(
            "No record file is picked: press \"Open Xml File(s) \" and pick HMDB MS/MS XML files "
            "first.");
    // File names are checked for the whole set before any file is read.
    if (std::string misnamed = misnamed_files(paths); !misnamed.empty())
        throw BuildError(misnamed);

    MetadataRow meta;
    LibraryColumns library;
    RecordReader reader;
    PeakCells peaks;
    const std::size_t sample = std::max<std::size_t>(16, paths.size() / 64);
    for (std::size_t k = 0; k < paths.size(); ++k) {
        const std::string& file = paths[k];
        if (progress)
            progress(k + 1, paths.size());
        try {
            std::string_view bytes;
            try {
                bytes = reader.read(file);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception&) {
                throw BuildError("The record file " + file +
                                 " cannot be read (is it still there?).");
            }
            const XmlDocument doc = parse_document(bytes, file);
            set_metadata(doc, file, meta);
            peak_cells(doc.root, peaks);
            // The checks record_table makes of its peak table, in its order.
            for (const auto& c : peaks.columns) {
                utf8_value(c.name, file, c.name);
                if (c.numeric)
                    continue;
                for (std::size_t r : peaks.kept)
                    utf8_value(std::string(c.texts[r]), file, c.name);
            }
            for (const auto& c : peaks.columns)
                if (meta.has(c.name))
                    throw BuildError(clash_message(file, c.name));
            library.add(meta, peaks);
            if (k + 1 == sample && paths.size() > sample)
                library.reserve_for(paths.size(), sample);
        } catch (const std::bad_alloc&) {
            throw BuildError("not enough memory to read " + file);
        }
    }
    DataTable acc = library.table();
    acc = coerced_keeping_identity(acc);
    require_filled_columns(acc);
    acc = forward_fill(acc, kFilledColumns);
    return rename_columns(acc, kLibraryNames);
}

}  // namespace kelva::library::xml
