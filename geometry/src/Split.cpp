// Splitting features: the dispatch, the crossing search, lines cut by points and by features,
// polygons cut by polygons.
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "Internal.h"
#include "Split.h"
#include "clipper/ClipPolygons.h"
#include "geometry/GeoToolkit.h"
#include "support/CFeatureList.h"

using namespace geo;

namespace geo {

// Builds one table of every segment of both features, with source 0 for ft and 1 for the cutter,
// and sorts it by minX. It then sweeps each segment against the later ones and records one
// crossing for each distinct point where segments from different sources meet. seg0 and seg1 are
// indices into the sorted table, so the table must stay in this order for as long as the crossings
// are used.
void FindCrossings(const CFeature* ft, const CFeature* cutter, std::vector<SplitSegment>& table,
                   std::vector<Crossing>& crossings)
{
    // Both outputs are cleared first, so the caller's vectors can be reused from one split to the
    // next.
    table.clear();
    crossings.clear();
    for (int source = 0; source < 2; ++source) {
        const CFeature* f = source == 0 ? ft : cutter;
        std::vector<Span> spans = Spans(f);
        for (size_t pi = 0; pi < spans.size(); ++pi)
            for (int k = 0; k + 1 < spans[pi].count; ++k) {
                const CGeoPoint& a = f->points[spans[pi].start + k];
                const CGeoPoint& b = f->points[spans[pi].start + k + 1];
                table.push_back({a, b, std::min(a.x, b.x), std::max(a.x, b.x), static_cast<int>(pi),
                                 k, source});
            }
    }
    // stable_sort keeps ties in insertion order, so at equal minX the feature's segments stay
    // ahead of the cutter's, each in vertex order, and the crossing order is deterministic.
    std::stable_sort(table.begin(), table.end(),
                     [](const SplitSegment& a, const SplitSegment& b) { return a.minX < b.minX; });
    std::set<std::pair<double, double>> seen;
    for (size_t i = 0; i < table.size(); ++i) {
        const SplitSegment& si = table[i];
        for (size_t j = i + 1; j < table.size(); ++j) {
            const SplitSegment& sj = table[j];
            // The table is sorted by minX, so once sj starts right of si's right end, no later
            // segment can overlap si in x. For example, if si spans x 2..5 and sj has minX 6, the
            // scan for si ends.
            if (sj.minX > si.maxX)
                break;
            if (si.source == sj.source)
                continue;
            CGeoPoint q;
            if (!SegmentIntersect(&si.a, &si.b, &sj.a, &sj.b, &q))
                continue;
            // Points are deduplicated by exact coordinates. When the line passes through a cutter
            // vertex, it hits two cutter segments at the same point, and only the first pair the
            // sweep meets becomes a crossing.
            if (!seen.insert({q.x, q.y}).second)
                continue;
            // The sweep may meet the pair in either order; own always gets the feature's table
            // entry and other the cutter's.
            const int own = static_cast<int>(si.source == 0 ? i : j);
            const int other = static_cast<int>(si.source == 0 ? j : i);
            crossings.push_back({own, other, q.x, q.y, 0});
        }
    }
}

// Linear scan of candidates. side chooses which table entry of a crossing is compared with k. Only
// the segment offset is compared, not the part, so the candidates must come from a single part, as
// the callers' per-part lists do. With equal distances the earlier candidate wins because of the
// strict <.
int NearestUnusedCrossing(const std::vector<int>& candidates,
                          const std::vector<Crossing>& crossings,
                          const std::vector<SplitSegment>& table, int side, int k,
                          const CGeoPoint& from)
{
    int best = -1;
    double bestD = 0.0;
    for (int c : candidates) {
        const Crossing& cr = crossings[static_cast<size_t>(c)];
        const int seg = side == 0 ? cr.seg0 : cr.seg1;
        if (cr.used || table[static_cast<size_t>(seg)].segment != k)
            continue;
        const double d = Dist(from, {cr.x, cr.y});
        if (best < 0 || d < bestD) {
            best = c;
            bestD = d;
        }
    }
    return best;
}

}  // namespace geo

// Null inputs, a multipoint cutter, a point or multipoint target, and a point cutter on anything
// but a line all give nullptr before the dispatch. Each remaining type pair goes to one split
// routine.
FeatureList* CGeoToolkit::SplitFeature(CFeature* ft, CFeature* cutter)
{
    if (!ft || !cutter || cutter->type == FT_MULTIPOINT || ft->type == FT_POINT ||
        ft->type == FT_MULTIPOINT || (cutter->type == FT_POINT && ft->type != FT_LINE))
        return nullptr;
    if (ft->type == FT_LINE && cutter->type == FT_POINT)
        return SplitLineByPoint(ft, cutter);
    if (ft->type == FT_POLYGON && cutter->type == FT_POLYGON)
        return SplitPolygonByPolygon(ft, cutter);
    if (ft->type == FT_LINE && (cutter->type == FT_LINE || cutter->type == FT_POLYGON))
        return SplitLineByFeature(ft, cutter);
    if (ft->type == FT_POLYGON && cutter->type == FT_LINE)
        return SplitPolygonByLine(ft, cutter);
    return nullptr;
}

