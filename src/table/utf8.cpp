/*
 * Finds the first byte of a text that breaks UTF-8: ASCII runs are skipped a word at a time, and
 * each other position goes to utf8_length to judge one sequence.
 */
#include "table/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace kelva {

std::size_t invalid_utf8_at(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        // Plain ASCII, 32 and then 8 bytes at a time.
        while (i + 32 <= n) {
            std::uint64_t w[4];
            std::memcpy(w, p + i, 32);
            // Any byte with its high bit set stops the run; the 8-byte loop then narrows in on it
            // before the bytewise check.
            if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL)
                break;
            i += 32;
        }
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            if (w & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const std::size_t len = utf8_length(s, i);
        if (len == 0)
            return i;
        i += len;
    }
    return std::string_view::npos;
}

}  // namespace kelva
