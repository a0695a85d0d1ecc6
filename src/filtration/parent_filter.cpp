/*
 * Implements the parent-fragment filter. It checks that the read columns exist, turns the three
 * compared columns into doubles and groups the rows by "Metabolite ID" in the order the IDs first
 * occur. For each group it takes the last "P" row as the parent, computes each row's percent
 * deviations from it and tests them against the limits. A group's passing rows are kept only when
 * a "P" and a "D" row pass. The same pass fills the per-metabolite and per-level report, and a
 * second step builds the result table from the kept positions.
 */
#include "filtration/parent_filter.hpp"

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/path_text.hpp"
#include "shell/progress.hpp"
#include "table/number_text.hpp"
#include "table/workbook.hpp"

namespace kelva::filtration {

namespace {

// Stands for an empty or undefined value; every ordered comparison with it is false, which is how
// such a value fails its test.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string in_quotes(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

// ---- limits ----

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Only a sign followed by a digit or a dot passes, so "inf", "-nan" or "+" are turned away before
// parsing. " -.5" and "3e2" pass this check.
bool starts_like_a_number(std::string_view t) {
    while (!t.empty() && is_blank(t.front()))
        t.remove_prefix(1);
    if (!t.empty() && (t.front() == '+' || t.front() == '-'))
        t.remove_prefix(1);
    return !t.empty() && ((t.front() >= '0' && t.front() <= '9') || t.front() == '.');
}

// ---- the columns the filter reads ----

// Where the missing column comes from, for the message.
std::string missing_column_message(std::string_view name) {
    // Only the three columns made by earlier steps get a hint naming the step that adds them; the
    // ID and level columns fall through to the generic hint.
    std::string m = "The Filtration method has no column " + in_quotes(name) + ". ";
    if (name == kRtColumn)
        return m + "It is added by \"Run RT\" after \"1. Import RT\".";
    if (name == kWidthColumn)
        return m + "It is added by \"Run Width\" after \"2. Import width\".";
    if (name == kRatioColumn)
        return m + "It is added by \" RUN Ratio\" after \"3. Import Height\".";
    return m + "Please import the workbook that \"Generate Filtration method\" writes.";
}

// One compared column as doubles (NaN = empty or undefined). Text cells that read as a number
// count as that number (inf included); other text is marked bad and refused once it is used.
struct Numbers {
    std::string name;
    const Column* column = nullptr;
    std::vector<double> values;
    std::vector<bool> bad;  // empty unless the column is text

    // Float columns are copied whole and Integer columns widened. Text columns are read cell by
    // cell: empty cells stay NaN without being marked, and unreadable text becomes NaN with its
    // bad flag set. No error is raised here, so a bad cell in a metabolite that is never compared
    // goes unnoticed.
    Numbers(const DataTable& t, const char* col) : name(col), column(&t.column(col)) {
        const Column& c = *column;
        switch (c.kind()) {
            case ColumnKind::Float:
                values = c.doubles();
                return;
            case ColumnKind::Integer:
                values.reserve(c.size());
                for (std::int64_t i : c.ints())
                    values.push_back(static_cast<double>(i));
                return;
            case ColumnKind::Text:
                break;
        }
        values.reserve(c.size());
        bad.assign(c.size(), false);
        std::size_t r = 0;
        for (; r < c.size(); ++r) {
            const Cell v = c.cell(r);
            double d = kNaN;
            if (v.type == CellType::Integer) {
                d = static_cast<double>(v.i);
            } else if (v.type == CellType::Float) {
                d = v.d;
            } else if (v.type == CellType::Text) {
                std::int64_t iv = 0;
                // Only one of iv and d is filled, depending on the returned kind, so the Integer
                // case copies iv into d.
                switch (parse_number_to(v.text, iv, d)) {
                    case NumberKind::Integer:
                        d = static_cast<double>(iv);
                        break;
                    case NumberKind::Float:
                        break;
                    case NumberKind::None:
                        d = kNaN;
                        bad[r] = true;
                        break;
                }
            }
            values.push_back(d);
        }
    }

