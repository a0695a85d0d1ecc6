#include "methods/multiquant_method.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "library/text_records.hpp"
#include "platform/atomic_file.hpp"
#include "shell/progress.hpp"
#include "table/csv.hpp"
#include "table/number_text.hpp"
#include "table/ops.hpp"

namespace kelva::methods::multiquant {

const std::vector<std::string> kMethodColumns = {"Accuracy For QCs Used",
                                                 "Accuracy For Stds Used",
                                                 "Baseline Sub. Window",
                                                 "Calc Conc Used",
                                                 "Comment",
                                                 "End Mass",
                                                 "Expected RT",
                                                 "Experiment",
                                                 "Extraction Type",
                                                 "GroupName",
                                                 "Ion Ratio Tolerance",
                                                 "Ion Ratio Used",
                                                 "IS",
                                                 "Lower Lim Calc Conc",
                                                 "Max Tolerance LLOQ",
                                                 "Max Tolerance QC",
                                                 "Max Tolerance Stds",
                                                 "Min Peak Height",
                                                 "Min Peak Width",
                                                 "Name",
                                                 "Noise Percentage",
                                                 "Peak Splitting Factor",
                                                 "Period",
                                                 "Regression Type",
                                                 "Report Largest Peak",
                                                 "Smoothing Width",
                                                 "Start Mass",
                                                 "Units",
                                                 "Update RT",
                                                 "Upper Lim Calc Conc",
                                                 "Use Area",
                                                 "PK$PEAK_int_rel"};

const std::vector<EntryField> kEntries = {
    {" m/z Shift ", "shift", "Example: 20"},
    {" End m/z  ", "Minimum_m_z", "Example: 50"},
    {" Start m/z  ", "Maximum_m_z", "Example: 1100"},
    {" SWATH Window ", "m_z_window", "Example: 50"},
};

namespace {

// The integration settings every row carries. The survey parent row, always the first row of the
// method table, holds them, and the forward fill over the whole table gives them to every later
// row; "Comment", "Lower Lim Calc Conc", "Units" and "Upper Lim Calc Conc" stay empty everywhere.
const std::vector<std::pair<std::string, std::string>> kConstants = {
    {"Accuracy For QCs Used", "TRUE"},
    {"Accuracy For Stds Used", "TRUE"},
    {"Baseline Sub. Window", "0.1"},
    {"Calc Conc Used", "TRUE"},
    {"Extraction Type", "Scan"},
    {"Ion Ratio Tolerance", "20"},
    {"Ion Ratio Used", "TRUE"},
    {"IS", "FALSE"},
    {"Max Tolerance LLOQ", "20"},
    {"Max Tolerance QC", "15"},
    {"Max Tolerance Stds", "15"},
    {"Min Peak Height", "0"},
    {"Min Peak Width", "4"},
    {"Noise Percentage", "100"},
    {"Peak Splitting Factor", "1"},
    {"Period", "1"},
    {"Regression Type", "Linear"},
    {"Report Largest Peak", "TRUE"},
    {"Smoothing Width", "3"},
    {"Update RT", "0"},
    {"Use Area", "TRUE"},
};

constexpr const char* kEnterNumbers = "Please, enter a number in each of the four entries.";

// An entry's label without the blanks around it, for messages.
std::string bare_label(const char* label) {
    std::string s = label;
    const auto first = s.find_first_not_of(' ');
    const auto last = s.find_last_not_of(' ');
    return first == std::string::npos ? std::string{} : s.substr(first, last - first + 1);
}

double read_entry(const std::string& text, const EntryField& field) {
    const std::string label = bare_label(field.label);
    if (text.find_first_not_of(" \t") == std::string::npos)
        throw MethodError(kParametersTitle,
                          "The entry \"" + label + "\" is empty.\n" + kEnterNumbers);
    const std::optional<Value> v = parse_number(text);
    const std::optional<double> d = v ? as_double(*v) : std::nullopt;
    if (!d || !std::isfinite(*d))
        throw MethodError(kParametersTitle, "The entry \"" + label + "\" holds \"" + text +
                                                "\", which is not a number.\n" + kEnterNumbers);
    return *d;
}

// A cell as a number: number cells as they are, text cells that read as a number; empty cells
// and other text give nothing.
std::optional<Value> number_value(const Value& cell) {
    if (std::holds_alternative<std::int64_t>(cell) || std::holds_alternative<double>(cell)) {
        if (is_empty(cell))
            return std::nullopt;
        return cell;
    }
    if (const auto* text = std::get_if<std::string>(&cell))
        return parse_number(*text);
    return std::nullopt;
}

// One parent: a library entry found with one adduct at one mass and one retention time. Its
// values are carried as they are, never taken back out of a joined text, so that accessions
// holding "_" or "-" (as MassBank accessions do) keep their parents whole.
struct Parent {
    std::string accession;
    std::string formula;
    std::string adduct;
    double mass = 0;
    double rt = 0;
    std::size_t first_row = 0;  // where it first occurs in the MasterView result

