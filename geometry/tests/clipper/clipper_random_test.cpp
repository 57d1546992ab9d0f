// Seeded random comparison of the clipper with GEOS and Clipper 6: simple and self-crossing
// polygons, polygons with holes, shared and collinear edges on a coarse grid, touching
// vertices, near-coincident and near-parallel edges, all at national-grid coordinates
// (x 370 000-740 000, y 6 370 000-6 640 000). For every case and all four operations, the area
// of the result and the area of its symmetric difference with each peer's result must agree
// within 1e-9 of the inputs' area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>

#include "ClipPeers.h"
#include "ClipTestUtil.h"

namespace {

using peers::Geos;

// Coordinates on a 2^-10 grid (about a millimetre).
double Snap(double v)
{
    // Rounds to the nearest multiple of 1/1024, so 0.3 becomes 307/1024 = 0.2998046875, and every
    // generated vertex lands on that grid.
    return std::round(v * 1024.0) / 1024.0;
}

// Draws the case's origin and every shape from a single 64-bit seed, so a seed reported by a
// failing test rebuilds the same polygons. Shapes are placed in coordinates relative to the origin
// and moved into the national grid by At.
struct Generator {
    std::mt19937_64 rng;
    double bx = 0, by = 0;  // origin of the case in the national grid

    explicit Generator(uint64_t seed) : rng(seed)
    {
        // The origin is floored to a whole unit and drawn at least 5000 below each upper bound.
        // With a whole-number origin, snapping bx + x gives the same grid as snapping x alone.
        bx = std::floor(Uniform(370000, 740000 - 5000));
        by = std::floor(Uniform(6370000, 6640000 - 5000));
    }

    double Uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
    int Int(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); }

    // Every shape vertex passes through here, so it is both offset to the origin and snapped.
    CGeoPoint At(double x, double y) { return {Snap(bx + x), Snap(by + y)}; }

    // A star-shaped (so simple) ring around (cx, cy).
    Ring Star(double cx, double cy, double radius, int n, double inner = 0.3)
    {
        // Sorted random angles, each given one radius, sweep once around the centre. The inner
        // argument is the smallest radius as a fraction of radius; 0.8 gives nearly round rings.
        std::vector<double> angles(n);
        for (double& a : angles)
            a = Uniform(0, 2 * std::numbers::pi);
        std::sort(angles.begin(), angles.end());
        Ring r;
        for (double a : angles) {
            double rr = radius * Uniform(inner, 1.0);
            r.push_back(At(cx + rr * std::cos(a), cy + rr * std::sin(a)));
        }
        // Rings are stored closed, with the first vertex repeated at the end.
        r.push_back(r.front());
        return r;
    }

    // Random vertices in a box: crosses itself freely.
    Ring Scribble(double cx, double cy, double size, int n)
    {
        Ring r;
        for (int i = 0; i < n; ++i)
            r.push_back(At(cx + Uniform(-size, size), cy + Uniform(-size, size)));
        r.push_back(r.front());
        return r;
    }

    // A star whose vertices lie on a coarse grid: shared and collinear edges, touching vertices.
    Ring GridStar(double cx, double cy, double cell, int cells, int n)
    {
        std::vector<double> angles(n);
        for (double& a : angles)
            a = Uniform(0, 2 * std::numbers::pi);
        std::sort(angles.begin(), angles.end());
        Ring r;
        for (double a : angles) {
            double rr = cells * Uniform(0.3, 1.0);
            // The radius is at most cells, and both components are rounded to whole cells.
            // Vertices therefore sit on a lattice of spacing cell, within cells lattice steps of
            // the centre.
            double gx = std::round(rr * std::cos(a)) * cell,
                   gy = std::round(rr * std::sin(a)) * cell;
            CGeoPoint p = At(cx + gx, cy + gy);
            // Rounding can map neighbouring angles to the same lattice point; consecutive repeats
            // are dropped.
            if (r.empty() || p.x != r.back().x || p.y != r.back().y)
                r.push_back(p);
        }
        r.push_back(r.front());
        return r;
    }
};

// KINDS is the number of case kinds and sizes the per-kind arrays.
enum Kind { SIMPLE, SELF_CROSSING, HOLES, GRID, SHARED, NEAR, KINDS };
// The names are indexed by Kind and must stay in the same order as the enum.
const char* kKindNames[] = {"simple", "self-crossing", "holes",
                            "grid",   "shared edges",  "near-parallel"};

