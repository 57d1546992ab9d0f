/*
 * Bridges feature records and the clipper. ViewOfFeature exposes a record's arrays as a read-only
 * view. ClipPolygons and UnitePolygons run the clipper into a ClipResult, and StoreRings copies
 * the rings into new malloc blocks in the result record. NormalizeRings rewrites a feature's own
 * rings in place, in four steps: it builds a scratch copy, groups the rings into outer rings with
 * holes, makes room in the feature's arrays, and writes the rings back.
 */
#include "clipper/FeatureClip.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "clipper/Rings.h"
#include "clipper/UnitePolygons.h"

// A null feature gives the default view: no parts and a negative point count.
ClipPolygonView ViewOfFeature(const CFeature* ft)
{
    ClipPolygonView view;
    if (ft) {
        view.points = ft->points;
        view.partCounts = ft->partCounts;
        view.partCount = ft->partCount;
        view.pointCount = ft->pointCount;
    }
    return view;
}

namespace {

// Moves the clipper's rings into a record's heap blocks (and the hole flags into a new array
// when asked). False, with the record untouched, when memory runs out (logged).
bool StoreRings(const ClipResult& rings, CFeature* result, int** holeFlags)
{
    const std::size_t n = rings.partCounts.size();
    // With no rings the record stays as the caller emptied it: its type is not set to FT_POLYGON
    // and *holeFlags is not written.
    if (n == 0)
        return true;
    auto* points = static_cast<CGeoPoint*>(std::malloc(rings.points.size() * sizeof(CGeoPoint)));
    auto* counts = static_cast<int32_t*>(std::malloc(n * sizeof(int32_t)));
    int* flags = holeFlags ? static_cast<int*>(std::malloc(n * sizeof(int))) : nullptr;
    // All blocks are allocated before any is kept, so on failure neither the record nor *holeFlags
    // changes; free of a null block does nothing.
    if (!points || !counts || (holeFlags && !flags)) {
        std::free(points);
        std::free(counts);
        std::free(flags);
        ClipLog("Out of memory in ClipPolygons");
        return false;
    }
    std::memcpy(points, rings.points.data(), rings.points.size() * sizeof(CGeoPoint));
    // Copied one by one because ClipResult holds int and the record holds int32_t.
    for (std::size_t i = 0; i < n; ++i)
        counts[i] = rings.partCounts[i];
    if (flags) {
        for (std::size_t i = 0; i < n; ++i)
            flags[i] = rings.holes[i];
        *holeFlags = flags;
    }
    result->points = points;
    result->partCounts = counts;
    result->partCount = static_cast<int32_t>(n);
    result->pointCount = static_cast<int32_t>(rings.points.size());
    result->type = FT_POLYGON;
    return true;
}

void MakeEmpty(CFeature* result)
{
    result->points = nullptr;
    result->partCounts = nullptr;
    result->partCount = 0;
    result->pointCount = 0;
}

}  // namespace

bool ClipPolygons(int operation, const CFeature* subject, const CFeature* clip, CFeature* result,
                  int** holeFlags)
{
    if (!result)
        return false;
    // The record is emptied before the inputs are checked, so every false return below leaves it
    // with no points and no parts; MakeEmpty only resets the fields and frees nothing.
    MakeEmpty(result);
    if (!subject || !clip)
        return false;
    ClipResult rings;
    if (!ClipPolygonViews(operation, ViewOfFeature(subject), ViewOfFeature(clip), rings))
        return false;
    return StoreRings(rings, result, holeFlags);
}

bool UnitePolygons(const std::vector<const CFeature*>& polygons, CFeature* result)
{
    if (!result)
        return false;
    MakeEmpty(result);
    try {
        std::vector<ClipPolygonView> views;
        views.reserve(polygons.size());
        // Null records are skipped rather than failing the union.
        for (const CFeature* ft : polygons)
            if (ft)
                views.push_back(ViewOfFeature(ft));
        ClipResult rings;
        if (!UnitePolygonViews(views, rings))
            return false;
        return StoreRings(rings, result, nullptr);
    } catch (const std::bad_alloc&) {
        ClipLog("Out of memory in ClipPolygons");
        return false;
    }
}

