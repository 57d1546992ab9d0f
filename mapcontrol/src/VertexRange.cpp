/*
 * Pure functions over a VertexRange that is passed in and returned. A click sets the first end, a
 * Shift-click sets the second, and each later Shift-click moves the nearer end. On a polygon ring
 * the ends are ordered so that first greater than last marks a range through the closing point,
 * which RangeHoldsVertex and RangeVertexCount read back.
 */
#include "VertexRange.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// Steps between two vertices of a ring, the shorter way round (through the closing point).
int RingDistance(int a, int b, int start, int end)
{
    const int direct = std::abs(a - b);
    // With start 0 and end 8, vertices 1 and 7 are 6 apart directly and 8 − 6 = 2 apart round the
    // ring, so the result is 2.
    return std::min(direct, (end - start) - direct);
}

int ToNearerEnd(int v, int start, int end)
{
    return std::min(std::abs(v - start), std::abs(end - v));
}

}  // namespace

VertexRange ClickVertexRange(VertexRange r, int index, int start, int end, bool isArea,
                             bool isPoint, bool shift)
{
    if (!shift || isPoint || r.first < 0) {
        r.first = index;
        r.last = -1;
        return r;
    }
    if (r.last < 0) {
        r.last = index;
        if (isArea) {
            if (r.first == r.last) {
                r.first = start;  // the same vertex twice: the whole ring
                r.last = end;
            } else {
                const int round =
                    ToNearerEnd(r.first, start, end) + ToNearerEnd(r.last, start, end);
                // Start 0, end 8, first 1, last 7: round is 1 + 1 = 2, which is less than 6, so
                // the ends swap to first 7, last 1.
                const bool wraps = round < std::abs(r.first - r.last);
                if (wraps ? r.first < r.last : r.last < r.first)
                    std::swap(r.first, r.last);
            }
        } else if (r.last < r.first) {
            std::swap(r.first, r.last);
        }
        return r;
    }
    // Both ends set: the nearer one moves to the click (the first one on a tie).
    const int toFirst =
        isArea ? RingDistance(r.first, index, start, end) : std::abs(r.first - index);
    const int toLast = isArea ? RingDistance(r.last, index, start, end) : std::abs(r.last - index);
    if (toFirst <= toLast)
        r.first = index;
    else
        r.last = index;
    return r;
}

bool RangeHoldsVertex(const VertexRange& r, int part, int index)
{
    if (part != r.part)
        return false;
    if (r.first <= r.last)
        return r.first <= index && index <= r.last;
    return index >= r.first || index <= r.last;
}

int RangeVertexCount(const VertexRange& r, int partVertices)
{
    if (r.first < 0)
        return 0;
    if (r.last < 0)
        return 1;
    if (r.first < r.last)
        return r.last - r.first + 1;
    if (r.first == r.last)
        return 1;
    return r.last + partVertices - r.first + 1;
}
