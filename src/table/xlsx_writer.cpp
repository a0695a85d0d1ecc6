// .xlsx writing through libxlsxwriter.
//
// The sheet is written row by row in libxlsxwriter's constant-memory mode (one row in memory at
// a time; texts go into the cells as inline strings). libxlsxwriter prints numbers with printf
// ("%.16G"), which follows the locale: under a German locale 1.5 would come out as "1,5", which
// no spreadsheet reads as a number. The writing thread therefore switches to the "C" locale for
// the length of the write; other threads keep theirs.
//
// Limits of the format: at most 1,048,576 rows (header included) and 16,384 columns; at most
// 32,767 characters in a cell. Numbers are stored as doubles printed with 16 significant digits
// (what the spreadsheet program itself keeps), so integers beyond 2^53 and the 17th digit of a
// double are not kept.
#include <xlsxwriter.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <memory>

#include "table/atomic_file.hpp"
#include "table/workbook.hpp"
#include "table/workbook_internal.hpp"

#include <locale.h>

namespace kelva {

namespace {

constexpr std::size_t kMaxSheetCols = 16384;

// Puts the calling thread in the "C" numeric locale for its lifetime.
class CLocaleScope {
  public:
    CLocaleScope() {
#ifdef _WIN32
        previous_mode_ = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
        if (const char* cur = std::setlocale(LC_NUMERIC, nullptr))
            previous_ = cur;
        std::setlocale(LC_NUMERIC, "C");
#else
        static locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        if (c_locale)
            previous_ = uselocale(c_locale);
#endif
    }
    ~CLocaleScope() {
#ifdef _WIN32
        std::setlocale(LC_NUMERIC, previous_.c_str());
        _configthreadlocale(previous_mode_);
#else
        if (previous_)
            uselocale(previous_);
#endif
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

  private:
#ifdef _WIN32
    int previous_mode_ = 0;
    std::string previous_ = "C";
#else
    locale_t previous_ = nullptr;
#endif
};

// Whether a text can go into the sheet XML: well-formed UTF-8 without the two characters XML
// excludes (U+FFFE, U+FFFF). Control characters are fine: the library writes them as _xHHHH_.
bool storable_text(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (len == 0 || c > 0xF4 || end - p < len)
            return false;
        std::uint32_t cp = c & (0xFF >> (len + 1));
        for (int k = 1; k < len; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp < 0xE000) || cp == 0xFFFE || cp == 0xFFFF)
            return false;
        p += len;
    }
    return true;
}

// A text that itself looks like an escape ("_x0041_") keeps its meaning by escaping its "_".
const char* escaped_text(const std::string& s, std::string& buf) {
    auto is_hex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    auto escape_at = [&](std::size_t i) {
        return i + 7 <= s.size() && s[i] == '_' && s[i + 1] == 'x' && is_hex(s[i + 2]) &&
               is_hex(s[i + 3]) && is_hex(s[i + 4]) && is_hex(s[i + 5]) && s[i + 6] == '_';
    };
    std::size_t first = s.find("_x");
    while (first != std::string::npos && !escape_at(first))
        first = s.find("_x", first + 1);
    if (first == std::string::npos)
        return s.c_str();
    buf.assign(s, 0, first);
    for (std::size_t i = first; i < s.size(); ++i) {
        if (escape_at(i))
            buf += "_x005F";
        buf.push_back(s[i]);
    }
    return buf.c_str();
}

std::string temp_folder() {
    std::error_code ec;
    auto p = std::filesystem::temp_directory_path(ec);
    if (ec)
        return {};
    auto u = p.u8string();
    return std::string(reinterpret_cast<const char*>(u.data()), u.size());
}

void write_sheet(const DataTable& t, const std::string& path, const std::string& tmp) {
    auto fail = [&](const std::string& what) {
        throw TableError("Cannot write the workbook \"" + path + "\": " + what);
    };

    CLocaleScope c_locale;

    // A sheet XML above 4 GB needs the ZIP64 extensions; most tables stay far below.
    const double estimate = double(t.rows() + 1) * double(t.cols()) * 48.0;
    std::string tmpdir = temp_folder();
    lxw_workbook_options opts{};
    opts.constant_memory = LXW_TRUE;
    opts.tmpdir = tmpdir.empty() ? nullptr : tmpdir.data();
    opts.use_zip64 = estimate > 3.5e9 ? LXW_TRUE : LXW_FALSE;

    lxw_workbook* wb = workbook_new_opt(tmp.c_str(), &opts);
    if (!wb)
        fail("the file cannot be created");
    // workbook_close both writes and frees; on a failure the half-made file is removed by the
    // atomic write around us.
    struct Closer {
        lxw_workbook* wb;
        bool closed = false;
        ~Closer() {
            if (!closed)
                workbook_close(wb);
        }
    } closer{wb};

    lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
    if (!ws)
        fail("the sheet cannot be created");

    lxw_format* head = workbook_add_format(wb);
    format_set_bold(head);
    format_set_border(head, LXW_BORDER_THIN);
    format_set_align(head, LXW_ALIGN_CENTER);
    format_set_align(head, LXW_ALIGN_VERTICAL_TOP);

    auto check = [&](lxw_error err, std::size_t row, std::size_t col) {
        if (err == LXW_NO_ERROR)
            return;
        std::string where = workbook_detail::cell_name(std::uint32_t(row), std::uint32_t(col));
        if (err == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED) {
            fail("the text for cell " + where + " is longer than a cell holds (32,767 characters)");
        }
        fail("cell " + where + ": " + lxw_strerror(err));
    };

    std::string buf;
    const auto& names = t.names();
    for (std::size_t c = 0; c < names.size(); ++c) {
        lxw_error err =
            names[c].empty()
                ? worksheet_write_blank(ws, 0, lxw_col_t(c), head)
                : worksheet_write_string(ws, 0, lxw_col_t(c), escaped_text(names[c], buf), head);
        check(err, 0, c);
    }

    std::vector<const Column*> cols;
    for (std::size_t c = 0; c < t.cols(); ++c)
        cols.push_back(&t.column(c));

    auto write_double = [&](lxw_row_t r, lxw_col_t c, double d) -> lxw_error {
        if (std::isnan(d))
            return LXW_NO_ERROR;
        if (std::isinf(d))
            return worksheet_write_string(ws, r, c, d > 0 ? "inf" : "-inf", nullptr);
        return worksheet_write_number(ws, r, c, d, nullptr);
    };

    std::string text;
    for (std::size_t r = 0; r < t.rows(); ++r) {
        const lxw_row_t row = lxw_row_t(r + 1);
        for (std::size_t c = 0; c < cols.size(); ++c) {
            const Column& col = *cols[c];
            const lxw_col_t cc = lxw_col_t(c);
            lxw_error err = LXW_NO_ERROR;
            switch (col.kind()) {
                case ColumnKind::Integer:
                    err = worksheet_write_number(ws, row, cc, double(col.ints()[r]), nullptr);
                    break;
                case ColumnKind::Float:
                    err = write_double(row, cc, col.doubles()[r]);
                    break;
                case ColumnKind::Text: {
                    const Value& v = col.values()[r];
                    if (auto* s = std::get_if<std::string>(&v)) {
                        if (!s->empty()) {
                            // The cell text ends at its first NUL, as in any C string.
                            err =
                                worksheet_write_string(ws, row, cc, escaped_text(*s, buf), nullptr);
                        }
                    } else if (auto* i = std::get_if<std::int64_t>(&v)) {
                        err = worksheet_write_number(ws, row, cc, double(*i), nullptr);
                    } else if (auto* d = std::get_if<double>(&v)) {
                        err = write_double(row, cc, *d);
                    }
                    break;
                }
            }
            check(err, r + 1, c);
        }
    }

    closer.closed = true;
    lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR)
        fail(lxw_strerror(err));
}