// Takes the first segment, in part order, that passes within tol of the point's first vertex. A
// hit at the very start or end of a part is skipped because it would leave a piece of one vertex.
// The result holds the piece before the point, the piece after it, and all other parts together as
// one multi-part line.
FeatureList* CGeoToolkit::SplitLineByPoint(CFeature* line, CFeature* point)
{
    if (!line || !point || !point->points || point->pointCount < 1)
        return nullptr;
    CFeatureList* list = nullptr;
    try {
        const double tol = 0.0005;
        const CGeoPoint p = point->points[0];
        std::vector<Span> spans = Spans(line);
        int foundPart = -1, foundSeg = -1;
        CGeoPoint q{};
        for (size_t pi = 0; pi < spans.size() && foundPart < 0; ++pi) {
            const Span& s = spans[pi];
            const CGeoPoint* P = line->points + s.start;
            for (int k = 0; k + 1 < s.count; ++k) {
                CGeoPoint nq = P[k];
                // Written as a negated < so that a NaN distance is also skipped.
                if (!(PointSegmentDistance(&p, &P[k], &P[k + 1], &nq, false) < tol))
                    continue;
                if (k == 0 && Dist(nq, P[0]) <= tol)
                    continue;  // at the start of the part
                if (k == s.count - 2 && Dist(nq, P[s.count - 1]) <= tol)
                    continue;  // at the end of the part
                foundPart = static_cast<int>(pi);
                foundSeg = k;
                q = nq;
                break;
            }
        }
        if (foundPart < 0)
            return nullptr;
        list = NewList();
        const Span& s = spans[static_cast<size_t>(foundPart)];
        const CGeoPoint* P = line->points + s.start;
        // first keeps vertices 0..foundSeg+1 with the last one replaced by q. second keeps
        // foundSeg..end with the first one replaced by q. For the line (0,0),(1,0),(2,0) and the
        // point (0.5,0), this gives (0,0),(0.5,0) and (0.5,0),(1,0),(2,0).
        std::vector<CGeoPoint> first(P, P + foundSeg + 2);
        first.back() = q;
        std::vector<CGeoPoint> second(P + foundSeg, P + s.count);
        second.front() = q;
        CFeature* other = nullptr;
        for (size_t pi = 0; pi < spans.size(); ++pi) {
            if (static_cast<int>(pi) == foundPart)
                continue;
            const Span& o = spans[pi];
            if (!other)
                other = CreatePolyline(line->points + o.start, o.count);
            else
                AddPartInPlace(other, line->points + o.start, o.count);
        }
        // List order is the piece before the point, then the piece after it, then the other parts.
        // A null creation is skipped, and a feature the list refuses is freed.
        for (CFeature* f : {CreatePolyline(first.data(), static_cast<int>(first.size())),
                            CreatePolyline(second.data(), static_cast<int>(second.size())), other})
            if (f) {
                ComputeFeatureBounds(f);
                if (!list->Add(f))
                    FreeObject(f);
            }
        return ListOrNull(this, list);
    } catch (...) {
        if (list)
            FreeFeatureList(list);
        return nullptr;
    }
}

// The intersection of ft with the cutter comes first in the list and the difference second. An
// empty or failed intersection means the polygons do not overlap and gives nullptr. An empty
// difference leaves a one-feature list.
FeatureList* CGeoToolkit::SplitPolygonByPolygon(CFeature* ft, CFeature* cutter)
{
    CFeatureList* list = nullptr;
    try {
        CFeature* inter = NewFeatureRecord();
        if (!inter)
            return nullptr;
        if (!ClipRecords(CLIP_INTERSECTION, ft, cutter, inter, nullptr) || inter->pointCount == 0) {
            FreeObject(inter);
            return nullptr;
        }
        ComputeFeatureBounds(inter);
        list = NewList();
        if (!list->Add(inter)) {
            FreeObject(inter);
            FreeFeatureList(list);
            return nullptr;
        }
        CFeature* diff = NewFeatureRecord();
        if (diff && ClipRecords(CLIP_DIFFERENCE, ft, cutter, diff, nullptr) &&
            diff->pointCount > 0) {
            ComputeFeatureBounds(diff);
            if (!list->Add(diff))
                FreeObject(diff);
        } else {
            FreeObject(diff);
        }
        return list;
    } catch (...) {
        if (list)
            FreeFeatureList(list);
        return nullptr;
    }
}

FeatureList* CGeoToolkit::SplitLineByFeature(CFeature* line, CFeature* cutter)
{
    return SplitLineByFeatureImpl(line, cutter);
}

