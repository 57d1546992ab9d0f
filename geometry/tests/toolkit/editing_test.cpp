// Vertex editing and hit testing.
#include "ToolkitTestUtil.h"

using namespace tt;

TEST(HitTest, NearestVertex)
{
    CGeoToolkit& g = Tools();
    // A segment from (0,0) to (10,0); the first probes sit beyond vertex (10,0).
    Ft f = Line({{0, 0}, {10, 0}});
    int part = 7, index = 7;
    // At (12,0) with tolerance 2, the distance equals the tolerance and does not count, and both
    // outputs are reset to -1. At 11.999 vertex 1 is hit. With tolerance 0 even an exact hit at
    // (10,0) returns 0.
    EXPECT_EQ(g.FindNearestVertex(f.get(), 2, 12, 0, &part, &index), 0);  // exactly at the limit
    EXPECT_EQ(part, -1);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(g.FindNearestVertex(f.get(), 2, 11.999, 0, &part, &index), 1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(g.FindNearestVertex(f.get(), 0, 10, 0, &part, &index), 0);

    // Two 5-vertex rings, indexed 0–4 and 5–9. The probe at (25,21) is 1 from (25,20), reported as
    // index 6: indexes count across all parts, while part gives the ring.
    Ft ring = Poly({Square(0, 0, 10), Square(20, 20, 5)});
    EXPECT_EQ(g.FindNearestVertex(ring.get(), 1, 0, 0, &part, &index), 1);
    EXPECT_EQ(index, 0);  // the first vertex wins over the closing vertex
    EXPECT_EQ(g.FindNearestVertex(ring.get(), 2, 25, 21, &part, &index), 1);
    EXPECT_EQ(part, 1);
    EXPECT_EQ(index, 6);

    Pts mp{{1, 1}, {5, 5}};
    Ft multi(g.CreateMultiPoint(mp.data(), 2));
    // In a multipoint each vertex is its own part, so (5,5) is part 1.
    EXPECT_EQ(g.FindNearestVertex(multi.get(), 1, 5, 5.5, &part, &index), 1);
    EXPECT_EQ(part, 1);
    // Either output pointer may be null; on a miss, the one that is given is still set to -1.
    EXPECT_EQ(g.FindNearestVertex(f.get(), 2, 0, 0, nullptr, &index), 0);
    EXPECT_EQ(g.FindNearestVertex(f.get(), 2, 0, 0, &part, nullptr), 0);
    EXPECT_EQ(part, -1);
    EXPECT_EQ(g.FindNearestVertex(nullptr, 2, 0, 0, &part, &index), 0);
}

TEST(HitTest, NearestSegment)
{
    CGeoToolkit& g = Tools();
    // Segment index is the segment's first vertex, counted across parts. The (20,0)-(30,0) segment
    // starts at vertex 3, and no segment joins vertex 2 to vertex 3 across the part boundary.
    Ft f = Make(FT_LINE, {{{0, 0}, {10, 0}, {10, 10}}, {{20, 0}, {30, 0}}});
    int part, index;
    EXPECT_EQ(g.FindNearestSegment(f.get(), 1, 10, 0, &part, &index), 1);
    EXPECT_EQ(index, 0);  // a shared vertex: the earlier segment
    EXPECT_EQ(g.FindNearestSegment(f.get(), 1, 10.5, 5, &part, &index), 1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(g.FindNearestSegment(f.get(), 1, 25, 0.5, &part, &index), 1);
    EXPECT_EQ(part, 1);
    EXPECT_EQ(index, 3);
    Pts mp{{1, 1}, {5, 5}};
    Ft multi(g.CreateMultiPoint(mp.data(), 2));
    // A multipoint has no segments, so even tolerance 100 finds nothing.
    EXPECT_EQ(g.FindNearestSegment(multi.get(), 100, 1, 1, &part, &index), 0);
}

TEST(HitTest, PointSegmentDistance)
{
    // A local toolkit, so the SetLengthUnit call below does not change the shared Tools() object
    // other tests use.
    CGeoToolkit g;
    CGeoPoint a{0, 0}, b{10, 0}, p{5, 3}, beyond{13, 4}, before{-3, -4};
    CGeoPoint nearest{-1, -1};
    // (5,3) projects inside the segment onto (5,0), giving distance 3. (13,4) lies beyond b, so it
    // measures to b: sqrt(9+16) = 5. (-3,-4) lies before a, so it measures to a, also 5.
    EXPECT_NEAR(g.PointSegmentDistance(&p, &a, &b, &nearest, false), 3, 1e-12);
    EXPECT_EQ(nearest.x, 5);
    EXPECT_EQ(nearest.y, 0);
    EXPECT_NEAR(g.PointSegmentDistance(&beyond, &a, &b, &nearest, false), 5, 1e-12);
    EXPECT_EQ(nearest.x, 10);
    EXPECT_NEAR(g.PointSegmentDistance(&before, &a, &b, &nearest, false), 5, 1e-12);
    EXPECT_EQ(nearest.x, 0);
    nearest = {-1, -1};
    // For a zero-length segment the distance is to a: sqrt(25+9) = sqrt(34), and nearest is not
    // written.
    EXPECT_NEAR(g.PointSegmentDistance(&p, &a, &a, &nearest, false), std::sqrt(34.0), 1e-12);
    EXPECT_EQ(nearest.x, -1);  // untouched
    // With kilometres set and the last argument true, a distance of 1500 comes back as 1.5, both
    // for a proper segment and for the zero-length one at c.
    g.SetLengthUnit(UNIT_KILOMETRE);
    CGeoPoint far{5, 1500}, far2{-1500, 0}, c{0, 0};
    EXPECT_NEAR(g.PointSegmentDistance(&far, &a, &b, nullptr, true), 1.5, 1e-12);
    EXPECT_NEAR(g.PointSegmentDistance(&far2, &a, &b, nullptr, true), 1.5, 1e-12);
    EXPECT_NEAR(g.PointSegmentDistance(&far2, &c, &c, nullptr, true), 1.5, 1e-12);
}

TEST(Editing, InsertVertex)
{
    CGeoToolkit& g = Tools();
    // Each case inserts (5,5) into the same two-vertex line. The index is where the new vertex
    // lands, and anything from 2 up appends.
    Ft f = Line({{0, 0}, {10, 0}});
    struct Case {
        int index;
        Pts want;
    } cases[] = {
        {1, {{0, 0}, {5, 5}, {10, 0}}},   {2, {{0, 0}, {10, 0}, {5, 5}}},
        {100, {{0, 0}, {10, 0}, {5, 5}}}, {0, {{5, 5}, {0, 0}, {10, 0}}},
        {-1, {{0, 0}, {10, 0}, {5, 5}}},  // unsigned: past the end
    };
    for (const Case& c : cases) {
        Ft r(g.InsertVertex(f.get(), c.index, 5, 5));
        ASSERT_TRUE(r);
        EXPECT_TRUE(SamePoints(AllPoints(r.get()), c.want)) << c.index;
        EXPECT_EQ(r->bbox.r[1], 0);  // the input's box
    }
    // Index 2 is the first vertex of part 1, so the new vertex joins part 1, giving {2, 3}. Index
    // 9 is past the end and also extends the last part.
    Ft two = Make(FT_LINE, {{{0, 0}, {1, 0}}, {{5, 5}, {6, 6}}});
    Ft r(g.InsertVertex(two.get(), 2, 3, 3));
    EXPECT_EQ(Counts(r.get()), (std::vector<int>{2, 3}));
    Ft end(g.InsertVertex(two.get(), 9, 3, 3));
    EXPECT_EQ(Counts(end.get()), (std::vector<int>{2, 3}));

    Ft ring = Poly({Square(0, 0, 10)});
    Ft closing(g.InsertVertex(ring.get(), 4, -1, 5));  // splits the closing edge
    EXPECT_TRUE(SamePoints(AllPoints(closing.get()),
                           {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {-1, 5}, {0, 0}}));

    Pts mp{{1, 1}};
    Ft multi(g.CreateMultiPoint(mp.data(), 1));
    // In a multipoint the inserted vertex becomes its own part of count 1.
    Ft m(g.InsertVertex(multi.get(), 0, 2, 2));
    EXPECT_EQ(Counts(m.get()), (std::vector<int>{1, 1}));
    EXPECT_TRUE(SamePoints(AllPoints(m.get()), {{1, 1}, {2, 2}}));
    // An empty line has no vertex to insert beside, so the result is null.
    Ft empty = Make(FT_LINE, {});
    EXPECT_EQ(g.InsertVertex(empty.get(), 0, 1, 1), nullptr);
    Ft pt(g.CreatePoint(1, 1));
    EXPECT_EQ(g.InsertVertex(pt.get(), 0, 2, 2), nullptr);  // a point keeps one vertex
    EXPECT_EQ(g.InsertVertex(nullptr, 0, 1, 1), nullptr);
}

TEST(Editing, DeleteVerticesFromLinesAndPoints)
{
    CGeoToolkit& g = Tools();
    Ft seg = Line({{0, 0}, {1, 0}});
    // Removing one vertex of a two-vertex line would leave a single vertex, so the result is null.
    EXPECT_EQ(g.DeleteVertices(seg.get(), 0, 1), nullptr);
    Ft two = Make(FT_LINE, {{{0, 0}, {1, 0}, {2, 0}}, {{5, 5}, {6, 6}}});
    // Deleting index 1 from the 3-vertex part 0 leaves {2, 2}.
    Ft a(g.DeleteVertices(two.get(), 1, 1));
    EXPECT_EQ(Counts(a.get()), (std::vector<int>{2, 2}));
    EXPECT_TRUE(SamePoints(Part(a.get(), 0), {{0, 0}, {2, 0}}));
    Ft b(g.DeleteVertices(two.get(), 3, 1));  // the part would keep one vertex: it goes
    EXPECT_EQ(Counts(b.get()), std::vector<int>{3});
    Ft c(g.DeleteVertices(two.get(), 1, 10));  // cut at the end of the part, which then goes
    EXPECT_EQ(Counts(c.get()), std::vector<int>{2});
    EXPECT_TRUE(SamePoints(AllPoints(c.get()), {{5, 5}, {6, 6}}));
    // The record has 5 vertices (0–4), so index 5 and index -1 both give null.
    EXPECT_EQ(g.DeleteVertices(two.get(), 5, 1), nullptr);
    EXPECT_EQ(g.DeleteVertices(two.get(), -1, 1), nullptr);

    Pts mp{{1, 1}, {2, 2}, {3, 3}};
    Ft multi(g.CreateMultiPoint(mp.data(), 3));
    // The deletion stops at the end of the part holding the index. In a multipoint every part is
    // one vertex, so count 5 removes only (2,2).
    Ft m(g.DeleteVertices(multi.get(), 1, 5));
    EXPECT_TRUE(SamePoints(AllPoints(m.get()), {{1, 1}, {3, 3}}));
    EXPECT_EQ(m->partCount, 2);
    Ft lone(g.CreateMultiPoint(mp.data(), 1));
    // Deleting the only vertex of a multipoint gives an empty record, not null. A point gives
    // null.
    Ft gone(g.DeleteVertices(lone.get(), 0, 1));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->pointCount, 0);
    EXPECT_EQ(gone->partCount, 0);
    Ft pt(g.CreatePoint(1, 1));
    EXPECT_EQ(g.DeleteVertices(pt.get(), 0, 1), nullptr);
}

TEST(Editing, DeleteVerticesFromRings)
{
    CGeoToolkit& g = Tools();
    // A B C D E F G A at indexes 0 to 7.
    const CGeoPoint A{0, 0}, B{10, 0}, C{20, 5}, D{20, 15}, E{10, 20}, F{0, 20}, G{-5, 10};
    // Eight entries, with the closing A at 7 equal to A at 0.
    Ft ring = Poly({{A, B, C, D, E, F, G, A}});
    struct Case {
        int index, count;
        Pts want;
    } cases[] = {
        {6, 4, {C, D, E, F, C}},          {6, 2, {A, B, C, D, E, F, A}},
        {7, 1, {A, B, C, D, E, F, G, A}}, {7, 2, {B, C, D, E, F, G, B}},
        {0, 1, {B, C, D, E, F, G, B}},    {2, 3, {A, B, F, G, A}},
    };
    // Counting wraps from index 7 to index 0. {6,4} removes G, A(7), A(0) and B, and the ring
    // re-closes at C. {6,2} drops G and re-closes at A. {7,1} leaves the ring unchanged. {7,2} and
    // {0,1} drop A and re-close at B.
    for (const Case& c : cases) {
        Ft r(g.DeleteVertices(ring.get(), c.index, c.count));
        ASSERT_TRUE(r) << c.index << "," << c.count;
        EXPECT_TRUE(SamePoints(AllPoints(r.get()), c.want)) << c.index << "," << c.count;
        EXPECT_TRUE(WellFormed(r.get()));
    }
    EXPECT_EQ(g.DeleteVertices(ring.get(), 0, 5), nullptr);  // fewer than four points left

    Ft tri = Poly({{A, B, C, A}});
    // A 4-point triangle cannot lose a vertex and stay a ring.
    EXPECT_EQ(g.DeleteVertices(tri.get(), 1, 1), nullptr);
    Ft twoRings = Poly({{A, B, C, A}, Square(50, 50, 5)});
    // With another ring present, the triangle that would shrink is dropped instead, leaving the
    // square's {5}.
    Ft dropped(g.DeleteVertices(twoRings.get(), 1, 1));
    ASSERT_TRUE(dropped);
    EXPECT_EQ(Counts(dropped.get()), std::vector<int>{5});
    // A ring after the edited one moves down.
    Ft after = Poly({{A, B, C, D, E, A}, Square(50, 50, 5)});
    Ft edited(g.DeleteVertices(after.get(), 4, 3));  // wraps: deletes E and A
    ASSERT_TRUE(edited);
    // Removing E(4), the closing A(5) and the wrapped A(0) leaves B C D, re-closed at B as 4
    // points. The square keeps its 5.
    EXPECT_EQ(Counts(edited.get()), (std::vector<int>{4, 5}));
    EXPECT_TRUE(SamePoints(Part(edited.get(), 0), {B, C, D, B}));
    EXPECT_TRUE(SamePoints(Part(edited.get(), 1), Square(50, 50, 5)));
    EXPECT_TRUE(WellFormed(edited.get()));
}

TEST(Editing, RotateKeepsTheBox)
{
    CGeoToolkit& g = Tools();
    Ft line = Line({{-10, 0}, {10, 0}});
    Ft r(g.RotateFeature(line.get(), 0, 0, 90));
    ASSERT_TRUE(r);
    // Clockwise by 90 degrees: east becomes south.
    EXPECT_TRUE(SamePoints(AllPoints(r.get()), {{0, 10}, {0, -10}}, 1e-12));
    // bbox still holds the input's -10 and 0, so rotation leaves the box as it was.
    EXPECT_EQ(r->bbox.r[0], -10);
    EXPECT_EQ(r->bbox.r[1], 0);
    // Rotating back by -90 restores the line within 1e-12, and 0 degrees about any centre changes
    // nothing.
    Ft back(g.RotateFeature(r.get(), 0, 0, -90));
    EXPECT_TRUE(SamePoints(AllPoints(back.get()), AllPoints(line.get()), 1e-12));
    Ft same(g.RotateFeature(line.get(), 5, 5, 0));
    EXPECT_TRUE(SamePoints(AllPoints(same.get()), AllPoints(line.get())));
    Ft sketch = Line({{1, 0}, {2, 0}});
    sketch->type = FT_SKETCH;
    // A sketch record comes back with its vertices unrotated.
    Ft s(g.RotateFeature(sketch.get(), 0, 0, 90));
    EXPECT_TRUE(SamePoints(AllPoints(s.get()), {{1, 0}, {2, 0}}));
    EXPECT_EQ(g.RotateFeature(nullptr, 0, 0, 90), nullptr);
}
