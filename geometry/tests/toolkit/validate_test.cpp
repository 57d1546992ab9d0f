// Geometry validation.
#include "ToolkitTestUtil.h"
#include "clipper/Rings.h"

using namespace tt;

// Mode 1 compares each vertex with the next one. A repeated vertex at tolerance 0 is reported
// once. A chain 0.1 apart under tolerance 0.15 is reported with each member once. A case with no
// close pair, or with tolerance -1, expects null.
TEST(CloseVertices, Consecutive)
{
    CGeoToolkit& g = Tools();
    struct Case {
        Pts line;
        double tol;
        Pts want;  // empty = null
    } cases[] = {
        {{{0, 0}, {0, 0}, {5, 0}}, 0, {{0, 0}}},
        {{{0, 0}, {0.1, 0}, {0.2, 0}, {9, 0}}, 0.15, {{0, 0}, {0.1, 0}, {0.2, 0}}},
        {{{0, 0}, {1, 0}, {2, 0}}, 0.5, {}},
        {{{0, 0}, {1, 0}, {2, 0}}, -1, {}},
    };
    for (const Case& c : cases) {
        Ft line = Line(c.line);
        // The result is a new multipoint held by Ft, and null stands for nothing found.
        Ft r(g.FindCloseVertices(line.get(), 1, c.tol));
        if (c.want.empty()) {
            EXPECT_FALSE(r);
            continue;
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(r->type, FT_MULTIPOINT);
        EXPECT_TRUE(SamePoints(AllPoints(r.get()), c.want));
    }
    // A ring whose last real vertex lies near its first: both are reported.
    Ft ring = Poly({{{0, 0}, {10, 0}, {10, 10}, {0.05, 0.05}, {0, 0}}});
    // (0.05, 0.05) lies about 0.0707 from the closing (0, 0), which is under 0.1, so the pair
    // across the ring's closing edge counts.
    Ft r(g.FindCloseVertices(ring.get(), 1, 0.1));
    ASSERT_TRUE(r);
    EXPECT_TRUE(SamePoints(AllPoints(r.get()), {{0.05, 0.05}, {0, 0}}));
    Ft line = Line({{0, 0}, {0, 0}});
    // Mode 3 on a two-vertex line expects null, and so does a null feature.
    EXPECT_EQ(g.FindCloseVertices(line.get(), 3, 1), nullptr);
    EXPECT_EQ(g.FindCloseVertices(nullptr, 1, 1), nullptr);
}

// Mode 2 looks for vertices that are close but are not neighbours along their part. The end (0.05,
// 0.02) lies about 0.054 from the start, within 0.1. At tolerance 0 only identical points, such as
// an exact return to (0, 0), still count.
TEST(CloseVertices, NonAdjacent)
{
    CGeoToolkit& g = Tools();
    Ft back = Line({{0, 0}, {10, 0}, {10, 10}, {0.05, 0.02}});
    Ft r(g.FindCloseVertices(back.get(), 2, 0.1));
    ASSERT_TRUE(r);
    EXPECT_TRUE(SamePoints(AllPoints(r.get()), {{0, 0}, {0.05, 0.02}}));
    EXPECT_EQ(g.FindCloseVertices(back.get(), 2, 0), nullptr);
    Ft exact = Line({{0, 0}, {10, 0}, {10, 10}, {0, 0}});
    Ft e(g.FindCloseVertices(exact.get(), 2, 0));
    ASSERT_TRUE(e);
    EXPECT_TRUE(SamePoints(AllPoints(e.get()), {{0, 0}}));
    // A closed ring's closing vertex is not its own neighbour; a short closing edge is reported.
    Ft square = Poly({Square(0, 0, 10)});
    // The square's last vertex equals its first at distance 0, under tolerance 1, and still yields
    // null. In the next ring the pair is (0, 0.5) and (0, 0), 0.5 apart.
    EXPECT_EQ(g.FindCloseVertices(square.get(), 2, 1), nullptr);
    Ft shortEdge = Poly({{{0, 0}, {10, 0}, {10, 10}, {0, 0.5}, {0, 0}}});
    Ft s(g.FindCloseVertices(shortEdge.get(), 2, 1));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->pointCount, 2);
    // Neighbours along a part never count.
    Ft dense = Line({{0, 0}, {0.01, 0}, {0.02, 0}});
    // The only non-neighbour pair, (0, 0) and (0.02, 0), is 0.02 apart, which is above 0.015. So a
    // hit here could come only from neighbours.
    EXPECT_EQ(g.FindCloseVertices(dense.get(), 2, 0.015), nullptr);
}

