// The text of a number, independent of the process locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "table/data_table.hpp"

namespace kelva {

// Shortest text that reads back to the same double; fixed notation for decimal exponents
// -4 <= e < 16 with ".0" on whole values (20.0, 0.0001), otherwise d.ddde+XX (1e-05, 1.5e+16).
// inf / -inf for infinities; the empty text for NaN.
std::string number_text(double v);
std::string number_text(std::int64_t v);
// The text of a cell as a writer writes it (empty cell -> "").
std::string value_text(const Value& v);

// Reads a whole text as a number the way the readers and numeric coercion do: optional sign,
// decimal digits with an optional point, optional exponent; surrounding blanks allowed; also
// inf/-inf. Integers that fit in 64 bits come back as int64. Anything else: nullopt.
std::optional<Value> parse_number(std::string_view text);

// Allocation-free forms of the above for the readers and writers.
enum class NumberKind { None, Integer, Float };
// Where the readers differ. The defaults are those of parse_number (CSV fields, numeric
// coercion): "nan" is not a number, and a number beyond the range of a double reads as an
// infinity (1e400) or zero (1e-400). A workbook number cell takes "nan" in any case, with a
// sign or a payload ("nan(1)"), as a NaN, and refuses numbers out of range.
struct NumberRules {
    bool nan = false;
    bool out_of_range = true;
};
inline constexpr NumberRules kWorkbookNumberRules{.nan = true, .out_of_range = false};
// Same rules as parse_number unless `rules` says otherwise; the result lands in `i` (Integer) or
// `d` (Float).
NumberKind parse_number_to(std::string_view text, std::int64_t& i, double& d,
                           NumberRules rules = {});
// Appends number_text(v) to out.
void append_number_text(std::string& out, double v);
void append_number_text(std::string& out, std::int64_t v);

}  // namespace kelva
