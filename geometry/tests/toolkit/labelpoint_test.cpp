// Label points.
#include "ToolkitTestUtil.h"

using namespace tt;

TEST(LabelPoint, Table)
{
    CGeoToolkit& g = Tools();
    struct Case {
        Ft f;
        CGeoPoint want;
    };
    std::vector<Case> cases;
    cases.push_back({Ft(g.CreatePoint(3, 4)), {3, 4}});
    cases.push_back({Poly({Square(0, 0, 10)}), {5, 5}});
    cases.push_back({Line({{0, 0}, {10, 0}, {10, 10}}), {5, 0}});
    cases.push_back({Line({{0, 0}, {10, 0}, {10, 10}, {20, 10}}), {10, 5}});
    cases.push_back({Line({{0, 0}, {2, 0}}), {1, 0}});
    // Multipoints: the box centre cut toward zero.
    Pts m1{{10.2, -3.0}, {11.2, -3.4}};
    cases.push_back({Ft(g.CreateMultiPoint(m1.data(), 2)), {10, -3}});
    Pts m2{{-1.0, 2.0}, {0.0, 3.8}};
    cases.push_back({Ft(g.CreateMultiPoint(m2.data(), 2)), {0, 2}});
    // A 10 x 10 square with a 2 x 2 hole: the middle of the part below the hole.
    cases.push_back({Poly({Square(0, 0, 10), Square(4, 4, 2)}), {5, 2}});
    // Zero height: no span, the box centre.
    cases.push_back({Poly({{{0, 0}, {10, 0}, {5, 0}, {0, 0}}}), {5, 0}});
    // A line whose first part has one vertex: that vertex (never the vertex before it).
    cases.push_back({Make(FT_LINE, {{{7, 8}}, {{0, 0}, {1, 1}}}), {7, 8}});
    for (Case& c : cases) {
        CGeoPoint p = g.GetLabelPoint(c.f.get());
        EXPECT_NEAR(p.x, c.want.x, 1e-9) << c.f->type;
        EXPECT_NEAR(p.y, c.want.y, 1e-9) << c.f->type;
    }
    CGeoPoint none = g.GetLabelPoint(nullptr);
    EXPECT_EQ(none.x, -1);
    EXPECT_EQ(none.y, -1);
}

TEST(LabelPoint, UShapeLiesInTheBar)
{
    CGeoToolkit& g = Tools();
    // Two arms standing on a bar; the box centre lies in the notch.
    Ft u = Poly(
        {{{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}, {0, 0}}});
    CGeoPoint c{15, 15};
    EXPECT_EQ(g.PointInPolygon(&c, u.get()), 0);
    CGeoPoint p = g.GetLabelPoint(u.get());
    EXPECT_NEAR(p.x, 15, 1e-9);
    EXPECT_NEAR(p.y, 5, 1e-9);
    EXPECT_EQ(g.PointInPolygon(&p, u.get()), 1);
    CGeoPoint out{-9, -9};
    EXPECT_EQ(g.FindInsidePoint(u.get(), &out), 1);
    Ft line = Line({{0, 0}, {1, 1}});
    EXPECT_EQ(g.FindInsidePoint(line.get(), &out), -1);
}

TEST(LabelPoint, RandomPolygonsGiveInsidePoints)
{
    CGeoToolkit& g = Tools();
    std::srand(7);
    int inside = 0, total = 0;
    for (int t = 0; t < 200; ++t) {
        // A star-shaped ring of 5 to 40 vertices.
        const int n = 5 + std::rand() % 36;
        Pts ring;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n, r = 20 + std::rand() % 80;
            ring.push_back({1000 + r * std::cos(a), 2000 + r * std::sin(a)});
        }
        ring.push_back(ring.front());
        Ft f = Poly({ring});
        CGeoPoint p = g.GetLabelPoint(f.get());
        ++total;
        inside += g.PointInPolygon(&p, f.get());
    }
    EXPECT_EQ(inside, total);
}
