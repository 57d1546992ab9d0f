// The clipper, GEOS and Clipper 6 on the same inputs in one run:
//  - two noisy, wavy rings of 1k, 10k and 100k vertices each (national-grid coordinates),
//    clipped with each of the four operations;
//  - the union of 1000 circles of 64 vertices: ours one circle after the other into a running
//    result (as the toolkit's list union does) and as a balanced tree of pairwise unions, GEOS's
//    cascaded unary union, Clipper 6's single union of all circles.
// After the run a table gives, per case, our time divided by GEOS's and by Clipper 6's.
// Clipper 6 gets its fastest form: coordinates relative to the inputs' centre in millimetres.
#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ClipPeers.h"
#include "clipper/ClipPolygons.h"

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
        double rr = radius * (1 + 0.06 * std::sin(7 * t + seed) + 0.02 * std::sin(31 * t) + 0.002 * noise(rng));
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
            p.emplace_back(std::llround((r[i].x - kCx) * 1000.0), std::llround((r[i].y - kCy) * 1000.0));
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
        : a(NoisyRing(n, kCx, kCy, 1000, 1)), b(NoisyRing(n, kCx + 300, kCy + 200, 900, 2)), pa(std::vector<Ring>{a}), pb(std::vector<Ring>{b}),
          ca(ToMillimetrePaths({a})), cb(ToMillimetrePaths({b}))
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

void BM_CirclesGeos(benchmark::State& state)
{
    peers::Geos geos;
    std::vector<GEOSGeometry*> polys;
    for (const Ring& c : Circles())
        polys.push_back(geos.Polygon(c));
    GEOSGeometry* all = GEOSGeom_createCollection_r(geos.Handle(), GEOS_GEOMETRYCOLLECTION, polys.data(),
                                                    static_cast<unsigned>(polys.size()));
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
BENCHMARK(BM_CirclesGeos)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CirclesClipper6)->Unit(benchmark::kMillisecond);

// ----- ratios ------------------------------------------------------------------------------

void PrintRatios(const RatioReporter& rep)
{
    auto get = [&](const std::string& name) { return rep.Seconds(name); };
    std::printf("\nours / GEOS and ours / Clipper 6 (time ratios, below 1 = ours faster)\n");
    std::printf("%-28s %12s %12s %12s %10s %10s\n", "case", "ours ms", "GEOS ms", "Clipper6 ms", "ours/GEOS",
                "ours/Clip6");
    for (int n : {1000, 10000, 100000}) {
        for (int op = 0; op < 4; ++op) {
            std::string args = "/op:" + std::to_string(op) + "/vertices:" + std::to_string(n);
            double o = get("BM_Ours" + args), g = get("BM_Geos" + args), c = get("BM_Clipper6" + args);
            if (o == 0)
                continue;
            std::string label = std::string(kOpNames[op]) + " " + std::to_string(n);
            std::printf("%-28s %12.3f %12.3f %12.3f %10.2f %10.2f\n", label.c_str(), o * 1e3, g * 1e3, c * 1e3,
                        g > 0 ? o / g : 0.0, c > 0 ? o / c : 0.0);
        }
    }
    double g = get("BM_CirclesGeos"), c = get("BM_CirclesClipper6");
    for (const char* which : {"BM_CirclesOursRunning", "BM_CirclesOursTree"}) {
        double o = get(which);
        if (o == 0)
            continue;
        std::string label = std::string("1000 circles, ") + (std::string(which).find("Running") != std::string::npos ? "running" : "tree");
        std::printf("%-28s %12.3f %12.3f %12.3f %10.2f %10.2f\n", label.c_str(), o * 1e3, g * 1e3, c * 1e3,
                    g > 0 ? o / g : 0.0, c > 0 ? o / c : 0.0);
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
    benchmark::Shutdown();
    return 0;
}
