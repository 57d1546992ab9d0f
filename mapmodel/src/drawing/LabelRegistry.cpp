// The label registry: label boxes of the current map drawing, the overlap test and the
// duplicate test.
#include "drawing/LabelRegistry.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Entries grow by this many slots at a time, and the constructor starts with this many zeroed
// slots.
constexpr int kGrowth = 1000;
constexpr int kCellShift = 6;      // 64-pixel cells
constexpr int64_t kMaxCells = 64;  // wider entries go to the list tested always
// A query whose bounding rectangle covers more cells than this skips the grid and takes every
// entry as a candidate.
constexpr int64_t kMaxQueryCells = 256;

// Example: 130 >> 6 gives cell 2, and -1 >> 6 gives -1, so pixels -64 to -1 share cell -1.
int64_t Cell(int32_t v)
{
    return static_cast<int64_t>(v) >> kCellShift;  // floor division for negatives too
}

// The column goes into the high 32 bits and the low 32 bits of the row into the low half, so each
// pair of 32-bit cells gets its own key; (1, -1) gives 0x1FFFFFFFF.
int64_t CellKey(int64_t cx, int64_t cy)
{
    return (cx << 32) ^ (cy & 0xFFFFFFFF);
}

// Takes the minimum and maximum over all five points of the ring, x at even indexes and y at odd
// ones; the repeated fifth point changes nothing.
void Bounds(const int* box, int32_t& minX, int32_t& minY, int32_t& maxX, int32_t& maxY)
{
    minX = maxX = box[0];
    minY = maxY = box[1];
    for (int i = 1; i < 5; ++i) {
        if (box[2 * i] < minX)
            minX = box[2 * i];
        if (box[2 * i] > maxX)
            maxX = box[2 * i];
        if (box[2 * i + 1] < minY)
            minY = box[2 * i + 1];
        if (box[2 * i + 1] > maxY)
            maxY = box[2 * i + 1];
    }
}

// Key of the duplicate table: the layer and the text folded to lower case (ASCII, as the
// comparison without regard to case does it).
std::string TextKey(int key, const char* text)
{
    // The 0x1f separator keeps layer 1 with text "2a" apart from layer 12 with text "a". Only A to
    // Z are folded, and every other byte is kept as it is.
    std::string k = std::to_string(key);
    k.push_back('\x1f');
    for (const char* p = text; *p; ++p) {
        char c = *p;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        k.push_back(c);
    }
    return k;
}

// Projects the point onto the segment's line and clamps t to [0, 1], so a projection beyond an end
// measures to that end. A zero-length segment keeps t at 0 and measures to a. Point (-3, 4)
// against (0, 0)-(10, 0): t = -0.3 is clamped to 0, and the distance is 5.
double PointSegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax;
    const double dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    double t = 0.0;
    if (len2 > 0.0) {
        t = ((px - ax) * dx + (py - ay) * dy) / len2;
        if (t < 0.0)
            t = 0.0;
        if (t > 1.0)
            t = 1.0;
    }
    const double cx = ax + t * dx - px;
    const double cy = ay + t * dy - py;
    return std::sqrt(cx * cx + cy * cy);
}

// Shortest distance between two segments that do not cross: the least of the distances of
// each end point to the other segment.
double SegmentDistance(const int* a1, const int* a2, const int* b1, const int* b2)
{
    double d = PointSegmentDistance(a1[0], a1[1], b1[0], b1[1], b2[0], b2[1]);
    double e = PointSegmentDistance(a2[0], a2[1], b1[0], b1[1], b2[0], b2[1]);
    if (e < d)
        d = e;
    e = PointSegmentDistance(b1[0], b1[1], a1[0], a1[1], a2[0], a2[1]);
    if (e < d)
        d = e;
    e = PointSegmentDistance(b2[0], b2[1], a1[0], a1[1], a2[0], a2[1]);
    if (e < d)
        d = e;
    return d;
}

}  // namespace

CLabelRegistry::CLabelRegistry()
{
    // calloc zeroes every slot, so each text starts null, which the frees in Add and the
    // destructor depend on. If the allocation fails, capacity is 0 and Add, Overlaps and
    // IsDuplicate return at once on the null array.
    entries = static_cast<CLabelEntry*>(std::calloc(kGrowth, sizeof(CLabelEntry)));
    capacity = entries ? kGrowth : 0;
}

