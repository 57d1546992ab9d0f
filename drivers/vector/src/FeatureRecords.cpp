#include "FeatureRecords.h"

#include <malloc.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <ogr_feature.h>
#include <ogr_geometry.h>

#include "support/CFieldList.h"
#include "support/FeatureBounds.h"

namespace ormidal {

static_assert(sizeof(OGRRawPoint) == sizeof(CGeoPoint), "vertex layouts must agree");

namespace {

// Records and their blocks go back to a pool of the thread that frees them and are handed out
// again by the next records that thread makes: a reading that makes and frees a record per
// feature (the drawing's reading ahead frees on the thread that reads) then costs the heap
// nothing once the pool holds a window's worth. Blocks are plain heap blocks, kept by size
// class (powers of two), so that a block from anywhere can join the pool and one from the pool
// can be freed by anyone; blocks larger than the largest class go straight back to the heap.
// A record is such a block too, and may hold its vertices and part counts (NewFeatureRecordFor).
constexpr int kSmallestClass = 6;  // 64 bytes
constexpr int kLargestClass = 16;  // 64 KiB
// What a thread's pool keeps, all classes together: a window's worth of the small records most
// layers hold. A bound per class would let a pool grow, reading after reading, towards the sum
// of the classes' bounds as features of ever other sizes come and go (a GPS track growing in the
// view), and hold that memory for good.
constexpr size_t kPoolBytes = size_t{512} << 10;
// Each class keeps at least this many blocks, whatever the pool holds of the others.
constexpr size_t kLeastBlocksPerClass = 16;

int ClassAbove(size_t bytes)  // the smallest class that holds bytes
{
    int c = kSmallestClass;
    while ((size_t{1} << c) < bytes)
        ++c;
    return c;
}

int ClassBelow(size_t bytes)  // the largest class that bytes fill
{
    int c = 0;
    while ((size_t{2} << c) <= bytes)
        ++c;
    return c;
}

// The records and blocks in the pool were last used by another thread (the drawing reads
// them): the next one of a kind is fetched for writing when one is handed out, so that the
// record made next does not wait for its memory. A block's first lines are enough for the
// small records most layers hold. Fetched for writing, the lines come without the copies the
// drawing thread holds, which a store would otherwise wait to take away; an x86 processor
// without that fetch (PREFETCHW) fetches them for reading.
constexpr size_t kLine = 64;
constexpr size_t kMostLines = 4;

#if defined(__x86_64__) || defined(__i386__)
bool CanPrefetchForWriting()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    constexpr unsigned kPrefetchW = 1u << 8;  // CPUID 0x80000001, ECX
    return __get_cpuid(0x80000001u, &a, &b, &c, &d) && (c & kPrefetchW) != 0;
}

void PrefetchLineForWriting(const char* at)
{
    __asm__ volatile("prefetchw %0" : : "m"(*at));
}

void PrefetchForWriting(const void* memory, size_t bytes)
{
    static const bool forWriting = CanPrefetchForWriting();
    const char* at = static_cast<const char*>(memory);
    for (size_t offset = 0; offset < bytes && offset < kMostLines * kLine; offset += kLine) {
        if (forWriting)
            PrefetchLineForWriting(at + offset);
        else
            __builtin_prefetch(at + offset, 0);
    }
}
#else
void PrefetchForWriting(const void* memory, size_t bytes)
{
    const char* at = static_cast<const char*>(memory);
    for (size_t offset = 0; offset < bytes && offset < kMostLines * kLine; offset += kLine)
        __builtin_prefetch(at + offset, 1);
}
#endif

class RecordPool {
public:
    ~RecordPool()
    {
        gone = true;
        for (auto& blocks : spare)
            for (void* block : blocks)
                std::free(block);
    }

    void* TakeBlock(size_t bytes)
    {
        const int c = ClassAbove(bytes);
        if (c > kLargestClass)
            return std::malloc(bytes);
        auto& blocks = spare[c - kSmallestClass];
        if (gone || blocks.empty())
            return std::malloc(size_t{1} << c);
        void* block = blocks.back();
        blocks.pop_back();
        spareBytes -= size_t{1} << c;
        if (!blocks.empty())
            PrefetchForWriting(blocks.back(), size_t{1} << c);
        return block;
    }

