/*
 * Turns streamed worksheet XML into SheetBuilder cells. start and end dispatch on state flags.
 * Outside <sheetData> only <dimension> and <sheetData> matter. Inside it, <row> calls begin_row
 * and <c> resets the per-cell state. Within a cell, <v> text and <is> run text gather into v_ and
 * is_, each under its own CellTextBound. At </c> put_value chooses the value by the t attribute,
 * and </row> calls end_row. Row and column come from r attributes when present; otherwise each is
 * the previous one plus one.
 */
#include "table/xlsx_sheet.hpp"

#include <charconv>
#include <optional>

#include "table/number_text.hpp"
#include "table/workbook.hpp"
#include "table/xlsx_escapes.hpp"

namespace kelva::workbook_detail {

namespace {

std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::optional<std::uint64_t> parse_uint(std::string_view s) {
    s = trim(s);
    if (s.empty())
        return std::nullopt;
    std::uint64_t v = 0;
    // from_chars accepts neither a sign nor blanks, and the end check rejects trailing text such
    // as "12x". A value beyond 64 bits fails as out of range.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    return v;
}

// The row count of a dimension reference such as "A1:J5001" (the row of its last cell).
std::optional<std::uint64_t> dimension_rows(std::string_view ref) {
    auto colon = ref.find(':');
    std::string_view last = colon == std::string_view::npos ? ref : ref.substr(colon + 1);
    std::size_t i = 0;
    // Example: "A1:J5001" keeps "J5001", skips the letters and parses 5001. A bare "B3" gives 3.
    while (i < last.size() && !(last[i] >= '0' && last[i] <= '9'))
        ++i;
    return parse_uint(last.substr(i));
}

}  // namespace

void SheetHandler::start(std::string_view name, const XML_Char** atts) {
    if (!in_data_) {
        start_outside_data(name, atts);
    } else if (in_cell_) {
        start_in_cell(name);
    } else if (name == "c") {
        // A <c> outside any <row> is ignored.
        if (in_row_)
            start_cell(atts);
    } else if (name == "row") {
        start_row(atts);
    }
}

void SheetHandler::end(std::string_view name) {
    if (!in_data_)
        return;
    if (in_cell_) {
        end_in_cell(name);
    } else if (name == "row") {
        in_row_ = false;
        out_.end_row();
    } else if (name == "sheetData") {
        in_data_ = false;
    }
}

void SheetHandler::text(const char* s, std::size_t n) {
    // Text inside <v> comes first. Otherwise text counts only in a <t> of the open <is> that is
    // not inside <rPh>.
    if (in_v_) {
        if (!v_bound_.add(s, n))
            fail_too_long();
        v_.append(s, n);
    } else if (runs_.in_text()) {
        if (!is_bound_.add(s, n))
            fail_too_long();
        is_.append(s, n);
    }
}

void SheetHandler::fail_too_long() const {
    out_.fail("cell " + where() + " holds more than 32,767 characters");
}

void SheetHandler::put_text(std::string_view s) {
    if (!fits_cell(s))
        fail_too_long();
    out_.cell_text(col_, s);
}

void SheetHandler::start_outside_data(std::string_view name, const XML_Char** atts) {
    if (name == "sheetData") {
        in_data_ = true;
    } else if (name == "dimension") {
        // Room for the rows the dimension names is made at once (a hint only).
        if (const char* ref = attribute(atts, "ref")) {
            // A dimension beyond the row limit reserves nothing; it is only a hint.
            if (auto n = dimension_rows(ref); n && *n <= kMaxSheetRows)
                out_.expect_rows(std::size_t(*n));
        }
    }
}

void SheetHandler::start_in_cell(std::string_view name) {
    if (name == "c") {
        // A nested <c> would overwrite the open cell's state.
        out_.fail("the sheet is damaged: cell " + where() + " holds another cell");
    } else if (name == "v") {
        in_v_ = true;
        has_v_ = true;
    } else if (name == "is") {
        in_is_ = true;
        has_is_ = true;
    } else {
        // Other elements, such as <f> or the runs of <is>, go to RunText, which opens text only
        // for a <t> while <is> is open. That is why the text of <f> is never gathered.
        runs_.start(name, in_is_);
    }
}

void SheetHandler::end_in_cell(std::string_view name) {
    if (name == "c") {
        in_cell_ = false;
        put_value();
    } else if (name == "v") {
        in_v_ = false;
    } else if (name == "is") {
        in_is_ = false;
    } else {
        runs_.end(name);
    }
}

void SheetHandler::start_row(const XML_Char** atts) {
    // A row without r follows the previous row, and the first row is 0. The r attribute is
    // 1-based: r="5" gives 4, and a following row without r gives 5.
    std::uint64_t row = have_row_ ? std::uint64_t(row_) + 1 : 0;
    if (const char* r = attribute(atts, "r")) {
        auto n = parse_uint(r);
        if (!n || *n == 0)
            out_.fail("row number " + quoted(r) + " is not valid");
        row = *n - 1;
    }
    // The check comes before narrowing to 32 bits.
    if (row >= kMaxSheetRows)
        out_.fail("row " + std::to_string(row + 1) + " is beyond the last row of a sheet");
    row_ = std::uint32_t(row);
    have_row_ = true;
    in_row_ = true;
    // Columns restart at the first column in each row, so a cell without r opening a row lands in
    // column 0.
    next_col_ = 0;
    out_.begin_row(row_);
}

void SheetHandler::start_cell(const XML_Char** atts) {
    in_cell_ = true;
    has_v_ = has_is_ = in_v_ = in_is_ = false;
    runs_.reset();
    v_bound_.reset();
    is_bound_.reset();
    v_.clear();
    is_.clear();
    col_ = next_col_;
    const char* ref = nullptr;
    const char* type = nullptr;
    for (int i = 0; atts[i]; i += 2) {
        const std::string_view n = local_name(atts[i]);
        // Only the unprefixed r and t count.
        if (n == "r" && !ref && atts[i] == n.data()) {
            ref = atts[i + 1];
        } else if (n == "t" && !type && atts[i] == n.data()) {
            type = atts[i + 1];
        }
    }
    if (ref)
        col_ = parse_ref(ref);
    // With r the column was already bounded in parse_ref. Without r, next_col_ can step past the
    // last column, so it is checked here.
    if (col_ >= kMaxSheetColumns)
        out_.fail("cell " + where() + " is beyond the last column of a sheet");
    next_col_ = col_ + 1;
    const std::string_view t = type ? type : "n";
    type_ = t == "s"           ? Type::Shared
            : t == "n"         ? Type::Number
            : t == "inlineStr" ? Type::InlineStr
            : t == "b"         ? Type::Bool
            : t == "e"         ? Type::Error
                               : Type::Other;
}

// The column of a reference such as "C7", which must lie in the current row.
std::uint32_t SheetHandler::parse_ref(std::string_view ref) {
    std::uint64_t col = 0;
    std::size_t i = 0;
    while (i < ref.size() &&
           ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        // Clearing bit 0x20 upper-cases an ASCII letter. Example: "AB" gives 1, then 1*26+2 = 28,
        // which is column index 27.
        char c = char(ref[i] & ~0x20);
        col = col * 26 + std::uint64_t(c - 'A' + 1);
        // The check runs on each letter, so a long run of letters cannot overflow col.
        if (col > kMaxSheetColumns)
            out_.fail("cell reference " + quoted(ref) + " is beyond the last column of a sheet");
        ++i;
    }
    // The row part: digits only, the common case, without going through parse_uint.
    std::uint64_t row = 0;
    std::size_t k = i;
    // At most 10 digits are read this way, which keeps row well inside 64 bits. Longer numbers,
    // blanks, trailing characters or no digits fall back to parse_uint, and its failure yields 0,
    // an invalid reference.
    while (k < ref.size() && k - i < 10 && ref[k] >= '0' && ref[k] <= '9')
        row = row * 10 + std::uint64_t(ref[k++] - '0');
    if (k != ref.size() || k == i) {
        auto r = parse_uint(ref.substr(i));
        row = r ? *r : 0;
    }
    if (i == 0 || row == 0)
        out_.fail("cell reference " + quoted(ref) + " is not valid");
    // At this point row is at least 1, so row - 1 cannot wrap.
    if (row - 1 != row_)
        out_.fail("cell " + excerpt(ref) + " lies in row " +
                  std::to_string(std::uint64_t(row_) + 1));
    // i > 0 guarantees at least one letter, so col is at least 1 and the subtraction stays in
    // range.
    return std::uint32_t(col - 1);
}

void SheetHandler::put_value() {
    // For inlineStr the <is> text wins, <v> text is used otherwise, and with neither the cell is
    // empty.
    if (type_ == Type::InlineStr) {
        if (has_is_) {
            put_text(unescape_xstring(is_));
        } else if (has_v_) {
            put_text(unescape_xstring(v_));
        } else {
            out_.cell(col_, Value{});
        }
        return;
    }
    if (!has_v_) {
        // A cell with only a style (or an empty formula result) holds nothing.
        if (has_is_) {
            put_text(is_);
        } else {
            out_.cell(col_, Value{});
        }
        return;
    }
    switch (type_) {
        case Type::Number:
            return put_number();
        case Type::Shared:
            return put_shared();
        case Type::Bool:
            return put_bool();
        case Type::Error:
            return out_.cell(col_, Value{});
        case Type::InlineStr:
        case Type::Other:
            break;
    }
    // str (formula text), d (ISO date) and anything unknown: the text as it stands.
    put_text(unescape_xstring(v_));
}

void SheetHandler::put_number() {
    // A blank <v> gives an empty cell, not an error.
    if (trim(v_).empty())
        return out_.cell(col_, Value{});
    std::int64_t i = 0;
    double d = 0;
    switch (parse_number_to(v_, i, d, kWorkbookNumberRules)) {
        case NumberKind::Integer:
            return out_.cell_int(col_, i);
        case NumberKind::Float:
            return out_.cell_number(col_, d);
        case NumberKind::None:
            break;
    }
    out_.fail("cell " + where() + " holds " + quoted(v_) + ", which is not a number");
}

void SheetHandler::put_shared() {
    std::uint64_t idx = 0;
    // The plain-digits case is parsed directly. The fallback allows blanks around the index.
    auto [p, ec] = std::from_chars(v_.data(), v_.data() + v_.size(), idx);
    if (ec != std::errc() || p != v_.data() + v_.size()) {
        auto parsed = parse_uint(v_);  // with blanks around it
        if (!parsed)
            out_.fail("cell " + where() + " refers to the shared string " + quoted(v_) +
                      ", which is not a number");
        idx = *parsed;
    }
    // The index is zero-based: with 3 strings, index 3 fails.
    if (idx >= shared_.size()) {
        out_.fail("cell " + where() + " refers to shared string " + std::to_string(idx) +
                  ", but the workbook has only " + std::to_string(shared_.size()));
    }
    out_.cell_text_ref(col_, shared_[idx]);
}

void SheetHandler::put_bool() {
    const auto t = trim(v_);
    // Only these four spellings are accepted after trimming, so "TRUE" in upper case fails.
    if (t == "1" || t == "true") {
        out_.cell_text(col_, "TRUE");
    } else if (t == "0" || t == "false") {
        out_.cell_text(col_, "FALSE");
    } else {
        out_.fail("cell " + where() + " holds " + quoted(v_) + ", which is not a truth value");
    }
}

}  // namespace kelva::workbook_detail
