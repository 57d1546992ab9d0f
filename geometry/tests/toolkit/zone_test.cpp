// The zone that Buffer builds from offset curves, against the plain construction it replaces:
// the union of one capsule per segment (27 vertices at 15-degree steps from the segment's
// normal), kept here as the reference. The contours whose area of positive winding number is the
// buffer are checked on their own too: united by Clipper 6's positive fill rule (where the peer
// is installed) and by the toolkit's union by winding number (where it gives a result).
#include "ToolkitTestUtil.h"
#include "Zone.h"
#include "clipper/ClipPolygons.h"
#include "clipper/Rings.h"
#include "clipper/UnitePolygons.h"
#include "clipper/WindingUnion.h"

#if TV_HAVE_CLIPPER6
#include "ClipPeers.h"
#endif

#include <random>

using namespace tt;

namespace {

// The union of the capsules round the segments of every part of ft.
ClipResult CapsuleUnion(const CFeature* ft, double r)
{
    std::vector<CGeoPoint> rings;
    int start = 0;
    for (int part = 0; part < ft->partCount; ++part) {
        const CGeoPoint* p = ft->points + start;
        for (int j = 0; j + 1 < ft->partCounts[part]; ++j) {
            const double a = std::atan2(p[j + 1].y - p[j].y, p[j + 1].x - p[j].x) + M_PI / 2;
            CGeoPoint ring[27];
            for (int k = 0; k <= 12; ++k) {
                double ox, oy;
                EllipsePoint(r, r, 0.0, a + k * 15 * 0.017453292519943295, ox, oy);
                ring[k] = {p[j].x + ox, p[j].y + oy};
                ring[13 + k] = {p[j + 1].x - ox, p[j + 1].y - oy};
            }
            ring[26] = ring[0];
            rings.insert(rings.end(), ring, ring + 27);
        }
        start += ft->partCounts[part];
    }
    static const int kCount = 27;
    std::vector<ClipPolygonView> views;
    for (size_t i = 0; i < rings.size() / 27; ++i)
        views.push_back(ClipPolygonView{rings.data() + i * 27, &kCount, 1, 27});
    ClipResult out;
    EXPECT_TRUE(UnitePolygonViews(views, out, UniteOrder::AsGiven));
    return out;
}

// Where the hard cases lie in the national grid, and their points given from there.
constexpr double kCaseX = 500000, kCaseY = 6400000;

Pts at(std::initializer_list<CGeoPoint> pts)
{
    Pts p;
    for (const CGeoPoint& q : pts)
        p.push_back({kCaseX + q.x, kCaseY + q.y});
    return p;
}

ClipPolygonView View(const CFeature* f)
{
    return {f->points, f->partCounts, f->partCount, f->pointCount};
}

ClipPolygonView View(const ClipResult& r)
{
    return {r.points.data(), r.partCounts.data(), static_cast<int>(r.partCounts.size()),
            static_cast<int>(r.points.size())};
}

double Area(const CGeoPoint* points, const int* counts, int n)
{
    double a = 0;
    for (int i = 0; i < n; ++i) {
        a += RingSignedArea(points, counts[i]);
        points += counts[i];
    }
    return -a;  // outer rings run clockwise
}

double Area(const ClipResult& r)
{
    return Area(r.points.data(), r.partCounts.data(), static_cast<int>(r.partCounts.size()));
}

// Whether the rings hold one of the given area (up to rounding).
bool HasRingOfArea(const ClipResult& rings, double area)
{
    const CGeoPoint* p = rings.points.data();
    for (int n : rings.partCounts) {
        if (std::fabs(std::fabs(RingSignedArea(p, n)) - area) <= 1e-6 * area)
            return true;
        p += n;
    }
    return false;
}

// Outer rings (clockwise) and holes (counter-clockwise) of a record; fails on a ring that is
// not closed, has fewer than four vertices or an area below least (a sliver) unless the
// capsules' union (ref) has a ring of that area too (a tiny gap between capsules).
::testing::AssertionResult RingKinds(const CFeature* f, const ClipResult& ref, int& outers,
                                     int& holes, double least)
{
    outers = holes = 0;
    const CGeoPoint* p = f->points;
    for (int i = 0; i < f->partCount; ++i) {
        const int n = f->partCounts[i];
        if (n < 4 || p[0].x != p[n - 1].x || p[0].y != p[n - 1].y)
            return ::testing::AssertionFailure() << "ring " << i << " of " << n << " vertices";
        const double a = RingSignedArea(p, n);
        if (std::fabs(a) < least && !HasRingOfArea(ref, std::fabs(a)))
            return ::testing::AssertionFailure() << "ring " << i << " has an area of " << a;
        (a < 0 ? outers : holes)++;
        p += n;
    }
    return ::testing::AssertionSuccess();
}

// A random walk of n vertices with steps from 0.05 r to 5 r and turns up to max radians.
Pts Walk(std::mt19937& rng, int n, double r, double maxTurn)
{
    std::uniform_real_distribution<double> step(0.05 * r, 5 * r), turn(-maxTurn, maxTurn);
    Pts p{{500000.0 + rng() % 1000, 6400000.0 + rng() % 1000}};
    double heading = turn(rng) * 3;
    for (int i = 1; i < n; ++i) {
        heading += turn(rng);
        const double s = step(rng);
        p.push_back({p.back().x + s * std::cos(heading), p.back().y + s * std::sin(heading)});
    }
    return p;
}

struct Worst {
    double area = 0;
    double shape = 0;
    double curveArea = 0;   // the contours' positive area against the capsules
    double curveShape = 0;  // and the area in one of the two only
    int unions = 0;         // contour sets the union by winding number resolved
    int fallbacks = 0;      // and refused
    double runsArea = 0;    // the zone of runs (the route where it refuses) against the capsules
    double runsShape = 0;
};

#if TV_HAVE_CLIPPER6
// The area of positive (or non-zero) winding number of the contours, by Clipper 6, with its
// area.
ClipResult PeerUnion(const ClipResult& contours, ClipperLib::PolyFillType fill, double& area)
{
    std::vector<peers::Ring> rings;
    const CGeoPoint* p = contours.points.data();
    for (int n : contours.partCounts) {
        rings.emplace_back(p, p + n);
        p += n;
    }
    const peers::Origin o{std::floor(contours.points[0].x), std::floor(contours.points[0].y)};
    ClipperLib::Clipper c;
    c.AddPaths(peers::ToPaths(rings, o), ClipperLib::ptSubject, true);
    ClipperLib::Paths out;
    c.Execute(ClipperLib::ctUnion, out, fill, fill);
    area = peers::PathsArea(out);
    ClipResult result;
    for (const peers::Ring& r : peers::FromPaths(out, o)) {
        result.points.insert(result.points.end(), r.begin(), r.end());
        result.partCounts.push_back(static_cast<int>(r.size()));
        result.holes.push_back(0);
    }
    return result;
}
#endif

// The buffer's contours united by positive winding number against the reference (ref, the
// capsules' zone united with or taken from the polygon; zoneArea, the zone's own area); with a
// positive distance their winding number is never negative; the toolkit's union by winding
// number, where it answers, gives the peer's area.
void CheckContours(const CFeature* ft, const CFeature* simple, double d, const ClipResult& ref,
                   double zoneArea, const std::string& what, Worst& worst)
{
    ClipResult contours;
    ASSERT_TRUE(geo::BufferContours(ft, simple, d, contours)) << what;
    if (contours.partCounts.empty()) {
        EXPECT_TRUE(ref.partCounts.empty()) << what;
        return;
    }
    ClipResult mine;
    const bool resolved = UnitePositiveWinding(View(contours), mine);
    const double mineArea = Area(mine);
    if (resolved) {
        ++worst.unions;
    } else {
        ++worst.fallbacks;
        EXPECT_TRUE(mine.partCounts.empty()) << what;
    }
#if TV_HAVE_CLIPPER6
    double area = 0, nonZero = 0;
    const ClipResult got = PeerUnion(contours, ClipperLib::pftPositive, area);
    if (d > 0) {
        PeerUnion(contours, ClipperLib::pftNonZero, nonZero);
        EXPECT_NEAR(nonZero, area, 1e-9 * zoneArea) << what << ": a negative winding number";
    }
    ClipResult diff;
    ASSERT_TRUE(ClipPolygonViews(CLIP_XOR, View(got), View(ref), diff)) << what;
    const double areaRel = std::fabs(area - Area(ref)) / zoneArea;
    const double shapeRel = Area(diff) / zoneArea;
    worst.curveArea = std::max(worst.curveArea, areaRel);
    worst.curveShape = std::max(worst.curveShape, shapeRel);
    // The joins follow the outline of both capsules' circles: the same area up to rounding.
    EXPECT_LT(areaRel, 1e-9) << what << ": positive area " << area << ", capsules " << Area(ref);
    EXPECT_LT(shapeRel, 1e-9) << what << ": area in one only " << Area(diff);
    if (resolved) {
        EXPECT_NEAR(mineArea, area, 1e-9 * zoneArea) << what << ": union by winding number";
    }
#else
    (void)ref, (void)zoneArea, (void)mineArea, (void)resolved;
#endif
}

// The zone of runs of segments united by the even-odd clipper, the route Buffer takes where the
// union by winding number refuses, against the capsules' union.
void CheckRuns(const CFeature* simple, double r, const ClipResult& capsules,
               const std::string& what, Worst& worst)
{
    ClipResult runs;
    ASSERT_TRUE(geo::SegmentZone(simple, r, runs)) << what;
    if (capsules.partCounts.empty()) {
        EXPECT_TRUE(runs.partCounts.empty()) << what;
        return;
    }
    ClipResult diff;
    ASSERT_TRUE(ClipPolygonViews(CLIP_XOR, View(runs), View(capsules), diff)) << what;
    // (a single capsule stays counter-clockwise as built)
    const double areaRel = std::fabs(std::fabs(Area(runs)) - Area(capsules)) / Area(capsules);
    const double shapeRel = Area(diff) / Area(capsules);
    worst.runsArea = std::max(worst.runsArea, areaRel);
    worst.runsShape = std::max(worst.runsShape, shapeRel);
    EXPECT_LT(areaRel, 5e-4) << what << ": runs' area " << Area(runs);
    EXPECT_LT(shapeRel, 1e-3) << what << ": area in the runs' zone or the capsules' only";
}

void Report(const char* what, const Worst& worst)
{
    std::printf("runs' zone against capsules, %s: worst area %.2e, worst area in one only %.2e\n",
                what, worst.runsArea, worst.runsShape);
    std::printf("zone against capsules, %s: worst area %.2e, worst area in one only %.2e\n", what,
                worst.area, worst.shape);
    std::printf("contours' positive area against capsules, %s: worst area %.2e, in one only "
                "%.2e; union by winding number: %d resolved, %d refused\n",
                what, worst.curveArea, worst.curveShape, worst.unions, worst.fallbacks);
}

// Compares Buffer(ft, d) with the capsule union round the same simplified feature.
void Compare(const CFeature* ft, double d, const std::string& what, Worst& worst)
{
    CGeoToolkit& g = Tools();
    const double r = std::fabs(d);
    Ft zone(g.Buffer(const_cast<CFeature*>(ft), d));
    Ft simple(g.Simplify(const_cast<CFeature*>(ft), r / 10));
    ASSERT_TRUE(simple) << what;
    ClipResult ref = CapsuleUnion(simple.get(), r);
    const double zoneArea = Area(ref);  // differences are measured against the zone's area
    CheckRuns(simple.get(), r, ref, what, worst);
    if (ft->type == FT_POLYGON) {
        ClipResult grown;
        ASSERT_TRUE(
            ClipPolygonViews(d > 0 ? CLIP_UNION : CLIP_DIFFERENCE, View(ft), View(ref), grown));
        ref = grown;
    }
    CheckContours(ft, simple.get(), d, ref, zoneArea, what, worst);
    if (ref.partCounts.empty()) {
        EXPECT_EQ(zone, nullptr) << what;
        return;
    }
    ASSERT_TRUE(zone) << what;
    ASSERT_TRUE(WellFormed(zone.get())) << what;
    if (simple->pointCount == 2 && ft->type != FT_POLYGON) {  // one segment: its capsule as built
        EXPECT_EQ(zone->pointCount, 27) << what;
        EXPECT_NEAR(RingSignedArea(zone->points, 27), Area(ref), 1e-9 * Area(ref)) << what;
        return;
    }
    // Outer rings clockwise, holes counter-clockwise, as the clipper writes them; the same
    // pieces as the capsules give. A tiny hole between two round joins may close or open, or
    // two such holes merge, where the joins' vertices lie at other angles.
    int outers = 0, holes = 0;
    ASSERT_TRUE(RingKinds(zone.get(), ref, outers, holes, r * r * 1e-6)) << what;
    const int refHoles = static_cast<int>(std::count(ref.holes.begin(), ref.holes.end(), 1));
    EXPECT_EQ(outers, static_cast<int>(ref.holes.size()) - refHoles) << what;
    EXPECT_LE(std::abs(holes - refHoles), 1) << what;
    const double want = Area(ref);
    const double got = Area(zone->points, zone->partCounts, zone->partCount);
    ClipResult diff;
    ASSERT_TRUE(ClipPolygonViews(CLIP_XOR, View(zone.get()), View(ref), diff));
    const double areaRel = std::fabs(got - want) / zoneArea, shapeRel = Area(diff) / zoneArea;
    worst.area = std::max(worst.area, areaRel);
    worst.shape = std::max(worst.shape, shapeRel);
    EXPECT_LT(areaRel, 5e-4) << what << ": area " << got << ", capsules " << want;
    EXPECT_LT(shapeRel, 1e-3) << what << ": area in one zone only " << Area(diff);
}

}  // namespace

