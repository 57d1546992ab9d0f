// Feature records: creators, copies, bounds, parts, lists, releasing, and the default style.
#include <cstdlib>
#include <cstring>
#include <new>

#include "Internal.h"
#include "LayerStyle.h"
#include "geometry/GeoToolkit.h"
#include "support/CFeatureList.h"
#include "support/CFieldList.h"
#include "support/CLogger.h"

using namespace geo;

// ---------------------------------------------------------------------------------------------
// Record allocation

CFeature* NewFeatureRecord()
{
    // Records come from malloc with placement new, so they must be released through
    // FreeFeatureRecord (destructor, then std::free) and never with delete; every buffer a record
    // points to is malloc-based as well.
    void* block = std::malloc(sizeof(CFeature));
    if (!block)
        return nullptr;
    return new (block) CFeature();  // all zero, id -1
}

void FreeFeatureRecord(CFeature* ft)
{
    // A null record is ignored.
    if (!ft)
        return;
    // The owned buffers and the field list are released while the record is still intact; only
    // then is it destroyed and its block freed.
    std::free(ft->points);
    std::free(ft->partCounts);
    std::free(ft->label);
    FreeFields(ft->fields);
    ft->~CFeature();
    std::free(ft);
}

namespace geo {

// Splits the vertex array into one span per part count, clamping so that no span reaches past
// pointCount: a negative count becomes 0, and a count larger than what remains is cut to the
// remainder. Example: pointCount 5 and partCounts {3, 4} give spans {0,3} and {3,2}. The result is
// empty when there are no part counts.
std::vector<Span> Spans(const CFeature* ft)
{
    std::vector<Span> spans;
    if (!ft || !ft->partCounts || ft->partCount <= 0)
        return spans;
    spans.reserve(static_cast<size_t>(ft->partCount));
    // With no vertex buffer, a total of 0 makes every span empty even when pointCount is set.
    const int total = ft->points ? ft->pointCount : 0;
    int start = 0;
    for (int i = 0; i < ft->partCount; ++i) {
        int n = ft->partCounts[i];
        if (n < 0)
            n = 0;
        if (n > total - start)
            n = total - start > 0 ? total - start : 0;
        spans.push_back({start, n});
        start += n;
    }
    return spans;
}

// Appends n vertices from pts as one part. A negative n adds an empty part, so counts gains
// exactly one entry per call.
void Builder::AddPart(const CGeoPoint* pts, int n)
{
    if (n < 0)
        n = 0;
    points.insert(points.end(), pts, pts + n);
    counts.push_back(n);
}

// The builder's vectors are copied, not moved, so the builder stays usable. The record keeps the
// id from NewFeatureRecord and has no bounds; callers set both.
CFeature* Builder::Make(int32_t type) const
{
    return MakeRecord(type, points.data(), static_cast<int>(points.size()), counts.data(),
                      static_cast<int>(counts.size()));
}

// Copies the caller's arrays into fresh malloc buffers; part counts are taken as given and are not
// checked against pointCount. A null array or a non-positive count leaves that buffer null and its
// count 0. If an allocation fails, the partly built record is freed and null is returned.
CFeature* MakeRecord(int32_t type, const CGeoPoint* points, int pointCount, const int* partCounts,
                     int partCount)
{
    CFeature* ft = NewFeatureRecord();
    if (!ft)
        return nullptr;
    ft->type = type;
    if (pointCount > 0 && points) {
        ft->points = static_cast<CGeoPoint*>(std::malloc(sizeof(CGeoPoint) * pointCount));
        if (!ft->points) {
            FreeFeatureRecord(ft);
            return nullptr;
        }
        std::memcpy(ft->points, points, sizeof(CGeoPoint) * pointCount);
        ft->pointCount = pointCount;
    }
    if (partCount > 0 && partCounts) {
        ft->partCounts = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * partCount));
        if (!ft->partCounts) {
            FreeFeatureRecord(ft);
            return nullptr;
        }
        std::memcpy(ft->partCounts, partCounts, sizeof(int32_t) * partCount);
        ft->partCount = partCount;
    }
    return ft;
}

