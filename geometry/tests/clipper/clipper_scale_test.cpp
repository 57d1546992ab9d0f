// The clipper at scale: a star-shaped ring of 100 000 vertices cut by a box, whose intersection
// must agree with Clipper 6's and add up with the difference to the whole (GEOS takes tens of
// seconds on such stars: the benchmark compares with GEOS); a star and a comb of 100 000 and
// 200 000 vertices inside a box; two stars of 1500 and 1200 vertices crossing each other, against
// Clipper 6; and the union of 2000 small overlapping polygons in one balanced pass, against GEOS
// and Clipper 6. Areas and symmetric differences must
// agree within 1e-9 of the inputs' area, and no result ring may be degenerate.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "ClipPeers.h"
#include "ClipTestUtil.h"
#include "clipper/UnitePolygons.h"

namespace {

constexpr double kCx = 550000.0, kCy = 6500000.0;  // national-grid centre of the inputs

// A ring of n vertices at evenly spread angles round (cx, cy), each at a random distance
// between rmin and rmax: simple, with long spikes when rmin is small.
Ring StarRing(std::mt19937& rng, double cx, double cy, double rmin, double rmax, int n)
{
    std::uniform_real_distribution<double> u(0, 1);
    Ring r;
    r.reserve(n + 1);
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        const double rr = rmin + (rmax - rmin) * u(rng);
        r.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
    }
    r.push_back(r.front());
    return r;
}

void ExpectClean(const Clipped& c)
{
    int faults = 0;
    for (const Ring& ring : c.rings) {
        const std::string fault = RingFault(ring);
        if (!fault.empty() && faults++ < 5)
            ADD_FAILURE() << fault;
    }
}

// Our result's area and its symmetric difference with Clipper 6's result within a tolerance.
void ExpectAgreesWithClipper6(const Clipped& ours, const ClipperLib::Paths& clipper6, double tol)
{
    const peers::Origin origin{kCx, kCy};
    EXPECT_NEAR(ours.Area(), peers::PathsArea(clipper6), tol);
    EXPECT_LE(peers::SymmetricDifferenceArea(peers::ToPaths(ours.rings, origin), clipper6), tol);
}

// The same with GEOS's result.
void ExpectAgreesWithGeos(const Clipped& ours, GEOSGeometry* geos, peers::Geos& g, double tol)
{
    ASSERT_TRUE(geos);
    EXPECT_NEAR(ours.Area(), g.Area(geos), tol);
    GEOSGeometry* mine = g.EvenOdd(ours.rings);
    ASSERT_TRUE(mine);
    GEOSGeometry* x = g.Op(CLIP_XOR, mine, geos);
    EXPECT_LE(g.Area(x), tol);
    g.Free(x);
    g.Free(mine);
}

TEST(ClipperScale, LargeStarCutByABox)
{
    std::mt19937 rng(11);
    const Ring star = StarRing(rng, kCx, kCy, 900, 1000, 100000);
    const Ring box = Rect(kCx - 600, kCy - 500, kCx + 300, kCy + 1200);
    const Poly a{star}, b{box};
    const peers::Origin origin{kCx, kCy};
    const ClipperLib::Paths pa = peers::ToPaths({star}, origin), pb = peers::ToPaths({box}, origin);
    const double whole = std::fabs(RingSignedArea(star.data(), static_cast<int>(star.size())));
    const double tol = 1e-9 * whole;
    const Clipped in = Clip(CLIP_INTERSECTION, a, b), out = Clip(CLIP_DIFFERENCE, a, b);
    ASSERT_TRUE(in.ok);
    ASSERT_TRUE(out.ok);
    EXPECT_NEAR(in.Area(), peers::PathsArea(peers::ClipperOp(CLIP_INTERSECTION, pa, pb)), tol);
    EXPECT_NEAR(in.Area() + out.Area(), whole, tol);
    EXPECT_GT(in.Area(), 0.2 * whole);
    EXPECT_GT(out.Area(), 0.2 * whole);
    ExpectClean(in);
    ExpectClean(out);
}