// Lines of every kind: long gentle ones, tight zigzags, self-crossing loops, closed rings, very
// short and very long steps against the distance, several parts.
TEST(Zone, LinesCoverWhatTheCapsulesCover)
{
    std::mt19937 rng(33);
    std::uniform_real_distribution<double> dist(0.5, 60), turn(0.05, 3.1);
    std::uniform_int_distribution<int> count(3, 120), parts(1, 3);
    Worst worst;
    for (int t = 0; t < 400; ++t) {
        const double d = dist(rng), maxTurn = turn(rng);
        std::vector<Pts> lines;
        for (int k = parts(rng); k > 0; --k) {
            lines.push_back(Walk(rng, count(rng), d, maxTurn));
            if (t % 7 == 0)
                lines.back().push_back(lines.back().front());  // a closed line
            if (t % 11 == 0)
                lines.back().insert(lines.back().begin() + 1, lines.back()[1]);  // a repeat
        }
        Ft line = Make(FT_LINE, lines);
        Compare(line.get(), d, "line " + std::to_string(t), worst);
    }
    RecordProperty("worst_area", std::to_string(worst.area));
    RecordProperty("worst_shape", std::to_string(worst.shape));
    Report("lines", worst);
}

// Polygons grown and shrunk: the zone round their rings added or taken away.
TEST(Zone, PolygonsGrowAndShrinkAsWithCapsules)
{
    std::mt19937 rng(34);
    std::uniform_real_distribution<double> unit(0, 1);
    Worst worst;
    for (int t = 0; t < 120; ++t) {
        const int n = 5 + static_cast<int>(unit(rng) * 80);
        const double cx = 500000, cy = 6400000, rmax = 50 + unit(rng) * 500;
        Pts ring;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n, rad = rmax * (0.3 + 0.7 * unit(rng));
            ring.push_back({cx + rad * std::cos(a), cy + rad * std::sin(a)});
        }
        ring.push_back(ring.front());
        std::vector<Pts> rings{ring};
        if (t % 3 == 0)
            rings.push_back(Square(cx - rmax / 10, cy - rmax / 10, rmax / 5));  // a hole
        Ft poly = Poly(rings);
        const double d = (t % 2 ? 1 : -1) * rmax * (0.01 + 0.2 * unit(rng));
        Compare(poly.get(), d, "polygon " + std::to_string(t), worst);
    }
    Report("polygons", worst);
}

