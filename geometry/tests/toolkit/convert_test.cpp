// Geometry type conversions and part lookup.
#include "ToolkitTestUtil.h"
#include "support/CFieldList.h"

using namespace tt;

namespace {

// Square reversed, so the ring runs clockwise. The tests use it for holes inside a
// counter-clockwise Square.
Pts Cw(double x0, double y0, double side)
{
    Pts p = Square(x0, y0, side);
    std::reverse(p.begin(), p.end());
    return p;
}

}  // namespace

TEST(Explode, PolygonWithHole)
{
    CGeoToolkit& g = Tools();
    // A 10-unit outer square with a 2-unit clockwise hole inside it.
    Ft f = Poly({Square(0, 0, 10), Cw(2, 2, 2)});
    // With 0, each ring becomes its own single-part record, giving 2 records. With 1, the hole
    // stays with its outer ring, giving one record of 2 parts.
    List flat(g.ExplodeFeature(f.get(), 0));
    ASSERT_EQ(flat->Count(), 2);
    EXPECT_EQ(flat->GetAt(1)->partCount, 1);
    EXPECT_EQ(flat->GetAt(0)->id, 0);
    List grouped(g.ExplodeFeature(f.get(), 1));
    ASSERT_EQ(grouped->Count(), 1);
    EXPECT_EQ(grouped->GetAt(0)->partCount, 2);
}

TEST(Explode, TwoIslandsWithHoles)
{
    CGeoToolkit& g = Tools();
    // Given as hole, outer, outer, hole: grouped in the order of the outer rings.
    Ft f = Poly({Cw(22, 2, 2), Square(0, 0, 10), Square(20, 0, 10), Cw(2, 2, 2)});
    // Two outer rings give two records, ordered by the outer rings as bbox.r[0] values 0 and 20
    // show. Each hole becomes part 1 of its own island, even though the x=22 hole came first in
    // the input.
    List grouped(g.ExplodeFeature(f.get(), 1));
    ASSERT_EQ(grouped->Count(), 2);
    CFeature* a = grouped->GetAt(0);
    CFeature* b = grouped->GetAt(1);
    EXPECT_EQ(a->partCount, 2);
    EXPECT_EQ(b->partCount, 2);
    EXPECT_EQ(a->bbox.r[0], 0);
    EXPECT_EQ(b->bbox.r[0], 20);
    EXPECT_TRUE(SamePoints(Part(a, 1), Cw(2, 2, 2)));
    EXPECT_TRUE(SamePoints(Part(b, 1), Cw(22, 2, 2)));
}

TEST(Explode, OtherTypes)
{
    CGeoToolkit& g = Tools();
    // A single point explodes into an empty list, not into null.
    Ft pt(g.CreatePoint(1, 1));
    List none(g.ExplodeFeature(pt.get(), 0));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Count(), 0);
    // Two line parts give two records, the second keeping its 3 vertices. In mode 1, a 3-point
    // multipoint gives three FT_POINT records.
    Ft line = Make(FT_LINE, {{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}, {4, 4}}});
    List parts(g.ExplodeFeature(line.get(), 0));
    ASSERT_EQ(parts->Count(), 2);
    EXPECT_EQ(parts->GetAt(1)->pointCount, 3);
    Pts mp{{1, 1}, {2, 2}, {3, 3}};
    Ft multi(g.CreateMultiPoint(mp.data(), 3));
    List points(g.ExplodeFeature(multi.get(), 1));
    ASSERT_EQ(points->Count(), 3);
    EXPECT_EQ(points->GetAt(2)->type, FT_POINT);
    // A ring too short for a polygon gives no member.
    Ft sliver = Poly({Square(0, 0, 5), {{1, 1}, {1, 1}}});
    // The square survives and the two-vertex sliver ring is dropped, so one record remains.
    List one(g.ExplodeFeature(sliver.get(), 0));
    EXPECT_EQ(one->Count(), 1);
}

TEST(Conversions, ToMultiPoint)
{
    CGeoToolkit& g = Tools();
    // The 5-vertex closed square yields 4 points, so the repeated closing vertex is not kept. The
    // line keeps all 3+2 vertices, each as its own part of count 1.
    Ft sq = Poly({Square(0, 0, 5)});
    Ft a(g.ToMultiPoint(sq.get()));
    EXPECT_EQ(a->pointCount, 4);
    EXPECT_EQ(a->type, FT_MULTIPOINT);
    Ft line = Make(FT_LINE, {{{0, 0}, {1, 0}, {2, 0}}, {{5, 5}, {6, 6}}});
    // A one-field list attached to the line, so the check on b->fields shows the conversion
    // carries fields over.
    auto* fields = new CFieldList(1);
    fields->SetItem(0, "a", FIELD_STRING);
    line->fields = fields;
    Ft b(g.ToMultiPoint(line.get()));
    EXPECT_EQ(b->pointCount, 5);
    EXPECT_EQ(Counts(b.get()), (std::vector<int>(5, 1)));
    EXPECT_NE(b->fields, nullptr);
    EXPECT_EQ(g.ToMultiPoint(nullptr), nullptr);
}

