// Vertex editing and hit testing: nearest vertex and segment, inserting and deleting vertices,
// rotation.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Internal.h"
#include "geometry/GeoToolkit.h"

using namespace geo;

// Projects p onto the line through a and b, where t is the position along a-b (0 at a, 1 at b).
// Outside that range the nearer end point is taken, with ties going to b; inside, the distance is
// the cross product divided by the length.
double CGeoToolkit::PointSegmentDistance(const CGeoPoint* p, const CGeoPoint* a, const CGeoPoint* b,
                                         CGeoPoint* nearest, bool convert)
{
    double result;
    const double L = Dist(*a, *b);
    // A zero-length segment is measured to a alone.
    if (L == 0.0) {
        result = Dist(*p, *a);
    } else {
        const double t = ((p->x - a->x) * (b->x - a->x) + (p->y - a->y) * (b->y - a->y)) / (L * L);
        // Example: with p (-3,4) on the segment (0,0)-(4,0), t = -12/16 = -0.75, so a is taken at
        // distance 5.
        if (t < 0.0 || t > 1.0) {
            const double dA = Dist(*p, *a), dB = Dist(*p, *b);
            if (dA < dB) {
                result = dA;
                if (nearest)
                    *nearest = *a;
            } else {
                result = dB;
                if (nearest)
                    *nearest = *b;
            }
        } else {
            if (nearest) {
                nearest->x = a->x + t * (b->x - a->x);
                nearest->y = a->y + t * (b->y - a->y);
            }
            // Example: a (0,0), b (4,0) and p (2,3) give t = 8/16 = 0.5, nearest (2,0), and
            // distance |(-3)(4) - (-2)(0)| / 4 = 3.
            result = std::fabs((a->y - p->y) * (b->x - a->x) - (a->x - p->x) * (b->y - a->y)) / L;
        }
    }
    return convert ? ToLengthUnit(result) : result;
}

// Scans every vertex for the nearest one strictly closer than maxDistance, in map units; among
// equally near vertices the first wins. Each output is set to -1 once its pointer is seen to be
// non-null, before the feature is checked. index is the running count of vertices visited across
// the parts.
int32_t CGeoToolkit::FindNearestVertex(CFeature* ft, double maxDistance, double x, double y,
                                       int* part, int* index)
{
    if (!part)
        return 0;
    *part = -1;
    if (!index)
        return 0;
    *index = -1;
    if (!ft || !ft->points || !ft->partCounts)
        return 0;
    double best = maxDistance;
    int i = 0;
    std::vector<Span> spans = Spans(ft);
    for (size_t pi = 0; pi < spans.size(); ++pi) {
        for (int k = 0; k < spans[pi].count; ++k, ++i) {
            const CGeoPoint& v = ft->points[spans[pi].start + k];
            const double d = std::sqrt((v.x - x) * (v.x - x) + (v.y - y) * (v.y - y));
            if (d < best) {
                best = d;
                *part = static_cast<int>(pi);
                *index = i;
            }
        }
    }
    // Returns 1 only when some vertex beat maxDistance; a vertex exactly at maxDistance is not
    // found.
    return *part > -1 && *index > -1 ? 1 : 0;
}

// Works over the segments within each part, never across parts. index receives the global index of
// a segment's first vertex, so segment k of a part starting at 3 reports 3 + k.
int32_t CGeoToolkit::FindNearestSegment(CFeature* ft, double maxDistance, double x, double y,
                                        int* part, int* index)
{
    if (!part)
        return 0;
    *part = -1;
    if (!index)
        return 0;
    *index = -1;
    if (!ft || !ft->points || !ft->partCounts)
        return 0;
    const CGeoPoint p{x, y};
    double best = maxDistance;
    std::vector<Span> spans = Spans(ft);
    for (size_t pi = 0; pi < spans.size(); ++pi) {
        const int i0 = spans[pi].start;
        for (int k = 0; k + 1 < spans[pi].count; ++k) {
            // Distances stay in map units (convert is false), so maxDistance is taken in map units
            // too.
            const double d = PointSegmentDistance(&p, &ft->points[i0 + k], &ft->points[i0 + k + 1],
                                                  nullptr, false);
            if (d < best) {
                best = d;
                *part = static_cast<int>(pi);
                *index = i0 + k;
            }
        }
    }
    return *part > -1 && *index > -1 ? 1 : 0;
}

