// Splitting features: lines by points and features, polygons by polygons and lines.
#include <random>

#include "ToolkitTestUtil.h"
#include "clipper/Rings.h"

using namespace tt;

namespace {

std::vector<Pts> Members(FeatureList* list)
{
    std::vector<Pts> out;
    for (int i = 0; list && i < list->Count(); ++i)
        out.push_back(AllPoints(list->GetAt(i)));
    return out;
}

}  // namespace

TEST(SplitLine, ByPoint)
{
    CGeoToolkit& g = Tools();
    Ft line = Line({{0, 0}, {10, 0}, {20, 0}});
    struct Case {
        CGeoPoint at;
        std::vector<Pts> want;  // empty = null
    } cases[] = {
        {{15, 0.0001}, {{{0, 0}, {10, 0}, {15, 0}}, {{15, 0}, {20, 0}}}},
        {{0, 0}, {}},
        {{20, 0}, {}},
        {{5, 1}, {}},
        {{10, 0}, {{{0, 0}, {10, 0}}, {{10, 0}, {10, 0}, {20, 0}}}},
        {{0.0004, 0}, {}},  // within the tolerance of the start
    };
    for (const Case& c : cases) {
        Ft pt(g.CreatePoint(c.at.x, c.at.y));
        List r(g.SplitFeature(line.get(), pt.get()));
        if (c.want.empty()) {
            EXPECT_FALSE(r) << c.at.x;
            continue;
        }
        ASSERT_TRUE(r);
        std::vector<Pts> got = Members(r.get());
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(SamePoints(got[i], c.want[i], 1e-12));
    }
    // A point on the second part: the two halves, then the first part.
    Ft two = Make(FT_LINE, {{{0, 10}, {5, 10}}, {{0, 0}, {10, 0}}});
    Ft pt(g.CreatePoint(4, 0));
    List r(g.SplitFeature(two.get(), pt.get()));
    ASSERT_TRUE(r);
    std::vector<Pts> got = Members(r.get());
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(SamePoints(got[0], {{0, 0}, {4, 0}}));
    EXPECT_TRUE(SamePoints(got[1], {{4, 0}, {10, 0}}));
    EXPECT_TRUE(SamePoints(got[2], {{0, 10}, {5, 10}}));
}

TEST(SplitLine, ByLineAndPolygon)
{
    CGeoToolkit& g = Tools();
    Ft line = Line({{0, 0}, {10, 0}});
    Ft cutter = Line({{5, -5}, {5, 5}});
    List r(g.SplitFeature(line.get(), cutter.get()));
    ASSERT_TRUE(r);
    std::vector<Pts> got = Members(r.get());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(SamePoints(got[0], {{0, 0}, {5, 0}}));
    EXPECT_TRUE(SamePoints(got[1], {{5, 0}, {10, 0}}));
    Ft miss = Line({{50, -5}, {50, 5}});
    EXPECT_FALSE(List(g.SplitFeature(line.get(), miss.get())));

    // Crossing a square twice: [inside line, outside line of two parts].
    Ft sq = Poly({Square(0, 0, 10)});
    Ft across = Line({{-5, 5}, {15, 5}});
    List r2(g.SplitFeature(across.get(), sq.get()));
    ASSERT_TRUE(r2);
    ASSERT_EQ(r2->Count(), 2);
    EXPECT_TRUE(SamePoints(AllPoints(r2->GetAt(0)), {{0, 5}, {10, 5}}));
    EXPECT_EQ(Counts(r2->GetAt(1)), (std::vector<int>{2, 2}));
    EXPECT_EQ(r2->GetAt(1)->bbox.r[2], 15);  // bounds over all parts

    Ft within = Line({{1, 1}, {2, 2}});
    List r3(g.SplitFeature(within.get(), sq.get()));
    ASSERT_TRUE(r3);
    ASSERT_EQ(r3->Count(), 1);
    EXPECT_TRUE(SamePoints(AllPoints(r3->GetAt(0)), {{1, 1}, {2, 2}}));

    // Touching the line exactly at one of its vertices cuts it there once.
    Ft bent = Line({{0, 0}, {5, 0}, {10, 0}});
    Ft touch = Line({{5, 0}, {5, 5}});
    List r4(g.SplitFeature(bent.get(), touch.get()));
    ASSERT_TRUE(r4);
    got = Members(r4.get());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(SamePoints(got[0], {{0, 0}, {5, 0}}));
    EXPECT_TRUE(SamePoints(got[1], {{5, 0}, {10, 0}}));

    // A line that begins on the cutter gives no one-vertex piece.
    Ft fromEdge = Line({{0, 5}, {5, 5}, {15, 5}});
    List r5(g.SplitFeature(fromEdge.get(), sq.get()));
    ASSERT_TRUE(r5);
    ASSERT_EQ(r5->Count(), 2);
    EXPECT_TRUE(SamePoints(AllPoints(r5->GetAt(0)), {{0, 5}, {5, 5}, {10, 5}}));
    EXPECT_TRUE(SamePoints(AllPoints(r5->GetAt(1)), {{10, 5}, {15, 5}}));
}

