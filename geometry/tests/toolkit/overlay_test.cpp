// Overlay operations and the point, ring and segment tests.
#include <random>

#include "ToolkitTestUtil.h"
#include "clipper/Rings.h"
#include "support/CFieldList.h"

using namespace tt;

namespace {

// Returns 0 for a null result, so an overlay that comes back empty can still be measured. It uses
// the shared toolkit, so areas are in that toolkit's current area unit.
double Area(CFeature* f)
{
    return f ? Tools().GetArea(f) : 0.0;
}

}  // namespace

// SegmentIntersect returns 1 and the meeting point for a crossing or a touch, and 0 for parallel,
// disjoint or collinear overlapping segments. Collinear segments that meet only at a shared end
// point count as one intersection at that end.
TEST(Primitives, SegmentIntersectTable)
{
    struct Case {
        Pts p, q;
        int want;
        CGeoPoint at;
    } cases[] = {
        {{{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}, 1, {5, 5}},  // crossing
        {{{0, 0}, {10, 0}}, {{10, 0}, {20, 5}}, 1, {10, 0}},  // shared end point
        {{{0, 0}, {10, 0}}, {{5, 0}, {5, 5}}, 1, {5, 0}},     // touching
        {{{0, 0}, {10, 0}}, {{0, 1}, {10, 1}}, 0, {}},        // parallel
        {{{0, 0}, {10, 0}}, {{5, 0}, {15, 0}}, 0, {}},        // collinear overlap
        {{{0, 0}, {10, 0}}, {{10, 0}, {15, 0}}, 1, {10, 0}},  // collinear, shared end
        {{{0, 0}, {10, 0}}, {{11, -1}, {11, 1}}, 0, {}},      // beyond the end
    };
    for (const Case& c : cases) {
        // Seeded with (-1, -1); the output is checked only when an intersection is expected.
        CGeoPoint out{-1, -1};
        EXPECT_EQ(SegmentIntersect(&c.p[0], &c.p[1], &c.q[0], &c.q[1], &out), c.want);
        if (c.want) {
            EXPECT_NEAR(out.x, c.at.x, 1e-12);
            EXPECT_NEAR(out.y, c.at.y, 1e-12);
        }
        // The same call with a null output pointer must give the same answer, so the point
        // argument is optional.
        EXPECT_EQ(SegmentIntersect(&c.p[0], &c.p[1], &c.q[0], &c.q[1], nullptr), c.want);
    }
}

// The ring test is even-odd: (5, 5) lies inside both the outer ring and the 2 x 2 hole at (4, 4)
// to (6, 6), so it counts as outside.
TEST(Primitives, PointInPolygonEvenOdd)
{
    CGeoToolkit& g = Tools();
    Ft holed = Poly({Square(0, 0, 10), Square(4, 4, 2)});
    CGeoPoint inHole{5, 5}, inside{1, 1}, outside{11, 1};
    EXPECT_EQ(g.PointInPolygon(&inHole, holed.get()), 0);
    EXPECT_EQ(g.PointInPolygon(&inside, holed.get()), 1);
    EXPECT_EQ(g.PointInPolygon(&outside, holed.get()), 0);
    // Half-open in y: the bottom edge is inside, the top edge is not.
    Ft sq = Poly({Square(0, 0, 10)});
    CGeoPoint bottom{5, 0}, top{5, 10};
    EXPECT_EQ(g.PointInPolygon(&bottom, sq.get()), 1);
    EXPECT_EQ(g.PointInPolygon(&top, sq.get()), 0);
    Ft line = Line({{0, 0}, {10, 10}});
    // A line has no interior, so PointInPolygon gives 0 even for (1, 1), which lies on it.
    EXPECT_EQ(g.PointInPolygon(&inside, line.get()), 0);
}

// The squares (0, 0)-(10, 10) and (5, 5)-(15, 15) overlap in the 5 x 5 square (5, 5)-(10, 10). So
// the intersection is 25, the difference is 100 - 25 = 75 and the union is 100 + 100 - 25 = 175.
TEST(Overlay, OverlappingSquares)
{
    CGeoToolkit& g = Tools();
    Ft a = Poly({Square(0, 0, 10)});
    Ft b = Poly({Square(5, 5, 10)});
    // Only the first operand gets fields, which shows which results inherit them.
    auto* fields = new CFieldList(1);
    fields->SetItem(0, "x", FIELD_STRING);
    a->fields = fields;

    Ft inter(g.IntersectFeatures(a.get(), b.get()));
    ASSERT_TRUE(inter);
    EXPECT_EQ(inter->partCount, 1);
    // The four corners of the overlap square plus the closing point.
    EXPECT_EQ(inter->pointCount, 5);
    EXPECT_NEAR(Area(inter.get()), 25, 1e-9);
    // The intersection gets id -1 and no fields, while the difference and the union below carry
    // the first operand's fields.
    EXPECT_EQ(inter->id, -1);
    EXPECT_EQ(inter->fields, nullptr);
    // The box keeps the least x in r[0] and the greatest y in r[1], so the overlap gives 5 and 10.
    EXPECT_EQ(inter->bbox.r[0], 5);
    EXPECT_EQ(inter->bbox.r[1], 10);

    Ft diff(g.SubtractFeatures(a.get(), b.get()));
    ASSERT_TRUE(diff);
    EXPECT_EQ(diff->partCount, 1);
    EXPECT_EQ(diff->pointCount, 7);  // an L of six corners, closed
    EXPECT_NEAR(Area(diff.get()), 75, 1e-9);
    ASSERT_NE(diff->fields, nullptr);
    EXPECT_STREQ(diff->fields->GetValueAt(0), "x");

    Ft uni(g.UnionFeatures(a.get(), b.get()));
    ASSERT_TRUE(uni);
    EXPECT_EQ(uni->partCount, 1);
    // The union outline has eight corners, because each square contributes three outer corners and
    // two crossing points appear; closing the ring makes nine points.
    EXPECT_EQ(uni->pointCount, 9);
    EXPECT_NEAR(Area(uni.get()), 175, 1e-9);
    ASSERT_NE(uni->fields, nullptr);
}

// Disjoint squares give no intersection but unite into a two-part polygon. A covering square
// leaves nothing, so the subtraction gives null. A null operand gives null, and so do a line or
// point paired with a polygon in these three operations, except the line-and-polygon intersection
// tested later.
TEST(Overlay, DisjointAndUnsupported)
{
    CGeoToolkit& g = Tools();
    Ft a = Poly({Square(0, 0, 10)});
    Ft c = Poly({Square(20, 0, 10)});
    EXPECT_EQ(g.IntersectFeatures(a.get(), c.get()), nullptr);
    Ft u(g.UnionFeatures(a.get(), c.get()));
    ASSERT_TRUE(u);
    EXPECT_EQ(u->partCount, 2);
    Ft cover = Poly({Square(-1, -1, 12)});
    EXPECT_EQ(g.SubtractFeatures(a.get(), cover.get()), nullptr);  // empty gives null
    Ft line = Line({{0, 0}, {1, 1}});
    Ft pt(g.CreatePoint(1, 1));
    EXPECT_EQ(g.SubtractFeatures(a.get(), line.get()), nullptr);
    EXPECT_EQ(g.SubtractFeatures(nullptr, a.get()), nullptr);
    EXPECT_EQ(g.SubtractFeatures(a.get(), nullptr), nullptr);
    EXPECT_EQ(g.UnionFeatures(a.get(), nullptr), nullptr);
    EXPECT_EQ(g.UnionFeatures(a.get(), pt.get()), nullptr);
    EXPECT_EQ(g.IntersectFeatures(pt.get(), a.get()), nullptr);
}

TEST(Overlay, LineIntersections)
{
    CGeoToolkit& g = Tools();
    Ft x1 = Line({{0, 0}, {10, 10}});
    Ft x2 = Line({{0, 10}, {10, 0}});
    // Crossing lines give a multipoint of the crossing points.
    Ft cross(g.IntersectFeatures(x1.get(), x2.get()));
    ASSERT_TRUE(cross);
    EXPECT_EQ(cross->type, FT_MULTIPOINT);
    EXPECT_TRUE(SamePoints(AllPoints(cross.get()), {{5, 5}}));

    Ft par = Line({{0, 1}, {10, 11}});
    // Lines that never meet still give a multipoint, with zero points rather than null; polygon
    // overlays give null when empty.
    Ft none(g.IntersectFeatures(x1.get(), par.get()));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->type, FT_MULTIPOINT);
    EXPECT_EQ(none->pointCount, 0);

    Ft s1 = Line({{0, 0}, {5, 0}});
    Ft s2 = Line({{5, 0}, {5, 5}});
    // Segments that only share the end (5, 0) give that single point.
    Ft end(g.IntersectFeatures(s1.get(), s2.get()));
    EXPECT_TRUE(SamePoints(AllPoints(end.get()), {{5, 0}}));
}

