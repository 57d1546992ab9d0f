// Seeded random comparison of the union by positive winding number with Clipper 6's union under
// its positive fill rule, on national-grid coordinates: self-crossing rings of either
// orientation, zone-like sets (a rectangle per segment of a line, a 24-gon round each vertex, a
// triangle through each vertex), polygons with holes less such zones, coarse-grid rings with
// edges on one another, and rings crossing a copy of themselves turned by a hair. The area and
// the area in one result only must agree within 1e-9 of the inputs' area (or of the result's,
// when the contours' signed areas cancel); results that the
// routine does not vouch for (it returns false) are counted and must stay rare.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>

#include "ClipPeers.h"
#include "NodedUnionTestUtil.h"
#include "clipper/NodedUnion.h"

namespace {

struct Generator {
    std::mt19937_64 rng;
    double bx = 0, by = 0;  // whole-metre origin of the case in the national grid

    explicit Generator(uint64_t seed) : rng(seed)
    {
        bx = std::floor(Uniform(370000, 735000));
        by = std::floor(Uniform(6370000, 6635000));
    }

    double Uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
    int Int(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); }
    CGeoPoint At(double x, double y) { return {bx + x, by + y}; }

    Ring Scribble(int n, double size)
    {
        Ring r;
        for (int i = 0; i < n; ++i)
            r.push_back(At(Uniform(0, size), Uniform(0, size)));
        if (Int(0, 1))
            std::reverse(r.begin(), r.end());
        return r;
    }

    Ring Polygon(double cx, double cy, double radius, int n, bool ccw)
    {
        Ring r;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * std::numbers::pi * i / n * (ccw ? 1 : -1);
            r.push_back(At(cx + radius * std::cos(a), cy + radius * std::sin(a)));
        }
        return r;
    }

    // The pieces whose positive union is the zone round a random line (reversed: their negative).
    void Zone(std::vector<Ring>& out, int vertices, double r, bool reversed)
    {
        std::vector<double> xs{Uniform(100, 900)}, ys{Uniform(100, 900)};
        double heading = Uniform(0, 2 * std::numbers::pi);
        for (int i = 1; i < vertices; ++i) {
            heading += Uniform(-2.8, 2.8);
            const double step = Uniform(0.05, 5) * r;
            xs.push_back(xs.back() + step * std::cos(heading));
            ys.push_back(ys.back() + step * std::sin(heading));
        }
        auto add = [&](Ring ring) {
            if (reversed)
                std::reverse(ring.begin(), ring.end());
            out.push_back(std::move(ring));
        };
        for (int i = 0; i < vertices; ++i) {
            add(Polygon(xs[i], ys[i], r, 24, true));
            if (i + 1 == vertices)
                break;
            const double dx = xs[i + 1] - xs[i], dy = ys[i + 1] - ys[i], l = std::hypot(dx, dy);
            const double nx = -dy / l * r, ny = dx / l * r;
            add(Ring{At(xs[i] - nx, ys[i] - ny), At(xs[i + 1] - nx, ys[i + 1] - ny),
                     At(xs[i + 1] + nx, ys[i + 1] + ny), At(xs[i] + nx, ys[i] + ny)});
            if (i > 0)  // a triangle through the vertex, either way round
                add(Ring{At(xs[i], ys[i]), At(xs[i] + nx, ys[i] + ny), At(xs[i] - ny, ys[i] + nx)});
        }
    }

    std::vector<Ring> Case(int kind)
    {
        std::vector<Ring> c;
        switch (kind) {
        case 0:
            for (int i = Int(1, 4); i > 0; --i)
                c.push_back(Scribble(Int(3, 40), 1000));
            break;
        case 1:
            Zone(c, Int(2, 25), Uniform(0.5, 200), false);
            break;
        case 2:
            c.push_back(Polygon(500, 500, 450, Int(3, 60), true));
            c.push_back(Polygon(500, 500, Uniform(50, 300), Int(3, 30), false));
            Zone(c, Int(2, 15), Uniform(0.5, 80), true);
            break;
        case 3:
            for (int i = Int(1, 6); i > 0; --i) {
                Ring r;
                for (int k = Int(3, 8); k > 0; --k)
                    r.push_back(At(10.0 * Int(0, 8), 10.0 * Int(0, 8)));
                c.push_back(r);
            }
            break;
        default: {
            const Ring r = Scribble(Int(3, 12), 1000);
            const double t = Uniform(-1e-9, 1e-9), ox = bx + 500, oy = by + 500;
            Ring turned;
            for (const CGeoPoint& p : r)
                turned.push_back({ox + (p.x - ox) * std::cos(t) - (p.y - oy) * std::sin(t),
                                  oy + (p.x - ox) * std::sin(t) + (p.y - oy) * std::cos(t)});
            c.push_back(r);
            c.push_back(turned);
        }
        }
        return c;
    }
};

double Scale(const std::vector<Ring>& contours)
{
    double s = 0;
    for (const Ring& r : contours)
        s += std::fabs(RingSignedArea(r.data(), static_cast<int>(r.size())));
    return std::max(s, 1.0);
}

TEST(NodedUnionRandom, AgreesWithClipper6)
{
    int cases = 2500;
    if (const char* env = std::getenv("TV_CLIP_CASES"))
        cases = std::atoi(env);
    int refused = 0;
    double worst = 0;
    for (int k = 0; k < cases; ++k) {
        Generator g(1000 + k);
        const std::vector<Ring> contours = g.Case(k % 5);
        const std::string label = "seed " + std::to_string(1000 + k);
        Poly p;
        for (const Ring& r : contours)
            p.Add(r);
        ClipResult res;
        const bool ok = UnitePositiveByNoding(p.View(), res);
        if (!ok) {
            ++refused;
            EXPECT_TRUE(res.points.empty()) << label;
            continue;
        }
        const Clipped ours = FromResult(res, ok);
        ExpectWellFormed(ours, label);
        const peers::Origin o{g.bx, g.by};
        const ClipperLib::Paths peer =
            peers::ClipperOp(3, peers::ToPaths(contours, o), {}, ClipperLib::pftPositive);
        const ClipperLib::Paths mine = peers::ToPaths(ours.rings, o);
        const double scale = std::max(Scale(contours), std::fabs(peers::PathsArea(peer)));
        const double diff = std::fabs(ours.Area() - peers::PathsArea(peer)) / scale;
        const double xorArea = peers::SymmetricDifferenceArea(mine, peer) / scale;
        worst = std::max({worst, diff, xorArea});
        EXPECT_LE(diff, 1e-9) << label << " ours " << ours.Area() << " Clipper 6 "
                              << peers::PathsArea(peer);
        EXPECT_LE(xorArea, 1e-9) << label;
    }
    std::printf("%d cases, %d refused, worst relative difference %.3g\n", cases, refused, worst);
    EXPECT_LE(refused * 200, cases) << "more than one case in 200 refused";
}

}  // namespace
