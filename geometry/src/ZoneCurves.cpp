// The zone round the segments of a feature as the area of positive winding number of closed
// curves, and the contours of a buffer built from them.
//
// For an open part the curve goes round the back half circle of the first segment's capsule, out
// along the right side, round the front half circle of the last segment's capsule and back along
// the left side. Where the line turns, the outer side gets a round join and the inner side runs
// from the end of one offset line through the vertex to the start of the next (or across where
// the two meet, see below). A join follows the outline of the two capsules' circles at the
// vertex (24-gons, each at its own segment's phases) within the sector between the offset lines.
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
//
// On the inner side the curve may cut across where the two offset lines meet instead of running
// through the vertex: that takes the kite between the meeting point, the two rectangles' inner
// corners and the vertex away once (going straight from one inner corner to the other takes the
// triangle of the corners and the vertex away). Where both segments reach past the kite's (or
// triangle's) corners, it lies in both rectangles, so a point in such pieces at k vertices lies
// in at least k + 1 rectangles (the segments next to k vertices of an open part) and keeps a
// positive number. A closed part keeps one vertex uncut: in a loop, k vertices short of all have
// k + 1 segments next to them too, but all m vertices have only m.
//
// A polygon grown by r needs only the loop outside its rings where they lie far enough apart.
// Turn every ring so that its inside is on the left and split each rectangle along its segment:
// the right loop of a ring is the sum of the outer half rectangles, the joins at its convex
// vertices (the outer side of a left turn is outside) and the ring itself, less the kites cut.
// Over all rings the rings add up to the polygon P (1 inside, 0 outside), so the right loops
// alone give P plus the outer pieces, never negative. They give P and the zone if every point x
// of the zone outside P lies in an outer piece. Let d be the distance from x to the rings and g =
// r (1 - cos 7.5 degrees). Where d <= r cos 7.5 degrees, take the nearest point y of the rings:
// inside a segment, x lies on its outer side within r (in its outer half rectangle); at a vertex,
// the vertex is convex (an open disc outside P touches it) and x lies in its sector within the
// 24-gons' inner radius (in the join). Otherwise x lies in the capsule of a segment e, within r
// of its nearest point z on e, and every point of the rings on the way from z to x lies within g
// of z. If no two segments but neighbours come within g of each other, and neither far end of
// two neighbours within g of the other segment, only e and its neighbours can be there: (1) z
// inside e and x on its outer side: the outer half rectangle; (2) z inside e and x on its inner
// side: the way leaves P within g of e, so across a neighbour t at a convex end of e that turns
// by more than a right angle, near that end; x is in t's outer half rectangle unless it lies
// beyond t's far end w, and then |x - w|^2 < |x - v|^2 - |t|^2 <= (g cot(turn))^2 + r^2 - |t|^2
// (v the vertex), below (r cos 7.5 degrees)^2 when |t|^2 >= (g cot(turn))^2 + (r sin 7.5
// degrees)^2; or, with x = z' + l n (z' where the way crosses t, at m from v along t, n e's
// inward normal, l <= r) and D = |t| - m > |t| - g / sin(turn): |x - w|^2 = l^2 - D (2 l
// sin(turn) - D) < l^2 - D l sin(turn), at most (r cos 7.5 degrees)^2 for every l <= r when
// D sin(turn) >= r sin^2 7.5 degrees, so when |t| sin(turn) >= g + r sin^2 7.5 degrees; (3) z an
// end v of e: the way from v meets the rings only at v, so x lies outside P in the direction it
// leaves v: within the sector of a convex v (in e's 24-gon there, so in the join), else on the
// outer side of the other segment t at v, forwards, within r of v: in t's outer half rectangle
// unless beyond its far end w, and then |x - w|^2 < r^2 - |t|^2, below (r cos 7.5 degrees)^2 when
// |t| >= r sin 7.5 degrees; where t is shorter, the circle round v at e's phases is there (pieces
// of their own, as for lines). A kite cut from the right loop lies in both outer half rectangles
// when the turn is at most a right angle (sharper turns run through the vertex). So with edges kept
// 0.01 r apart and the sharp turns' segments long enough, the right loops and the circles alone are
// the grown polygon; a polygon shrunk by r is the same with inside and outside swapped: its left
// loops reversed give P less the inner pieces, and every point of P within the zone lies in an
// inner piece. The rings are the simplified ones: the simplified rings stay within r / 5 of the
// rings given (a dropped vertex within r / 10 of a kept one, the kept ones within r / 10 of their
// chord), so the two polygons differ only within r / 5 of the simplified rings, which the zone
// covers, and are equal once the zone is added or taken away.
#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <utility>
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