CLabelRegistry::~CLabelRegistry()
{
    if (entries) {
        // Frees the texts of all slots up to capacity, not only up to count, because Clear leaves
        // texts in slots past count until they are reused.
        for (int i = 0; i < capacity; ++i)
            std::free(entries[i].text);
        std::free(entries);
    }
    entries = nullptr;
    count = capacity = 0;
}

void CLabelRegistry::Clear()
{
    // Only the count and the indexes are reset. The array and its texts stay, and Add frees a
    // slot's old text when it reuses the slot.
    count = 0;
    grid.clear();
    wide.clear();
    texts.clear();
}

bool CLabelRegistry::PointInRing(int px, int py, const int* ring)
{
    bool inside = false;
    // Counts the ring edges that cross the horizontal line through py to the right of px, an
    // even-odd test. The half-open test on y counts a shared vertex once and skips horizontal
    // edges, so yj - yi is never 0. The 64-bit products keep 32-bit differences from overflowing.
    int j = 4;
    for (int i = 0; i < 5; ++i) {
        const int64_t xi = ring[2 * i], yi = ring[2 * i + 1];
        const int64_t xj = ring[2 * j], yj = ring[2 * j + 1];
        if ((py >= yi && py < yj) || (py >= yj && py < yi)) {
            const int64_t xc = (xj - xi) * (py - yi) / (yj - yi) + xi;
            if (px < xc)
                inside = !inside;
        }
        j = i;
    }
    return inside;
}

bool CLabelRegistry::EdgesCross(const int* a1, const int* a2, const int* b1, const int* b2)
{
    // Solves for the two parameters at which the lines of the two segments meet, by Cramer's rule.
    // Parallel or collinear segments (d of 0) report no crossing. The ends are inclusive, so
    // segments that touch count as crossing.
    const double ax = static_cast<double>(a2[0]) - a1[0];
    const double ay = static_cast<double>(a2[1]) - a1[1];
    const double bx = static_cast<double>(b1[0]) - b2[0];
    const double by = static_cast<double>(b1[1]) - b2[1];
    const double d = ax * by - bx * ay;
    if (d == 0.0)
        return false;
    const double cx = static_cast<double>(b1[0]) - a1[0];
    const double cy = static_cast<double>(b1[1]) - a1[1];
    const double t = (ax * cy - cx * ay) / d;
    const double s = (cx * by - bx * cy) / d;
    return t >= 0.0 && t <= 1.0 && s >= 0.0 && s <= 1.0;
}

bool CLabelRegistry::RingsOverlap(const int* a, const int* b)
{
    // A vertex tested for containment in each direction catches a ring lying wholly inside the
    // other, where no edges cross. Otherwise the rings overlap only if one of the 16 edge pairs
    // crosses.
    if (PointInRing(b[0], b[1], a) || PointInRing(a[0], a[1], b))
        return true;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            if (EdgesCross(a + 2 * i, a + 2 * i + 2, b + 2 * k, b + 2 * k + 2))
                return true;
    return false;
}

double CLabelRegistry::BoxDistance(const CLabelEntry& entry, const int* box)
{
    // Without an overlap no edges cross, so the end-point distance of SegmentDistance is exact,
    // and the least of the 16 edge pairs is the answer.
    if (RingsOverlap(entry.box, box))
        return 0.0;
    double best = HUGE_VAL;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) {
            double d = SegmentDistance(entry.box + 2 * i, entry.box + 2 * i + 2, box + 2 * k,
                                       box + 2 * k + 2);
            if (d < best)
                best = d;
        }
    return best;
}

void CLabelRegistry::IndexEntry(int index)
{
    const CLabelEntry& e = entries[index];
    // An entry whose bounding rectangle spans more than 64 cells (9 by 8 is 72) goes to the wide
    // list. Otherwise it is listed in every cell it touches: x 0..127 and y 0..63 give cells (0,
    // 0) and (1, 0).
    const int64_t cx0 = Cell(e.minX), cx1 = Cell(e.maxX);
    const int64_t cy0 = Cell(e.minY), cy1 = Cell(e.maxY);
    if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kMaxCells) {
        wide.push_back(index);
    } else {
        for (int64_t cx = cx0; cx <= cx1; ++cx)
            for (int64_t cy = cy0; cy <= cy1; ++cy)
                grid[CellKey(cx, cy)].push_back(index);
    }
    // Only entries that carry a text enter the duplicate table.
    if (e.text)
        texts[TextKey(e.key, e.text)].push_back(index);
}