void MakeCase(Kind kind, Generator& g, Poly& a, Poly& b)
{
    // Log-uniform between 5 and 2000, so small and large cases are equally common per factor of
    // size. For example, 5 to 50 is as likely as 50 to 500.
    double R = std::exp(g.Uniform(std::log(5.0), std::log(2000.0)));
    switch (kind) {
    case SIMPLE:
        a.Add(g.Star(0, 0, R, g.Int(3, 40)));
        b.Add(g.Star(g.Uniform(-R, R), g.Uniform(-R, R), R * g.Uniform(0.3, 1.5), g.Int(3, 40)));
        break;
    case SELF_CROSSING:
        a.Add(g.Scribble(0, 0, R, g.Int(3, 20)));
        b.Add(g.Scribble(g.Uniform(-R, R) / 2, g.Uniform(-R, R) / 2, R, g.Int(3, 20)));
        if (g.Int(0, 1))
            a.Add(g.Star(g.Uniform(-R, R) / 2, 0, R / 2, g.Int(3, 12)));  // overlapping second ring
        break;
    case HOLES: {
        for (Poly* p : {&a, &b}) {
            // a is centred on the origin, and b is shifted by up to R/2 on each axis.
            double cx = p == &a ? 0 : g.Uniform(-R, R) / 2, cy = p == &a ? 0 : g.Uniform(-R, R) / 2;
            p->Add(g.Star(cx, cy, R, g.Int(8, 40), 0.8));
            int holes = g.Int(1, 3);
            for (int k = 0; k < holes; ++k) {
                // Holes reach at most 0.5R + 0.15R = 0.65R from the centre, while the outer ring's
                // vertices lie between 0.8R and R. Holes may overlap each other.
                double a0 = g.Uniform(0, 2 * std::numbers::pi), d = R * g.Uniform(0, 0.5);
                p->Add(
                    g.Star(cx + d * std::cos(a0), cy + d * std::sin(a0), R * 0.15, g.Int(3, 12)));
            }
        }
        break;
    }
    case GRID: {
        // The cell is about R/8 and never below 1. For example, R = 100 gives round(12.5) = 13.
        double cell = std::max(1.0, std::round(R / 8));
        a.Add(g.GridStar(0, 0, cell, 8, g.Int(4, 30)));
        b.Add(
            g.GridStar(cell * g.Int(-4, 4), cell * g.Int(-4, 4), cell, g.Int(3, 8), g.Int(4, 30)));
        if (g.Int(0, 2) == 0)
            b.Add(g.GridStar(cell * g.Int(-4, 4), cell * g.Int(-4, 4), cell, g.Int(2, 5),
                             g.Int(4, 12)));
        break;
    }
    case SHARED: {
        // b follows a run of a's vertices exactly, then leaves it outwards or inwards; or is a
        // copy of a moved by a whole number of cells, or a itself.
        Ring ra = g.Star(0, 0, R, g.Int(6, 40));
        a.Add(ra);
        int mode = g.Int(0, 2);
        if (mode == 0) {
            // n counts the distinct vertices, without the closing repeat.
            int n = static_cast<int>(ra.size()) - 1;
            int first = g.Int(0, n - 1), len = g.Int(2, std::max(2, n - 1));
            Ring rb;
            for (int k = 0; k < len; ++k)
                rb.push_back(ra[(first + k) % n]);
            // The two closing vertices are scaled about a's centre: 1.6 puts them outside a's run,
            // 0.4 inside.
            double s = g.Int(0, 1) ? 1.6 : 0.4;
            rb.push_back(
                g.At(-rb.back().x * 0 + (rb.back().x - g.bx) * s, (rb.back().y - g.by) * s));
            rb.push_back(g.At((rb.front().x - g.bx) * s, (rb.front().y - g.by) * s));
            rb.push_back(rb.front());
            b.Add(rb);
        } else if (mode == 1) {
            Ring rb = ra;
            // The shift is snapped so vertices stay on the 2^-10 grid. Half the time dy is zero,
            // which keeps each moved edge parallel to its original.
            double dx = Snap(g.Uniform(-R, R)), dy = g.Int(0, 1) ? 0.0 : Snap(g.Uniform(-R, R));
            for (CGeoPoint& p : rb)
                p = {p.x + dx, p.y + dy};
            b.Add(rb);
        } else {
            // b repeats a's ring exactly and adds a smaller star around the same centre.
            b.Add(ra);
            b.Add(g.Star(0, 0, R / 3, g.Int(3, 10)));
        }
        break;
    }
    case NEAR: {
        // b is a with every vertex moved by at most a grid step or two: near-coincident,
        // near-parallel and crossing-at-a-shallow-angle edges everywhere.
        Ring ra = g.Star(0, 0, R, g.Int(3, 30));
        a.Add(ra);
        Ring rb = ra;
        for (std::size_t k = 0; k + 1 < rb.size(); ++k)
            rb[k] = {rb[k].x + g.Int(-2, 2) / 1024.0, rb[k].y + g.Int(-2, 2) / 1024.0};
        // Re-closes the ring, since the loop skipped the last vertex.
        rb.back() = rb.front();
        b.Add(rb);
        break;
    }
    default:
        break;
    }
}

