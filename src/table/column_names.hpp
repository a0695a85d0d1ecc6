// Column names as the readers make them from a header row.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kelva {

// The name of a header cell without text: "Unnamed: N", N its column counted from 0.
std::string unnamed_column(std::size_t index);

// Repeated names keep their columns apart: the second "a" becomes "a.1", the third "a.2"; a
// generated name that is itself taken moves on to the next number.
void make_names_unique(std::vector<std::string>& names);

}  // namespace kelva