// One segment with the offset to its left side (its left normal of length r) and its length.
struct Seg {
    CGeoPoint p, q;
    CGeoPoint left;
    double length;
};

// Cosine and sine of k steps of 15 degrees, for k from -kLowTurn to 2 kHalfSteps + 2.
constexpr int kLowTurn = kHalfSteps + 2;
struct Rotation {
    double c, s;
};
const std::array<Rotation, kLowTurn + 2 * kHalfSteps + 3> kTurns = [] {
    std::array<Rotation, kLowTurn + 2 * kHalfSteps + 3> t{};
    for (size_t i = 0; i < t.size(); ++i) {
        const double a = ZoneStep(static_cast<int>(i) - kLowTurn);
        t[i] = {std::cos(a), std::sin(a)};
    }
    return t;
}();

// The offset o turned counter-clockwise by k steps of 15 degrees: the capsules' vertices without
// a sine and cosine per vertex.
inline CGeoPoint Turned(const CGeoPoint& o, int k)
{
    const Rotation& t = kTurns[static_cast<size_t>(k + kLowTurn)];
    return {o.x * t.c - o.y * t.s, o.x * t.s + o.y * t.c};
}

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

// A round join at v from v + sign * first to v + sign * second, sweep radians further
// counter-clockwise. The join is the outline of the two capsules' circles at v (the first's
// vertices are first turned by k steps, the second's second turned by -k steps) within the
// sector: every vertex of both and, between neighbours from different circles, the point where
// their edges cross. Vertices of the two circles closer than rounding count as one.
void AddJoin(const CGeoPoint& v, double sign, const CGeoPoint& first, const CGeoPoint& second,
             double sweep, std::vector<CGeoPoint>& out)
{
    constexpr double kSame = 1e-9;
    if (!(sweep > kSame)) {  // straight on
        out.push_back(Shift(v, first, sign));
        out.push_back(Shift(v, second, sign));
        return;
    }
    // The vertices of each circle within the sweep (k from 0 to last) and one more on each side:
    // ring[c][k + 1] is vertex k of circle c, at position ZoneStep(k) from the join's own end.
    constexpr int kMost = 2 * kHalfSteps + 3;
    struct Point {  // no default values: the arrays are filled before use
        double x, y;
    };
    Point ring[2][kMost];
    int last[2] = {0, 0};
    for (int c = 0; c < 2; ++c) {
        while (ZoneStep(last[c] + 1) < sweep - kSame)
            ++last[c];
        for (int k = -1; k <= last[c] + 1; ++k) {
            const CGeoPoint o = c == 0 ? Turned(first, k) : Turned(second, -k);
            ring[c][k + 1] = {v.x + sign * o.x, v.y + sign * o.y};
        }
    }
    // Walk both circles' vertices in order along the join: circle 0 from its vertex 0 upwards,
    // circle 1 from its last vertex down to its vertex 0.
    int k0 = 0, k1 = last[1];
    int prev = -1;  // the circle of the vertex written last
    auto write = [&](int c, int k) {
        const Point& d = ring[c][k + 1];
        if (prev >= 0 && prev != c) {  // the edge onwards from the last vertex crosses the edge in
            const int o = prev, ko = o == 0 ? k0 - 1 : k1 + 1;
            const Point &a = ring[o][ko + 1], &b = ring[o][(o == 0 ? ko + 1 : ko - 1) + 1];
            const Point& cc = ring[c][(c == 0 ? k - 1 : k + 1) + 1];
            const double ex = b.x - a.x, ey = b.y - a.y, fx = d.x - cc.x, fy = d.y - cc.y;
            const double den = ex * fy - ey * fx;
            double f = den != 0 ? ((cc.x - a.x) * fy - (cc.y - a.y) * fx) / den : 0;
            f = std::clamp(std::isfinite(f) ? f : 0.0, 0.0, 1.0);
            out.push_back({a.x + f * ex, a.y + f * ey});
        }
        out.push_back({d.x, d.y});
        prev = c;
    };
    while (k0 <= last[0] || k1 >= 0) {
        const double p0 = k0 <= last[0] ? ZoneStep(k0) : INFINITY;
        const double p1 = k1 >= 0 ? sweep - ZoneStep(k1) : INFINITY;
        if (k0 <= last[0] && k1 >= 1 && std::fabs(p0 - p1) <= kSame)
            --k1;  // the same vertex on both circles
        else if (p1 < p0)
            write(1, k1--);
        else
            write(0, k0++);
    }
}