// Small features where the curves' argument is at its edges: turns straight back, many segments
// shorter than the distance, closed and self-crossing lines, holes, a distance larger than the
// feature, and negative distances that eat whole parts of a polygon or all of it.
TEST(Zone, HardCasesCoverWhatTheCapsulesCover)
{
    const double x = kCaseX, y = kCaseY;
    Pts zigzag, arc;
    for (int i = 0; i <= 40; ++i) {
        zigzag.push_back({x + 3.0 * i, y + (i % 2 ? 5.0 : 0.0)});
        arc.push_back({x + 40 * std::cos(i * 0.15), y + 40 * std::sin(i * 0.15)});
    }
    const Pts big = at({{0, 0}, {400, 0}, {400, 400}, {0, 400}, {0, 0}});
    const Pts thin = at({{500, 0}, {900, 0}, {900, 30}, {500, 30}, {500, 0}});
    const Pts hole = at({{150, 150}, {150, 250}, {250, 250}, {250, 150}, {150, 150}});
    const Pts island = at({{180, 180}, {220, 180}, {220, 220}, {180, 220}, {180, 180}});
    const Pts bigBackwards(big.rbegin(), big.rend()), holeBackwards(hole.rbegin(), hole.rend());
    const Pts touching = at({{0, 200}, {100, 150}, {100, 250}, {0, 200}});  // at the outer ring
    std::vector<Pts> blocks;  // more rings than are turned by their nesting
    for (int i = 0; i < 12; ++i)
        blocks.push_back(Square(x + 30.0 * i, y + 7.0 * (i % 3), 20));
    struct Case {
        const char* what;
        int type;
        std::vector<Pts> parts;
        double d;
    };
    const std::vector<Case> cases = {
        {"spike straight back", FT_LINE, {at({{0, 0}, {100, 0}, {40, 0}, {40, 80}})}, 10},
        {"turns straight back both ways",
         FT_LINE,
         {at({{0, 0}, {100, 0}, {20, 0}, {20, 60}, {20, -40}, {70, -40}})},
         7},
        {"zigzag of segments shorter than the distance", FT_LINE, {zigzag}, 8},
        {"arc of segments shorter than the distance", FT_LINE, {arc}, 12},
        {"closed line", FT_LINE, {at({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}})}, 15},
        {"closed line there and back", FT_LINE, {at({{0, 0}, {100, 30}, {0, 0}})}, 5},
        {"closed line whose inner corners overlap in the middle",
         FT_LINE,
         {at({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}})},
         60},
        {"self-crossing line",
         FT_LINE,
         {at({{0, 0}, {100, 100}, {100, 0}, {0, 100}, {0, 20}, {120, 50}})},
         6},
        {"pentagram",
         FT_LINE,
         {at({{0, 100}, {59, -81}, {-95, 31}, {95, 31}, {-59, -81}, {0, 100}})},
         9},
        {"two parts and one at a single point",
         FT_LINE,
         {at({{0, 0}, {50, 10}, {90, -20}}), at({{30, 30}, {30, 30}}),
          at({{0, 25}, {60, 25}, {60, 60}})},
         12},
        {"distance larger than the line", FT_LINE, {at({{0, 0}, {3, 1}, {1, 4}, {5, 5}})}, 50},
        {"distance larger than a closed line", FT_LINE, {at({{0, 0}, {8, 0}, {4, 7}, {0, 0}})}, 40},
        {"distance larger than a zigzag",
         FT_LINE,
         {at({{0, 0}, {6, 0}, {0, 5}, {6, 10}, {0, 15}})},
         30},
        {"polygon with a hole grown over it", FT_POLYGON, {big, hole}, 60},
        {"polygon with a hole shrunk", FT_POLYGON, {big, hole}, -20},
        {"rings given the other way round, grown", FT_POLYGON, {bigBackwards, holeBackwards}, 15},
        {"rings given the other way round, shrunk", FT_POLYGON, {bigBackwards, holeBackwards}, -15},
        {"island in a hole, grown", FT_POLYGON, {big, hole, island}, 6},
        {"island in a hole, shrunk", FT_POLYGON, {island, big, hole}, -6},
        {"hole touching the outer ring", FT_POLYGON, {big, touching}, -10},
        {"thin part eaten", FT_POLYGON, {big, thin}, -20},
        {"many parts grown together", FT_POLYGON, blocks, 6},
        {"many parts shrunk", FT_POLYGON, blocks, -4},
        {"all eaten", FT_POLYGON, {thin}, -20},
        {"distance larger than the polygon",
         FT_POLYGON,
         {at({{0, 0}, {4, 0}, {2, 3}, {0, 0}})},
         50},
        {"distance larger than a polygon of more than one segment",
         FT_POLYGON,
         {at({{0, 0}, {8, 0}, {4, 7}, {0, 0}})},
         40},
        {"self-crossing polygon grown",
         FT_POLYGON,
         {at({{0, 0}, {100, 100}, {100, 0}, {0, 100}, {0, 0}})},
         8},
        {"self-crossing polygon shrunk",
         FT_POLYGON,
         {at({{0, 0}, {100, 100}, {100, 0}, {0, 100}, {0, 0}})},
         -8},
    };
    Worst worst;
    for (const Case& c : cases) {
        Ft ft = Make(c.type, c.parts);
        Compare(ft.get(), c.d, c.what, worst);
    }
    Report("small cases", worst);
}

