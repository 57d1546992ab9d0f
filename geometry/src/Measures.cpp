// Units and measures: conversions between unit codes, areas, lengths and distances.
#include <cmath>
#include <cstdlib>

#include "Internal.h"
#include "clipper/ClipPolygons.h"
#include "clipper/Rings.h"
#include "geometry/GeoToolkit.h"

using namespace geo;

namespace {

// Metres per unit of the length codes; 0 = not a length code.
double LengthFactor(int32_t unit)
{
    // Each factor converts a value in the code's unit to metres by multiplication, so 3 units of
    // code 1 become 3 × 1000 = 3000 metres; the same table supplies the side length for the
    // squared area codes.
    switch (unit) {
    case 0:
        return 1609.344;
    case 1:
        return 1000.0;
    case 2:
        return 0.0254;
    case 3:
        return 0.3048;
    case 4:
        return 0.9144;
    case 5:
        return 0.001;
    case 6:
        return 0.01;
    case 7:
        return 1.0;
    case 8:
        return 0.30480061;
    case 9:
        return 1852.0;
    case 10:
        return 0.000017639;
    case 11:
        return 0.000352778;
    case 12:
        return 0.004233333;
    case 13:
        return 111194.8743;
    case 30:
        return 0.201168;
    case 31:
        return 20.1168;
    case 32:
        return 5.0292;
    default:
        return 0.0;
    }
}

// Square metres per unit when converting from an area code (applied as a multiplication),
// false when the code is not an area code.
bool AreaToSquareMetres(double& value, int32_t unit)
{
    // Area codes 14 to 27 are the squares of length codes 0 to 13: code 15 uses LengthFactor(1) =
    // 1000, so a value of 2 becomes 2 × 1000 × 1000 = 2000000 square metres.
    if (unit >= 14 && unit <= 27) {
        double f = LengthFactor(unit - 14);
        value = value * f * f;
        return true;
    }
    // The other area codes scale by a fixed factor; codes 33 to 35 square the factors of length
    // codes 30 to 32.
    switch (unit) {
    case 28:
        value *= 100.0;
        return true;
    case 29:
        value *= 10000.0;
        return true;
    case 33:
        value = value * 0.201168 * 0.201168;
        return true;
    case 34:
        value = value * 20.1168 * 20.1168;
        return true;
    case 35:
        value = value * 5.0292 * 5.0292;
        return true;
    case 36:
        value *= 25.29285264;
        return true;
    case 37:
        value *= 1270.0;
        return true;
    default:
        return false;
    }
}

// The divisor that brings square metres to an area code; 0 = not an area code.
double AreaDivisor(int32_t unit)
{
    // Entry k is the divisor for area code 14 + k and equals LengthFactor(k) squared, so
    // converting code 14 + k to square metres and back to the same code returns the starting
    // value.
    static const double squares[14] = {2589988.110336,
                                       1000000.0,
                                       0.00064516,
                                       0.09290304,
                                       0.83612736,
                                       0.000001,
                                       0.0001,
                                       1.0,
                                       0.09290341185637212,
                                       3429904.0,
                                       3.1113432099999994e-10,
                                       1.24452317284e-7,
                                       0.000017921108288888998,
                                       12364300070.5928};
    // The switch below holds the same factors that AreaToSquareMetres multiplies by for codes 28,
    // 29 and 33 to 37, so those codes also round-trip.
    if (unit >= 14 && unit <= 27)
        return squares[unit - 14];
    switch (unit) {
    case 28:
        return 100.0;
    case 29:
        return 10000.0;
    case 33:
        return 0.040468564224000005;
    case 34:
        return 404.68564224000005;
    case 35:
        return 25.292852640000003;
    case 36:
        return 25.29285264;
    case 37:
        return 1270.0;
    default:
        return 0.0;
    }
}

}  // namespace