// The turn from one segment to the next, positive to the left, and how the curve passes the
// vertex on the inner side: across where the two offset lines meet, cut before the vertex
// (negative where it does not), or straight from one offset line's end to the next one's start
// (across), or through the vertex.
struct Corner {
    double turn;
    double cut;
    bool across;
};

// Where the inner offset lines of s and the next segment meet: the end of s's offset line on the
// side (1 left, -1 right) moved back by the cut.
CGeoPoint Meet(const Seg& s, double side, double cut)
{
    const double f = cut / s.length;
    return {s.q.x + side * s.left.x - f * (s.q.x - s.p.x),
            s.q.y + side * s.left.y - f * (s.q.y - s.p.y)};
}

// The right side at the vertex between s and t, walked forwards: from the end of s's right offset
// line to the start of t's, round the vertex on the outer side of a left turn; on the inner side
// of a right turn through the vertex or across where the offset lines meet.
void RightJoin(const Seg& s, const Seg& t, const Corner& c, std::vector<CGeoPoint>& out)
{
    if (c.turn >= 0) {
        AddJoin(s.q, -1, s.left, t.left, c.turn, out);
    } else if (c.cut >= 0) {
        out.push_back(Meet(s, -1, c.cut));
    } else {
        out.push_back(Shift(s.q, s.left, -1));
        if (!c.across)
            out.push_back(s.q);
        out.push_back(Shift(t.p, t.left, -1));
    }
}

// The left side at the vertex between s and t, walked backwards: from the start of t's left offset
// line to the end of s's.
void LeftJoin(const Seg& s, const Seg& t, const Corner& c, std::vector<CGeoPoint>& out)
{
    if (c.turn <= 0) {
        AddJoin(t.p, 1, t.left, s.left, -c.turn, out);
    } else if (c.cut >= 0) {
        out.push_back(Meet(s, 1, c.cut));
    } else {
        out.push_back(Shift(t.p, t.left, 1));
        if (!c.across)
            out.push_back(t.p);
        out.push_back(Shift(s.q, s.left, 1));
    }
}

// Closes the curve that starts at point begin.
void Close(ClipResult& curves, size_t begin)
{
    curves.points.push_back(curves.points[begin]);
    curves.partCounts.push_back(static_cast<int>(curves.points.size() - begin));
}

// The circle round v at the phases of s's capsule, counter-clockwise.
void AddCircle(const CGeoPoint& v, const Seg& s, ClipResult& curves)
{
    const size_t begin = curves.points.size();
    for (int k = 0; k < 2 * kHalfSteps; ++k)
        curves.points.push_back(Shift(v, Turned(s.left, k), 1));
    Close(curves, begin);
}