TEST(Overlay, LineAndPolygon)
{
    CGeoToolkit& g = Tools();
    Ft sq = Poly({Square(0, 0, 10)});
    Ft across = Line({{-5, 5}, {15, 5}});
    // The part of the line inside the square is kept as a line, from (0, 5) to (10, 5), whichever
    // operand comes first.
    Ft in(g.IntersectFeatures(across.get(), sq.get()));
    ASSERT_TRUE(in);
    EXPECT_EQ(in->type, FT_LINE);
    EXPECT_TRUE(SamePoints(AllPoints(in.get()), {{0, 5}, {10, 5}}));
    Ft in2(g.IntersectFeatures(sq.get(), across.get()));
    EXPECT_TRUE(SamePoints(AllPoints(in2.get()), {{0, 5}, {10, 5}}));

    // In, out, in, out: one line of the two inside stretches.
    Ft zig = Line({{-5, 2}, {15, 2}, {15, 8}, {-5, 8}});
    // The zigzag enters at (0, 2), leaves at (10, 2), runs outside along x = 15, re-enters at (10,
    // 8) and leaves at (0, 8). This gives two parts, each running in the input's direction.
    Ft two(g.IntersectFeatures(zig.get(), sq.get()));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->partCount, 2);
    EXPECT_TRUE(SamePoints(Part(two.get(), 0), {{0, 2}, {10, 2}}));
    EXPECT_TRUE(SamePoints(Part(two.get(), 1), {{10, 8}, {0, 8}}));

    Ft outside = Line({{20, 0}, {30, 0}});
    // A line wholly outside gives null, and a line wholly inside comes back with the same points.
    EXPECT_EQ(g.IntersectFeatures(outside.get(), sq.get()), nullptr);
    Ft inside = Line({{1, 1}, {2, 2}, {3, 1}});
    Ft copy(g.IntersectFeatures(inside.get(), sq.get()));
    EXPECT_TRUE(SamePoints(AllPoints(copy.get()), AllPoints(inside.get())));
}

