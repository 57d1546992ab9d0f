// Geometry validation: close vertices, self-intersections, removal of close vertices and the
// canonical form of polygons.
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "Internal.h"
#include "clipper/FeatureClip.h"
#include "geometry/GeoToolkit.h"

using namespace geo;

namespace {

// With a positive tolerance, the distance test decides. With zero or a negative tolerance, only
// Same counts. For example, at tolerance 0.1, points 0.05 apart are close.
bool Close(const CGeoPoint& p, const CGeoPoint& q, double tolerance)
{
    return (tolerance > 0.0 && Dist(p, q) <= tolerance) || Same(p, q);
}

struct VertexEntry {
    double x, y;
    int part, index;
};

struct SegmentEntry {
    CGeoPoint a, b;
    double minX, maxX;
    int part, segment;
};

// Distinct points in first-occurrence order.
class PointSet {
public:
    // Returns true only the first time a coordinate pair is seen.
    bool Insert(const CGeoPoint& p) { return seen_.insert({p.x, p.y}).second; }

private:
    std::set<std::pair<double, double>> seen_;
};

}  // namespace

// Mode 1 reports the ends of consecutive vertex pairs along each part that are close. Mode 2
// reports any two close vertices that are not direct neighbours in the same part, across all
// parts. Either mode returns a multipoint, or nullptr when nothing is found or the mode is neither
// 1 nor 2.
CFeature* CGeoToolkit::FindCloseVertices(CFeature* ft, int mode, double tolerance)
{
    if (!ft || (mode != 1 && mode != 2))
        return nullptr;
    return Guard<CFeature*>(nullptr, [&]() -> CFeature* {
        std::vector<Span> spans = Spans(ft);
        std::vector<CGeoPoint> list;
        if (mode == 1) {
            auto append = [&list](const CGeoPoint& p) {
                // A point equal to the last one listed is dropped, so the close pairs (a,b) and
                // (b,c) give a,b,c instead of a,b,b,c.
                if (list.empty() || !Same(list.back(), p))
                    list.push_back(p);
            };
            for (const Span& s : spans)
                for (int k = 0; k + 1 < s.count; ++k) {
                    const CGeoPoint& p = ft->points[s.start + k];
                    const CGeoPoint& q = ft->points[s.start + k + 1];
                    if (Close(p, q, tolerance)) {
                        append(p);
                        append(q);
                    }
                }
        } else {
            std::vector<VertexEntry> entries;
            for (size_t pi = 0; pi < spans.size(); ++pi) {
                const Span& s = spans[pi];
                int n = s.count;
                // The repeated closing vertex of a ring is left out so that it is not paired with
                // the ring's first vertex.
                if (ft->type == FT_POLYGON && n > 1 &&
                    Same(ft->points[s.start], ft->points[s.start + n - 1]))
                    --n;  // the closing vertex
                for (int k = 0; k < n; ++k) {
                    const CGeoPoint& p = ft->points[s.start + k];
                    entries.push_back({p.x, p.y, static_cast<int>(pi), k});
                }
            }
            std::sort(entries.begin(), entries.end(),
                      [](const VertexEntry& a, const VertexEntry& b) { return a.x < b.x; });
            std::vector<CGeoPoint> pairs;
            for (size_t k = 0; k < entries.size(); ++k) {
                const VertexEntry& e = entries[k];
                for (size_t m = k + 1; m < entries.size(); ++m) {
                    const VertexEntry& f = entries[m];
                    // Entries are sorted by x, so the scan can stop at the first one farther than
                    // tolerance in x. The e.x != f.x clause keeps entries with the same x in range
                    // even when the tolerance is zero or negative.
                    if (std::fabs(e.x - f.x) > tolerance && e.x != f.x)
                        break;
                    if (e.part == f.part && std::abs(e.index - f.index) == 1)
                        continue;
                    if (Close({e.x, e.y}, {f.x, f.y}, tolerance)) {
                        pairs.push_back({e.x, e.y});
                        pairs.push_back({f.x, f.y});
                    }
                }
            }
            // Removes repeated points and keeps the order of first occurrence.
            PointSet seen;
            for (const CGeoPoint& p : pairs)
                if (seen.Insert(p))
                    list.push_back(p);
        }
        if (list.empty())
            return nullptr;
        return CreateMultiPoint(list.data(), static_cast<int>(list.size()));
    });
}

