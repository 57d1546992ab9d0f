// The zone round the segments of a feature as the area of positive winding number of closed
// curves, and the contours of a buffer built from them.
//
// For an open part the curve goes round the back half circle of the first segment's capsule, out
// along the right side, round the front half circle of the last segment's capsule and back along
// the left side. Where the line turns, the outer side gets a round join and the inner side runs
// from the end of one offset line through the vertex to the start of the next. A join follows
// the outline of the two capsules' circles at the vertex (24-gons, each at its own segment's
// phases) within the sector between the two offset lines.
//
// Seen as a sum of closed counter-clockwise curves, this is the boundary of every segment's
// rectangle, of every join's sector and of the two end half circles added up: the edges two of
// them share run both ways and cancel, and what is left is the walk above (at an inner corner,
// the halves of the rectangles' ends that meet at the vertex). The winding number at a point
// therefore counts the pieces that cover it, is never negative, and the area where it is
// positive is the union of the pieces.
//
// That union is the union of the capsules. A capsule is its rectangle and the half circles at its
// ends, and every piece lies in a capsule. At a vertex V between segments s and t, take a point x
// of the front half circle of s: within the sector it is in the join; otherwise it lies on the
// forward side of t's start, and it is in t's rectangle unless it lies beyond t's far end Q. Then
// |x - Q|^2 < |x - V|^2 - |t|^2 <= r^2 - |t|^2, so when |t| >= r sin 7.5 degrees x lies within
// the inner radius r cos 7.5 degrees of the circle at Q, in the front half circle of t, and the
// same reasoning goes on from Q. Each step takes at least |t|^2 off the squared distance, so the
// chain ends: in a join, a rectangle, the end half circle, or the circle added round a vertex
// whose next segment is shorter (the circle at s's phases). The back half circles are covered
// the same way walking backwards (the circle at t's phases where s is short).
//
// A closed part has joins at every vertex and no ends: the right side is one loop forwards, the
// left side one loop backwards, and their sum is again the rectangles and sectors.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "Internal.h"
#include "Zone.h"
#include "clipper/Rings.h"
#include "geometry/GeoToolkit.h"