// Union joins two single-part lines that share an end point into one part. It orders them so the
// shared point sits in the middle; the point is repeated, not merged.
TEST(Overlay, UnionOfLinesJoinsEndToEnd)
{
    CGeoToolkit& g = Tools();
    CGeoPoint A{0, 0}, B{10, 0}, C{10, 10}, D{20, 20};
    struct Case {
        Pts l1, l2, want;
    } cases[] = {
        {{A, B}, {B, C}, {A, B, B, C}},  // last-first: as stored
        {{B, A}, {B, C}, {C, B, B, A}},  // first-first: the second reversed and put in front
        {{A, B}, {C, A}, {C, A, A, B}},  // first-last: the second put in front
        {{A, B}, {C, B}, {A, B, B, C}},  // last-last: the second reversed
    };
    for (const Case& c : cases) {
        Ft l1 = Line(c.l1), l2 = Line(c.l2);
        Ft u(g.UnionFeatures(l1.get(), l2.get()));
        ASSERT_TRUE(u);
        EXPECT_EQ(u->type, FT_LINE);
        EXPECT_EQ(u->partCount, 1);
        EXPECT_TRUE(SamePoints(AllPoints(u.get()), c.want));
    }
    // With no shared end point, the lines stay two parts of two points each.
    Ft l1 = Line({A, B}), l2 = Line({C, D});
    Ft sep(g.UnionFeatures(l1.get(), l2.get()));
    EXPECT_EQ(Counts(sep.get()), (std::vector<int>{2, 2}));

    // Multi-part: the part holding the shared end point is the one joined.
    Ft m1 = Make(FT_LINE, {{A, B}, {D, {30, 30}}});
    Ft m2 = Line({{-10, 0}, A});
    // m2 ends at A, the first point of m1's first part. This is the first-last case, so m2 goes in
    // front, giving (-10, 0), A, A, B, and the second part (D, (30, 30)) is left as it was.
    Ft joined(g.UnionFeatures(m1.get(), m2.get()));
    EXPECT_EQ(Counts(joined.get()), (std::vector<int>{4, 2}));
    EXPECT_TRUE(SamePoints(Part(joined.get(), 0), {{-10, 0}, A, A, B}));
}

