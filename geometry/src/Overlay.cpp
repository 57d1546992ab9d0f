// Overlay operations: the point, ring and segment tests, Relate, intersection, difference and
// union of features.
#include <algorithm>

#include "Internal.h"
#include "clipper/ClipPolygons.h"
#include "clipper/FeatureClip.h"
#include "geometry/GeoToolkit.h"
#include "support/CFeatureList.h"
#include "support/CLogger.h"

using namespace geo;

// Even-odd ray cast towards +x. The half-open test on y counts a vertex lying on the ray only once
// and skips horizontal edges, which also keeps the division away from b.y − a.y = 0. For the
// square (0,0),(2,0),(2,2),(0,2) and p = (1,1), the edges cross at x = 2 and x = 0; only 1 < 2
// toggles, so the result is 1.
int PointInRing(const CGeoPoint* points, int count, const CGeoPoint* p)
{
    if (!points || !p || count <= 0)
        return 0;
    int inside = 0;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const CGeoPoint& a = points[i];
        const CGeoPoint& b = points[j];
        if (((a.y <= p->y && p->y < b.y) || (b.y <= p->y && p->y < a.y)) &&
            p->x < a.x + (b.x - a.x) * (p->y - a.y) / (b.y - a.y))
            inside ^= 1;
    }
    return inside;
}

// Solves p1 + s·(p2 − p1) = q1 + t·(q2 − q1) by Cramer's rule; s runs along p and t along q, and
// out is placed on p at s.
int SegmentIntersect(const CGeoPoint* p1, const CGeoPoint* p2, const CGeoPoint* q1,
                     const CGeoPoint* q2, CGeoPoint* out)
{
    const double den = (p2->x - p1->x) * (q1->y - q2->y) - (q1->x - q2->x) * (p2->y - p1->y);
    if (den != 0.0) {
        const double t =
            ((p2->x - p1->x) * (q1->y - p1->y) - (q1->x - p1->x) * (p2->y - p1->y)) / den;
        const double s =
            ((q1->x - p1->x) * (q1->y - q2->y) - (q1->x - q2->x) * (q1->y - p1->y)) / den;
        // The bounds are inclusive, so segments touching at an end point or at an interior point
        // count as meeting.
        if (t < 0.0 || t > 1.0 || s < 0.0 || s > 1.0)
            return 0;
        if (out) {
            out->x = p1->x + s * (p2->x - p1->x);
            out->y = p1->y + s * (p2->y - p1->y);
        }
        return 1;
    }
    // Parallel or collinear: they meet only at a shared end point.
    if (Same(*p1, *q1) || Same(*p1, *q2)) {
        if (out)
            *out = *p1;
        return 1;
    }
    if (Same(*p2, *q1) || Same(*p2, *q2)) {
        if (out)
            *out = *p2;
        return 1;
    }
    return 0;
}

// Rings are combined by XOR, so a point inside both an outer ring and its hole comes out 0. Part
// counts are clamped to pointCount in the same way as Spans.
int CGeoToolkit::PointInPolygon(const CGeoPoint* p, CFeature* ft)
{
    if (!p || !ft || ft->type != FT_POLYGON || !ft->points || !ft->partCounts)
        return 0;
    int inside = 0;
    int start = 0;
    const int total = ft->pointCount;
    for (int i = 0; i < ft->partCount; ++i) {
        int n = ft->partCounts[i];
        if (n < 0)
            n = 0;
        if (n > total - start)
            n = std::max(0, total - start);
        inside ^= PointInRing(ft->points + start, n, p);
        start += n;
    }
    return inside;
}

// ---------------------------------------------------------------------------------------------
// Relate