    // usable: the block's usable size when the caller knows it, else 0.
    void PutBlock(void* block, size_t usable = 0)
    {
        if (!block)
            return;
        const int c = ClassBelow(usable ? usable : malloc_usable_size(block));
        if (gone || c < kSmallestClass || c > kLargestClass) {
            std::free(block);
            return;
        }
        auto& blocks = spare[c - kSmallestClass];
        const size_t bytes = size_t{1} << c;
        if (blocks.size() >= kLeastBlocksPerClass && spareBytes + bytes > kPoolBytes) {
            std::free(block);
            return;
        }
        blocks.push_back(block);
        spareBytes += bytes;
    }

private:
    // Set once the thread's pool is destroyed: blocks freed later go straight to the heap.
    static thread_local bool gone;
    std::vector<void*> spare[kLargestClass - kSmallestClass + 1];
    size_t spareBytes = 0;  // of the blocks in spare, by their classes' sizes
};

thread_local bool RecordPool::gone = false;
thread_local RecordPool pool;

// Where a record's own part counts and vertices begin in its block, after the record.
constexpr size_t kPartsOffset = sizeof(CFeature);
size_t PointsOffset(size_t partCount)
{
    constexpr size_t kAlign = alignof(std::max_align_t);
    const size_t end = kPartsOffset + partCount * sizeof(int32_t);
    return (end + kAlign - 1) / kAlign * kAlign;
}

CFeature* RecordInBlock(size_t bytes)
{
    void* block = pool.TakeBlock(bytes);
    return block ? new (block) CFeature() : nullptr;
}

}  // namespace

CFeature* NewFeatureRecord()
{
    return RecordInBlock(sizeof(CFeature));
}

CFeature* NewFeatureRecordFor(int pointCount, int partCount)
{
    if (pointCount < 0 || partCount < 0)
        return nullptr;
    const size_t pointsAt = PointsOffset(static_cast<size_t>(partCount));
    CFeature* f = RecordInBlock(pointsAt + static_cast<size_t>(pointCount) * sizeof(CGeoPoint));
    if (!f)
        return nullptr;
    char* block = reinterpret_cast<char*>(f);
    if (partCount > 0)
        f->partCounts = reinterpret_cast<int32_t*>(block + kPartsOffset);
    if (pointCount > 0)
        f->points = reinterpret_cast<CGeoPoint*>(block + pointsAt);
    f->pointCount = pointCount;
    f->partCount = partCount;
    return f;
}

void FreeFeatureRecord(CFeature* feature)
{
    if (!feature)
        return;
    RecordPool& own = pool;
    // Vertices and part counts in the record's own block go with it; blocks of their own
    // (AllocFeatureBlocks) go back one by one.
    const size_t usable = malloc_usable_size(feature);
    const char* begin = reinterpret_cast<const char*>(feature);
    const auto inside = [&](const void* p) {
        const char* at = static_cast<const char*>(p);
        return at >= begin && at < begin + usable;
    };
    if (!inside(feature->points))
        own.PutBlock(feature->points);
    if (!inside(feature->partCounts))
        own.PutBlock(feature->partCounts);
    own.PutBlock(feature->label);
    if (feature->fields)
        static_cast<CFieldList*>(feature->fields)->Delete();
    own.PutBlock(feature, usable);
}

bool AllocFeatureBlocks(CFeature* feature, int pointCount, int partCount)
{
    if (!feature || pointCount < 0 || partCount < 0)
        return false;
    if (pointCount > 0) {
        feature->points = static_cast<CGeoPoint*>(
            pool.TakeBlock(static_cast<size_t>(pointCount) * sizeof(CGeoPoint)));
        if (!feature->points)
            return false;
    }
    if (partCount > 0) {
        feature->partCounts =
            static_cast<int32_t*>(pool.TakeBlock(static_cast<size_t>(partCount) * sizeof(int32_t)));
        if (!feature->partCounts)
            return false;
    }
    feature->pointCount = pointCount;
    feature->partCount = partCount;
    return true;
}

char* CopyLabel(const char* text)
{
    if (!text)
        return nullptr;
    size_t n = std::strlen(text);
    char* copy = static_cast<char*>(pool.TakeBlock(n + 1));
    if (copy)
        std::memcpy(copy, text, n + 1);
    return copy;
}

