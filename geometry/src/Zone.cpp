// The zone round the segments of a feature, built from offset curves of runs of segments.
//
// A run's curve starts on the left side of its first vertex, goes round the back half circle
// of the first segment's capsule, out along the right side, round the front half circle of the
// last segment's capsule and back along the left side. Where the line turns, the outer side
// gets a round join whose vertices lie at the 15-degree steps of the capsule of the segment the
// walk leaves; on the inner side the two offset lines are cut where they meet. Such a curve is
// the sum of the boundaries of the segments' rectangles, the joins' circle sectors and the end
// half circles, less one kite (meeting point, the two inner corners, the vertex) per inner cut;
// each kite lies in both rectangles of its turn, so every point of the capsules' union is wound
// around at least once and no other point is. The zone of a run is therefore the interior of
// its curve whenever the curve is simple (never crosses or touches itself), and the clipper's
// even-odd rule then gives exactly that interior.
//
// Runs are cut where a kite would reach beyond its rectangles (short segments on a sharp turn).
// A run whose curve is not simple is cut where its heading has swept more than a half turn (the
// zone of a run whose headings stay within a half plane never meets itself away from the curve),
// and if that does not help, halved; a single segment is its capsule.
//
// The pieces then alternate between two sides along the line, so neighbours lie on different
// sides. Pieces of one side whose segments come within twice the distance of each other are
// united first, each such cluster on its own; what is left of each side lies apart and is one
// polygon, and a single union of the two sides gives the zone. The whole zone is swept once or
// twice instead of once per level of a tree of pairwise unions.
#include "Zone.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "Internal.h"
#include "clipper/Rings.h"
#include "clipper/UnitePolygons.h"
#include "geometry/GeoToolkit.h"

