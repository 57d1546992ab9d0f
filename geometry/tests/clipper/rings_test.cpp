// Ring orientation, grouping of rings and the normalisation of polygon features.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ClipTestUtil.h"

namespace {

// A feature whose arrays come from the C heap, as the toolkit's records do.
struct HeapFeature {
    // Owned by this struct: the points and partCounts arrays come from malloc here and are
    // released with free in the destructor, so NormalizeRings may resize or replace them through
    // the C heap.
    CFeature ft;

    explicit HeapFeature(const Poly& p)
    {
        ft.type = FT_POLYGON;
        ft.id = 17;
        ft.pointCount = static_cast<int32_t>(p.points.size());
        ft.partCount = static_cast<int32_t>(p.counts.size());
        // The extra byte keeps each request above zero, so an empty polygon still asks malloc for
        // storage.
        ft.points = static_cast<CGeoPoint*>(std::malloc(p.points.size() * sizeof(CGeoPoint) + 1));
        ft.partCounts = static_cast<int32_t*>(std::malloc(p.counts.size() * sizeof(int32_t) + 1));
        std::memcpy(ft.points, p.points.data(), p.points.size() * sizeof(CGeoPoint));
        std::memcpy(ft.partCounts, p.counts.data(), p.counts.size() * sizeof(int32_t));
        // A marker box (1, 2, 3, 4), together with id 17, lets the tests check that normalising
        // leaves these fields alone.
        ft.bbox.Set(1, 2, 3, 4);
    }
    // Frees whatever arrays ft points to at destruction time, which after NormalizeRings may be
    // arrays it replaced.
    ~HeapFeature()
    {
        std::free(ft.points);
        std::free(ft.partCounts);
    }

    // Splits the flat point array by partCounts with a running offset: counts {5, 5} give rings
    // [0, 5) and [5, 10). The counts must add up to no more than the points held.
    std::vector<Ring> Rings() const
    {
        std::vector<Ring> rings;
        int at = 0;
        for (int i = 0; i < ft.partCount; ++i) {
            rings.emplace_back(ft.points + at, ft.points + at + ft.partCounts[i]);
            at += ft.partCounts[i];
        }
        return rings;
    }
};

// Signed shoelace area: positive for counter-clockwise rings, as the expected values below show.
double Area(const Ring& r)
{
    return RingSignedArea(r.data(), static_cast<int>(r.size()));
}

// Reads r[0], so the ring must not be empty. Used to tell same-area holes apart by where they lie.
double MinX(const Ring& r)
{
    double m = r[0].x;
    for (const CGeoPoint& p : r)
        m = std::min(m, p.x);
    return m;
}

// Exact, ordered comparison: the same ring starting at another vertex counts as different, so
// orientation helpers must keep the starting point.
bool SameRing(const Ring& a, const Ring& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return false;
    return true;
}

// Takes the ring by value and reverses that copy in place, leaving the caller's ring unchanged.
Ring Reversed(Ring r)
{
    ReverseRing(r.data(), static_cast<int>(r.size()));
    return r;
}

// Turn direction is -1 for counter-clockwise, 1 for clockwise and 0 without area. The open
// triangle's area 4.5 (3 × 3 / 2) shows that RingSignedArea closes an open ring itself. The
// concave ring's 10 is the 16 of the square less the notch (0,4),(2,1),(4,4): base 4 × height 3 /
// 2 = 6.
TEST(Rings, TurnsConvexityAndArea)
{
    Ring ccw{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}};
    Ring cw = Reversed(ccw);
    Ring concave{{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}, {0, 0}};
    struct Case {
        const char* name;
        Ring ring;
        int turn;
        int convexity;
        double area;
    } cases[] = {
        {"counter-clockwise square", ccw, -1, 1, 4},
        {"clockwise square", cw, 1, 1, -4},
        {"concave", concave, -1, -1, 10},
        {"collinear", Ring{{0, 0}, {1, 1}, {2, 2}}, 0, 0, 0},
        {"two points", Ring{{0, 0}, {1, 1}}, 0, 0, 0},
        {"open triangle", Ring{{0, 0}, {3, 0}, {0, 3}}, -1, 1, 4.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int n = static_cast<int>(c.ring.size());
        EXPECT_EQ(RingTurnDirection(c.ring.data(), n), c.turn);
        EXPECT_EQ(RingConvexity(c.ring.data(), n), c.convexity);
        EXPECT_DOUBLE_EQ(RingSignedArea(c.ring.data(), n), c.area);
    }
    // Edge cases: reversing a single point leaves it unchanged, and a null ring with no points has
    // no turn.
    CGeoPoint one{5, 6};
    ReverseRing(&one, 1);
    EXPECT_EQ(one.x, 5);
    EXPECT_EQ(RingTurnDirection(nullptr, 0), 0);
}

// A ring that already has the requested orientation stays vertex for vertex the same; the other
// orientation gives exactly the reversed ring, keeping the starting point.
TEST(Rings, Orientation)
{
    Ring ccw{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}};
    Ring concaveCw = Reversed(Ring{{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}, {0, 0}});
    Ring r = ccw;
    OrientCounterClockwise(r.data(), 5);
    EXPECT_TRUE(SameRing(r, ccw));
    OrientClockwise(r.data(), 5);
    EXPECT_TRUE(SameRing(r, Reversed(ccw)));
    Ring c = concaveCw;
    OrientCounterClockwise(c.data(), static_cast<int>(c.size()));
    EXPECT_GT(Area(c), 0);
    OrientClockwise(c.data(), static_cast<int>(c.size()));
    EXPECT_LT(Area(c), 0);
    // A ring without area stays as it is.
    Ring flat{{0, 0}, {1, 1}, {2, 2}, {0, 0}};
    Ring f = flat;
    OrientCounterClockwise(f.data(), 4);
    EXPECT_TRUE(SameRing(f, flat));
}

