/*
 * Checks, case by case, that SaturatingInt cuts a double toward zero into an int, holds at INT_MAX
 * or INT_MIN for anything past either end, infinities included, and gives 0 for NaN.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "support/SaturatingInt.h"

TEST(SaturatingInt, CutsTowardZeroWithinTheRangeAndHoldsAtItsEnds)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double in;
        int out;
    } cases[] = {
        {0.0, 0},
        {2.9, 2},
        {-2.9, -2},
        {2147483646.5, 2147483646},
        {static_cast<double>(INT_MAX), INT_MAX},
        {1e12, INT_MAX},
        {inf, INT_MAX},
        {static_cast<double>(INT_MIN), INT_MIN},
        {-1e12, INT_MIN},
        {-inf, INT_MIN},
        {std::nan(""), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaturatingInt(c.in), c.out) << c.in;
}