// Counters are kept per case kind and printed in the summary.
struct Tally {
    int cases = 0;
    int failures = 0;
    int geosSkipped = 0;
    int orientation = 0;  // rings whose direction contradicts their hole flag
    double worstClipper = 0;
    double worstGeos = 0;
};

TEST(ClipperRandom, AgreesWithGeosAndClipper6)
{
    // TV_CLIP_CASES sets the total across all kinds. For example, 600 gives 100 per kind; any
    // value below KINDS still runs 1 per kind.
    int perKind = 500;
    if (const char* env = std::getenv("TV_CLIP_CASES"))
        perKind = std::max(1, std::atoi(env) / KINDS);
    Geos geos;
    Tally tally[KINDS];
    int reported = 0;

    for (int kind = 0; kind < KINDS; ++kind) {
        for (int i = 0; i < perKind; ++i) {
            // Kinds use seed blocks 1000003 apart, so seeds never overlap while perKind stays
            // below that.
            const uint64_t seed = 1000003ULL * kind + i;
            Generator g(seed);
            Poly a, b;
            MakeCase(static_cast<Kind>(kind), g, a, b);
            Tally& t = tally[kind];
            ++t.cases;

            const peers::Origin origin{g.bx, g.by};
            ClipperLib::Paths pa = peers::ToPaths(a.Rings(), origin),
                              pb = peers::ToPaths(b.Rings(), origin);
            // Each operand is taken alone through Clipper op 3 against an empty set. The resulting
            // areas scale the tolerance, which is floored at 1, so areas summing to 1e6 allow an
            // error of 1e-3.
            const double areaA = std::fabs(peers::PathsArea(peers::ClipperOp(3, pa, {})));
            const double areaB = std::fabs(peers::PathsArea(peers::ClipperOp(3, pb, {})));
            const double tol = 1e-9 * std::max(areaA + areaB, 1.0);

            // Either GEOS geometry may come back null; every GEOS comparison below is then counted
            // as skipped.
            GEOSGeometry* ga = geos.EvenOdd(a.Rings());
            GEOSGeometry* gb = geos.EvenOdd(b.Rings());

            for (int op = 0; op < 4; ++op) {
                Clipped ours = Clip(op, a, b);
                bool bad = !ours.ok;
                const double ourArea = ours.Area();

                ClipperLib::Paths ref =
                    op == CLIP_XOR ? peers::ClipperXor(pa, pb) : peers::ClipperOp(op, pa, pb);
                const double refArea = peers::PathsArea(ref);
                // The symmetric difference catches results that have the right area but the wrong
                // shape.
                const double xorClipper =
                    peers::SymmetricDifferenceArea(peers::ToPaths(ours.rings, origin), ref);
                const double errClipper = std::max(std::fabs(ourArea - refArea), xorClipper);
                bad = bad || errClipper > tol;
                // Outer rings run clockwise and holes counter-clockwise (slivers aside).
                for (std::size_t r = 0; r < ours.rings.size(); ++r) {
                    double ra = RingSignedArea(ours.rings[r].data(),
                                               static_cast<int>(ours.rings[r].size()));
                    // Rings whose area is within tol are ignored. Otherwise positive signed area
                    // must go with the hole flag and negative with an outer ring.
                    if (std::fabs(ra) > tol && (ra > 0) != (ours.holes[r] == 1))
                        ++t.orientation;
                }
                t.worstClipper =
                    std::max(t.worstClipper, errClipper / std::max(areaA + areaB, 1.0));

                double errGeos = 0, geosArea = 0;
                // Each step runs only if the previous one produced a geometry. The area of GEOS op
                // 2 between our rings and GEOS's result plays the same role as the Clipper
                // symmetric difference above.
                GEOSGeometry* gr = ga && gb ? geos.Op(op, ga, gb) : nullptr;
                GEOSGeometry* go = gr ? geos.EvenOdd(ours.rings) : nullptr;
                GEOSGeometry* gx = go ? geos.Op(2, go, gr) : nullptr;
                if (gx) {
                    geosArea = geos.Area(gr);
                    errGeos = std::max(std::fabs(ourArea - geosArea), geos.Area(gx));
                    bad = bad || errGeos > tol;
                    t.worstGeos = std::max(t.worstGeos, errGeos / std::max(areaA + areaB, 1.0));
                } else {
                    ++t.geosSkipped;
                }
                geos.Free(gx);
                geos.Free(go);
                geos.Free(gr);

                if (bad) {
                    ++t.failures;
                    // At most 60 failures are reported in detail, but every failure is still
                    // counted in the tally.
                    if (reported++ < 60)
                        ADD_FAILURE() << kKindNames[kind] << " case " << i << " (seed " << seed
                                      << ") op " << op << ": ours " << ourArea << " clipper "
                                      << refArea << " geos " << geosArea << " err clipper "
                                      << errClipper << " err geos " << errGeos << " tol " << tol;
                }
            }
            geos.Free(ga);
            geos.Free(gb);
        }
    }

    int failures = 0, skipped = 0, cases = 0;
    for (int kind = 0; kind < KINDS; ++kind) {
        const Tally& t = tally[kind];
        std::printf("%-14s cases %5d  failures %d  geos skipped %d  worst relative error: clipper6 "
                    "%.3g geos %.3g\n",
                    kKindNames[kind], t.cases, t.failures, t.geosSkipped, t.worstClipper,
                    t.worstGeos);
        // The orientation check runs per kind, so the message names the kind whose rings are
        // reversed.
        EXPECT_EQ(t.orientation, 0) << kKindNames[kind];
        failures += t.failures;
        skipped += t.geosSkipped;
        cases += t.cases;
    }
    EXPECT_EQ(failures, 0);
    // GEOS must have judged nearly every case for the comparison to mean something.
    EXPECT_LE(skipped, cases * 4 / 100);
}