CFeature* CGeoToolkit::InsertVertex(CFeature* ft, int index, double x, double y)
{
    // A point holds one vertex: inserting a second would make a point record of two vertices.
    if (!ft || !ft->points || !ft->partCounts || ft->pointCount <= 0 || ft->partCount <= 0 ||
        ft->type == 0 || ft->type == FT_POINT)
        return nullptr;
    return Guard<CFeature*>(nullptr, [&]() -> CFeature* {
        // The index is unsigned: there is no position before vertex 0 other than 0 itself.
        const uint32_t at = static_cast<uint32_t>(index);
        CFeature* r = Clone(ft);
        if (!r)
            return nullptr;
        const int n = r->pointCount;
        // The points block grows first; on failure the clone is freed and null returned, so no
        // half-built record escapes.
        auto* pts = static_cast<CGeoPoint*>(std::realloc(r->points, sizeof(CGeoPoint) * (n + 1)));
        if (!pts) {
            FreeObject(r);
            return nullptr;
        }
        r->points = pts;
        // A multipoint ignores the index: the vertex is appended as a new part of one vertex.
        if (r->type == FT_MULTIPOINT) {
            auto* counts = static_cast<int32_t*>(
                std::realloc(r->partCounts, sizeof(int32_t) * (r->partCount + 1)));
            if (!counts) {
                FreeObject(r);
                return nullptr;
            }
            r->partCounts = counts;
            r->partCounts[r->partCount++] = 1;
            r->points[n] = {x, y};
            r->pointCount = n + 1;
            return r;
        }
        int pos;
        int part;
        if (at >= static_cast<uint32_t>(n)) {
            pos = n;
            part = r->partCount - 1;
        } else {
            pos = static_cast<int>(at);
            // The new vertex goes before vertex pos, in pos's part. Example: with counts {3,4},
            // index 3 puts it at the head of part 1, not at the tail of part 0, and the counts
            // become {3,5}.
            part = GetPartOfVertex(r, pos);
            if (part < 0)
                part = r->partCount - 1;
        }
        std::memmove(r->points + pos + 1, r->points + pos, sizeof(CGeoPoint) * (n - pos));
        r->points[pos] = {x, y};
        r->pointCount = n + 1;
        r->partCounts[part] += 1;
        return r;
    });
}

