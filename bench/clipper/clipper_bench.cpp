// The clipper, GEOS and Clipper 6 on the same inputs in one run:
//  - two noisy, wavy rings of 1k, 10k and 100k vertices each (national-grid coordinates),
//    clipped with each of the four operations;
//  - the union of 1000 circles of 64 vertices: ours in one balanced pass (UnitePolygonViews, as
//    the toolkit's list union does), as a tree of pairwise clips, and one circle after the other
//    into a running result (the order the list union used to take, kept to show its cost),
//    GEOS's cascaded unary union, Clipper 6's single union of all circles.
//  - the union of 2000 and of 20 000 small overlapping polygons (stars of 6 to 30 vertices, at
//    the same density): ours in one balanced pass (UnitePolygonViews), GEOS's unary union,
//    Clipper 6's single union; for 2000 also ours one after the other;
//  - a star-shaped ring of 100 000 vertices (thousands of edges cross every scanline) and a
//    smooth wavy ring of 1 000 000 vertices, each intersected with a box that cuts through it;
//  - star-shaped rings of 100 000 and 1 000 000 vertices and a comb of 1 000 000 vertices
//    (500 000 teeth of random heights on one straight back) intersected with a box that holds
//    them wholly (nothing to cut away: every edge is swept; a scanline through the comb's foot
//    crosses every tooth). GEOS and Clipper 6 take tens of minutes on the large star (ours only
//    there), Clipper 6 as long on the comb.
//  - the union by positive winding number (noding) against Clipper 6's union under its positive
//    fill rule: the pieces of a zone round lines of 100 and 1000 vertices, self-crossing random
//    rings, and the 2000 small polygons as one set of contours.
// After the run a table gives, per case, our time divided by GEOS's and by Clipper 6's, and for
// the new cases our area's relative difference from GEOS's.
// Clipper 6 gets its fastest form: coordinates relative to the inputs' centre in millimetres.
#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ClipPeers.h"
#include "clipper/ClipPolygons.h"
#include "clipper/NodedUnion.h"
#include "clipper/UnitePolygons.h"

