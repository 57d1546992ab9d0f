// The geometry toolkit and GEOS on the same inputs in one run: label points (GEOS's point on
// surface), line simplification (GEOS's Douglas-Peucker), zones around lines and polygons grown
// and shrunk (GEOS's buffer with round caps and joins and the same 15-degree steps), the union of a
// list of 2000 small overlapping polygons (GEOS's unary union) and WKT writing and reading. After
// the run a table gives, per case, our time divided by GEOS's.
#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"
#include <geos_c.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "Feature.h"
#include "geometry/GeoToolkit.h"
#include "support/CFeatureList.h"

namespace {

using Pts = std::vector<CGeoPoint>;

// Every generated shape is placed around this centre, so both libraries always work on the same
// large coordinates; changing it moves every input of every case together.
constexpr double kCx = 658000.0, kCy = 6474000.0;  // inputs lie in the national grid

// One toolkit, built on the first call, serves every benchmark on our side and every input
// builder, so features are created and freed through the same object.
CGeoToolkit& Tools()
{
    static CGeoToolkit tools;
    return tools;
}

// Owns one reentrant GEOS context for its lifetime, and every geometry here is built, measured and
// freed through it; each GEOS benchmark declares its Geos before any geometry so the context is
// finished last.
class Geos {
public:
    Geos() : ctx_(GEOS_init_r()) { }
    ~Geos() { GEOS_finish_r(ctx_); }
    GEOSContextHandle_t h() const { return ctx_; }

