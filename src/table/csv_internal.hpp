// The CSV reader with its parallel reading laid open (not part of the table interface).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "table/data_table.hpp"
#include "table/row_progress.hpp"

namespace kelva::csv_detail {

// When a text is read in parallel: from 2 * min_part bytes of rows on, it is cut into
// stretches of at least min_part bytes, one a thread, at most max_parts of them (0: as many as
// the hardware runs at once, at most 8).
struct ParallelLimits {
    std::size_t min_part = std::size_t{8} << 20;
    std::size_t max_parts = 0;
};

// parse_csv with the given limits. `parts_read`, when given, receives how many stretches the
// rows were read in (1 when read in one go, also when a cut turned out to lie inside a quoted
// field and the text was read again in one go).
DataTable parse_csv_parts(std::string_view text, char sep, const std::string& name,
                          const ParallelLimits& limits, std::size_t* parts_read = nullptr,
                          const RowProgress& progress = {});

}  // namespace kelva::csv_detail