namespace {

using peers::Ring;

constexpr double kCx = 550000.0, kCy = 6500000.0;  // centre of the inputs in the national grid

// A closed ring of n vertices around (cx, cy): a circle with slow waves and fine noise, like a
// digitised parcel boundary.
Ring NoisyRing(int n, double cx, double cy, double radius, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    Ring r;
    r.reserve(n + 1);
    for (int i = 0; i < n; ++i) {
        double t = 2 * std::numbers::pi * i / n;
        double rr = radius * (1 + 0.06 * std::sin(7 * t + seed) + 0.02 * std::sin(31 * t) +
                              0.002 * noise(rng));
        r.push_back({cx + rr * std::cos(t), cy + rr * std::sin(t)});
    }
    r.push_back(r.front());
    return r;
}

Ring Circle(double cx, double cy, double radius, int n)
{
    Ring r;
    for (int i = 0; i < n; ++i) {
        double t = 2 * std::numbers::pi * i / n;
        r.push_back({cx + radius * std::cos(t), cy + radius * std::sin(t)});
    }
    r.push_back(r.front());
    return r;
}

struct Poly {
    std::vector<CGeoPoint> points;
    std::vector<int> counts;
    explicit Poly(const std::vector<Ring>& rings)
    {
        for (const Ring& r : rings) {
            points.insert(points.end(), r.begin(), r.end());
            counts.push_back(static_cast<int>(r.size()));
        }
    }
    static Poly From(const ClipResult& r)
    {
        Poly p(std::vector<Ring>{});
        p.points = r.points;
        p.counts = r.partCounts;
        return p;
    }
    ClipPolygonView View() const
    {
        return ClipPolygonView{points.data(), counts.data(), static_cast<int>(counts.size()),
                               static_cast<int>(points.size())};
    }
};

ClipperLib::Paths ToMillimetrePaths(const std::vector<Ring>& rings)
{
    ClipperLib::Paths paths;
    for (const Ring& r : rings) {
        ClipperLib::Path p;
        for (std::size_t i = 0; i + 1 < r.size(); ++i)
            p.emplace_back(std::llround((r[i].x - kCx) * 1000.0),
                           std::llround((r[i].y - kCy) * 1000.0));
        paths.push_back(std::move(p));
    }
    return paths;
}

const char* kOpNames[] = {"difference", "intersection", "xor", "union"};

// ----- two rings ---------------------------------------------------------------------------

struct PairInput {
    Ring a, b;
    Poly pa, pb;
    ClipperLib::Paths ca, cb;
    explicit PairInput(int n)
        : a(NoisyRing(n, kCx, kCy, 1000, 1)), b(NoisyRing(n, kCx + 300, kCy + 200, 900, 2)),
          pa(std::vector<Ring>{a}), pb(std::vector<Ring>{b}), ca(ToMillimetrePaths({a})),
          cb(ToMillimetrePaths({b}))
    {
    }
};

PairInput& Pair(int n)
{
    static std::map<int, PairInput*> inputs;
    auto it = inputs.find(n);
    if (it == inputs.end())
        it = inputs.emplace(n, new PairInput(n)).first;
    return *it->second;
}

void BM_Ours(benchmark::State& state)
{
    const int op = static_cast<int>(state.range(0));
    PairInput& in = Pair(static_cast<int>(state.range(1)));
    std::size_t out = 0;
    for (auto _ : state) {
        ClipResult r;
        ClipPolygonViews(op, in.pa.View(), in.pb.View(), r);
        out = r.points.size();
        benchmark::DoNotOptimize(r.points.data());
    }
    state.counters["out_vertices"] = static_cast<double>(out);
}

void BM_Geos(benchmark::State& state)
{
    const int op = static_cast<int>(state.range(0));
    PairInput& in = Pair(static_cast<int>(state.range(1)));
    peers::Geos geos;
    GEOSGeometry* ga = geos.Polygon(in.a);
    GEOSGeometry* gb = geos.Polygon(in.b);
    for (auto _ : state) {
        GEOSGeometry* r = geos.Op(op, ga, gb);
        benchmark::DoNotOptimize(r);
        geos.Free(r);
    }
    geos.Free(ga);
    geos.Free(gb);
}

void BM_Clipper6(benchmark::State& state)
{
    const int op = static_cast<int>(state.range(0));
    PairInput& in = Pair(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        ClipperLib::Clipper c;
        c.AddPaths(in.ca, ClipperLib::ptSubject, true);
        c.AddPaths(in.cb, ClipperLib::ptClip, true);
        ClipperLib::Paths out;
        c.Execute(peers::ClipperType(op), out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        benchmark::DoNotOptimize(out.data());
    }
}

void PairArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"op", "vertices"});
    for (int n : {1000, 10000, 100000})
        for (int op = 0; op < 4; ++op)
            b->Args({op, n});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Ours)->Apply(PairArgs);
BENCHMARK(BM_Geos)->Apply(PairArgs);
BENCHMARK(BM_Clipper6)->Apply(PairArgs);

// ----- union of 1000 circles -----------------------------------------------------------------

const std::vector<Ring>& Circles()
{
    static std::vector<Ring> circles = [] {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> pos(-1000, 1000), rad(20, 60);
        std::vector<Ring> c;
        for (int i = 0; i < 1000; ++i)
            c.push_back(Circle(kCx + pos(rng), kCy + pos(rng), rad(rng), 64));
        return c;
    }();
    return circles;
}

void BM_CirclesOursRunning(benchmark::State& state)
{
    const std::vector<Ring>& circles = Circles();
    std::size_t out = 0;
    for (auto _ : state) {
        Poly running(std::vector<Ring>{circles[0]});
        for (std::size_t i = 1; i < circles.size(); ++i) {
            Poly next(std::vector<Ring>{circles[i]});
            ClipResult r;
            ClipPolygonViews(CLIP_UNION, running.View(), next.View(), r);
            running = Poly::From(r);
        }
        out = running.points.size();
    }
    state.counters["out_vertices"] = static_cast<double>(out);
}

void BM_CirclesOursTree(benchmark::State& state)
{
    const std::vector<Ring>& circles = Circles();
    std::size_t out = 0;
    for (auto _ : state) {
        std::vector<Poly> level;
        for (const Ring& c : circles)
            level.emplace_back(std::vector<Ring>{c});
        while (level.size() > 1) {
            std::vector<Poly> next;
            for (std::size_t i = 0; i + 1 < level.size(); i += 2) {
                ClipResult r;
                ClipPolygonViews(CLIP_UNION, level[i].View(), level[i + 1].View(), r);
                next.push_back(Poly::From(r));
            }
            if (level.size() % 2)
                next.push_back(level.back());
            level.swap(next);
        }
        out = level[0].points.size();
    }
    state.counters["out_vertices"] = static_cast<double>(out);
}

