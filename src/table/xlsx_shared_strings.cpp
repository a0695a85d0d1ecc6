/*
 * Collects the shared-string table while it streams. Each <si> starts a fresh buffer and a fresh
 * length bound. Text counts only while RunText reports an open <t> outside <rPh>. At </si> the
 * buffer is unescaped, checked against the cell limit and appended, so an entry's index is its
 * position among the <si> elements.
 */
#include "table/xlsx_shared_strings.hpp"

#include "table/workbook_internal.hpp"
#include "table/xlsx_escapes.hpp"

namespace kelva::workbook_detail {

SharedStringsHandler::SharedStringsHandler(std::string file)
    : file_(std::move(file)), max_(read_limits().max_shared_strings) {}

void SharedStringsHandler::start(std::string_view name, const XML_Char**) {
    if (name == "si") {
        in_si_ = true;
        buf_.clear();
        bound_.reset();
    } else {
        runs_.start(name, in_si_);
    }
}

void SharedStringsHandler::end(std::string_view name) {
    if (name == "si") {
        // The count is checked before adding, so at most max_ entries are ever kept.
        if (strings.size() >= max_)
            fail_reading(file_, "its shared-string table is too large to be read");
        unescape_xstring(buf_);
        if (!fits_cell(buf_))
            fail_too_long();
        strings.push_back(std::move(buf_));
        buf_.clear();
        in_si_ = false;
    } else {
        runs_.end(name);
    }
}

void SharedStringsHandler::text(const char* s, std::size_t n) {
    if (runs_.in_text()) {
        // The streaming bound stops text that is surely too long before it piles up. fits_cell
        // then settles the rest on the unescaped text.
        if (!bound_.add(s, n))
            fail_too_long();
        buf_.append(s, n);
    }
}

void SharedStringsHandler::fail_too_long() const {
    fail_reading(file_, "shared string " + std::to_string(strings.size()) +
                            " holds more than 32,767 characters");
}

}  // namespace kelva::workbook_detail