TEST(Conversions, ToPolyline)
{
    CGeoToolkit& g = Tools();
    // Both rings lose their closing vertex: 5 becomes 4 and 4 becomes 3, giving counts {4, 3} and
    // 7 points. The id 17 is copied across.
    Ft poly = Poly({Square(0, 0, 10), {{2, 2}, {3, 2}, {3, 3}, {2, 2}}});
    poly->id = 17;
    Ft l(g.ToPolyline(poly.get()));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->type, FT_LINE);
    EXPECT_EQ(Counts(l.get()), (std::vector<int>{4, 3}));
    EXPECT_EQ(l->pointCount, 7);
    EXPECT_EQ(l->id, 17);
    EXPECT_TRUE(SamePoints(Part(l.get(), 1), {{2, 2}, {3, 2}, {3, 3}}));
    Pts mp{{1, 1}, {2, 2}, {3, 3}};
    Ft multi(g.CreateMultiPoint(mp.data(), 3));
    Ft ml(g.ToPolyline(multi.get()));
    // A multipoint becomes one part through its 3 points. A single point or null gives null.
    EXPECT_EQ(Counts(ml.get()), std::vector<int>{3});
    Ft pt(g.CreatePoint(1, 1));
    EXPECT_EQ(g.ToPolyline(pt.get()), nullptr);
    EXPECT_EQ(g.ToPolyline(nullptr), nullptr);
}

TEST(Conversions, ToPolygon)
{
    CGeoToolkit& g = Tools();
    // The second part (10,10)-(10,0) is reversed so that its (10,0) end meets the first part's
    // end. The ring is then closed by repeating (0,0).
    Ft parts = Make(FT_LINE, {{{0, 0}, {10, 0}}, {{10, 10}, {10, 0}}});
    parts->id = 9;
    Ft ring(g.ToPolygon(parts.get()));
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->type, FT_POLYGON);
    EXPECT_EQ(ring->id, 9);
    EXPECT_TRUE(SamePoints(AllPoints(ring.get()), {{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 0}}));
    EXPECT_EQ(ring->bbox.r[1], 10);

    // Chained by nearest end points: the part nearest the front goes before the ring.
    Ft three = Make(FT_LINE, {{{0, 0}, {10, 0}}, {{20, 10}, {10, 10}}, {{-1, 5}, {0, 1}}});
    // (-1,5)-(0,1) has its (0,1) end nearest the front (0,0), so it goes first. (20,10)-(10,10) is
    // reversed to join at (10,0), and the ring closes back at (-1,5).
    Ft r3(g.ToPolygon(three.get()));
    EXPECT_TRUE(SamePoints(AllPoints(r3.get()),
                           {{-1, 5}, {0, 1}, {0, 0}, {10, 0}, {10, 10}, {20, 10}, {-1, 5}}));

    // Two vertices cannot form a ring, so the result is null. Three open vertices gain a closing
    // vertex (4 points) and keep id 5. A polygon input comes back with the same vertices, and a
    // multipoint gives null.
    Ft two = Line({{0, 0}, {1, 1}});
    EXPECT_EQ(g.ToPolygon(two.get()), nullptr);
    Ft one = Line({{0, 0}, {1, 0}, {1, 1}});
    one->id = 5;
    Ft tri(g.ToPolygon(one.get()));
    EXPECT_EQ(tri->pointCount, 4);
    EXPECT_EQ(tri->id, 5);
    Ft poly = Poly({Square(0, 0, 1)});
    Ft same(g.ToPolygon(poly.get()));
    EXPECT_TRUE(SamePoints(AllPoints(same.get()), AllPoints(poly.get())));
    Pts mp{{0, 0}, {1, 0}};
    Ft m(g.CreateMultiPoint(mp.data(), 2));
    EXPECT_EQ(g.ToPolygon(m.get()), nullptr);
}

TEST(Parts, Lookup)
{
    CGeoToolkit& g = Tools();
    // Parts of 3 and 4 vertices take indexes 0–2 and 3–6. Index 7 (past the end) and -1 map to -1.
    // GetPartEnd returns the part's last index inclusive, and part numbers outside 0..1 give -1.
    Ft f = Make(FT_LINE, {{{0, 0}, {1, 0}, {2, 0}}, {{5, 5}, {6, 6}, {7, 7}, {8, 8}}});
    struct Case {
        int vertex, part;
    } cases[] = {{0, 0}, {2, 0}, {3, 1}, {5, 1}, {6, 1}, {7, -1}, {-1, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(g.GetPartOfVertex(f.get(), c.vertex), c.part) << c.vertex;
    EXPECT_EQ(g.GetPartStart(f.get(), 0), 0);
    EXPECT_EQ(g.GetPartStart(f.get(), 1), 3);
    EXPECT_EQ(g.GetPartStart(f.get(), 2), -1);
    EXPECT_EQ(g.GetPartEnd(f.get(), 1), 6);
    EXPECT_EQ(g.GetPartEnd(f.get(), 0), 2);
    EXPECT_EQ(g.GetPartEnd(f.get(), -1), -1);
    EXPECT_EQ(g.GetPartOfVertex(nullptr, 0), -1);
}
