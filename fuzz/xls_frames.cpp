// Fuzz target: the decoder of the cell stream that kelva-xls-reader writes, on arbitrary bytes.
// Those bytes come from a process that a crafted .xls file may have fooled, so any input must
// give a table or a TableError; nothing else (crash, leak, other exception, runaway memory) is
// acceptable.
//
// Inputs that do not begin with the stream's header are mostly refused at once: an input whose
// first byte is '#' gets the header put in its place, so that the mutations reach the frames.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "table/workbook_internal.hpp"
#include "table/xls_frames.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Small bounds so that a few fuzzed bytes cannot ask for gigabytes legitimately.
    auto limits = kelva::workbook_detail::read_limits();
    limits.max_cells = std::uint64_t(1) << 20;
    kelva::workbook_detail::set_read_limits(limits);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!bytes.empty() && bytes[0] == '#')
        bytes.replace(0, 1, kelva::xls_frames::header());
    try {
        const kelva::DataTable t = kelva::xls_frames::decode(bytes, "fuzz.xls");
        // Touch every cell, so that a malformed table shows up here.
        for (std::size_t c = 0; c < t.cols(); ++c) {
            const kelva::Column& col = t.column(c);
            if (col.size() != t.rows())
                __builtin_trap();
            for (std::size_t r = 0; r < col.size(); ++r)
                (void)col.at(r);
        }
    } catch (const kelva::TableError&) {
    }
    return 0;
}