    // Copies the points into a new two-dimensional coordinate sequence; the line or ring
    // constructor that receives it takes ownership, which is why no result of Seq is freed
    // directly.
    GEOSCoordSequence* Seq(const Pts& p) const
    {
        GEOSCoordSequence* s = GEOSCoordSeq_create_r(ctx_, static_cast<unsigned>(p.size()), 2);
        for (unsigned i = 0; i < p.size(); ++i)
            GEOSCoordSeq_setXY_r(ctx_, s, i, p[i].x, p[i].y);
        return s;
    }
    GEOSGeometry* Line(const Pts& p) const { return GEOSGeom_createLineString_r(ctx_, Seq(p)); }
    // The first ring is the shell and each later ring a hole, so {outer, h1, h2} gives a polygon
    // with two holes; rings must not be empty because rings[0] is always read, and the polygon
    // takes ownership of its rings, so freeing it frees them too.
    GEOSGeometry* Polygon(const std::vector<Pts>& rings) const
    {
        GEOSGeometry* shell = GEOSGeom_createLinearRing_r(ctx_, Seq(rings[0]));
        std::vector<GEOSGeometry*> holes;
        for (size_t i = 1; i < rings.size(); ++i)
            holes.push_back(GEOSGeom_createLinearRing_r(ctx_, Seq(rings[i])));
        return GEOSGeom_createPolygon_r(ctx_, shell, holes.data(),
                                        static_cast<unsigned>(holes.size()));
    }
    void Free(GEOSGeometry* g) const { GEOSGeom_destroy_r(ctx_, g); }

private:
    GEOSContextHandle_t ctx_;
};

// Flattens the parts into one point array plus one count per part, the form CreateFeature takes; a
// label polygon of a 60-vertex shell and two 12-vertex holes gives counts {61, 13, 13} and 87
// points, each ring including its closing point.
CFeature* Record(int type, const std::vector<Pts>& parts)
{
    Pts all;
    std::vector<int> counts;
    for (const Pts& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
        counts.push_back(static_cast<int>(p.size()));
    }
    return Tools().CreateFeature(type, all.data(), counts.data(), static_cast<int>(counts.size()),
                                 static_cast<int>(all.size()));
}

// A closed star-shaped ring round (cx, cy); reversed for holes.
Pts Star(std::mt19937& rng, double cx, double cy, double rmin, double rmax, int n, bool reverse)
{
    std::uniform_real_distribution<double> u(0, 1);
    Pts r;
    for (int i = 0; i < n; ++i) {
        // Each angle is its even slot i/n pushed forward by at most 0.3 of a slot, so angles
        // strictly increase and stay below a full turn and the ring cannot cross itself; with n =
        // 60, vertex 10 lands between 60 and 61.8 degrees.
        const double a = 2 * std::numbers::pi * (i + 0.3 * u(rng)) / n;
        const double rr = rmin + (rmax - rmin) * u(rng);
        r.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
    }
    // Reversing before closing flips the winding and makes the closing point a copy of the new
    // first vertex, so a ring of n vertices always ends up with n + 1 points.
    if (reverse)
        std::reverse(r.begin(), r.end());
    r.push_back(r.front());
    return r;
}

// A random walk of n vertices with steps of 10 to 100 map units.
Pts Walk(int n, unsigned seed)
{
    // A fixed seed repeats the walk exactly, so ours and GEOS receive identical vertices whenever
    // they pass the same n and seed.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> step(10, 100), turn(-1.0, 1.0);
    Pts p{{kCx, kCy}};
    double heading = 0;
    for (int i = 1; i < n; ++i) {
        // The heading drifts by up to one radian per step, and nothing keeps the walk from
        // crossing itself.
        heading += turn(rng);
        const double s = step(rng);
        p.push_back({p.back().x + s * std::cos(heading), p.back().y + s * std::sin(heading)});
    }
    return p;
}

// ----- label points --------------------------------------------------------------------------

const std::vector<std::vector<Pts>>& LabelPolygons()
{
    // Built once on first use and shared by both label benchmarks, so they time the same 1000
    // polygons.
    static const std::vector<std::vector<Pts>> polys = [] {
        std::mt19937 rng(3);
        std::vector<std::vector<Pts>> all;
        for (int i = 0; i < 1000; ++i) {
            // Polygons sit on a grid 40 wide with 300-unit cells: polygon 85 is column 5, row 2,
            // centred at (kCx + 1500, kCy + 600); shells reach at most 120 so neighbours never
            // touch, and holes at +-30 with radius up to 12 stay within the shell's minimum radius
            // of 60.
            const double cx = kCx + (i % 40) * 300.0, cy = kCy + (i / 40) * 300.0;
            all.push_back({Star(rng, cx, cy, 60, 120, 60, false),
                           Star(rng, cx + 30, cy, 5, 12, 12, true),
                           Star(rng, cx - 30, cy, 5, 12, 12, true)});
        }
        return all;
    }();
    return polys;
}

void BM_LabelOurs(benchmark::State& state)
{
    // Features are built before the timed loop, so only label points and the inside checks are
    // timed.
    std::vector<CFeature*> fts;
    for (const auto& p : LabelPolygons())
        fts.push_back(Record(FT_POLYGON, p));
    int inside = 0;
    for (auto _ : state) {
        // Reset on each pass so the counter reports one pass over all polygons rather than a sum
        // over iterations.
        inside = 0;
        for (CFeature* f : fts) {
            CGeoPoint p = Tools().GetLabelPoint(f);
            inside += Tools().PointInPolygon(&p, f);
        }
    }
    state.counters["inside"] = inside;
    for (CFeature* f : fts)
        Tools().FreeObject(f);
}

void BM_LabelGeos(benchmark::State& state)
{
    // Unlike our side, only the point on surface is timed here, with each returned point freed
    // inside the loop.
    Geos geos;
    std::vector<GEOSGeometry*> gs;
    for (const auto& p : LabelPolygons())
        gs.push_back(geos.Polygon(p));
    for (auto _ : state)
        for (GEOSGeometry* g : gs) {
            GEOSGeometry* p = GEOSPointOnSurface_r(geos.h(), g);
            // Keeps the compiler from discarding a call whose result is otherwise unused.
            benchmark::DoNotOptimize(p);
            geos.Free(p);
        }
    for (GEOSGeometry* g : gs)
        geos.Free(g);
}

BENCHMARK(BM_LabelOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelGeos)->Unit(benchmark::kMillisecond);

// ----- simplification ------------------------------------------------------------------------

void BM_SimplifyOurs(benchmark::State& state)
{
    // Seed 17 matches the GEOS side, and state.range(0) is the vertex count chosen by Arg.
    Pts p = Walk(static_cast<int>(state.range(0)), 17);
    CFeature* f = Record(FT_LINE, {p});
    int kept = 0;
    for (auto _ : state) {
        // Tolerance 25 map units on both sides; each result is freed inside the timed loop, as
        // GEOS's is.
        CFeature* r = Tools().Simplify(f, 25.0);
        // Records the last result's vertex count so the two sides' kept counters can be compared
        // after the run.
        kept = r->pointCount;
        Tools().FreeObject(r);
    }
    state.counters["kept"] = kept;
    Tools().FreeObject(f);
}

void BM_SimplifyGeos(benchmark::State& state)
{
    Geos geos;
    GEOSGeometry* g = geos.Line(Walk(static_cast<int>(state.range(0)), 17));
    int kept = 0;
    for (auto _ : state) {
        GEOSGeometry* r = GEOSSimplify_r(geos.h(), g, 25.0);
        kept = GEOSGetNumCoordinates_r(geos.h(), r);
        geos.Free(r);
    }
    state.counters["kept"] = kept;
    geos.Free(g);
}

// Each Arg makes one run named like BM_SimplifyOurs/vertices:10000, the exact names PrintRatios
// looks up.
BENCHMARK(BM_SimplifyOurs)
    ->ArgName("vertices")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimplifyGeos)
    ->ArgName("vertices")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// ----- buffer --------------------------------------------------------------------------------