// The curves of lines that are not simplified first: segments far shorter than the distance,
// between long ones, at any turn, some lines closed. Where a segment is that short, the circles
// round its ends are what keeps the capsules covered.
TEST(Zone, CurvesOfShortSegmentsCoverTheCapsules)
{
    std::mt19937 rng(35);
    const double d = 10;
    std::uniform_real_distribution<double> shortStep(0.001 * d, 0.25 * d), turn(-3.14, 3.14),
        unit(0, 1);
    Worst worst;
    for (int t = 0; t < 3000; ++t) {
        Pts p{{500000.0, 6400000.0}};
        double heading = turn(rng);
        for (int i = 0; i < 4; ++i) {
            heading += i ? turn(rng) : 0;
            const double s = unit(rng) < 0.5 ? 2 * d : shortStep(rng);
            p.push_back({p.back().x + s * std::cos(heading), p.back().y + s * std::sin(heading)});
        }
        if (t % 5 == 0)
            p.push_back(p.front());
        Ft line = Make(FT_LINE, {p});
        const ClipResult ref = CapsuleUnion(line.get(), d);
        CheckContours(line.get(), line.get(), d, ref, Area(ref), "line " + std::to_string(t),
                      worst);
    }
    Report("short segments", worst);
}

namespace {

// Whether the contours of a polygon of the given number of rings are one loop per ring (and the
// circles round the ends of short segments: 24 points at one distance from their middle, closed),
// not both loops and the rings.
bool OneLoopPerRing(const ClipResult& contours, size_t rings)
{
    size_t loops = 0;
    const CGeoPoint* p = contours.points.data();
    for (int n : contours.partCounts) {
        bool circle = n == 25;
        if (circle) {
            CGeoPoint mid{0, 0};
            for (int i = 0; i < 24; ++i)
                mid = {mid.x + p[i].x / 24, mid.y + p[i].y / 24};
            const double r0 = std::hypot(p[0].x - mid.x, p[0].y - mid.y);
            for (int i = 1; i < 24; ++i)
                circle = circle &&
                         std::fabs(std::hypot(p[i].x - mid.x, p[i].y - mid.y) - r0) < 1e-6 * r0;
        }
        loops += !circle;
        p += n;
    }
    return loops == rings;
}

}  // namespace

