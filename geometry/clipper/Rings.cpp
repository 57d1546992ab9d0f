#include "Rings.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "ClipPolygons.h"

namespace {

double Turn(const CGeoPoint& a, const CGeoPoint& b, const CGeoPoint& c)
{
    return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
}

bool SamePoint(const CGeoPoint& a, const CGeoPoint& b)
{
    return a.x == b.x && a.y == b.y;
}

// True when the ring turns straight back at b: a-b and b-c lie on one line and point in
// opposite directions (a equal to c included). Exact tests: only true zero-width spikes.
bool TurnsBack(const CGeoPoint& a, const CGeoPoint& b, const CGeoPoint& c)
{
    const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
    return ux * vy - uy * vx == 0.0 && ux * vx + uy * vy < 0.0;
}

struct RingBox {
    double minX, minY, maxX, maxY;
};

}  // namespace

int RingTurnDirection(const CGeoPoint* points, int count)
{
    if (!points || count < 3)
        return 0;
    int counter = 0;
    for (int i = 0; i < count; ++i) {
        int j = (i + 1) % count;
        int k = (i + 2) % count;
        double z = Turn(points[i], points[j], points[k]);
        if (z < 0)
            --counter;
        else if (z > 0)
            ++counter;
    }
    return counter > 0 ? -1 : counter < 0 ? 1 : 0;
}

int RingConvexity(const CGeoPoint* points, int count)
{
    if (!points || count < 3)
        return 0;
    int flags = 0;
    for (int i = 0; i < count; ++i) {
        int j = (i + 1) % count;
        int k = (i + 2) % count;
        double z = Turn(points[i], points[j], points[k]);
        if (z < 0)
            flags |= 1;
        else if (z > 0)
            flags |= 2;
        if (flags == 3)
            return -1;
    }
    return flags ? 1 : 0;
}

double RingSignedArea(const CGeoPoint* points, int count)
{
    if (!points || count <= 0)
        return 0.0;
    // The shoelace sum taken about the first point: the same value, without the cancellation
    // of large products that map coordinates far from the origin (national grids) would cause.
    const double ox = points[0].x, oy = points[0].y;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        const CGeoPoint& a = points[i];
        const CGeoPoint& b = points[i + 1 == count ? 0 : i + 1];
        sum += (a.x - ox) * (b.y - oy) - (a.y - oy) * (b.x - ox);
    }
    return sum / 2.0;
}

void ReverseRing(CGeoPoint* points, int count)
{
    if (!points)
        return;
    for (int i = 0; i < count / 2; ++i)
        std::swap(points[i], points[count - 1 - i]);
}

void OrientCounterClockwise(CGeoPoint* points, int count)
{
    if (RingConvexity(points, count) == -1) {
        if (RingSignedArea(points, count) < 0)
            ReverseRing(points, count);
    } else if (RingTurnDirection(points, count) == 1) {
        ReverseRing(points, count);
    }
}

void OrientClockwise(CGeoPoint* points, int count)
{
    if (RingConvexity(points, count) == -1) {
        if (RingSignedArea(points, count) > 0)
            ReverseRing(points, count);
    } else if (RingTurnDirection(points, count) == -1) {
        ReverseRing(points, count);
    }
}

int RingContainsPoint(const CGeoPoint* points, int count, const CGeoPoint& p)
{
    if (!points || count <= 0)
        return 0;
    int inside = 0;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const CGeoPoint& a = points[i];
        const CGeoPoint& b = points[j];
        if (((a.y <= p.y && p.y < b.y) || (b.y <= p.y && p.y < a.y)) &&
            p.x < a.x + (b.x - a.x) * (p.y - a.y) / (b.y - a.y))
            inside ^= 1;
    }
    return inside;
}

