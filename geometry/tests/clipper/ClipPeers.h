// The two peers that the clipper is compared with in tests and benchmarks: Clipper 6 (integer
// coordinates: taken relative to an origin with whole-metre coordinates, which is exact, and
// scaled by 2^39, so that doubles of the national grid's range convert exactly and Clipper's
// own arithmetic runs at full precision) and GEOS (valid
// polygons only: an even-odd ring set is first turned into its valid interior by noding the
// rings, polygonising the faces and keeping the faces that lie inside an odd number of rings).
#pragma once

#include <geos_c.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstdarg>
#include <vector>

#include "GeoRect.h"

namespace peers {

using Ring = std::vector<CGeoPoint>;

// ----- Clipper 6 -------------------------------------------------------------------------

constexpr double kScale = 549755813888.0;  // 2^39

// Origin subtracted before scaling; whole metres, so the subtraction is exact.
struct Origin {
    double x = 0;
    double y = 0;
};

inline ClipperLib::Paths ToPaths(const std::vector<Ring>& rings, Origin o = {})
{
    ClipperLib::Paths paths;
    paths.reserve(rings.size());
    for (const Ring& r : rings) {
        ClipperLib::Path p;
        p.reserve(r.size());
        for (const CGeoPoint& v : r)
            p.emplace_back(static_cast<ClipperLib::cInt>(std::llround((v.x - o.x) * kScale)),
                           static_cast<ClipperLib::cInt>(std::llround((v.y - o.y) * kScale)));
        if (p.size() > 1 && p.front() == p.back())
            p.pop_back();
        paths.push_back(std::move(p));
    }
    return paths;
}

inline std::vector<Ring> FromPaths(const ClipperLib::Paths& paths, Origin o = {})
{
    std::vector<Ring> rings;
    for (const ClipperLib::Path& p : paths) {
        Ring r;
        for (const ClipperLib::IntPoint& v : p)
            r.push_back(
                {static_cast<double>(v.X) / kScale + o.x, static_cast<double>(v.Y) / kScale + o.y});
        if (!r.empty())
            r.push_back(r.front());
        rings.push_back(std::move(r));
    }
    return rings;
}

// Net area (outer rings positive, holes negative) in map units.
inline double PathsArea(const ClipperLib::Paths& paths)
{
    double a = 0;
    for (const ClipperLib::Path& p : paths)
        a += ClipperLib::Area(p);
    return a / (kScale * kScale);
}

inline ClipperLib::ClipType ClipperType(int op)
{
    static const ClipperLib::ClipType types[] = {ClipperLib::ctDifference,
                                                 ClipperLib::ctIntersection, ClipperLib::ctXor,
                                                 ClipperLib::ctUnion};
    return types[op];
}

inline ClipperLib::Paths ClipperOp(int op, const ClipperLib::Paths& a, const ClipperLib::Paths& b,
                                   ClipperLib::PolyFillType fill = ClipperLib::pftEvenOdd);

// Clipper 6's own exclusive-or loses or adds area on some inputs with touching and overlapping
// rings, where its union and intersection agree with GEOS; the exclusive-or is therefore taken
// as the union less the intersection.
inline ClipperLib::Paths ClipperXor(const ClipperLib::Paths& a, const ClipperLib::Paths& b,
                                    ClipperLib::PolyFillType fill = ClipperLib::pftEvenOdd)
{
    ClipperLib::Paths u = ClipperOp(3, a, b, fill), i = ClipperOp(1, a, b, fill);
    return ClipperOp(0, u, i, ClipperLib::pftNonZero);
}

// Area of the symmetric difference of two even-odd ring sets: the union's less the
// intersection's.
inline double SymmetricDifferenceArea(const ClipperLib::Paths& a, const ClipperLib::Paths& b)
{
    return std::fabs(PathsArea(ClipperOp(3, a, b)) - PathsArea(ClipperOp(1, a, b)));
}

inline ClipperLib::Paths ClipperOp(int op, const ClipperLib::Paths& a, const ClipperLib::Paths& b,
                                   ClipperLib::PolyFillType fill)
{
    ClipperLib::Clipper c;
    c.AddPaths(a, ClipperLib::ptSubject, true);
    if (!b.empty())
        c.AddPaths(b, ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    c.Execute(ClipperType(op), out, fill, fill);
    return out;
}

// ----- GEOS ------------------------------------------------------------------------------

inline int CrossingParity(const std::vector<Ring>& rings, double x, double y)
{
    int inside = 0;
    for (const Ring& r : rings) {
        std::size_t n = r.size();
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            const CGeoPoint& a = r[i];
            const CGeoPoint& b = r[j];
            if (((a.y <= y && y < b.y) || (b.y <= y && y < a.y)) &&
                x < a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y))
                inside ^= 1;
        }
    }
    return inside;
}

