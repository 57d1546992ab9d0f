// The union by positive winding number built by noding: small cases whose area and rings are
// known, the degenerate contacts noding must get right (touching ends, collinear overlaps both
// ways, many edges through one point, repeated points, spikes), nesting of separate contours,
// malformed input, and many threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <thread>

#include "NodedUnionTestUtil.h"
#include "clipper/NodedUnion.h"

namespace {

Ring Reversed(Ring r)
{
    std::reverse(r.begin(), r.end());
    return r;
}

// A counter-clockwise rectangle (Rect in ClipTestUtil runs counter-clockwise too).
Ring Ccw(double x1, double y1, double x2, double y2)
{
    return Rect(x1, y1, x2, y2);
}

Ring Cw(double x1, double y1, double x2, double y2)
{
    return Reversed(Rect(x1, y1, x2, y2));
}

Clipped Unite(const std::vector<Ring>& contours)
{
    Poly p;
    for (const Ring& r : contours)
        p.Add(r);
    ClipResult r;
    const bool ok = UnitePositiveByNoding(p.View(), r);
    return FromResult(r, ok);
}

bool SameRings(const Clipped& a, const Clipped& b)
{
    if (a.rings.size() != b.rings.size() || a.holes != b.holes)
        return false;
    for (std::size_t i = 0; i < a.rings.size(); ++i)
        if (!std::equal(
                a.rings[i].begin(), a.rings[i].end(), b.rings[i].begin(), b.rings[i].end(),
                [](const CGeoPoint& p, const CGeoPoint& q) { return p.x == q.x && p.y == q.y; }))
            return false;
    return true;
}

int Holes(const Clipped& c)
{
    int n = 0;
    for (int h : c.holes)
        n += h;
    return n;
}

struct Case {
    const char* name;
    std::vector<Ring> contours;
    double area;  // -1: checked by sampling only
    int rings;
    int holes;
};

// A fan of n thin triangles round the origin, all with one corner at the origin; neighbouring
// triangles overlap.
std::vector<Ring> Fan(int n)
{
    std::vector<Ring> fan;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n, b = a + 3 * std::numbers::pi / n;
        fan.push_back(Ring{{0, 0},
                           {10 * std::cos(a), 10 * std::sin(a)},
                           {10 * std::cos(b), 10 * std::sin(b)},
                           {0, 0}});
    }
    return fan;
}

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {"one square", {Ccw(0, 0, 2, 2)}, 4, 1, 0},
        {"clockwise square winds -1", {Cw(0, 0, 2, 2)}, 0, 0, 0},
        {"overlapping squares", {Ccw(0, 0, 2, 2), Ccw(1, 1, 3, 3)}, 7, 1, 0},
        {"square twice", {Ccw(0, 0, 2, 2), Ccw(0, 0, 2, 2)}, 4, 1, 0},
        {"square and its reverse cancel", {Ccw(0, 0, 2, 2), Cw(0, 0, 2, 2)}, 0, 0, 0},
        {"hole", {Ccw(0, 0, 4, 4), Cw(1, 1, 3, 3)}, 12, 2, 1},
        {"island in a hole", {Ccw(0, 0, 6, 6), Cw(1, 1, 5, 5), Ccw(2, 2, 4, 4)}, 24, 3, 1},
        {"clockwise inside counter-clockwise twice",
         {Ccw(0, 0, 6, 6), Ccw(0, 0, 6, 6), Cw(1, 1, 5, 5)},
         36,
         1,
         0},
        {"corners touching", {Ccw(0, 0, 1, 1), Ccw(1, 1, 2, 2)}, 2, 2, 0},
        {"shared edge", {Ccw(0, 0, 1, 1), Ccw(1, 0, 2, 1)}, 2, 1, 0},
        {"collinear overlap along the bottom", {Ccw(0, 0, 2, 1), Ccw(1, 0, 3, 2)}, 5, 1, 0},
        {"end on an edge (T)", {Ccw(0, 0, 4, 2), Ring{{1, 2}, {3, 2}, {2, 3}}}, 9, 1, 0},
        {"figure eight: one lobe counter-clockwise",
         {Ring{{0, 0}, {2, 2}, {2, 0}, {0, 2}}},
         1,
         1,
         0},
        {"spike and repeated points",
         {Ring{{0, 0}, {0, 0}, {2, 0}, {2, 2}, {1, 2}, {1, 3}, {1, 2}, {0, 2}, {0, 2}}},
         4,
         1,
         0},
        {"back and forth only", {Ring{{0, 0}, {5, 5}}, Ring{{1, 1}}}, 0, 0, 0},
        {"fan of twelve through one point", Fan(12), -1, 1, 0},
        {"hole touching the outer ring at a vertex",
         {Ccw(0, 0, 4, 4), Ring{{0, 0}, {2, 3}, {3, 2}, {0, 0}}},
         16 - 2.5,
         2,
         1},
    };
    return cases;
}