namespace geo {

namespace {

constexpr int kHalfSteps = 12;
// A run whose curve is not simple is cut where its headings have swept more than this (just
// under a half turn).
constexpr double kConeLimit = 175 * kDegToRad;
// Runs are first cut only where the inner side of a turn cannot be cut (no heading limit).
constexpr double kAnyHeading = INFINITY;

// The angle of k steps of 15 degrees, computed as the capsules compute it.
double Steps(int k)
{
    return k * 15 * kDegToRad;
}

CGeoPoint Offset(double r, double angle)
{
    double x, y;
    EllipsePoint(r, r, 0.0, angle, x, y);
    return {x, y};
}

CGeoPoint Plus(const CGeoPoint& a, const CGeoPoint& b)
{
    return {a.x + b.x, a.y + b.y};
}

CGeoPoint Minus(const CGeoPoint& a, const CGeoPoint& b)
{
    return {a.x - b.x, a.y - b.y};
}

double Cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

// One segment with the angle of its left normal and the offset to its left side.
struct Segment {
    CGeoPoint p, q;
    double normal;   // atan2(dy, dx) + pi/2
    CGeoPoint left;  // Offset(r, normal)
};

// The turn from one segment to the next, and where the two offset lines on its inner side meet
// (the left side for a left turn, the right side for a right turn), at fractions from and to
// along the two segments.
struct Join {
    double turn = 0.0;  // in (-pi, pi], positive to the left
    CGeoPoint meet{0.0, 0.0};
    double from = 0.0;
    double to = 0.0;
};

// The inner side's cut is only taken where the region it cuts off (the kite between the meeting
// point, the two segments' inner corners at the vertex and the vertex) lies within both
// segments' rectangles, where the rest of the curve still winds round it; from is -1 elsewhere.
Join MakeJoin(const Segment& s, const Segment& t, double r)
{
    Join j;
    const double ux = s.q.x - s.p.x, uy = s.q.y - s.p.y;
    const double vx = t.q.x - t.p.x, vy = t.q.y - t.p.y;
    const double c = Cross(ux, uy, vx, vy);
    j.turn = std::atan2(c, ux * vx + uy * vy);
    // r |sin(turn)| is how far each inner corner lies along the other segment.
    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    if (c == 0.0 || r * std::fabs(c) > lu * lv * std::min(lu, lv)) {
        j.from = -1;  // straight on or back, or a corner beyond a segment's end
        return j;
    }
    const CGeoPoint a = c > 0 ? Plus(s.p, s.left) : Minus(s.p, s.left);
    const CGeoPoint b = c > 0 ? Plus(t.p, t.left) : Minus(t.p, t.left);
    const double wx = b.x - a.x, wy = b.y - a.y;
    j.from = Cross(wx, wy, vx, vy) / c;
    j.to = Cross(wx, wy, ux, uy) / c;
    j.meet = {a.x + j.from * ux, a.y + j.from * uy};
    return j;
}

// Segments [first, last] walked as one curve.
struct Run {
    int first;
    int last;
};

// The segments of all parts, the joins between neighbours (joins[k] joins k and k + 1) and the
// runs.
struct Plan {
    std::vector<Segment> segs;
    std::vector<Join> joins;
    std::vector<Run> runs;
};

// Cuts the stretch [first, last] into runs where the heading sweeps too far or an inner join
// does not meet within both segments (or within what an earlier join left of the segment).
void PlanRuns(const std::vector<Join>& joins, int first, int last, double cone,
              std::vector<Run>& runs)
{
    int start = first;
    double heading = 0, low = 0, high = 0;
    double trim[2] = {0, 0};  // fraction already cut from the current segment: right, left
    for (int k = first; k < last; ++k) {
        const Join& j = joins[static_cast<size_t>(k)];
        const double h = heading + j.turn;
        const int inner = j.turn > 0 ? 1 : 0;
        bool cut = std::max(high, h) - std::min(low, h) > cone;
        if (!cut && j.turn != 0.0)
            cut = !(j.from >= trim[inner] && j.from <= 1 && j.to >= 0 && j.to <= 1);
        trim[0] = trim[1] = 0;
        if (cut) {
            runs.push_back({start, k});
            start = k + 1;
            heading = low = high = 0;
            continue;
        }
        heading = h;
        low = std::min(low, h);
        high = std::max(high, h);
        if (j.turn != 0.0)
            trim[inner] = j.to;
    }
    runs.push_back({start, last});
}

// The segments of every part, in stretches of segments of non-zero length cut into runs; a
// segment of zero length is a run of its own (its capsule is a circle).
Plan MakePlan(const CFeature* ft, double r)
{
    Plan plan;
    std::vector<Run> stretches;
    for (const Span& s : Spans(ft)) {
        const CGeoPoint* pts = ft->points + s.start;
        for (int i = 0; i + 1 < s.count; ++i) {
            const CGeoPoint &p = pts[i], &q = pts[i + 1];
            const double normal = std::atan2(q.y - p.y, q.x - p.x) + M_PI / 2;
            const int k = static_cast<int>(plan.segs.size());
            plan.segs.push_back({p, q, normal, Offset(r, normal)});
            if (i > 0 && !Same(p, q) && !Same(pts[i - 1], p))
                stretches.back().last = k;
            else
                stretches.push_back({k, k});
        }
    }
    plan.joins.resize(plan.segs.size());
    for (const Run& s : stretches) {
        for (int k = s.first; k < s.last; ++k)
            plan.joins[static_cast<size_t>(k)] = MakeJoin(plan.segs[static_cast<size_t>(k)],
                                                          plan.segs[static_cast<size_t>(k) + 1], r);
        PlanRuns(plan.joins, s.first, s.last, kAnyHeading, plan.runs);
    }
    return plan;
}

// Points p + sign * Offset(r, angle + k steps) for k from 1 while k steps stay below sweep.
void AddArc(const CGeoPoint& p, double r, double angle, double sign, double sweep,
            std::vector<CGeoPoint>& out)
{
    for (int k = 1; Steps(k) < sweep - 1e-9; ++k) {
        const CGeoPoint o = Offset(r, angle + Steps(k));
        out.push_back({p.x + sign * o.x, p.y + sign * o.y});
    }
}

// Appends the closed counter-clockwise curve of a run (its capsule for a single segment).
void AddRunCurve(const Plan& plan, const Run& run, double r, std::vector<CGeoPoint>& out)
{
    const size_t begin = out.size();
    const Segment& s0 = plan.segs[static_cast<size_t>(run.first)];
    for (int k = 0; k <= kHalfSteps; ++k)
        out.push_back(Plus(s0.p, Offset(r, s0.normal + Steps(k))));
    for (int k = run.first; k < run.last; ++k) {  // out along the right side
        const Join& j = plan.joins[static_cast<size_t>(k)];
        const Segment& s = plan.segs[static_cast<size_t>(k)];
        if (j.turn < 0) {
            out.push_back(j.meet);
            continue;
        }
        out.push_back(Minus(s.q, s.left));
        AddArc(s.q, r, s.normal, -1, j.turn, out);
        out.push_back(Minus(s.q, plan.segs[static_cast<size_t>(k) + 1].left));
    }
    const Segment& sn = plan.segs[static_cast<size_t>(run.last)];
    for (int k = 0; k <= kHalfSteps; ++k)
        out.push_back(Minus(sn.q, Offset(r, sn.normal + Steps(k))));
    for (int k = run.last - 1; k >= run.first; --k) {  // back along the left side
        const Join& j = plan.joins[static_cast<size_t>(k)];
        const Segment& t = plan.segs[static_cast<size_t>(k) + 1];
        if (j.turn > 0) {
            out.push_back(j.meet);
            continue;
        }
        out.push_back(Plus(t.p, t.left));
        AddArc(t.p, r, t.normal, 1, -j.turn, out);
        out.push_back(Plus(t.p, plan.segs[static_cast<size_t>(k)].left));
    }
    out.push_back(out[begin]);
}

// The squared distance between the segments a-b and c-d.
double SegmentDistance2(const CGeoPoint& a, const CGeoPoint& b, const CGeoPoint& c,
                        const CGeoPoint& d)
{
    auto side = [](const CGeoPoint& p, const CGeoPoint& q, const CGeoPoint& t) {
        return Cross(q.x - p.x, q.y - p.y, t.x - p.x, t.y - p.y);
    };
    const double s1 = side(a, b, c), s2 = side(a, b, d), s3 = side(c, d, a), s4 = side(c, d, b);
    if (((s1 > 0 && s2 < 0) || (s1 < 0 && s2 > 0)) && ((s3 > 0 && s4 < 0) || (s3 < 0 && s4 > 0)))
        return 0;  // they cross
    auto toSegment = [](const CGeoPoint& p, const CGeoPoint& u, const CGeoPoint& v) {
        const double dx = v.x - u.x, dy = v.y - u.y, len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? ((p.x - u.x) * dx + (p.y - u.y) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double ex = u.x + t * dx - p.x, ey = u.y + t * dy - p.y;
        return ex * ex + ey * ey;
    };
    return std::min(std::min(toSegment(a, c, d), toSegment(b, c, d)),
                    std::min(toSegment(c, a, b), toSegment(d, a, b)));
}

// Whether some segment of run a lies within 2r (and a little) of some segment of run b.
bool RunsNear(const Plan& plan, const Run& a, const Run& b, double r)
{
    const double reach = 2 * r * (1 + 1e-9), reach2 = reach * reach;
    for (int i = a.first; i <= a.last; ++i) {
        const Segment& s = plan.segs[static_cast<size_t>(i)];
        for (int j = b.first; j <= b.last; ++j) {
            const Segment& t = plan.segs[static_cast<size_t>(j)];
            if (std::min(s.p.x, s.q.x) - reach > std::max(t.p.x, t.q.x) ||
                std::min(t.p.x, t.q.x) - reach > std::max(s.p.x, s.q.x) ||
                std::min(s.p.y, s.q.y) - reach > std::max(t.p.y, t.q.y) ||
                std::min(t.p.y, t.q.y) - reach > std::max(s.p.y, s.q.y))
                continue;
            if (!(SegmentDistance2(s.p, s.q, t.p, t.q) > reach2))  // NaN counts as near
                return true;
        }
    }
    return false;
}

// Pairs of runs (a < b, b - a even: on the same side) whose zones may overlap: their segments
// lie within 2r of each other. Candidates come from a grid over the segments' boxes grown by
// r (runs that share a cell), and are then measured.
std::vector<std::pair<int, int>> NearOnOneSide(const Plan& plan, const std::vector<Run>& runs,
                                               double r)
{
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY, longest = 0;
    for (const Segment& s : plan.segs) {
        x0 = std::min(x0, std::min(s.p.x, s.q.x));
        x1 = std::max(x1, std::max(s.p.x, s.q.x));
        y0 = std::min(y0, std::min(s.p.y, s.q.y));
        y1 = std::max(y1, std::max(s.p.y, s.q.y));
        longest = std::max(longest, std::max(std::fabs(s.q.x - s.p.x), std::fabs(s.q.y - s.p.y)));
    }
    // Cells at least 2r wide, a segment in at most about 6 x 6 of them, at most 4096 a side.
    const double cell = std::max(std::max(2 * r, longest / 4), std::max(x1 - x0, y1 - y0) / 4096);
    auto index = [&](double v, double lo) {
        const double i = (v - lo) / cell;
        return static_cast<std::uint64_t>(i > 0 ? std::min(i, 4097.0) : 0.0);  // NaN gives 0
    };
    std::vector<std::uint64_t> marks;  // cell << 32 | run
    for (size_t i = 0; i < runs.size(); ++i)
        for (int k = runs[i].first; k <= runs[i].last; ++k) {
            const Segment& s = plan.segs[static_cast<size_t>(k)];
            const std::uint64_t cx0 = index(std::min(s.p.x, s.q.x) - r, x0);
            const std::uint64_t cx1 = index(std::max(s.p.x, s.q.x) + r, x0);
            const std::uint64_t cy0 = index(std::min(s.p.y, s.q.y) - r, y0);
            const std::uint64_t cy1 = index(std::max(s.p.y, s.q.y) + r, y0);
            for (std::uint64_t cx = cx0; cx <= cx1; ++cx)
                for (std::uint64_t cy = cy0; cy <= cy1; ++cy)
                    marks.push_back((cx * 4098u + cy) << 32 | i);
        }
    std::sort(marks.begin(), marks.end());
    marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
    std::vector<std::uint64_t> candidates;  // a << 32 | b
    for (size_t a = 0; a < marks.size();) {
        size_t b = a;
        while (b < marks.size() && marks[b] >> 32 == marks[a] >> 32)
            ++b;
        for (size_t i = a; i < b; ++i)
            for (size_t j = i + 1; j < b; ++j)
                if (((marks[j] - marks[i]) & 1) == 0)
                    candidates.push_back(marks[i] << 32 | (marks[j] & 0xffffffffu));
        a = b;
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    std::vector<std::pair<int, int>> pairs;
    for (std::uint64_t c : candidates) {
        const int a = static_cast<int>(c >> 32), b = static_cast<int>(c & 0xffffffffu);
        if (RunsNear(plan, runs[static_cast<size_t>(a)], runs[static_cast<size_t>(b)], r))
            pairs.push_back({a, b});
    }
    return pairs;
}

// Whether the closed curve (last point repeating the first) is simple: no two edges meet but
// neighbours at their shared vertex, and no edge runs back along the one before. Edges are swept
// along the longer side of the curve's box; touching within rounding counts as meeting.
bool CurveIsSimple(const CGeoPoint* pts, int n)
{
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (int i = 0; i < n; ++i) {
        x0 = std::min(x0, pts[i].x), x1 = std::max(x1, pts[i].x);
        y0 = std::min(y0, pts[i].y), y1 = std::max(y1, pts[i].y);
    }
    const bool alongX = x1 - x0 >= y1 - y0;
    const double tiny = 1e-12 * std::max(x1 - x0, y1 - y0);
    auto lo = [&](int e) {
        return alongX ? std::min(pts[e].x, pts[e + 1].x) : std::min(pts[e].y, pts[e + 1].y);
    };
    auto hi = [&](int e) {
        return alongX ? std::max(pts[e].x, pts[e + 1].x) : std::max(pts[e].y, pts[e + 1].y);
    };
    auto side = [&](const CGeoPoint& p, const CGeoPoint& q, const CGeoPoint& t) {
        const double c = Cross(q.x - p.x, q.y - p.y, t.x - p.x, t.y - p.y);
        const double scale = std::fabs(q.x - p.x) + std::fabs(q.y - p.y);
        return c > tiny * scale ? 1 : c < -tiny * scale ? -1 : 0;
    };
    const int edges = n - 1;
    std::vector<int> order(static_cast<size_t>(edges)), active;
    for (int e = 0; e < edges; ++e) {
        order[static_cast<size_t>(e)] = e;
        const int f = e + 1 < edges ? e + 1 : 0;  // the next edge turning straight back
        if (side(pts[e], pts[e + 1], pts[f + 1]) == 0 &&
            (pts[e + 1].x - pts[e].x) * (pts[f + 1].x - pts[f].x) +
                    (pts[e + 1].y - pts[e].y) * (pts[f + 1].y - pts[f].y) <=
                0)
            return false;
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) { return lo(a) < lo(b); });
    for (int e : order) {
        size_t kept = 0;
        for (int f : active) {
            if (hi(f) < lo(e))
                continue;
            active[kept++] = f;
            const int gap = std::abs(e - f);
            if (gap == 1 || gap == edges - 1)
                continue;  // neighbours share a vertex
            const CGeoPoint &a = pts[e], &b = pts[e + 1], &c = pts[f], &d = pts[f + 1];
            const int s1 = side(a, b, c), s2 = side(a, b, d), s3 = side(c, d, a),
                      s4 = side(c, d, b);
            if (s1 * s2 <= 0 && s3 * s4 <= 0)
                return false;  // crossing, touching or collinear within rounding
        }
        active.resize(kept);
        active.push_back(e);
    }
    return true;
}

// A resolved run: its segments and its zone, either as the clipper writes it or as the curve
// itself when that is simple (its interior is then the zone).
struct Piece {
    Run run;
    ClipResult zone;
};

// Adds the zone of a run as pieces: the curve when it is simple (a single segment's capsule
// always is), else the pieces of the run cut where its headings sweep more than a half turn,
// else of its halves.
void AddPieces(const Plan& plan, const Run& run, double r, std::vector<Piece>& pieces)
{
    Piece piece{run, {}};
    AddRunCurve(plan, run, r, piece.zone.points);
    const int n = static_cast<int>(piece.zone.points.size());
    if (run.first == run.last || CurveIsSimple(piece.zone.points.data(), n)) {
        piece.zone.partCounts.push_back(n);
        piece.zone.holes.push_back(0);
        pieces.push_back(std::move(piece));
        return;
    }
    std::vector<Run> parts;
    PlanRuns(plan.joins, run.first, run.last, kConeLimit, parts);
    if (parts.size() == 1) {
        const int mid = run.first + (run.last - run.first) / 2;
        parts = {{run.first, mid}, {mid + 1, run.last}};
    }
    for (const Run& part : parts)
        AddPieces(plan, part, r, pieces);
}

void Append(ClipResult& to, const ClipResult& from)
{
    to.points.insert(to.points.end(), from.points.begin(), from.points.end());
    to.partCounts.insert(to.partCounts.end(), from.partCounts.begin(), from.partCounts.end());
    to.holes.insert(to.holes.end(), from.holes.begin(), from.holes.end());
}

ClipPolygonView ViewOf(const ClipResult& r)
{
    return {r.points.data(), r.partCounts.data(), static_cast<int>(r.partCounts.size()),
            static_cast<int>(r.points.size())};
}

int Root(std::vector<int>& parent, int i)
{
    while (parent[static_cast<size_t>(i)] != i)
        i = parent[static_cast<size_t>(i)] =
            parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
    return i;
}

// The union of the pieces. Pieces alternate between two sides along the line, so neighbours lie
// on different sides; pieces of one side that may overlap (near each other on the grid) are
// united first, each such cluster on its own; what is left of each side then lies apart and is
// one polygon, and one union of the two sides gives the zone.
bool UnitePieces(const Plan& plan, const std::vector<Piece>& pieces, double r, ClipResult& zone)
{
    std::vector<Run> runs;
    for (const Piece& p : pieces)
        runs.push_back(p.run);
    std::vector<int> parent(pieces.size());
    for (size_t i = 0; i < parent.size(); ++i)
        parent[i] = static_cast<int>(i);
    for (const auto& [a, b] : NearOnOneSide(plan, runs, r))
        parent[static_cast<size_t>(Root(parent, b))] = Root(parent, a);
    std::vector<std::vector<int>> clusters(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i)
        clusters[static_cast<size_t>(Root(parent, static_cast<int>(i)))].push_back(
            static_cast<int>(i));
    ClipResult side[2];
    for (size_t root = 0; root < clusters.size(); ++root) {
        const std::vector<int>& members = clusters[root];
        if (members.size() == 1)
            Append(side[root % 2], pieces[root].zone);
        if (members.size() <= 1)
            continue;
        std::vector<ClipPolygonView> views;
        for (int m : members)
            views.push_back(ViewOf(pieces[static_cast<size_t>(m)].zone));
        ClipResult united;
        if (!UnitePolygonViews(views, united, UniteOrder::AsGiven))
            return false;
        Append(side[root % 2], united);
    }
    // One union of the two sides; with one side only, its own interior (a piece may still be a
    // curve as built).
    return ClipPolygonViews(CLIP_UNION, ViewOf(side[0]), ViewOf(side[1]), zone);
}

}  // namespace

void CapsuleRing(const CGeoPoint& p, const CGeoPoint& q, double r, CGeoPoint ring[27])
{
    const double a = std::atan2(q.y - p.y, q.x - p.x) + M_PI / 2;
    for (int k = 0; k <= kHalfSteps; ++k) {
        double ox, oy;
        EllipsePoint(r, r, 0.0, a + Steps(k), ox, oy);
        ring[k] = {p.x + ox, p.y + oy};
        ring[13 + k] = {q.x - ox, q.y - oy};
    }
    ring[26] = ring[0];
}

bool SegmentZone(const CFeature* ft, double r, ClipResult& zone)
{
    zone.Clear();
    const Plan plan = MakePlan(ft, r);
    for (const Segment& s : plan.segs)  // the clipper would refuse such curves anyway
        if (!std::isfinite(s.p.x + s.p.y + s.q.x + s.q.y + s.left.x + s.left.y + s.normal))
            return false;
    if (plan.segs.size() == 1) {  // the only capsule is the zone as it is built
        zone.points.resize(27);
        CapsuleRing(plan.segs[0].p, plan.segs[0].q, r, zone.points.data());
        zone.partCounts.push_back(27);
        zone.holes.push_back(0);
        return true;
    }
    std::vector<Piece> pieces;
    for (const Run& run : plan.runs)
        AddPieces(plan, run, r, pieces);
    return UnitePieces(plan, pieces, r, zone);
}

}  // namespace geo
