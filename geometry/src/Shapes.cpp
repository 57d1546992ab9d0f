// Generated shapes: rectangles, circles, ellipses, arcs, the circle through three points and the
// zone around a feature.
#include <cmath>
#include <cstdlib>
#include <utility>

#include "Internal.h"
#include "Zone.h"
#include "clipper/WindingUnion.h"
#include "geometry/GeoToolkit.h"

using namespace geo;

void EllipsePoint(double a, double b, double rotation, double angle, double& outX, double& outY)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const double den = b * b * c * c + a * a * s * s;
    // A zero denominator (both semi-axes 0) is the centre itself, not 0/0.
    const double r = den > 0.0 ? std::sqrt(a * a * b * b / den) : 0.0;
    const double u = r * c, v = r * s;
    const double cr = std::cos(rotation), sr = std::sin(rotation);
    outX = u * cr - v * sr;
    outY = v * cr + u * sr;
}

namespace {

bool Finite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// One closed ring of n + 1 points of the ellipse round (cx, cy), or null when the step gives no
// whole number of steps (a step of 0, a negative step or one above 360).
CFeature* EllipseRing(double a, double b, double rotationRad, double step, double cx, double cy)
{
    if (!Finite({a, b, rotationRad, step, cx, cy}) || step <= 0.0)
        return nullptr;
    const double steps = 360.0 / step;
    if (!(steps >= 1.0) || steps > 1e7)
        return nullptr;
    const int n = static_cast<int>(steps);
    const double inc = 360.0 / n;
    Builder bld;
    bld.points.reserve(static_cast<size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        double ox, oy;
        EllipsePoint(a, b, rotationRad, i * inc * kDegToRad, ox, oy);
        bld.points.push_back({cx + ox, cy + oy});
    }
    bld.counts.push_back(n + 1);
    CFeature* ft = bld.Make(FT_POLYGON);
    if (ft)
        ComputeFeatureBounds(ft);
    return ft;
}

// The buffer of a line or polygon as the area of positive winding number of its contours (simple
// is ft simplified). False when the union by winding number could not vouch for its result.
bool BufferByWinding(const CFeature* ft, const CFeature* simple, double distance, CFeature*& result)
{
    result = nullptr;
    ClipResult contours, area;
    if (!BufferContours(ft, simple, distance, contours))
        return false;
    if (contours.partCounts.empty())
        return true;  // no segment
    if (ft->type != FT_POLYGON && SegmentCount(simple) == 1) {
        area = std::move(contours);  // a single capsule, counter-clockwise as built
    } else {
        const ClipPolygonView view{contours.points.data(), contours.partCounts.data(),
                                   static_cast<int>(contours.partCounts.size()),
                                   static_cast<int>(contours.points.size())};
        if (!UnitePositiveWinding(view, area))
            return false;
    }
    if (!area.partCounts.empty())
        result = MakeRecord(FT_POLYGON, area.points.data(), static_cast<int>(area.points.size()),
                            area.partCounts.data(), static_cast<int>(area.partCounts.size()));
    return true;
}

// The same from the zone built of runs of segments, united with or taken from the unsimplified
// polygon by the even-odd clipper.
CFeature* BufferByRuns(CGeoToolkit* tools, CFeature* ft, const CFeature* simple, double distance)
{
    ClipResult area;
    if (!SegmentZone(simple, std::fabs(distance), area) || area.partCounts.empty())
        return nullptr;
    CFeature* zone =
        MakeRecord(FT_POLYGON, area.points.data(), static_cast<int>(area.points.size()),
                   area.partCounts.data(), static_cast<int>(area.partCounts.size()));
    if (!zone)
        return nullptr;
    ComputeFeatureBounds(zone);
    CFeature* result = nullptr;
    if (ft->type == FT_POLYGON)
        result = distance > 0 ? tools->UnionFeatures(ft, zone) : tools->SubtractFeatures(ft, zone);
    else
        result = tools->Clone(zone);
    FreeFeatureRecord(zone);
    return result;
}

}  // namespace

CFeature* CGeoToolkit::CreateRectangle(double x1, double y1, double x2, double y2)
{
    CGeoPoint p[5] = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
    int five = 5;
    CFeature* ft = MakeRecord(FT_POLYGON, p, 5, &five, 1);
    if (ft) {
        ft->id = 0;
        ComputeFeatureBounds(ft);
    }
    return ft;
}

CFeature* CGeoToolkit::CreateCircle(double radius, double step, double cx, double cy)
{
    return Guard<CFeature*>(nullptr,
                            [&] { return EllipseRing(radius, radius, 0.0, step, cx, cy); });
}

CFeature* CGeoToolkit::CreateEllipse(double a, double b, double rotation, double step, double cx,
                                     double cy)
{
    return Guard<CFeature*>(nullptr,
                            [&] { return EllipseRing(a, b, rotation * kDegToRad, step, cx, cy); });
}

