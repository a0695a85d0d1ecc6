// Fuzz target: the CSV / tab-separated reader on arbitrary text. Any input must give a table or
// a TableError. The first byte picks the separator.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "table/csv.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const char sep = (data[0] & 1) ? '\t' : ',';
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        kelva::DataTable t = kelva::parse_csv(text, sep, "fuzz.csv");
        for (std::size_t c = 0; c < t.cols(); ++c) {
            const kelva::Column& col = t.column(c);
            if (col.size() != t.rows())
                __builtin_trap();
            for (std::size_t r = 0; r < col.size(); ++r)
                (void)col.at(r);
        }
        // What was read must be writable and read back to the same shape.
        std::string again = kelva::format_csv(t, sep);
        kelva::DataTable u = kelva::parse_csv(again, sep, "again.csv");
        if (u.cols() != t.cols() || (t.cols() > 0 && u.rows() != t.rows()))
            __builtin_trap();
    } catch (const kelva::TableError&) {
    }
    return 0;
}