TEST(SplitPolygon, ByPolygon)
{
    CGeoToolkit& g = Tools();
    Ft a = Poly({Square(0, 0, 10)});
    Ft b = Poly({Square(5, 5, 10)});
    List r(g.SplitFeature(a.get(), b.get()));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->Count(), 2);
    EXPECT_NEAR(g.GetArea(r->GetAt(0)), 25, 1e-9);
    EXPECT_NEAR(g.GetArea(r->GetAt(1)), 75, 1e-9);
    Ft far = Poly({Square(50, 50, 1)});
    EXPECT_FALSE(List(g.SplitFeature(a.get(), far.get())));
    Ft cover = Poly({Square(-1, -1, 20)});
    List c(g.SplitFeature(a.get(), cover.get()));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Count(), 1);
}

TEST(SplitFeature, UnsupportedPairs)
{
    CGeoToolkit& g = Tools();
    Ft pt(g.CreatePoint(1, 1));
    Ft sq = Poly({Square(0, 0, 10)});
    Ft line = Line({{0, 0}, {1, 1}});
    Pts mp{{1, 1}, {2, 2}};
    Ft multi(g.CreateMultiPoint(mp.data(), 2));
    EXPECT_FALSE(List(g.SplitFeature(sq.get(), pt.get())));
    EXPECT_FALSE(List(g.SplitFeature(line.get(), multi.get())));
    EXPECT_FALSE(List(g.SplitFeature(pt.get(), line.get())));
    EXPECT_FALSE(List(g.SplitFeature(multi.get(), sq.get())));
    EXPECT_FALSE(List(g.SplitFeature(nullptr, sq.get())));
    EXPECT_FALSE(List(g.SplitFeature(sq.get(), nullptr)));
}

TEST(SplitPolygon, ByLineTable)
{
    CGeoToolkit& g = Tools();
    Ft sq = Poly({Square(0, 0, 10)});
    Ft straight = Line({{-5, 5}, {15, 5}});
    List r(g.SplitFeature(sq.get(), straight.get()));
    ASSERT_TRUE(r);
    std::vector<Pts> got = Members(r.get());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(SamePoints(got[0], {{0, 5}, {0, 0}, {10, 0}, {10, 5}, {0, 5}}));
    EXPECT_TRUE(SamePoints(got[1], {{10, 5}, {10, 10}, {0, 10}, {0, 5}, {10, 5}}));
    EXPECT_EQ(r->GetAt(0)->id, 0);

    Ft zig = Line({{-5, 3}, {15, 3}, {15, 7}, {-5, 7}});
    List z(g.SplitFeature(sq.get(), zig.get()));
    ASSERT_TRUE(z);
    ASSERT_EQ(z->Count(), 3);
    EXPECT_NEAR(g.GetArea(z->GetAt(0)), 30, 1e-9);
    EXPECT_NEAR(z->GetAt(0)->bbox.r[1], 3, 1e-12);
    EXPECT_NEAR(g.GetArea(z->GetAt(1)), 40, 1e-9);
    EXPECT_NEAR(z->GetAt(1)->bbox.r[3], 3, 1e-12);
    EXPECT_NEAR(g.GetArea(z->GetAt(2)), 30, 1e-9);
    EXPECT_NEAR(z->GetAt(2)->bbox.r[3], 7, 1e-12);

    // Ends inside, or misses: one member, the polygon in canonical form.
    Pts cw = Square(0, 0, 10);
    std::reverse(cw.begin(), cw.end());
    Ft cwSq = Poly({cw});
    for (Pts cut : {Pts{{-5, 5}, {5, 5}}, Pts{{20, 0}, {20, 10}}}) {
        Ft l = Line(cut);
        List one(g.SplitFeature(cwSq.get(), l.get()));
        ASSERT_TRUE(one);
        ASSERT_EQ(one->Count(), 1);
        EXPECT_GT(RingSignedArea(one->GetAt(0)->points, one->GetAt(0)->pointCount), 0);
        EXPECT_NEAR(g.GetArea(one->GetAt(0)), 100, 1e-9);
    }

    // The hole that the line does not touch goes to the upper part.
    Ft holed = Poly({Square(0, 0, 10), Square(4, 4, 2)});
    Ft low = Line({{-5, 2}, {15, 2}});
    List h(g.SplitFeature(holed.get(), low.get()));
    ASSERT_TRUE(h);
    ASSERT_EQ(h->Count(), 2);
    EXPECT_EQ(h->GetAt(0)->partCount, 1);
    EXPECT_NEAR(g.GetArea(h->GetAt(0)), 20, 1e-9);
    EXPECT_EQ(h->GetAt(1)->partCount, 2);
    EXPECT_NEAR(g.GetArea(h->GetAt(1)), 76, 1e-9);

    // Two islands cut through one: its pieces, then the other island.
    Ft islands = Poly({Square(0, 0, 10), Square(20, 0, 10)});
    Ft through = Line({{-5, 5}, {15, 5}});
    List s(g.SplitFeature(islands.get(), through.get()));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->Count(), 3);
    EXPECT_NEAR(g.GetArea(s->GetAt(2)), 100, 1e-9);
    EXPECT_EQ(s->GetAt(2)->bbox.r[0], 20);
}