bool NormalizeRings(CFeature* ft, int selfClip)
{
    if (!ft)
        return true;
    try {
        // 1. The scratch polygon: the even-odd interior, or a copy of the rings.
        std::vector<CGeoPoint> points;
        std::vector<int> counts;
        if (selfClip) {
            ClipResult interior;
            // Passing the same record as subject and clip gives its even-odd interior, with
            // self-crossings removed.
            if (!ClipPolygonViews(CLIP_INTERSECTION, ViewOfFeature(ft), ViewOfFeature(ft),
                                  interior))
                return false;
            points = std::move(interior.points);
            counts = std::move(interior.partCounts);
        } else {
            // The counts are summed in long long so that many large part counts cannot overflow.
            // For example, part counts 4 and 5 with pointCount 8 give a total of 9, which exceeds
            // 8 and returns false.
            if (ft->partCount < 0 || ft->pointCount < 0 || (ft->partCount > 0 && !ft->partCounts) ||
                (ft->pointCount > 0 && !ft->points))
                return false;
            long long total = 0;
            for (int i = 0; i < ft->partCount; ++i) {
                if (ft->partCounts[i] < 0)
                    return false;
                total += ft->partCounts[i];
            }
            if (total > ft->pointCount)
                return false;
            points.assign(ft->points, ft->points + total);
            counts.assign(ft->partCounts, ft->partCounts + ft->partCount);
        }
        const int rings = static_cast<int>(counts.size());
        const int total = static_cast<int>(points.size());

        // 3. Outer rings with their holes.
        std::vector<int> outers(rings > 0 ? rings : 1), holes(rings > 0 ? rings : 1);
        if (!GroupRings(points.data(), counts.data(), rings, outers.data(), holes.data()))
            return false;
        // start[i] is ring i's offset in the scratch points; counts 5 and 4 give offsets 0 and 5.
        std::vector<long long> start(rings);
        long long offset = 0;
        for (int i = 0; i < rings; ++i) {
            start[i] = offset;
            offset += counts[i];
        }

        // 2. Room in the feature's arrays.
        if (total == 0) {
            // Reached only after grouping succeeded; an empty interior frees the feature's arrays.
            std::free(ft->points);
            std::free(ft->partCounts);
            ft->points = nullptr;
            ft->partCounts = nullptr;
            ft->pointCount = 0;
            ft->partCount = 0;
            return true;
        }
        // The arrays only grow here. A failed realloc keeps the old block and is turned into
        // bad_alloc.
        if (total > ft->pointCount || !ft->points) {
            void* grown = std::realloc(ft->points, total * sizeof(CGeoPoint));
            if (!grown)
                throw std::bad_alloc();
            ft->points = static_cast<CGeoPoint*>(grown);
        }
        if (rings > ft->partCount || !ft->partCounts) {
            void* grown = std::realloc(ft->partCounts, rings * sizeof(int32_t));
            if (!grown)
                throw std::bad_alloc();
            ft->partCounts = static_cast<int32_t*>(grown);
        }

        // 4. Rings rewritten outer ring by outer ring, each followed by its holes.
        int part = 0;
        long long at = 0;
        // Copies a ring from the scratch copy to the next free place in the feature, orients it by
        // role, and records its count.
        auto copyRing = [&](int ring, bool outer) {
            CGeoPoint* dst = ft->points + at;
            std::memcpy(dst, points.data() + start[ring], counts[ring] * sizeof(CGeoPoint));
            if (outer)
                OrientCounterClockwise(dst, counts[ring]);
            else
                OrientClockwise(dst, counts[ring]);
            ft->partCounts[part++] = counts[ring];
            at += counts[ring];
        };
        int lastOuter = -1;
        // Pairs are read up to the first negative outer index. An outer ring is written when its
        // index differs from the previous pair's, and each non-negative hole is written right
        // after it.
        for (int i = 0; i < rings && outers[i] >= 0; ++i) {
            if (outers[i] != lastOuter) {
                copyRing(outers[i], true);
                lastOuter = outers[i];
            }
            if (holes[i] >= 0)
                copyRing(holes[i], false);
        }
        // The counts come from what was written, so a ring named in no pair is dropped.
        ft->pointCount = static_cast<int32_t>(at);
        ft->partCount = part;
        return true;
    } catch (const std::bad_alloc&) {
        // Realloc failures thrown above also end here.
        ClipLog("Out of memory in NormalizeRings");
        return false;
    }
}
