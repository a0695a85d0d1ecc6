// The text of a spreadsheet text item (<si> of the shared strings, <is> of an inline-string
// cell): the <t> elements of its runs, without those of phonetic readings (<rPh>).
#pragma once

#include <cstddef>
#include <string_view>

#include "table/utf8.hpp"

namespace kelva::workbook_detail {

// The length of a cell's text counted while it streams in, before its "_xHHHH_" escapes are
// undone. An escape (7 characters, each pair of escapes needing 2 underscores of its own) stands
// for one character, and no character takes more than 7 bytes of raw text, so the text is
// surely too long once its raw length, less 6 for every possible escape, passes the bound, or
// once its bytes pass 7 times the bound. What this cannot settle is checked on the decoded text
// by fits_cell.
class CellTextBound {
  public:
    // Counts n more bytes of raw text; false once the text is surely longer than a cell holds.
    bool add(const char* s, std::size_t n) {
        bytes_ += n;
        for (std::size_t i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if ((c & 0xC0) != 0x80)
                units_ += c >= 0xF0 ? 2 : 1;  // a 4-byte sequence is two UTF-16 units
            if (c == '_')
                ++underscores_;
        }
        const std::size_t escapes = underscores_ / 2;
        const std::size_t least = units_ > 6 * escapes ? units_ - 6 * escapes : 0;
        return least <= kMaxCellText && bytes_ <= 7 * kMaxCellText;
    }
    void reset() { *this = CellTextBound{}; }

  private:
    std::size_t bytes_ = 0, units_ = 0, underscores_ = 0;
};

class RunText {
  public:
    // An element starts or ends; `in_item` tells whether the item (si or is) is open.
    void start(std::string_view name, bool in_item) {
        if (name == "rPh") {
            ++rph_;
        } else if (name == "t" && in_item && rph_ == 0) {
            in_t_ = true;
        }
    }
    void end(std::string_view name) {
        if (name == "rPh") {
            if (rph_ > 0)
                --rph_;
        } else if (name == "t") {
            in_t_ = false;
        }
    }
    // Whether text now belongs to the item.
    bool in_text() const { return in_t_; }
    void reset() { *this = RunText{}; }

  private:
    bool in_t_ = false;
    int rph_ = 0;
};

}  // namespace kelva::workbook_detail