CFeature* CGeoToolkit::CreateArc(double x1, double y1, double x2, double y2, double x3, double y3,
                                 double step)
{
    if (!Finite({x1, y1, x2, y2, x3, y3, step}) || step == 0.0)
        return nullptr;
    return Guard<CFeature*>(nullptr, [&]() -> CFeature* {
        const double u = x2 - x1, v = y2 - y1, A = x3 - x1, B = y3 - y1;
        const double w = (x2 + x1) * u + (y2 + y1) * v;
        const double C = (x1 + x3) * A + (y1 + y3) * B;
        const double D = 2.0 * (u * (y3 - y2) - v * (x3 - x2));
        if (D == 0.0)
            return nullptr;  // collinear or repeated points: no circle passes through them
        const double cx = (B * w - v * C) / D, cy = (u * C - A * w) / D;
        const double r = Dist({x1, y1}, {cx, cy});
        if (!Finite({cx, cy, r}))
            return nullptr;
        auto angle = [&](double x, double y) {
            return std::atan2(cy - y, cx - x) * 180.0 / M_PI + 180.0;
        };
        const double a1 = angle(x1, y1);
        double d2 = angle(x2, y2) - a1, d3 = angle(x3, y3) - a1;
        if (d2 < 0)
            d2 += 360.0;
        if (d3 < 0)
            d3 += 360.0;
        const double sweep = (0.0 < d2 && d2 < d3) ? d3 : d3 - 360.0;
        const double steps = std::fabs(sweep / step);
        if (!(steps < 1e7))
            return nullptr;
        int n = static_cast<int>(steps) + 1;
        if (n < 2)
            n = 2;
        const double inc = sweep / (n - 1);
        Builder b;
        b.points.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            double ox, oy;
            EllipsePoint(r, r, 0.0, (a1 + i * inc) * kDegToRad, ox, oy);
            b.points.push_back({cx + ox, cy + oy});
        }
        b.counts.push_back(n);
        CFeature* ft = b.Make(FT_LINE);
        if (ft)
            ComputeFeatureBounds(ft);
        return ft;
    });
}

CFeature* CGeoToolkit::CircleThroughPoints(double x1, double y1, double x2, double y2, double x3,
                                           double y3)
{
    if (!Finite({x1, y1, x2, y2, x3, y3}))
        return nullptr;
    // The centre as the meeting point of the perpendicular bisectors of P1-P2 and P1-P3. This is
    // the circle the slope form describes, without its breakdown at vertical or horizontal sides.
    const double u = x2 - x1, v = y2 - y1, A = x3 - x1, B = y3 - y1;
    const double w = (x2 + x1) * u + (y2 + y1) * v;
    const double C = (x1 + x3) * A + (y1 + y3) * B;
    const double D = 2.0 * (u * (y3 - y2) - v * (x3 - x2));
    if (D == 0.0)
        return nullptr;  // collinear or coincident points
    const double cx = (B * w - v * C) / D, cy = (u * C - A * w) / D;
    const double r = Dist({x1, y1}, {cx, cy});
    if (!Finite({cx, cy, r}) || r == 0.0)
        return nullptr;
    return CreateCircle(r, 1.0, cx, cy);
}

CFeature* CGeoToolkit::Buffer(CFeature* ft, double distance)
{
    if (!ft)
        return nullptr;
    if (distance == 0.0)
        return Clone(ft);
    const int type = ft->type;
    if (type != FT_POINT && type != FT_MULTIPOINT && type != FT_LINE && type != FT_POLYGON)
        return nullptr;
    if (distance < 0.0 && type != FT_POLYGON)
        return nullptr;
    if (!std::isfinite(distance))
        return nullptr;
    return Guard<CFeature*>(nullptr, [&]() -> CFeature* {
        CFeature* result = nullptr;
        if (type == FT_POINT || type == FT_MULTIPOINT) {
            // One circle per vertex, not united.
            Builder b;
            if (ft->points)
                for (int i = 0; i < ft->pointCount; ++i) {
                    CFeature* c = CreateCircle(distance, 10.0, ft->points[i].x, ft->points[i].y);
                    if (!c)
                        continue;
                    b.AddPart(c->points, c->pointCount);
                    FreeObject(c);
                }
            result = b.Make(FT_POLYGON);
            if (result)
                ComputeFeatureBounds(result);
        } else {
            CFeature* simple = Simplify(ft, std::fabs(distance) / 10.0);
            if (!simple)
                return nullptr;
            if (!BufferByWinding(ft, simple, distance, result))
                result = BufferByRuns(this, ft, simple, distance);
            FreeObject(simple);
            if (result)
                ComputeFeatureBounds(result);
        }
        if (result) {
            FreeFields(result->fields);
            result->fields = CopyFields(ft);
        }
        return result;
    });
}