    // P: the accession, "+", the adduct.
    std::string label() const { return accession + "+" + adduct; }
};

struct MethodRow {
    Window window;
    std::string expected_rt;
    std::string experiment;
    std::string group_name;
    std::string name;
    Value int_rel;
};

// Reads the mass or retention time cell of a result row: nothing when empty, MethodError when it
// holds something that is not a finite number.
std::optional<double> result_number(const Column& c, std::size_t row, const char* column) {
    const Value cell = c.at(row);
    if (is_empty(cell))
        return std::nullopt;
    const std::optional<Value> v = number_value(cell);
    const std::optional<double> d = v ? as_double(*v) : std::nullopt;
    if (!d || !std::isfinite(*d))
        throw MethodError(
            kResultTitle,
            "The MasterView result holds \"" + value_text(cell) + "\" in \"" + column +
                "\" on data row " + std::to_string(row + 1) +
                ", which is not a number.\nPlease import the result file as MasterView "
                "exported it.");
    return d;
}

// Sort order of "CH$FORMULA" cells as the table's sort gives it: numbers before text, numbers by
// value, text by character code, empty cells last.
bool formula_less(const Value& a, const Value& b) {
    auto rank = [](const Value& v) { return is_empty(v) ? 2 : (is_number(v) ? 0 : 1); };
    const int ra = rank(a), rb = rank(b);
    if (ra != rb)
        return ra < rb;
    if (ra == 0)
        return *as_double(a) < *as_double(b);
    if (ra == 1)
        return value_text(a) < value_text(b);
    return false;
}

// Accession -> its rows of the prepared library, in the order of the library sorted stably by
// "CH$FORMULA": the fragment run of that entry. Built once; each entry's rows are put in formula
// order the first time the entry is asked for.
class FragmentIndex {
  public:
    explicit FragmentIndex(const DataTable& library) : formula_(library.column(kFormula)) {
        const Column& acc = library.column(kAccession);
        for (std::size_t r = 0; r < acc.size(); ++r) {
            if (!acc.empty_at(r))
                rows_[value_text(acc.at(r))].rows.push_back(r);
        }
    }

    bool has(const std::string& accession) const { return rows_.count(accession) != 0; }

    const std::vector<std::size_t>& run(const std::string& accession) {
        Entry& e = rows_.at(accession);
        if (!e.sorted) {
            std::stable_sort(e.rows.begin(), e.rows.end(), [this](std::size_t a, std::size_t b) {
                return formula_less(formula_.at(a), formula_.at(b));
            });
            e.sorted = true;
        }
        return e.rows;
    }