bool GroupRings(const CGeoPoint* points, const int* partCounts, int n, int* outers, int* holes)
{
    if (!outers || !holes || n <= 0)
        return true;
    std::fill(outers, outers + n, -1);
    std::fill(holes, holes + n, -1);
    if (!points || !partCounts)
        return true;
    try {
        std::vector<long long> start(n);
        std::vector<RingBox> box(n);
        long long offset = 0;
        for (int i = 0; i < n; ++i) {
            start[i] = offset;
            int count = std::max(partCounts[i], 0);
            RingBox b{1.7976931348623157e308, 1.7976931348623157e308, -1.7976931348623157e308,
                      -1.7976931348623157e308};
            for (int k = 0; k < count; ++k) {
                const CGeoPoint& p = points[offset + k];
                b.minX = std::min(b.minX, p.x);
                b.maxX = std::max(b.maxX, p.x);
                b.minY = std::min(b.minY, p.y);
                b.maxY = std::max(b.maxY, p.y);
            }
            box[i] = b;
            offset += count;
        }

        // Is a point inside ring j? A point outside the ring's box in y, or clearly right of it,
        // crosses no edge, so the box answers most of the pairs without the full test.
        auto inside = [&](int j, const CGeoPoint& p) {
            const RingBox& b = box[j];
            if (p.y < b.minY || p.y >= b.maxY || p.x > b.maxX + std::fabs(b.maxX) * 1e-12)
                return false;
            return RingContainsPoint(points + start[j], partCounts[j], p) != 0;
        };

        // Containers of every ring, in ring order; a ring with an odd number of them is a hole.
        std::vector<std::vector<int>> containers(n);
        std::vector<char> isHole(n, 0);
        for (int i = 0; i < n; ++i) {
            int count = partCounts[i];
            if (count <= 0)
                continue;
            const CGeoPoint& p0 = points[start[i]];
            const CGeoPoint& p1 = points[start[i] + (count > 1 ? 1 : 0)];
            for (int j = 0; j < n; ++j) {
                if (j != i && partCounts[j] > 0 && inside(j, p0) && inside(j, p1))
                    containers[i].push_back(j);
            }
            isHole[i] = containers[i].size() % 2 == 1;
        }

        auto contains = [&](int ring, int container) {
            const std::vector<int>& c = containers[ring];
            return std::find(c.begin(), c.end(), container) != c.end();
        };

        // Parent of each hole: its only container, or the first container that is no hole and
        // lies inside every other such container of the hole.
        std::vector<int> parent(n, -1);
        for (int i = 0; i < n; ++i) {
            if (!isHole[i])
                continue;
            const std::vector<int>& c = containers[i];
            if (c.size() == 1) {
                parent[i] = c[0];
            } else {
                for (int a : c) {
                    if (isHole[a])
                        continue;
                    bool innermost = true;
                    for (int b : c) {
                        if (b != a && !isHole[b] && !contains(a, b)) {
                            innermost = false;
                            break;
                        }
                    }
                    if (innermost) {
                        parent[i] = a;
                        break;
                    }
                }
            }
            if (parent[i] < 0)
                isHole[i] = 0;  // no parent: an outer ring from here on
        }

        std::vector<std::vector<int>> children(n);
        for (int k = 0; k < n; ++k)
            if (isHole[k])
                children[parent[k]].push_back(k);
        int pairs = 0;
        for (int j = 0; j < n; ++j) {
            if (isHole[j])
                continue;
            if (children[j].empty()) {
                outers[pairs] = j;
                holes[pairs++] = -1;
            } else {
                for (int k : children[j]) {
                    outers[pairs] = j;
                    holes[pairs++] = k;
                }
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        std::fill(outers, outers + n, -1);
        std::fill(holes, holes + n, -1);
        ClipLog("Out of memory in GroupRings");
        return false;
    }
}

int CleanRingPoints(CGeoPoint* ring, int count, double* area)
{
    // One pass keeps a stack of the vertices kept so far: a new vertex merges into an equal top,
    // and a top that the new vertex turns back from is removed (which may expose an equal or a
    // turning-back vertex below it).
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const CGeoPoint p = ring[i];
        for (;;) {
            if (kept >= 1 && SamePoint(ring[kept - 1], p))
                break;
            if (kept >= 2 && TurnsBack(ring[kept - 2], ring[kept - 1], p)) {
                --kept;
                continue;
            }
            ring[kept++] = p;
            break;
        }
    }
    // Where the end meets the start: the first vertex stays the ring's first vertex as long as
    // it is not itself a spike or a repetition.
    int first = 0;
    while (kept - first >= 3) {
        const CGeoPoint& a = ring[kept - 2];
        const CGeoPoint& b = ring[kept - 1];
        const CGeoPoint& c = ring[first];
        const CGeoPoint& d = ring[first + 1];
        if (SamePoint(b, c) || TurnsBack(a, b, c))
            --kept;
        else if (TurnsBack(b, c, d))
            ++first;
        else
            break;
    }
    const int n = kept - first;
    if (n < 3)
        return 0;
    if (first > 0)
        std::memmove(ring, ring + first, static_cast<std::size_t>(n) * sizeof(CGeoPoint));
    const double a = RingSignedArea(ring, n);
    if (area)
        *area = a;
    return a != 0.0 ? n : 0;
}

bool CleanRing(std::vector<CGeoPoint>& ring)
{
    const int n = CleanRingPoints(ring.data(), static_cast<int>(ring.size()));
    ring.resize(static_cast<std::size_t>(n));
    return n > 0;
}
