/*
 * Tests progress_step(k, n), the whole percentage for step k of n. A table fixes the results, with
 * exact halves going to the even neighbour. A second test shows those halves do not depend on the
 * floating-point rounding mode. A third walks whole loops to check that the values stay at or
 * under 100, never fall and end at 100.
 */
#include <gtest/gtest.h>

#include <cfenv>

#include "shell/progress.hpp"

namespace kelva {
namespace {

TEST(ProgressStep, TableOfCases) {
    struct Case {
        long long k, n;
        int want;
    };
    // Other values round to the nearest whole number: 2 of 3 is 66.67 and gives 67, and 12345 of
    // 20000 is 61.725 and gives 62.
    const Case
        cases[] =
            {
                {1, 1, 100},        {1, 2, 50},        {2, 2, 100},
                {1, 3, 33},         {2, 3, 67},        {3, 3, 100},
                {1, 7, 14},         {4, 7, 57},        {1, 200, 0},  // 0.5: the even neighbour 0
                {3, 200, 2},                                         // 1.5 -> 2
                {5, 200, 2},                                         // 2.5 -> 2
                {7, 200, 4},                                         // 3.5 -> 4
                {199, 200, 100},                                     // 99.5 -> 100
                {197, 200, 98},                                      // 98.5 -> 98
                {1, 400, 0},        {3, 400, 1},       {1, 1000, 0},
                {6, 1000, 1},  // 0.25, 0.75, 0.1, 0.6
                {1, 3000, 0},       {2999, 3000, 100}, {20000, 20000, 100},
                {12345, 20000, 62},
            };
    for (const auto& c : cases)
        EXPECT_EQ(progress_step(c.k, c.n), c.want) << c.k << " of " << c.n;
}

TEST(ProgressStep, HalfwayCasesIgnoreTheRoundingMode) {
    // The mode is saved and put back so that other tests in the same process keep the mode they
    // expect.
    const int saved = std::fegetround();
    std::fesetround(FE_UPWARD);
    EXPECT_EQ(progress_step(1, 200), 0);
    EXPECT_EQ(progress_step(3, 200), 2);
    std::fesetround(FE_DOWNWARD);
    EXPECT_EQ(progress_step(3, 200), 2);
    EXPECT_EQ(progress_step(199, 200), 100);
    std::fesetround(saved);
}

TEST(ProgressStep, EveryStepOfALongLoopIsInRangeAndNeverFalls) {
    for (long long n : {1LL, 2LL, 3LL, 99LL, 101LL, 2000LL}) {
        // Starting from 0 also makes the first step's value pass the never-falls check only if it
        // is at least 0.
        int last = 0;
        for (long long k = 1; k <= n; ++k) {
            const int p = progress_step(k, n);
            EXPECT_GE(p, last) << k << " of " << n;
            EXPECT_LE(p, 100);
            last = p;
        }
        EXPECT_EQ(last, 100) << n;
    }
}

}  // namespace
}  // namespace kelva