void AddOpenCurve(const std::vector<Seg>& segs, const std::vector<Corner>& corners,
                  ClipResult& curves)
{
    std::vector<CGeoPoint>& out = curves.points;
    const size_t begin = out.size(), m = segs.size();
    for (int k = 0; k <= kHalfSteps; ++k)
        out.push_back(Shift(segs[0].p, Turned(segs[0].left, k), 1));
    for (size_t i = 0; i + 1 < m; ++i)
        RightJoin(segs[i], segs[i + 1], corners[i], out);
    for (int k = 0; k <= kHalfSteps; ++k)
        out.push_back(Shift(segs[m - 1].q, Turned(segs[m - 1].left, k), -1));
    for (size_t i = m - 1; i-- > 0;)
        LeftJoin(segs[i], segs[i + 1], corners[i], out);
    Close(curves, begin);
}

// The loops a closed part gets: both (its zone), or the one on its right or its left side only
// (a polygon's ring with the inside on its left, grown or shrunk: see the file's head).
enum class Loops { Both, Right, Left };

void AddClosedCurves(const std::vector<Seg>& segs, const std::vector<Corner>& corners, Loops loops,
                     ClipResult& curves)
{
    const size_t m = segs.size();
    size_t begin = curves.points.size();
    if (loops != Loops::Left) {
        for (size_t i = 0; i < m; ++i)
            RightJoin(segs[i], segs[(i + 1) % m], corners[i], curves.points);
        Close(curves, begin);
    }
    if (loops != Loops::Right) {
        begin = curves.points.size();
        for (size_t i = m; i-- > 0;)
            LeftJoin(segs[i], segs[(i + 1) % m], corners[i], curves.points);
        Close(curves, begin);
    }
}

