// The Filtration method's core: the companion file read and checked, the levels, the single
// precision numbers, the order of the rows and the workbook.
#include "methods/filtration_method.hpp"

#include <cmath>

#include "table/csv.hpp"
#include "table/number_text.hpp"
#include "table/ops.hpp"
#include "table/workbook.hpp"

namespace kelva::methods::filtration {

// check_input requires each of these names, and filtration_table reads each of them.
const std::vector<std::string> kInputColumns = {"GroupName",  "End Mass", "Start Mass",
                                                "Experiment", "Name",     "PK$PEAK_int_rel"};
// Matched by position with the column list passed to DataTable::from_columns in filtration_table,
// so both must change together.
const std::vector<std::string> kColumns = {
    "index",           "Metabolite ID",   "End Mass",
    "Start Mass",      "Experiment",      "Name",
    "PK$PEAK_int_rel", "ionization mode", "Transition level (Sympol)"};

namespace {

constexpr const char* kTitle = "Error.15";
constexpr const char* kIntRel = "PK$PEAK_int_rel";
constexpr const char* kLevel = "Transition level (Sympol)";
constexpr const char* kSurveyMarker = "A_P";
constexpr const char* kWindowMarker = "AA_P";
// level_code tests these exact values before its ">= 75" test, so the markers become parent codes
// instead of "B_D". Both are exact in float, so the equality still holds after single().
constexpr double kSurveyValue = 1000;
constexpr double kWindowValue = 2000;

// A cell read as a number: numbers as they are, text that reads as one; otherwise nothing.
std::optional<double> number_of(const Value& v) {
    // Numeric cells come first; text is then tried with parse_number. For example "12.5" gives
    // 12.5, while "A_P" gives nothing.
    if (auto d = as_double(v))
        return d;
    if (const auto* s = std::get_if<std::string>(&v))
        if (auto p = parse_number(*s))
            return as_double(*p);
    return std::nullopt;
}

// Rounds through float, so 0.1 becomes 0.100000001490116…, the value a single-precision cell
// holds.
double single(double v) {
    return static_cast<double>(static_cast<float>(v));
}

// A column in which every non-empty cell reads as a number becomes numbers in single precision;
// any other column stays as it was.
Column single_or_same(const Column& c) {
    std::vector<double> out(c.size());
    for (std::size_t r = 0; r < c.size(); ++r) {
        const Value v = c.at(r);
        if (is_empty(v)) {
            // Empty cells become NaN instead of ending the conversion, so a column with blanks can
            // still turn into floats.
            out[r] = std::nan("");
            continue;
        }
        const auto d = number_of(v);
        // One unreadable cell returns the untouched column and drops the partial output, so a text
        // column such as "Name" keeps its text.
        if (!d)
            return c;
        out[r] = single(*d);
    }
    return Column::floats(std::move(out));
}

// The intermediate level codes, whose character-code order places the window parent first, then
// the survey parent, then D and F.
const char* level_code(double int_rel) {
    // Examples: 2000 gives "AA_P", 80 gives "B_D", 75 gives "B_D", and 74.9 gives "C_F".
    if (int_rel == kSurveyValue)
        return "A_P";
    if (int_rel == kWindowValue)
        return "AA_P";
    return int_rel >= 75 ? "B_D" : "C_F";  // NaN (an empty cell) is not at least 75
}

// Any code other than the three tested ones, "C_F" included, gives "F".
std::string level_of_code(const std::string& code) {
    if (code == "A_P")
        return "P";
    if (code == "AA_P")
        return "P__";
    if (code == "B_D")
        return "D";
    return "F";
}

}  // namespace

DataTable read_input(const std::string& path) {
    // The same box is used for no path and for any read failure; the underlying error text is
    // dropped.
    const MethodError missing(kTitle,
                              "Please insert the MQ_Filteration_method file, Go back to The "
                              "documentation");
    if (path.empty())
        throw missing;
    try {
        return read_csv(path, '\t');
    } catch (const std::exception&) {
        throw missing;
    }
}

std::string ionization_mode(bool positive, bool negative) {
    if (negative)
        return "Negative";
    if (positive)
        return "Positive";
    throw MethodError(kTitle,
                      "No ionization mode is ticked. Please tick \"Ionization mode : Positive\" "
                      "or \"Ionization mode : Negative\" and press Run again.");
}

void check_input(const DataTable& input) {
    for (const std::string& name : kInputColumns)
        if (!input.has(name))
            throw MethodError(kTitle, "The MQ_Filteration_method file has no \"" + name +
                                          "\" column. Please insert the "
                                          "\"MQ_Filteration_method.txt\" file that \"Generate "
                                          "MultiQuant method\" writes.");
    // A numeric column passes at once; otherwise each cell is checked, and the error reports the
    // row as r + 1, so the first data row is 1.
    const Column& c = input.column(kIntRel);
    if (c.is_numeric())
        return;
    for (std::size_t r = 0; r < c.size(); ++r) {
        const Value v = c.at(r);
        if (is_empty(v) || number_of(v))
            continue;
        const std::string text = value_text(v);
        // The markers pass here because filtration_table turns them into 1000 and 2000 before any
        // number is read.
        if (text == kSurveyMarker || text == kWindowMarker)
            continue;
        throw MethodError(kTitle, "Data row " + std::to_string(r + 1) +
                                      " of the MQ_Filteration_method file holds \"" + text +
                                      "\" in \"PK$PEAK_int_rel\", which is neither a relative "
                                      "intensity nor a parent marker (A_P, AA_P). Please insert "
                                      "the file as \"Generate MultiQuant method\" writes it.");
    }
}

std::string metabolite_id(std::string_view group_name) {
    // Only one trailing "_A" is removed: "X_A" gives "X", "X_A_A" gives "X_A", and "X_AB" is
    // unchanged.
    if (group_name.ends_with("_A"))
        group_name.remove_suffix(2);
    return std::string(group_name);
}

std::string level_of(const Value& int_rel) {
    const auto d = as_double(int_rel);
    // A cell that as_double cannot read becomes NaN and therefore "F".
    return level_of_code(level_code(d ? *d : std::nan("")));
}

DataTable filtration_table(const DataTable& input, const std::string& mode,
                           const Progress& progress) {
    // Wraps the callback so an empty std::function is never called.
    const auto report = [&progress](int v) {
        if (progress)
            progress(v);
    };
    report(25);
    const std::size_t n = input.rows();

    // The parent markers become numbers, then every column that reads as numbers throughout
    // becomes single precision.
    const Column& raw = input.column(kIntRel);
    ColumnBuilder int_rel;
    int_rel.reserve(n);
    // Markers are replaced by numbers and every other cell is kept as it is. After check_input has
    // passed, each non-empty cell then reads as a number, so single_or_same turns the whole column
    // into floats.
    for (std::size_t r = 0; r < n; ++r) {
        const Cell c = raw.cell(r);
        if (c.is_text() && c.text == kSurveyMarker)
            int_rel.push(Value{kSurveyValue});
        else if (c.is_text() && c.text == kWindowMarker)
            int_rel.push(Value{kWindowValue});
        else
            int_rel.push(c);
    }
    const Column int_rel_col = single_or_same(int_rel.texts());

    ColumnBuilder levels;
    levels.reserve(n);
    for (std::size_t r = 0; r < n; ++r) {
        // A cell without a number, such as an empty one, is coded as NaN, which gives "C_F".
        const auto d = int_rel_col.number_at(r);
        levels.push_text(level_code(d ? *d : std::nan("")));
    }
    report(50);
    report(80);

    // Row positions as text, and the parent label of each row.
    ColumnBuilder index;
    index.reserve(n);
    // Holds the position each row had in the input, so after the sort it still points back to the
    // input row.
    for (std::size_t r = 0; r < n; ++r)
        index.push_text(std::to_string(r));
    // A GroupName that is numeric throughout has no "_A" to strip and is used as it is. Otherwise
    // each text cell loses a trailing "_A", and non-text values are kept.
    const Column group = single_or_same(input.column("GroupName"));
    Column metabolite = group;
    if (!group.is_numeric()) {
        std::vector<Value> ids = group.to_values();
        for (Value& v : ids)
            if (auto* s = std::get_if<std::string>(&v))
                *s = metabolite_id(*s);
        metabolite = Column::texts(std::move(ids));
    }

    DataTable t = DataTable::from_columns(
        kColumns, {index.texts(), std::move(metabolite), single_or_same(input.column("End Mass")),
                   single_or_same(input.column("Start Mass")),
                   single_or_same(input.column("Experiment")), single_or_same(input.column("Name")),
                   int_rel_col, Column::filled(n, Value{mode}), levels.texts()});
    // Sorting by the intermediate codes puts each Name's rows in the order 2000 (AA_P), 1000
    // (A_P), at least 75 (B_D), then the rest (C_F). This works because 'A' sorts before '_'.
    t = sort_by(t, {{"Name", true}, {kLevel, true}});

    const Column& codes = t.column(kLevel);
    ColumnBuilder final_levels;
    final_levels.reserve(n);
    for (std::size_t r = 0; r < n; ++r)
        final_levels.push_text(level_of_code(std::string(codes.cell(r).text)));
    t.set_column(kLevel, final_levels.texts());
    // Rows are renumbered after the sort; the input positions remain only in the "index" column.
    t.renumber();
    return t;
}

std::string write_filtration(const DataTable& table, const std::string& output_folder) {
    // Checked first, so no write is attempted without a folder.
    if (output_folder.empty())
        throw MethodError("Error.16",
                          "No output folder is set, so \"Filtration_method.xlsx\" was not "
                          "written. Please start the software again and choose an output folder.");
    const std::string path = output_folder + "/" + kFileName;
    try {
        write_workbook(table, path);
    } catch (const std::exception& e) {
        throw MethodError("Error.16", std::string("\"Filtration_method.xlsx\" could not be "
                                                  "written: ") +
                                          e.what() + "\nPlease check the output folder.");
    }
    return path;
}

}  // namespace kelva::methods::filtration