// Times the union of single-ring polygons in one balanced pass, as the toolkit's list union
// does, and hands back the last result.
ClipResult TimeBalancedUnion(benchmark::State& state, const std::vector<Ring>& rings)
{
    std::vector<Poly> polys;
    for (const Ring& ring : rings)
        polys.emplace_back(std::vector<Ring>{ring});
    std::vector<ClipPolygonView> views;
    for (const Poly& p : polys)
        views.push_back(p.View());
    ClipResult r;
    for (auto _ : state) {
        UnitePolygonViews(views, r);
        benchmark::DoNotOptimize(r.points.data());
    }
    return r;
}

void BM_CirclesOursBalanced(benchmark::State& state)
{
    const ClipResult r = TimeBalancedUnion(state, Circles());
    state.counters["out_vertices"] = static_cast<double>(r.points.size());
}

void BM_CirclesGeos(benchmark::State& state)
{
    peers::Geos geos;
    std::vector<GEOSGeometry*> polys;
    for (const Ring& c : Circles())
        polys.push_back(geos.Polygon(c));
    GEOSGeometry* all = GEOSGeom_createCollection_r(
        geos.Handle(), GEOS_GEOMETRYCOLLECTION, polys.data(), static_cast<unsigned>(polys.size()));
    for (auto _ : state) {
        GEOSGeometry* u = GEOSUnaryUnion_r(geos.Handle(), all);
        benchmark::DoNotOptimize(u);
        geos.Free(u);
    }
    geos.Free(all);
}

void BM_CirclesClipper6(benchmark::State& state)
{
    ClipperLib::Paths all = ToMillimetrePaths(Circles());
    for (auto _ : state) {
        ClipperLib::Clipper c;
        c.AddPaths(all, ClipperLib::ptSubject, true);
        ClipperLib::Paths out;
        c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(BM_CirclesOursRunning)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CirclesOursTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CirclesOursBalanced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CirclesGeos)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CirclesClipper6)->Unit(benchmark::kMillisecond);

// ----- union of many small polygons ----------------------------------------------------------

// Areas of the results, by benchmark name, for the comparison printed after the run.
std::map<std::string, double>& Areas()
{
    static std::map<std::string, double> areas;
    return areas;
}

double ResultArea(const ClipResult& r)
{
    double a = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < r.partCounts.size(); ++i) {
        double s = 0;
        for (int k = 0; k + 1 < r.partCounts[i]; ++k) {
            const CGeoPoint& p = r.points[at + k];
            const CGeoPoint& q = r.points[at + k + 1];
            s += (p.x - kCx) * (q.y - kCy) - (q.x - kCx) * (p.y - kCy);
        }
        a += std::fabs(s / 2) * (r.holes[i] ? -1 : 1);
        at += r.partCounts[i];
    }
    return a;
}

// A ring of n vertices at evenly spread angles round (cx, cy), each at a random distance between
// rmin and rmax.
Ring StarRing(std::mt19937& rng, double cx, double cy, double rmin, double rmax, int n)
{
    std::uniform_real_distribution<double> u(0, 1);
    Ring r;
    r.reserve(n + 1);
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        const double rr = rmin + (rmax - rmin) * u(rng);
        r.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
    }
    r.push_back(r.front());
    return r;
}

// n small stars (radius 20 to 60) spread over a square that grows with n, a thousand per
// 2 km by 2 km.
const std::vector<Ring>& SmallPolygons(int n)
{
    static std::map<int, std::vector<Ring>> sets;
    auto it = sets.find(n);
    if (it == sets.end()) {
        std::mt19937 rng(23);
        const double half = 1000.0 * std::sqrt(n / 1000.0);
        std::uniform_real_distribution<double> pos(-half, half), rad(20, 60);
        std::uniform_int_distribution<int> count(6, 30);
        std::vector<Ring> rings;
        for (int i = 0; i < n; ++i) {
            const double r = rad(rng);
            rings.push_back(StarRing(rng, kCx + pos(rng), kCy + pos(rng), 0.4 * r, r, count(rng)));
        }
        it = sets.emplace(n, std::move(rings)).first;
    }
    return it->second;
}

