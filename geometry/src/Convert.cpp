// Geometry type conversions and part lookup by vertex index.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Internal.h"
#include "clipper/Rings.h"
#include "geometry/GeoToolkit.h"
#include "support/CFeatureList.h"

using namespace geo;

// Returns a new list with one record per part. With groupHoles set, each outer ring becomes a
// polygon that carries its own holes. If anything throws, the partial list and its records are
// freed and null comes back.
FeatureList* CGeoToolkit::ExplodeFeature(CFeature* ft, int groupHoles)
{
    CFeatureList* list = nullptr;
    try {
        list = NewList();
        // A null feature yields an empty list, not null.
        if (!ft)
            return list;
        std::vector<Span> spans = Spans(ft);
        // Null records are skipped, and a record the list refuses is freed at once, so each record
        // made here ends up either owned by the list or released.
        auto add = [&](CFeature* f) {
            if (f && !list->Add(f))
                FreeObject(f);
        };
        if (ft->type == FT_LINE) {
            for (const Span& s : spans)
                add(CreatePolyline(ft->points + s.start, s.count));
        } else if (ft->type == FT_MULTIPOINT) {
            // Each part contributes only its first vertex; parts without vertices are skipped.
            for (const Span& s : spans)
                if (s.count > 0)
                    add(CreatePoint(ft->points[s.start].x, ft->points[s.start].y));
        } else if (ft->type == FT_POLYGON && !groupHoles) {
            for (const Span& s : spans)
                add(CreatePolygon(ft->points + s.start, s.count));  // rings below 3 points: none
        } else if (ft->type == FT_POLYGON) {
            const int n = static_cast<int>(spans.size());
            std::vector<int> counts(spans.size());
            for (int i = 0; i < n; ++i)
                counts[i] = spans[i].count;
            // Both tables start at -1, so any rows that GroupRings leaves unset end the loop
            // below.
            std::vector<int> outers(spans.size(), -1), holes(spans.size(), -1);
            if (n > 0)
                GroupRings(ft->points, counts.data(), n, outers.data(), holes.data());
            CFeature* current = nullptr;
            int currentOuter = -1;
            // The tables are read as rows (outers[i], holes[i]). A row whose outer differs from
            // the previous one starts a new polygon from that ring, a hole index is appended to it
            // as a part, and the first row with outer -1 ends the table. Example: outers
            // {0,0,2,-1} and holes {1,3,-1,-1} give ring 0 with holes 1 and 3, then ring 2 alone.
            for (int i = 0; i < n && outers[i] != -1; ++i) {
                if (outers[i] != currentOuter) {
                    add(current);
                    currentOuter = outers[i];
                    const Span& o = spans[currentOuter];
                    current = CreatePolygon(ft->points + o.start, o.count);
                }
                // If the outer ring could not be made into a polygon, its holes are dropped with
                // it.
                if (current && holes[i] != -1) {
                    const Span& h = spans[holes[i]];
                    AddPartInPlace(current, ft->points + h.start, h.count);
                }
            }
            // The last polygon is handed over here; the add at the first row passes null and does
            // nothing.
            add(current);
        }
        return list;
    } catch (...) {
        if (list)
            FreeFeatureList(list);
        return nullptr;
    }
}

// Polygon rings lose their closing vertex; other types give all their points. With no vertices, a
// valid address and a count of 0 go to CreateMultiPoint. Fields are copied; null is Guard's
// fallback value.
CFeature* CGeoToolkit::ToMultiPoint(CFeature* ft)
{
    if (!ft)
        return nullptr;
    return Guard<CFeature*>(nullptr, [&]() -> CFeature* {
        std::vector<CGeoPoint> pts;
        if (ft->type == FT_POLYGON) {
            for (const Span& s : Spans(ft))
                for (int k = 0; k + 1 < s.count; ++k)  // the closing vertex is left out
                    pts.push_back(ft->points[s.start + k]);
        } else if (ft->points && ft->pointCount > 0) {
            pts.assign(ft->points, ft->points + ft->pointCount);
        }
        CGeoPoint none{};
        CFeature* r =
            CreateMultiPoint(pts.empty() ? &none : pts.data(), static_cast<int>(pts.size()));
        if (r)
            r->fields = CopyFields(ft);
        return r;
    });
}

// Multipoints become one line through their points in order, lines are cloned, and polygons are
// cloned and flattened; any other type yields null.
CFeature* CGeoToolkit::ToPolyline(CFeature* ft)
{
    if (!ft)
        return nullptr;
    return Guard<CFeature*>(nullptr, [&]() -> CFeature* {
        switch (ft->type) {
        case FT_MULTIPOINT: {
            CGeoPoint none{};
            CFeature* r =
                CreatePolyline(ft->points ? ft->points : &none, ft->points ? ft->pointCount : 0);
            if (r)
                r->fields = CopyFields(ft);
            return r;
        }
        case FT_LINE:
            return Clone(ft);
        case FT_POLYGON: {
            CFeature* r = Clone(ft);
            if (!r)
                return nullptr;
            // Each ring becomes a part without its closing vertex.
            std::vector<Span> spans = Spans(r);
            // w is the write position and never passes the read start, so memmove shifts each ring
            // down over space already read. Example: rings of 5 and 4 vertices become parts of 4
            // and 3, the second moved from index 5 to 4, and pointCount becomes 7.
            int w = 0;
            for (size_t i = 0; i < spans.size(); ++i) {
                const int n = spans[i].count > 0 ? spans[i].count - 1 : 0;
                std::memmove(r->points + w, r->points + spans[i].start, sizeof(CGeoPoint) * n);
                r->partCounts[i] = n;
                w += n;
            }
            r->pointCount = w;
            r->type = FT_LINE;
            return r;
        }
        default:
            return nullptr;
        }
    });
}

