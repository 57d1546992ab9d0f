/*
 * Stores SDO geometries as little-endian binary that does not depend on the host. EncodeGeometry
 * writes a header of tag, gtype, SRID, flags, point and a bounding box computed by Box, then the
 * element-info and ordinate arrays, and DecodeGeometry reads it back only when the size matches
 * the counts exactly. Smaller tagged encodings cover element info, ordinates, a point and
 * dimension arrays. GeometryFromParts builds a geometry from flat x, y coordinates and per-part
 * point counts, and NewSdoRecord flattens a geometry through partsOf into one calloc'd block that
 * FreeSdoRecord releases with a single free.
 */
#include "SdoGeometry.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Feature.h"

namespace oracle {

namespace {

const char kGeometryMagic[4] = {'S', 'D', 'O', '1'};
const char kDimMagic[4] = {'S', 'D', 'O', 'D'};

// Bits of the flags word at offset 12; kHasBox is set only when Box found at least one coordinate.
enum : int32_t { kHasSrid = 1, kHasPoint = 2, kHasBox = 4 };

// Little-endian field writers and readers: the stored layout does not depend on the host.
void putU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xff);
}

void putI32(std::string& out, int32_t v)
{
    putU32(out, static_cast<uint32_t>(v));
}

// The double's bit pattern is copied into an integer and written low byte first; getF64 rebuilds
// it from the high byte down, giving the same bits back.
void putF64(std::string& out, double d)
{
    uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xff);
}

uint32_t getU32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

int32_t getI32(const unsigned char* p)
{
    return static_cast<int32_t>(getU32(p));
}

double getF64(const unsigned char* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

// One part of the record: x, y pairs.
using Part = std::vector<double>;

// Two corner positions become a closed ring of five points: corners (0,0) and (2,1) give (0,0),
// (2,0), (2,1), (0,1), (0,0); fewer than two full positions add nothing.
void addRectangle(const std::vector<double>& ord, size_t from, size_t to, int dims,
                  std::vector<Part>* parts)
{
    if (to < from + 2 * static_cast<size_t>(dims))
        return;
    double x1 = ord[from], y1 = ord[from + 1];
    double x2 = ord[from + dims], y2 = ord[from + dims + 1];
    parts->push_back({x1, y1, x2, y1, x2, y2, x1, y2, x1, y1});
}

void addRange(const std::vector<double>& ord, size_t from, size_t to, int dims,
              std::vector<Part>* parts)
{
    Part p;
    // Only x and y of each position are kept, so extra ordinates of wider positions are dropped,
    // and a trailing incomplete position is ignored.
    for (size_t i = from; i + 1 < to && i + dims <= to; i += dims) {
        p.push_back(ord[i]);
        p.push_back(ord[i + 1]);
    }
    if (!p.empty())
        parts->push_back(std::move(p));
}

std::vector<Part> partsOf(const SdoGeometry& g)
{
    std::vector<Part> parts;
    const int dims = g.Dimensions();
    const size_t ordCount = g.ordinates.size();
    // Each element is a triplet of 1-based ordinate offset, element type and interpretation; a
    // partial triplet at the end is dropped by the integer division.
    const size_t triplets = g.elemInfo.size() / 3;
    // A gtype ending in 5, such as the 2005 that GeometryFromParts writes, makes a point element
    // with interpretation 1 split into one part per position.
    const bool cluster = g.gtype % 100 == 5;
    size_t k = 0;
    while (k < triplets) {
        const int32_t offset = g.elemInfo[3 * k];
        const int32_t etype = g.elemInfo[3 * k + 1];
        const int32_t interp = g.elemInfo[3 * k + 2];
        size_t nextTop = k + 1;
        // For the compound types 4, 1005 and 2005, the interpretation counts the sub-elements that
        // follow; they are skipped as top-level items, so the compound's ordinate range runs to
        // the next top-level triplet and becomes one part.
        if ((etype == 4 || etype == 1005 || etype == 2005) && interp > 0)
            nextTop = k + 1 + static_cast<size_t>(interp);  // its sub-elements follow
        // An offset below 1 sets from to the end, so the element yields nothing; to is the next
        // top-level element's start, clipped to the ordinate count.
        size_t from = offset >= 1 ? static_cast<size_t>(offset - 1) : ordCount;
        size_t to = nextTop < triplets && g.elemInfo[3 * nextTop] >= 1
                        ? static_cast<size_t>(g.elemInfo[3 * nextTop] - 1)
                        : ordCount;
        to = std::min(to, ordCount);
        if (from < to) {
            // Each position becomes a one-point part; an etype 1 with interpretation 1 outside a
            // multipoint falls through to addRange instead.
            if (etype == 1 && interp >= 1 && (interp > 1 || cluster)) {
                for (size_t i = from; i + 1 < to && i + dims <= to; i += dims)
                    parts.push_back({g.ordinates[i], g.ordinates[i + 1]});
            } else if (etype == 1 && interp == 0) {
                // An orientation vector of an oriented point: no vertex of its own.
            } else if ((etype == 1003 || etype == 2003 || etype == 3) && interp == 3) {
                addRectangle(g.ordinates, from, to, dims, &parts);
            } else if (etype != 0) {
                addRange(g.ordinates, from, to, dims, &parts);
            }
        }
        k = nextTop;
    }
    return parts;
}

void widen(double box[4], double x, double y, bool* any)
{
    // The first point starts the box as a single point, and each later one only widens it; the
    // order is min x, min y, max x, max y.
    if (!*any) {
        box[0] = box[2] = x;
        box[1] = box[3] = y;
        *any = true;
        return;
    }
    box[0] = std::min(box[0], x);
    box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x);
    box[3] = std::max(box[3], y);
}

}  // namespace

