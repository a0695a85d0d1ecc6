// Small Filtration methods for the filter tests: one row per transition with the columns the
// filter reads, an "index" column in front as the Filtration method has, and a "Name".
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "table/data_table.hpp"

namespace kelva::test::filter {

inline constexpr double E = std::numeric_limits<double>::quiet_NaN();  // empty cell
inline constexpr double Inf = std::numeric_limits<double>::infinity();

struct Row {
    const char* id;  // nullptr = empty "Metabolite ID"
    const char* level;
    double rt, width, ratio;
};

inline DataTable method_table(const std::vector<Row>& rows) {
    std::vector<Value> index, ids, names, levels;
    std::vector<double> rt, width, ratio;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        index.emplace_back(std::to_string(100 + i));  // text, as in the Filtration method
        ids.push_back(r.id ? Value(std::string(r.id)) : Value());
        names.emplace_back("T" + std::to_string(i));
        levels.emplace_back(std::string(r.level));
        rt.push_back(r.rt);
        width.push_back(r.width);
        ratio.push_back(r.ratio);
    }
    return DataTable::from_columns(
        {"index", "Metabolite ID", "Name", "Transition level (Sympol)", "avr_RT_sample",
         "avr_width_sample", "Ratio"},
        {Column::texts(index), Column::texts(ids), Column::texts(names), Column::texts(levels),
         Column::floats(rt), Column::floats(width), Column::floats(ratio)});
}

// The integers of a column (the position column of a result).
inline std::vector<std::int64_t> ints_of(const DataTable& t, const std::string& name) {
    std::vector<std::int64_t> out;
    for (std::size_t r = 0; r < t.rows(); ++r) {
        const Value v = t.cell(r, name);
        if (const auto* i = std::get_if<std::int64_t>(&v))
            out.push_back(*i);
        else
            out.push_back(-1);
    }
    return out;
}

}  // namespace kelva::test::filter