namespace {

// Any segment of a meets any segment of b.
bool AnySegmentsMeet(const CFeature* a, const CFeature* b)
{
    std::vector<Span> sa = Spans(a), sb = Spans(b);
    for (const Span& s : sa)
        for (int i = 0; i + 1 < s.count; ++i) {
            const CGeoPoint* p = &a->points[s.start + i];
            for (const Span& t : sb)
                for (int j = 0; j + 1 < t.count; ++j) {
                    const CGeoPoint* q = &b->points[t.start + j];
                    if (SegmentIntersect(p, p + 1, q, q + 1, nullptr))
                        return true;
                }
        }
    return false;
}

// The first vertex of any part of `inner` lies inside the polygon.
bool AnyFirstVertexInside(CGeoToolkit* tools, const CFeature* inner, CFeature* polygon)
{
    for (const Span& s : Spans(inner))
        if (s.count > 0 && tools->PointInPolygon(&inner->points[s.start], polygon))
            return true;
    return false;
}

// The first-vertex tests detect one polygon nested in the other when no edges cross.
int PolygonsIntersect(CGeoToolkit* tools, CFeature* a, CFeature* b)
{
    return AnyFirstVertexInside(tools, b, a) || AnyFirstVertexInside(tools, a, b) ||
           AnySegmentsMeet(a, b);
}

int LineIntersectsPolygon(CGeoToolkit* tools, CFeature* line, CFeature* polygon)
{
    return AnyFirstVertexInside(tools, line, polygon) || AnySegmentsMeet(line, polygon);
}

int LinesIntersect(CFeature* a, CFeature* b)
{
    return AnySegmentsMeet(a, b);
}

// Tests the first min(partCount, pointCount) vertices, and returns 1 as soon as any of them is
// inside.
int PointsInPolygon(CGeoToolkit* tools, CFeature* points, CFeature* polygon)
{
    if (!points->points)
        return 0;
    int n = std::min(points->partCount, points->pointCount);
    for (int i = 0; i < n; ++i)
        if (tools->PointInPolygon(&points->points[i], polygon))
            return 1;
    return 0;
}

int FirstPointInside(CGeoToolkit* tools, CFeature* point, CFeature* polygon)
{
    return point->points && point->pointCount > 0 &&
           tools->PointInPolygon(&point->points[0], polygon);
}

}  // namespace

// RELATE_WITHIN requires every vertex of ft1 to lie inside polygon ft2. Any other mode tests
// whether the two features intersect at all.
int32_t CGeoToolkit::Relate(CFeature* ft1, CFeature* ft2, int mode)
{
    if (!ft1 || !ft2)
        return 0;
    return Guard<int32_t>(0, [&]() -> int32_t {
        const int t1 = ft1->type, t2 = ft2->type;
        if (mode == RELATE_WITHIN) {
            if (t2 != FT_POLYGON ||
                (t1 != FT_POLYGON && t1 != FT_LINE && t1 != FT_POINT && t1 != FT_MULTIPOINT))
                return 0;
            for (const Span& s : Spans(ft1))
                for (int k = 0; k < s.count; ++k)
                    if (!PointInPolygon(&ft1->points[s.start + k], ft2))
                        return 0;
            return 1;
        }
        // The arguments are passed to each helper in the helper's own order: the line first, or
        // the point feature first.
        if (t1 == FT_POLYGON && t2 == FT_POLYGON)
            return PolygonsIntersect(this, ft1, ft2);
        if (t1 == FT_LINE && t2 == FT_POLYGON)
            return LineIntersectsPolygon(this, ft1, ft2);
        if (t1 == FT_POLYGON && t2 == FT_LINE)
            return LineIntersectsPolygon(this, ft2, ft1);
        if (t1 == FT_LINE && t2 == FT_LINE)
            return LinesIntersect(ft1, ft2);
        if (t1 == FT_POLYGON && t2 == FT_POINT)
            return FirstPointInside(this, ft2, ft1);
        if (t1 == FT_POINT && t2 == FT_POLYGON)
            return FirstPointInside(this, ft1, ft2);
        if (t1 == FT_POLYGON && t2 == FT_MULTIPOINT)
            return PointsInPolygon(this, ft2, ft1);
        if (t1 == FT_MULTIPOINT && t2 == FT_POLYGON)
            return PointsInPolygon(this, ft1, ft2);
        // Type pairs not listed here, including point–line and point–point, give 0.
        return 0;
    });
}