// Both new buffers are allocated before the old ones are freed, so on failure false is returned
// and ft is left exactly as it was. ft must be non-null; its bounds, label and fields are not
// touched.
bool StoreInto(CFeature* ft, const Builder& b)
{
    CGeoPoint* pts = nullptr;
    int32_t* counts = nullptr;
    if (!b.points.empty()) {
        pts = static_cast<CGeoPoint*>(std::malloc(sizeof(CGeoPoint) * b.points.size()));
        if (!pts)
            return false;
        std::memcpy(pts, b.points.data(), sizeof(CGeoPoint) * b.points.size());
    }
    if (!b.counts.empty()) {
        counts = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * b.counts.size()));
        if (!counts) {
            std::free(pts);
            return false;
        }
        std::memcpy(counts, b.counts.data(), sizeof(int32_t) * b.counts.size());
    }
    std::free(ft->points);
    std::free(ft->partCounts);
    ft->points = pts;
    ft->partCounts = counts;
    ft->pointCount = static_cast<int>(b.points.size());
    ft->partCount = static_cast<int>(b.counts.size());
    return true;
}

// An empty list is treated like a missing one, so a copy never carries an empty field list.
// Otherwise the result is a deep copy that the caller releases with FreeFields.
FieldList* CopyFields(const CFeature* src)
{
    if (!src || !src->fields || src->fields->GetItemCount() == 0)
        return nullptr;
    return static_cast<CFieldList*>(src->fields)->Clone();
}

void FreeFields(FieldList* fields)
{
    if (fields)
        static_cast<CFieldList*>(fields)->Delete();
}

CFeatureList* NewList()
{
    return new CFeatureList();
}

FeatureList* AsInterface(CFeatureList* list)
{
    return list;
}

// Turns an empty list into null, releasing it through tools, so an empty result never reaches the
// caller. tools must be non-null whenever list is empty.
FeatureList* ListOrNull(CGeoToolkit* tools, CFeatureList* list)
{
    if (list && list->Count() == 0) {
        tools->FreeFeatureList(list);
        return nullptr;
    }
    return list;
}

}  // namespace geo

// ---------------------------------------------------------------------------------------------
// The toolkit object

CGeoToolkit::~CGeoToolkit()
{
    std::free(wktBuffer);
    wktBuffer = nullptr;
}

// Deep copy: vertices, part counts, label and fields each get their own buffer, so the clone and
// ft can be freed independently. Id, type and bbox are copied as they are; bounds are not
// recomputed.
CFeature* CGeoToolkit::CloneImpl(const CFeature* ft)
{
    if (!ft)
        return nullptr;
    CFeature* c = NewFeatureRecord();
    if (!c)
        return nullptr;
    c->id = ft->id;
    c->type = ft->type;
    c->bbox = ft->bbox;
    c->pointCount = ft->pointCount;
    c->partCount = ft->partCount;
    if (ft->pointCount > 0 && ft->points) {
        c->points = static_cast<CGeoPoint*>(std::malloc(sizeof(CGeoPoint) * ft->pointCount));
        if (!c->points) {
            FreeFeatureRecord(c);
            return nullptr;
        }
        std::memcpy(c->points, ft->points, sizeof(CGeoPoint) * ft->pointCount);
    }
    if (ft->partCount > 0 && ft->partCounts) {
        c->partCounts = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * ft->partCount));
        if (!c->partCounts) {
            FreeFeatureRecord(c);
            return nullptr;
        }
        std::memcpy(c->partCounts, ft->partCounts, sizeof(int32_t) * ft->partCount);
    }
    // When a buffer was not copied, its count must not claim entries: a positive pointCount with
    // null points becomes 0 (a zero or negative one is kept), and partCount becomes 0.
    if (!c->points)
        c->pointCount = ft->pointCount > 0 ? 0 : ft->pointCount;
    if (!c->partCounts)
        c->partCount = 0;
    if (ft->label) {
        c->label = strdup(ft->label);
        if (!c->label) {
            FreeFeatureRecord(c);
            return nullptr;
        }
    }
    c->fields = CopyFields(ft);
    return c;
}

CFeature* CGeoToolkit::Clone(CFeature* ft)
{
    // CloneImpl runs through Guard, with null as the fallback result.
    return Guard<CFeature*>(nullptr, [&] { return CloneImpl(ft); });
}

void CGeoToolkit::RecomputeBounds(CFeature* ft)
{
    // Null is ignored. AddPartInPlace does not update bounds, so call this after it.
    if (ft)
        ComputeFeatureBounds(ft);
}

void CGeoToolkit::FreeObject(CFeature* ft)
{
    if (!ft)
        return;
    // Any exception raised while freeing is caught and logged, so releasing a record does not
    // throw to the caller.
    try {
        FreeFeatureRecord(ft);
    } catch (...) {
        WriteLog(&g_logger, "Error occured in FreeObject(CFeature *ft)");
    }
}

