// Checks shared by the tests of the union by positive winding number: the winding number of a
// point against the input contours, and the shape rules every result must keep.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ClipTestUtil.h"

// Winding number of p against the contours (taken closed): counter-clockwise rings count +1.
inline int WindingAt(const std::vector<Ring>& contours, const CGeoPoint& p)
{
    int w = 0;
    for (const Ring& r : contours) {
        const std::size_t n = r.size();
        for (std::size_t i = 0; i < n; ++i) {
            const CGeoPoint& a = r[i];
            const CGeoPoint& b = r[(i + 1) % n];
            const double side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
            if (a.y <= p.y && p.y < b.y && side > 0)
                ++w;
            else if (b.y <= p.y && p.y < a.y && side < 0)
                --w;
        }
    }
    return w;
}

inline bool EvenOddAt(const std::vector<Ring>& rings, const CGeoPoint& p)
{
    int inside = 0;
    for (const Ring& r : rings)
        inside ^= RingContainsPoint(r.data(), static_cast<int>(r.size()), p);
    return inside != 0;
}

// The rules of every result: closed, clean rings; outer rings clockwise, holes counter-clockwise.
inline void ExpectWellFormed(const Clipped& c, const std::string& label)
{
    ASSERT_EQ(c.rings.size(), c.holes.size()) << label;
    for (std::size_t i = 0; i < c.rings.size(); ++i) {
        const Ring& r = c.rings[i];
        ASSERT_GE(r.size(), 4u) << label;
        EXPECT_TRUE(r.front().x == r.back().x && r.front().y == r.back().y) << label;
        EXPECT_EQ(RingFault(r), "") << label << " ring " << i;
        const double a = RingSignedArea(r.data(), static_cast<int>(r.size()));
        EXPECT_EQ(c.holes[i] ? a > 0 : a < 0, true) << label << " ring " << i << " area " << a;
    }
}

// Points spread over the box (x0, y0)-(x1, y1): inside the result exactly where the contours'
// winding number is positive. Returns the number of points that disagree.
inline int SampleDisagreements(const std::vector<Ring>& contours, const Clipped& c, double x0,
                               double y0, double x1, double y1, int samples, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> ux(x0, x1), uy(y0, y1);
    int bad = 0;
    for (int i = 0; i < samples; ++i) {
        const CGeoPoint p{ux(rng), uy(rng)};
        if ((WindingAt(contours, p) > 0) != EvenOddAt(c.rings, p))
            ++bad;
    }
    return bad;
}
