// The clipper on hand-made cases: the four operations on squares, holes, self-crossing and
// repeated rings, shared and collinear edges, touching vertices, degenerate and malformed input,
// large national-grid coordinates, the output form, and two threads clipping the same records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <thread>

#include "ClipTestUtil.h"

namespace {

void ExpectRing(const Ring& got, const Ring& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << "vertex " << i;
        EXPECT_EQ(got[i].y, want[i].y) << "vertex " << i;
    }
}

// Every result ring is closed, outer rings run clockwise and holes counter-clockwise.
void ExpectWellFormed(const Clipped& c)
{
    ASSERT_EQ(c.rings.size(), c.holes.size());
    for (std::size_t i = 0; i < c.rings.size(); ++i) {
        const Ring& r = c.rings[i];
        ASSERT_GE(r.size(), 4u);
        EXPECT_EQ(r.front().x, r.back().x);
        EXPECT_EQ(r.front().y, r.back().y);
        double a = RingSignedArea(r.data(), static_cast<int>(r.size()));
        if (c.holes[i]) {
            EXPECT_GE(a, 0.0) << "hole " << i << " runs clockwise";
        } else {
            EXPECT_LE(a, 0.0) << "outer ring " << i << " runs counter-clockwise";
        }
    }
}

const char* OpName(int op)
{
    static const char* names[] = {"difference", "intersection", "xor", "union"};
    return names[op];
}

struct OpCase {
    const char* name;
    Poly a;
    Poly b;
    int op;
    int rings;    // result rings
    int holes;    // of them holes
    int points;   // total points, closing points included; -1 = not checked
    double area;  // even-odd area of the result
};

class ClipperOps : public ::testing::TestWithParam<int> { };