// The bow tie's diagonals cross at (5, 5). The touch line's last segment ends on its first segment
// at (5, 0). A line that stops 0.001 short is found only once the tolerance, 0.01, exceeds that
// gap.
TEST(SelfIntersections, Table)
{
    CGeoToolkit& g = Tools();
    Ft square = Poly({Square(0, 0, 10)});
    EXPECT_EQ(g.FindSelfIntersections(square.get(), 0), nullptr);
    Ft bow = Poly({{{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}});
    Ft b(g.FindSelfIntersections(bow.get(), 0));
    ASSERT_TRUE(b);
    EXPECT_TRUE(SamePoints(AllPoints(b.get()), {{5, 5}}));
    EXPECT_EQ(b->id, 0);
    Ft pt(g.CreatePoint(1, 1));
    EXPECT_EQ(g.FindSelfIntersections(pt.get(), 0), nullptr);
    // Touching itself exactly at a vertex of a non-neighbouring segment.
    Ft touch = Line({{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 0}});
    Ft t(g.FindSelfIntersections(touch.get(), 0));
    ASSERT_TRUE(t);
    EXPECT_TRUE(SamePoints(AllPoints(t.get()), {{5, 0}}));
    Ft miss = Line({{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 0.001}});
    EXPECT_EQ(g.FindSelfIntersections(miss.get(), 0), nullptr);
    Ft near(g.FindSelfIntersections(miss.get(), 0.01));
    ASSERT_TRUE(near);
    EXPECT_TRUE(SamePoints(AllPoints(near.get()), {{5, 0}}));
    // Two rings of one polygon that cross each other.
    Ft rings = Poly({Square(0, 0, 10), Square(5, 5, 10)});
    // The offset squares' edges cross at (10, 5) and (5, 10), which gives two points.
    Ft x(g.FindSelfIntersections(rings.get(), 0));
    ASSERT_TRUE(x);
    EXPECT_EQ(x->pointCount, 2);
}

// Removal keeps the later vertex of a close pair: (5, 0) goes and (5.5, 0) stays. A line whose
// vertices all lie within 1 of each other shrinks to (0.2, 0).
TEST(RemoveClose, Table)
{
    CGeoToolkit& g = Tools();
    const CGeoPoint A{0, 0}, B{5, 0}, C{5, 5};
    struct Case {
        Pts line;
        double tol;
        Pts want;
    } cases[] = {
        {{A, A, B, B, C}, 0, {A, B, C}},
        {{{0, 0}, {5, 0}, {5.5, 0}}, 1, {{0, 0}, {5.5, 0}}},
        {{{0, 0}, {0.1, 0}, {0.2, 0}}, 1, {{0.2, 0}}},  // shrinks to its end point
        {{A, B, C}, 0, {A, B, C}},
    };
    for (const Case& c : cases) {
        Ft line = Line(c.line);
        // No vertex could produce a box at -77, so this shows that the result copies the input's
        // box rather than recomputing it.
        line->bbox.r[0] = -77;
        Ft r(g.RemoveCloseVertices(line.get(), c.tol));
        ASSERT_TRUE(r);
        EXPECT_TRUE(SamePoints(AllPoints(r.get()), c.want));
        EXPECT_EQ(r->bbox.r[0], -77);  // the input's box
        EXPECT_TRUE(WellFormed(r.get()));
    }
    // Rings stay closed; an open ring gets closed.
    Ft ring = Poly(
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0.2}, {0, 0}}, {{20, 20}, {30, 20}, {30, 30}}});
    // (0, 0.2) lies 0.2 from the closing (0, 0), within 0.5, so it is dropped. The second ring
    // gets its first vertex appended to close it.
    Ft r(g.RemoveCloseVertices(ring.get(), 0.5));
    ASSERT_TRUE(r);
    EXPECT_TRUE(SamePoints(Part(r.get(), 0), {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));
    EXPECT_TRUE(SamePoints(Part(r.get(), 1), {{20, 20}, {30, 20}, {30, 30}, {20, 20}}));
    EXPECT_TRUE(WellFormed(r.get()));
    Pts mp{{1, 1}, {1, 1}};
    Ft multi(g.CreateMultiPoint(mp.data(), 2));
    Ft m(g.RemoveCloseVertices(multi.get(), 1));
    // A multipoint keeps both of its identical vertices at tolerance 1.
    EXPECT_EQ(m->pointCount, 2);
}

// Normalizing drops repeated vertices and turns a clockwise ring into one with positive signed
// area. It also puts the outer ring before its hole, and the hole's signed area stays negative.
TEST(Normalize, LinesAndPolygons)
{
    CGeoToolkit& g = Tools();
    Ft line = Line({{0, 0}, {0, 0}, {10, 0}, {5, 5}, {5, 5}});
    Ft l(g.NormalizeFeature(line.get()));
    EXPECT_TRUE(SamePoints(AllPoints(l.get()), {{0, 0}, {10, 0}, {5, 5}}));

    Pts cw = Square(0, 0, 10);
    std::reverse(cw.begin(), cw.end());
    Ft poly = Poly({cw});
    Ft p(g.NormalizeFeature(poly.get()));
    ASSERT_TRUE(p);
    EXPECT_GT(RingSignedArea(p->points, p->pointCount), 0);

    // Hole first: comes back as outer ring then hole.
    Ft holeFirst = Poly({Square(4, 4, 2), Square(0, 0, 10)});
    Ft h(g.NormalizeFeature(holeFirst.get()));
    ASSERT_TRUE(h);
    ASSERT_EQ(h->partCount, 2);
    EXPECT_GT(RingSignedArea(h->points, h->partCounts[0]), 0);
    EXPECT_NEAR(RingSignedArea(h->points, h->partCounts[0]), 100, 1e-9);
    EXPECT_LT(RingSignedArea(h->points + h->partCounts[0], h->partCounts[1]), 0);

    // A bow tie is resolved by the clipper into rings without crossings.
    Ft bow = Poly({{{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}});
    Ft b(g.NormalizeFeature(bow.get()));
    ASSERT_TRUE(b);
    Ft crossings(g.FindSelfIntersections(b.get(), 0));
    // The bow tie covers two triangles of 25 each, so the area is 50. Crossings are expected
    // exactly when the result holds a single part.
    EXPECT_EQ(crossings != nullptr, b->partCount == 1);
    EXPECT_NEAR(g.GetArea(b.get()), 50, 1e-9);
    EXPECT_EQ(g.NormalizeFeature(nullptr), nullptr);
}