// Converts in place through metres: an unknown source code sets the value to 0, while an unknown
// target code leaves it in metres. For 5 units of code 2 going to code 7: 5 × 0.0254 = 0.127,
// divided by 1.0 gives 0.127.
void ConvertLength(double& value, int32_t fromUnit, int32_t toUnit)
{
    double from = LengthFactor(fromUnit);
    if (from == 0.0) {
        value = 0.0;
        return;
    }
    value *= from;
    double to = LengthFactor(toUnit);
    if (to != 0.0)
        value /= to;
}

// Same scheme as ConvertLength, with square metres in between: an unknown source code gives 0, and
// an unknown target code leaves the value in square metres.
void ConvertArea(double& value, int32_t fromUnit, int32_t toUnit)
{
    if (!AreaToSquareMetres(value, fromUnit)) {
        value = 0.0;
        return;
    }
    double to = AreaDivisor(toUnit);
    if (to != 0.0)
        value /= to;
}

// Converts from the toolkit's map length unit to its output length unit. The argument is a copy,
// so the caller's value is not changed.
double CGeoToolkit::ToLengthUnit(double mapValue) const
{
    ConvertLength(mapValue, mapLengthUnit, lengthUnit);
    return mapValue;
}

double CGeoToolkit::ToAreaUnit(double mapValue) const
{
    ConvertArea(mapValue, mapAreaUnit, areaUnit);
    return mapValue;
}

// The sign of RingSignedArea depends on ring orientation. Every conversion factor is positive, so
// converting before taking the absolute value gives the same magnitude.
double CGeoToolkit::RingArea(const CGeoPoint* points, int count, bool convert)
{
    double area = RingSignedArea(points, count);
    if (convert)
        area = ToAreaUnit(area);
    return std::fabs(area);
}

double CGeoToolkit::GetRingArea(const CGeoPoint* points, int count)
{
    return RingArea(points, count, true);
}

// Non-polygons and null give 0. Any exception thrown during the clip or the sums also gives 0
// through Guard.
double CGeoToolkit::GetArea(CFeature* ft)
{
    if (!ft || ft->type != FT_POLYGON)
        return 0.0;
    return Guard(0.0, [&] {
        // The polygon intersected with itself: overlapping and self-crossing rings resolved into
        // outer rings and holes by the even-odd rule.
        CFeature tmp;
        std::vector<int> holes;
        // A refused clip reports an empty result, so there are no arrays to free on this path.
        if (!ClipRecords(CLIP_INTERSECTION, ft, ft, &tmp, &holes))
            return 0.0;
        double sum = 0.0;
        int start = 0;
        for (int i = 0; i < tmp.partCount; ++i) {
            double a = RingArea(tmp.points + start, tmp.partCounts[i], false);
            // ClipRecords sets one hole flag per ring. Hole rings are subtracted, so an outer ring
            // of 100 with a hole of 25 sums to 75.
            sum += holes[static_cast<size_t>(i)] ? -a : a;
            start += tmp.partCounts[i];
        }
        // tmp owns the arrays that ClipRecords stored into it, and they must be released here
        // before the local goes away.
        std::free(tmp.points);
        std::free(tmp.partCounts);
        // The sum is in map units; it is converted once, at the end, instead of ring by ring.
        return ToAreaUnit(sum);
    });
}

// Sums the distances between consecutive stored vertices within each part. Nothing joins one part
// to the next, and a ring's closing edge counts only when its last vertex repeats the first.
double CGeoToolkit::GetLength(CFeature* ft)
{
    if (!ft || (ft->type != FT_LINE && ft->type != FT_POLYGON))
        return 0.0;
    return Guard(0.0, [&] {
        double sum = 0.0;
        for (const Span& s : Spans(ft))
            for (int k = 0; k + 1 < s.count; ++k)
                sum += Dist(ft->points[s.start + k], ft->points[s.start + k + 1]);
        return ToLengthUnit(sum);
    });
}

// A null point gives 0, returned without unit conversion.
double CGeoToolkit::GetDistance(const CGeoPoint* p1, const CGeoPoint* p2)
{
    if (!p1 || !p2)
        return 0.0;
    return ToLengthUnit(Dist(*p1, *p2));
}

double CGeoToolkit::GetDistanceXY(double x1, double y1, double x2, double y2)
{
    return ToLengthUnit(Dist({x1, y1}, {x2, y2}));
}