void BM_ManyOursBalanced(benchmark::State& state)
{
    const ClipResult r = TimeBalancedUnion(state, SmallPolygons(static_cast<int>(state.range(0))));
    Areas()["many balanced " + std::to_string(state.range(0))] = ResultArea(r);
}

void BM_ManyOursRunning(benchmark::State& state)
{
    const std::vector<Ring>& rings = SmallPolygons(static_cast<int>(state.range(0)));
    ClipResult last;
    for (auto _ : state) {
        Poly running(std::vector<Ring>{rings[0]});
        for (std::size_t i = 1; i < rings.size(); ++i) {
            Poly next(std::vector<Ring>{rings[i]});
            ClipPolygonViews(CLIP_UNION, running.View(), next.View(), last);
            running = Poly::From(last);
        }
    }
    Areas()["many running " + std::to_string(state.range(0))] = ResultArea(last);
}

void BM_ManyGeos(benchmark::State& state)
{
    peers::Geos geos;
    std::vector<GEOSGeometry*> polys;
    for (const Ring& r : SmallPolygons(static_cast<int>(state.range(0))))
        polys.push_back(geos.Polygon(r));
    GEOSGeometry* all = GEOSGeom_createCollection_r(
        geos.Handle(), GEOS_GEOMETRYCOLLECTION, polys.data(), static_cast<unsigned>(polys.size()));
    double area = 0;
    for (auto _ : state) {
        GEOSGeometry* u = GEOSUnaryUnion_r(geos.Handle(), all);
        benchmark::DoNotOptimize(u);
        area = geos.Area(u);
        geos.Free(u);
    }
    Areas()["many geos " + std::to_string(state.range(0))] = area;
    geos.Free(all);
}

void BM_ManyClipper6(benchmark::State& state)
{
    ClipperLib::Paths all = ToMillimetrePaths(SmallPolygons(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        ClipperLib::Clipper c;
        c.AddPaths(all, ClipperLib::ptSubject, true);
        ClipperLib::Paths out;
        c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(BM_ManyOursBalanced)
    ->ArgName("polygons")
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyOursRunning)
    ->ArgName("polygons")
    ->Arg(2000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyGeos)->ArgName("polygons")->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyClipper6)
    ->ArgName("polygons")
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);

// ----- large polygons cut by a box -------------------------------------------------------------

// Case 0: a star of 100 000 vertices between 500 and 1000 m from its centre, cut by a box over
// its middle; case 1: a smooth wavy ring of 1 000 000 vertices of radius about 1000 m, cut by a
// box across its boundary; cases 2 and 3: stars of 100 000 and 1 000 000 vertices inside a box
// that holds them wholly; case 4: a comb of 1 000 000 vertices inside a box.
struct LargeInput {
    Ring ring;
    Ring box;
};