void CGeoToolkit::FreeFeatureList(FeatureList* list)
{
    if (!list)
        return;
    // The list object is always cleared and deleted; its records are freed here only when it has
    // no releaser. Neither the list nor its records may be used after this call.
    auto* own = static_cast<CFeatureList*>(list);
    // A list with a releaser hands its records back to that driver when it is emptied; freeing
    // them here as well would free them twice.
    if (!own->GetReleaser())
        for (int i = 0; i < own->Count(); ++i)
            FreeObject(own->GetAt(i));
    own->RemoveAll();
    own->Delete();
}

FeatureList* CGeoToolkit::CreateFeatureList()
{
    // The new list comes back as the FeatureList interface and is released with FreeFeatureList.
    return Guard<FeatureList*>(nullptr, [] { return AsInterface(NewList()); });
}

void CGeoToolkit::FreeMemory(void* block)
{
    // Uses std::free, so only blocks from the malloc family may be passed.
    std::free(block);
}

// ---------------------------------------------------------------------------------------------
// Creators

CFeature* CGeoToolkit::CreatePoint(double x, double y)
{
    CGeoPoint p{x, y};
    int one = 1;
    // A point is one vertex in one part of count 1. The id is set to 0 and the bounds are
    // computed, so the record is ready to use.
    CFeature* ft = MakeRecord(FT_POINT, &p, 1, &one, 1);
    if (ft) {
        ft->id = 0;
        ComputeFeatureBounds(ft);
    }
    return ft;
}

CFeature* CGeoToolkit::CreateSegment(double x1, double y1, double x2, double y2)
{
    CGeoPoint p[2] = {{x1, y1}, {x2, y2}};
    int two = 2;
    CFeature* ft = MakeRecord(FT_LINE, p, 2, &two, 1);
    if (ft) {
        ft->id = 0;
        ComputeFeatureBounds(ft);
    }
    return ft;
}

CFeature* CGeoToolkit::CreatePolyline(const CGeoPoint* points, int count)
{
    if (!points)
        return nullptr;
    if (count < 0)
        count = 0;
    // count doubles as the single part count. A negative count is clamped to 0, which gives a
    // record with no vertex buffer and one part of count 0.
    CFeature* ft = MakeRecord(FT_LINE, points, count, &count, 1);
    if (ft) {
        ft->id = 0;
        ComputeFeatureBounds(ft);
    }
    return ft;
}

CFeature* CGeoToolkit::CreateMultiPoint(const CGeoPoint* points, int count)
{
    if (!points)
        return nullptr;
    return Guard<CFeature*>(nullptr, [&]() -> CFeature* {
        int n = count > 0 ? count : 0;
        std::vector<int> ones(static_cast<size_t>(n), 1);
        // Each vertex becomes its own part of size 1, so a count of 3 gives partCounts {1,1,1}. A
        // count of 0 gives a record with no vertices and no parts.
        CFeature* ft = MakeRecord(FT_MULTIPOINT, points, n, ones.data(), n);
        if (ft) {
            ft->id = 0;
            ComputeFeatureBounds(ft);
        }
        return ft;
    });
}

CFeature* CGeoToolkit::CreatePolygon(const CGeoPoint* points, int count)
{
    // Fewer than three vertices are rejected.
    if (!points || count < 3)
        return nullptr;
    return Guard<CFeature*>(nullptr, [&]() -> CFeature* {
        Builder b;
        b.points.assign(points, points + count);
        // The ring is closed by appending the first vertex when the last one differs, so four open
        // points give one part of 5.
        if (!Same(points[count - 1], points[0]))
            b.points.push_back(points[0]);
        b.counts.push_back(static_cast<int>(b.points.size()));
        CFeature* ft = b.Make(FT_POLYGON);
        if (ft) {
            ft->id = 0;
            ComputeFeatureBounds(ft);
        }
        return ft;
    });
}

CFeature* CGeoToolkit::CreateFeature(int type, const CGeoPoint* points, const int* partCounts,
                                     int partCount, int pointCount)
{
    if (type == 0 || !points || !partCounts || partCount <= 0 || pointCount <= 0)
        return nullptr;
    return Guard<CFeature*>(nullptr, [&]() -> CFeature* {
        CFeature* ft = nullptr;
        // For polygons, a part count that overruns the remaining vertices rejects the whole input.
        // Example: pointCount 7 with open rings and partCounts {3,4} gives counts {4,5} and 9
        // vertices. Other types are copied unchanged.
        if (type == FT_POLYGON) {
            // Open rings are closed by repeating their first vertex.
            Builder b;
            int start = 0;
            for (int i = 0; i < partCount; ++i) {
                int n = partCounts[i];
                if (n < 0 || n > pointCount - start)
                    return nullptr;  // the part counts overrun the vertex array
                b.AddPart(points + start, n);
                // The n > 0 test keeps points[start + n - 1] inside the part, so an empty part
                // stays empty.
                if (n > 0 && !Same(points[start], points[start + n - 1])) {
                    b.points.push_back(points[start]);
                    // The closing vertex is counted in the part that AddPart has just added.
                    ++b.counts.back();
                }
                start += n;
            }
            // Vertices beyond the part counts are kept as given.
            b.points.insert(b.points.end(), points + start, points + pointCount);
            ft = b.Make(FT_POLYGON);
        } else {
            ft = MakeRecord(type, points, pointCount, partCounts, partCount);
        }
        if (ft) {
            ft->id = 0;
            ComputeFeatureBounds(ft);
        }
        return ft;
    });
}