TEST(NodedUnion, KnownCases)
{
    for (const Case& c : Cases()) {
        const Clipped r = Unite(c.contours);
        ASSERT_TRUE(r.ok) << c.name;
        ExpectWellFormed(r, c.name);
        if (c.area >= 0) {
            EXPECT_NEAR(r.Area(), c.area, 1e-12) << c.name;
        }
        EXPECT_EQ(static_cast<int>(r.rings.size()), c.rings) << c.name;
        EXPECT_EQ(Holes(r), c.holes) << c.name;
        EXPECT_EQ(SampleDisagreements(c.contours, r, -11, -11, 11, 11, 4000, 5), 0) << c.name;
    }
}

// Each case as given and with its contours closed, reversed order of contours, and moved to
// national-grid coordinates: the same area.
TEST(NodedUnion, ClosedOpenAndFarCoordinatesAgree)
{
    for (const Case& c : Cases()) {
        const double area = Unite(c.contours).Area();
        std::vector<Ring> closed, far;
        for (auto it = c.contours.rbegin(); it != c.contours.rend(); ++it) {
            Ring r = *it, f;
            if (r.size() > 1 && (r.front().x != r.back().x || r.front().y != r.back().y))
                r.push_back(r.front());
            for (const CGeoPoint& p : r)
                f.push_back({p.x + 551234.0, p.y + 6512345.0});
            closed.push_back(r);
            far.push_back(f);
        }
        EXPECT_NEAR(Unite(closed).Area(), area, 1e-12) << c.name;
        const Clipped f = Unite(far);
        ASSERT_TRUE(f.ok) << c.name;
        EXPECT_NEAR(f.Area(), area, 1e-6) << c.name;
        ExpectWellFormed(f, c.name);
    }
}

TEST(NodedUnion, MalformedInputIsRefused)
{
    const CGeoPoint pts[] = {{0, 0}, {1, 0}, {1, 1}, {NAN, 0}};
    const int three[] = {3}, four[] = {4}, negative[] = {-1}, five[] = {5};
    struct {
        const char* name;
        ClipPolygonView view;
    } cases[] = {
        {"negative count", {pts, negative, 1, 4}}, {"count past the points", {pts, five, 1, 4}},
        {"not a number", {pts, four, 1, 4}},       {"no counts", {pts, nullptr, 1, 4}},
        {"no points", {nullptr, three, 1, -1}},
    };
    for (const auto& c : cases) {
        ClipResult r;
        r.points.push_back({1, 1});
        EXPECT_FALSE(UnitePositiveByNoding(c.view, r)) << c.name;
        EXPECT_TRUE(r.points.empty() && r.partCounts.empty() && r.holes.empty()) << c.name;
    }
    ClipResult r;
    EXPECT_TRUE(UnitePositiveByNoding(ClipPolygonView{}, r));
    EXPECT_TRUE(r.points.empty());
}

// Many rings of a coarse integer grid: edges on one another both ways, ends on edges, many
// edges through one point. Every sampled point agrees with the winding number.
TEST(NodedUnion, CoarseGridRingsAgreeWithWindingNumbers)
{
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> coord(0, 6), count(3, 7), rings(1, 6);
    for (int k = 0; k < 300; ++k) {
        std::vector<Ring> contours(rings(rng));
        for (Ring& r : contours)
            for (int i = count(rng); i > 0; --i)
                r.push_back({static_cast<double>(coord(rng)), static_cast<double>(coord(rng))});
        const Clipped c = Unite(contours);
        const std::string label = "case " + std::to_string(k);
        ASSERT_TRUE(c.ok) << label;
        ExpectWellFormed(c, label);
        EXPECT_EQ(SampleDisagreements(contours, c, -0.5, -0.5, 6.5, 6.5, 400, k), 0) << label;
    }
}

