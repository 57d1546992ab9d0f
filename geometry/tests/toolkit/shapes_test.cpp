// Generated shapes and zones.
#include "ToolkitTestUtil.h"
#include "support/CFieldList.h"

using namespace tt;

// CreateRectangle(0, 0, 10, 5) runs from (0, 0) up to (0, 5), across to (10, 5), down to (10, 0)
// and closes. Its id is 0, and r[1] is the greatest y, 5.
TEST(Shapes, RectangleKeepsCornerOrder)
{
    Ft r(Tools().CreateRectangle(0, 0, 10, 5));
    EXPECT_TRUE(SamePoints(AllPoints(r.get()), {{0, 0}, {0, 5}, {10, 5}, {10, 0}, {0, 0}}));
    EXPECT_EQ(r->id, 0);
    EXPECT_EQ(r->bbox.r[1], 5);
}

// Vertices are whole steps plus the closing point. Step 10 gives 36 + 1 = 37, and step 7 gives 360
// / 7 ≈ 51.4, so 51 steps and 52 points. Step 360 gives the start and the closing point only.
TEST(Shapes, CircleVertexCounts)
{
    struct Case {
        double step;
        int vertices;
    } cases[] = {{10, 37}, {7, 52}, {1, 361}, {90, 5}, {360, 2}};
    for (const Case& c : cases) {
        Ft f(Tools().CreateCircle(5, c.step, 100, 200));
        ASSERT_TRUE(f) << c.step;
        EXPECT_EQ(f->pointCount, c.vertices) << c.step;
        // Circles get id -1, unlike rectangles, which get id 0.
        EXPECT_EQ(f->id, -1);
        EXPECT_NEAR(f->points[0].x, 105, 1e-12);  // starts east of the centre
        EXPECT_NEAR(f->points[0].y, 200, 1e-12);
        // The last vertex returns to the start at (105, 200).
        EXPECT_NEAR(f->points[c.vertices - 1].x, 105, 1e-9);
        EXPECT_TRUE(WellFormed(f.get()));
    }
    // Step 7: n = 51 steps of 360/51 degrees, counter-clockwise.
    Ft seven(Tools().CreateCircle(1, 7, 0, 0));
    EXPECT_NEAR(std::atan2(seven->points[1].y, seven->points[1].x) * 180 / M_PI, 360.0 / 51, 1e-9);
    // A radius of 0 is the centre repeated, never 0/0.
    Ft dot(Tools().CreateCircle(0, 10, 3, 4));
    ASSERT_TRUE(dot);
    EXPECT_TRUE(WellFormed(dot.get()));
    EXPECT_EQ(dot->points[5].x, 3);
}

TEST(Shapes, StepsWithoutAWholeCircleGiveNothing)
{
    // A step of 0, a negative step, a step over 360, NaN and infinity all give null, for circles
    // and ellipses alike.
    for (double step : {0.0, -10.0, 361.0, std::nan(""), double(INFINITY)}) {
        EXPECT_EQ(Tools().CreateCircle(5, step, 0, 0), nullptr) << step;
        EXPECT_EQ(Tools().CreateEllipse(5, 3, 0, step, 0, 0), nullptr) << step;
    }
}

TEST(Shapes, EllipseRotation)
{
    // The semi-axes are 20 and 10, with rotation 90, step 90 and the centre at the origin.
    // Unrotated, the first point would be (20, 0) and the second (0, 10); turned by 90 degrees
    // they become (0, 20) and (-10, 0).
    Ft e(Tools().CreateEllipse(20, 10, 90, 90, 0, 0));
    ASSERT_TRUE(e);
    EXPECT_TRUE(
        SamePoints(AllPoints(e.get()), {{0, 20}, {-10, 0}, {0, -20}, {10, 0}, {0, 20}}, 1e-9));
}

