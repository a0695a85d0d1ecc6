// The MasterView method's core: the Adducts file, the width, the paired target lists and the
// target list itself.
#include "methods/masterview_method.hpp"

#include <cmath>
#include <string_view>
#include <unordered_set>

#include "shell/progress.hpp"
#include "table/csv.hpp"
#include "table/number_text.hpp"

namespace kelva::methods::masterview {

namespace {

// What every row of one adduct's block holds in a column.
enum class Fill { Running, Name, Formula, Empty, Whole, Text, Width, Adduct };

// Describes one output column: `number` is read only for `Fill::Whole` and `text` only for
// `Fill::Text`, so the other kinds leave both at their defaults.
struct ColumnSpec {
    const char* name;
    Fill fill;
    std::int64_t number = 0;  // Whole
    const char* text = "";    // Text
};

// The order of this table is the order of the output columns; both the header names (`kColumns`)
// and the built columns in masterview_table walk it in the same order, so a column is added or
// moved by editing this table alone.
const ColumnSpec kSpec[] = {
    {"#", Fill::Running},
    {"Name", Fill::Name},
    {"Formula", Fill::Formula},
    {"Include", Fill::Text, 0, "TRUE"},
    {"Mass(Da)", Fill::Empty},
    {"Found At Mass (Da)", Fill::Whole, 0},
    {"Control Found At Mass (Da)", Fill::Empty},
    {"Width (Da)", Fill::Width},
    {"Adduct", Fill::Adduct},
    {"Expected RT (min)", Fill::Whole, 0},
    {"RT Width (min)", Fill::Whole, 1},
    {"Found At RT (min)", Fill::Whole, 0},
    {"Library Score", Fill::Whole, -1},
    {"Library Hit", Fill::Empty},
    {"Formula Finder Result", Fill::Empty},
    {"Intensity", Fill::Whole, 0},
    {"Control Intensity", Fill::Empty},
    {"Known Concentration", Fill::Empty},
    {"Calculated Concentration", Fill::Empty},
    {"Area", Fill::Whole, 0},
    {"Control Area", Fill::Empty},
    {"Isotope", Fill::Whole, 0},
    {"Threshold (cps)", Fill::Whole, 100},
    {"Threshold (ratio of control)", Fill::Whole, 5},
    {"Formula Finder Score", Fill::Whole, -1},
    {"Int Std", Fill::Text, 0, "FALSE"},
    {"Combined Score", Fill::Whole, -1},
    {"Mass Error Score", Fill::Whole, -1},
    {"RT Score", Fill::Whole, -1},
    {"Isotope Score", Fill::Whole, -1},
    {"Non-Targeted Peak", Fill::Text, 0, "FALSE"},
    {"S:N", Fill::Empty},
    {"Fragment Mass (Da)", Fill::Empty},
    {"Comments", Fill::Empty},
    {"Extraction Mass (Da)", Fill::Empty},
    {"Error (ppm)", Fill::Whole, 0},
    {"Control Error (ppm)", Fill::Empty},
    {"Error (mDa)", Fill::Whole, 0},
    {"Control Error (mDa)", Fill::Empty},
    {"RT Delta (min)", Fill::Whole, 0},
    {"Control RT Delta (min)", Fill::Empty},
    {"RT % Error", Fill::Whole, 0},
    {"Control RT % Error", Fill::Empty},
};

// Builds the header from `kSpec` so that the names cannot drift from the columns that
// masterview_table builds.
std::vector<std::string> column_names() {
    std::vector<std::string> names;
    for (const ColumnSpec& c : kSpec)
        names.emplace_back(c.name);
    return names;
}

constexpr const char* kAdductsTitle = "Error.13";
constexpr const char* kAdductsMissing = "Please Enter the Adducts file.";
constexpr const char* kWidthTitle = "Erorr.8";
constexpr const char* kWidthMissing = "You did not enter the width (Da)";
constexpr const char* kLibraryTitle = "Erorr.7";

// The cells of the library after empty cells became the empty text: empty and "" both count as
// empty.
bool blank(const Value& v) {
    // Library cells can be a true empty value or an empty text, and both must count as blank, or
    // an empty text would be kept as an accession or formula.
    if (is_empty(v))
        return true;
    const auto* s = std::get_if<std::string>(&v);
    return s && s->empty();
}

// The non-empty cells of a column in row order.
std::vector<Value> non_empty(const Column& c) {
    std::vector<Value> out;
    out.reserve(c.size());
    // Rows are kept in order, but blanks are removed, so a position in the result no longer
    // matches the library row; pairing therefore relies on the two columns having their blanks on
    // the same rows.
    for (std::size_t r = 0; r < c.size(); ++r) {
        Value v = c.at(r);
        if (!blank(v))
            out.push_back(std::move(v));
    }
    return out;
}

// Byte offset of the last character of a UTF-8 text (which must not be empty).
std::size_t last_char_offset(std::string_view s) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte; an empty text would
    // make `s.size() - 1` wrap. Example: "aé" is bytes 61 C3 A9, i starts at 2 (a continuation
    // byte) and stops at 1.
    std::size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        --i;
    return i;
}

}  // namespace