namespace geo {

namespace {

constexpr int kHalfSteps = 12;
// A segment shorter than this many times the distance gets the circles round its ends (just
// above sin 7.5 degrees, with room for rounding: see the file's head).
constexpr double kShort = 0.14;

// One segment with the angle of its left normal, the offset to its left side and its length.
struct Seg {
    CGeoPoint p, q;
    double normal;
    CGeoPoint left;
    double length;
};

CGeoPoint Shift(const CGeoPoint& p, const CGeoPoint& o, double sign)
{
    return {p.x + sign * o.x, p.y + sign * o.y};
}

// The turn from s to t in (-pi, pi], positive to the left.
double Turn(const Seg& s, const Seg& t)
{
    const double ux = s.q.x - s.p.x, uy = s.q.y - s.p.y;
    const double vx = t.q.x - t.p.x, vy = t.q.y - t.p.y;
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

// A vertex of one of the two circles of a round join: at position pos (radians) along the join,
// step k of the circle that starts the join (second false) or that ends it.
struct ArcVertex {
    double pos;
    int k;
    bool second;
};

// A round join at v from the offset at angle first to the offset at angle second, sweep radians
// further counter-clockwise; the offsets are v + sign * ZoneOffset(r, angle). The join is the
// outline of the two capsules' circles at v (the first's phases are first + k steps, the
// second's second - k steps) within the sector: every vertex of both and, between neighbours
// from different circles, the point where their edges cross. Vertices of the two circles closer
// than rounding count as one.
void AddJoin(const CGeoPoint& v, double r, double sign, double first, double second, double sweep,
             std::vector<CGeoPoint>& out)
{
    auto at = [&](bool fromSecond, int k) {
        const double a = fromSecond ? second - ZoneStep(k) : first + ZoneStep(k);
        return Shift(v, ZoneOffset(r, a), sign);
    };
    constexpr double kSame = 1e-9;
    if (!(sweep > kSame)) {  // straight on
        out.push_back(at(false, 0));
        out.push_back(at(true, 0));
        return;
    }
    ArcVertex arc[2 * kHalfSteps + 4];
    int n = 0, j = 0;
    while (sweep - ZoneStep(j + 1) > kSame)
        ++j;
    for (int k = 0; ZoneStep(k) < sweep - kSame || k == 0; ++k) {
        for (; j >= 0 && sweep - ZoneStep(j) < ZoneStep(k) - kSame; --j)
            arc[n++] = {sweep - ZoneStep(j), j, true};
        if (j >= 1 && std::fabs(sweep - ZoneStep(j) - ZoneStep(k)) <= kSame)
            --j;  // the same vertex on both circles
        arc[n++] = {ZoneStep(k), k, false};
    }
    for (; j >= 0; --j)
        arc[n++] = {sweep - ZoneStep(j), j, true};
    for (int i = 0; i < n; ++i) {
        const ArcVertex &u = arc[i], &w = arc[i + 1 < n ? i + 1 : i];
        const CGeoPoint a = at(u.second, u.k);
        out.push_back(a);
        if (i + 1 == n || u.second == w.second)
            continue;
        // The edge from u onwards crosses the edge into w.
        const CGeoPoint b = at(u.second, u.second ? u.k - 1 : u.k + 1);
        const CGeoPoint c = at(w.second, w.second ? w.k + 1 : w.k - 1), d = at(w.second, w.k);
        const double ex = b.x - a.x, ey = b.y - a.y, fx = d.x - c.x, fy = d.y - c.y;
        const double den = ex * fy - ey * fx;
        double f = den != 0 ? ((c.x - a.x) * fy - (c.y - a.y) * fx) / den : 0;
        f = std::clamp(std::isfinite(f) ? f : 0.0, 0.0, 1.0);
        out.push_back({a.x + f * ex, a.y + f * ey});
    }
}

// The right side at the vertex between s and t, walked forwards: from the end of s's right offset
// line to the start of t's, round the vertex on the outer side of a left turn, through it on the
// inner side of a right turn.
void RightJoin(const Seg& s, const Seg& t, double turn, double r, std::vector<CGeoPoint>& out)
{
    if (turn >= 0) {
        AddJoin(s.q, r, -1, s.normal, t.normal, turn, out);
        return;
    }
    out.push_back(Shift(s.q, s.left, -1));
    out.push_back(s.q);
    out.push_back(Shift(t.p, t.left, -1));
}

// The left side at the vertex between s and t, walked backwards: from the start of t's left offset
// line to the end of s's.
void LeftJoin(const Seg& s, const Seg& t, double turn, double r, std::vector<CGeoPoint>& out)
{
    if (turn <= 0) {
        AddJoin(t.p, r, 1, t.normal, s.normal, -turn, out);
        return;
    }
    out.push_back(Shift(t.p, t.left, 1));
    out.push_back(t.p);
    out.push_back(Shift(s.q, s.left, 1));
}

// Closes the curve that starts at point begin.
void Close(ClipResult& curves, size_t begin)
{
    curves.points.push_back(curves.points[begin]);
    curves.partCounts.push_back(static_cast<int>(curves.points.size() - begin));
}

// The circle round v at the phases of s's capsule, counter-clockwise.
void AddCircle(const CGeoPoint& v, const Seg& s, double r, ClipResult& curves)
{
    const size_t begin = curves.points.size();
    for (int k = 0; k < 2 * kHalfSteps; ++k)
        curves.points.push_back(Shift(v, ZoneOffset(r, s.normal + ZoneStep(k)), 1));
    Close(curves, begin);
}

void AddOpenCurve(const std::vector<Seg>& segs, const std::vector<double>& turns, double r,
                  ClipResult& curves)
{
    std::vector<CGeoPoint>& out = curves.points;
    const size_t begin = out.size(), m = segs.size();
    for (int k = 0; k <= kHalfSteps; ++k)
        out.push_back(Shift(segs[0].p, ZoneOffset(r, segs[0].normal + ZoneStep(k)), 1));
    for (size_t i = 0; i + 1 < m; ++i)
        RightJoin(segs[i], segs[i + 1], turns[i], r, out);
    for (int k = 0; k <= kHalfSteps; ++k)
        out.push_back(Shift(segs[m - 1].q, ZoneOffset(r, segs[m - 1].normal + ZoneStep(k)), -1));
    for (size_t i = m - 1; i-- > 0;)
        LeftJoin(segs[i], segs[i + 1], turns[i], r, out);
    Close(curves, begin);
}

void AddClosedCurves(const std::vector<Seg>& segs, const std::vector<double>& turns, double r,
                     ClipResult& curves)
{
    const size_t m = segs.size();
    size_t begin = curves.points.size();
    for (size_t i = 0; i < m; ++i)
        RightJoin(segs[i], segs[(i + 1) % m], turns[i], r, curves.points);
    Close(curves, begin);
    begin = curves.points.size();
    for (size_t i = m; i-- > 0;)
        LeftJoin(segs[i], segs[(i + 1) % m], turns[i], r, curves.points);
    Close(curves, begin);
}

// The curves of one part of distinct consecutive vertices (at least two), with the circles round
// the vertices next to a segment shorter than r. False when a value is not finite.
bool AddPartCurves(const std::vector<CGeoPoint>& pts, double r, ClipResult& curves)
{
    std::vector<Seg> segs;
    segs.reserve(pts.size());
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const CGeoPoint &p = pts[i], &q = pts[i + 1];
        const double normal = std::atan2(q.y - p.y, q.x - p.x) + M_PI / 2;
        const Seg s{p, q, normal, ZoneOffset(r, normal), Dist(p, q)};
        if (!std::isfinite(p.x + p.y + q.x + q.y + s.left.x + s.left.y + s.length))
            return false;
        segs.push_back(s);
    }
    const bool closed = segs.size() >= 2 && Same(pts.front(), pts.back());
    const size_t joins = closed ? segs.size() : segs.size() - 1;
    std::vector<double> turns(joins);
    for (size_t i = 0; i < joins; ++i)
        turns[i] = Turn(segs[i], segs[(i + 1) % segs.size()]);
    if (closed)
        AddClosedCurves(segs, turns, r, curves);
    else
        AddOpenCurve(segs, turns, r, curves);
    for (size_t i = 0; i < joins; ++i) {
        const Seg &s = segs[i], &t = segs[(i + 1) % segs.size()];
        if (t.length < kShort * r)
            AddCircle(t.p, s, r, curves);
        if (s.length < kShort * r)
            AddCircle(t.p, t, r, curves);
    }
    return true;
}

void AddCapsule(const CGeoPoint& p, const CGeoPoint& q, double r, ClipResult& curves)
{
    const size_t begin = curves.points.size();
    curves.points.resize(begin + 27);
    CapsuleRing(p, q, r, curves.points.data() + begin);
    curves.partCounts.push_back(27);
}

// The polygon's rings as they stand, each closed and without repeated vertices, turned so that
// the winding number is 1 inside and 0 outside: when no two edges meet but neighbours at their
// shared vertex, a ring inside an even number of others is an outer ring (counter-clockwise),
// else a hole (clockwise). False, with contours as they were, when a polygon of more than a few
// rings, a malformed record or rings that meet need the even-odd clipper instead.
bool AddOrientedRings(const CFeature* ft, ClipResult& contours)
{
    constexpr int kFewRings = 8;
    if (ft->partCount > kFewRings || ft->partCount < 0 || ft->pointCount < 0 ||
        (ft->partCount > 0 && !ft->partCounts) || (ft->pointCount > 0 && !ft->points))
        return false;
    long long total = 0;
    for (int i = 0; i < ft->partCount; ++i)
        total += ft->partCounts[i] < 0 ? ft->pointCount + 1LL : ft->partCounts[i];
    if (total > ft->pointCount)
        return false;
    ClipResult rings;
    const CGeoPoint* p = ft->points;
    for (int i = 0; i < ft->partCount; p += ft->partCounts[i++]) {
        const size_t begin = rings.points.size();
        for (int j = 0; j < ft->partCounts[i]; ++j) {
            if (!std::isfinite(p[j].x) || !std::isfinite(p[j].y))
                return false;
            if (rings.points.size() == begin || !Same(p[j], rings.points.back()))
                rings.points.push_back(p[j]);
        }
        if (rings.points.size() - begin < 3) {
            rings.points.resize(begin);  // no area
            continue;
        }
        if (!Same(rings.points[begin], rings.points.back()))
            rings.points.push_back(rings.points[begin]);
        rings.partCounts.push_back(static_cast<int>(rings.points.size() - begin));
    }
    const int n = static_cast<int>(rings.partCounts.size());
    if (!RingsAreSimple(rings.points.data(), rings.partCounts.data(), n))
        return false;
    std::vector<size_t> start(static_cast<size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i)
        start[static_cast<size_t>(i) + 1] =
            start[static_cast<size_t>(i)] +
            static_cast<size_t>(rings.partCounts[static_cast<size_t>(i)]);
    for (int i = 0; i < n; ++i) {
        CGeoPoint* ring = rings.points.data() + start[static_cast<size_t>(i)];
        const int count = rings.partCounts[static_cast<size_t>(i)];
        int depth = 0;
        for (int j = 0; j < n; ++j)
            if (j != i)
                depth += RingContainsPoint(rings.points.data() + start[static_cast<size_t>(j)],
                                           rings.partCounts[static_cast<size_t>(j)], ring[0]);
        if ((RingSignedArea(ring, count) > 0) != (depth % 2 == 0))
            std::reverse(ring, ring + count);
    }
    contours.points.insert(contours.points.end(), rings.points.begin(), rings.points.end());
    contours.partCounts.insert(contours.partCounts.end(), rings.partCounts.begin(),
                               rings.partCounts.end());
    return true;
}

// The polygon's even-odd interior as rings of winding number 1 inside: the clipper writes outer
// rings clockwise and holes counter-clockwise, so every ring is reversed.
bool AddInterior(const CFeature* ft, ClipResult& contours)
{
    if (AddOrientedRings(ft, contours))
        return true;
    const ClipPolygonView view{ft->points, ft->partCounts, ft->partCount, ft->pointCount};
    ClipResult interior;
    if (!ClipPolygonViews(CLIP_INTERSECTION, view, view, interior))
        return false;
    auto at = interior.points.begin();
    for (int n : interior.partCounts) {
        std::reverse(at, at + n);
        at += n;
    }
    contours.points.insert(contours.points.end(), interior.points.begin(), interior.points.end());
    contours.partCounts.insert(contours.partCounts.end(), interior.partCounts.begin(),
                               interior.partCounts.end());
    return true;
}

}  // namespace

int SegmentCount(const CFeature* ft)
{
    int n = 0;
    for (const Span& s : Spans(ft))
        n += std::max(s.count - 1, 0);
    return n;
}

bool AddZoneCurves(const CFeature* ft, double r, ClipResult& curves)
{
    const bool single = SegmentCount(ft) == 1;  // the only capsule, as it is built
    std::vector<CGeoPoint> pts;
    for (const Span& s : Spans(ft)) {
        if (s.count < 2)
            continue;
        if (single) {
            AddCapsule(ft->points[s.start], ft->points[s.start + 1], r, curves);
            continue;
        }
        const CGeoPoint* p = ft->points + s.start;
        pts.assign(1, p[0]);
        for (int i = 1; i < s.count; ++i)
            if (!Same(p[i], pts.back()))
                pts.push_back(p[i]);
        if (pts.size() == 1)
            AddCapsule(pts[0], pts[0], r, curves);  // a part at one point: its circle
        else if (!AddPartCurves(pts, r, curves))
            return false;
    }
    for (const CGeoPoint& p : curves.points)
        if (!std::isfinite(p.x + p.y))
            return false;
    return true;
}

bool BufferContours(const CFeature* ft, const CFeature* simple, double distance,
                    ClipResult& contours)
{
    contours.Clear();
    try {
        if (!AddZoneCurves(simple, std::fabs(distance), contours)) {
            contours.Clear();
            return false;
        }
        if (distance < 0) {
            auto at = contours.points.begin();
            for (int n : contours.partCounts) {
                std::reverse(at, at + n);
                at += n;
            }
        }
        if (ft->type == FT_POLYGON && !contours.partCounts.empty() && !AddInterior(ft, contours)) {
            contours.Clear();
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        contours.Clear();
        return false;
    }
}

}  // namespace geo