void CLabelRegistry::Add(int key, const int* box, const char* text)
{
    if (!entries || !box)
        return;
    // The array is full, so it grows by kGrowth slots. The new slots are zeroed so their texts are
    // null. If realloc fails, the old array stays in place.
    if (count == capacity) {
        auto* grown = static_cast<CLabelEntry*>(
            std::realloc(entries, sizeof(CLabelEntry) * static_cast<size_t>(capacity + kGrowth)));
        if (!grown)
            return;  // no room: the label stays unregistered
        std::memset(static_cast<void*>(grown + capacity), 0, sizeof(CLabelEntry) * kGrowth);
        entries = grown;
        capacity += kGrowth;
    }
    CLabelEntry& e = entries[count];
    e.key = key;
    std::memcpy(e.box, box, sizeof e.box);
    Bounds(box, e.minX, e.minY, e.maxX, e.maxY);
    // Frees a text left from the slot's use before the last Clear.
    std::free(e.text);
    e.text = text ? strdup(text) : nullptr;
    try {
        IndexEntry(count);
    } catch (const std::bad_alloc&) {
        // Not indexed, so not registered: the entry slot is reused by the next Add.
        return;
    }
    ++count;
}

void CLabelRegistry::Candidates(int minX, int minY, int maxX, int maxY)
{
    // The visited stamps keep an entry listed in several cells from being taken twice, without
    // clearing an array for each query. The array grows to capacity once count passes its size.
    found.clear();
    if (visited.size() < static_cast<size_t>(count))
        visited.resize(static_cast<size_t>(capacity), 0);
    // When the stamp wraps to 0, every mark is cleared so that no old stamp can match a new query.
    if (++stamp == 0) {
        std::fill(visited.begin(), visited.end(), 0);
        stamp = 1;
    }
    const int64_t cx0 = Cell(minX), cx1 = Cell(maxX);
    const int64_t cy0 = Cell(minY), cy1 = Cell(maxY);
    // A query over more than 256 cells, or a grid of fewer than 4 cells, takes every entry in the
    // order it was added. The hit test still checks the bounds, so the answer is the same.
    if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kMaxQueryCells || grid.size() < 4) {
        for (int i = 0; i < count; ++i)
            found.push_back(i);
        return;
    }
    auto take = [this](int32_t i) {
        if (visited[static_cast<size_t>(i)] != stamp) {
            visited[static_cast<size_t>(i)] = stamp;
            found.push_back(i);
        }
    };
    for (int32_t i : wide)
        take(i);
    for (int64_t cx = cx0; cx <= cx1; ++cx)
        for (int64_t cy = cy0; cy <= cy1; ++cy) {
            auto it = grid.find(CellKey(cx, cy));
            if (it != grid.end())
                for (int32_t i : it->second)
                    take(i);
        }
}

bool CLabelRegistry::Overlaps(const int* box)
{
    if (!entries || !box || count == 0)
        return false;
    int32_t minX, minY, maxX, maxY;
    Bounds(box, minX, minY, maxX, maxY);
    // A cheap rejection on the bounding rectangles comes before the ring test.
    auto hit = [&](int32_t i) {
        const CLabelEntry& e = entries[i];
        if (maxX < e.minX || e.maxX < minX || maxY < e.minY || e.maxY < minY)
            return false;
        return RingsOverlap(e.box, box);
    };
    // If building the candidate list runs out of memory, a scan of all count entries gives the
    // same answer.
    bool indexed = true;
    try {
        Candidates(minX, minY, maxX, maxY);
    } catch (const std::bad_alloc&) {
        indexed = false;
    }
    if (indexed) {
        for (int32_t i : found)
            if (hit(i))
                return true;
        return false;
    }
    for (int32_t i = 0; i < count; ++i)
        if (hit(i))
            return true;
    return false;
}

bool CLabelRegistry::IsDuplicate(int key, const char* text, const int* box, int minDistance)
{
    if (!text || !entries || !box)
        return false;
    // Building the key or looking it up can throw bad_alloc, and that case is reported as no
    // duplicate.
    std::vector<int32_t>* same = nullptr;
    try {
        auto it = texts.find(TextKey(key, text));
        if (it == texts.end())
            return false;
        same = &it->second;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Read unsigned: -1 becomes 4294967295, so any same-text entry at a finite distance counts.
    const uint32_t limit = static_cast<uint32_t>(minDistance);
    for (int32_t i : *same) {
        if (limit == 0)
            return false;
        // Strictly nearer: a box exactly minDistance pixels away is no duplicate, and overlapping
        // boxes (distance 0) are duplicates for any limit above 0.
        if (static_cast<double>(limit) > BoxDistance(entries[i], box))
            return true;
    }
    return false;
}
