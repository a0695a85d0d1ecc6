/*
 * Pins how numbers turn into text and back. number_text prints doubles so that the cases read back
 * to the same value (1/3 gets 16 digits), keeps ".0" on whole values, and switches to an exponent
 * below 1e-4 and from 1e16 up. value_text renders any cell, with "" for empty. parse_number
 * returns an int64 for plain integers that fit and a double for everything else. It trims
 * surrounding whitespace and refuses empty, partial, hexadecimal and NaN text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "table/number_text.hpp"

namespace kelva {
namespace {

TEST(NumberText, Doubles) {
    struct Case {
        double v;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Thresholds shown: 0.0001 stays fixed but 0.00001 becomes "1e-05"; 1e15 and
    // 9999999999999998.0 stay fixed but 1e16 becomes "1e+16".
    const Case cases[] = {
        {20.0, "20.0"},
        {180.0634, "180.0634"},
        {0.00001, "1e-05"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {9999999999999998.0, "9999999999999998.0"},
        {123456789012345.6, "123456789012345.6"},
        {180.067001268, "180.067001268"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-2.5, "-2.5"},
        {1.0, "1.0"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e100, "1e+100"},
        {-1.25e-7, "-1.25e-07"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {1e15, "1000000000000000.0"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(number_text(c.v), c.text) << c.text;
    // NaN prints as the empty string, the same text an empty cell gets.
    EXPECT_EQ(number_text(std::numeric_limits<double>::quiet_NaN()), "");
}

TEST(NumberText, IntegersAndValues) {
    EXPECT_EQ(number_text(std::int64_t{20}), "20");
    EXPECT_EQ(number_text(std::int64_t{-7}), "-7");
    // The most negative int64 prints in full, so no sign flip overflows on the way.
    EXPECT_EQ(number_text(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(value_text(Value{}), "");
    EXPECT_EQ(value_text(Value{std::string("a,b")}), "a,b");
    // A double keeps its ".0", so the int 3 and the double 3.0 print differently.
    EXPECT_EQ(value_text(Value{3.0}), "3.0");
    EXPECT_EQ(value_text(Value{std::int64_t{3}}), "3");
}

TEST(ParseNumber, Accepted) {
    struct Case {
        const char* text;
        Value v;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // "9223372036854775807" is the int64 maximum and stays an integer; one more overflows int64
    // and becomes a double. 1e400 and 1e-400 go to infinity and to 0 here instead of being
    // refused.
    const Case cases[] = {
        {"12", std::int64_t{12}},
        {"+3", std::int64_t{3}},
        {"-3", std::int64_t{-3}},
        {" 12 ", std::int64_t{12}},
        {"007", std::int64_t{7}},
        {"3.5", 3.5},
        {"1e5", 1e5},
        {"1E-5", 1e-5},
        {"2.5e+3", 2500.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"-.5", -0.5},
        {"\t180.0634\t", 180.0634},
        {"9223372036854775807", std::int64_t{9223372036854775807}},
        {"9223372036854775808", 9223372036854775808.0},
        {"inf", inf},
        {"-inf", -inf},
        {"+Infinity", inf},
        {"1e400", inf},
        {"-1e400", -inf},
        {"1e-400", 0.0},
    };
    for (const Case& c : cases) {
        auto got = parse_number(c.text);
        ASSERT_TRUE(got.has_value()) << c.text;
        // The alternative is checked on its own so that a failure shows whether the kind or the
        // value differs, since 3 and 3.0 would otherwise both just be unequal.
        EXPECT_EQ(got->index(), c.v.index()) << c.text;
        EXPECT_EQ(*got, c.v) << c.text;
    }
}

TEST(ParseNumber, Rejected) {
    // These include a lone sign, a lone dot, a dangling exponent, trailing junk, inner spaces and
    // a doubled sign.
    for (const char* text : {"", " ", "abc", "1,5", "1e", "e5", ".", "-", "+", "1.2.3", "12abc",
                             "0x10", "nan", "NaN", "1 2", "--1", "1e+", "infinit", "١٢"}) {
        EXPECT_FALSE(parse_number(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace kelva