    // Numeric columns leave bad empty, so every row reads as good.
    bool is_bad(std::size_t r) const { return !bad.empty() && bad[r]; }
};

// Only the exact texts "P" and "D" matter to the filter; "P__", "F" and anything else are Other.
enum class Level : std::uint8_t { Other, P, D };

// The comparison is exact, so "p" or " P" is Other.
std::vector<Level> levels_of(const Column& c) {
    std::vector<Level> out(c.size(), Level::Other);
    if (c.kind() != ColumnKind::Text)
        return out;  // a number is never "P" or "D"
    for (std::size_t r = 0; r < c.size(); ++r) {
        const Cell v = c.cell(r);
        if (v.is_text()) {
            if (v.text == "P")
                out[r] = Level::P;
            else if (v.text == "D")
                out[r] = Level::D;
        }
    }
    return out;
}

// ---- metabolites ----

// The key of a "Metabolite ID" cell: equal numbers give one key whatever their type (1 and
// 1.0), a text never matches a number; empty cells give "".
std::string number_key(double d) {
    // Whole values below 9.2e18 in magnitude print as integers, so 1.0 gives "n1", the same key as
    // the integer 1; the bound keeps the cast within int64. 1.5 goes through number_text instead.
    if (std::trunc(d) == d && std::fabs(d) < 9.2e18)
        return "n" + std::to_string(static_cast<std::int64_t>(d));
    return "n" + number_text(d);
}

// The "n"/"t" prefix keeps the text "1" ("t1") apart from the number 1 ("n1"). Only an empty cell,
// or NaN in a Float column, gives "", which groups_of reads as no metabolite.
std::string id_key(const Column& c, std::size_t r) {
    switch (c.kind()) {
        case ColumnKind::Integer:
            return "n" + std::to_string(c.ints()[r]);
        case ColumnKind::Float: {
            const double d = c.doubles()[r];
            return std::isnan(d) ? std::string() : number_key(d);
        }
        case ColumnKind::Text:
            break;
    }
    const Cell v = c.cell(r);
    switch (v.type) {
        case CellType::Text:
            return "t" + std::string(v.text);
        case CellType::Integer:
            return "n" + std::to_string(v.i);
        case CellType::Float:
            return number_key(v.d);
        case CellType::Empty:
            break;
    }
    return {};
}

struct Group {
    std::vector<std::size_t> rows;  // positions in the method, in order
    bool metabolite = true;         // false for the rows without an ID
};

// The groups in the order their IDs first occur, in one pass over the rows.
std::vector<Group> groups_of(const Column& ids) {
    // All rows with an empty key share a single group, placed where the first such row occurs.
    // Example: ids A, empty, B, A give groups A {0, 3}, no-ID {1}, B {2}.
    std::vector<Group> groups;
    std::unordered_map<std::string, std::size_t> where;
    for (std::size_t r = 0; r < ids.size(); ++r) {
        std::string key = id_key(ids, r);
        const bool metabolite = !key.empty();
        auto [it, added] = where.try_emplace(std::move(key), groups.size());
        if (added) {
            groups.emplace_back();
            groups.back().metabolite = metabolite;
        }
        groups[it->second].rows.push_back(r);
    }
    return groups;
}

// The row number is the position in the method, counted from 0, matching RowReport::position.
[[noreturn]] void refuse_cell(const Numbers& col, std::size_t r, const Column& ids) {
    throw FilterError("The column " + in_quotes(col.name) + " holds " +
                      in_quotes(value_text(col.column->at(r))) + " in row " + std::to_string(r) +
                      " of the Filtration method (counted from 0; metabolite " +
                      in_quotes(value_text(ids.at(r))) + "), which is not a number.");
}

}  // namespace

// Integer text returns through the integer path. Float text must be finite, so "1e400", which
// reads as an infinity, is refused. The error message tells an all-blank text apart from other
// text.
double parse_limit(std::string_view text, std::string_view name) {
    std::int64_t i = 0;
    double d = 0;
    // Words (inf, nan) are no limit, nor is a number beyond the range of a double (which reads
    // as an infinity).
    const NumberKind kind =
        starts_like_a_number(text) ? parse_number_to(text, i, d) : NumberKind::None;
    if (kind == NumberKind::Integer)
        return static_cast<double>(i);
    if (kind == NumberKind::Float && std::isfinite(d))
        return d;
    const std::string what = "The limit " + in_quotes(name);
    if (text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos)
        throw FilterError(what + " is empty. Please enter a number, such as 0.1417.");
    throw FilterError(what + " holds " + in_quotes(text) +
                      ", which is not a number. Please enter a number, such as 0.1417 or 1.5e-3.");
}

FilterOutcome filter_with_report(const DataTable& method, const Limits& limits,
                                 const Progress& progress) {
    // All five columns are checked before any cell is read, so a missing column is reported ahead
    // of any cell error.
    for (const char* name : {kIdColumn, kLevelColumn, kRtColumn, kWidthColumn, kRatioColumn}) {
        if (!method.has(name))
            throw FilterError(missing_column_message(name));
    }
    // The position column takes "index" unless the method already uses that name. The clash check
    // can only fire when both "index" and "level_0" are present.
    const std::string position_name = method.has("index") ? "level_0" : "index";
    if (method.has(position_name))
        throw FilterError(
            "The Filtration method has both columns \"index\" and \"level_0\", so "
            "the column of row positions has no name left. Please import the "
            "workbook that \"Generate Filtration method\" writes.");

    const Column& ids = method.column(kIdColumn);
    const Column& level_cells = method.column(kLevelColumn);
    const std::vector<Level> level = levels_of(level_cells);
    const Numbers rt(method, kRtColumn);
    const Numbers width(method, kWidthColumn);
    const Numbers ratio(method, kRatioColumn);
    const Column* names = method.has("Name") ? &method.column("Name") : nullptr;
    const Column* heights = method.has(kHeightColumn) ? &method.column(kHeightColumn) : nullptr;
    const std::vector<Group> groups = groups_of(ids);

    FilterOutcome out;
    out.has_height = heights != nullptr;
    // count_level searches linearly and stops at the last entry, so any level text not listed,
    // such as "Q", is counted under "other".
    out.levels = {{"P"}, {"P__"}, {"D"}, {"F"}, {"other"}};
    const auto count_level = [&out](const std::string& text, bool kept_row) {
        std::size_t i = 0;
        while (i + 1 < out.levels.size() && out.levels[i].level != text)
            ++i;
        ++(kept_row ? out.levels[i].kept : out.levels[i].dropped);
    };
    // The deviations start as NaN and the tests as NotRun, which is what a metabolite without a
    // parent reports.
    const auto row_report = [&](std::size_t r) {
        RowReport row;
        row.position = r;
        if (names)
            row.name = value_text(names->at(r));
        row.level = value_text(level_cells.at(r));
        row.rt = rt.values[r];
        row.width = width.values[r];
        row.ratio = ratio.values[r];
        if (heights)
            row.height = heights->at(r);
        row.accepted_rt = kNaN;
        row.accepted_width = kNaN;
        return row;
    };
    // NaN yields Empty whatever `pass` says, so a failing comparison with NaN is reported as
    // Empty, not Fail.
    const auto test = [](double value, bool pass) {
        return std::isnan(value) ? TestResult::Empty : pass ? TestResult::Pass : TestResult::Fail;
    };

    // The kept rows of the kept metabolites, block after block, with their two deviations.
    std::vector<std::size_t> kept;
    std::vector<double> accepted_rt, accepted_width;
    // k counts from 1 and includes the no-ID group, so the last group reports progress_step(n, n).
    const auto n = static_cast<long long>(groups.size());
    long long k = 0;
    for (const Group& g : groups) {
        ++k;
        if (progress)
            progress(progress_step(k, n));
        // Rows without an ID get no MetaboliteReport; they only add to rows_without_id and to the
        // dropped counts of their levels.
        if (!g.metabolite) {
            out.rows_without_id += g.rows.size();
            for (std::size_t r : g.rows)
                count_level(value_text(level_cells.at(r)), false);
            continue;
        }
        MetaboliteReport m;
        m.id = value_text(ids.at(g.rows.front()));
        m.rows.reserve(g.rows.size());
        for (std::size_t i = 0; i < g.rows.size(); ++i) {
            m.rows.push_back(row_report(g.rows[i]));
            // Later "P" rows overwrite earlier ones, so the last "P" row in table order is the
            // parent.
            if (level[g.rows[i]] == Level::P)
                m.parent = i;
        }
        if (m.parent == MetaboliteReport::npos) {
            m.reasons = kNoParentRow;
        } else {
            // Every row of the group is checked in all three columns before any test runs, so one
            // unreadable cell stops the whole run even when its row would fail anyway.
            for (std::size_t r : g.rows) {
                for (const Numbers* col : {&rt, &width, &ratio}) {
                    if (col->is_bad(r))
                        refuse_cell(*col, r, ids);
                }
            }
            const double parent_rt = rt.values[g.rows[m.parent]];
            const double parent_width = width.values[g.rows[m.parent]];
            // Marks where this metabolite's kept entries begin, so they can be cut off if it does
            // not qualify.
            const std::size_t block = kept.size();
            bool has_p = false, has_d = false, any_d = false;
            for (std::size_t i = 0; i < g.rows.size(); ++i) {
                const std::size_t r = g.rows[i];
                RowReport& row = m.rows[i];
                // Example: parent RT 10 and row RT 10.2 give |10 - 10.2| / 10 * 100 = 2, which
                // passes when limits.rt is above 2. The parent itself deviates by 0, so with a
                // limit of 0 it fails (0 < 0 is false). A parent value of 0 divides by zero,
                // giving infinity or NaN.
                row.accepted_rt = std::fabs(parent_rt - rt.values[r]) / parent_rt * 100;
                row.accepted_width = std::fabs(parent_width - width.values[r]) / parent_width * 100;
                // An empty or undefined value fails its test (every comparison with NaN is false).
                row.rt_test = test(row.accepted_rt, row.accepted_rt < limits.rt);
                row.width_test = test(row.accepted_width, row.accepted_width < limits.width);
                row.height_test = test(ratio.values[r], ratio.values[r] >= limits.height);
                // Counts "D" rows whether or not they pass, which lets the reasons tell kNoDRow
                // apart from kNoPassingD.
                any_d = any_d || level[r] == Level::D;
                if (row.rt_test != TestResult::Pass || row.width_test != TestResult::Pass ||
                    row.height_test != TestResult::Pass)
                    continue;
                row.kept = true;
                kept.push_back(r);
                accepted_rt.push_back(row.accepted_rt);
                accepted_width.push_back(row.accepted_width);
                has_p = has_p || level[r] == Level::P;
                has_d = has_d || level[r] == Level::D;
            }
            if (!has_p)
                m.reasons |= kNoPassingP;
            if (!has_d)
                m.reasons |= any_d ? kNoPassingD : kNoDRow;
            // This metabolite's entries are the last ones appended, so resizing back to block
            // removes exactly them and leaves earlier metabolites' entries intact.
            if (!m.kept()) {
                kept.resize(block);
                accepted_rt.resize(block);
                accepted_width.resize(block);
                for (RowReport& row : m.rows)
                    row.kept = false;
            }
        }
        // The levels are counted after the kept flags are final, so rows of a dropped metabolite
        // count as dropped even if they passed their tests.
        for (const RowReport& row : m.rows)
            count_level(row.level, row.kept);
        out.metabolites.push_back(std::move(m));
    }
    // "other" is listed only when some row landed in it; the four named levels always stay.
    if (out.levels.back().kept + out.levels.back().dropped == 0)
        out.levels.pop_back();
    // With nothing kept the outcome carries a default DataTable, which has no columns and no rows.
    if (kept.empty())
        return out;

    std::vector<std::string> result_names{position_name};
    std::vector<Column> columns;
    columns.reserve(method.cols() + 3);
    columns.push_back(Column::integers(std::vector<std::int64_t>(kept.begin(), kept.end())));
    bool rt_placed = false, width_placed = false;
    // A method column already named "accepted RT" or "accepted Width" is replaced in place by the
    // new values; it is copied here because the move below happens only when no such column
    // exists.
    for (std::size_t c = 0; c < method.cols(); ++c) {
        const std::string& name = method.names()[c];
        result_names.push_back(name);
        if (name == kAcceptedRtColumn) {
            columns.push_back(Column::floats(accepted_rt));
            rt_placed = true;
        } else if (name == kAcceptedWidthColumn) {
            columns.push_back(Column::floats(accepted_width));
            width_placed = true;
        } else {
            columns.push_back(method.column(c).take(kept));
        }
    }
    // Columns not placed above are appended after all of the method's columns, RT before Width.
    if (!rt_placed) {
        result_names.emplace_back(kAcceptedRtColumn);
        columns.push_back(Column::floats(std::move(accepted_rt)));
    }
    if (!width_placed) {
        result_names.emplace_back(kAcceptedWidthColumn);
        columns.push_back(Column::floats(std::move(accepted_width)));
    }
    out.final_result = DataTable::from_columns(std::move(result_names), std::move(columns));
    return out;
}

DataTable parent_filter(const DataTable& method, const Limits& limits, const Progress& progress) {
    return filter_with_report(method, limits, progress).final_result;
}

// Any std::exception from the workbook writer is rethrown as FilterError, keeping its message.
void write_final_result_file(const DataTable& result, const std::string& path) {
    try {
        write_workbook(result, path);
    } catch (const std::exception& e) {
        throw FilterError("The Final Result could not be written: " + std::string(e.what()));
    }
}

// The name gets no extension here; the file is written under dir exactly as kFinalResultName.
std::string write_final_result(const DataTable& result, const std::string& dir) {
    const std::string path = path_text(to_path(dir) / kFinalResultName);
    write_final_result_file(result, path);
    return path;
}

}  // namespace kelva::filtration