// A large polygon (hundreds of vertices: simple, self-crossing or with holes) clipped by a small
// one that covers only part of it, and the other way round: most of the large polygon's
// vertices lie outside the small one's box. Intersection and both differences agree with both
// peers.
TEST(ClipperRandom, LargePolygonsAgainstSmallOnes)
{
    Geos geos;
    int failures = 0;
    // i % 3 cycles the large polygon through a simple star, a self-crossing scribble, and a star
    // with five holes.
    for (int i = 0; i < 150; ++i) {
        Generator g(55000 + i);
        const double R = 1000;
        Poly big, small;
        switch (i % 3) {
        case 0:
            big.Add(g.Star(0, 0, R, g.Int(200, 600)));
            break;
        case 1:
            big.Add(g.Scribble(0, 0, R, g.Int(64, 90)));
            break;
        default:
            big.Add(g.Star(0, 0, R, g.Int(200, 600), 0.8));
            for (int k = 0; k < 5; ++k)
                big.Add(g.Star(g.Uniform(-R, R) / 2, g.Uniform(-R, R) / 2, R / 8, g.Int(3, 30)));
            break;
        }
        // The small star's centre lies anywhere within ±R and its radius is 5% to 40% of R, so it
        // can straddle the large polygon's boundary or miss it.
        const double r = R * g.Uniform(0.05, 0.4);
        small.Add(g.Star(g.Uniform(-R, R), g.Uniform(-R, R), r, g.Int(3, 100)));
        if (g.Int(0, 1))
            small.Add(g.Star(g.Uniform(-R, R), g.Uniform(-R, R), r, g.Int(3, 20)));

        const peers::Origin origin{g.bx, g.by};
        const ClipperLib::Paths pb = peers::ToPaths(big.Rings(), origin),
                                ps = peers::ToPaths(small.Rings(), origin);
        // The tolerance comes from the large polygon's area alone, with no floor.
        const double tol = 1e-9 * std::fabs(peers::PathsArea(peers::ClipperOp(3, pb, {})));
        GEOSGeometry* gb = geos.EvenOdd(big.Rings());
        GEOSGeometry* gs = geos.EvenOdd(small.Rings());
        // Each run names an operation and its operand order; both orders are tried for
        // intersection and difference.
        struct Run {
            int op;
            const Poly* a;
            const Poly* b;
        } runs[] = {{CLIP_INTERSECTION, &big, &small},
                    {CLIP_INTERSECTION, &small, &big},
                    {CLIP_DIFFERENCE, &big, &small},
                    {CLIP_DIFFERENCE, &small, &big}};
        for (const Run& run : runs) {
            const Clipped ours = Clip(run.op, *run.a, *run.b);
            const bool bigFirst = run.a == &big;
            const ClipperLib::Paths ref =
                peers::ClipperOp(run.op, bigFirst ? pb : ps, bigFirst ? ps : pb);
            double err =
                std::max(std::fabs(ours.Area() - peers::PathsArea(ref)),
                         peers::SymmetricDifferenceArea(peers::ToPaths(ours.rings, origin), ref));
            // GEOS is checked on area only, and only when both inputs were built.
            if (gb && gs) {
                GEOSGeometry* gr = geos.Op(run.op, bigFirst ? gb : gs, bigFirst ? gs : gb);
                err = std::max(err, std::fabs(ours.Area() - geos.Area(gr)));
                geos.Free(gr);
            }
            // The counter rises only when the case fails; only the first 20 failures are reported,
            // but all are counted.
            if ((!ours.ok || err > tol) && failures++ < 20)
                ADD_FAILURE() << "case " << i << " op " << run.op
                              << (bigFirst ? " large first" : " small first") << ": error " << err
                              << " tol " << tol;
        }
        geos.Free(gb);
        geos.Free(gs);
    }
    EXPECT_EQ(failures, 0);
}