TEST(SplitPolygon, TouchingLineIsNoSplit)
{
    CGeoToolkit& g = Tools();
    Ft sq = Poly({Square(0, 0, 10)});
    struct Case {
        Pts line;
        int members;
    } cases[] = {
        {{{-5, 15}, {0, 10}, {-5, 20}}, 1},  // touches a corner from outside
        {{{-5, 10}, {5, 10}, {5, 20}}, 1},   // runs along the top edge and leaves
        {{{5, 15}, {5, 10}, {6, 15}}, 1},    // touches the top edge at one point
        {{{-5, 0}, {5, 0}, {5, -10}}, 1},    // runs along the bottom edge and leaves
        {{{-5, 0}, {15, 0}}, 1},             // runs along the whole bottom edge
        // Touches a corner, then really crosses: two pieces, not pieces made from the touch.
        {{{-5, 15}, {0, 10}, {-5, 5}, {15, 5}}, 2},
    };
    for (const Case& c : cases) {
        Ft l = Line(c.line);
        List r(g.SplitFeature(sq.get(), l.get()));
        ASSERT_TRUE(r) << Str(c.line);
        EXPECT_EQ(r->Count(), c.members) << Str(c.line);
        double sum = 0;
        for (int i = 0; i < r->Count(); ++i)
            sum += g.GetArea(r->GetAt(i));
        EXPECT_NEAR(sum, 100, 1e-9) << Str(c.line);
    }
}

namespace {

// A random simple polygon: a star-shaped outer ring with up to three holes (small stars near
// points well inside it).
Ft RandomPolygon(std::mt19937& rng, double cx, double cy)
{
    std::uniform_real_distribution<double> u(0, 1);
    auto star = [&](double x, double y, double rmin, double rmax, int n, bool reverse) {
        Pts ring;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * (i + 0.3 * u(rng)) / n;
            const double r = rmin + (rmax - rmin) * u(rng);
            ring.push_back({x + r * std::cos(a), y + r * std::sin(a)});
        }
        if (reverse)
            std::reverse(ring.begin(), ring.end());
        ring.push_back(ring.front());
        return ring;
    };
    std::vector<Pts> rings{star(cx, cy, 60, 100, 6 + static_cast<int>(u(rng) * 30), u(rng) < 0.5)};
    const int holes = static_cast<int>(u(rng) * 4);
    for (int h = 0; h < holes; ++h) {
        const double a = 2 * M_PI * h / 3 + u(rng);
        rings.push_back(star(cx + 35 * std::cos(a), cy + 35 * std::sin(a), 5, 14,
                             4 + static_cast<int>(u(rng) * 8), u(rng) < 0.5));
    }
    return Poly(rings);
}

Ft RandomCut(std::mt19937& rng, double cx, double cy)
{
    std::uniform_real_distribution<double> u(0, 1);
    const int kind = static_cast<int>(u(rng) * 3);
    const double a = u(rng) * M_PI;
    const double ox = cx + (u(rng) - 0.5) * 80, oy = cy + (u(rng) - 0.5) * 80;
    if (kind == 0)  // a straight line across
        return Line({{ox - 300 * std::cos(a), oy - 300 * std::sin(a)},
                     {ox + 300 * std::cos(a), oy + 300 * std::sin(a)}});
    // A wiggly line from far outside to far outside, monotone along its direction (so it
    // never crosses itself) and free to cross the boundary many times.
    Pts pts;
    const int n = 3 + static_cast<int>(u(rng) * 12);
    for (int i = 0; i <= n; ++i) {
        const double t = -300 + 600.0 * i / n + (i > 0 && i < n ? (u(rng) - 0.5) * 20 : 0);
        const double side = i > 0 && i < n ? (u(rng) - 0.5) * 160 : 0;
        pts.push_back(
            {ox + t * std::cos(a) - side * std::sin(a), oy + t * std::sin(a) + side * std::cos(a)});
    }
    return Line(pts);
}

}  // namespace

