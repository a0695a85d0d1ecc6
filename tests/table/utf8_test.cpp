/*
 * Checks the UTF-8 helpers. utf8_length gives the byte length of the well-formed sequence at a
 * position, or 0, and through its out-parameter a reach. The reach equals the length for a good
 * sequence; otherwise it is the count of bytes that could still begin one, at least 1, so a
 * scanner can always move forward. utf8_code_point decodes a sequence whose length is already
 * known, and invalid_utf8_at gives the offset of the first byte outside any well-formed sequence,
 * or npos.
 */
#include "table/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

using kelva::invalid_utf8_at;
using kelva::utf8_code_point;
using kelva::utf8_length;

TEST(Utf8, LengthAndReachOfTheSequenceAtAPosition) {
    struct Case {
        std::string bytes;
        std::size_t length, reach;
    };
    // A lead byte whose second byte falls outside its allowed range stops at reach 1, while a
    // sequence cut short by the end or by an ASCII byte reaches the bytes that fit so far.
    const Case cases[] = {
        {"a", 1, 1},
        {"\xC3\xA9", 2, 2},
        {"\xE2\x82\xAC", 3, 3},
        {"\xF0\x9F\x98\x80", 4, 4},
        {"\xF4\x8F\xBF\xBF", 4, 4},  // U+10FFFF
        {"\xEF\xBF\xBF", 3, 3},      // U+FFFF is well-formed
        {"\xFF", 0, 1},              // starts no sequence
        {"\x80", 0, 1},              // lone continuation byte
        {"\xC0\xAF", 0, 1},          // overlong lead
        {"\xE0\x9F\xBF", 0, 1},      // overlong three-byte form
        {"\xED\xA0\x80", 0, 1},      // surrogate
        {"\xF4\x90\x80\x80", 0, 1},  // beyond U+10FFFF
        {"\xE2\x82", 0, 2},          // cut off by the end
        {"\xE2\x82"
         "A",
         0, 2},  // cut off by an ASCII byte
        {"\xF0\x9F\x98", 0, 3},
    };
    for (const auto& c : cases) {
        // The preset 99 shows that reach is written in every case, the invalid ones included.
        std::size_t reach = 99;
        EXPECT_EQ(utf8_length(c.bytes, 0, &reach), c.length) << c.bytes;
        EXPECT_EQ(reach, c.reach) << c.bytes;
    }
    // With a start position of 1 and no out-parameter, only the two-byte sequence after the 'x' is
    // measured.
    EXPECT_EQ(utf8_length("x\xC3\xA9", 1), 2u);
}

TEST(Utf8, CodePointOfAWellFormedSequence) {
    const std::pair<std::string, char32_t> cases[] = {
        {"A", U'A'},
        {"\xC3\xA9", U'\u00E9'},
        {"\xE2\x82\xAC", U'\u20AC'},
        {"\xEF\xBF\xBE", U'\uFFFE'},
        {"\xF0\x9F\x98\x80", U'\U0001F600'},
    };
    for (const auto& [bytes, cp] : cases)
        EXPECT_EQ(utf8_code_point(bytes, 0, utf8_length(bytes, 0)), cp) << bytes;
}

TEST(Utf8, OffsetOfTheFirstInvalidByte) {
    const std::string ascii(40, 'a');  // past the 32- and 8-byte ASCII steps
    struct Case {
        std::string text;
        std::size_t at;
    };
    const Case cases[] = {
        {"", std::string::npos},
        {ascii, std::string::npos},
        {ascii + "\xC3\xA9" + ascii, std::string::npos},
        {ascii + "\xFF", 40},
        {ascii + "\xC3\xA9\xE2\x82", 42},
        {"ab\xED\xA0\x80", 2},
        {ascii + "x\xC3\x28" + ascii, 41},
    };
    for (const auto& c : cases)
        EXPECT_EQ(invalid_utf8_at(c.text), c.at) << c.text;
}