// The distance from the point to the nearest vertex (point types) or edge (lines and polygons).
// best starts at -1 as the "nothing measured yet" mark, and the first value measured always
// replaces it.
double CGeoToolkit::PointFeatureDistance(const CGeoPoint* p, CFeature* ft, bool convert)
{
    double best = -1.0;
    auto take = [&best](double d) {
        if (d < best || best < 0.0)
            best = d;
    };
    if (p && ft) {
        switch (ft->type) {
        case FT_POINT:
        case FT_MULTIPOINT:
            // Every vertex is measured regardless of part boundaries.
            if (ft->points)
                for (int i = 0; i < ft->pointCount; ++i)
                    take(Dist(*p, ft->points[i]));
            break;
        case FT_POLYGON:
            // A point inside the polygon is at distance 0. Otherwise it is measured to the ring
            // edges exactly as for a line.
            if (PointInPolygon(p, ft)) {
                best = 0.0;
                break;
            }
            [[fallthrough]];
        case FT_LINE:
            for (const Span& s : Spans(ft))
                for (int k = 0; k + 1 < s.count; ++k)
                    take(PointSegmentDistance(p, &ft->points[s.start + k],
                                              &ft->points[s.start + k + 1], nullptr, false));
            break;
        default:
            break;
        }
    }
    // When no vertex or segment was measured, best is still -1 at this point.
    return convert ? ToLengthUnit(best) : best;
}

// The shortest distance between segments p0–p1 and q0–q1. Points on them are p0 + s·u and q0 + t·v
// with s and t in [0, 1]; a and c are the squared lengths, b the dot product of the directions,
// and d and e project w onto them.
double CGeoToolkit::SegmentDistance(const CGeoPoint* p0, const CGeoPoint* p1, const CGeoPoint* q0,
                                    const CGeoPoint* q1, bool convert)
{
    const double ux = p1->x - p0->x, uy = p1->y - p0->y;
    const double vx = q1->x - q0->x, vy = q1->y - q0->y;
    const double wx = p0->x - q0->x, wy = p0->y - q0->y;
    const double a = ux * ux + uy * uy, b = ux * vx + uy * vy, c = vx * vx + vy * vy;
    const double d = ux * wx + uy * wy, e = vx * wx + vy * wy;
    double result;
    if (a == 0.0 || c == 0.0) {
        // A segment of length 0 is a point: the closest-points formulas would divide by 0.
        if (a == 0.0 && c == 0.0)
            result = Dist(*p0, *q0);
        else if (a == 0.0)
            result = PointSegmentDistance(p0, q0, q1, nullptr, false);
        else
            result = PointSegmentDistance(q0, p0, p1, nullptr, false);
    } else {
        // D = a·c − b² is never negative and reaches 0 when the segments are parallel, because the
        // unclamped solution then has no unique answer.
        const double D = a * c - b * b;
        double sN, sD = D, tN, tD = D;
        // Near-parallel case: s is fixed at 0 (point p0) and t is solved for that point as e / c,
        // then clamped below.
        if (D < 1e-8) {
            sN = 0.0;
            sD = 1.0;
            tN = e;
            tD = c;
        } else {
            // The unclamped closest pair is sN / D and tN / D. When s falls outside [0, 1], it is
            // set to the nearer end and t is re-solved for that end of p.
            sN = b * e - c * d;
            tN = a * e - b * d;
            if (sN < 0.0) {
                sN = 0.0;
                tN = e;
                tD = c;
            } else if (sN > sD) {
                sN = sD;
                tN = e + b;
                tD = c;
            }
        }
        // If t falls outside [0, 1], it is clamped and s is re-solved for that end of q, then
        // clamped again to [0, 1].
        if (tN < 0.0) {
            tN = 0.0;
            if (-d < 0.0)
                sN = 0.0;
            else if (-d > a)
                sN = sD;
            else {
                sN = -d;
                sD = a;
            }
        } else if (tN > tD) {
            tN = tD;
            if (b - d < 0.0)
                sN = 0.0;
            else if (b - d > a)
                sN = sD;
            else {
                sN = b - d;
                sD = a;
            }
        }
        // Example with p = (0,0)–(2,0) and q = (1,1)–(1,3): tN = −8 clamps to 0, then sN = 2 and
        // sD = 4 give s = 0.5. The difference is (0, −1), so the distance is 1.
        const double sc = sN / sD, tc = tN / tD;
        const double dx = wx + sc * ux - tc * vx, dy = wy + sc * uy - tc * vy;
        result = std::sqrt(dx * dx + dy * dy);
    }
    return convert ? ToLengthUnit(result) : result;
}