namespace {

// Counts the vertices and parts of a supported geometry; false for a geometry that gives no
// record.
bool countGeometry(const OGRGeometry* g, int& points, int& parts)
{
    switch (wkbFlatten(g->getGeometryType())) {
    case wkbPoint:
        if (g->IsEmpty())
            return false;
        points += 1;
        parts += 1;
        return true;
    case wkbLineString:
        points += g->toLineString()->getNumPoints();
        parts += 1;
        return true;
    case wkbPolygon: {
        const OGRPolygon* poly = g->toPolygon();
        const OGRLinearRing* outer = poly->getExteriorRing();
        if (!outer)
            return false;
        points += outer->getNumPoints();
        parts += 1;
        for (int i = 0; i < poly->getNumInteriorRings(); ++i) {
            points += poly->getInteriorRing(i)->getNumPoints();
            parts += 1;
        }
        return true;
    }
    case wkbMultiPoint: {
        const OGRMultiPoint* mp = g->toMultiPoint();
        for (int i = 0; i < mp->getNumGeometries(); ++i)
            if (!mp->getGeometryRef(i)->IsEmpty()) {
                points += 1;
                parts += 1;
            }
        return true;
    }
    case wkbMultiLineString: {
        const OGRMultiLineString* ml = g->toMultiLineString();
        for (int i = 0; i < ml->getNumGeometries(); ++i) {
            points += ml->getGeometryRef(i)->getNumPoints();
            parts += 1;
        }
        return true;
    }
    case wkbMultiPolygon: {
        const OGRMultiPolygon* mpoly = g->toMultiPolygon();
        bool any = false;
        for (int i = 0; i < mpoly->getNumGeometries(); ++i) {
            const OGRPolygon* poly = mpoly->getGeometryRef(i);
            if (!poly->getExteriorRing())
                continue;
            any = true;
            countGeometry(poly, points, parts);
        }
        return any || mpoly->getNumGeometries() == 0;
    }
    default:
        return false;
    }
}

// The box of the vertices is taken as they are copied (BoundsAccumulator, the comparisons of
// ComputeFeatureBounds): from OGR's own vertices, which are in the cache, it spares a second pass
// over the record's freshly written block.
void copyPoint(double x, double y, CFeature* f, int& point, int& part, BoundsAccumulator& box)
{
    f->points[point].x = x;
    f->points[point].y = y;
    ++point;
    f->partCounts[part++] = 1;
    box.Add(x, y);
}

void copyCurve(const OGRSimpleCurve* curve, CFeature* f, int& point, int& part,
               BoundsAccumulator& box)
{
    const int n = curve->getNumPoints();
    CGeoPoint* to = f->points + point;
    for (int i = 0; i < n; ++i) {
        const double x = curve->getX(i);
        const double y = curve->getY(i);
        to[i].x = x;
        to[i].y = y;
        box.Add(x, y);
    }
    point += n;
    f->partCounts[part++] = n;
}

void copyPolygon(const OGRPolygon* poly, CFeature* f, int& point, int& part, BoundsAccumulator& box)
{
    const OGRLinearRing* outer = poly->getExteriorRing();
    if (!outer)
        return;
    copyCurve(outer, f, point, part, box);
    for (int i = 0; i < poly->getNumInteriorRings(); ++i)
        copyCurve(poly->getInteriorRing(i), f, point, part, box);
}

// Copies the vertices of a geometry that countGeometry accepted into the record's blocks and
// sets its type; the box of what was copied goes to box.
void copyGeometry(const OGRGeometry* geometry, CFeature* f, BoundsAccumulator& box)
{
    int point = 0, part = 0;
    switch (wkbFlatten(geometry->getGeometryType())) {
    case wkbPoint: {
        const OGRPoint* p = geometry->toPoint();
        f->type = FT_POINT;
        copyPoint(p->getX(), p->getY(), f, point, part, box);
        break;
    }
    case wkbLineString:
        f->type = FT_LINE;
        copyCurve(geometry->toLineString(), f, point, part, box);
        break;
    case wkbPolygon:
        f->type = FT_POLYGON;
        copyPolygon(geometry->toPolygon(), f, point, part, box);
        break;
    case wkbMultiPoint: {
        f->type = FT_MULTIPOINT;
        const OGRMultiPoint* mp = geometry->toMultiPoint();
        for (int i = 0; i < mp->getNumGeometries(); ++i) {
            const OGRPoint* p = mp->getGeometryRef(i);
            if (!p->IsEmpty())
                copyPoint(p->getX(), p->getY(), f, point, part, box);
        }
        break;
    }
    case wkbMultiLineString: {
        f->type = FT_LINE;
        const OGRMultiLineString* ml = geometry->toMultiLineString();
        for (int i = 0; i < ml->getNumGeometries(); ++i)
            copyCurve(ml->getGeometryRef(i), f, point, part, box);
        break;
    }
    case wkbMultiPolygon: {
        f->type = FT_POLYGON;
        const OGRMultiPolygon* mpoly = geometry->toMultiPolygon();
        for (int i = 0; i < mpoly->getNumGeometries(); ++i)
            copyPolygon(mpoly->getGeometryRef(i), f, point, part, box);
        break;
    }
    default:
        break;
    }
}

}  // namespace