class Geos {
public:
    Geos()
    {
        h_ = GEOS_init_r();
        GEOSContext_setErrorMessageHandler_r(h_, &Geos::OnError, this);
    }
    ~Geos() { GEOS_finish_r(h_); }
    Geos(const Geos&) = delete;
    Geos& operator=(const Geos&) = delete;

    GEOSContextHandle_t Handle() const { return h_; }
    int Errors() const { return errors_; }

    void Free(GEOSGeometry* g)
    {
        if (g)
            GEOSGeom_destroy_r(h_, g);
    }

    GEOSGeometry* LinearRing(const Ring& r)
    {
        std::vector<double> xy;
        xy.reserve(r.size() * 2 + 2);
        for (const CGeoPoint& p : r) {
            xy.push_back(p.x);
            xy.push_back(p.y);
        }
        if (r.front().x != r.back().x || r.front().y != r.back().y) {
            xy.push_back(r.front().x);
            xy.push_back(r.front().y);
        }
        GEOSCoordSequence* seq = GEOSCoordSeq_copyFromBuffer_r(
            h_, xy.data(), static_cast<unsigned>(xy.size() / 2), 0, 0);
        return GEOSGeom_createLinearRing_r(h_, seq);
    }

    // A polygon from a valid shell and holes.
    GEOSGeometry* Polygon(const Ring& shell, const std::vector<Ring>& holes = {})
    {
        std::vector<GEOSGeometry*> hs;
        for (const Ring& h : holes)
            hs.push_back(LinearRing(h));
        return GEOSGeom_createPolygon_r(h_, LinearRing(shell), hs.data(),
                                        static_cast<unsigned>(hs.size()));
    }

    // The valid even-odd interior of a set of rings; null when GEOS fails.
    GEOSGeometry* EvenOdd(const std::vector<Ring>& rings)
    {
        std::vector<GEOSGeometry*> lines;
        for (const Ring& r : rings) {
            if (r.size() < 3)
                continue;
            std::vector<double> xy;
            for (const CGeoPoint& p : r) {
                xy.push_back(p.x);
                xy.push_back(p.y);
            }
            xy.push_back(r.front().x);
            xy.push_back(r.front().y);
            GEOSCoordSequence* seq = GEOSCoordSeq_copyFromBuffer_r(
                h_, xy.data(), static_cast<unsigned>(xy.size() / 2), 0, 0);
            if (GEOSGeometry* l = GEOSGeom_createLineString_r(h_, seq))
                lines.push_back(l);
        }
        if (lines.empty())
            return GEOSGeom_createEmptyPolygon_r(h_);
        GEOSGeometry* all = GEOSGeom_createCollection_r(h_, GEOS_MULTILINESTRING, lines.data(),
                                                        static_cast<unsigned>(lines.size()));
        GEOSGeometry* noded = GEOSNode_r(h_, all);
        Free(all);
        if (!noded)
            return nullptr;
        const GEOSGeometry* in[] = {noded};
        GEOSGeometry* faces = GEOSPolygonize_r(h_, in, 1);
        Free(noded);
        if (!faces)
            return nullptr;
        std::vector<GEOSGeometry*> kept;
        int n = GEOSGetNumGeometries_r(h_, faces);
        for (int i = 0; i < n; ++i) {
            const GEOSGeometry* f = GEOSGetGeometryN_r(h_, faces, i);
            GEOSGeometry* pt = GEOSPointOnSurface_r(h_, f);
            double x = 0, y = 0;
            bool ok = pt && GEOSGeomGetX_r(h_, pt, &x) && GEOSGeomGetY_r(h_, pt, &y);
            Free(pt);
            if (ok && CrossingParity(rings, x, y))
                kept.push_back(GEOSGeom_clone_r(h_, f));
        }
        Free(faces);
        if (kept.empty())
            return GEOSGeom_createEmptyPolygon_r(h_);
        GEOSGeometry* coll = GEOSGeom_createCollection_r(h_, GEOS_MULTIPOLYGON, kept.data(),
                                                         static_cast<unsigned>(kept.size()));
        GEOSGeometry* merged = GEOSUnaryUnion_r(h_, coll);
        Free(coll);
        return merged;
    }

    // The operation (difference, intersection, exclusive-or, union); null when GEOS fails.
    GEOSGeometry* Op(int op, const GEOSGeometry* a, const GEOSGeometry* b)
    {
        switch (op) {
        case 0:
            return GEOSDifference_r(h_, a, b);
        case 1:
            return GEOSIntersection_r(h_, a, b);
        case 2:
            return GEOSSymDifference_r(h_, a, b);
        default:
            return GEOSUnion_r(h_, a, b);
        }
    }

    double Area(const GEOSGeometry* g)
    {
        double a = 0;
        if (g)
            GEOSArea_r(h_, g, &a);
        return a;
    }

private:
    static void OnError(const char*, void* self) { ++static_cast<Geos*>(self)->errors_; }

    GEOSContextHandle_t h_;
    int errors_ = 0;
};

}  // namespace peers