// Sweeps the feature's own segments, sorted by minX, with the x window widened by tolerance. Pairs
// in one part that share a vertex are skipped. A pair counts as a hit if the segments intersect,
// if an endpoint lies within tolerance of the other segment, or if two endpoints are within
// tolerance on both axes. Distinct hit points are returned as a multipoint with id 0, or nullptr
// if there are none.
CFeature* CGeoToolkit::FindSelfIntersections(CFeature* ft, double tolerance)
{
    if (!ft || (ft->type != FT_LINE && ft->type != FT_POLYGON))
        return nullptr;
    return Guard<CFeature*>(nullptr, [&]() -> CFeature* {
        std::vector<Span> spans = Spans(ft);
        std::vector<SegmentEntry> segs;
        std::vector<int> lastSegment(spans.size());
        for (size_t pi = 0; pi < spans.size(); ++pi) {
            const Span& s = spans[pi];
            // Index of each part's last segment. A ring of 5 vertices has segments 0..3, so last
            // is 3.
            lastSegment[pi] = s.count - 2;
            for (int k = 0; k + 1 < s.count; ++k) {
                const CGeoPoint& a = ft->points[s.start + k];
                const CGeoPoint& b = ft->points[s.start + k + 1];
                segs.push_back(
                    {a, b, std::min(a.x, b.x), std::max(a.x, b.x), static_cast<int>(pi), k});
            }
        }
        std::sort(segs.begin(), segs.end(),
                  [](const SegmentEntry& a, const SegmentEntry& b) { return a.minX < b.minX; });
        const bool polygon = ft->type == FT_POLYGON;
        std::vector<CGeoPoint> hits;
        PointSet seen;
        auto near = [&](const CGeoPoint& p, const CGeoPoint& a, const CGeoPoint& b, CGeoPoint& q) {
            return PointSegmentDistance(&p, &a, &b, &q, true) <= tolerance;
        };
        auto within = [tolerance](const CGeoPoint& p, const CGeoPoint& r) {
            return std::fabs(p.x - r.x) <= tolerance && std::fabs(p.y - r.y) <= tolerance;
        };
        for (size_t i = 0; i < segs.size(); ++i) {
            const SegmentEntry& si = segs[i];
            for (size_t j = i + 1; j < segs.size(); ++j) {
                const SegmentEntry& sj = segs[j];
                // The window is widened by tolerance so that segments a little apart in x are
                // still tested.
                if (sj.minX > si.maxX + tolerance)
                    break;
                if (si.part == sj.part) {
                    if (std::abs(si.segment - sj.segment) == 1)
                        continue;  // neighbours share a vertex
                    const int last = lastSegment[static_cast<size_t>(si.part)];
                    if (polygon && ((si.segment == 0 && sj.segment == last) ||
                                    (sj.segment == 0 && si.segment == last)))
                        continue;  // the first and last segment of a ring share the closing vertex
                }
                // The point that a hit records; a zero-length segment leaves the distance tests
                // without a nearest point, so start from the first segment's first vertex.
                CGeoPoint q = si.a;
                // The tests short-circuit in order, so a true intersection point takes priority
                // over the near-miss tests.
                bool hit = SegmentIntersect(&si.a, &si.b, &sj.a, &sj.b, &q) ||
                           near(si.a, sj.a, sj.b, q) || near(si.b, sj.a, sj.b, q) ||
                           near(sj.a, si.a, si.b, q) || near(sj.b, si.a, si.b, q) ||
                           within(si.a, sj.a) || within(si.a, sj.b) || within(si.b, sj.a) ||
                           within(si.b, sj.b);
                if (hit && seen.Insert(q))
                    hits.push_back(q);
            }
        }
        if (hits.empty())
            return nullptr;
        CFeature* r = CreateMultiPoint(hits.data(), static_cast<int>(hits.size()));
        if (r)
            r->id = 0;
        return r;
    });
}

// Works on a clone and rebuilds each part, keeping a vertex only if it is not close to the last
// kept one. A close final vertex replaces the last kept one, so every part keeps its end point. At
// tolerance 0.5, the part (0,0),(0.2,0),(1,0),(1.3,0) becomes (0,0),(1,0),(1.3,0).
CFeature* CGeoToolkit::RemoveCloseVertices(CFeature* ft, double tolerance)
{
    if (!ft)
        return nullptr;
    return Guard<CFeature*>(nullptr, [&]() -> CFeature* {
        CFeature* r = Clone(ft);
        if (!r)
            return nullptr;
        std::vector<Span> spans = Spans(r);
        Builder b;
        for (const Span& s : spans) {
            const size_t first = b.points.size();
            if (s.count > 0) {
                b.points.push_back(r->points[s.start]);
                for (int k = 1; k < s.count; ++k) {
                    const CGeoPoint& v = r->points[s.start + k];
                    if (!Close(v, b.points.back(), tolerance))
                        b.points.push_back(v);
                    else if (k == s.count - 1)
                        b.points.back() = v;  // the part keeps its end point
                }
                // Rings are closed again if dropping vertices left the first and last point
                // different.
                if (r->type == FT_POLYGON && !Same(b.points[first], b.points.back()))
                    b.points.push_back(b.points[first]);  // rings stay closed
            }
            // An empty part is still recorded, with a count of 0.
            b.counts.push_back(static_cast<int>(b.points.size() - first));
        }
        // A feature with no spans is returned unchanged. If storing the rebuilt parts fails, the
        // clone is freed.
        if (!spans.empty() && !StoreInto(r, b)) {
            FreeObject(r);
            return nullptr;
        }
        return r;
    });
}

// Removes exactly repeated consecutive vertices, using tolerance 0. For polygons it then tests for
// self-intersections at tolerance 0 and passes only whether any exist to NormalizeRings. Other
// types return after the vertex removal. The caller owns the result.
CFeature* CGeoToolkit::NormalizeFeature(CFeature* ft)
{
    if (!ft)
        return nullptr;
    return Guard<CFeature*>(nullptr, [&]() -> CFeature* {
        CFeature* r = RemoveCloseVertices(ft, 0.0);
        if (!r || r->type != FT_POLYGON)
            return r;
        CFeature* s = FindSelfIntersections(r, 0.0);
        const bool ok = NormalizeRings(r, s ? 1 : 0);
        FreeObject(s);
        if (!ok) {
            FreeObject(r);
            return nullptr;
        }
        return r;
    });
}