// One buffer timed per iteration, the zone's area read and the zone freed outside the timing.
void TimeOurBuffer(benchmark::State& state, CFeature* f, double d)
{
    // Takes ownership of f and frees it when the loop ends, so callers pass a freshly made feature
    // and keep no copy.
    double area = 0;
    for (auto _ : state) {
        CFeature* z = Tools().Buffer(f, d);
        benchmark::DoNotOptimize(z);
        // Reading the area and freeing the zone happen with timing paused; only the area from the
        // last iteration is reported.
        state.PauseTiming();
        area = Tools().GetArea(z);
        Tools().FreeObject(z);
        state.ResumeTiming();
    }
    state.counters["area"] = area;
    Tools().FreeObject(f);
}

// The same for GEOS, with its buffer's 6 segments a quarter circle.
void TimeGeosBuffer(benchmark::State& state, Geos& geos, GEOSGeometry* g, double d)
{
    double area = 0;
    for (auto _ : state) {
        // Six segments per quarter circle gives 90 / 6 = 15 degrees per arc step.
        GEOSGeometry* z = GEOSBuffer_r(geos.h(), g, d, 6);
        benchmark::DoNotOptimize(z);
        state.PauseTiming();
        GEOSArea_r(geos.h(), z, &area);
        geos.Free(z);
        state.ResumeTiming();
    }
    state.counters["area"] = area;
    // Frees g, so the geometry passed in belongs to this call; geos outlives it because each
    // caller declares it first.
    geos.Free(g);
}

void BM_BufferOurs(benchmark::State& state)
{
    // Seed 29 and distance 20 match BM_BufferGeos, so both buffer the same line by the same
    // amount.
    TimeOurBuffer(state, Record(FT_LINE, {Walk(static_cast<int>(state.range(0)), 29)}), 20.0);
}

void BM_BufferGeos(benchmark::State& state)
{
    Geos geos;
    TimeGeosBuffer(state, geos, geos.Line(Walk(static_cast<int>(state.range(0)), 29)), 20.0);
}

// A star-shaped polygon of 1000 vertices (radii 500 to 1500) grown (+1) or shrunk (-1) by 20.
const std::vector<Pts>& BufferPolygon()
{
    static const std::vector<Pts> rings = [] {
        std::mt19937 rng(31);
        return std::vector<Pts>{Star(rng, kCx, kCy, 500, 1500, 1000, false)};
    }();
    return rings;
}

void BM_BufferPolygonOurs(benchmark::State& state)
{
    // state.range(0) is the sign, so the distance is +20 to grow or -20 to shrink.
    TimeOurBuffer(state, Record(FT_POLYGON, BufferPolygon()),
                  20.0 * static_cast<double>(state.range(0)));
}

void BM_BufferPolygonGeos(benchmark::State& state)
{
    Geos geos;
    TimeGeosBuffer(state, geos, geos.Polygon(BufferPolygon()),
                   20.0 * static_cast<double>(state.range(0)));
}

