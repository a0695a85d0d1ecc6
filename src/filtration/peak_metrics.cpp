/*
 * Turns tab-separated peak metric text into tables and reduces them into the Filtration method.
 * The text is cut to its header plus every record from the fourth on and then parsed. The table is
 * prepared by sorting on "Sample Name", dropping blank injection columns and zero-filling empty
 * cells. Injection columns are then read as doubles and averaged per row, and the height ratio is
 * computed from those means. Each reduced table has "Name" first and is inner-joined into the
 * method on "Name", optionally after its old metric columns are dropped. No function keeps state
 * between calls.
 */
#include "filtration/peak_metrics.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "table/csv.hpp"
#include "table/file_text.hpp"
#include "table/number_text.hpp"
#include "table/ops.hpp"

namespace kelva::filtration {

namespace {

constexpr const char* kName = "Name";
constexpr const char* kBlankCapital = "Blank";
constexpr const char* kBlankSmall = "blank";

// Case-sensitive substring test: "Blank 2" holds "Blank", but "blank 2" holds only "blank".
bool holds(const std::string& name, const char* part) {
    return name.find(part) != std::string::npos;
}

// Where the record that starts at `pos` ends: after its line break, or at the end of the text. A
// line break inside double quotes belongs to the field.
std::size_t record_end(std::string_view text, std::size_t pos) {
    bool quoted = false;
    for (; pos < text.size(); ++pos) {
        // Every double quote flips the state, so a doubled quote inside a quoted field flips it
        // twice and leaves it unchanged. For example, in "a\"b\nc\"\n" the first line break is
        // skipped and the record ends after the second one.
        if (text[pos] == '"')
            quoted = !quoted;
        else if (text[pos] == '\n' && !quoted)
            return pos + 1;
    }
    // A call at or past the end returns its start unchanged, so two equal results mean no further
    // record exists.
    return pos;
}

// The header line, then everything after the two lines under it. The two lines are cut from the
// text before it is parsed, so whatever they hold (units, a second header, more fields than the
// header) neither fails the reading nor turns the value columns into text columns.
DataTable without_two_first_lines(std::string_view text, const std::string& name) {
    const std::size_t header = record_end(text, 0);
    const std::size_t first = record_end(text, header);
    const std::size_t second = record_end(text, first);
    // Trace for the text "H\nu\n": header is 2, first is 4 and second is also 4. The check fails
    // and the message says 1, because first differs from header. For the text "H\n", first equals
    // header and the message says 0.
    if (second == first)
        throw TableError(name +
                         ": a peak table has two lines under its header before the "
                         "components; this one has " +
                         std::to_string(first == header ? 0 : 1));
    std::string kept;
    // The size is exact: the header record plus everything from the fourth record on.
    kept.reserve(header + text.size() - second);
    kept.append(text.substr(0, header)).append(text.substr(second));
    return parse_csv(kept, '\t', name);
}

std::string component_of(const DataTable& t, std::size_t row) {
    if (!t.has(kSampleName))
        return "line " + std::to_string(row + 1);
    return "component \"" + value_text(t.column(kSampleName).at(row)) + "\"";
}

// Short form of a cell's text for a message.
std::string quoted(const std::string& text) {
    constexpr std::size_t kMax = 60;
    if (text.size() <= kMax)
        return "\"" + text + "\"";
    return "\"" + text.substr(0, kMax) + "...\"";
}

// The row means of columns already read as numbers; undefined cells are skipped, and a row with
// no defined cell (or no column at all) is undefined.
std::vector<double> row_means(const std::vector<std::vector<double>>& columns, std::size_t rows) {
    std::vector<double> sum(rows, 0.0);
    std::vector<std::size_t> count(rows, 0);
    for (const auto& c : columns) {
        for (std::size_t r = 0; r < rows; ++r) {
            // A NaN cell adds neither to the sum nor to the count. For example, the cells 2, NaN
            // and 4 give a sum of 6 over 2 cells, so the mean is 3.
            if (!std::isnan(c[r])) {
                sum[r] += c[r];
                ++count[r];
            }
        }
    }
    std::vector<double> mean(rows);
    for (std::size_t r = 0; r < rows; ++r)
        mean[r] = count[r] ? sum[r] / static_cast<double>(count[r])
                           : std::numeric_limits<double>::quiet_NaN();
    return mean;
}

std::vector<std::vector<double>> read_columns(const DataTable& t,
                                              const std::vector<std::string>& names) {
    std::vector<std::vector<double>> out;
    out.reserve(names.size());
    for (const std::string& n : names)
        out.push_back(float_cells(t, n));
    return out;
}

void require_sample_name(const DataTable& t) {
    if (t.has(kSampleName))
        return;
    // What an averaging run leaves of its table: the run button was pressed a second time.
    if (t.has(kName) && t.cols() <= 3)
        throw TableError(
            "this table was averaged by the previous run already; import the table "
            "again before running again");
    // Only a table with neither sign of a previous run reaches this message.
    throw TableError("the peak table has no column \"Sample Name\"");
}

std::vector<std::string> injection_columns(const DataTable& t) {
    std::vector<std::string> out;
    for (const std::string& n : t.names())
        if (n != kSampleName)
            out.push_back(n);
    return out;
}

DataTable reduced(const DataTable& t, std::vector<std::pair<std::string, Column>> columns) {
    DataTable out = DataTable::with_labels(t.labels());
    // The reduced table keeps the source's labels and takes its "Sample Name" column, unchanged,
    // under the name "Name".
    out.set_column_shared(kName, t.column_ptr(t.index_of(kSampleName)));
    for (auto& [name, c] : columns)
        out.set_column(name, std::move(c));
    return out;
}

JoinedMethod join_dropping(const DataTable& method, const DataTable& reduced_table,
                           const std::vector<std::string>& old_columns, bool replace) {
    if (!method.has(kName))
        throw TableError("the Filtration method has no column \"Name\"");
    JoinedMethod out;
    out.replaced = replace;
    // With replace set, the old metric columns go before the join, so the join adds the new ones
    // at the end instead of clashing with them.
    const DataTable left = replace ? drop_columns(method, old_columns) : method;
    out.table = inner_join(left, reduced_table, kName);
    return out;
}

}  // namespace

DataTable read_peak_table(const std::string& path) {
    try {
        const FileText file(path);
        return without_two_first_lines(file.text(), path);
    } catch (const std::bad_alloc&) {
        throw TableError("not enough memory to read \"" + path + "\"");
    }
}

DataTable parse_peak_table(std::string_view text, const std::string& name) {
    return without_two_first_lines(text, name);
}

DataTable sort_components(const DataTable& t) {
    if (!t.has(kSampleName))
        throw TableError("the peak table has no column \"Sample Name\"");
    return sort_by(t, {{kSampleName, true}});
}

DataTable without_blank_injections(const DataTable& t) {
    std::vector<std::string> blanks;
    for (const std::string& n : t.names())
        if (holds(n, kBlankCapital))
            blanks.push_back(n);
    return drop_columns(t, blanks);
}

DataTable zero_filled(const DataTable& t) {
    // Every empty cell becomes integer 0, so an empty cell counts as 0 in a mean rather than being
    // skipped as NaN.
    DataTable out = fill_empty(t, Value{std::int64_t{0}});
    out.renumber();
    return out;
}

DataTable imported_without_blanks(const DataTable& read) {
    // RT and width tables are sorted, stripped of blank columns and then filled. Heights are
    // filled before sorting and keep their blank columns, because height_ratio needs them.
    return zero_filled(without_blank_injections(sort_components(read)));
}

DataTable imported_heights(const DataTable& read) {
    DataTable out = sort_components(fill_empty(read, Value{std::int64_t{0}}));
    out.renumber();
    return out;
}

std::vector<double> float_cells(const DataTable& t, const std::string& column) {
    const Column& c = t.column(column);
    std::vector<double> out(c.size());
    // Integer and Float columns convert without failing. Only a Text column is read cell by cell,
    // and it throws at the first text that does not parse.
    switch (c.kind()) {
        case ColumnKind::Integer:
            for (std::size_t r = 0; r < c.size(); ++r)
                out[r] = static_cast<double>(c.ints()[r]);
            return out;
        case ColumnKind::Float:
            return c.doubles();
        case ColumnKind::Text:
            break;
    }
    for (std::size_t r = 0; r < c.size(); ++r) {
        const Cell v = c.cell(r);
        if (v.is_text()) {
            std::int64_t i = 0;
            double d = 0;
            const NumberKind k = parse_number_to(v.text, i, d, {.nan = true});
            if (k == NumberKind::None)
                throw TableError("the value " + quoted(std::string(v.text)) + " in column \"" +
                                 column + "\", " + component_of(t, r) + ", is not a number");
            out[r] = k == NumberKind::Integer ? static_cast<double>(i) : d;
        } else {
            // A cell that is not text yields its number, or NaN when it has none, so empty cells
            // fall out of row_means.
            out[r] = v.number().value_or(std::numeric_limits<double>::quiet_NaN());
        }
    }
    return out;
}

DataTable averaged_metric(const DataTable& no_blank, const std::string& average_column) {
    require_sample_name(no_blank);
    const auto columns = read_columns(no_blank, injection_columns(no_blank));
    Column mean = Column::floats(row_means(columns, no_blank.rows()));
    return reduced(no_blank, {{average_column, std::move(mean)}});
}

long long sample_blank_number(std::string_view text) {
    const auto blank = [](char c) {
        // The same six characters that std::isspace accepts in the C locale.
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    const bool all_digits =
        !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    long long n = 0;
    if (all_digits) {
        // The digit check has already passed, so text holds at least one digit. from_chars takes a
        // leading '-' but not a '+', so a '+' is stepped over. For example, " +12 " is trimmed to
        // "+12" and parsed from "12", giving 12.
        const char* first = text.data() + (text.front() == '+' ? 1 : 0);
        // A value outside long long makes from_chars report an error, and the entry is then
        // refused like non-digit text.
        if (std::from_chars(first, text.data() + text.size(), n).ec == std::errc{})
            return n;
    }
    throw TableError("the \"Sample:Blank\" entry holds " + quoted(std::string(text)) +
                     ", which is not a whole number");
}

DataTable height_ratio(const DataTable& heights, std::string_view sample_blank_entry,
                       const std::function<void(int)>& after_samples) {
    require_sample_name(heights);
    std::vector<std::string> samples, blanks;
    for (const std::string& n : injection_columns(heights)) {
        if (!holds(n, kBlankCapital))
            samples.push_back(n);
        // A name holding only lowercase "blank" is added to both lists: it is averaged as a sample
        // and as a blank.
        if (holds(n, kBlankCapital) || holds(n, kBlankSmall))
            blanks.push_back(n);
    }
    const std::size_t rows = heights.rows();
    const std::vector<double> sample_mean = row_means(read_columns(heights, samples), rows);
    // Progress 40 is sent before the blank-column check, so a table that then fails still shows
    // 40.
    if (after_samples)
        after_samples(40);
    // A table whose blank injections are all numbered ("Blank 1", "Blank 2") averages them the
    // same way as one with a column named exactly "Blank".
    if (blanks.empty())
        throw TableError(
            "the height table has no blank injection column (no column name holds "
            "\"Blank\" or \"blank\"), so there is no blank height to compare with");
    const std::vector<double> blank_mean = row_means(read_columns(heights, blanks), rows);
    const double n = static_cast<double>(sample_blank_number(sample_blank_entry));
    std::vector<double> ratio(rows);
    for (std::size_t r = 0; r < rows; ++r)
        ratio[r] = sample_mean[r] / (blank_mean[r] + n);
    return reduced(heights, {{kRatioColumn, Column::floats(std::move(ratio))},
                             {kHeightColumn, Column::floats(sample_mean)}});
}

JoinedMethod join_average(const DataTable& method, const DataTable& reduced_table,
                          const std::string& average_column) {
    return join_dropping(method, reduced_table, {average_column}, method.has(average_column));
}

JoinedMethod join_height(const DataTable& method, const DataTable& reduced_table) {
    // When the method holds only one of the two columns, nothing is dropped before the join.
    const bool both = method.has(kRatioColumn) && method.has(kHeightColumn);
    return join_dropping(method, reduced_table, {kRatioColumn, kHeightColumn}, both);
}

}  // namespace kelva::filtration
