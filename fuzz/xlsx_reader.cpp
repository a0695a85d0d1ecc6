// Fuzz target: the workbook reader on arbitrary bytes. Any input must give a table or a
// TableError; nothing else (crash, leak, other exception, runaway memory) is acceptable.
//
// An input that starts with a NUL byte skips the zip container (whose checksums stop most
// mutations early): the rest is "shared-string XML NUL sheet XML", read as one sheet.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "table/workbook.hpp"
#include "table/workbook_internal.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Small bounds so that a few fuzzed bytes cannot ask for gigabytes legitimately.
    kelva::workbook_detail::set_read_limits({std::uint64_t(1) << 20, std::uint64_t(1) << 16});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        kelva::DataTable t;
        if (!bytes.empty() && bytes[0] == '\0') {
            bytes.remove_prefix(1);
            auto split = bytes.find('\0');
            std::string_view sst =
                split == std::string_view::npos ? std::string_view() : bytes.substr(0, split);
            std::string_view sheet =
                split == std::string_view::npos ? bytes : bytes.substr(split + 1);
            t = kelva::workbook_detail::parse_sheet_xml(sheet, sst, "fuzz.xlsx");
        } else if (bytes.substr(0, 4) == "\xD0\xCF\x11\xE0") {
            // Legacy .xls goes to the helper program kelva-xls-reader, a process of its own: not
            // fuzzed here (its output's decoder has a target of its own, xls_frames).
            return 0;
        } else {
            t = kelva::read_workbook_bytes(bytes, "fuzz.xlsx");
        }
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