// A smooth wavy ring of 800 vertices (radius 1000 +- 80) with six star-shaped holes of 40
// vertices, unlike the spiky star: few rings apart from each other, the buffer's usual case.
const std::vector<Pts>& BufferHoles()
{
    static const std::vector<Pts> rings = [] {
        Pts outer;
        for (int i = 0; i < 800; ++i) {
            // sin(7a) gives seven gentle bulges: at a = pi/14 the radius peaks at 1080, and at its
            // lowest it is 920.
            const double a = 2 * std::numbers::pi * i / 800, rad = 1000 + 80 * std::sin(7 * a);
            outer.push_back({kCx + rad * std::cos(a), kCy + rad * std::sin(a)});
        }
        outer.push_back(outer.front());
        std::vector<Pts> all{outer};
        std::mt19937 rng(37);
        for (int k = 0; k < 6; ++k) {
            // Hole centres sit 550 from the middle, 60 degrees apart, so neighbouring centres are
            // 550 apart, more than twice the largest hole radius of 150, and each hole reaches out
            // at most to 700, well inside the outer ring's 920.
            const double a = 2 * std::numbers::pi * k / 6;
            all.push_back(
                Star(rng, kCx + 550 * std::cos(a), kCy + 550 * std::sin(a), 60, 150, 40, true));
        }
        return all;
    }();
    return rings;
}

void BM_BufferHolesOurs(benchmark::State& state)
{
    TimeOurBuffer(state, Record(FT_POLYGON, BufferHoles()),
                  20.0 * static_cast<double>(state.range(0)));
}

void BM_BufferHolesGeos(benchmark::State& state)
{
    Geos geos;
    TimeGeosBuffer(state, geos, geos.Polygon(BufferHoles()),
                   20.0 * static_cast<double>(state.range(0)));
}

BENCHMARK(BM_BufferOurs)
    ->ArgName("vertices")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferGeos)
    ->ArgName("vertices")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferPolygonOurs)->ArgName("sign")->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferPolygonGeos)->ArgName("sign")->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferHolesOurs)->ArgName("sign")->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferHolesGeos)->ArgName("sign")->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond);

// ----- union of a list -------------------------------------------------------------------------

// 2000 stars of 6 to 30 vertices and radius 20 to 60 spread over 2 km by 2 km.
const std::vector<Pts>& ListPolygons()
{
    // Seed 23; positions within +-1000 of the centre make the 2 km square, and each star's inner
    // radius is 0.4 of its outer one.
    static const std::vector<Pts> polys = [] {
        std::mt19937 rng(23);
        std::uniform_real_distribution<double> pos(-1000, 1000), rad(20, 60);
        std::uniform_int_distribution<int> count(6, 30);
        std::vector<Pts> all;
        for (int i = 0; i < 2000; ++i) {
            const double r = rad(rng);
            // Both union benchmarks read this same cached list, so they union identical polygons.
            all.push_back(Star(rng, kCx + pos(rng), kCy + pos(rng), 0.4 * r, r, count(rng), false));
        }
        return all;
    }();
    return polys;
}

// Written by the union benchmarks with each iteration's area and read by PrintRatios after all
// runs; a zero GEOS area skips the comparison line.
double g_unionArea[2] = {0, 0};  // ours, GEOS

void BM_UnionListOurs(benchmark::State& state)
{
    // The list is filled once outside timing, so only the union itself is timed.
    FeatureList* list = Tools().CreateFeatureList();
    for (const Pts& p : ListPolygons())
        list->Add(Record(FT_POLYGON, {p}));
    for (auto _ : state) {
        CFeature* u = Tools().UnionFeatureList(list);
        benchmark::DoNotOptimize(u);
        state.PauseTiming();
        g_unionArea[0] = Tools().GetArea(u);
        Tools().FreeObject(u);
        state.ResumeTiming();
    }
    Tools().FreeFeatureList(list);
}