Ring Box(double x1, double y1, double x2, double y2)
{
    return Ring{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
}

// Teeth of random heights (1 to 1000 m) 2 m apart on a straight back, n vertices in all.
Ring CombRing(std::mt19937& rng, int n)
{
    std::uniform_real_distribution<double> u(1, 1000);
    Ring r;
    r.reserve(n + 1);
    const int teeth = n / 2 - 1;
    const double x0 = kCx - teeth, y0 = kCy - 500;
    for (int i = 0; i < teeth; ++i) {
        r.push_back({x0 + 2.0 * i, y0});
        r.push_back({x0 + 2.0 * i + 1, y0 + u(rng)});
    }
    r.push_back({x0 + 2.0 * teeth, y0});
    r.push_back({x0 + 2.0 * teeth, y0 - 10});
    r.push_back({x0, y0 - 10});
    r.push_back(r.front());
    return r;
}

Ring WavyRing(int n, double radius)
{
    Ring r;
    r.reserve(n + 1);
    for (int i = 0; i < n; ++i) {
        const double t = 2 * std::numbers::pi * i / n;
        const double rr = radius * (1 + 0.06 * std::sin(7 * t) + 0.02 * std::sin(31 * t));
        r.push_back({kCx + rr * std::cos(t), kCy + rr * std::sin(t)});
    }
    r.push_back(r.front());
    return r;
}

const LargeInput& Large(int which)
{
    static std::map<int, LargeInput> inputs;
    auto it = inputs.find(which);
    if (it == inputs.end()) {
        std::mt19937 rng(11);
        LargeInput in;
        if (which == 0) {
            in.ring = StarRing(rng, kCx, kCy, 500, 1000, 100000);
            in.box = Box(kCx - 600, kCy - 500, kCx + 300, kCy + 700);
        } else if (which == 1) {
            in.ring = WavyRing(1000000, 1000);
            in.box = Box(kCx - 1300, kCy - 500, kCx - 500, kCy + 700);
        } else if (which < 4) {
            in.ring = StarRing(rng, kCx, kCy, 500, 1000, which == 2 ? 100000 : 1000000);
            in.box = Box(kCx - 1100, kCy - 1050, kCx + 1050, kCy + 1100);
        } else {
            in.ring = CombRing(rng, 1000000);
            in.box = Box(kCx - 600000, kCy - 600, kCx + 600000, kCy + 600);
        }
        it = inputs.emplace(which, std::move(in)).first;
    }
    return it->second;
}

void BM_LargeOurs(benchmark::State& state)
{
    const LargeInput& in = Large(static_cast<int>(state.range(0)));
    Poly a(std::vector<Ring>{in.ring}), b(std::vector<Ring>{in.box});
    ClipResult r;
    for (auto _ : state) {
        ClipPolygonViews(CLIP_INTERSECTION, a.View(), b.View(), r);
        benchmark::DoNotOptimize(r.points.data());
    }
    Areas()["large ours " + std::to_string(state.range(0))] = ResultArea(r);
}

void BM_LargeGeos(benchmark::State& state)
{
    const LargeInput& in = Large(static_cast<int>(state.range(0)));
    peers::Geos geos;
    GEOSGeometry* ga = geos.Polygon(in.ring);
    GEOSGeometry* gb = geos.Polygon(in.box);
    double area = 0;
    for (auto _ : state) {
        GEOSGeometry* r = geos.Op(CLIP_INTERSECTION, ga, gb);
        benchmark::DoNotOptimize(r);
        area = geos.Area(r);
        geos.Free(r);
    }
    Areas()["large geos " + std::to_string(state.range(0))] = area;
    geos.Free(ga);
    geos.Free(gb);
}

void BM_LargeClipper6(benchmark::State& state)
{
    const LargeInput& in = Large(static_cast<int>(state.range(0)));
    ClipperLib::Paths a = ToMillimetrePaths({in.ring}), b = ToMillimetrePaths({in.box});
    for (auto _ : state) {
        ClipperLib::Clipper c;
        c.AddPaths(a, ClipperLib::ptSubject, true);
        c.AddPaths(b, ClipperLib::ptClip, true);
        ClipperLib::Paths out;
        c.Execute(ClipperLib::ctIntersection, out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        benchmark::DoNotOptimize(out.data());
    }
}

// The star takes GEOS and Clipper 6 tens of seconds: one run each.
BENCHMARK(BM_LargeOurs)->ArgName("case")->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeGeos)->ArgName("case")->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeClipper6)->ArgName("case")->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeOurs)->ArgName("case")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeGeos)->ArgName("case")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeClipper6)->ArgName("case")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeOurs)->ArgName("case")->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeGeos)->ArgName("case")->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeClipper6)->ArgName("case")->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeOurs)->ArgName("case")->Arg(3)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeOurs)->ArgName("case")->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeGeos)->ArgName("case")->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);

// ----- union by positive winding number ------------------------------------------------------

// A random line of n vertices, steps of 0.2r to 3.2r, turns up to 86 degrees either way.
std::vector<CGeoPoint> RandomLine(std::mt19937& rng, int n, double r)
{
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<CGeoPoint> line{{kCx, kCy}};
    double heading = 0;
    for (int i = 1; i < n; ++i) {
        heading += (u(rng) - 0.5) * 3;
        const double step = r * (0.2 + 3 * u(rng));
        line.push_back(
            {line.back().x + step * std::cos(heading), line.back().y + step * std::sin(heading)});
    }
    return line;
}

