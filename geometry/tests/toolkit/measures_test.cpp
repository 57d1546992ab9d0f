// Units and measures.
#include "ToolkitTestUtil.h"

using namespace tt;

namespace {

// A toolkit of its own for tests that change units.
struct Units : ::testing::Test {
    CGeoToolkit g;
};

}  // namespace

TEST(Convert, LengthTable)
{
    struct Case {
        int from, to;
        double in, out;
    } cases[] = {
        // clang-format off
        {7, 1, 1500, 1.5},         {1, 7, 2, 2000},          {0, 7, 1, 1609.344},
        {7, 3, 0.3048, 1},         {13, 7, 1, 111194.8743},  {32, 31, 4, 1.0},
        {99, 7, 5, 0},             // unlisted source: 0
        {7, 99, 5, 5},             // unlisted target: metres
        {21, 7, 5, 0},             // an area code is no length code
        // clang-format on
    };
    for (const Case& c : cases) {
        double v = c.in;
        ConvertLength(v, c.from, c.to);
        EXPECT_NEAR(v, c.out, 1e-9 * std::max(1.0, std::fabs(c.out))) << c.from << "->" << c.to;
    }
}

TEST(Convert, AreaTable)
{
    struct Case {
        int from, to;
        double in, out;
    } cases[] = {
        {21, 29, 10000, 1},
        {29, 21, 1, 10000},
        {21, 15, 10000, 0.01},
        {14, 21, 1, 2589988.110336},
        {21, 14, 2589988.110336, 1},
        {21, 37, 1270, 1},
        {37, 21, 1, 1270},  // the rood is 1270 both ways
        {21, 28, 100, 1},
        {36, 21, 1, 25.29285264},
        {21, 34, 404.68564224000005, 1},
        {7, 21, 5, 0},  // a length code is no area code
        {21, 99, 5, 5},
        {99, 21, 5, 0},
    };
    for (const Case& c : cases) {
        double v = c.in;
        ConvertArea(v, c.from, c.to);
        EXPECT_NEAR(v, c.out, 1e-9 * std::max(1.0, std::fabs(c.out))) << c.from << "->" << c.to;
    }
}

TEST_F(Units, SquareAreaInUnits)
{
    Ft sq = Poly({Square(0, 0, 100)});
    EXPECT_NEAR(g.GetArea(sq.get()), 10000, 1e-9);
    g.SetAreaUnit(UNIT_HECTARE);
    EXPECT_NEAR(g.GetArea(sq.get()), 1, 1e-12);
    g.SetAreaUnit(UNIT_SQ_KILOMETRE);
    EXPECT_NEAR(g.GetArea(sq.get()), 0.01, 1e-15);
    EXPECT_EQ(g.GetAreaUnit(), UNIT_SQ_KILOMETRE);
}