void BM_UnionListGeos(benchmark::State& state)
{
    Geos geos;
    std::vector<GEOSGeometry*> gs;
    for (const Pts& p : ListPolygons())
        gs.push_back(geos.Polygon({p}));
    // The collection takes ownership of all 2000 polygons, so freeing it at the end frees them as
    // well.
    GEOSGeometry* all = GEOSGeom_createCollection_r(geos.h(), GEOS_GEOMETRYCOLLECTION, gs.data(),
                                                    static_cast<unsigned>(gs.size()));
    for (auto _ : state) {
        // A unary union merges every member of the collection in one call, the counterpart of
        // UnionFeatureList.
        GEOSGeometry* u = GEOSUnaryUnion_r(geos.h(), all);
        benchmark::DoNotOptimize(u);
        state.PauseTiming();
        GEOSArea_r(geos.h(), u, &g_unionArea[1]);
        geos.Free(u);
        state.ResumeTiming();
    }
    geos.Free(all);
}

BENCHMARK(BM_UnionListOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnionListGeos)->Unit(benchmark::kMillisecond);

// ----- WKT -----------------------------------------------------------------------------------

// Case 0: one polygon of 10000 vertices with a hole; case 1: 1000 lines of 20 vertices.
std::vector<CFeature*> WktRecords(int which)
{
    // Seed 41 is fixed, so WktRecords and WktTexts build the same features; case 0 has a
    // 10001-point shell and a 501-point hole, 10502 points, the "10.5k" in the table labels.
    std::vector<CFeature*> out;
    std::mt19937 rng(41);
    if (which == 0) {
        out.push_back(Record(FT_POLYGON, {Star(rng, kCx, kCy, 800, 1000, 10000, false),
                                          Star(rng, kCx, kCy, 100, 200, 500, true)}));
    } else {
        for (int i = 0; i < 1000; ++i)
            out.push_back(Record(FT_LINE, {Walk(20, 100 + i)}));
    }
    return out;
}

// Texts come from our writer and are the input for both readers and for building GEOS's
// geometries, so every WKT case works on the same text.
std::vector<std::string> WktTexts(int which)
{
    std::vector<std::string> texts;
    for (CFeature* f : WktRecords(which)) {
        texts.emplace_back(Tools().FeatureToWkt(f));
        Tools().FreeObject(f);
    }
    return texts;
}

void BM_WktWriteOurs(benchmark::State& state)
{
    std::vector<CFeature*> fts = WktRecords(static_cast<int>(state.range(0)));
    size_t bytes = 0;
    // bytes grows over all iterations, so SetBytesProcessed reports throughput per second of timed
    // work.
    for (auto _ : state)
        for (CFeature* f : fts)
            bytes += std::string_view(Tools().FeatureToWkt(f)).size();
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    for (CFeature* f : fts)
        Tools().FreeObject(f);
}

void BM_WktWriteGeos(benchmark::State& state)
{
    Geos geos;
    GEOSWKTReader* reader = GEOSWKTReader_create_r(geos.h());
    GEOSWKTWriter* writer = GEOSWKTWriter_create_r(geos.h());
    // The same text as ours: six decimals, trailing zeros kept, two dimensions.
    GEOSWKTWriter_setTrim_r(geos.h(), writer, 0);
    GEOSWKTWriter_setRoundingPrecision_r(geos.h(), writer, 6);
    GEOSWKTWriter_setOutputDimension_r(geos.h(), writer, 2);
    std::vector<GEOSGeometry*> gs;
    // Parsing our own text gives the GEOS writer the same geometries that our writer prints.
    for (const std::string& t : WktTexts(static_cast<int>(state.range(0))))
        gs.push_back(GEOSWKTReader_read_r(geos.h(), reader, t.c_str()));
    size_t bytes = 0;
    for (auto _ : state)
        for (GEOSGeometry* g : gs) {
            char* text = GEOSWKTWriter_write_r(geos.h(), writer, g);
            bytes += std::string_view(text).size();
            // Each string is freed inside the timed loop, matching the lifetime of ours.
            GEOSFree_r(geos.h(), text);
        }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    for (GEOSGeometry* g : gs)
        geos.Free(g);
    GEOSWKTWriter_destroy_r(geos.h(), writer);
    GEOSWKTReader_destroy_r(geos.h(), reader);
}

void BM_WktReadOurs(benchmark::State& state)
{
    std::vector<std::string> texts = WktTexts(static_cast<int>(state.range(0)));
    // Each parse is freed inside the timed loop, as on the GEOS side, so allocation and release
    // count on both.
    for (auto _ : state)
        for (const std::string& t : texts)
            Tools().FreeObject(Tools().FeatureFromWkt(t.c_str()));
}