// Tens of thousands of edges on every scanline and nothing to cut away: a star and a comb (teeth
// of random heights on one straight back) inside a box. The intersection is the polygon itself,
// vertex for vertex; the box less the polygon keeps the rest.
TEST(ClipperScale, LargePolygonsInsideABox)
{
    std::mt19937 rng(5);
    Ring comb;
    std::uniform_real_distribution<double> height(1, 1000);
    for (int i = 0; i < 100000; ++i) {
        comb.push_back({kCx + 2.0 * i, kCy});
        comb.push_back({kCx + 2.0 * i + 1, kCy + height(rng)});
    }
    comb.push_back({kCx + 200000, kCy});
    comb.push_back({kCx + 200000, kCy - 10});
    comb.push_back({kCx, kCy - 10});
    comb.push_back(comb.front());
    const Ring shapes[] = {StarRing(rng, kCx, kCy, 500, 1000, 100000), comb};
    for (const Ring& shape : shapes) {
        const Poly a{shape}, b{Rect(kCx - 1100, kCy - 1100, kCx + 201000, kCy + 1100)};
        const double whole =
            std::fabs(RingSignedArea(shape.data(), static_cast<int>(shape.size())));
        const double box = 202100.0 * 2200.0;
        const Clipped in = Clip(CLIP_INTERSECTION, a, b), rest = Clip(CLIP_DIFFERENCE, b, a);
        ASSERT_TRUE(in.ok);
        ASSERT_EQ(in.rings.size(), 1u);
        EXPECT_EQ(in.rings[0].size(), shape.size());
        EXPECT_NEAR(in.Area(), whole, 1e-9 * whole);
        EXPECT_NEAR(rest.Area(), box - whole, 1e-9 * box);
        ExpectClean(in);
        ExpectClean(rest);
    }
}

// Two stars that cross each other hundreds of times, against Clipper 6.
TEST(ClipperScale, LargeStarsCrossingEachOther)
{
    std::mt19937 rng(17);
    const Ring s1 = StarRing(rng, kCx, kCy, 500, 1000, 1500);
    const Ring s2 = StarRing(rng, kCx + 150, kCy + 80, 450, 1050, 1200);
    const peers::Origin origin{kCx, kCy};
    const ClipperLib::Paths p1 = peers::ToPaths({s1}, origin), p2 = peers::ToPaths({s2}, origin);
    const double tol = 1e-9 * std::fabs(RingSignedArea(s1.data(), static_cast<int>(s1.size())));
    for (int op : {CLIP_INTERSECTION, CLIP_DIFFERENCE, CLIP_XOR, CLIP_UNION}) {
        const Clipped ours = Clip(op, Poly{s1}, Poly{s2});
        ASSERT_TRUE(ours.ok);
        ExpectAgreesWithClipper6(ours, peers::ClipperOp(op, p1, p2), tol);
        ExpectClean(ours);
    }
}

TEST(ClipperScale, UnionOfTwoThousandPolygons)
{
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> pos(-1000, 1000), rad(20, 60);
    std::uniform_int_distribution<int> count(6, 30);
    std::vector<Ring> rings;
    for (int i = 0; i < 2000; ++i) {
        const double r = rad(rng);
        rings.push_back(StarRing(rng, kCx + pos(rng), kCy + pos(rng), 0.4 * r, r, count(rng)));
    }
    std::vector<Poly> polys;
    polys.reserve(rings.size());
    for (const Ring& r : rings)
        polys.push_back(Poly{r});
    std::vector<ClipPolygonView> views;
    for (const Poly& p : polys)
        views.push_back(p.View());
    ClipResult united;
    ASSERT_TRUE(UnitePolygonViews(views, united));
    const Clipped ours = FromResult(united, true);

    // Clipper 6: one union of all rings, which all run counter-clockwise, by the non-zero rule.
    const peers::Origin origin{kCx, kCy};
    const ClipperLib::Paths all = peers::ToPaths(rings, origin);
    const ClipperLib::Paths ref = peers::ClipperOp(CLIP_UNION, all, {}, ClipperLib::pftNonZero);
    // GEOS: the unary union of the polygons.
    peers::Geos g;
    std::vector<GEOSGeometry*> gs;
    for (const Ring& r : rings)
        gs.push_back(g.Polygon(r));
    GEOSGeometry* collection = GEOSGeom_createCollection_r(
        g.Handle(), GEOS_GEOMETRYCOLLECTION, gs.data(), static_cast<unsigned>(gs.size()));
    GEOSGeometry* gu = GEOSUnaryUnion_r(g.Handle(), collection);

    double inputArea = 0;
    for (const Ring& r : rings)
        inputArea += std::fabs(RingSignedArea(r.data(), static_cast<int>(r.size())));
    ExpectAgreesWithClipper6(ours, ref, 1e-9 * inputArea);
    ExpectAgreesWithGeos(ours, gu, g, 1e-9 * inputArea);
    ExpectClean(ours);
    g.Free(gu);
    g.Free(collection);
}

}  // namespace