// ---------------------------------------------------------------------------------------------
// Intersection, difference, union

namespace {

// A clipped polygon record, or null when the clip gave no vertex.
CFeature* ClipToRecord(int operation, CFeature* a, CFeature* b)
{
    // The record is freed on every failure path, so the caller gets either a complete polygon with
    // bounds or null.
    CFeature* r = NewFeatureRecord();
    if (!r)
        return nullptr;
    if (!ClipRecords(operation, a, b, r, nullptr) || r->pointCount == 0) {
        FreeFeatureRecord(r);
        return nullptr;
    }
    r->type = FT_POLYGON;
    ComputeFeatureBounds(r);
    return r;
}

}  // namespace

// Uses its own try/catch in place of Guard, so that a failure is logged before null is returned.
CFeature* CGeoToolkit::IntersectFeatures(CFeature* ft1, CFeature* ft2)
{
    try {
        if (!ft1 || !ft2)
            return nullptr;
        const int t1 = ft1->type, t2 = ft2->type;
        if (t1 == FT_POLYGON && t2 == FT_POLYGON)
            return ClipToRecord(CLIP_INTERSECTION, ft1, ft2);
        // Collects one point per crossing segment pair. A crossing at a shared vertex is found by
        // both adjacent segments, so the same point can appear more than once.
        if (t1 == FT_LINE && t2 == FT_LINE) {
            std::vector<CGeoPoint> meets;
            meets.reserve(10);
            std::vector<Span> s1 = Spans(ft1), s2 = Spans(ft2);
            for (const Span& s : s1)
                for (int i = 0; i + 1 < s.count; ++i) {
                    const CGeoPoint* p = &ft1->points[s.start + i];
                    for (const Span& t : s2)
                        for (int j = 0; j + 1 < t.count; ++j) {
                            const CGeoPoint* q = &ft2->points[t.start + j];
                            CGeoPoint m;
                            if (SegmentIntersect(p, p + 1, q, q + 1, &m))
                                meets.push_back(m);
                        }
                }
            // With no crossings, a zero point is passed only so that the pointer is not null; the
            // count is 0.
            CGeoPoint none{};
            return CreateMultiPoint(meets.empty() ? &none : meets.data(),
                                    static_cast<int>(meets.size()));
        }
        if ((t1 == FT_LINE && t2 == FT_POLYGON) || (t1 == FT_POLYGON && t2 == FT_LINE)) {
            CFeature* line = t1 == FT_LINE ? ft1 : ft2;
            CFeature* polygon = t1 == FT_LINE ? ft2 : ft1;
            // The line is split against the polygon. The first piece whose first segment has its
            // midpoint inside the polygon is cloned and returned; any later inside pieces are not
            // included.
            FeatureList* list = SplitLineByFeatureImpl(line, polygon);
            if (!list)
                return nullptr;
            CFeature* result = nullptr;
            for (int i = 0; i < list->Count() && !result; ++i) {
                CFeature* m = list->GetAt(i);
                if (!m || !m->points || !m->partCounts || m->partCount < 1 ||
                    m->partCounts[0] < 2 || m->pointCount < 2)
                    continue;
                CGeoPoint mid{(m->points[0].x + m->points[1].x) / 2,
                              (m->points[0].y + m->points[1].y) / 2};
                if (PointInPolygon(&mid, polygon))
                    result = Clone(m);
            }
            // The list is freed after the clone, so the result does not depend on the list's
            // records.
            FreeFeatureList(list);
            return result;
        }
        return nullptr;
    } catch (...) {
        WriteLog(&g_logger, "Error occured in IntersectFeatures(CFeature *ft1, CFeature *ft2)");
        return nullptr;
    }
}