// A polygon whose rings lie apart gets one loop per ring: the one outside when grown, the one
// inside when shrunk (with the circles round the ends of short segments). Where rings come too
// close or a sharp turn's segment is too short, it gets both loops and its rings; either way the
// contours give the capsules' zone added to or taken from the polygon. The rings are taken as
// they are (not simplified), so that features far thinner than the distance reach the curves.
TEST(Zone, PolygonsTakeOneLoopPerRingOnlyWhereTheRingsLieApart)
{
    const double x = kCaseX, y = kCaseY;
    Pts spikes;  // a star of sharp spikes and deep notches, counter-clockwise
    for (int i = 0; i < 40; ++i) {
        const double a = 2 * M_PI * i / 40, rad = i % 2 ? 60 : 150 + 10 * (i % 5);
        spikes.push_back({x + rad * std::cos(a), y + rad * std::sin(a)});
    }
    spikes.push_back(spikes.front());
    const Pts square = at({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}});
    const Pts squareHole = at({{30, 30}, {30, 70}, {70, 70}, {70, 30}, {30, 30}});
    // A slab a five-hundredth of the distance thick with a slanted end: points above its top,
    // past the slanted end, lie in the bottom segment's rectangle but in no outer piece (they
    // lie beyond the 24-gons' inner radius of the top corner).
    const Pts slab = at({{0, 0}, {100, 0}, {99.6, 0.02}, {0, 0.02}, {0, 0}});
    // The same turned inside out: a slot as thin cut into a block.
    const Pts slot = at({{-50, -50},
                         {150, -50},
                         {150, 50},
                         {-50, 50},
                         {-50, 0.02},
                         {99.6, 0.02},
                         {100, 0},
                         {-50, 0},
                         {-50, -50}});
    const Pts nearHole = at({{30, 0.05}, {30, 40}, {70, 40}, {70, 0.05}, {30, 0.05}});
    const Pts shortSide =
        at({{0, 0}, {100, 0}, {100, 1}, {100.5, 1.5}, {100, 100}, {0, 100}, {0, 0}});
    // A spike turning back by 178.9 degrees onto a segment of 0.3 r: too short for its reach.
    const Pts sharpShort = at({{0, 0}, {100, 0}, {97, 0.058}, {0, 60}, {0, 0}});
    std::vector<Pts> blocks, nested;  // more rings than a few; squares in squares
    for (int i = 0; i < 12; ++i) {
        blocks.push_back(Square(x + 30.0 * i, y + 7.0 * (i % 3), 20));
        nested.push_back(Square(x - 10.0 * i, y - 10.0 * i, 20 + 20.0 * i));
    }
    struct Case {
        const char* what;
        std::vector<Pts> rings;
        double d;
        bool oneLoop;  // one loop per ring expected
    };
    const std::vector<Case> cases = {
        {"square grown", {square}, 10, true},
        {"square shrunk", {square}, -10, true},
        {"square with a hole grown", {square, squareHole}, 8, true},
        {"square with a hole shrunk", {square, squareHole}, -8, true},
        {"twelve blocks grown together", blocks, 6, true},
        {"twelve blocks shrunk", blocks, -4, true},
        {"twelve squares in squares, grown", nested, 3, true},
        {"twelve squares in squares, shrunk", nested, -3, true},
        {"spikes grown", {spikes}, 20, true},
        {"spikes shrunk", {spikes}, -20, true},
        {"thin slab grown", {slab}, 10, false},
        {"thin slot shrunk", {slot}, -10, false},
        {"hole close to the outer ring, grown", {square, nearHole}, 10, false},
        {"hole close to the outer ring, shrunk", {square, nearHole}, -10, false},
        {"segments shorter than 0.14 r, with their circles, grown", {shortSide}, 10, true},
        {"segments shorter than 0.14 r, with their circles, shrunk", {shortSide}, -10, true},
        {"sharp turn onto a short segment, grown", {sharpShort}, 10, false},
    };
    Worst worst;
    for (const Case& c : cases) {
        Ft ft = Poly(c.rings);
        const double r = std::fabs(c.d);
        ClipResult ref = CapsuleUnion(ft.get(), r);
        const double zoneArea = Area(ref);
        ClipResult grown;
        ASSERT_TRUE(ClipPolygonViews(c.d > 0 ? CLIP_UNION : CLIP_DIFFERENCE, View(ft.get()),
                                     View(ref), grown));
        ClipResult contours;
        ASSERT_TRUE(geo::BufferContours(ft.get(), ft.get(), c.d, contours)) << c.what;
        EXPECT_EQ(OneLoopPerRing(contours, c.rings.size()), c.oneLoop) << c.what;
        CheckContours(ft.get(), ft.get(), c.d, grown, zoneArea, c.what, worst);
    }
    Report("one loop per ring", worst);
}