int SdoGeometry::Dimensions() const
{
    // The thousands digit of gtype: 3002 gives 3 and 2001 gives 2, while a gtype of 1, whose digit
    // is 0, falls back to 2.
    int d = (gtype / 1000) % 10;
    return d >= 2 && d <= 4 ? d : 2;
}

bool SdoGeometry::Box(double box[4]) const
{
    bool any = false;
    if (hasPoint)
        widen(box, point[0], point[1], &any);
    const size_t dims = static_cast<size_t>(Dimensions());
    // The stride is the dimension count and only x, y of each position count; with no point and
    // fewer than two ordinates it returns false and box keeps what the caller put in it.
    for (size_t i = 0; i + 1 < ordinates.size(); i += dims)
        widen(box, ordinates[i], ordinates[i + 1], &any);
    return any;
}

std::string EncodeGeometry(const SdoGeometry& g)
{
    std::string out;
    out.reserve(kSdoHeaderSize + 4 * g.elemInfo.size() + 8 * g.ordinates.size());
    out.append(kGeometryMagic, 4);
    putI32(out, g.gtype);
    putI32(out, g.hasSrid ? g.srid : 0);
    // Zeroed so that a geometry without coordinates stores a box of zeros with kHasBox clear.
    double box[4] = {0, 0, 0, 0};
    bool hasBox = g.Box(box);
    putI32(out, (g.hasSrid ? kHasSrid : 0) | (g.hasPoint ? kHasPoint : 0) | (hasBox ? kHasBox : 0));
    for (double d : g.point)
        putF64(out, g.hasPoint ? d : 0.0);
    for (double d : box)
        putF64(out, d);
    // The header so far is 4 + 4 + 4 + 4 + 24 + 32 = 72 bytes; the two counts at 72 and 76 end it
    // at 80, the offsets DecodeGeometry reads.
    putI32(out, static_cast<int32_t>(g.elemInfo.size()));
    putI32(out, static_cast<int32_t>(g.ordinates.size()));
    for (int32_t e : g.elemInfo)
        putI32(out, e);
    for (double d : g.ordinates)
        putF64(out, d);
    return out;
}

bool IsStoredGeometry(const void* data, size_t size)
{
    return data && size >= kSdoHeaderSize && std::memcmp(data, kGeometryMagic, 4) == 0;
}

bool DecodeGeometry(const void* data, size_t size, SdoGeometry* g)
{
    if (!IsStoredGeometry(data, size))
        return false;
    const auto* p = static_cast<const unsigned char*>(data);
    const int32_t flags = getI32(p + 12);
    const int32_t elemCount = getI32(p + 72);
    const int32_t ordCount = getI32(p + 76);
    // The length must equal the header plus 4 bytes per element entry and 8 per ordinate exactly:
    // with 3 entries and 4 ordinates, header + 12 + 32; truncated or padded data fails.
    if (elemCount < 0 || ordCount < 0 ||
        size !=
            kSdoHeaderSize + 4 * static_cast<size_t>(elemCount) + 8 * static_cast<size_t>(ordCount))
        return false;
    g->gtype = getI32(p + 4);
    g->hasSrid = (flags & kHasSrid) != 0;
    g->srid = g->hasSrid ? getI32(p + 8) : 0;
    g->hasPoint = (flags & kHasPoint) != 0;
    for (int i = 0; i < 3; ++i)
        g->point[i] = getF64(p + 16 + 8 * i);
    g->elemInfo.resize(static_cast<size_t>(elemCount));
    g->ordinates.resize(static_cast<size_t>(ordCount));
    const unsigned char* q = p + kSdoHeaderSize;
    for (int32_t i = 0; i < elemCount; ++i, q += 4)
        g->elemInfo[static_cast<size_t>(i)] = getI32(q);
    for (int32_t i = 0; i < ordCount; ++i, q += 8)
        g->ordinates[static_cast<size_t>(i)] = getF64(q);
    return true;
}