// Random cells of a 7 x 7 grid, each its own square: cells meeting diagonally touch at a corner
// only, and enclosed gaps make holes touching their outer ring or one another at corners. Where a
// boundary passes a point twice the result has separate rings there, so no ring passes a point
// twice; every cell is covered exactly once. Each case runs twice in a row on this thread (the
// second time with the working memory the first left behind): the same rings.
TEST(NodedUnion, RingsMeetingAtCornersComeOutApart)
{
    std::mt19937 rng(23);
    std::bernoulli_distribution taken(0.55);
    int touching = 0;
    for (int k = 0; k < 300; ++k) {
        std::vector<Ring> contours;
        for (int x = 0; x < 7; ++x)
            for (int y = 0; y < 7; ++y)
                if (taken(rng))
                    contours.push_back(Ccw(x, y, x + 1, y + 1));
        const std::string label = "case " + std::to_string(k);
        const Clipped c = Unite(contours);
        ASSERT_TRUE(c.ok) << label;
        ExpectWellFormed(c, label);
        EXPECT_EQ(c.Area(), static_cast<double>(contours.size())) << label;
        std::vector<std::pair<double, double>> all;
        for (const Ring& r : c.rings) {
            std::vector<std::pair<double, double>> seen;
            for (std::size_t i = 0; i + 1 < r.size(); ++i)
                seen.emplace_back(r[i].x, r[i].y);
            all.insert(all.end(), seen.begin(), seen.end());
            std::sort(seen.begin(), seen.end());
            EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end()) << label;
        }
        std::sort(all.begin(), all.end());
        touching += std::adjacent_find(all.begin(), all.end()) != all.end();
        EXPECT_TRUE(SameRings(Unite(contours), c)) << label;
    }
    EXPECT_GT(touching, 100);  // most cases have rings meeting at a corner
}

TEST(NodedUnion, ThreadsGiveTheSameResult)
{
    std::vector<Ring> contours;
    for (int i = 0; i < 40; ++i) {
        const double a = 0.7 * i;
        contours.push_back(Ccw(3 * std::cos(a), 3 * std::sin(a), 3 * std::cos(a) + 2 + i % 3,
                               3 * std::sin(a) + 1 + i % 2));
    }
    const Clipped once = Unite(contours);
    ASSERT_TRUE(once.ok);
    std::vector<std::thread> threads;
    std::vector<int> same(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 50; ++k) {
                const Clipped c = Unite(contours);
                same[t] += c.ok && SameRings(c, once);
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(same[t], 50) << "thread " << t;
}

// Three triangles from a zone whose edges meet at narrow angles within rounding of one
// another's ends, at national-grid coordinates: a crossing computed a few units in the last
// place past an end, split there, makes the next crossing a few units further on, round after
// round, unless it is taken at the end.
TEST(NodedUnion, NarrowMeetingsNearEndsSettle)
{
    const std::vector<Ring> contours = {
        Ring{{499995.89105983672, 6400009.1433030479},
             {499995.86121678498, 6400009.1345801456},
             {499996.437, 6400007.219}},
        Ring{{499995.91772745718, 6400009.1592885042},
             {499993.67866198823, 6400007.8171184072},
             {499995.826, 6400006.773}},
        Ring{{499998.36689769168, 6400009.866972073},
             {499995.86121678498, 6400009.1345801456},
             {499997.675, 6400007.581}},
    };
    const Clipped c = Unite(contours);
    ASSERT_TRUE(c.ok);
    ExpectWellFormed(c, "narrow meetings");
    EXPECT_EQ(SampleDisagreements(contours, c, 499993.5, 6400006.5, 499998.5, 6400010.0, 4000, 9),
              0);
}

}  // namespace