// No result ring of any random case repeats a vertex, turns straight back or has no area.
TEST(ClipperRandom, ResultRingsAreClean)
{
    int faults = 0;
    for (int i = 0; i < 1200; ++i) {
        Generator g(91000 + i);
        Poly a, b;
        // Kinds are cycled by i % KINDS, giving 200 cases of each kind.
        MakeCase(static_cast<Kind>(i % KINDS), g, a, b);
        for (int op = 0; op < 4; ++op) {
            const Clipped r = Clip(op, a, b);
            for (const Ring& ring : r.rings) {
                // RingFault returns an empty string for a ring without faults.
                const std::string fault = RingFault(ring);
                if (!fault.empty() && faults++ < 20)
                    ADD_FAILURE() << kKindNames[i % KINDS] << " case " << i << " op " << op << ": "
                                  << fault;
            }
        }
    }
    EXPECT_EQ(faults, 0);
}

// The identities that tie the four operations together hold on every random case.
TEST(ClipperRandom, OperationsAreConsistent)
{
    // Kinds are cycled the same way, giving 100 cases of each kind.
    for (int i = 0; i < 600; ++i) {
        Generator g(77000 + i);
        Poly a, b;
        MakeCase(static_cast<Kind>(i % KINDS), g, a, b);
        Clipped u = Clip(CLIP_UNION, a, b), in = Clip(CLIP_INTERSECTION, a, b),
                x = Clip(CLIP_XOR, a, b);
        Clipped d1 = Clip(CLIP_DIFFERENCE, a, b), d2 = Clip(CLIP_DIFFERENCE, b, a);
        // Intersecting an operand with itself gives its area as the clipper resolves it, which the
        // identities below rely on.
        Clipped sa = Clip(CLIP_INTERSECTION, a, a), sb = Clip(CLIP_INTERSECTION, b, b);
        const double tol = 1e-9 * std::max(sa.Area() + sb.Area(), 1.0);
        SCOPED_TRACE(std::string(kKindNames[i % KINDS]) + " case " + std::to_string(i));
        // Inclusion-exclusion links the operations. For example, with sa = 10, sb = 6 and in = 4:
        // u = 12, x = 8, d1 = 6 and d2 = 2.
        EXPECT_NEAR(u.Area(), sa.Area() + sb.Area() - in.Area(), tol);
        EXPECT_NEAR(x.Area(), u.Area() - in.Area(), tol);
        EXPECT_NEAR(d1.Area() + d2.Area(), x.Area(), tol);
        EXPECT_NEAR(d1.Area(), sa.Area() - in.Area(), tol);
        // Swapping the operands changes nothing but the difference.
        EXPECT_NEAR(Clip(CLIP_UNION, b, a).Area(), u.Area(), tol);
        EXPECT_NEAR(Clip(CLIP_INTERSECTION, b, a).Area(), in.Area(), tol);
    }
}

}  // namespace