// One closed curve round the line at distance r whose positive winding number is the zone: out
// along the right side, a half circle round the end, back along the left side, a half circle
// round the start; at each turn a round join of 15-degree steps on the outer side and a path
// through the line's vertex on the inner side (counter-clockwise overall).
Ring ZoneCurve(const std::vector<CGeoPoint>& line, double r)
{
    Ring curve;
    auto arc = [&](const CGeoPoint& c, double from, double to) {  // counter-clockwise
        while (to < from)
            to += 2 * std::numbers::pi;
        const double step = std::numbers::pi / 12;
        for (double a = from; a < to; a += step)
            curve.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
        curve.push_back({c.x + r * std::cos(to), c.y + r * std::sin(to)});
    };
    for (int side = 0; side < 2; ++side) {
        std::vector<CGeoPoint> l = line;
        if (side == 1)
            std::reverse(l.begin(), l.end());
        for (std::size_t i = 0; i + 1 < l.size(); ++i) {
            const double h = std::atan2(l[i + 1].y - l[i].y, l[i + 1].x - l[i].x);
            const double right = h - std::numbers::pi / 2;
            if (i > 0) {
                const double hp = std::atan2(l[i].y - l[i - 1].y, l[i].x - l[i - 1].x);
                const double turn = std::remainder(h - hp, 2 * std::numbers::pi);
                if (turn > 0)  // turning left: the right side is the outer side
                    arc(l[i], hp - std::numbers::pi / 2, right);
                else
                    curve.push_back(l[i]);
            }
            curve.push_back({l[i].x + r * std::cos(right), l[i].y + r * std::sin(right)});
            curve.push_back({l[i + 1].x + r * std::cos(right), l[i + 1].y + r * std::sin(right)});
            if (i + 2 == l.size())
                arc(l[i + 1], right, right + std::numbers::pi);
        }
    }
    curve.push_back(curve.front());
    return curve;
}

// Case 0 and 1: the pieces whose positive union is the zone of 20 m round a random line of 100
// and of 1000 vertices (a rectangle per segment, a 24-gon round each vertex, a triangle through
// each inner vertex, all counter-clockwise); case 2: four self-crossing rings of 250 random
// vertices each in a square of 1 km (tens of thousands of crossings, windings of either sign);
// case 3: the 2000 small polygons above as one set of contours; cases 4 and 5: one curve round a
// line of 100 and of 1000 vertices (ZoneCurve), as the buffer builds it.
const std::vector<Ring>& WindingInput(int which)
{
    static std::map<int, std::vector<Ring>> inputs;
    auto it = inputs.find(which);
    if (it != inputs.end())
        return it->second;
    std::mt19937 rng(31 + which);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<Ring> c;
    if (which >= 4) {
        c.push_back(ZoneCurve(RandomLine(rng, which == 4 ? 100 : 1000, 20), 20));
    } else if (which < 2) {
        const int n = which == 0 ? 100 : 1000;
        const double r = 20;
        std::vector<CGeoPoint> line{{kCx, kCy}};
        double heading = 0;
        for (int i = 1; i < n; ++i) {
            heading += (u(rng) - 0.5) * 3;
            const double step = r * (0.2 + 3 * u(rng));
            line.push_back({line.back().x + step * std::cos(heading),
                            line.back().y + step * std::sin(heading)});
        }
        for (int i = 0; i < n; ++i) {
            Ring round = Circle(line[i].x, line[i].y, r, 24);
            c.push_back(round);
            if (i + 1 == n)
                break;
            const CGeoPoint a = line[i], b = line[i + 1];
            const double l = std::hypot(b.x - a.x, b.y - a.y);
            const double nx = -(b.y - a.y) / l * r, ny = (b.x - a.x) / l * r;
            c.push_back(Ring{{a.x - nx, a.y - ny},
                             {b.x - nx, b.y - ny},
                             {b.x + nx, b.y + ny},
                             {a.x + nx, a.y + ny},
                             {a.x - nx, a.y - ny}});
            if (i > 0)
                c.push_back(Ring{a, {a.x + nx, a.y + ny}, {a.x - ny, a.y + nx}, a});
        }
    } else if (which == 2) {
        for (int k = 0; k < 4; ++k) {
            Ring ring;
            for (int i = 0; i < 250; ++i)
                ring.push_back({kCx + 1000 * u(rng), kCy + 1000 * u(rng)});
            ring.push_back(ring.front());
            c.push_back(ring);
        }
    } else {
        c = SmallPolygons(2000);
    }
    return inputs.emplace(which, std::move(c)).first->second;
}

void BM_PositiveOurs(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    Poly in(WindingInput(which));
    ClipResult r;
    bool ok = false;
    for (auto _ : state) {
        ok = UnitePositiveByNoding(in.View(), r);
        benchmark::DoNotOptimize(r.points.data());
    }
    Areas()["positive ours " + std::to_string(which)] = ok ? ResultArea(r) : -1.0;
}

