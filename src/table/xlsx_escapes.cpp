/*
 * Decodes the "_xHHHH_" escapes of spreadsheet text into UTF-8. escape_at reads one escape made of
 * four hex digits, and unescape_xstring joins a high and low surrogate pair into one code point
 * before append_utf8 writes it.
 */
#include "table/xlsx_escapes.hpp"

#include <cstdint>

#include "table/utf8.hpp"

namespace kelva::workbook_detail {

namespace {

// The value of "_xHHHH_" at s[i], or -1.
int escape_at(const std::string& s, std::size_t i) {
    // An escape takes seven characters (underscore, x, four hex digits, underscore), and checking
    // the size first keeps every index below in range.
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_')
        return -1;
    int v = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        char c = s[k];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

}  // namespace

std::string& unescape_xstring(std::string& s) {
    // Without any "_x" no escape can occur, so the string is returned untouched and nothing is
    // copied.
    if (s.find("_x") == std::string::npos)
        return s;
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        int v = escape_at(s, i);
        if (v < 0) {
            out.push_back(s[i++]);
            continue;
        }
        std::uint32_t cp = std::uint32_t(v);
        i += 7;
        if (cp >= 0xD800 && cp < 0xDC00) {
            int lo = escape_at(s, i);
            if (lo >= 0xDC00 && lo < 0xE000) {
                // Example: "_xD83D__xDE00_" gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600 and
                // consumes 14 characters.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (std::uint32_t(lo) - 0xDC00);
                i += 7;
            } else {
                cp = 0xFFFD;
            }
        } else if (cp >= 0xDC00 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        append_utf8(out, cp);
    }
    s.swap(out);
    return s;
}

}  // namespace kelva::workbook_detail