// CleanRing drops consecutive repeats and the closing duplicate and trims spikes that go out and
// come back. It returns false when nothing with area is left, and then the ring's contents are not
// checked. A spike that overshoots, (1,2)→(1,5)→(1,3), keeps only (1,2)→(1,3). A spike through the
// closing point, (3,3), is removed, and the ring then starts at (0,0).
TEST(Rings, CleanRing)
{
    struct Case {
        const char* name;
        Ring in;
        bool kept;
        Ring out;
    } cases[] = {
        {"square unchanged",
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
         true,
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {"repeated vertices",
         {{0, 0}, {0, 0}, {1, 0}, {1, 1}, {1, 1}, {1, 1}, {0, 1}, {0, 0}},
         true,
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {"spike out and back",
         {{0, 0}, {1, 0}, {3, 2}, {1, 0}, {2, 0}, {2, 2}, {0, 2}},
         true,
         {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}},
        {"spike running back past its start",
         {{0, 0}, {2, 0}, {2, 2}, {1, 2}, {1, 5}, {1, 3}, {0, 2}},
         true,
         {{0, 0}, {2, 0}, {2, 2}, {1, 2}, {1, 3}, {0, 2}}},
        {"spike over the closing point",
         {{3, 3}, {0, 0}, {2, 0}, {2, 2}},
         true,
         {{0, 0}, {2, 0}, {2, 2}}},
        {"spike on a spike",
         {{0, 0}, {2, 0}, {2, 1}, {5, 1}, {6, 1}, {5, 1}, {2, 1}, {2, 2}, {0, 2}},
         true,
         {{0, 0}, {2, 0}, {2, 1}, {2, 2}, {0, 2}}},
        {"four copies of one point", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, false, {}},
        {"there and back", {{0, 0}, {1, 1}, {2, 2}, {1, 1}}, false, {}},
        {"two points", {{0, 0}, {1, 0}}, false, {}},
        // Touching itself at (1,1) is kept: the vertex is there twice, not consecutively.
        {"touching at a vertex",
         {{0, 0}, {1, 1}, {2, 0}, {2, 2}, {1, 1}, {0, 2}},
         true,
         {{0, 0}, {1, 1}, {2, 0}, {2, 2}, {1, 1}, {0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ring r = c.in;
        ASSERT_EQ(CleanRing(r), c.kept);
        if (!c.kept)
            continue;
        ASSERT_EQ(r.size(), c.out.size());
        for (std::size_t i = 0; i < r.size(); ++i) {
            EXPECT_EQ(r[i].x, c.out[i].x) << i;
            EXPECT_EQ(r[i].y, c.out[i].y) << i;
        }
    }
}

// Read the two arrays position by position. Each slot pairs an outer ring with one of its holes,
// or with -1 when it has none, and unused slots are -1. "hole, outer, hole" gives the pairs (1, 0)
// and (1, 2). A ring inside two others counts as outer again, as ring 2 in both the island and the
// overlapping cases shows.
TEST(Rings, GroupRings)
{
    struct Case {
        const char* name;
        Poly poly;
        std::vector<int> outers;
        std::vector<int> holes;
    } cases[] = {
        {"hole, outer, hole",
         Poly{Rect(1, 1, 2, 2), Rect(0, 0, 10, 10), Rect(5, 5, 6, 6)},
         {1, 1, -1},
         {0, 2, -1}},
        {"island in a hole",
         Poly{Rect(0, 0, 10, 10), Rect(1, 1, 9, 9), Rect(2, 2, 8, 8)},
         {0, 2, -1},
         {1, -1, -1}},
        {"hole in an island",
         Poly{Rect(3, 3, 7, 7), Rect(0, 0, 10, 10), Rect(1, 1, 9, 9), Rect(2, 2, 8, 8)},
         {1, 3, -1, -1},
         {2, 0, -1, -1}},
        {"two disjoint outers", Poly{Rect(5, 5, 6, 6), Rect(0, 0, 1, 1)}, {0, 1}, {-1, -1}},
        {"overlapping outers with a ring in both",
         Poly{Rect(0, 0, 4, 4), Rect(2, 2, 6, 6), Rect(3, 3, 3.5, 3.5)},
         {0, 1, 2},
         {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int n = static_cast<int>(c.poly.counts.size());
        // Prefilled with 99 so the test shows that GroupRings writes every slot, padding included.
        std::vector<int> outers(n, 99), holes(n, 99);
        ASSERT_TRUE(
            GroupRings(c.poly.points.data(), c.poly.counts.data(), n, outers.data(), holes.data()));
        EXPECT_EQ(outers, c.outers);
        EXPECT_EQ(holes, c.holes);
    }
    // Without a hole list nothing happens.
    Poly p{Rect(0, 0, 1, 1)};
    // With no hole list, GroupRings returns before writing anything, so the 42 survives.
    int outers[1] = {42};
    GroupRings(p.points.data(), p.counts.data(), 1, outers, nullptr);
    EXPECT_EQ(outers[0], 42);
}

TEST(Rings, NormalizeClockwiseSquare)
{
    Ring cw{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
    HeapFeature f(Poly{cw});
    // With second argument 0 the rings are only reoriented and reordered; the clockwise square
    // comes back as its exact reverse.
    ASSERT_TRUE(NormalizeRings(&f.ft, 0));
    ASSERT_EQ(f.ft.partCount, 1);
    EXPECT_TRUE(SameRing(f.Rings()[0], Reversed(cw)));
    // Box, type, identifier are not touched.
    EXPECT_EQ(f.ft.bbox[0], 1);
    EXPECT_EQ(f.ft.id, 17);
    EXPECT_EQ(f.ft.type, FT_POLYGON);
}

TEST(Rings, NormalizeOrdersHolesAfterTheirOuterRing)
{
    // Holes given counter-clockwise, the outer ring clockwise, in the order hole, outer, hole.
    HeapFeature f(Poly{Rect(1, 1, 2, 2), Reversed(Rect(0, 0, 10, 10)), Rect(5, 5, 6, 6)});
    // Output order is the outer ring first, counter-clockwise (area 100), then its holes,
    // clockwise (area -1 each), in their input order.
    ASSERT_TRUE(NormalizeRings(&f.ft, 0));
    std::vector<Ring> rings = f.Rings();
    ASSERT_EQ(rings.size(), 3u);
    EXPECT_GT(Area(rings[0]), 0);
    EXPECT_DOUBLE_EQ(Area(rings[0]), 100);
    EXPECT_DOUBLE_EQ(Area(rings[1]), -1);
    EXPECT_EQ(MinX(rings[1]), 1);  // the first hole keeps its place before the second
    EXPECT_DOUBLE_EQ(Area(rings[2]), -1);
    EXPECT_EQ(MinX(rings[2]), 5);

    // An island inside the hole comes after the first group as an outer ring of its own.
    HeapFeature g(Poly{Rect(0, 0, 10, 10), Rect(1, 1, 9, 9), Rect(2, 2, 8, 8)});
    // Nesting by depth: the 8 × 8 ring is a hole (-64), and the 6 × 6 island inside it is a new
    // outer ring (36) after the first group.
    ASSERT_TRUE(NormalizeRings(&g.ft, 0));
    rings = g.Rings();
    ASSERT_EQ(rings.size(), 3u);
    EXPECT_DOUBLE_EQ(Area(rings[0]), 100);
    EXPECT_DOUBLE_EQ(Area(rings[1]), -64);
    EXPECT_DOUBLE_EQ(Area(rings[2]), 36);
}

TEST(Rings, NormalizeWithSelfClip)
{
    // A figure eight becomes one counter-clockwise ring through the crossing point twice.
    HeapFeature eight(Poly{Ring{{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}}});
    // With second argument 1 the rings are clipped: the eight's two unit-area triangles become one
    // ring of 6 vertices plus the closing point, touching itself at (1,1).
    ASSERT_TRUE(NormalizeRings(&eight.ft, 1));
    std::vector<Ring> rings = eight.Rings();
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].size(), 7u);
    EXPECT_DOUBLE_EQ(Area(rings[0]), 2);
    int atCrossing = 0;
    for (std::size_t i = 0; i + 1 < rings[0].size(); ++i)
        atCrossing += rings[0][i].x == 1 && rings[0][i].y == 1;
    EXPECT_EQ(atCrossing, 2);

    // An empty interior leaves no parts and no points.
    HeapFeature twice(Poly{Rect(0, 0, 1, 1), Rect(0, 0, 1, 1)});
    // Two copies of one square cover each point twice, and that cover counts as outside here, so
    // nothing is left.
    ASSERT_TRUE(NormalizeRings(&twice.ft, 1));
    EXPECT_EQ(twice.ft.partCount, 0);
    EXPECT_EQ(twice.ft.pointCount, 0);

    // Overlapping rings: the interior has more rings than the input; the arrays grow.
    HeapFeature overlap(Poly{Rect(0, 0, 2, 2), Rect(1, 1, 3, 3)});
    ASSERT_TRUE(NormalizeRings(&overlap.ft, 1));
    rings = overlap.Rings();
    double total = 0;
    for (const Ring& r : rings) {
        EXPECT_GT(Area(r), 0);
        total += Area(r);
    }
    // Total 6, not the union's 7: the unit square covered by both rings is left out, which splits
    // the result into several rings.
    EXPECT_DOUBLE_EQ(total, 6);

    // A ring with a hole keeps it, now clockwise after its outer ring.
    HeapFeature holed(Poly{Rect(1, 1, 3, 3), Rect(0, 0, 4, 4)});
    ASSERT_TRUE(NormalizeRings(&holed.ft, 1));
    rings = holed.Rings();
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_DOUBLE_EQ(Area(rings[0]), 16);
    EXPECT_DOUBLE_EQ(Area(rings[1]), -4);

    // A null feature is accepted and reported as success.
    EXPECT_TRUE(NormalizeRings(nullptr, 1));
}

}  // namespace