void BM_PositiveClipper6(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    const ClipperLib::Paths all = ToMillimetrePaths(WindingInput(which));
    for (auto _ : state) {
        ClipperLib::Clipper c;
        c.AddPaths(all, ClipperLib::ptSubject, true);
        ClipperLib::Paths out;
        c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftPositive, ClipperLib::pftPositive);
        benchmark::DoNotOptimize(out.data());
    }
    // The area at full precision (not timed).
    const ClipperLib::Paths exact = peers::ToPaths(WindingInput(which), {kCx, kCy});
    Areas()["positive clipper6 " + std::to_string(which)] =
        peers::PathsArea(peers::ClipperOp(3, exact, {}, ClipperLib::pftPositive));
}

// GEOS's whole buffer (quadrant segments 6, round ends and joins) of the lines of cases 4 and 5:
// what the union of the curve plus the curve's construction has to beat.
void BM_PositiveGeosBuffer(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    std::mt19937 rng(31 + which);
    const std::vector<CGeoPoint> line = RandomLine(rng, which == 4 ? 100 : 1000, 20);
    peers::Geos geos;
    std::vector<double> xy;
    for (const CGeoPoint& p : line) {
        xy.push_back(p.x);
        xy.push_back(p.y);
    }
    GEOSCoordSequence* seq = GEOSCoordSeq_copyFromBuffer_r(
        geos.Handle(), xy.data(), static_cast<unsigned>(line.size()), 0, 0);
    GEOSGeometry* g = GEOSGeom_createLineString_r(geos.Handle(), seq);
    double area = 0;
    for (auto _ : state) {
        GEOSGeometry* b = GEOSBuffer_r(geos.Handle(), g, 20, 6);
        area = geos.Area(b);
        geos.Free(b);
    }
    Areas()["positive geos buffer " + std::to_string(which)] = area;
    geos.Free(g);
}

BENCHMARK(BM_PositiveGeosBuffer)->ArgName("case")->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);

void PositiveArgs(benchmark::internal::Benchmark* b)
{
    b->ArgName("case")->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PositiveOurs)->Apply(PositiveArgs);
BENCHMARK(BM_PositiveClipper6)->Apply(PositiveArgs);

void PrintPositiveRatios(const RatioReporter& rep)
{
    static const char* labels[] = {"zone pieces, line 100",     "zone pieces, line 1000",
                                   "4 self-crossing rings 250", "2000 small polygons",
                                   "zone curve, line 100",      "zone curve, line 1000"};
    std::printf("\nunion by positive winding number: ours (noding) / Clipper 6\n");
    std::printf("%-28s %12s %12s %10s %14s\n", "case", "ours ms", "Clipper6 ms", "ours/Clip6",
                "area vs Clip6");
    for (int which = 0; which < 6; ++which) {
        const std::string arg = "/case:" + std::to_string(which);
        const double o = rep.Seconds("BM_PositiveOurs" + arg),
                     c = rep.Seconds("BM_PositiveClipper6" + arg);
        if (o == 0 || c == 0)
            continue;
        const double ao = Areas()["positive ours " + std::to_string(which)];
        const double ac = Areas()["positive clipper6 " + std::to_string(which)];
        std::printf("%-28s %12.3f %12.3f %10.2f %14.2e\n", labels[which], o * 1e3, c * 1e3, o / c,
                    ao < 0 ? -1.0 : std::fabs(ao - ac) / ac);
        const double g = rep.Seconds("BM_PositiveGeosBuffer" + arg);
        if (g > 0)
            std::printf(
                "%-28s %12s %12.3f %10.2f %14.2e\n", "  GEOS's whole buffer", "", g * 1e3, o / g,
                std::fabs(ao - Areas()["positive geos buffer " + std::to_string(which)]) / ac);
    }
}

// ----- ratios ------------------------------------------------------------------------------

