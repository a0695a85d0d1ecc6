// UTF-8 checks shared by the readers and writers: what counts as well-formed is the Unicode
// definition (no overlong forms, no surrogates, nothing beyond U+10FFFF).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelva {

// Byte length (1 to 4) of the well-formed UTF-8 sequence that starts at s[i], or 0 if the bytes
// there do not form one (i < s.size()). When reach is given it receives how many bytes from i
// fit the sequence the first byte announces: 1 for a byte that starts no sequence, otherwise
// the first byte and the continuation bytes that fitted before the sequence broke off (the
// whole length when it is well-formed).
inline std::size_t utf8_length(std::string_view s, std::size_t i, std::size_t* reach = nullptr) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c < 0x80) {
        len = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c == 0xE0) {
        len = 3;
        lo = 0xA0;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
        len = 3;
    } else if (c == 0xED) {
        len = 3;
        hi = 0x9F;
    } else if (c == 0xF0) {
        len = 4;
        lo = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
        len = 4;
    } else if (c == 0xF4) {
        len = 4;
        hi = 0x8F;
    } else {
        if (reach)
            *reach = 1;
        return 0;
    }
    std::size_t k = 1;
    for (; k < len; ++k) {
        const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (i + k >= s.size() || b(i + k) < l || b(i + k) > h)
            break;
    }
    if (reach)
        *reach = k;
    return k == len ? len : 0;
}

// Code point of the well-formed sequence of len bytes (from utf8_length) at s[i].
inline char32_t utf8_code_point(std::string_view s, std::size_t i, std::size_t len) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    if (len == 1)
        return b(i);
    char32_t cp = b(i) & (0xFFu >> (len + 1));
    for (std::size_t k = 1; k < len; ++k)
        cp = (cp << 6) | (b(i + k) & 0x3Fu);
    return cp;
}

// Appends the UTF-8 form of a code point (at most U+10FFFF).
inline void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// The most characters (UTF-16 code units, as spreadsheets count them) one cell may hold, in a
// workbook as in a CSV file.
inline constexpr std::size_t kMaxCellText = 32767;

// Whether a UTF-8 text fits in one cell.
inline bool fits_cell(std::string_view s) {
    if (s.size() <= kMaxCellText)
        return true;
    std::size_t units = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80)
            units += c >= 0xF0 ? 2 : 1;  // a 4-byte sequence is two UTF-16 units
    }
    return units <= kMaxCellText;
}

// Offset of the first byte that does not belong to a well-formed UTF-8 sequence, or npos.
std::size_t invalid_utf8_at(std::string_view s);

}  // namespace kelva