CFeature* CGeoToolkit::SubtractFeatures(CFeature* ft1, CFeature* ft2)
{
    if (!ft1 || !ft2 || ft1->type != FT_POLYGON || ft2->type != FT_POLYGON)
        return nullptr;
    return Guard<CFeature*>(nullptr, [&]() -> CFeature* {
        CFeature* r = ClipToRecord(CLIP_DIFFERENCE, ft1, ft2);
        // The difference keeps ft1's field list.
        if (r)
            r->fields = CopyFields(ft1);
        return r;
    });
}

// Both arguments must be non-null; UnionFeatures and UnionFeatureList check for null before
// calling this.
CFeature* CGeoToolkit::UnionImpl(CFeature* ft1, CFeature* ft2)
{
    const int t1 = ft1->type, t2 = ft2->type;
    auto isPoints = [](int t) { return t == FT_POINT || t == FT_MULTIPOINT; };
    CFeature* r = nullptr;
    if (t1 == FT_POLYGON && t2 == FT_POLYGON) {
        r = ClipToRecord(CLIP_UNION, ft1, ft2);
    } else if (t1 == FT_LINE && t2 == FT_LINE) {
        std::vector<Span> p = Spans(ft1), q = Spans(ft2);
        auto partOf = [](const CFeature* f, const Span& s, bool reversed) {
            std::vector<CGeoPoint> v(f->points + s.start, f->points + s.start + s.count);
            if (reversed)
                std::reverse(v.begin(), v.end());
            return v;
        };
        Builder b;
        auto add = [&b](const std::vector<CGeoPoint>& v) {
            b.points.insert(b.points.end(), v.begin(), v.end());
            b.counts.push_back(static_cast<int>(v.size()));
        };
        // End points of the two features as wholes.
        const CGeoPoint* first1 = ft1->pointCount > 0 && ft1->points ? &ft1->points[0] : nullptr;
        const CGeoPoint* last1 = first1 ? &ft1->points[ft1->pointCount - 1] : nullptr;
        const CGeoPoint* first2 = ft2->pointCount > 0 && ft2->points ? &ft2->points[0] : nullptr;
        const CGeoPoint* last2 = first2 ? &ft2->points[ft2->pointCount - 1] : nullptr;
        int join = 0;  // 1 first-first, 2 last-first, 3 first-last, 4 last-last
        // Only the first vertex of the first part and the last vertex of the last part are
        // compared, and the first match in this order wins. For ft1 = A–B and ft2 = B–C, last1
        // equals first2, so join is 2 and the joined part is A, B, B, C.
        if (first1 && first2 && !p.empty() && !q.empty()) {
            if (Same(*first1, *first2))
                join = 1;
            else if (Same(*last1, *first2))
                join = 2;
            else if (Same(*first1, *last2))
                join = 3;
            else if (Same(*last1, *last2))
                join = 4;
        }
        const int m = static_cast<int>(p.size()), n = static_cast<int>(q.size());
        // The joined part runs through the shared point (stored twice), keeping the direction of
        // ft1's part: ft2's part is reversed or put in front where needed.
        std::vector<CGeoPoint> joined;
        auto concat = [](std::vector<CGeoPoint> a, const std::vector<CGeoPoint>& c) {
            a.insert(a.end(), c.begin(), c.end());
            return a;
        };
        switch (join) {
        case 1:
            joined = concat(partOf(ft2, q[0], true), partOf(ft1, p[0], false));
            break;
        case 2:
            joined = concat(partOf(ft1, p[m - 1], false), partOf(ft2, q[0], false));
            break;
        case 3:
            joined = concat(partOf(ft2, q[n - 1], false), partOf(ft1, p[0], false));
            break;
        case 4:
            joined = concat(partOf(ft1, p[m - 1], false), partOf(ft2, q[n - 1], true));
            break;
        default:
            break;
        }
        // The joined part replaces ft1's part at the same index, and ft2's joined part is left
        // out. When join is 0, both indices are −1 and every part is copied unchanged.
        const int skip1 = join == 1 || join == 3 ? 0 : join ? m - 1 : -1;  // ft1's joined part
        const int skip2 = join == 1 || join == 2 ? 0 : join ? n - 1 : -1;  // ft2's joined part
        for (int i = 0; i < m; ++i)
            add(i == skip1 ? joined : partOf(ft1, p[i], false));
        for (int i = 0; i < n; ++i)
            if (i != skip2)
                add(partOf(ft2, q[i], false));
        // Null when memory runs out; the check below then skips the bounds and fields.
        r = b.Make(FT_LINE);
    } else if (isPoints(t1) && isPoints(t2)) {
        Builder b;
        for (const CFeature* f : {ft1, ft2})
            if (f->points)
                for (int i = 0; i < f->pointCount; ++i) {
                    b.points.push_back(f->points[i]);
                    b.counts.push_back(1);
                }
        r = b.Make(FT_MULTIPOINT);
    }
    // Bounds and ft1's fields are added only to a result that exists. Mixed type pairs return
    // null.
    if (r) {
        ComputeFeatureBounds(r);
        r->fields = CopyFields(ft1);
    }
    return r;
}

