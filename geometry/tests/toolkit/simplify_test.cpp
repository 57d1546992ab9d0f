// Line simplification.
#include <pthread.h>

#include "ToolkitTestUtil.h"
#include "geometry/PolySimplifier.h"

using namespace tt;

TEST(Simplify, Table)
{
    CGeoToolkit& g = Tools();
    Pts straight;
    for (int i = 0; i < 100; ++i)
        straight.push_back({i * 1.0, i * 0.5});
    struct Case {
        Pts line;
        double tol;
        Pts want;
    } cases[] = {
        {straight, 0.001, {{0, 0}, {99, 49.5}}},
        {{{0, 0}, {0, 0}, {5, 0}, {10, 0}, {10, 5}}, 0, {{0, 0}, {10, 0}, {10, 5}}},
        {{{0, 0}, {5, 1}, {10, 0}}, 1, {{0, 0}, {10, 0}}},  // exactly at the tolerance: dropped
        {{{0, 0}, {5, 1.001}, {10, 0}}, 1, {{0, 0}, {5, 1.001}, {10, 0}}},
        {{{0, 0}, {5, 1.001}, {10, 0}}, -1, {{0, 0}, {5, 1.001}, {10, 0}}},  // |tolerance|
        {{{0, 0}, {1, 0}}, 5, {{0, 0}, {1, 0}}},
        {{{0, 0}, {1, 0}, {2, 0}, {2, 0.5}}, 1, {{0, 0}, {2, 0.5}}},  // the last point always stays
    };
    for (const Case& c : cases) {
        Ft f = Line(c.line);
        Ft r(g.Simplify(f.get(), c.tol));
        ASSERT_TRUE(r);
        EXPECT_TRUE(SamePoints(AllPoints(r.get()), c.want));
    }
}

TEST(Simplify, RecordFields)
{
    CGeoToolkit& g = Tools();
    Ft tiny = Poly({Square(100, 100, 0.1)});
    tiny->label = strdup("x");
    tiny->id = 5;
    Ft r(g.Simplify(tiny.get(), 1));
    ASSERT_TRUE(r);
    EXPECT_TRUE(SamePoints(AllPoints(r.get()), {{100, 100}, {100, 100}}));
    EXPECT_EQ(r->id, -1);
    EXPECT_STREQ(r->label, "x");
    EXPECT_EQ(r->bbox.r[2], 100);

    Ft pt(g.CreatePoint(1, 2));
    Ft p(g.Simplify(pt.get(), 10));
    EXPECT_EQ(p->type, FT_POINT);
    Pts mp{{0, 0}, {0.1, 0}, {0.2, 0}};
    Ft multi(g.CreateMultiPoint(mp.data(), 3));
    Ft m(g.Simplify(multi.get(), 10));
    EXPECT_TRUE(SamePoints(AllPoints(m.get()), mp));
    Ft empty = Make(FT_LINE, {{}});
    EXPECT_EQ(g.Simplify(empty.get(), 1), nullptr);
    EXPECT_EQ(g.Simplify(nullptr, 1), nullptr);
}

namespace {

struct ZigzagRun {
    int n = 0;
    int kept = -1;
};

void* RunZigzag(void* arg)
{
    auto* run = static_cast<ZigzagRun*>(arg);
    // A zigzag of growing amplitude: every split of Douglas-Peucker peels off one point, so a
    // recursive form goes one level deeper per point.
    std::vector<CSimplifyPoint> in(static_cast<size_t>(run->n)), out(static_cast<size_t>(run->n));
    for (int i = 0; i < run->n; ++i)
        in[static_cast<size_t>(i)].Set(i, (i % 2) ? i : -i, 0.0);
    run->kept = SimplifyPolyline(0.1, in.data(), run->n, out.data());
    return nullptr;
}

}  // namespace

TEST(Simplify, LongLinesDoNotExhaustTheStack)
{
    // On a thread with a small stack, a line far longer than that stack allows levels of a
    // recursive Douglas-Peucker.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    ZigzagRun run;
    run.n = 20000;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, RunZigzag, &run), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(run.kept, run.n);
}