void check_texts(const DataTable& t, const std::string& path) {
    auto fail = [&](std::size_t row, std::size_t col) {
        throw TableError("Cannot write the workbook \"" + path + "\": the text for cell " +
                         workbook_detail::cell_name(std::uint32_t(row), std::uint32_t(col)) +
                         " is not valid UTF-8");
    };
    for (std::size_t c = 0; c < t.cols(); ++c) {
        if (!storable_text(t.names()[c]))
            fail(0, c);
        const Column& col = t.column(c);
        if (col.kind() != ColumnKind::Text)
            continue;
        const auto& values = col.values();
        for (std::size_t r = 0; r < values.size(); ++r) {
            if (auto* s = std::get_if<std::string>(&values[r]); s && !storable_text(*s))
                fail(r + 1, c);
        }
    }
}

}  // namespace

void write_workbook(const DataTable& t, const std::string& path) {
    if (t.rows() + 1 > kMaxSheetRows) {
        throw TableError("Cannot write the workbook \"" + path + "\": " + std::to_string(t.rows()) +
                         " rows and a header do not fit in a sheet (" +
                         std::to_string(kMaxSheetRows) + " rows at most)");
    }
    if (t.cols() > kMaxSheetCols) {
        throw TableError("Cannot write the workbook \"" + path + "\": " + std::to_string(t.cols()) +
                         " columns do not fit in a sheet (" + std::to_string(kMaxSheetCols) +
                         " at most)");
    }
    check_texts(t, path);
    write_atomically(path, [&](const std::string& tmp) { write_sheet(t, path, tmp); });
}

}  // namespace kelva
