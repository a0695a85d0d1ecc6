/*
 * Builds the annotation table from a Final Result workbook. Each distinct metabolite ID is split
 * at its first '+' into accession and adduct, and HMDB looks the accession up through a PageSource
 * for its name, formula and locations. The rows made from these are then inner-joined on the whole
 * ID to every Final Result row's three averages, and the join key is dropped. write_annotation
 * writes the result as comma-separated CSV.
 */
#include "filtration/annotation.hpp"

#include <unordered_set>

#include "table/csv.hpp"
#include "table/number_text.hpp"
#include "table/ops.hpp"
#include "table/workbook.hpp"

namespace kelva::hmdb {

// The columns annotate requires of the Final Result; the first holds the IDs and the other three
// the averages.
const std::vector<std::string> kFinalResultColumns{"Metabolite ID", "avr_RT_sample",
                                                   "avr_width_sample", "avr_high_sample"};
// The output's columns in order: the first five come from the lookup rows, the last three from the
// joined averages.
const std::vector<std::string> kColumns{"Metabolite ID",    "Adduct",         "Name",
                                        "Formula",          "Location",       "avr_RT_sample",
                                        "avr_width_sample", "avr_high_sample"};

namespace {

// The join key: the whole metabolite ID on both sides. Dropped again after the join; a name no
// workbook header produces.
constexpr const char* kWholeId = "\x1f whole metabolite ID";

void check_columns(const DataTable& final_result) {
    for (const std::string& name : kFinalResultColumns)
        if (!final_result.has(name))
            throw TableError("The Final Result has no \"" + name + "\" column.");
}

}  // namespace

SplitId split_id(std::string_view id) {
    // Only the first '+' splits: "HMDB0000122+H" gives "HMDB0000122" and "H", and "A+B+C" gives
    // "A" and "B+C"; an ID with no '+' gets an empty adduct.
    const std::size_t plus = id.find('+');
    if (plus == std::string_view::npos)
        return {std::string(id), {}};
    return {std::string(id.substr(0, plus)), std::string(id.substr(plus + 1))};
}

DataTable read_final_result(const std::string& path) {
    return read_workbook(path);
}

std::vector<std::string> distinct_ids(const DataTable& final_result) {
    const Column& ids = final_result.column(kFinalResultColumns[0]);
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    // Empty cells are skipped, and the order of first occurrence is kept. IDs are compared by
    // their text from value_text, so cells that read the same count once.
    for (std::size_t r = 0; r < ids.size(); ++r) {
        if (ids.empty_at(r))
            continue;
        std::string id = value_text(ids.at(r));
        if (seen.insert(id).second)
            out.push_back(std::move(id));
    }
    return out;
}

DataTable annotate(const DataTable& final_result, PageSource& source,
                   const LookupProgress& progress) {
    check_columns(final_result);
    const std::vector<std::string> ids = distinct_ids(final_result);

    // The annotation rows, one per distinct ID, collected column by column.
    std::vector<Value> whole, accession, adduct, name, formula, location;
    for (auto* c : {&whole, &accession, &adduct, &name, &formula, &location})
        c->reserve(ids.size());
    for (std::size_t k = 0; k < ids.size(); ++k) {
        // progress gets the 1-based position and the total before each lookup, for example 1 of 3
        // through 3 of 3.
        if (progress)
            progress(k + 1, ids.size());
        SplitId split = split_id(ids[k]);
        // There is one lookup per distinct ID, so an ID repeated over many rows is fetched once.
        Metabolite m = HMDB(source, split.accession);
        whole.emplace_back(ids[k]);
        accession.emplace_back(std::move(split.accession));
        adduct.emplace_back(std::move(split.adduct));
        name.emplace_back(std::move(m.name));
        formula.emplace_back(std::move(m.formula));
        location.emplace_back(std::move(m.locations));
    }
    const DataTable rows = DataTable::from_columns(
        {kWholeId, kColumns[0], kColumns[1], kColumns[2], kColumns[3], kColumns[4]},
        {Column::texts(std::move(whole)), Column::texts(std::move(accession)),
         Column::texts(std::move(adduct)), Column::texts(std::move(name)),
         Column::texts(std::move(formula)), Column::texts(std::move(location))});

    // The three averages of every Final Result row, keyed by the row's whole ID.
    DataTable averages = select_columns(
        final_result, {kFinalResultColumns[1], kFinalResultColumns[2], kFinalResultColumns[3]});
    const Column& id_column = final_result.column(kFinalResultColumns[0]);
    std::vector<Value> keys;
    keys.reserve(id_column.size());
    // The keys come from the same value_text as distinct_ids, so they match the lookup rows' whole
    // IDs; an empty cell gets an empty value.
    for (std::size_t r = 0; r < id_column.size(); ++r) {
        if (id_column.empty_at(r))
            keys.emplace_back(std::monostate{});
        else
            keys.emplace_back(value_text(id_column.at(r)));
    }
    averages.insert_column(0, kWholeId, Column::texts(std::move(keys)));

    // The key is the whole ID and not the accession, so IDs that differ only in their adduct keep
    // their own averages.
    DataTable joined = inner_join(rows, averages, kWholeId);
    // The helper key is dropped again, leaving exactly the kColumns.
    joined.remove_column(kWholeId);
    return joined;
}

void write_annotation(const DataTable& table, const std::string& path) {
    write_csv(table, path, ',');
}

}  // namespace kelva::hmdb