void BM_WktReadGeos(benchmark::State& state)
{
    Geos geos;
    GEOSWKTReader* reader = GEOSWKTReader_create_r(geos.h());
    std::vector<std::string> texts = WktTexts(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (const std::string& t : texts)
            geos.Free(GEOSWKTReader_read_r(geos.h(), reader, t.c_str()));
    GEOSWKTReader_destroy_r(geos.h(), reader);
}

BENCHMARK(BM_WktWriteOurs)->ArgName("case")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WktWriteGeos)->ArgName("case")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WktReadOurs)->ArgName("case")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WktReadGeos)->ArgName("case")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ----- ratios --------------------------------------------------------------------------------

void PrintRatios(const RatioReporter& rep)
{
    // Looks up a run's seconds by the exact name google benchmark gives it, such as
    // BM_BufferOurs/vertices:10.
    auto get = [&](const std::string& name) { return rep.Seconds(name); };
    struct Row {
        const char* label;
        std::string ours, geos;
    } rows[] = {
        {"label points, 1000 polygons", "BM_LabelOurs", "BM_LabelGeos"},
        {"simplify 10k vertices", "BM_SimplifyOurs/vertices:10000",
         "BM_SimplifyGeos/vertices:10000"},
        {"simplify 100k vertices", "BM_SimplifyOurs/vertices:100000",
         "BM_SimplifyGeos/vertices:100000"},
        {"buffer line of 10", "BM_BufferOurs/vertices:10", "BM_BufferGeos/vertices:10"},
        {"buffer line of 100", "BM_BufferOurs/vertices:100", "BM_BufferGeos/vertices:100"},
        {"buffer line of 1000", "BM_BufferOurs/vertices:1000", "BM_BufferGeos/vertices:1000"},
        {"buffer polygon of 1000, +20", "BM_BufferPolygonOurs/sign:1",
         "BM_BufferPolygonGeos/sign:1"},
        {"buffer polygon of 1000, -20", "BM_BufferPolygonOurs/sign:-1",
         "BM_BufferPolygonGeos/sign:-1"},
        {"buffer polygon, 6 holes, +20", "BM_BufferHolesOurs/sign:1", "BM_BufferHolesGeos/sign:1"},
        {"buffer polygon, 6 holes, -20", "BM_BufferHolesOurs/sign:-1",
         "BM_BufferHolesGeos/sign:-1"},
        {"union of a list of 2000", "BM_UnionListOurs", "BM_UnionListGeos"},
        {"WKT write, polygon 10.5k", "BM_WktWriteOurs/case:0", "BM_WktWriteGeos/case:0"},
        {"WKT write, 1000 lines", "BM_WktWriteOurs/case:1", "BM_WktWriteGeos/case:1"},
        {"WKT read, polygon 10.5k", "BM_WktReadOurs/case:0", "BM_WktReadGeos/case:0"},
        {"WKT read, 1000 lines", "BM_WktReadOurs/case:1", "BM_WktReadGeos/case:1"},
    };
    std::printf("\nours / GEOS (time ratios, below 1 = ours faster)\n");
    std::printf("%-30s %12s %12s %10s\n", "case", "ours ms", "GEOS ms", "ours/GEOS");
    for (const Row& r : rows) {
        const double o = get(r.ours), g = get(r.geos);
        // A row is skipped when either time is zero, so the ratio below never divides by zero.
        if (o == 0 || g == 0)
            continue;
        // Times print in milliseconds; for example 3 ms against 4 ms prints a ratio of 0.75,
        // meaning ours was faster.
        std::printf("%-30s %12.3f %12.3f %10.2f\n", r.label, o * 1e3, g * 1e3, o / g);
    }
    // Prints the relative area difference |ours - GEOS| / GEOS; areas of 1000 and 1001 print
    // 1.00e-03.
    if (g_unionArea[1] > 0)
        std::printf("union of a list of 2000: area relative to GEOS's %.2e\n",
                    std::fabs(g_unionArea[0] - g_unionArea[1]) / g_unionArea[1]);
}

}  // namespace

// Flags are parsed before any run and unknown ones end with exit code 1; the reporter collects
// every run's time, so PrintRatios can only be called after RunSpecifiedBenchmarks returns.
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