TEST(Shapes, ArcDirectionAndCounts)
{
    CGeoToolkit& g = Tools();
    // The arc runs from (1, 0) through (0, 1) to (-1, 0) with a 10-degree step. That makes 180 /
    // 10 = 18 steps and 19 points, and the middle point, index 9, is (0, 1).
    Ft ccw(g.CreateArc(1, 0, 0, 1, -1, 0, 10));
    ASSERT_TRUE(ccw);
    EXPECT_EQ(ccw->type, FT_LINE);
    EXPECT_EQ(ccw->pointCount, 19);
    EXPECT_NEAR(ccw->points[9].x, 0, 1e-9);
    EXPECT_NEAR(ccw->points[9].y, 1, 1e-9);
    EXPECT_NEAR(ccw->points[18].x, -1, 1e-9);

    // Passing through (0, -1) instead makes the arc run clockwise, so the middle point has y = -1.
    Ft cw(g.CreateArc(1, 0, 0, -1, -1, 0, 10));
    ASSERT_TRUE(cw);
    EXPECT_EQ(cw->pointCount, 19);
    EXPECT_NEAR(cw->points[9].y, -1, 1e-9);

    // A step larger than the 180-degree sweep leaves only the two end points.
    Ft big(g.CreateArc(1, 0, 0, 1, -1, 0, 500));
    EXPECT_EQ(big->pointCount, 2);
    EXPECT_NEAR(big->points[1].x, -1, 1e-9);

    // Collinear or repeated points have no circle: nothing rather than infinite vertices.
    EXPECT_EQ(g.CreateArc(0, 0, 1, 1, 2, 2, 10), nullptr);
    EXPECT_EQ(g.CreateArc(0, 0, 0, 0, 2, 2, 10), nullptr);
    // A step of 0 also gives null.
    EXPECT_EQ(g.CreateArc(1, 0, 0, 1, -1, 0, 0), nullptr);
}