CFeature* FeatureFromGeometry(const OGRGeometry* geometry, bool* unsupported)
{
    if (unsupported)
        *unsupported = false;
    CFeature* f = nullptr;
    if (!geometry) {
        f = NewFeatureRecord();
        if (f)
            f->type = FT_NONE;
        return f;
    }
    int points = 0, parts = 0;
    if (!countGeometry(geometry, points, parts)) {
        if (unsupported)
            *unsupported = true;
        return nullptr;
    }
    f = NewFeatureRecordFor(points, parts);
    if (!f)
        return nullptr;
    BoundsAccumulator box;
    copyGeometry(geometry, f, box);
    if (f->pointCount > 0)
        f->bbox = box.Box();
    return f;
}

namespace {

void setRawPoints(OGRSimpleCurve* curve, int n, const double* xy)
{
    curve->setPoints(n, reinterpret_cast<const OGRRawPoint*>(xy), nullptr);
}

}  // namespace

bool RecordPartsFit(const CFeature* feature)
{
    if (!feature || feature->pointCount < 0 || feature->partCount < 0 ||
        (feature->pointCount > 0 && !feature->points) ||
        (feature->partCount > 0 && !feature->partCounts))
        return false;
    long long total = 0;
    for (int i = 0; i < feature->partCount; ++i) {
        if (feature->partCounts[i] < 0)
            return false;
        total += feature->partCounts[i];
    }
    return total <= feature->pointCount;
}

OGRGeometry* GeometryFromFeature(const CFeature* feature, const double* xy)
{
    if (!feature)
        return nullptr;
    if (!xy)
        xy = reinterpret_cast<const double*>(feature->points);
    const int pointCount = feature->pointCount;
    const int partCount = feature->partCount;
    // The part counts must describe the vertices that are there.
    if (!RecordPartsFit(feature) || (pointCount > 0 && !xy))
        return nullptr;

    switch (feature->type) {
    case FT_POINT:
        if (pointCount < 1)
            return nullptr;
        return new OGRPoint(xy[0], xy[1]);
    case FT_LINE:
        if (partCount < 2) {
            auto* line = new OGRLineString();
            if (partCount == 1 && feature->partCounts[0] > 0)
                setRawPoints(line, feature->partCounts[0], xy);
            return line;
        } else {
            auto* multi = new OGRMultiLineString();
            long at = 0;
            for (int i = 0; i < partCount; ++i) {
                auto* line = new OGRLineString();
                setRawPoints(line, feature->partCounts[i], xy + 2 * at);
                at += feature->partCounts[i];
                multi->addGeometryDirectly(line);
            }
            return multi;
        }
    case FT_POLYGON: {
        auto* poly = new OGRPolygon();
        long at = 0;
        for (int i = 0; i < partCount; ++i) {
            auto* ring = new OGRLinearRing();
            setRawPoints(ring, feature->partCounts[i], xy + 2 * at);
            at += feature->partCounts[i];
            poly->addRingDirectly(ring);
        }
        return poly;
    }
    case FT_MULTIPOINT: {
        if (partCount > pointCount)
            return nullptr;
        auto* multi = new OGRMultiPoint();
        for (int i = 0; i < partCount; ++i)
            multi->addGeometryDirectly(new OGRPoint(xy[2 * i], xy[2 * i + 1]));
        return multi;
    }
    default:
        return nullptr;
    }
}

namespace {

// The family's field type codes are those of OGR before 64-bit integers: those come as
// integers (and integer lists), whose text is the same.
int fieldTypeCode(OGRFieldType type)
{
    if (type == OFTInteger64)
        return OFTInteger;
    if (type == OFTInteger64List)
        return OFTIntegerList;
    return static_cast<int>(type);
}

}  // namespace

int FieldTypeCodeOf(int ogrType)
{
    return fieldTypeCode(static_cast<OGRFieldType>(ogrType));
}

CFieldList* FieldListFromFeature(OGRFeature* feature)
{
    if (!feature)
        return nullptr;
    const int n = feature->GetFieldCount();
    auto* list = new (std::nothrow) CFieldList(n);
    if (!list)
        return nullptr;
    OGRFeatureDefn* defn = feature->GetDefnRef();
    for (int i = 0; i < list->count; ++i) {
        // A NULL (or unset) value is handed out as no text, told apart from an empty string,
        // so that writing the list back keeps it NULL.
        const char* text =
            feature->IsFieldSetAndNotNull(i) ? feature->GetFieldAsString(i) : nullptr;
        list->SetItem(i, text, fieldTypeCode(defn->GetFieldDefn(i)->GetType()));
    }
    return list;
}

void CopyTextCut(char* buffer, int size, const char* text)
{
    if (!buffer || size <= 0)
        return;
    if (!text)
        text = "";
    size_t n = std::strlen(text);
    if (n >= static_cast<size_t>(size)) {
        n = static_cast<size_t>(size) - 1;
        // Do not cut a UTF-8 character in two.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

}  // namespace ormidal