TEST(Overlay, UnionOfPointsAndLists)
{
    CGeoToolkit& g = Tools();
    Ft p(g.CreatePoint(1, 1));
    Pts two{{2, 2}, {3, 3}};
    Ft m(g.CreateMultiPoint(two.data(), 2));
    // A point united with a multipoint gives a multipoint of one-point parts: 1 + 2 = 3.
    Ft u(g.UnionFeatures(p.get(), m.get()));
    ASSERT_TRUE(u);
    EXPECT_EQ(u->type, FT_MULTIPOINT);
    EXPECT_EQ(Counts(u.get()), (std::vector<int>{1, 1, 1}));

    List list(g.CreateFeatureList());
    // release() hands each record to the list, which frees it when the list is freed.
    list->Add(Poly({Square(0, 0, 10)}).release());
    list->Add(Line({{0, 0}, {1, 1}}).release());
    list->Add(Poly({Square(5, 0, 10)}).release());
    // The squares (0, 0)-(10, 10) and (5, 0)-(15, 10) overlap in 50, so the union is 150. The line
    // adds no area, and the result stays a polygon.
    Ft all(g.UnionFeatureList(list.get()));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->type, FT_POLYGON);
    EXPECT_NEAR(Area(all.get()), 150, 1e-9);
    List empty(g.CreateFeatureList());
    // An empty list and a null list both give null.
    EXPECT_EQ(g.UnionFeatureList(empty.get()), nullptr);
    EXPECT_EQ(g.UnionFeatureList(nullptr), nullptr);
}

