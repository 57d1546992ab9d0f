// The toolkit against GEOS on the same inputs.
#include <geos_c.h>

#include <random>

#include "ToolkitTestUtil.h"

using namespace tt;

namespace {

// Owns one GEOS reentrant context, opened in the constructor and finished in the destructor. Every
// geometry made through ctx() has to be destroyed before the Geos object goes.
class Geos {
public:
    Geos() : ctx_(GEOS_init_r()) { }
    ~Geos() { GEOS_finish_r(ctx_); }
    GEOSContextHandle_t ctx() const { return ctx_; }

    GEOSGeometry* LineString(const Pts& pts) const
    {
        // A 2-D coordinate sequence with one entry per point. GEOSGeom_createLineString_r takes
        // ownership of it, so only the returned line is destroyed later.
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx_, static_cast<unsigned>(pts.size()), 2);
        for (unsigned i = 0; i < pts.size(); ++i)
            GEOSCoordSeq_setXY_r(ctx_, seq, i, pts[i].x, pts[i].y);
        return GEOSGeom_createLineString_r(ctx_, seq);
    }

    double Area(const GEOSGeometry* g) const
    {
        // The status GEOSArea_r returns is ignored, so a failed call reads as area 0.
        double a = 0;
        GEOSArea_r(ctx_, g, &a);
        return a;
    }

private:
    GEOSContextHandle_t ctx_;
};

Pts RandomWalk(std::mt19937& rng, int n)
{
    std::uniform_real_distribution<double> step(10, 100), turn(-2.0, 2.0);
    // Starts at a fixed coordinate pair, then adds n-1 steps of 10 to 100 units. The heading
    // drifts by up to 2 radians per step, so the walk may cross itself.
    Pts pts{{658000, 6474000}};
    double heading = turn(rng) * M_PI;
    for (int i = 1; i < n; ++i) {
        heading += turn(rng);
        const double s = step(rng);
        pts.push_back({pts.back().x + s * std::cos(heading), pts.back().y + s * std::sin(heading)});
    }
    return pts;
}

}  // namespace

TEST(GeosPeer, BufferAreaAgreesOnRandomLines)
{
    Geos geos;
    CGeoToolkit& g = Tools();
    // A fixed seed makes the 150 lines and distances the same on every run.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> count(2, 40);
    std::uniform_real_distribution<double> dist(2, 40);
    double worst = 0;
    for (int t = 0; t < 150; ++t) {
        Pts pts = RandomWalk(rng, count(rng));
        const double d = dist(rng);
        Ft line = Line(pts);
        Ft zone(g.Buffer(line.get(), d));
        ASSERT_TRUE(zone) << t;
        const double ours = g.GetArea(zone.get());

        GEOSGeometry* gl = geos.LineString(pts);
        // The GEOS buffer is computed on the same points and distance, and both GEOS geometries
        // are destroyed as soon as the area is read.
        GEOSGeometry* gb = GEOSBuffer_r(geos.ctx(), gl, d, 6);  // round caps and joins, 15 degrees
        const double theirs = geos.Area(gb);
        GEOSGeom_destroy_r(geos.ctx(), gb);
        GEOSGeom_destroy_r(geos.ctx(), gl);

        // The allowed difference is relative to GEOS's area: 2% per case. The largest difference
        // seen is kept as a test property.
        const double rel = std::fabs(ours - theirs) / theirs;
        worst = std::max(worst, rel);
        EXPECT_LT(rel, 0.02) << "case " << t << ": " << pts.size() << " vertices, distance " << d
                             << ", ours " << ours << ", GEOS " << theirs;
    }
    RecordProperty("worst_relative_difference", std::to_string(worst));
}

TEST(GeosPeer, AreasAndLengthsAgree)
{
    Geos geos;
    GEOSContextHandle_t c = geos.ctx();
    CGeoToolkit& g = Tools();
    std::mt19937 rng(11);
    for (int t = 0; t < 50; ++t) {
        // The ring grows from 3 to 52 walk vertices and is closed by repeating the first, so it
        // can cross itself.
        Pts pts = RandomWalk(rng, 3 + t);
        pts.push_back(pts.front());
        Ft poly = Poly({pts});
        // The even-odd area from GEOS: the faces of the noded ring, each counted when a point on
        // it lies inside an odd number of times.
        GEOSGeometry* ring = geos.LineString(pts);
        // Noding splits the ring at its crossings, and polygonize builds the faces. Each face
        // counts if an interior point of it is inside the ring by PointInRing.
        GEOSGeometry* noded = GEOSNode_r(c, ring);
        const GEOSGeometry* edges[1] = {noded};
        GEOSGeometry* faces = GEOSPolygonize_r(c, edges, 1);
        double want = 0;
        for (int i = 0; i < GEOSGetNumGeometries_r(c, faces); ++i) {
            const GEOSGeometry* face = GEOSGetGeometryN_r(c, faces, i);
            GEOSGeometry* inner = GEOSPointOnSurface_r(c, face);
            double x = 0, y = 0;
            GEOSGeomGetX_r(c, inner, &x);
            GEOSGeomGetY_r(c, inner, &y);
            CGeoPoint q{x, y};
            if (PointInRing(pts.data(), static_cast<int>(pts.size()), &q))
                want += geos.Area(face);
            GEOSGeom_destroy_r(c, inner);
        }
        double len = 0;
        GEOSLength_r(c, ring, &len);
        // The length may differ by 1e-6 of itself. The area tolerance never drops below 1e-6,
        // because of max(1, want).
        EXPECT_NEAR(g.GetLength(poly.get()), len, 1e-6 * len);
        EXPECT_NEAR(g.GetArea(poly.get()), want, 1e-6 * std::max(1.0, want)) << t;
        // Faces taken through GEOSGetGeometryN_r belong to the collection, so only the collection,
        // the noded lines and the ring are destroyed.
        GEOSGeom_destroy_r(c, faces);
        GEOSGeom_destroy_r(c, noded);
        GEOSGeom_destroy_r(c, ring);
    }
}
