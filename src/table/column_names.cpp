/*
 * Builds header names: a placeholder for a blank cell, and a renaming pass that gives repeated
 * names numbered suffixes.
 */
#include "table/column_names.hpp"

#include <unordered_map>

namespace kelva {

std::string unnamed_column(std::size_t index) {
    return "Unnamed: " + std::to_string(index);
}

void make_names_unique(std::vector<std::string>& names) {
    std::unordered_map<std::string, std::size_t> counts;
    for (std::string& name : names) {
        std::string col = name;
        std::size_t cur = counts[col];
        // Example: a, a.1, a gives a, a.1, a.1.1, because the third's a.1 is taken.
        while (cur > 0) {
            counts[col] = cur + 1;
            col = col + "." + std::to_string(cur);
            cur = counts[col];
        }
        counts[col] = cur + 1;
        name = std::move(col);
    }
}

}  // namespace kelva