// Deletes vertices only within the part that holds index and returns a changed clone. Returns null
// when a part would become too short and it is the feature's only part.
CFeature* CGeoToolkit::DeleteVertices(CFeature* ft, int index, int count)
{
    if (!ft)
        return nullptr;
    // Both values pass through uint32 into int64. A negative index becomes at least 2^31 and fails
    // the range test. A negative count becomes large (-1 gives 4294967295) and is cut down by the
    // clamps below.
    const int64_t at = static_cast<uint32_t>(index);
    const int64_t cnt = static_cast<uint32_t>(count);
    if (at >= static_cast<int64_t>(static_cast<uint32_t>(ft->pointCount)))
        return nullptr;
    return Guard<CFeature*>(nullptr, [&]() -> CFeature* {
        const int part = GetPartOfVertex(ft, static_cast<int>(at));
        const int S = GetPartStart(ft, part);
        if (part < 0 || S < 0)
            return nullptr;
        const int E = GetPartEnd(ft, part);
        const int n = ft->partCounts[part];

        // Removes `m` vertices from `from` and `parts` part counts from part `p` (or, with parts
        // 0, lowers part p's count by m).
        auto cut = [](CFeature* r, int from, int m, int p, int parts) {
            std::memmove(r->points + from, r->points + from + m,
                         sizeof(CGeoPoint) * (r->pointCount - from - m));
            r->pointCount -= m;
            if (parts) {
                std::memmove(r->partCounts + p, r->partCounts + p + parts,
                             sizeof(int32_t) * (r->partCount - p - parts));
                r->partCount -= parts;
            } else {
                r->partCounts[p] -= m;
            }
        };

        switch (ft->type) {
        case FT_MULTIPOINT: {
            // m is clamped to the vertices from at to the part's end, and as many part counts as
            // vertices are removed with them.
            const int m = static_cast<int>(std::min<int64_t>(cnt, n - (at - S)));
            CFeature* r = Clone(ft);
            if (r && m > 0)
                cut(r, static_cast<int>(at), m, part, m);
            return r;
        }
        case FT_LINE: {
            int m = static_cast<int>(std::min<int64_t>(cnt, n - (at - S)));
            int from = static_cast<int>(at);
            bool wholePart = false;
            // A line part needs two vertices. If fewer would remain, the whole part goes, and the
            // only part of a line cannot go. Example: deleting 2 of a part's 3 vertices removes
            // the part.
            if (n - m < 2) {
                if (ft->partCount == 1)
                    return nullptr;
                wholePart = true;
                from = S;
                m = n;
            }
            CFeature* r = Clone(ft);
            if (r)
                cut(r, from, m, part, wholePart ? 1 : 0);
            return r;
        }
        case FT_POLYGON: {
            int64_t c = cnt;
            // When the range reaches the closing vertex E, one fewer vertex is removed, because
            // the ring is closed again afterwards.
            if (at + c > E)
                c -= 1;
            // A ring needs four vertices (three plus the closing one). Below that the whole ring
            // is removed, or null is returned when it is the only ring. c is not clamped, so a
            // large count always takes this path.
            if (n - c < 4) {
                if (ft->partCount == 1)
                    return nullptr;
                CFeature* r = Clone(ft);
                if (r)
                    cut(r, S, n, part, 1);
                return r;
            }
            CFeature* r = Clone(ft);
            if (!r)
                return nullptr;
            const int ci = static_cast<int>(c);
            if (at + c <= E) {
                // Example: ring A B C D E A starting at 0 (E = 5), index 0, count 1: the cut gives
                // B C D E A, whose ends differ, so the last vertex becomes B.
                cut(r, static_cast<int>(at), ci, part, 0);
                const int last = S + r->partCounts[part] - 1;
                if (!Same(r->points[S], r->points[last]))
                    r->points[last] = r->points[S];
            } else {
                // The range runs past the closing vertex: w vertices go from the ring's start.
                const int w = static_cast<int>(at + c - E);
                const int k = n - ci;
                // Example: the same ring with index 4 and count 3: c drops to 2, w = 1 and k = 4,
                // so A goes from the start, leaving B C D E, whose last vertex is then set to B to
                // give B C D B. The vertices after the old ring are then moved down behind these
                // k.
                std::memmove(r->points + S, r->points + S + w, sizeof(CGeoPoint) * k);
                if (!Same(r->points[S], r->points[S + k - 1]))
                    r->points[S + k - 1] = r->points[S];
                std::memmove(r->points + S + k, r->points + E + 1,
                             sizeof(CGeoPoint) * (r->pointCount - E - 1));
                r->pointCount -= ci;
                r->partCounts[part] = k;
            }
            return r;
        }
        default:
            return nullptr;
        }
    });
}

// Returns a rotated clone; a zero angle or any other type gives the clone unchanged.
CFeature* CGeoToolkit::RotateFeature(CFeature* ft, double cx, double cy, double degrees)
{
    CFeature* r = Clone(ft);
    if (!r || degrees == 0.0)
        return r;
    if (r->type != FT_POINT && r->type != FT_LINE && r->type != FT_POLYGON &&
        r->type != FT_MULTIPOINT)
        return r;
    // The angle is negated, so positive degrees turn clockwise with y pointing up. Example: 90
    // degrees about the origin takes (1,0) to (0,-1).
    const double a = -degrees * kDegToRad;
    const double c = std::cos(a), s = std::sin(a);
    if (r->points)
        for (int i = 0; i < r->pointCount; ++i) {
            const double dx = r->points[i].x - cx, dy = r->points[i].y - cy;
            r->points[i].x = cx + c * dx - s * dy;
            r->points[i].y = cy + s * dx + c * dy;
        }
    return r;
}