// Walks each part of the line that has crossings, ending a piece at each crossing and starting the
// next piece there. Parts with no crossing go together into one uncut feature placed last. A line
// cutter gets these pieces as they are; a polygon cutter regroups them into an inside line and an
// outside line.
FeatureList* CGeoToolkit::SplitLineByFeatureImpl(CFeature* line, CFeature* cutter)
{
    if (!line || !cutter)
        return nullptr;
    CFeatureList* list = nullptr;
    try {
        std::vector<SplitSegment> table;
        std::vector<Crossing> crossings;
        FindCrossings(line, cutter, table, crossings);
        // Only a line cutter with no crossings gives nullptr. A line that misses a polygon cutter
        // continues, so it is still sorted as inside or outside.
        if (cutter->type == FT_LINE && crossings.empty())
            return nullptr;

        // Crossings by the part and segment of the line.
        std::vector<Span> spans = Spans(line);
        std::vector<std::vector<int>> byPart(spans.size());
        for (size_t c = 0; c < crossings.size(); ++c)
            byPart[static_cast<size_t>(table[static_cast<size_t>(crossings[c].seg0)].part)]
                .push_back(static_cast<int>(c));

        list = NewList();
        auto addPiece = [&](const std::vector<CGeoPoint>& buf) {
            // A piece of one vertex (the part begins or ends exactly on the cutter) is no line.
            if (buf.size() < 2)
                return;
            CFeature* f = CreatePolyline(buf.data(), static_cast<int>(buf.size()));
            if (f && !list->Add(f))
                FreeObject(f);
        };
        CFeature* uncut = nullptr;
        for (size_t pi = 0; pi < spans.size(); ++pi) {
            const Span& s = spans[pi];
            const CGeoPoint* P = line->points + s.start;
            if (byPart[pi].empty()) {
                if (!uncut)
                    uncut = CreatePolyline(P, s.count);
                else
                    AddPartInPlace(uncut, P, s.count);
                continue;
            }
            std::vector<CGeoPoint> buf;
            buf.reserve(static_cast<size_t>(s.count));
            buf.push_back(P[0]);
            for (int k = 0; k + 1 < s.count; ++k) {
                for (;;) {
                    // Measuring from the current end orders several crossings on one segment along
                    // its direction. For the segment (0,0)->(10,0) with crossings at x=7 and x=3,
                    // the walk takes 3 first, then 7 from (3,0).
                    const int best =
                        NearestUnusedCrossing(byPart[pi], crossings, table, 0, k, buf.back());
                    if (best < 0)
                        break;
                    Crossing& cr = crossings[static_cast<size_t>(best)];
                    cr.used = 1;
                    const CGeoPoint q{cr.x, cr.y};
                    // A crossing that coincides with the last vertex replaces that vertex with the
                    // exact crossing, so no near-duplicate point is added.
                    if (Same(buf.back(), q))
                        buf.back() = q;
                    else
                        buf.push_back(q);
                    addPiece(buf);
                    // The next piece begins at the crossing just used.
                    buf.assign(1, q);
                }
                if (!Same(buf.back(), P[k + 1]))
                    buf.push_back(P[k + 1]);
            }
            // Emits the tail from the last crossing to the end of the part.
            addPiece(buf);
        }
        if (uncut) {
            ComputeFeatureBounds(uncut);
            if (!list->Add(uncut))
                FreeObject(uncut);
        }
        if (cutter->type == FT_LINE)
            return ListOrNull(this, list);

        // A polygon cutter: the parts go to an inside line and an outside line.
        CFeature* inside = nullptr;
        CFeature* outside = nullptr;
        // Each part is judged by the midpoint of its first segment, or by its only vertex when it
        // has just one. Pieces from both cutter types pass through here, so uncut parts are
        // classified as well.
        for (int m = 0; m < list->Count(); ++m) {
            CFeature* f = list->GetAt(m);
            for (const Span& s : Spans(f)) {
                if (s.count <= 0)
                    continue;
                const CGeoPoint* P = f->points + s.start;
                const CGeoPoint mid =
                    s.count >= 2 ? CGeoPoint{(P[0].x + P[1].x) / 2, (P[0].y + P[1].y) / 2} : P[0];
                CFeature*& target = PointInPolygon(&mid, cutter) ? inside : outside;
                if (!target)
                    target = CreatePolyline(P, s.count);
                else
                    AddPartInPlace(target, P, s.count);
            }
        }
        // The pieces list is freed once every part has been sorted. The result holds at most two
        // features, inside before outside.
        FreeFeatureList(list);
        list = NewList();
        for (CFeature* f : {inside, outside})
            if (f) {
                ComputeFeatureBounds(f);
                if (!list->Add(f))
                    FreeObject(f);
            }
        return ListOrNull(this, list);
    } catch (...) {
        if (list)
            FreeFeatureList(list);
        return nullptr;
    }
}