// The minimum distance between two features, or 0 when they touch, cross or one contains the
// other. Exceptions give 0 through Guard.
double CGeoToolkit::GetFeatureDistance(CFeature* ft1, CFeature* ft2)
{
    return Guard(0.0, [&] {
        double best = -1.0;
        auto take = [&best](double d) {
            if (d < best || best < 0.0)
                best = d;
        };
        auto isPoints = [](const CFeature* f) {
            return f->type == FT_POINT || f->type == FT_MULTIPOINT;
        };
        // Vertices of `from` measured to `to`.
        auto pointsTo = [&](CFeature* from, CFeature* to) {
            if (from->points)
                for (int i = 0; i < from->pointCount; ++i)
                    take(PointFeatureDistance(&from->points[i], to, false));
        };
        // The first vertex of a part of `inner` inside the polygon `outer`.
        auto firstInside = [&](CFeature* inner, CFeature* outer) {
            for (const Span& s : Spans(inner))
                if (s.count > 0 && PointInPolygon(&inner->points[s.start], outer))
                    return true;
            return false;
        };
        // Every segment pair; true when two segments cross.
        auto segmentPairs = [&](CFeature* a, CFeature* b) {
            // Each pair is tested for a crossing before its distance is taken, so the scan can
            // stop early with 0.
            std::vector<Span> sa = Spans(a), sb = Spans(b);
            for (const Span& s : sa)
                for (int i = 0; i + 1 < s.count; ++i) {
                    const CGeoPoint* p0 = &a->points[s.start + i];
                    for (const Span& t : sb)
                        for (int j = 0; j + 1 < t.count; ++j) {
                            const CGeoPoint* q0 = &b->points[t.start + j];
                            if (SegmentIntersect(p0, p0 + 1, q0, q0 + 1, nullptr))
                                return true;
                            take(SegmentDistance(p0, p0 + 1, q0, q0 + 1, false));
                        }
                }
            return false;
        };

        // Point-like features are measured vertex by vertex. Type pairs not listed below measure
        // nothing and leave best at -1.
        if (ft1 && ft2) {
            const int t1 = ft1->type, t2 = ft2->type;
            if (isPoints(ft1)) {
                pointsTo(ft1, ft2);
            } else if (t1 == FT_LINE && isPoints(ft2)) {
                pointsTo(ft2, ft1);
            } else if (t1 == FT_LINE && t2 == FT_LINE) {
                if (segmentPairs(ft1, ft2))
                    return 0.0;
            } else if (t1 == FT_LINE && t2 == FT_POLYGON) {
                // firstInside catches a line that lies wholly inside the polygon without crossing
                // its edges.
                if (firstInside(ft1, ft2) || segmentPairs(ft1, ft2))
                    return 0.0;
            } else if (t1 == FT_POLYGON && isPoints(ft2)) {
                pointsTo(ft2, ft1);
            } else if (t1 == FT_POLYGON && t2 == FT_LINE) {
                if (firstInside(ft2, ft1) || segmentPairs(ft1, ft2))
                    return 0.0;
            } else if (t1 == FT_POLYGON && t2 == FT_POLYGON) {
                // Containment is tested both ways, since either polygon may enclose the other
                // without any edges crossing.
                if (firstInside(ft2, ft1) || firstInside(ft1, ft2) || segmentPairs(ft1, ft2))
                    return 0.0;
            }
        }
        return ToLengthUnit(best);
    });
}