bool StoredBox(const void* data, size_t size, double box[4])
{
    if (!IsStoredGeometry(data, size))
        return false;
    const auto* p = static_cast<const unsigned char*>(data);
    // Reads the box straight from the header without decoding the arrays; a stored geometry
    // without coordinates gives false.
    if (!(getI32(p + 12) & kHasBox))
        return false;
    for (int i = 0; i < 4; ++i)
        box[i] = getF64(p + 40 + 8 * i);
    return true;
}

bool GeometryFromParts(const double* xy, const int* partCounts, int partCount, int type, int srid,
                       SdoGeometry* g, std::string* error)
{
    *g = SdoGeometry();
    // g was reset above, so every failure leaves an empty geometry; null arrays or no parts fail
    // before any coordinate is read.
    if (!xy || !partCounts || partCount <= 0) {
        *error = "ORA-13031: invalid geometry: no parts";
        return false;
    }
    size_t total = 0;
    for (int i = 0; i < partCount; ++i) {
        if (partCounts[i] <= 0) {
            *error = "ORA-13031: invalid geometry: a part without points";
            return false;
        }
        total += static_cast<size_t>(partCounts[i]);
    }
    g->hasSrid = srid != 0;
    g->srid = srid;
    switch (type) {
    case FT_POINT:
        // Only the first x, y pair is used, held as the SDO point with no element info, and z is
        // NaN.
        g->gtype = 2001;
        g->hasPoint = true;
        g->point[0] = xy[0];
        g->point[1] = xy[1];
        g->point[2] = std::numeric_limits<double>::quiet_NaN();
        return true;
    case FT_MULTIPOINT:
        g->gtype = 2005;
        // All parts are merged into one cluster triplet of total points, so part boundaries are
        // not kept.
        g->elemInfo = {1, 1, static_cast<int32_t>(total)};
        g->ordinates.assign(xy, xy + 2 * total);
        return true;
    case FT_LINE: {
        g->gtype = partCount == 1 ? 2002 : 2006;
        size_t at = 0;
        for (int i = 0; i < partCount; ++i) {
            // Offsets are 1-based ordinate positions: two lines of 3 and 2 points give element
            // info 1,2,1 then 7,2,1.
            g->elemInfo.insert(g->elemInfo.end(),
                               {static_cast<int32_t>(g->ordinates.size() + 1), 2, 1});
            g->ordinates.insert(g->ordinates.end(), xy + 2 * at, xy + 2 * (at + partCounts[i]));
            at += static_cast<size_t>(partCounts[i]);
        }
        return true;
    }
    case FT_POLYGON: {
        g->gtype = 2003;
        size_t at = 0;
        for (int i = 0; i < partCount; ++i) {
            const size_t n = static_cast<size_t>(partCounts[i]);
            const double* ring = xy + 2 * at;
            // The first ring is the exterior (1003) and the rest interior (2003); offsets come
            // from the ordinate count at insertion, so a closing point added to an earlier ring
            // moves later offsets with it.
            g->elemInfo.insert(g->elemInfo.end(), {static_cast<int32_t>(g->ordinates.size() + 1),
                                                   i == 0 ? 1003 : 2003, 1});
            g->ordinates.insert(g->ordinates.end(), ring, ring + 2 * n);
            // A ring whose last point differs from its first is closed by repeating the first, so
            // an open square of 4 points stores 5.
            if (ring[0] != ring[2 * (n - 1)] || ring[1] != ring[2 * (n - 1) + 1]) {
                g->ordinates.push_back(ring[0]);
                g->ordinates.push_back(ring[1]);
            }
            at += n;
        }
        return true;
    }
    default:
        *error = "ORA-13029: unsupported geometry type " + std::to_string(type);
        return false;
    }
}