// Polygons not simplified first, with segments far shorter than the distance between long ones
// (where the circles round their ends keep the capsules covered), grown and shrunk, with and
// without a hole: the contours give the capsules' zone added to or taken from the polygon.
TEST(Zone, PolygonsWithShortSegmentsGrowAndShrinkAsWithCapsules)
{
    std::mt19937 rng(36);
    std::uniform_real_distribution<double> unit(0, 1);
    const double r = 10, cx = 500000, cy = 6400000;
    Worst worst;
    int oneLoop = 0;
    for (int t = 0; t < 300; ++t) {
        const int n = 6 + static_cast<int>(unit(rng) * 20);
        Pts ring;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n, rad = 60 + 60 * unit(rng);
            ring.push_back({cx + rad * std::cos(a), cy + rad * std::sin(a)});
            if (unit(rng) < 0.4) {  // a short step in any direction
                const double s = r * (0.001 + 0.3 * unit(rng)), h = 2 * M_PI * unit(rng);
                ring.push_back({ring.back().x + s * std::cos(h), ring.back().y + s * std::sin(h)});
            }
        }
        ring.push_back(ring.front());
        std::vector<Pts> rings{ring};
        if (t % 3 == 0)
            rings.push_back(Square(cx - 15, cy - 15, 30));  // a hole
        Ft ft = Poly(rings);
        const double d = t % 2 ? r : -r;
        ClipResult ref = CapsuleUnion(ft.get(), r);
        ClipResult grown;
        ASSERT_TRUE(ClipPolygonViews(d > 0 ? CLIP_UNION : CLIP_DIFFERENCE, View(ft.get()),
                                     View(ref), grown));
        ClipResult contours;
        ASSERT_TRUE(geo::BufferContours(ft.get(), ft.get(), d, contours));
        oneLoop += OneLoopPerRing(contours, rings.size());
        CheckContours(ft.get(), ft.get(), d, grown, Area(ref), "polygon " + std::to_string(t),
                      worst);
    }
    std::printf("one loop per ring in %d of 300 polygons\n", oneLoop);
    Report("polygons with short segments", worst);
}