std::vector<OpCase> Cases()
{
    const Poly unit{Rect(0, 0, 1, 1)};
    const Poly shifted{Rect(0.5, 0.5, 1.5, 1.5)};
    const Poly big{Rect(0, 0, 4, 4)};
    const Poly small{Rect(1, 1, 2, 2)};
    const Poly right{Rect(1, 0, 2, 1)};
    const Poly far{Rect(5, 5, 6, 6)};
    const Poly corner{Rect(1, 1, 2, 2)};
    const Poly empty;
    const Poly covering{Rect(-1, -1, 2, 2)};
    // One side partly shared, lying on one line: (0,0)-(2,1) and (1,1)-(3,2) share y=1 from 1 to 2.
    const Poly lower{Rect(0, 0, 2, 1)};
    const Poly upper{Rect(1, 1, 3, 2)};
    // Touching at one vertex, and a vertex of one polygon on an edge of the other.
    const Poly diamond{Ring{{1, 0}, {2, 1}, {1, 2}, {0, 1}}};
    const Poly atVertex{Ring{{2, 1}, {3, 0}, {3, 2}}};
    const Poly onEdge{Ring{{1.5, 0.5}, {3, 0}, {3, 1}}};
    const Poly acrossEdge{Ring{{1.5, 0.5}, {3, 0}, {3, 1}, {1, 1}}};
    // Collinear overlap of slanted edges: both have an edge on the line y = x.
    const Poly slantA{Ring{{0, 0}, {4, 4}, {0, 4}}};
    const Poly slantB{Ring{{1, 1}, {3, 3}, {3, 0}}};
    return {
        {"overlap squares", unit, shifted, CLIP_INTERSECTION, 1, 0, 5, 0.25},
        {"overlap squares", unit, shifted, CLIP_UNION, 1, 0, 9, 1.75},
        {"overlap squares", unit, shifted, CLIP_DIFFERENCE, 1, 0, 7, 0.75},
        {"overlap squares", unit, shifted, CLIP_XOR, 2, 0, 14, 1.5},
        {"square in square", big, small, CLIP_DIFFERENCE, 2, 1, 10, 15},
        {"square in square", big, small, CLIP_INTERSECTION, 1, 0, 5, 1},
        {"square in square", big, small, CLIP_UNION, 1, 0, 5, 16},
        {"square in square", big, small, CLIP_XOR, 2, 1, 10, 15},
        {"clip covers subject", unit, covering, CLIP_DIFFERENCE, 0, 0, 0, 0},
        {"disjoint", unit, far, CLIP_INTERSECTION, 0, 0, 0, 0},
        {"disjoint", unit, far, CLIP_DIFFERENCE, 1, 0, 5, 1},
        {"disjoint", unit, far, CLIP_UNION, 2, 0, 10, 2},
        {"disjoint", unit, far, CLIP_XOR, 2, 0, 10, 2},
        {"corner touch", unit, corner, CLIP_INTERSECTION, 0, 0, 0, 0},
        {"corner touch", unit, corner, CLIP_UNION, 2, 0, -1, 2},
        {"shared side", unit, right, CLIP_UNION, 1, 0, 5, 2},
        {"shared side", unit, right, CLIP_INTERSECTION, 0, 0, 0, 0},
        {"shared side", unit, right, CLIP_DIFFERENCE, 1, 0, 5, 1},
        {"shared side", unit, right, CLIP_XOR, 1, 0, 5, 2},
        {"same square", unit, unit, CLIP_INTERSECTION, 1, 0, 5, 1},
        {"same square", unit, unit, CLIP_DIFFERENCE, 0, 0, 0, 0},
        {"same square", unit, unit, CLIP_XOR, 0, 0, 0, 0},
        {"same square", unit, unit, CLIP_UNION, 1, 0, 5, 1},
        {"partly shared line", lower, upper, CLIP_UNION, 1, 0, -1, 4},
        {"partly shared line", lower, upper, CLIP_INTERSECTION, 0, 0, 0, 0},
        {"partly shared line", lower, upper, CLIP_DIFFERENCE, 1, 0, -1, 2},
        {"vertex touch", diamond, atVertex, CLIP_UNION, 2, 0, 9, 3},
        {"vertex touch", diamond, atVertex, CLIP_INTERSECTION, 0, 0, 0, 0},
        {"vertex on edge", diamond, onEdge, CLIP_UNION, -1, 0, -1, 2.75},
        {"vertex on edge", diamond, onEdge, CLIP_INTERSECTION, 0, 0, 0, 0},
        {"vertex on edge", diamond, onEdge, CLIP_DIFFERENCE, 1, 0, -1, 2},
        {"vertex on edge", onEdge, diamond, CLIP_DIFFERENCE, 1, 0, 4, 0.75},
        {"vertex on edge", diamond, acrossEdge, CLIP_INTERSECTION, 1, 0, -1, 0.25},
        {"slanted collinear", slantA, slantB, CLIP_INTERSECTION, 0, 0, 0, 0},
        {"slanted collinear", slantA, slantB, CLIP_UNION, 1, 0, -1, 11},
        {"empty clip", unit, empty, CLIP_UNION, 1, 0, 5, 1},
        {"empty clip", unit, empty, CLIP_INTERSECTION, 0, 0, 0, 0},
        {"empty clip", unit, empty, CLIP_DIFFERENCE, 1, 0, 5, 1},
        {"empty subject", empty, unit, CLIP_DIFFERENCE, 0, 0, 0, 0},
        {"empty subject", empty, unit, CLIP_UNION, 1, 0, 5, 1},
        {"both empty", empty, empty, CLIP_UNION, 0, 0, 0, 0},
    };
}

TEST(ClipperCases, TableOfOperations)
{
    for (const OpCase& c : Cases()) {
        SCOPED_TRACE(std::string(c.name) + " / " + OpName(c.op));
        Clipped r = Clip(c.op, c.a, c.b);
        ASSERT_TRUE(r.ok);
        if (c.rings >= 0) {
            EXPECT_EQ(static_cast<int>(r.rings.size()), c.rings);
        }
        int holes = 0, points = 0;
        for (std::size_t i = 0; i < r.rings.size(); ++i) {
            holes += r.holes[i];
            points += static_cast<int>(r.rings[i].size());
        }
        EXPECT_EQ(holes, c.holes);
        if (c.points >= 0) {
            EXPECT_EQ(points, c.points);
        }
        EXPECT_NEAR(r.Area(), c.area, 1e-12);
        ExpectWellFormed(r);
    }
}

