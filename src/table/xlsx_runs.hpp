// The text of a spreadsheet text item (<si> of the shared strings, <is> of an inline-string
// cell): the <t> elements of its runs, without those of phonetic readings (<rPh>).
#pragma once

#include <string_view>

namespace kelva::workbook_detail {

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
