// Label points: where a feature's label is anchored.
#include <algorithm>
#include <cmath>

#include "Internal.h"
#include "geometry/GeoToolkit.h"

using namespace geo;

namespace {

// Crossings of every ring edge with the line (coordinate `axis` = value), for axis 1 (y = value,
// the crossing's x recorded) or axis 0 (x = value, the crossing's y recorded). A horizontal
// (vertical) edge within range records nothing and does not advance the previous point.
void Crossings(const CFeature* ft, const std::vector<Span>& spans, bool horizontal, double value,
               std::vector<double>& out)
{
    out.clear();
    for (const Span& s : spans) {
        if (s.count <= 0)
            continue;
        const CGeoPoint* ring = ft->points + s.start;
        CGeoPoint prev = ring[s.count - 1];
        for (int k = 0; k < s.count; ++k) {
            const CGeoPoint& cur = ring[k];
            const double u1 = horizontal ? prev.y : prev.x, u2 = horizontal ? cur.y : cur.x;
            const double v1 = horizontal ? prev.x : prev.y, v2 = horizontal ? cur.x : cur.y;
            if (std::min(u1, u2) <= value && value <= std::max(u1, u2)) {
                if (u1 == u2)
                    continue;  // parallel edge within range: the previous point stays
                out.push_back(v1 + (value - u1) * (v2 - v1) / (u2 - u1));
            }
            prev = cur;
        }
    }
    if (out.size() % 2)
        out.pop_back();
    std::sort(out.begin(), out.end());
}

}  // namespace

int CGeoToolkit::FindInsidePoint(CFeature* ft, CGeoPoint* out)
{
    if (!ft || ft->type != FT_POLYGON || !out)
        return -1;
    const double minX = ft->bbox.r[0], maxY = ft->bbox.r[1], maxX = ft->bbox.r[2],
                 minY = ft->bbox.r[3];
    const double w = std::fabs(maxX - minX), h = std::fabs(maxY - minY);
    const CGeoPoint c{(minX + maxX) / 2, (maxY + minY) / 2};

    // Centre test.
    *out = c;
    if (PointInPolygon(out, ft)) {
        *out = {c.x - w / 20, c.y - h / 20};
        if (PointInPolygon(out, ft)) {
            *out = {c.x + w / 20, c.y + h / 20};
            if (PointInPolygon(out, ft)) {
                *out = c;
                return 1;
            }
        }
    }

    std::vector<Span> spans = Spans(ft);
    std::vector<double> xs;
    xs.reserve(static_cast<size_t>(std::max(ft->pointCount, 0)));

    // Horizontal scan: the widest span over 50 lines, each midway between vertex heights.
    const double step = (maxY - minY) / 50;
    double best = 0.0;
    for (int k = 1; k <= 50; ++k) {
        const double Y = maxY - k * step;
        double below = -kMaxDouble, above = kMaxDouble;
        bool hasBelow = false, hasAbove = false;
        for (const Span& s : spans)
            for (int i = 0; i < s.count; ++i) {
                const double y = ft->points[s.start + i].y;
                if (y < Y) {
                    if (!hasBelow || y > below)
                        below = y;
                    hasBelow = true;
                } else {
                    if (!hasAbove || y < above)
                        above = y;
                    hasAbove = true;
                }
            }
        if (!hasBelow)
            below = Y + 1;
        if (!hasAbove)
            above = Y - 1;
        if (below == above)
            return 0;
        const double C = (below + above) / 2;
        Crossings(ft, spans, true, C, xs);
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            const double width = std::fabs(xs[i + 1] - xs[i]);
            if (width > best) {
                best = width;
                *out = {(xs[i] + xs[i + 1]) / 2, C};
            }
        }
    }

    // Vertical scan through the middle of the widest span.
    const double X = out->x;
    best = 0.0;
    Crossings(ft, spans, false, X, xs);
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
        const double height = std::fabs(xs[i + 1] - xs[i]);
        if (height > best) {
            best = height;
            out->y = (xs[i] + xs[i + 1]) / 2;
        }
    }
    return best > 0.0 ? 1 : 0;
}

CGeoPoint CGeoToolkit::GetLabelPoint(CFeature* ft)
{
    if (!ft)
        return {-1.0, -1.0};
    return Guard<CGeoPoint>({-1.0, -1.0}, [&]() -> CGeoPoint {
        const CGeoPoint c{(ft->bbox.r[0] + ft->bbox.r[2]) / 2, (ft->bbox.r[1] + ft->bbox.r[3]) / 2};
        switch (ft->type) {
        case FT_POINT:
            return c;
        case FT_LINE: {
            std::vector<Span> spans = Spans(ft);
            const int n = spans.empty() ? 0 : spans[0].count;
            if (n < 2)
                // A first part without a segment: its one vertex, or the box centre.
                return n == 1 ? ft->points[spans[0].start] : c;
            const int i = static_cast<int>(n / 2.0) - 1;
            const CGeoPoint& a = ft->points[spans[0].start + i];
            const CGeoPoint& b = ft->points[spans[0].start + i + 1];
            return {(a.x + b.x) / 2, (a.y + b.y) / 2};
        }
        case FT_POLYGON: {
            CGeoPoint p;
            if (FindInsidePoint(ft, &p) == 0)
                return c;
            return p;
        }
        default:
            return {std::trunc(c.x), std::trunc(c.y)};
        }
    });
}