// Uniting a list in one pass gives what uniting it one feature after another gives: the same
// area, the same numbers of outer rings and holes, and the first element's fields; only the
// order of the rings may differ. Squares on a grid meet along sides and at corners and enclose
// holes; circles overlap freely.
TEST(Overlay, UnionOfListEqualsUnitingOneAfterAnother)
{
    CGeoToolkit& g = Tools();
    // A fixed seed makes every round repeatable. Even rounds place 300 squares of side 1 to 3 on a
    // 30 x 30 grid; odd rounds place 15-degree circles at large map coordinates.
    std::mt19937 rng(4);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        List list(g.CreateFeatureList());
        for (int i = 0; i < 300; ++i) {
            if (round % 2 == 0) {
                list->Add(Poly({Square(rng() % 30, rng() % 30, 1 + rng() % 3)}).release());
            } else {
                const double x = rng() % 1000, y = rng() % 1000, r = 10 + rng() % 40;
                list->Add(g.CreateCircle(r, 15, 658000 + x, 6474000 + y));
            }
        }
        auto* fields = new CFieldList(1);
        fields->SetItem(0, "first", FIELD_STRING);
        // Fields go only on element 0, to check that the one-pass union copies the first element's
        // fields.
        list->GetAt(0)->fields = fields;

        Ft all(g.UnionFeatureList(list.get()));
        // The running union starts from a copy of element 0. A null union result leaves the
        // running feature as it was.
        Ft running(g.Clone(list->GetAt(0)));
        for (int i = 1; i < list->Count(); ++i) {
            Ft u(g.UnionFeatures(running.get(), list->GetAt(i)));
            if (u)
                running = std::move(u);
        }
        ASSERT_TRUE(all);
        EXPECT_TRUE(WellFormed(all.get()));
        // The tolerance is relative, 1e-9 of the area, because the circle rounds sit at large
        // coordinates.
        EXPECT_NEAR(Area(all.get()), Area(running.get()), 1e-9 * Area(running.get()));
        // Outer rings run clockwise, holes counter-clockwise, in both.
        auto countRings = [](CFeature* f) {
            std::pair<int, int> outerAndHoles{0, 0};
            for (int i = 0; i < f->partCount; ++i) {
                const Pts ring = Part(f, i);
                // The sign alone sorts each ring into outer ring or hole; a ring whose signed area
                // is exactly 0 would count as a hole.
                if (RingSignedArea(ring.data(), static_cast<int>(ring.size())) < 0)
                    ++outerAndHoles.first;
                else
                    ++outerAndHoles.second;
            }
            return outerAndHoles;
        };
        EXPECT_EQ(countRings(all.get()), countRings(running.get()));
        EXPECT_NE(all->fields, nullptr);
        // Not null and not the same pointer, so the union holds its own copy of the fields.
        EXPECT_NE(all->fields, fields);
    }
}

// In these cases mode 1 is true when the features share any point, either way round. Mode 2 is
// true only when the first lies wholly within a polygon second operand: the crossing line, the
// multipoint with (50, 50) and the big square in the small one all fail. A point with a line, and
// a null operand, give 0.
TEST(Relate, Modes)
{
    CGeoToolkit& g = Tools();
    Ft sq = Poly({Square(0, 0, 10)});
    Ft inner = Poly({Square(2, 2, 2)});
    Ft crossing = Line({{5, 5}, {15, 5}});
    Ft inLine = Line({{1, 1}, {2, 2}});
    Ft outLine = Line({{20, 20}, {30, 30}});
    Ft inPt(g.CreatePoint(5, 5));
    Ft outPt(g.CreatePoint(50, 5));
    Pts mp{{50, 50}, {5, 5}};
    Ft multi(g.CreateMultiPoint(mp.data(), 2));
    Ft x1 = Line({{0, 0}, {10, 10}});
    Ft x2 = Line({{0, 10}, {10, 0}});

    struct Case {
        CFeature* a;
        CFeature* b;
        int mode, want;
    } cases[] = {
        {crossing.get(), sq.get(), 2, 0},  // one vertex outside
        {crossing.get(), sq.get(), 1, 1}, {inLine.get(), sq.get(), 2, 1},
        {outLine.get(), sq.get(), 1, 0},  {sq.get(), inner.get(), 1, 1},  // one inside the other
        {inner.get(), sq.get(), 1, 1},    {inner.get(), sq.get(), 2, 1},
        {sq.get(), inner.get(), 2, 0},    {sq.get(), crossing.get(), 1, 1},
        {inPt.get(), sq.get(), 1, 1},     {sq.get(), inPt.get(), 1, 1},
        {outPt.get(), sq.get(), 1, 0},    {multi.get(), sq.get(), 1, 1},
        {sq.get(), multi.get(), 1, 1},    {multi.get(), sq.get(), 2, 0},
        {x1.get(), x2.get(), 1, 1},       {x1.get(), x2.get(), 2, 0},  // within needs a polygon
        {inPt.get(), x1.get(), 1, 0},                                  // an unsupported pair
    };
    for (const Case& c : cases)
        EXPECT_EQ(g.Relate(c.a, c.b, c.mode), c.want);
    EXPECT_EQ(g.Relate(nullptr, sq.get(), 1), 0);
}
