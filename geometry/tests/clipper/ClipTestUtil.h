// Small helpers shared by the clipper tests: polygons built from point lists, results as rings.
#pragma once

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "Feature.h"
#include "clipper/ClipPolygons.h"
#include "clipper/FeatureClip.h"
#include "clipper/Rings.h"

using Ring = std::vector<CGeoPoint>;

// A polygon owned by the test, viewed as a feature record.
struct Poly {
    std::vector<CGeoPoint> points;
    std::vector<int32_t> counts;
    CFeature ft{};

    Poly() = default;
    Poly(std::initializer_list<Ring> rings)
    {
        for (const Ring& r : rings)
            Add(r);
    }
    Poly(const Poly& o) : points(o.points), counts(o.counts) { }
    Poly& operator=(const Poly& o)
    {
        points = o.points;
        counts = o.counts;
        return *this;
    }

    void Add(const Ring& r)
    {
        points.insert(points.end(), r.begin(), r.end());
        counts.push_back(static_cast<int32_t>(r.size()));
    }

    CFeature* Feature()
    {
        ft = CFeature{};
        ft.points = points.empty() ? nullptr : points.data();
        ft.partCounts = counts.empty() ? nullptr : counts.data();
        ft.partCount = static_cast<int32_t>(counts.size());
        ft.pointCount = static_cast<int32_t>(points.size());
        ft.type = FT_POLYGON;
        return &ft;
    }

    ClipPolygonView View() const
    {
        ClipPolygonView v;
        v.points = points.data();
        v.partCounts = counts.data();
        v.partCount = static_cast<int>(counts.size());
        v.pointCount = static_cast<int>(points.size());
        return v;
    }

    std::vector<Ring> Rings() const
    {
        std::vector<Ring> rings;
        std::size_t at = 0;
        for (int32_t c : counts) {
            rings.emplace_back(points.begin() + at, points.begin() + at + c);
            at += c;
        }
        return rings;
    }
};

inline Ring Rect(double x1, double y1, double x2, double y2)
{
    return Ring{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
}

// The result of one clip as rings with hole flags.
struct Clipped {
    bool ok = false;
    std::vector<Ring> rings;
    std::vector<int> holes;

    // Area counted positive for outer rings and negative for holes.
    double Area() const
    {
        double a = 0;
        for (std::size_t i = 0; i < rings.size(); ++i) {
            double r =
                std::fabs(RingSignedArea(rings[i].data(), static_cast<int>(rings[i].size())));
            a += holes[i] ? -r : r;
        }
        return a;
    }
};

inline Clipped FromResult(const ClipResult& r, bool ok)
{
    Clipped c;
    c.ok = ok;
    std::size_t at = 0;
    for (std::size_t i = 0; i < r.partCounts.size(); ++i) {
        c.rings.emplace_back(r.points.begin() + at, r.points.begin() + at + r.partCounts[i]);
        at += r.partCounts[i];
    }
    c.holes = r.holes;
    return c;
}

inline Clipped Clip(int op, const Poly& a, const Poly& b)
{
    ClipResult r;
    bool ok = ClipPolygonViews(op, a.View(), b.View(), r);
    return FromResult(r, ok);
}

inline Poly AsPoly(const Clipped& c)
{
    Poly p;
    for (const Ring& r : c.rings)
        p.Add(r);
    return p;
}

// What a result ring must never hold: two equal consecutive vertices (the closing point aside),
// a vertex where the ring turns straight back (a zero-width spike), or no area at all. Returns
// a description of the first fault, or an empty string.
inline std::string RingFault(const Ring& r)
{
    const std::size_t n = r.size() - 1;  // without the closing point
    if (r.size() < 4)
        return "fewer than three vertices";
    for (std::size_t i = 0; i < n; ++i) {
        const CGeoPoint& a = r[(i + n - 1) % n];
        const CGeoPoint& b = r[i];
        const CGeoPoint& c = r[(i + 1) % n];
        std::string at = std::to_string(i);
        if (b.x == c.x && b.y == c.y)
            return at.insert(0, "repeated vertex ");
        const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
        if (ux * vy - uy * vx == 0.0 && ux * vx + uy * vy < 0.0)
            return at.insert(0, "spike at vertex ");
    }
    if (RingSignedArea(r.data(), static_cast<int>(r.size())) == 0.0)
        return "no area";
    return {};
}
