// The zone that Buffer builds from offset curves, against the plain construction it replaces:
// the union of one capsule per segment (27 vertices at 15-degree steps from the segment's
// normal), kept here as the reference.
#include "ToolkitTestUtil.h"
#include "clipper/ClipPolygons.h"
#include "clipper/Rings.h"
#include "clipper/UnitePolygons.h"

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

// Outer rings (clockwise) and holes (counter-clockwise) of a record; fails on a ring that is
// not closed, has fewer than four vertices or an area below least (a sliver).
::testing::AssertionResult RingKinds(const CFeature* f, int& outers, int& holes, double least)
{
    outers = holes = 0;
    const CGeoPoint* p = f->points;
    for (int i = 0; i < f->partCount; ++i) {
        const int n = f->partCounts[i];
        if (n < 4 || p[0].x != p[n - 1].x || p[0].y != p[n - 1].y)
            return ::testing::AssertionFailure() << "ring " << i << " of " << n << " vertices";
        const double a = RingSignedArea(p, n);
        if (std::fabs(a) < least)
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
};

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
    if (ft->type == FT_POLYGON) {
        ClipResult grown;
        ASSERT_TRUE(
            ClipPolygonViews(d > 0 ? CLIP_UNION : CLIP_DIFFERENCE, View(ft), View(ref), grown));
        ref = grown;
    }
    if (ref.partCounts.empty()) {
        EXPECT_EQ(zone, nullptr) << what;
        return;
    }
    ASSERT_TRUE(zone) << what;
    ASSERT_TRUE(WellFormed(zone.get())) << what;
    if (simple->pointCount == 2) {  // one segment: its capsule as built, counter-clockwise
        EXPECT_EQ(zone->pointCount, 27) << what;
        EXPECT_NEAR(RingSignedArea(zone->points, 27), Area(ref), 1e-9 * Area(ref)) << what;
        return;
    }
    // Outer rings clockwise, holes counter-clockwise, as the clipper writes them; the same
    // pieces as the capsules give. A tiny hole between two round joins may close or open, or
    // two such holes merge, where the joins' vertices lie at other angles.
    int outers = 0, holes = 0;
    ASSERT_TRUE(RingKinds(zone.get(), outers, holes, r * r * 1e-6)) << what;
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
    std::printf("zone against capsules, lines: worst area %.2e, worst area in one only %.2e\n",
                worst.area, worst.shape);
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
    std::printf("zone against capsules, polygons: worst area %.2e, worst area in one only %.2e\n",
                worst.area, worst.shape);
}