// Initialised at start-up from `kSpec`, which is defined earlier in this same file, so the table
// is ready when this runs.
const std::vector<std::string> kColumns = column_names();

std::string adduct_of(std::string_view name) {
    // Guards last_char_offset, which needs at least one character.
    if (name.empty())
        return {};
    const std::size_t plus = name.find('+');
    const std::size_t start = plus == std::string_view::npos ? 0 : plus + 1;
    const std::size_t bracket = name.find(']');
    // Traces: "[M+H]+" gives plus=2, start=3, bracket=4, so the text is "H"; "[M]+" gives start=4
    // and end=2, so the result is empty.
    const std::size_t end = bracket == std::string_view::npos ? last_char_offset(name) : bracket;
    if (end <= start)
        return {};
    std::string text(name.substr(start, end - start));
    // Catches names that reduce to "M" without a bracket, e.g. "MH": start=0, end=1, text "M", so
    // the result is empty.
    if (text == "M")
        return {};
    return text;
}

std::vector<std::string> read_adducts(const std::string& path) {
    // An unpicked file and an unreadable one give the same box, because every read failure below
    // is mapped to this message too.
    if (path.empty())
        throw MethodError(kAdductsTitle, kAdductsMissing);
    DataTable t;
    try {
        t = read_csv(path, ',');
    } catch (const std::exception&) {
        throw MethodError(kAdductsTitle, kAdductsMissing);
    }
    if (!t.has("name"))
        throw MethodError(kAdductsTitle,
                          "The Adducts file has no \"name\" column. Please import a CSV file whose "
                          "\"name\" column holds one adduct per row, such as [M+H]+.");
    // A file with only a header row gives no adducts and would give an empty target list, so it is
    // refused here.
    if (t.rows() == 0)
        throw MethodError(kAdductsTitle,
                          "The Adducts file holds no adduct. Please import a CSV file whose "
                          "\"name\" column holds one adduct per row, such as [M+H]+.");
    const Column& c = t.column("name");
    std::vector<std::string> names;
    names.reserve(c.size());
    for (std::size_t r = 0; r < c.size(); ++r) {
        // Row numbers in the message count data rows from 1, so the header row is not counted.
        std::string name = value_text(c.at(r));
        if (name.empty())
            throw MethodError(kAdductsTitle, "Data row " + std::to_string(r + 1) +
                                                 " of the Adducts file has an empty name. Please "
                                                 "give every row an adduct, such as [M+H]+.");
        names.push_back(std::move(name));
    }
    return names;
}

double read_width(const std::string& entry_text) {
    // Only the exact placeholder text counts; the placeholder with a blank added falls through to
    // the number check.
    if (entry_text == kWidthPlaceholder)
        throw MethodError(kWidthTitle, kWidthMissing);
    if (entry_text.find_first_not_of(" \t\r\n") == std::string::npos)
        throw MethodError(kWidthTitle, kWidthMissing);
    const auto v = parse_number(entry_text);
    const auto d = v ? as_double(*v) : std::nullopt;
    // Infinite and NaN results are refused, as well as text that does not parse.
    if (!d || !std::isfinite(*d))
        throw MethodError(kWidthTitle, "The width (Da) \"" + entry_text +
                                           "\" is not a number. Please enter the width in Da as "
                                           "a number, such as 0.01");
    return *d;
}

TargetLists target_lists(const DataTable* library) {
    if (!library)
        throw MethodError(kLibraryTitle,
                          "No database is available!! please choose a built-in database or "
                          "import yours.. See the documentation file.!!");
    // Both columns must exist before they are read; the message names the first one that is
    // missing.
    for (const char* col : {"ACCESSION", "CH$FORMULA"})
        if (!library->has(col))
            throw MethodError(kLibraryTitle, std::string("The database in use has no \"") + col +
                                                 "\" column. Please choose a built-in database "
                                                 "or import a library with \"ACCESSION\" and "
                                                 "\"CH$FORMULA\" columns.");
    // The i-th filled accession is paired with the i-th filled formula, so equal counts are
    // required below.
    TargetLists lists{non_empty(library->column("ACCESSION")),
                      non_empty(library->column("CH$FORMULA"))};
    if (lists.accessions.size() != lists.formulas.size())
        throw MethodError(
            kLibraryTitle,
            "The database in use has " + std::to_string(lists.accessions.size()) +
                " filled \"ACCESSION\" cells but " + std::to_string(lists.formulas.size()) +
                " filled \"CH$FORMULA\" cells, so accessions and formulas cannot be paired. "
                "Please fill both columns on the same rows, or choose another database.");
    return lists;
}