  private:
    struct Entry {
        std::vector<std::size_t> rows;
        bool sorted = false;
    };
    const Column& formula_;
    std::unordered_map<std::string, Entry> rows_;
};

// The library as the run uses it: its rows with an m/z, with "PK$PEAK_int_rel" derived from
// "PK$PEAK_rel_int" when it lacks one (as the text-record builder's --add-int-rel derives it).
DataTable prepared_library(const DataTable& kept) {
    if (kept.has(kPeakIntRel))
        return kept;
    return library::text::add_relative_intensity(kept);
}

void check_library(const DataTable& library) {
    for (const char* column : {kAccession, kFormula, kPeakMz}) {
        if (!library.has(column))
            throw MethodError(kLibraryTitle,
                              std::string("The library in use has no column \"") + column +
                                  "\".\nPlease select a library with the columns \"ACCESSION\", "
                                  "\"CH$FORMULA\", \"PK$PEAK_m/z\" and \"PK$PEAK_int_rel\".");
    }
    if (!library.has(kPeakIntRel) && !library.has(kPeakRelInt))
        throw MethodError(kLibraryTitle,
                          "The library in use has neither a \"PK$PEAK_int_rel\" nor a "
                          "\"PK$PEAK_rel_int\" column, so its fragments have no relative "
                          "intensity.\nPlease select a library that has one of them.");
}

void check_result_columns(const DataTable& masterview) {
    std::vector<std::string> missing;
    for (const char* column :
         {kResultName, kResultFormula, kResultAdduct, kResultMass, kResultRt}) {
        if (!masterview.has(column))
            missing.push_back(std::string("\"") + column + "\"");
    }
    if (missing.empty())
        return;
    std::string list = missing.front();
    for (std::size_t i = 1; i < missing.size(); ++i)
        list += (i + 1 == missing.size() ? " and " : ", ") + missing[i];
    throw MethodError(kResultTitle,
                      std::string("The MasterView result has no ") +
                          (missing.size() == 1 ? "column " : "columns ") + list +
                          ".\nPlease import the result file that MasterView exported; it holds the "
                          "columns \"Name\", \"Formula\", \"Adduct\", \"Extraction Mass (Da)\" and "
                          "\"Found At RT (min)\".");
}

// The parents of the result rows whose Name is an accession of the library, in the order in which
// each first occurs in the result. Rows without a mass or a retention time are counted in
// `skipped` and give no parent.
std::vector<Parent> find_parents(const DataTable& masterview, const FragmentIndex& index,
                                 std::size_t& skipped, const Progress& report) {
    const Column& names = masterview.column(kResultName);
    const Column& formulas = masterview.column(kResultFormula);
    const Column& adducts = masterview.column(kResultAdduct);
    const Column& masses = masterview.column(kResultMass);
    const Column& rts = masterview.column(kResultRt);

    // The shared names in order of first occurrence, each with its rows.
    std::vector<std::string> shared;
    std::unordered_map<std::string, std::vector<std::size_t>> rows_of;
    for (std::size_t r = 0; r < names.size(); ++r) {
        if (names.empty_at(r))
            continue;
        std::string name = value_text(names.at(r));
        if (!index.has(name))
            continue;
        auto [it, fresh] = rows_of.try_emplace(name);
        if (fresh)
            shared.push_back(name);
        it->second.push_back(r);
    }
    if (shared.empty())
        throw MethodError(
            kResultTitle,
            "No \"Name\" of the MasterView result is an \"ACCESSION\" of the library in "
            "use.\nPlease import the MasterView result of the MasterView method made "
            "from this library, or select that library.");

    report(0);
    std::vector<Parent> parents;
    std::unordered_set<std::string> seen;
    const long long n = static_cast<long long>(shared.size());
    for (long long k = 0; k < n; ++k) {
        const std::string& name = shared[static_cast<std::size_t>(k)];
        for (std::size_t r : rows_of[name]) {
            const std::optional<double> mass = result_number(masses, r, kResultMass);
            const std::optional<double> rt = result_number(rts, r, kResultRt);
            if (!mass || !rt) {
                ++skipped;
                continue;
            }
            if (name.find('+') != std::string::npos)
                throw MethodError(
                    kLibraryTitle,
                    "The accession \"" + name +
                        "\" holds a \"+\". A parent is named by its accession, \"+\" "
                        "and its adduct, and later steps split that name at its first "
                        "\"+\", so this accession would be cut.\nPlease remove the "
                        "\"+\" from this accession in the library, or leave this "
                        "entry out of the MasterView result.");
            Parent p;
            p.accession = name;
            p.formula = value_text(formulas.at(r));
            p.adduct = adducts.empty_at(r) ? std::string("M") : value_text(adducts.at(r));
            p.mass = *mass;
            p.rt = *rt;
            p.first_row = r;
            std::string key = p.accession;
            for (const std::string* part : {&p.formula, &p.adduct}) {
                key += '\0';
                key += *part;
            }
            key += '\0' + number_text(p.mass) + '\0' + number_text(p.rt);
            if (seen.insert(std::move(key)).second)
                parents.push_back(std::move(p));
        }
        report(progress_step(k + 1, n));
    }
    std::stable_sort(parents.begin(), parents.end(),
                     [](const Parent& a, const Parent& b) { return a.first_row < b.first_row; });
    return parents;
}

// The method table of the rows at `order`, in that order. Columns of one constant text are one
// shared column.
DataTable method_table(const std::vector<MethodRow>& rows, const std::vector<std::size_t>& order) {
    const std::size_t n = order.size();
    std::vector<double> end(n), start(n);
    ColumnBuilder rt, experiment, group, name, int_rel;
    for (ColumnBuilder* b : {&rt, &experiment, &group, &name, &int_rel})
        b->reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const MethodRow& row = rows[order[i]];
        end[i] = row.window.upper;
        start[i] = row.window.lower;
        rt.push(row.expected_rt);
        experiment.push(row.experiment);
        group.push(row.group_name);
        name.push(row.name);
        int_rel.push(row.int_rel);
    }
    std::unordered_map<std::string, std::shared_ptr<const Column>> constant_columns;
    const auto empty = std::make_shared<const Column>(Column::filled(n, Value{}));
    DataTable t;
    for (const std::string& column : kMethodColumns) {
        auto constant = std::find_if(kConstants.begin(), kConstants.end(),
                                     [&](const auto& c) { return c.first == column; });
        std::shared_ptr<const Column> c;
        if (constant != kConstants.end()) {
            auto& shared = constant_columns[constant->second];
            if (!shared)
                shared = std::make_shared<const Column>(Column::filled(n, Value(constant->second)));
            c = shared;
        } else if (column == "End Mass") {
            c = std::make_shared<const Column>(Column::floats(std::move(end)));
        } else if (column == "Start Mass") {
            c = std::make_shared<const Column>(Column::floats(std::move(start)));
        } else if (column == "Expected RT") {
            c = std::make_shared<const Column>(rt.texts());
        } else if (column == "Experiment") {
            c = std::make_shared<const Column>(experiment.texts());
        } else if (column == "GroupName") {
            c = std::make_shared<const Column>(group.texts());
        } else if (column == "Name") {
            c = std::make_shared<const Column>(name.texts());
        } else if (column == kPeakIntRel) {
            c = std::make_shared<const Column>(int_rel.texts());
        } else {
            c = empty;
        }
        t.set_column_shared(column, std::move(c));
    }
    return t;
}

}  // namespace