TEST(SplitPolygon, RandomCutsConserveArea)
{
    CGeoToolkit& g = Tools();
    std::mt19937 rng(20261214);
    int splits = 0, checked = 0;
    for (int t = 0; t < 400; ++t) {
        const double cx = 650000 + t * 10.0, cy = 6470000;
        Ft poly = RandomPolygon(rng, cx, cy);
        Ft cut = RandomCut(rng, cx, cy);
        const double area = g.GetArea(poly.get());
        List pieces(g.SplitFeature(poly.get(), cut.get()));
        ASSERT_TRUE(pieces) << t;
        double sum = 0;
        for (int i = 0; i < pieces->Count(); ++i) {
            CFeature* p = pieces->GetAt(i);
            EXPECT_TRUE(WellFormed(p)) << t;
            // Pieces do not overlap: their areas add up only when each is counted once.
            sum += g.GetArea(p);
        }
        if (pieces->Count() > 1)
            ++splits;
        ++checked;
        EXPECT_NEAR(sum, area, 1e-6 * area) << "case " << t << ": " << pieces->Count() << " pieces";
        // And they cover the polygon: the union of the pieces minus the polygon is empty.
        if (pieces->Count() > 1) {
            Ft all(g.UnionFeatureList(pieces.get()));
            ASSERT_TRUE(all);
            EXPECT_NEAR(g.GetArea(all.get()), area, 1e-6 * area) << t;
        }
    }
    EXPECT_GT(splits, checked / 2);
}

TEST(SplitPolygon, GridCutsThroughVerticesAndAlongEdgesConserveArea)
{
    // Polygons made of axis-parallel rectangles on a whole-number grid, cut by lines whose
    // vertices lie on the same grid: the lines pass through corners, run along edges and touch
    // the boundary from inside and outside.
    CGeoToolkit& g = Tools();
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> c(0, 20);
    int checked = 0, splits = 0;
    for (int t = 0; t < 1500; ++t) {
        Ft poly;
        for (int k = 0, n = 1 + static_cast<int>(rng() % 4); k < n; ++k) {
            const int x1 = c(rng), x2 = c(rng), y1 = c(rng), y2 = c(rng);
            if (x1 == x2 || y1 == y2)
                continue;
            Ft r(g.CreateRectangle(x1, y1, x2, y2));
            if (!poly) {
                poly = std::move(r);
                continue;
            }
            Ft next(k > 1 && rng() % 3 == 0 ? g.SubtractFeatures(poly.get(), r.get())
                                            : g.UnionFeatures(poly.get(), r.get()));
            if (next)
                poly = std::move(next);
        }
        if (!poly)
            continue;
        Pts pts;
        for (int i = 0, n = 2 + static_cast<int>(rng() % 3); i < n; ++i)
            pts.push_back({static_cast<double>(c(rng)), static_cast<double>(c(rng))});
        pts.front().x = -10;
        pts.back().x = 30;
        Ft line = Line(pts);
        Ft selfCrossing(g.FindSelfIntersections(line.get(), 0));
        if (selfCrossing)
            continue;  // a cutter that crosses itself is no set of chords
        const double area = g.GetArea(poly.get());
        List pieces(g.SplitFeature(poly.get(), line.get()));
        ASSERT_TRUE(pieces) << t;
        double sum = 0;
        for (int i = 0; i < pieces->Count(); ++i)
            sum += g.GetArea(pieces->GetAt(i));
        ++checked;
        splits += pieces->Count() > 1;
        EXPECT_NEAR(sum, area, 1e-9 * std::max(1.0, area))
            << "case " << t << ": " << g.FeatureToWkt(poly.get()) << " cut by " << Str(pts);
    }
    EXPECT_GT(checked, 1000);
    EXPECT_GT(splits, checked / 2);
}

TEST(SplitPolygon, LineTouchingFromInsideCutsAtTheTouch)
{
    CGeoToolkit& g = Tools();
    // Into the rectangle from the top, down to a point of the bottom edge, and out through the
    // right edge: three pieces.
    Ft rect = Poly({{{8, 5}, {20, 5}, {20, 12}, {8, 12}, {8, 5}}});
    Ft line = Line({{17, 18}, {17, 5}, {30, 12}});
    List r(g.SplitFeature(rect.get(), line.get()));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->Count(), 3);
    std::vector<double> areas;
    for (int i = 0; i < 3; ++i)
        areas.push_back(g.GetArea(r->GetAt(i)));
    std::sort(areas.begin(), areas.end());
    const double triangle = 3 * (7.0 * 3 / 13) / 2;
    EXPECT_NEAR(areas[0], triangle, 1e-9);
    EXPECT_NEAR(areas[1], 84 - 63 - triangle, 1e-9);
    EXPECT_NEAR(areas[2], 63, 1e-9);
}