CFeature* CGeoToolkit::UnionFeatures(CFeature* ft1, CFeature* ft2)
{
    if (!ft1 || !ft2)
        return nullptr;
    return Guard<CFeature*>(nullptr, [&] { return UnionImpl(ft1, ft2); });
}

namespace {

// The union of the polygons of a list whose first element is a polygon: the other elements
// that are not polygons are skipped, as uniting them with a polygon gives nothing. All polygons
// are united in one balanced pass instead of one after the other into a growing result; the
// area, rings and holes are the same, the order of the rings may differ. The result carries the
// first element's field list; a list with one polygon, or whose union has no area, gives a
// copy of the first element, as the running union would.
CFeature* UnitePolygonList(CGeoToolkit* tools, FeatureList* list)
{
    CFeature* first = list->GetAt(0);
    std::vector<const CFeature*> polygons;
    for (int i = 0; i < list->Count(); ++i) {
        CFeature* f = list->GetAt(i);
        if (f && f->type == FT_POLYGON)
            polygons.push_back(f);
    }
    // With fewer than two polygons, there is nothing to unite.
    if (polygons.size() < 2)
        return tools->Clone(first);
    CFeature* r = NewFeatureRecord();
    if (!r)
        return nullptr;
    // A failed union frees the record and returns null, instead of falling back to a copy of the
    // first element.
    if (!UnitePolygons(polygons, r)) {
        FreeFeatureRecord(r);
        return nullptr;
    }
    if (r->pointCount == 0) {
        FreeFeatureRecord(r);
        return tools->Clone(first);
    }
    r->type = FT_POLYGON;
    ComputeFeatureBounds(r);
    r->fields = CopyFields(first);
    return r;
}

}  // namespace

// Null for a null or empty list. A polygon first element sends the whole list to the balanced
// polygon union.
CFeature* CGeoToolkit::UnionFeatureList(FeatureList* list)
{
    if (!list || list->Count() == 0)
        return nullptr;
    return Guard<CFeature*>(nullptr, [&]() -> CFeature* {
        CFeature* first = list->GetAt(0);
        if (first && first->type == FT_POLYGON)
            return UnitePolygonList(this, list);
        // Lines and points are joined in list order, each step on the running result.
        CFeature* running = Clone(first);
        if (!running)
            return nullptr;
        // A step that returns null, such as an unhandled type pair, leaves running unchanged, so
        // that element is skipped.
        for (int i = 1; i < list->Count(); ++i) {
            CFeature* u = UnionFeatures(running, list->GetAt(i));
            if (u) {
                // The previous running result is freed after each successful step, so at most one
                // intermediate copy is kept.
                FreeObject(running);
                running = u;
            }
        }
        return running;
    });
}