TEST_F(Units, AreaResolvesHolesAndOverlaps)
{
    Ft holed = Poly({Square(0, 0, 100), Square(45, 45, 10)});
    EXPECT_NEAR(g.GetArea(holed.get()), 9900, 1e-9);
    // Two rings overlapping by half: the overlap is a hole by the even-odd rule.
    Ft overlap = Poly({Square(0, 0, 10), Square(5, 0, 10)});
    EXPECT_NEAR(g.GetArea(overlap.get()), 100, 1e-9);
    // A figure-eight ring counts both lobes.
    Ft bow = Poly({{{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}});
    EXPECT_NEAR(g.GetArea(bow.get()), 50, 1e-9);
    // Map coordinates of the national grid keep their precision.
    Ft far = Poly({Square(650000, 6500000, 1)});
    EXPECT_NEAR(g.GetArea(far.get()), 1, 1e-9);
    Ft line = Line({{0, 0}, {1, 1}});
    EXPECT_EQ(g.GetArea(line.get()), 0);
    EXPECT_EQ(g.GetArea(nullptr), 0);
}

TEST_F(Units, RingAreaIgnoresOrientationAndClosure)
{
    Pts ccw{{0, 0}, {4, 0}, {4, 3}, {0, 3}};
    Pts cw{{0, 0}, {0, 3}, {4, 3}, {4, 0}, {0, 0}};
    EXPECT_NEAR(g.GetRingArea(ccw.data(), 4), 12, 1e-12);
    EXPECT_NEAR(g.GetRingArea(cw.data(), 5), 12, 1e-12);
    g.SetAreaUnit(UNIT_ARE);
    EXPECT_NEAR(g.GetRingArea(cw.data(), 5), 0.12, 1e-12);
}

TEST_F(Units, Lengths)
{
    Ft holed = Poly({Square(0, 0, 100), Square(45, 45, 10)});
    EXPECT_NEAR(g.GetLength(holed.get()), 440, 1e-9);
    Ft line = Make(FT_LINE, {{{0, 0}, {3, 4}}, {{10, 0}, {10, 2}}});
    EXPECT_NEAR(g.GetLength(line.get()), 7, 1e-12);
    Ft pt(g.CreatePoint(1, 1));
    EXPECT_EQ(g.GetLength(pt.get()), 0);

    CGeoPoint a{0, 0}, b{3, 4};
    EXPECT_EQ(g.GetDistance(&a, &b), 5);
    g.SetLengthUnit(UNIT_KILOMETRE);
    EXPECT_NEAR(g.GetDistance(&a, &b), 0.005, 1e-15);
    EXPECT_NEAR(g.GetDistanceXY(0, 0, 1500, 0), 1.5, 1e-12);
    EXPECT_NEAR(g.GetLength(line.get()), 0.007, 1e-15);
}

TEST_F(Units, FeatureDistanceTable)
{
    Ft crossA = Line({{0, 0}, {10, 10}});
    Ft crossB = Line({{0, 10}, {10, 0}});
    Ft inPt(g.CreatePoint(5, 5));
    Ft square = Poly({Square(0, 0, 10)});
    Ft holed = Poly({Square(0, 0, 100), Square(40, 40, 20)});
    Ft inHole = Poly({Square(45, 45, 5)});
    Ft farPt(g.CreatePoint(13, 14));
    Ft parallel = Line({{0, 20}, {10, 20}});
    Ft sketch = Line({{0, 0}, {1, 0}});
    sketch->type = FT_SKETCH;

    struct Case {
        CFeature* a;
        CFeature* b;
        double want;
    } cases[] = {
        {crossA.get(), crossB.get(), 0},  // lines that cross
        {inPt.get(), square.get(), 0},    // a point inside
        {square.get(), inPt.get(), 0},
        {farPt.get(), square.get(), 5},  // to the corner (10, 10)
        {square.get(), parallel.get(), 10},
        {parallel.get(), square.get(), 10},
        {inHole.get(), holed.get(), 5},  // the small square to the hole's ring
        {holed.get(), inHole.get(), 5},
        {crossA.get(), sketch.get(), -1},  // an unsupported type
        {sketch.get(), crossA.get(), -1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(g.GetFeatureDistance(c.a, c.b), c.want, 1e-9);

    Ft p1(g.CreatePoint(0, 0)), p2(g.CreatePoint(1500, 0));
    g.SetLengthUnit(UNIT_KILOMETRE);
    EXPECT_NEAR(g.GetFeatureDistance(p1.get(), p2.get()), 1.5, 1e-12);
}

TEST_F(Units, SegmentDistance)
{
    auto d = [&](Pts s, Pts t) { return g.SegmentDistance(&s[0], &s[1], &t[0], &t[1], false); };
    EXPECT_NEAR(d({{0, 0}, {10, 0}}, {{0, 5}, {10, 5}}), 5, 1e-12);   // parallel
    EXPECT_NEAR(d({{0, 0}, {10, 0}}, {{13, 4}, {20, 4}}), 5, 1e-12);  // end to end
    EXPECT_NEAR(d({{0, 0}, {10, 0}}, {{5, 3}, {5, 10}}), 3, 1e-12);   // T shape
    // A segment of length 0 is a point (no division by zero).
    EXPECT_NEAR(d({{5, 3}, {5, 3}}, {{0, 0}, {10, 0}}), 3, 1e-12);
    EXPECT_NEAR(d({{0, 0}, {10, 0}}, {{5, 3}, {5, 3}}), 3, 1e-12);
    EXPECT_NEAR(d({{1, 1}, {1, 1}}, {{4, 5}, {4, 5}}), 5, 1e-12);
    g.SetLengthUnit(UNIT_KILOMETRE);
    CGeoPoint a{0, 0}, b{0, 1}, c{1500, 0}, e{1500, 1};
    EXPECT_NEAR(g.SegmentDistance(&a, &b, &c, &e, true), 1.5, 1e-12);
}