void PrintRatios(const RatioReporter& rep)
{
    auto get = [&](const std::string& name) { return rep.Seconds(name); };
    std::printf("\nours / GEOS and ours / Clipper 6 (time ratios, below 1 = ours faster)\n");
    std::printf("%-28s %12s %12s %12s %10s %10s\n", "case", "ours ms", "GEOS ms", "Clipper6 ms",
                "ours/GEOS", "ours/Clip6");
    for (int n : {1000, 10000, 100000}) {
        for (int op = 0; op < 4; ++op) {
            std::string args = "/op:" + std::to_string(op) + "/vertices:" + std::to_string(n);
            double o = get("BM_Ours" + args), g = get("BM_Geos" + args),
                   c = get("BM_Clipper6" + args);
            if (o == 0)
                continue;
            std::string label = std::string(kOpNames[op]) + " " + std::to_string(n);
            std::printf("%-28s %12.3f %12.3f %12.3f %10.2f %10.2f\n", label.c_str(), o * 1e3,
                        g * 1e3, c * 1e3, g > 0 ? o / g : 0.0, c > 0 ? o / c : 0.0);
        }
    }
    double g = get("BM_CirclesGeos"), c = get("BM_CirclesClipper6");
    const std::pair<const char*, const char*> circleRows[] = {
        {"BM_CirclesOursRunning", "1000 circles, one by one"},
        {"BM_CirclesOursTree", "1000 circles, pair tree"},
        {"BM_CirclesOursBalanced", "1000 circles, balanced"}};
    for (const auto& [which, label] : circleRows) {
        double o = get(which);
        if (o == 0)
            continue;
        std::printf("%-28s %12.3f %12.3f %12.3f %10.2f %10.2f\n", label, o * 1e3, g * 1e3, c * 1e3,
                    g > 0 ? o / g : 0.0, c > 0 ? o / c : 0.0);
    }

    // The new cases, with our area's relative difference from GEOS's.
    struct Row {
        const char* label;
        std::string ours, geos, clipper6, oursArea, geosArea;
    } rows[] = {
        {"union 2000, one by one", "BM_ManyOursRunning/polygons:2000/iterations:1",
         "BM_ManyGeos/polygons:2000", "BM_ManyClipper6/polygons:2000", "many running 2000",
         "many geos 2000"},
        {"union 2000, balanced", "BM_ManyOursBalanced/polygons:2000", "BM_ManyGeos/polygons:2000",
         "BM_ManyClipper6/polygons:2000", "many balanced 2000", "many geos 2000"},
        {"union 20000, balanced", "BM_ManyOursBalanced/polygons:20000",
         "BM_ManyGeos/polygons:20000", "BM_ManyClipper6/polygons:20000", "many balanced 20000",
         "many geos 20000"},
        {"star 100k x box", "BM_LargeOurs/case:0/iterations:1", "BM_LargeGeos/case:0/iterations:1",
         "BM_LargeClipper6/case:0/iterations:1", "large ours 0", "large geos 0"},
        {"ring 1M x box", "BM_LargeOurs/case:1", "BM_LargeGeos/case:1", "BM_LargeClipper6/case:1",
         "large ours 1", "large geos 1"},
        {"star 100k in box", "BM_LargeOurs/case:2/iterations:1", "BM_LargeGeos/case:2/iterations:1",
         "BM_LargeClipper6/case:2/iterations:1", "large ours 2", "large geos 2"},
        {"star 1M in box", "BM_LargeOurs/case:3/iterations:1", "BM_LargeGeos/case:3/iterations:1",
         "BM_LargeClipper6/case:3/iterations:1", "large ours 3", "large geos 3"},
        {"comb 1M in box", "BM_LargeOurs/case:4/iterations:1", "BM_LargeGeos/case:4/iterations:1",
         "BM_LargeClipper6/case:4/iterations:1", "large ours 4", "large geos 4"},
    };
    std::printf("%-28s %12s %12s %12s %10s %10s %12s\n", "case", "ours ms", "GEOS ms",
                "Clipper6 ms", "ours/GEOS", "ours/Clip6", "area vs GEOS");
    for (const Row& r : rows) {
        const double o = get(r.ours), g = get(r.geos), c = get(r.clipper6);
        if (o == 0)
            continue;
        const double ao = Areas()[r.oursArea], ag = Areas()[r.geosArea];
        if (g == 0 && c == 0) {
            std::printf("%-28s %12.3f %12s %12s\n", r.label, o * 1e3, "not run", "not run");
            continue;
        }
        std::printf("%-28s %12.3f %12.3f %12.3f %10.2f %10.2f %12.2e\n", r.label, o * 1e3, g * 1e3,
                    c * 1e3, g > 0 ? o / g : 0.0, c > 0 ? o / c : 0.0,
                    ag != 0 ? std::fabs(ao - ag) / ag : 0.0);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    PrintPositiveRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