DataTable masterview_table(const TargetLists& lists, const std::vector<std::string>& adducts,
                           double width, const Progress& progress) {
    // The first row of each accession: every adduct block lists the same accessions, so dropping
    // duplicates of (Name, Adduct) leaves each block's first rows of each accession, and drops a
    // block whose Adduct cell an earlier block already had.
    std::vector<std::size_t> entries;
    {
        // Keeps the first index of each accession text; a repeated accession and its formula are
        // dropped. Example: accessions A, B, A give entries 0 and 1.
        std::unordered_set<std::string> seen;
        for (std::size_t i = 0; i < lists.accessions.size(); ++i)
            if (seen.insert(value_text(lists.accessions[i])).second)
                entries.push_back(i);
    }
    std::vector<std::string> cells;  // the Adduct cell of each kept block, in order
    {
        std::unordered_set<std::string> seen;
        const long long n = static_cast<long long>(adducts.size());
        // Counts k from 1 so that progress_step(k, n) reports the share done after adduct k; 95 is
        // then reported after every adduct.
        for (long long k = 1; k <= n; ++k) {
            if (progress)
                progress(progress_step(k, n));
            std::string cell = adduct_of(adducts[static_cast<std::size_t>(k - 1)]);
            // Blocks are deduplicated by their Adduct cell, not by the file name: "[M+H]+" and
            // "[M+H]-" both give "H", so only the first block is kept.
            if (seen.insert(cell).second)
                cells.push_back(std::move(cell));
            if (progress)
                progress(95);
        }
    }

    // One row per kept accession per kept adduct cell, e.g. 3 accessions and 2 cells give 6 rows;
    // with no cells the table keeps all of its columns but has no rows.
    const std::size_t rows = entries.size() * cells.size();
    std::vector<std::int64_t> number(rows);
    ColumnBuilder name, formula, adduct;
    name.reserve(rows);
    formula.reserve(rows);
    adduct.reserve(rows);
    for (const std::string& cell : cells)
        for (std::size_t i : entries) {
            // `name.size()` before the push is the index of the row being added, so "#" runs 1, 2,
            // 3… across all blocks.
            number[name.size()] = static_cast<std::int64_t>(name.size()) + 1;
            name.push(lists.accessions[i]);
            formula.push(lists.formulas[i]);
            // An adduct that reduced to nothing becomes an empty cell rather than the empty text.
            if (cell.empty())
                adduct.push_empty();
            else
                adduct.push_text(cell);
        }

    std::vector<Column> columns;
    columns.reserve(std::size(kSpec));
    for (const ColumnSpec& c : kSpec) {
        switch (c.fill) {
            case Fill::Running:
                // `number` can be moved because `kSpec` has exactly one `Running` column.
                columns.push_back(Column::integers(std::move(number)));
                break;
            case Fill::Name:
                columns.push_back(name.texts());
                break;
            case Fill::Formula:
                columns.push_back(formula.texts());
                break;
            case Fill::Adduct:
                columns.push_back(adduct.texts());
                break;
            case Fill::Empty:
                // Empty numeric columns are floats filled with NaN, the empty cell of a float
                // column.
                columns.push_back(Column::floats(std::vector<double>(rows, std::nan(""))));
                break;
            case Fill::Whole:
                columns.push_back(Column::integers(std::vector<std::int64_t>(rows, c.number)));
                break;
            case Fill::Width:
                columns.push_back(Column::floats(std::vector<double>(rows, width)));
                break;
            case Fill::Text:
                columns.push_back(Column::filled(rows, Value{std::string(c.text)}));
                break;
        }
    }
    // Names and columns come from the same `kSpec` walk, so they match in count and order.
    return DataTable::from_columns(kColumns, std::move(columns));
}

std::string write_masterview(const DataTable& table, const std::string& output_folder) {
    if (output_folder.empty())
        throw MethodError("Error.9",
                          "No output folder is set, so \"MasterView.csv\" was not written. Please "
                          "start the software again and choose an output folder.");
    // The folder is joined with "/" to the fixed file name, so a run writes over an earlier
    // "MasterView.csv" in the same folder.
    const std::string path = output_folder + "/" + kFileName;
    try {
        // The message of any write failure is added to the box text, so the user sees the cause.
        write_csv(table, path, ',');
    } catch (const std::exception& e) {
        throw MethodError("Error.9", std::string("\"MasterView.csv\" could not be written: ") +
                                         e.what() + "\nPlease check the output folder.");
    }
    return path;
}

}  // namespace kelva::methods::masterview