TEST(ClipperCases, OutputOrderAndOrientation)
{
    // The square intersected with itself comes back from its top right corner, clockwise.
    Poly square{Ring{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
    Clipped self = Clip(CLIP_INTERSECTION, square, square);
    ASSERT_EQ(self.rings.size(), 1u);
    ExpectRing(self.rings[0], Ring{{1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}});
    EXPECT_EQ(self.holes[0], 0);

    // The hole is written first (its contour was started last), then the outer ring.
    Clipped diff = Clip(CLIP_DIFFERENCE, Poly{Rect(0, 0, 4, 4)}, Poly{Rect(1, 1, 2, 2)});
    ASSERT_EQ(diff.rings.size(), 2u);
    ExpectRing(diff.rings[0], Ring{{2, 1}, {2, 2}, {1, 2}, {1, 1}, {2, 1}});
    EXPECT_EQ(diff.holes[0], 1);
    ExpectRing(diff.rings[1], Ring{{4, 4}, {4, 0}, {0, 0}, {0, 4}, {4, 4}});
    EXPECT_EQ(diff.holes[1], 0);
}

TEST(ClipperCases, ExactCornersOfOverlaps)
{
    Poly a{Rect(0, 0, 1, 1)}, b{Rect(0.5, 0.5, 1.5, 1.5)};
    Clipped i = Clip(CLIP_INTERSECTION, a, b);
    ASSERT_EQ(i.rings.size(), 1u);
    ExpectRing(i.rings[0], Ring{{1, 1}, {1, 0.5}, {0.5, 0.5}, {0.5, 1}, {1, 1}});

    // The shared side vanishes from the union: only the rectangle's corners remain.
    Clipped u = Clip(CLIP_UNION, a, Poly{Rect(1, 0, 2, 1)});
    ASSERT_EQ(u.rings.size(), 1u);
    for (const CGeoPoint& p : u.rings[0])
        EXPECT_TRUE((p.x == 0 || p.x == 2) && (p.y == 0 || p.y == 1)) << p.x << "," << p.y;
}

TEST(ClipperCases, SelfIntersectionGivesEvenOddInterior)
{
    // Square with a hole: outer ring and hole come back with their flags.
    Poly holed{Rect(0, 0, 4, 4), Rect(1, 1, 3, 3)};
    Clipped h = Clip(CLIP_INTERSECTION, holed, holed);
    ASSERT_EQ(h.rings.size(), 2u);
    EXPECT_EQ(h.holes[0] + h.holes[1], 1);
    EXPECT_DOUBLE_EQ(h.Area(), 12.0);

    // Figure eight: one ring of six vertices through the crossing point twice.
    Poly eight{Ring{{0, 0}, {2, 2}, {2, 0}, {0, 2}}};
    Clipped e = Clip(CLIP_INTERSECTION, eight, eight);
    ASSERT_EQ(e.rings.size(), 1u);
    EXPECT_EQ(e.rings[0].size(), 7u);
    int atCrossing = 0;
    for (std::size_t k = 0; k + 1 < e.rings[0].size(); ++k)
        atCrossing += e.rings[0][k].x == 1 && e.rings[0][k].y == 1;
    EXPECT_EQ(atCrossing, 2);
    EXPECT_DOUBLE_EQ(e.Area(), 2.0);

    // The same ring twice has no interior.
    Poly twice{Rect(0, 0, 1, 1), Rect(0, 0, 1, 1)};
    EXPECT_TRUE(Clip(CLIP_INTERSECTION, twice, twice).rings.empty());

    // Overlapping rings of one polygon: the overlap is outside by the even-odd rule.
    Poly overlapping{Rect(0, 0, 2, 2), Rect(1, 1, 3, 3)};
    Clipped o = Clip(CLIP_INTERSECTION, overlapping, overlapping);
    EXPECT_DOUBLE_EQ(o.Area(), 6.0);
    EXPECT_DOUBLE_EQ(Clip(CLIP_UNION, overlapping, Poly{}).Area(), 6.0);
}

TEST(ClipperCases, SeveralEdgesCrossingAtOnePoint)
{
    // A figure eight crossing at (1,1), a triangle whose edge runs through that point and a
    // square with a corner there: several crossings share one height and must be taken in an
    // order that always swaps neighbouring edges.
    Poly eight{Ring{{0, 0}, {2, 2}, {2, 0}, {0, 2}}};
    Poly through{Ring{{0.5, -1}, {1.5, 3}, {3, -1}}, Rect(1, 1, 3, 3)};
    Clipped sa = Clip(CLIP_INTERSECTION, eight, eight),
            sb = Clip(CLIP_INTERSECTION, through, through);
    Clipped u = Clip(CLIP_UNION, eight, through), in = Clip(CLIP_INTERSECTION, eight, through);
    Clipped x = Clip(CLIP_XOR, eight, through), d = Clip(CLIP_DIFFERENCE, eight, through);
    for (const Clipped* c : {&sa, &sb, &u, &in, &x, &d})
        ExpectWellFormed(*c);
    EXPECT_DOUBLE_EQ(sa.Area(), 2.0);
    EXPECT_NEAR(u.Area(), sa.Area() + sb.Area() - in.Area(), 1e-12);
    EXPECT_NEAR(x.Area(), u.Area() - in.Area(), 1e-12);
    EXPECT_NEAR(d.Area(), sa.Area() - in.Area(), 1e-12);
}

TEST(ClipperCases, ManyCrossingsInOneScanbeam)
{
    // Two combs of long, steep teeth offset by half a tooth: every scanbeam holds hundreds of
    // crossings, found while the sorted edge list keeps growing.
    Ring combA{{0, -10}}, combB{{0.25, -10}};
    const int teeth = 300;
    for (int i = 0; i < teeth; ++i) {
        combA.push_back({i + 0.0, 100});
        combA.push_back({i + 0.5, -5});
        combB.push_back({i + 1.25, 100});
        combB.push_back({i + 0.75, -5});
    }
    combA.push_back({teeth + 0.0, -10});
    combB.push_back({teeth + 0.25, -10});
    Poly a{combA}, b{combB};
    Clipped sa = Clip(CLIP_INTERSECTION, a, a), sb = Clip(CLIP_INTERSECTION, b, b);
    Clipped u = Clip(CLIP_UNION, a, b), in = Clip(CLIP_INTERSECTION, a, b),
            x = Clip(CLIP_XOR, a, b);
    Clipped d = Clip(CLIP_DIFFERENCE, a, b);
    const double tol = 1e-9 * (sa.Area() + sb.Area());
    EXPECT_NEAR(sa.Area(), std::fabs(RingSignedArea(combA.data(), static_cast<int>(combA.size()))),
                tol);
    EXPECT_NEAR(u.Area(), sa.Area() + sb.Area() - in.Area(), tol);
    EXPECT_NEAR(x.Area(), u.Area() - in.Area(), tol);
    EXPECT_NEAR(d.Area(), sa.Area() - in.Area(), tol);
    EXPECT_GT(in.Area(), 0.0);
    ExpectWellFormed(u);
    ExpectWellFormed(in);
}

TEST(ClipperCases, LargeRingAroundTheOrigin)
{
    // A regular polygon of 5000 vertices centred on the origin (negative and positive heights):
    // its intersection with itself keeps its area and its 5000 vertices.
    Ring r;
    const int n = 5000;
    for (int i = 0; i < n; ++i) {
        double t = 2 * std::numbers::pi * (i + 0.5) / n;
        r.push_back({100 * std::cos(t), 100 * std::sin(t)});
    }
    Poly p{r};
    Clipped self = Clip(CLIP_INTERSECTION, p, p);
    ASSERT_EQ(self.rings.size(), 1u);
    EXPECT_EQ(self.rings[0].size(), static_cast<std::size_t>(n + 1));
    EXPECT_NEAR(self.Area(), std::fabs(RingSignedArea(r.data(), n)), 1e-9);
    Clipped half = Clip(CLIP_INTERSECTION, p, Poly{Rect(-200, -200, 200, 0)});
    EXPECT_NEAR(half.Area(), self.Area() / 2, 1e-6);
}

TEST(ClipperCases, HorizontalRunsAndClosingPoints)
{
    // Inner vertices of a horizontal run never reach the result.
    Poly run{Ring{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {0, 1}}};
    Clipped r = Clip(CLIP_INTERSECTION, run, run);
    ASSERT_EQ(r.rings.size(), 1u);
    EXPECT_EQ(r.rings[0].size(), 5u);

    Poly open{Ring{{0, 0}, {4, 0}, {1, 3}}};
    Poly closed{Ring{{0, 0}, {4, 0}, {1, 3}, {0, 0}}};
    Poly clip{Rect(1, -1, 5, 2)};
    for (int op = 0; op < 4; ++op) {
        Clipped a = Clip(op, open, clip), b = Clip(op, closed, clip);
        ASSERT_EQ(a.rings.size(), b.rings.size()) << OpName(op);
        for (std::size_t i = 0; i < a.rings.size(); ++i)
            ExpectRing(a.rings[i], b.rings[i]);
    }
}

TEST(ClipperCases, DegenerateInputs)
{
    Poly unit{Rect(0, 0, 1, 1)};
    const Poly degenerate[] = {
        Poly{Ring{}},                                    // empty contour
        Poly{Ring{{0.5, 0.5}}},                          // one point
        Poly{Ring{{0.2, 0.2}, {0.8, 0.8}}},              // two points
        Poly{Ring{{0, 0}, {1, 1}, {2, 2}, {0, 0}}},      // collinear, no area
        Poly{Ring{{0, 0.5}, {1, 0.5}, {2, 0.5}}},        // horizontal only
        Poly{Ring{{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}}},  // one point repeated
    };
    for (const Poly& d : degenerate) {
        for (int op = 0; op < 4; ++op) {
            SCOPED_TRACE(OpName(op));
            Clipped r = Clip(op, unit, d);
            ASSERT_TRUE(r.ok);
            EXPECT_NEAR(r.Area(), op == CLIP_INTERSECTION ? 0.0 : 1.0, 1e-15);
            Clipped s = Clip(op, d, d);
            ASSERT_TRUE(s.ok);
            EXPECT_NEAR(s.Area(), 0.0, 1e-15);
        }
    }
    // Repeated vertices and spikes do not disturb the area.
    Poly repeated{Ring{{0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}}};
    EXPECT_DOUBLE_EQ(Clip(CLIP_INTERSECTION, repeated, unit).Area(), 1.0);
    Poly spike{Ring{{0, 0}, {1, 0}, {1, 1}, {0.5, 1}, {0.5, 3}, {0.5, 1}, {0, 1}}};
    EXPECT_DOUBLE_EQ(Clip(CLIP_UNION, spike, unit).Area(), 1.0);
}

// Results never carry rings that no caller can use: polygons that meet only at a point share no
// area, zero-width spikes of the input are gone, and no vertex is repeated.
TEST(ClipperCases, NoDegenerateRings)
{
    const Poly unit{Rect(0, 0, 1, 1)};
    // A bow-tie crossing at (1,1), and a diamond in the empty wedge above the crossing whose
    // lowest corner is that point.
    const Poly bowTie{Ring{{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}}};
    const Poly wedge{Ring{{1, 1}, {1.3, 1.6}, {1, 2}, {0.7, 1.6}, {1, 1}}};
    // A square with a spike out of its lower side and back, along one line.
    const Poly spiked{Ring{{100, 100},
                           {150, 100},
                           {250, 200},
                           {150, 100},
                           {200, 100},
                           {200, 200},
                           {100, 200},
                           {100, 100}}};
    const Poly side{Rect(200, 100, 300, 150)};
    // Small polygons on a grid whose results used to carry such rings.
    const Poly kite{Ring{{1, 4}, {3, 1}, {4, 2}, {2, 0}}}, kiteTip{Ring{{4, 0}, {3, 1}, {4, 3}}};
    const Poly crossedA{Ring{{1, 2}, {4, 0}, {3, 2}, {3, 3}}},
        crossedB{Ring{{2, 1}, {3, 2}, {1, 4}, {4, 1}, {4, 1}}};
    const Poly hookA{Ring{{2, 2}, {0, 2}, {0, 4}, {3, 1}}},
        hookB{Ring{{4, 0}, {2, 0}, {2, 3}, {2, 4}}};
    const Poly barA{Ring{{1, 0}, {1, 3}, {0, 4}, {0, 0}}},
        barB{Ring{{4, 3}, {2, 4}, {0, 2}, {4, 1}, {4, 3}}};
    struct Case {
        const char* name;
        Poly a, b;
        int op;
        int rings;  // -1 = not checked
        double area;
    } cases[] = {
        {"bow-tie touched at its crossing", bowTie, wedge, CLIP_INTERSECTION, 0, 0},
        {"bow-tie touched at its crossing, union", bowTie, wedge, CLIP_UNION, -1, 2.3},
        {"bow-tie with itself", bowTie, bowTie, CLIP_INTERSECTION, 1, 2},
        {"squares touching at a corner", unit, Poly{Rect(1, 1, 2, 2)}, CLIP_INTERSECTION, 0, 0},
        {"squares touching at a corner, other diagonal", unit, Poly{Rect(1, -1, 2, 0)},
         CLIP_INTERSECTION, 0, 0},
        {"squares touching at a corner, from the left", unit, Poly{Rect(-1, 1, 0, 2)},
         CLIP_INTERSECTION, 0, 0},
        {"spike survives no union", spiked, side, CLIP_UNION, 1, 15000},
        {"touching only at a crossing vertex", kite, kiteTip, CLIP_INTERSECTION, 0, 0},
        {"spike left by a union", crossedA, crossedB, CLIP_UNION, 1, 3.3},
        {"repeated vertex in a difference", hookA, hookB, CLIP_DIFFERENCE, 1, 2},
        {"repeated vertex in an intersection", barA, barB, CLIP_INTERSECTION, 1, 0.625},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clipped r = Clip(c.op, c.a, c.b);
        ASSERT_TRUE(r.ok);
        if (c.rings >= 0) {
            EXPECT_EQ(static_cast<int>(r.rings.size()), c.rings);
        }
        EXPECT_NEAR(r.Area(), c.area, 1e-9);
        for (const Ring& ring : r.rings)
            EXPECT_EQ(RingFault(ring), "");
        ExpectWellFormed(r);
    }
    // A ring that touches itself at a vertex keeps that vertex twice: the figure eight's
    // interior passes twice through its crossing.
    Clipped eight = Clip(CLIP_INTERSECTION, bowTie, bowTie);
    ASSERT_EQ(eight.rings.size(), 1u);
    EXPECT_EQ(eight.rings[0].size(), 7u);
}

TEST(ClipperCases, MalformedInputFailsWithEmptyResult)
{
    Poly unit{Rect(0, 0, 1, 1)};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Poly withNan{Ring{{0, 0}, {nan, 0}, {1, 1}}};
    Poly withInf{Ring{{0, 0}, {inf, 0}, {1, 1}}};
    ClipResult r;
    EXPECT_FALSE(ClipPolygonViews(CLIP_UNION, unit.View(), withNan.View(), r));
    EXPECT_TRUE(r.points.empty());
    EXPECT_FALSE(ClipPolygonViews(CLIP_UNION, withInf.View(), unit.View(), r));
    EXPECT_FALSE(ClipPolygonViews(7, unit.View(), unit.View(), r));
    EXPECT_FALSE(ClipPolygonViews(-1, unit.View(), unit.View(), r));

    // Ring vertex counts that are negative or run past the point array.
    ClipPolygonView v = unit.View();
    int negative[] = {-5};
    v.partCounts = negative;
    EXPECT_FALSE(ClipPolygonViews(CLIP_UNION, unit.View(), v, r));
    int overrun[] = {6};
    v.partCounts = overrun;
    EXPECT_FALSE(ClipPolygonViews(CLIP_UNION, unit.View(), v, r));
    v.partCounts = nullptr;
    EXPECT_FALSE(ClipPolygonViews(CLIP_UNION, unit.View(), v, r));
}

TEST(ClipperCases, LargeNationalGridCoordinates)
{
    // Squares of 1 km and 0.5 km in the Estonian grid: the corners come back exactly.
    const double x0 = 658000.125, y0 = 6474000.25;
    Poly a{Rect(x0, y0, x0 + 1000, y0 + 1000)};
    Poly b{Rect(x0 + 500, y0 + 500, x0 + 1500, y0 + 1500)};
    Clipped i = Clip(CLIP_INTERSECTION, a, b);
    ASSERT_EQ(i.rings.size(), 1u);
    ExpectRing(i.rings[0], Ring{{x0 + 1000, y0 + 1000},
                                {x0 + 1000, y0 + 500},
                                {x0 + 500, y0 + 500},
                                {x0 + 500, y0 + 1000},
                                {x0 + 1000, y0 + 1000}});
    EXPECT_DOUBLE_EQ(Clip(CLIP_UNION, a, b).Area(), 1750000.0);
    EXPECT_DOUBLE_EQ(Clip(CLIP_XOR, a, b).Area(), 1500000.0);

    // Slanted crossings far from the origin: the crossing point lies on both edges.
    Poly t1{Ring{{x0, y0}, {x0 + 300.3, y0 + 10.7}, {x0 + 10.1, y0 + 290.9}}};
    Poly t2{Ring{{x0 + 200.2, y0 - 50.5}, {x0 + 250.25, y0 + 400.4}, {x0 - 30.3, y0 + 150.15}}};
    Clipped u = Clip(CLIP_UNION, t1, t2), in = Clip(CLIP_INTERSECTION, t1, t2);
    Clipped d1 = Clip(CLIP_DIFFERENCE, t1, t2), d2 = Clip(CLIP_DIFFERENCE, t2, t1);
    Clipped x = Clip(CLIP_XOR, t1, t2);
    EXPECT_NEAR(u.Area(), in.Area() + d1.Area() + d2.Area(), 1e-9 * u.Area());
    EXPECT_NEAR(x.Area(), d1.Area() + d2.Area(), 1e-9 * u.Area());
    ExpectWellFormed(u);
    ExpectWellFormed(in);
}

TEST(ClipperCases, FeatureRecords)
{
    Poly a{Rect(0, 0, 4, 4)}, b{Rect(1, 1, 2, 2)};
    CFeature result;
    int* flags = nullptr;
    ASSERT_TRUE(ClipPolygons(CLIP_DIFFERENCE, a.Feature(), b.Feature(), &result, &flags));
    EXPECT_EQ(result.type, FT_POLYGON);
    EXPECT_EQ(result.partCount, 2);
    EXPECT_EQ(result.pointCount, 10);
    EXPECT_EQ(result.id, -1);
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 0);
    std::free(flags);
    std::free(result.points);
    std::free(result.partCounts);

    // An empty result leaves the type alone and makes no flag array.
    CFeature none;
    none.type = FT_LINE;
    flags = nullptr;
    ASSERT_TRUE(ClipPolygons(CLIP_INTERSECTION, a.Feature(), Poly{Rect(9, 9, 10, 10)}.Feature(),
                             &none, &flags));
    EXPECT_EQ(none.type, FT_LINE);
    EXPECT_EQ(none.points, nullptr);
    EXPECT_EQ(none.partCount, 0);
    EXPECT_EQ(flags, nullptr);

    // The inputs are read only: subject and clip may be one record, and stay as they were.
    Poly holed{Rect(0, 0, 4, 4), Rect(1, 1, 3, 3)};
    Poly before = holed;
    CFeature* f = holed.Feature();
    CFeature self;
    ASSERT_TRUE(ClipPolygons(CLIP_INTERSECTION, f, f, &self, nullptr));
    EXPECT_EQ(self.partCount, 2);
    EXPECT_EQ(holed.counts, before.counts);
    std::free(self.points);
    std::free(self.partCounts);

    EXPECT_FALSE(ClipPolygons(CLIP_UNION, nullptr, f, &self, nullptr));
    EXPECT_FALSE(ClipPolygons(CLIP_UNION, f, f, nullptr, nullptr));
}

TEST(ClipperCases, TwoThreadsClipTheSameRecords)
{
    // A many-sided star and a shifted copy, clipped by two threads at once, all four operations.
    Ring star, other;
    const int n = 400;
    for (int i = 0; i < n; ++i) {
        double t = 2 * std::numbers::pi * i / n;
        double r = (i % 2) ? 100.0 : 60.0 + (i % 7);
        star.push_back({500000 + r * std::cos(t), 6500000 + r * std::sin(t)});
        other.push_back({500030 + r * std::cos(t + 0.01), 6500020 + r * std::sin(t + 0.01)});
    }
    Poly a{star}, b{other, Rect(500000, 6500000, 500010, 6500010)};
    CFeature* fa = a.Feature();
    CFeature* fb = b.Feature();

    Clipped expected[4];
    for (int op = 0; op < 4; ++op)
        expected[op] = Clip(op, a, b);

    auto worker = [&](bool* same) {
        *same = true;
        for (int round = 0; round < 10; ++round) {
            for (int op = 0; op < 4; ++op) {
                CFeature out;
                int* flags = nullptr;
                if (!ClipPolygons(op, fa, fb, &out, &flags)) {
                    *same = false;
                    continue;
                }
                const Clipped& want = expected[op];
                std::size_t total = 0;
                for (const Ring& r : want.rings)
                    total += r.size();
                if (out.partCount != static_cast<int>(want.rings.size()) ||
                    out.pointCount != static_cast<int>(total))
                    *same = false;
                std::size_t at = 0;
                for (std::size_t i = 0; *same && i < want.rings.size(); ++i)
                    for (const CGeoPoint& p : want.rings[i]) {
                        if (out.points[at].x != p.x || out.points[at].y != p.y)
                            *same = false;
                        ++at;
                    }
                std::free(out.points);
                std::free(out.partCounts);
                std::free(flags);
            }
        }
    };
    bool same1 = false, same2 = false;
    std::thread t1(worker, &same1), t2(worker, &same2);
    t1.join();
    t2.join();
    EXPECT_TRUE(same1);
    EXPECT_TRUE(same2);
}

}  // namespace