SdoGeometryRecord* NewSdoRecord(const SdoGeometry& g)
{
    std::vector<Part> parts = partsOf(g);
    size_t doubles = 0;
    for (const Part& p : parts)
        doubles += p.size();
    // One block holds the record, then the part records, then all coordinates, so one free
    // releases everything; calloc zeroes it, and a failed allocation returns null.
    const size_t size =
        sizeof(SdoGeometryRecord) + parts.size() * sizeof(SdoPartRecord) + doubles * sizeof(double);
    void* block = std::calloc(1, size);
    if (!block)
        return nullptr;
    auto* record = static_cast<SdoGeometryRecord*>(block);
    auto* partRecords = reinterpret_cast<SdoPartRecord*>(record + 1);
    auto* coords = reinterpret_cast<double*>(partRecords + parts.size());
    record->gtype = g.gtype;
    record->pointX = g.hasPoint ? g.point[0] : 0.0;
    record->pointY = g.hasPoint ? g.point[1] : 0.0;
    record->partCount = static_cast<int32_t>(parts.size());
    record->parts = parts.empty() ? nullptr : partRecords;
    for (size_t i = 0; i < parts.size(); ++i) {
        // Each part holds x, y pairs, so its point count is half its doubles; points aim into the
        // shared coordinate area in part order.
        partRecords[i].pointCount = static_cast<int32_t>(parts[i].size() / 2);
        partRecords[i].points = coords;
        std::memcpy(coords, parts[i].data(), parts[i].size() * sizeof(double));
        coords += parts[i].size();
    }
    return record;
}

void FreeSdoRecord(SdoGeometryRecord* record)
{
    std::free(record);
}

std::string EncodeElemInfo(const std::vector<int32_t>& values)
{
    // Element info is tag, count, then one 32-bit value each; DecodeElemInfo demands exactly 8 +
    // 4n bytes.
    std::string out("SDOE", 4);
    putI32(out, static_cast<int32_t>(values.size()));
    for (int32_t v : values)
        putI32(out, v);
    return out;
}

bool DecodeElemInfo(const void* data, size_t size, std::vector<int32_t>* values)
{
    if (!data || size < 8 || std::memcmp(data, "SDOE", 4) != 0)
        return false;
    const auto* p = static_cast<const unsigned char*>(data);
    const int32_t n = getI32(p + 4);
    if (n < 0 || size != 8 + 4 * static_cast<size_t>(n))
        return false;
    values->resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        (*values)[static_cast<size_t>(i)] = getI32(p + 8 + 4 * i);
    return true;
}

std::string EncodeOrdinates(const std::vector<double>& values)
{
    std::string out("SDOO", 4);
    putI32(out, static_cast<int32_t>(values.size()));
    for (double v : values)
        putF64(out, v);
    return out;
}

bool DecodeOrdinates(const void* data, size_t size, std::vector<double>* values)
{
    if (!data || size < 8 || std::memcmp(data, "SDOO", 4) != 0)
        return false;
    const auto* p = static_cast<const unsigned char*>(data);
    const int32_t n = getI32(p + 4);
    if (n < 0 || size != 8 + 8 * static_cast<size_t>(n))
        return false;
    values->resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        (*values)[static_cast<size_t>(i)] = getF64(p + 8 + 8 * i);
    return true;
}

std::string EncodePointType(double x, double y, double z)
{
    // A point is always the tag and three doubles, 28 bytes, the only size DecodePointType
    // accepts.
    std::string out("SDOP", 4);
    putF64(out, x);
    putF64(out, y);
    putF64(out, z);
    return out;
}

bool DecodePointType(const void* data, size_t size, double xyz[3])
{
    if (!data || size != 28 || std::memcmp(data, "SDOP", 4) != 0)
        return false;
    const auto* p = static_cast<const unsigned char*>(data);
    for (int i = 0; i < 3; ++i)
        xyz[i] = getF64(p + 4 + 8 * i);
    return true;
}

std::string EncodeDimArray(const std::vector<DimElement>& dims)
{
    std::string out(kDimMagic, 4);
    putI32(out, static_cast<int32_t>(dims.size()));
    for (const DimElement& d : dims) {
        putI32(out, static_cast<int32_t>(d.name.size()));
        out += d.name;
        putF64(out, d.lower);
        putF64(out, d.upper);
        putF64(out, d.tolerance);
    }
    return out;
}

bool DecodeDimArray(const void* data, size_t size, std::vector<DimElement>* dims)
{
    dims->clear();
    if (!data || size < 8 || std::memcmp(data, kDimMagic, 4) != 0)
        return false;
    const auto* p = static_cast<const unsigned char*>(data);
    const int32_t count = getI32(p + 4);
    size_t at = 8;
    for (int32_t i = 0; i < count; ++i) {
        if (at + 4 > size)
            return false;
        const int32_t len = getI32(p + at);
        at += 4;
        // Every read is checked against size before it happens, so a bad count or length cannot
        // read past the data, and success needs the whole buffer consumed.
        if (len < 0 || at + static_cast<size_t>(len) + 24 > size)
            return false;
        DimElement d;
        d.name.assign(reinterpret_cast<const char*>(p + at), static_cast<size_t>(len));
        at += static_cast<size_t>(len);
        d.lower = getF64(p + at);
        d.upper = getF64(p + at + 8);
        d.tolerance = getF64(p + at + 16);
        at += 24;
        dims->push_back(std::move(d));
    }
    return at == size;
}

}  // namespace oracle