// CircleThroughPoints returns a 361-point polygon. The centre and radius are read back as the box
// midpoints and half its width; for example, (1, 1), (3, 3) and (5, 1) give centre (3, 1) and
// radius 2.
TEST(Shapes, CircleThroughThreePoints)
{
    CGeoToolkit& g = Tools();
    struct Case {
        double x1, y1, x2, y2, x3, y3, cx, cy, r;
    } cases[] = {
        {1, 1, 3, 3, 5, 1, 3, 1, 2},
        {0, 0, 0, 2, 2, 2, 1, 1, std::sqrt(2.0)},  // a vertical side
        {0, 0, 2, 0, 2, 2, 1, 1, std::sqrt(2.0)},  // a horizontal first side
        {2, 0, 0, 2, -2, 0, 0, 0, 2},
    };
    for (const Case& c : cases) {
        Ft f(g.CircleThroughPoints(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->type, FT_POLYGON);
        EXPECT_EQ(f->pointCount, 361);
        EXPECT_TRUE(WellFormed(f.get()));
        EXPECT_NEAR((f->bbox.r[0] + f->bbox.r[2]) / 2, c.cx, 1e-9);
        EXPECT_NEAR((f->bbox.r[1] + f->bbox.r[3]) / 2, c.cy, 1e-9);
        EXPECT_NEAR((f->bbox.r[2] - f->bbox.r[0]) / 2, c.r, 1e-9);
    }
    // Collinear and coincident points: no circle, no NaN or infinite ring.
    EXPECT_EQ(g.CircleThroughPoints(0, 0, 1, 1, 2, 2), nullptr);
    EXPECT_EQ(g.CircleThroughPoints(0, 0, 5, 0, 10, 0), nullptr);
    EXPECT_EQ(g.CircleThroughPoints(1, 1, 1, 1, 1, 1), nullptr);
    EXPECT_EQ(g.CircleThroughPoints(1, 1, 1, 1, 3, 3), nullptr);
}

// A buffered point is a 37-vertex circle polygon with id -1.
TEST(Buffer, PointsAndMultipoints)
{
    CGeoToolkit& g = Tools();
    Ft p(g.CreatePoint(10, 10));
    Ft z(g.Buffer(p.get(), 5));
    ASSERT_TRUE(z);
    EXPECT_EQ(z->type, FT_POLYGON);
    EXPECT_EQ(Counts(z.get()), std::vector<int>{37});
    EXPECT_EQ(z->id, -1);

    Pts two{{0, 0}, {10, 0}};
    Ft m(g.CreateMultiPoint(two.data(), 2));
    // Each point of a multipoint is buffered on its own, and the parts are not united. The box
    // spans 0 - 8 = -8 to 10 + 8 = 18.
    Ft zz(g.Buffer(m.get(), 8));
    EXPECT_EQ(Counts(zz.get()), (std::vector<int>{37, 37}));  // not united
    EXPECT_EQ(zz->bbox.r[0], -8);
    EXPECT_EQ(zz->bbox.r[2], 18);
}

TEST(Buffer, LinesAndPolygons)
{
    CGeoToolkit& g = Tools();
    Ft seg = Line({{0, 0}, {10, 0}});
    // Two half circles of 180 / 15 = 12 steps have 13 points each. That makes 26 points, plus the
    // closing point, 27.
    Ft capsule(g.Buffer(seg.get(), 2));
    ASSERT_TRUE(capsule);
    EXPECT_EQ(capsule->pointCount, 27);
    // Starts on the left side of the first end and runs counter-clockwise.
    EXPECT_NEAR(capsule->points[0].x, 0, 1e-12);
    EXPECT_NEAR(capsule->points[0].y, 2, 1e-12);
    // Starting at (0, 2), six 15-degree steps turn 90 degrees counter-clockwise to (-2, 0).
    EXPECT_NEAR(capsule->points[6].x, -2, 1e-12);

    Ft elbow = Line({{0, 0}, {10, 0}, {10, 10}});
    Ft zone(g.Buffer(elbow.get(), 1));
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->partCount, 1);
    // Two capsules of 20 + pi each, overlapping at the joint in a unit square and three
    // quarter discs: 39 + 5/4 pi, a little less with 15-degree chords.
    EXPECT_NEAR(g.GetArea(zone.get()), 39 + 1.25 * M_PI, 0.1);

    Ft sq = Poly({Square(0, 0, 10)});
    auto* fields = new CFieldList(1);
    fields->SetItem(0, "v", FIELD_STRING);
    sq->fields = fields;
    Ft grown(g.Buffer(sq.get(), 1));
    ASSERT_TRUE(grown);
    // The square's area of 100, plus four 10 x 1 side strips (40), plus four quarter discs of
    // radius 1 (pi).
    EXPECT_NEAR(g.GetArea(grown.get()), 100 + 40 + M_PI, 0.1);
    ASSERT_NE(grown->fields, nullptr);
    Ft shrunk(g.Buffer(sq.get(), -1));
    ASSERT_TRUE(shrunk);
    // Shrinking by 1 leaves an 8 x 8 square, 64, whose least x is 1. A shrink of 6 exceeds the
    // half side of 5, so nothing is left.
    EXPECT_NEAR(g.GetArea(shrunk.get()), 64, 1e-6);
    EXPECT_EQ(shrunk->bbox.r[0], 1);
    EXPECT_EQ(g.Buffer(sq.get(), -6), nullptr);  // nothing left

    // A negative distance on a line or point gives null.
    EXPECT_EQ(g.Buffer(seg.get(), -1), nullptr);
    Ft pt(g.CreatePoint(0, 0));
    EXPECT_EQ(g.Buffer(pt.get(), -1), nullptr);
    // A distance of 0 gives a copy with the same points and id.
    Ft same(g.Buffer(seg.get(), 0));
    EXPECT_TRUE(SamePoints(AllPoints(same.get()), AllPoints(seg.get())));
    EXPECT_EQ(same->id, seg->id);
    EXPECT_EQ(g.Buffer(nullptr, 1), nullptr);
    Ft lone = Line({{5, 5}});
    EXPECT_EQ(g.Buffer(lone.get(), 1), nullptr);  // no segment
}