// Returns 1 on success and 0 otherwise. The record must already have vertices and parts. For point
// and multipoint records, each new vertex becomes its own part and the record turns into a
// multipoint; a point plus 2 vertices gives pointCount 3 and partCounts {1,1,1}. For other types
// the vertices form one new part, and a polygon ring is not closed here.
int CGeoToolkit::AddPartInPlace(CFeature* ft, const CGeoPoint* points, int count)
{
    if (!ft || !points || count <= 0 || !ft->points || !ft->partCounts || ft->pointCount <= 0 ||
        ft->partCount <= 0)
        return 0;
    const bool pointType = ft->type == FT_POINT || ft->type == FT_MULTIPOINT;
    const int newParts = pointType ? count : 1;
    auto* pts = static_cast<CGeoPoint*>(std::realloc(
        ft->points, sizeof(CGeoPoint) * (static_cast<size_t>(ft->pointCount) + count)));
    if (!pts)
        return 0;
    // The grown block is stored at once, because realloc may have moved or freed the old one.
    ft->points = pts;
    auto* counts = static_cast<int32_t*>(std::realloc(
        ft->partCounts, sizeof(int32_t) * (static_cast<size_t>(ft->partCount) + newParts)));
    if (!counts)
        return 0;  // the vertex block only grew; the record is unchanged
    ft->partCounts = counts;
    // Vertices are copied only after both blocks have grown, so a failure leaves the counts
    // unchanged.
    std::memcpy(ft->points + ft->pointCount, points, sizeof(CGeoPoint) * count);
    if (pointType) {
        for (int i = 0; i < count; ++i)
            ft->partCounts[ft->partCount + i] = 1;
        ft->type = FT_MULTIPOINT;
    } else {
        ft->partCounts[ft->partCount] = count;
    }
    ft->pointCount += count;
    ft->partCount += newParts;
    return 1;
}

CFeature* CGeoToolkit::AddPart(CFeature* ft, const CGeoPoint* points, int count)
{
    // The part is added to a clone, so ft is never modified; the clone is freed if the part cannot
    // be added. The bounds are the clone's and are not recomputed.
    CFeature* c = Clone(ft);
    if (!c)
        return nullptr;
    if (!AddPartInPlace(c, points, count)) {
        FreeObject(c);
        return nullptr;
    }
    return c;
}

// ---------------------------------------------------------------------------------------------
// Default style

CLayerStyle* CGeoToolkit::CreateDefaultStyle()
{
    // Like feature records, the style comes from malloc with placement new.
    void* block = std::malloc(sizeof(CLayerStyle));
    if (!block)
        return nullptr;
    auto* s = new (block) CLayerStyle();  // every part zeroed

    s->symbol.kind = SYMBOL_FONT_GLYPH;
    s->symbol.code = 36;
    std::strncpy(s->symbol.name, "Brenvolt Map", STYLE_NAME_SIZE - 1);
    s->symbol.colour = 0;
    s->symbol.halo = 1;
    s->symbol.haloColour = 0xFFFFFF;
    s->symbol.angle = 0;
    s->symbol.size = 8;
    s->symbol.shadow = 0;
    s->symbol.transparency = 0;

    s->line.colour = 0x010101;
    s->line.width = 1;
    s->line.style = PEN_SOLID;
    s->line.transparency = 0;
    s->line.dashText = nullptr;
    s->line.decorations = nullptr;

    s->area.mode = 0;
    s->area.backColour = 0x7F7F7F;
    s->area.fillColour = 0xFFFFFF;
    s->area.transparency = 0;
    s->area.hatch = HATCH_SOLID;
    s->area.outline = 1;
    // This copies the line settings assigned just above; moving it earlier would copy a zeroed
    // pen.
    s->area.outlinePen = s->line;
    return s;
}