// The curves of one part of distinct consecutive vertices (at least two), with the circles round
// the vertices next to a segment shorter than r; of a closed part, the given loops (one loop
// only cuts across an inner corner where the turn is at most a right angle). False when a value
// is not finite.
bool AddPartCurves(const std::vector<CGeoPoint>& pts, double r, ClipResult& curves,
                   Loops loops = Loops::Both)
{
    std::vector<Seg> segs;
    segs.reserve(pts.size());
    curves.points.reserve(curves.points.size() + 12 * pts.size() + 32);
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const CGeoPoint &p = pts[i], &q = pts[i + 1];
        const double length = Dist(p, q);
        const Seg s{p, q, {-(q.y - p.y) * (r / length), (q.x - p.x) * (r / length)}, length};
        if (!std::isfinite(p.x + p.y + q.x + q.y + s.left.x + s.left.y + s.length))
            return false;
        segs.push_back(s);
    }
    const bool closed = segs.size() >= 2 && Same(pts.front(), pts.back());
    const size_t joins = closed ? segs.size() : segs.size() - 1;
    std::vector<Corner> corners(joins);
    for (size_t i = 0; i < joins; ++i) {
        const Seg &s = segs[i], &t = segs[(i + 1) % segs.size()];
        // The kite between the meeting point, the inner corners of the two rectangles and the
        // vertex lies in both rectangles when both segments reach past its corners: r sin(turn)
        // and r tan(turn / 2) from the vertex (taken from the cross and dot products, so that a
        // right angle gives whole offsets); the triangle of the two inner corners and the vertex
        // when both reach r sin(turn). One vertex of a loop is passed through.
        const double ux = s.q.x - s.p.x, uy = s.q.y - s.p.y, vx = t.q.x - t.p.x, vy = t.q.y - t.p.y;
        const double cross = std::fabs(ux * vy - uy * vx), lengths = s.length * t.length;
        const double sine = cross / lengths, tangent = cross / (lengths + ux * vx + uy * vy);
        const double shorter = std::min(s.length, t.length) / (1 + 1e-9);
        const bool square = ux * vx + uy * vy >= 0;  // a turn of at most a right angle
        const bool free = cross > 0 && !(closed && i == 0) && (loops == Loops::Both || square);
        const bool kite =
            free && tangent > 0 && tangent < 1e6 && shorter >= r * std::max(sine, tangent);
        corners[i] = {Turn(s, t), kite ? r * tangent : -1, free && shorter >= r * sine};
    }
    if (closed)
        AddClosedCurves(segs, corners, loops, curves);
    else
        AddOpenCurve(segs, corners, curves);
    for (size_t i = 0; i < joins; ++i) {
        const Seg &s = segs[i], &t = segs[(i + 1) % segs.size()];
        if (t.length < kShort * r)
            AddCircle(t.p, s, curves);
        if (s.length < kShort * r)
            AddCircle(t.p, t, curves);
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

// An edge of closed rings: the index of its first point, its ring's first edge and edge count.
struct RingEdge {
    int at, ringFirst, ringEdges;
};

// Whether t lies closer than apart to the segment p-q.
bool NearSegment(const CGeoPoint& t, const CGeoPoint& p, const CGeoPoint& q, double apart)
{
    const double ux = q.x - p.x, uy = q.y - p.y, wx = t.x - p.x, wy = t.y - p.y;
    const double along = ux * wx + uy * wy, length2 = ux * ux + uy * uy;
    if (along <= 0 || !(length2 > 0))
        return wx * wx + wy * wy < apart * apart;
    if (along >= length2)
        return (t.x - q.x) * (t.x - q.x) + (t.y - q.y) * (t.y - q.y) < apart * apart;
    const double cross = ux * wy - uy * wx;
    return cross * cross < apart * apart * length2;
}

// Whether two edges meet (cross, touch or run along each other within rounding), neighbours on
// a ring at their shared vertex excepted; with apart above 0, also whether two edges that are
// not neighbours come closer than apart, or the far end of one of two neighbours comes that
// close to the other.
bool EdgesMeet(const CGeoPoint* pts, const std::vector<RingEdge>& edges, int e, int f, double tiny,
               double apart)
{
    auto next = [&](int i) {
        const RingEdge& d = edges[static_cast<size_t>(i)];
        return i + 1 < d.ringFirst + d.ringEdges ? i + 1 : d.ringFirst;
    };
    const CGeoPoint *a = pts + edges[static_cast<size_t>(e)].at, *b = a + 1;
    const CGeoPoint *c = pts + edges[static_cast<size_t>(f)].at, *d = c + 1;
    const bool eThenF = next(e) == f, fThenE = next(f) == e;
    if (eThenF || fThenE) {
        if (!(apart > 0))
            return false;
        if (eThenF && fThenE)  // (a ring of two edges has no area and is never passed here)
            return true;
        const CGeoPoint &eFar = eThenF ? *a : *b, &fFar = eThenF ? *d : *c;
        return NearSegment(eFar, *c, *d, apart) || NearSegment(fFar, *a, *b, apart);
    }
    auto side = [&](const CGeoPoint& p, const CGeoPoint& q, const CGeoPoint& t) {
        const double cr = (q.x - p.x) * (t.y - p.y) - (q.y - p.y) * (t.x - p.x);
        const double scale = std::fabs(q.x - p.x) + std::fabs(q.y - p.y);
        return cr > tiny * scale ? 1 : cr < -tiny * scale ? -1 : 0;
    };
    if (apart > 0 && (std::max(a->x, b->x) + apart < std::min(c->x, d->x) ||
                      std::max(c->x, d->x) + apart < std::min(a->x, b->x) ||
                      std::max(a->y, b->y) + apart < std::min(c->y, d->y) ||
                      std::max(c->y, d->y) + apart < std::min(a->y, b->y)))
        return false;  // boxes apart
    if (side(*a, *b, *c) * side(*a, *b, *d) <= 0 && side(*c, *d, *a) * side(*c, *d, *b) <= 0)
        return true;
    if (!(apart > 0))
        return false;
    // Apart when every end lies at least apart from the other edge's line (a distance to the
    // line is never more than the distance to the segment).
    auto offLine = [&](const CGeoPoint& p, const CGeoPoint& q, const CGeoPoint& t) {
        const double ux = q.x - p.x, uy = q.y - p.y;
        const double cr = ux * (t.y - p.y) - uy * (t.x - p.x);
        return cr * cr >= apart * apart * (ux * ux + uy * uy);
    };
    if (offLine(*a, *b, *c) && offLine(*a, *b, *d) && offLine(*c, *d, *a) && offLine(*c, *d, *b))
        return false;
    return NearSegment(*a, *c, *d, apart) || NearSegment(*b, *c, *d, apart) ||
           NearSegment(*c, *a, *b, apart) || NearSegment(*d, *a, *b, apart);
}

// Whether the closed rings (finite points, no vertex repeated) are simple as a set: no two
// edges meet but neighbours on a ring at their shared vertex, and no edge runs straight back
// along the one before; with apart above 0, also no two edges closer than apart but neighbours,
// and no far end of a neighbour that close (see EdgesMeet). Pairs of edges are tested where they
// pass through a cell of a grid over the rings, each edge widened by apart; false, too, when
// the cells hold more pairs than is cheap to test.
bool RingsMeetNowhere(const CGeoPoint* pts, const int* counts, int rings, double apart = 0)
{
    std::vector<RingEdge> edges;
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (int k = 0, at = 0; k < rings; at += counts[k++]) {
        const int first = static_cast<int>(edges.size());
        for (int i = 0; i < counts[k]; ++i) {
            x0 = std::min(x0, pts[at + i].x), x1 = std::max(x1, pts[at + i].x);
            y0 = std::min(y0, pts[at + i].y), y1 = std::max(y1, pts[at + i].y);
        }
        for (int i = 0; i + 1 < counts[k]; ++i)
            edges.push_back({at + i, first, counts[k] - 1});
    }
    const int n = static_cast<int>(edges.size());
    const double tiny = 1e-12 * std::max(x1 - x0, y1 - y0);
    for (int e = 0; e < n; ++e) {  // an edge turning straight back
        const RingEdge& d = edges[static_cast<size_t>(e)];
        const int f = e + 1 < d.ringFirst + d.ringEdges ? e + 1 : d.ringFirst;
        const CGeoPoint &a = pts[d.at], &b = pts[d.at + 1];
        const CGeoPoint& c = pts[edges[static_cast<size_t>(f)].at + 1];
        const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        const double dot = (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y);
        if (std::fabs(cross) <= tiny * (std::fabs(b.x - a.x) + std::fabs(b.y - a.y)) && dot <= 0)
            return false;
    }
    const int side = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(n))), 1, 1024);
    const double w = (x1 - x0) / side, h = (y1 - y0) / side;
    auto cell = [&](double v, double lo, double size) {
        return size > 0 ? std::clamp(static_cast<int>((v - lo) / size), 0, side - 1) : 0;
    };
    // The cells each edge passes through (column by column, the edge's y range within the
    // column widened by rounding), as (cell, edge) pairs.
    std::vector<std::pair<int, int>> marks;
    const double slack = 1e-9 * std::max(x1 - x0, y1 - y0);
    for (int e = 0; e < n; ++e) {
        const CGeoPoint &a = pts[edges[static_cast<size_t>(e)].at], &b = (&a)[1];
        const double lox = std::min(a.x, b.x), hix = std::max(a.x, b.x);
        const double loy = std::min(a.y, b.y), hiy = std::max(a.y, b.y);
        const int cx0 = cell(lox - apart, x0, w), cx1 = cell(hix + apart, x0, w);
        for (int cx = cx0; cx <= cx1; ++cx) {
            double ya = loy - apart, yb = hiy + apart;
            if (cx0 < cx1 && lox < hix) {  // the edge's y over the column widened by apart
                const double xa = std::clamp(x0 + cx * w - apart, lox, hix);
                const double xb = std::clamp(x0 + (cx + 1) * w + apart, lox, hix);
                const double slope = (b.y - a.y) / (b.x - a.x);
                ya = a.y + (xa - a.x) * slope, yb = a.y + (xb - a.x) * slope;
                if (ya > yb)
                    std::swap(ya, yb);
                ya = std::max(loy, ya - slack) - apart, yb = std::min(hiy, yb + slack) + apart;
            }
            const int cy0 = cell(ya, y0, h), cy1 = cell(yb, y0, h);
            if (marks.size() + static_cast<size_t>(cy1 - cy0 + 1) > 16u * n + 64)
                return false;
            for (int cy = cy0; cy <= cy1; ++cy)
                marks.push_back({cx * side + cy, e});
        }
    }
    // The edges of each cell, one cell after another (a counting sort by cell).
    std::vector<int> start(static_cast<size_t>(side) * side + 1, 0), byCell(marks.size());
    for (const auto& m : marks)
        ++start[static_cast<size_t>(m.first) + 1];
    for (size_t c = 1; c < start.size(); ++c)
        start[c] += start[c - 1];
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (const auto& m : marks)
        byCell[static_cast<size_t>(fill[static_cast<size_t>(m.first)]++)] = m.second;
    long long budget = 32LL * n + 4096;
    for (size_t c = 0; c + 1 < start.size(); ++c) {
        const int i = start[c], j = start[c + 1];
        budget -= static_cast<long long>(j - i) * (j - i - 1) / 2;
        if (budget < 0)
            return false;
        for (int a = i; a < j; ++a)
            for (int b = a + 1; b < j; ++b)
                if (EdgesMeet(pts, edges, byCell[static_cast<size_t>(a)],
                              byCell[static_cast<size_t>(b)], tiny, apart))
                    return false;
    }
    return true;
}

