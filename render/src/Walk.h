// The Bresenham walk shared by segments, dash pieces and decorations.
#pragma once

#include <cstdlib>

namespace pentrel {

// Visits the points of the segment (x0, y0) -> (x1, y1); the end point only when includeEnd.
// The major axis is x when |dx| > |dy|, else y; the error term starts at half the longest side.
template <typename Visit>
inline void WalkSegmentPoints(int x0, int y0, int x1, int y1, bool includeEnd, Visit&& visit)
{
    const int w = x1 - x0;
    const int h = y1 - y0;
    const int sx = (w > 0) - (w < 0);
    const int sy = (h > 0) - (h < 0);
    int longest = std::abs(w);
    int shortest = std::abs(h);
    int dx2 = sx, dy2 = 0;
    if (!(longest > shortest)) {
        longest = std::abs(h);
        shortest = std::abs(w);
        dx2 = 0;
        dy2 = sy;
    }
    int numerator = longest >> 1;
    int x = x0, y = y0;
    const int last = includeEnd ? longest : longest - 1;
    for (int i = 0; i <= last; ++i) {
        visit(x, y);
        numerator += shortest;
        if (!(numerator < longest)) {
            numerator -= longest;
            x += sx;
            y += sy;
        } else {
            x += dx2;
            y += dy2;
        }
    }
}

}  // namespace pentrel