bool any_placeholder(const EntryTexts& e) {
    const std::string* texts[] = {&e.shift, &e.min_mz, &e.max_mz, &e.window};
    for (std::size_t i = 0; i < kEntries.size(); ++i) {
        if (*texts[i] == kEntries[i].placeholder)
            return true;
    }
    return false;
}

Settings read_settings(const EntryTexts& e) {
    Settings s;
    s.shift = read_entry(e.shift, kEntries[0]);
    s.min_mz = read_entry(e.min_mz, kEntries[1]);
    s.max_mz = read_entry(e.max_mz, kEntries[2]);
    s.window = read_entry(e.window, kEntries[3]);
    if (!(s.window > 0))
        throw MethodError(kParametersTitle,
                          "The entry \"SWATH Window\" holds \"" + e.window +
                              "\"; the width of a SWATH window must be above 0.\nPlease, enter the "
                              "width of one SWATH window in m/z.");
    return s;
}

Window extraction_window(double x, double shift) {
    const double part = shift / 1e6;
    return Window{x + part * x, x - part * x};
}

std::string window_experiment(double mass, double min_mz, double window) {
    const double e = (mass - min_mz) / window;
    const double number = std::trunc(e - std::floor(e) == 0 ? e + 1 : e + 2);
    if (number == 0)
        return "0";  // never "-0"
    if (std::fabs(number) < 9.0e18)
        return std::to_string(static_cast<std::int64_t>(number));
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, number, std::chars_format::fixed, 0);
    return std::string(buf, res.ptr);
}

void check_range(const Settings& s) {
    const double r = (s.max_mz - s.min_mz) / s.window;
    if (r - std::floor(r) != 0)
        throw MethodError(kRangeTitle, kRangeText, MethodError::Box::Error);
}