CFeature* CGeoToolkit::ToPolygon(CFeature* ft)
{
    if (!ft)
        return nullptr;
    return Guard<CFeature*>(nullptr, [&]() -> CFeature* {
        if (ft->type == FT_MULTIPOINT) {
            if (!ft->points)
                return nullptr;
            CFeature* r = CreatePolygon(ft->points, ft->pointCount);
            if (r)
                r->fields = CopyFields(ft);
            return r;
        }
        if (ft->type == FT_POLYGON)
            return Clone(ft);
        if (ft->type != FT_LINE)
            return nullptr;
        std::vector<Span> spans = Spans(ft);
        // A single part becomes the ring as it stands, keeping id and fields; a line with no parts
        // yields null.
        if (spans.size() <= 1) {
            if (spans.empty())
                return nullptr;
            CFeature* r = CreatePolygon(ft->points + spans[0].start, spans[0].count);
            if (r) {
                r->id = ft->id;
                r->fields = CopyFields(ft);
            }
            return r;
        }
        // Several parts: chained into one ring by nearest end points.
        std::vector<CGeoPoint> ring(ft->points + spans[0].start,
                                    ft->points + spans[0].start + spans[0].count);
        std::vector<std::vector<CGeoPoint>> pending;
        for (size_t i = 1; i < spans.size(); ++i)
            pending.emplace_back(ft->points + spans[i].start,
                                 ft->points + spans[i].start + spans[i].count);
        // Each round takes, over all pending parts, the end point nearest to either end of the
        // ring, and joins that part so the matching ends meet, reversing it where needed. Example:
        // a ring ending at (10,0) and a part from (10,1) to (0,1) give case 2 at distance 1, so
        // the part is appended as it is.
        while (!pending.empty()) {
            double best = 1.7e308;
            int bestPart = -1, bestCase = -1;
            const CGeoPoint A = ring.empty() ? CGeoPoint{} : ring.front();
            const CGeoPoint B = ring.empty() ? CGeoPoint{} : ring.back();
            for (size_t g = 0; g < pending.size(); ++g) {
                const std::vector<CGeoPoint>& part = pending[g];
                // An empty part is held only as a placeholder; any part with a finite distance
                // replaces it, so empty parts are taken last and add nothing.
                if (part.empty()) {
                    if (bestPart < 0) {
                        bestPart = static_cast<int>(g);
                        bestCase = 2;
                    }
                    continue;
                }
                const double d[4] = {Dist(A, part.front()), Dist(A, part.back()),
                                     Dist(B, part.front()), Dist(B, part.back())};
                for (int c = 0; c < 4; ++c)
                    if (d[c] < best) {
                        best = d[c];
                        bestPart = static_cast<int>(g);
                        bestCase = c;
                    }
            }
            // When nothing was chosen (every distance NaN, say), the first pending part is
            // appended.
            if (bestPart < 0)
                bestPart = 0, bestCase = 2;
            std::vector<CGeoPoint> part = std::move(pending[static_cast<size_t>(bestPart)]);
            pending.erase(pending.begin() + bestPart);
            switch (bestCase) {
            case 0:  // reversed, before the ring
                std::reverse(part.begin(), part.end());
                ring.insert(ring.begin(), part.begin(), part.end());
                break;
            case 1:  // before the ring as it is
                ring.insert(ring.begin(), part.begin(), part.end());
                break;
            case 2:  // after the ring as it is
                ring.insert(ring.end(), part.begin(), part.end());
                break;
            default:  // reversed, after the ring
                ring.insert(ring.end(), part.rbegin(), part.rend());
                break;
            }
        }
        if (ring.empty())
            return nullptr;
        // The ring is closed by repeating its first vertex unless its ends already coincide.
        if (!Same(ring.back(), ring.front()))
            ring.push_back(ring.front());
        Builder b;
        b.AddPart(ring.data(), static_cast<int>(ring.size()));
        CFeature* r = b.Make(FT_POLYGON);
        if (!r)
            return nullptr;
        r->id = ft->id;
        r->fields = CopyFields(ft);
        ComputeFeatureBounds(r);
        return r;
    });
}

// Walks the running sum of part counts. Example: with counts {3,4}, index 5 passes part 0 (start
// 3) and falls in part 1 because 5 < 7. Gives -1 when the counts add up to fewer than index + 1.
int32_t CGeoToolkit::GetPartOfVertex(CFeature* ft, int index)
{
    if (!ft || index < 0 || index >= ft->pointCount || !ft->partCounts)
        return -1;
    int start = 0;
    for (int i = 0; i < ft->partCount; ++i) {
        const int n = ft->partCounts[i];
        if (index < start + n)
            return i;
        start += n;
    }
    return -1;
}

// Sums the counts before the part: counts {3,4} and part 1 give 3.
int32_t CGeoToolkit::GetPartStart(CFeature* ft, int part)
{
    if (!ft || part < 0 || part >= ft->partCount || !ft->partCounts)
        return -1;
    int start = 0;
    for (int i = 0; i < part; ++i)
        start += ft->partCounts[i];
    return start;
}

// Counts {3,4} and part 1 give 3 + 4 - 1 = 6; a part of count 0 gives its start minus one.
int CGeoToolkit::GetPartEnd(CFeature* ft, int part)
{
    const int start = GetPartStart(ft, part);
    if (start < 0)
        return -1;
    return start + ft->partCounts[part] - 1;
}
