// What the workbook readers share besides the sheet builder: the read limits, the error of an
// unreadable workbook, cell names.
#include <mutex>

#include "table/workbook_internal.hpp"

namespace kelva::workbook_detail {

namespace {
// Every read and change of the limits takes this lock, so a caller gets one whole set.
std::mutex g_limits_mutex;
ReadLimits g_limits;
}  // namespace

ReadLimits read_limits() {
    std::lock_guard lock(g_limits_mutex);
    return g_limits;
}

void set_read_limits(const ReadLimits& limits) {
    std::lock_guard lock(g_limits_mutex);
    g_limits = limits;
}

void fail_reading(const std::string& name, const std::string& what) {
    throw TableError("Cannot read the workbook \"" + name + "\": " + what);
}

// Continuation bytes are not counted, so the cut falls at the lead byte of the 61st character and
// never splits a sequence.
std::string excerpt(std::string_view s) {
    constexpr std::size_t kShown = 60;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            continue;
        if (chars == kShown)
            return std::string(s.substr(0, i)) + "...";
        ++chars;
    }
    return std::string(s);
}

std::string quoted(std::string_view s) {
    return "\"" + excerpt(s) + "\"";
}

// Bijective base 26 built from the right: col 26 gives n = 27, then 26 → "A" with n = 1, then 0 →
// "A", so "AA"; 64 bits keep col + 1 from wrapping.
std::string column_letters(std::uint32_t col) {
    std::string s;
    std::uint64_t n = std::uint64_t(col) + 1;
    while (n > 0) {
        --n;
        s.insert(s.begin(), char('A' + n % 26));
        n /= 26;
    }
    return s;
}

std::string cell_name(std::uint32_t row, std::uint32_t col) {
    return column_letters(col) + std::to_string(std::uint64_t(row) + 1);
}

}  // namespace kelva::workbook_detail