// Turns closed rings that meet nowhere so that the winding number is 1 inside and 0 outside: a
// ring inside an even number of others is an outer ring (counter-clockwise), else a hole
// (clockwise).
void TurnByNesting(ClipResult& rings)
{
    const int n = static_cast<int>(rings.partCounts.size());
    std::vector<size_t> start(static_cast<size_t>(n) + 1, 0);
    struct Box {
        double x0, y0, x1, y1;
    };
    std::vector<Box> boxes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const size_t at = start[static_cast<size_t>(i)];
        const int count = rings.partCounts[static_cast<size_t>(i)];
        start[static_cast<size_t>(i) + 1] = at + static_cast<size_t>(count);
        Box& b = boxes[static_cast<size_t>(i)];
        b = {INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (int k = 0; k < count; ++k) {
            const CGeoPoint& q = rings.points[at + static_cast<size_t>(k)];
            b = {std::min(b.x0, q.x), std::min(b.y0, q.y), std::max(b.x1, q.x),
                 std::max(b.y1, q.y)};
        }
    }
    for (int i = 0; i < n; ++i) {
        CGeoPoint* ring = rings.points.data() + start[static_cast<size_t>(i)];
        const int count = rings.partCounts[static_cast<size_t>(i)];
        int depth = 0;
        for (int j = 0; j < n; ++j) {
            const Box& b = boxes[static_cast<size_t>(j)];
            if (j != i && ring[0].x >= b.x0 && ring[0].x <= b.x1 && ring[0].y >= b.y0 &&
                ring[0].y <= b.y1)
                depth += RingContainsPoint(rings.points.data() + start[static_cast<size_t>(j)],
                                           rings.partCounts[static_cast<size_t>(j)], ring[0]);
        }
        if ((RingSignedArea(ring, count) > 0) != (depth % 2 == 0))
            std::reverse(ring, ring + count);
    }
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
    if (!RingsMeetNowhere(rings.points.data(), rings.partCounts.data(), n))
        return false;
    TurnByNesting(rings);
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

// The one-sided loops of a polygon whose rings are simplified (simple) and so far apart that the
// loop on the outside (distance > 0) or inside (distance < 0) with the rings' own winding gives
// the buffer (see the file's head): each ring turned with its inside on the left, its right loop
// (grown) or its left loop reversed (shrunk). False, with contours as they were, where a ring is
// not closed, has no area or turns straight back, there are more than 256 rings, two edges but
// neighbours come closer than a hundredth of r (or the far end of a neighbour), or a segment
// next to a vertex where the kept side turns away by more than a right angle is too short for
// the reach of the other segment's side. The circles round the ends of short segments come too.
bool AddOneSidedRings(const CFeature* simple, double distance, ClipResult& contours)
{
    constexpr int kManyRings = 256;
    const double r = std::fabs(distance), apart = 0.01 * r;
    if (simple->partCount > kManyRings)
        return false;
    ClipResult rings;
    for (const Span& s : Spans(simple)) {
        const size_t begin = rings.points.size();
        for (int j = 0; j < s.count; ++j) {
            const CGeoPoint& p = simple->points[s.start + j];
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return false;
            if (rings.points.size() == begin || !Same(p, rings.points.back()))
                rings.points.push_back(p);
        }
        const size_t count = rings.points.size() - begin;
        if (count < 4 || !Same(rings.points[begin], rings.points.back()))
            return false;
        rings.partCounts.push_back(static_cast<int>(count));
    }
    const int n = static_cast<int>(rings.partCounts.size());
    if (n == 0 || !RingsMeetNowhere(rings.points.data(), rings.partCounts.data(), n, apart))
        return false;
    TurnByNesting(rings);
    // The kept side is the right one (outside) when growing, the left one (inside) when
    // shrinking; where it turns away by more than a right angle (sign * turn > pi / 2), the
    // segments must reach past apart / sin(turn) + r sin(turn).
    const double sign = distance > 0 ? 1 : -1;
    const CGeoPoint* p = rings.points.data();
    for (int count : rings.partCounts) {
        for (int i = 0; i + 1 < count; ++i) {
            const CGeoPoint &a = p[i > 0 ? i - 1 : count - 2], &v = p[i], &b = p[i + 1];
            const double in = Dist(a, v), out = Dist(v, b);
            const double ux = v.x - a.x, uy = v.y - a.y, wx = b.x - v.x, wy = b.y - v.y;
            const double cross = (ux * wy - uy * wx) * sign, dot = ux * wx + uy * wy;
            if (dot < 0 && cross > 0) {  // (cot = -dot / cross, sin = cross / (in out))
                const double reach = apart * dot / cross, shortest = std::min(in, out);
                const double sine = cross / (in * out);
                if (!(shortest * shortest >= reach * reach + kShort * kShort * r * r) &&
                    !(shortest * sine >= apart + kShort * kShort * r))
                    return false;
            }
        }
        p += count;
    }
    const size_t firstCurve = contours.partCounts.size(), firstPoint = contours.points.size();
    std::vector<CGeoPoint> pts;
    p = rings.points.data();
    for (int count : rings.partCounts) {
        pts.assign(p, p + count);
        p += count;
        if (!AddPartCurves(pts, r, contours, distance > 0 ? Loops::Right : Loops::Left))
            return false;
    }
    if (distance < 0) {
        auto at = contours.points.begin() + static_cast<std::ptrdiff_t>(firstPoint);
        for (size_t k = firstCurve; k < contours.partCounts.size(); ++k) {
            std::reverse(at, at + contours.partCounts[k]);
            at += contours.partCounts[k];
        }
    }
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
        if (ft->type == FT_POLYGON && AddOneSidedRings(simple, distance, contours))
            return true;
        contours.Clear();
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