Result build_method(const DataTable& library, const DataTable& masterview, const Settings& s,
                    const Progress& progress) {
    auto report = [&progress](int v) {
        if (progress)
            progress(v);
    };
    check_result_columns(masterview);
    check_range(s);
    check_library(library);

    // Library preparation. The library in use loses its rows without m/z (the caller puts that
    // table in its place once the whole run has passed); the run works on that table.
    Result result;
    result.library = drop_empty_rows(library, kPeakMz);
    result.library_rows_removed = library.rows() - result.library.rows();
    const DataTable prepared = prepared_library(result.library);
    FragmentIndex index(prepared);
    report(30);

    const std::vector<Parent> parents =
        find_parents(masterview, index, result.skipped_rows, report);
    if (parents.empty())
        throw MethodError(
            kResultTitle,
            "No row of the MasterView result whose \"Name\" is in the library has both "
            "an \"Extraction Mass (Da)\" and a \"Found At RT (min)\" (" +
                std::to_string(result.skipped_rows) +
                " rows lack one), so no parent was found.\nPlease import a MasterView "
                "result in which MasterView found its targets.");

    // Survey and window parent rows, in parent order.
    std::vector<MethodRow> rows;
    rows.reserve(parents.size() * 2);
    std::unordered_map<std::string, std::string> experiment_of;  // P -> its first window row's
    std::vector<std::string> expected_rt(parents.size());
    const long long n = static_cast<long long>(parents.size());
    report(0);
    for (long long k = 0; k < n; ++k) {
        const Parent& p = parents[static_cast<std::size_t>(k)];
        const std::string label = p.label();
        const Window w = extraction_window(p.mass, s.shift);
        const std::string rt = number_text(p.rt);
        const std::string experiment = window_experiment(p.mass, s.min_mz, s.window);
        rows.push_back({w, rt, "1", label + "_A", label, Value(std::string("A_P"))});
        rows.push_back({w, rt, experiment, label, label + "_B", Value(std::string("AA_P"))});
        experiment_of.try_emplace(label, experiment);
        expected_rt[static_cast<std::size_t>(k)] = rt;
        report(progress_step(k + 1, n));
    }

    // Fragment rows: one per row of the entry's fragment run, the first of each m/z.
    const Column& mz = prepared.column(kPeakMz);
    const Column& int_rel = prepared.column(kPeakIntRel);
    report(0);
    for (long long k = 0; k < n; ++k) {
        const Parent& p = parents[static_cast<std::size_t>(k)];
        const std::string label = p.label();
        const std::string& experiment = experiment_of.at(label);
        std::unordered_set<std::string> names;
        for (std::size_t r : index.run(p.accession)) {
            const Value cell = mz.at(r);
            const std::optional<Value> v = number_value(cell);
            if (!v)
                throw MethodError(kLibraryTitle,
                                  "The library in use holds \"" + value_text(cell) +
                                      "\" in \"PK$PEAK_m/z\" for the accession \"" + p.accession +
                                      "\", which is not a number.\nPlease correct that row of the "
                                      "library, or select another library.");
            std::string mz_text = value_text(*v);
            if (!names.insert(mz_text).second)
                continue;
            rows.push_back({extraction_window(*as_double(*v), s.shift),
                            expected_rt[static_cast<std::size_t>(k)], experiment, label,
                            label + mz_text, int_rel.at(r)});
        }
        report(progress_step(k + 1, n));
    }
    report(70);

    // Rows whose "End Mass" lies within [L, U] (only "End Mass" is tested, for every kind of
    // row), stably sorted by GroupName descending, text in character-code order (UTF-8 bytes
    // compare in code point order). The table is built once, from the rows that remain.
    std::vector<std::size_t> order;
    order.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double end = rows[i].window.upper;
        if (end >= s.min_mz && end <= s.max_mz)
            order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&rows](std::size_t a, std::size_t b) {
        return rows[b].group_name < rows[a].group_name;
    });
    result.method = method_table(rows, order);
    return result;
}

DataTable multiquant_table(const DataTable& method) {
    return drop_columns(method, {kPeakIntRel});
}

void write_method_files(const DataTable& method, const std::string& folder) {
    if (folder.empty())
        throw MethodError(kWriteTitle,
                          "There is no output folder to write the method files into.\nPlease start "
                          "KELVA again and choose the output folder.");
    const std::string filtration_path = folder + "/" + kFiltrationFile;
    const std::string method_path = folder + "/" + kMethodFile;
    const DataTable multiquant = multiquant_table(method);
    try {
        // The companion file is whole in its temporary file before "MultiQuant.txt" is written,
        // and takes its place right after it: a write that fails in either file replaces
        // neither.
        write_atomically(filtration_path, [&](const std::string& tmp) {
            write_csv(method, tmp, '\t');
            write_csv(multiquant, method_path, '\t');
        });
    } catch (const std::exception& e) {
        throw MethodError(
            kWriteTitle, std::string("The method files could not be written.\n") + e.what() +
                             "\nPlease check that the output folder exists and can be written to.");
    }
}

std::string skipped_rows_line(std::size_t skipped) {
    if (skipped == 0)
        return {};
    return ">>> " + std::to_string(skipped) + (skipped == 1 ? " row" : " rows") +
           " of the MasterView result without \"Extraction Mass (Da)\" or \"Found At RT (min)\" " +
           (skipped == 1 ? "was" : "were") + " skipped\n";
}

}  // namespace kelva::methods::multiquant
