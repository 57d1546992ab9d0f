// The Bresenham walk shared by segments, dash pieces and decorations, and the dash pattern's walk.
#pragma once

#include <algorithm>
#include <cmath>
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

// Visits the segment's walk points (end included) as runs of one row: run(y, xa, xb) for each
// row the walk passes through, in walk order. The walk moves through the rows in one direction,
// so a run is the row's whole interval. Points on column 0 or row 0 are left out (they are not
// stamped).
template <typename Run> inline void WalkSegmentRowRuns(int x0, int y0, int x1, int y1, Run&& run)
{
    bool inRun = false;
    int runY = 0, runA = 0, runB = 0;
    WalkSegmentPoints(x0, y0, x1, y1, true, [&](int x, int y) {
        if (x <= 0 || y <= 0)
            return;
        if (inRun && y == runY) {
            if (x < runA)
                runA = x;
            if (x > runB)
                runB = x;
            return;
        }
        if (inRun)
            run(runY, runA, runB);
        inRun = true;
        runY = y;
        runA = runB = x;
    });
    if (inRun)
        run(runY, runA, runB);
}

// The walk of an on/off pattern along a polyline: dashes, and the intervals that place a line's
// decorations. The pattern runs on from one segment into the next; lengths are in pixels along
// the line, each point of a segment's walk one step of its length.
struct DashWalk {
    int index = -1;  // the interval being walked; -1 before the first segment with a length
    bool on = true;
    double remaining = 0.0;
    int startX = 0, startY = 0;  // where the open interval started
    bool pending = false;        // a new interval starts at the next step

    // Starts the pattern once, on the first segment with a length: with a phase the walk starts
    // in the last (off) interval, phaseLength long; else in the first, lengthOf(0) long.
    template <typename LengthOf>
    void Begin(bool hasPhase, double phaseLength, int count, LengthOf&& lengthOf)
    {
        if (index != -1)
            return;
        if (hasPhase) {
            remaining = phaseLength;
            index = count - 1;
            on = false;
        } else {
            index = 0;
            remaining = lengthOf(0);
        }
    }

    // Walks the segment (x0, y0) -> (x1, y1) (not a single point), its end left out. At each
    // interval's end calls intervalEnd(x, y) while `on` still tells whether that interval was on,
    // then turns to the next interval, lengthOf(index) long. Answers whether an interval that is
    // on runs on past the segment's end.
    template <typename LengthOf, typename IntervalEnd>
    bool WalkSegment(int x0, int y0, int x1, int y1, int count, LengthOf&& lengthOf,
                     IntervalEnd&& intervalEnd)
    {
        const int dx = x1 - x0;
        const int dy = y1 - y0;
        const int steps = std::max(std::abs(dx), std::abs(dy));
        const double stepLength =
            std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) / steps;
        startX = x0;
        startY = y0;
        pending = false;
        WalkSegmentPoints(x0, y0, x1, y1, false, [&](int x, int y) {
            if (pending) {
                startX = x;
                startY = y;
                pending = false;
            }
            remaining -= stepLength;
            if (remaining <= 0.0) {
                index = (index + 1) % count;
                remaining += lengthOf(index);
                intervalEnd(x, y);
                on = !on;
                pending = true;
            }
        });
        return on && !pending;
    }
};

}  // namespace pentrel
