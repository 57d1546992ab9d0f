// Complex line styles: dash texts, decorations along the line, period marks and end marks.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CRenderEngine.h"
#include "Pixel.h"
#include "Walk.h"

namespace pentrel {

namespace {

// Up to four x, y pairs in pen widths (ptCount of them used) and the point count of each of at
// most two parts.
struct ShapeSpec {
    int pts[8];
    int ptCount;
    int parts[2];
    int partCount;
};
// Interval lengths in pen widths, alternating on and off, plus the initial gap; the shape is
// stamped once per on interval.
struct DecoSpec {
    int spacing[4];
    int spacingCount;
    int phase;
    ShapeSpec shape;
};
// A built-in style. The dash text, when present, is parsed by ParseDashString and drawn scaled by
// the pen width.
struct StyleSpec {
    int id;
    const char* dash;  // null: the base line is solid (or absent for 46, 57, 58)
    DecoSpec decos[2];
    int decoCount;
};

// Shapes in pen widths: x along the direction of travel, y to its left.
constexpr ShapeSpec Tick(int a, int b)
{
    // A stroke across the line at x = 0 from y = a to y = b; Tick(2, -2) reaches two pen widths to
    // each side.
    return {{0, a, 0, b}, 2, {2, 0}, 1};
}
// Two diagonals through the stamp point, forming an X four pen widths wide. Each of its two parts
// has two points.
constexpr ShapeSpec kCross = {{-2, 2, 2, -2, -2, -2, 2, 2}, 4, {2, 2}, 2};
constexpr ShapeSpec kPlus = {{-2, 0, 2, 0, 0, 2, 0, -2}, 4, {2, 2}, 2};
// Apex at the stamp point, arms at (x, 3) and (x, -3). The sign of x sets whether the chevron
// points with or against the travel.
constexpr ShapeSpec Chevron(int x)
{
    return {{x, 3, 0, 0, x, -3}, 3, {3, 0}, 1};
}
// A stroke parallel to the line, two pen widths to its right, running len pen widths forward from
// the stamp point.
constexpr ShapeSpec Offset(int len)
{
    return {{0, -2, len, -2}, 2, {2, 0}, 1};
}

// Ids 41-45 have no entry, so their slots keep an empty CPenStyle. In {1, 9} a stroke of one pen
// width's length carries the shape and is followed by a gap of nine.
constexpr StyleSpec kStyles[] = {
    {26, nullptr, {{{1, 9}, 2, 4, Tick(2, -2)}}, 1},
    {27, nullptr, {{{1, 15}, 2, 5, Tick(2, -2)}}, 1},
    {28, nullptr, {{{1, 23}, 2, 5, Tick(2, -2)}}, 1},
    {29, nullptr, {{{1, 19}, 2, 4, Tick(3, 0)}, {{1, 19}, 2, 15, Tick(0, -3)}}, 2},
    {30, nullptr, {{{1, 1, 1, 21}, 4, 4, Tick(3, 0)}, {{1, 1, 1, 21}, 4, 17, Tick(0, -3)}}, 2},
    {31, nullptr, {{{1, 1, 1, 19}, 4, 5, Tick(2, -2)}}, 1},
    {32, "19 3", {{{1, 21}, 2, 9, Tick(2, -2)}}, 1},
    {33, "19 3", {{{1, 1, 1, 19}, 4, 8, Tick(2, -2)}}, 1},
    {34, "19 3", {{{1, 43}, 2, 9, Tick(3, 0)}, {{1, 43}, 2, 31, Tick(0, -3)}}, 2},
    {35, "19 3", {{{1, 1, 1, 41}, 4, 8, Tick(3, 0)}, {{1, 1, 1, 41}, 4, 30, Tick(0, -3)}}, 2},
    {36, "9 3", {{{1, 7, 1, 3}, 4, 0, Tick(1, -1)}}, 1},
    {37, "17 5", {{{1, 15, 1, 5}, 4, 0, Tick(2, -2)}}, 1},
    {38, nullptr, {{{1, 33}, 2, 25, kCross}}, 1},
    {39, "21 13", {{{1, 33}, 2, 27, kCross}}, 1},
    {40, "19 15", {{{1, 33}, 2, 26, kPlus}}, 1},
    {46, nullptr, {{{1, 3}, 2, 0, Tick(2, -2)}}, 1},
    {47, "5 7", {{{1, 11}, 2, 0, Tick(1, -1)}}, 1},
    {48, nullptr, {{{1, 2}, 2, 2, Tick(3, 0)}}, 1},
    {49, nullptr, {{{1, 2}, 2, 2, Tick(0, -3)}}, 1},
    {50, nullptr, {{{1, 5}, 2, 2, Tick(3, 0)}}, 1},
    {51, nullptr, {{{1, 5}, 2, 2, Tick(0, -3)}}, 1},
    {52, "16 3", {{{1, 4, 1, 13}, 4, 5, Tick(2, 0)}}, 1},
    {53, "16 3", {{{1, 4, 1, 13}, 4, 5, Tick(0, -2)}}, 1},
    {54, nullptr, {{{1, 11}, 2, 4, Chevron(-3)}}, 1},
    {55, nullptr, {{{1, 11}, 2, 0, Chevron(3)}}, 1},
    {56, nullptr, {{{1, 30}, 2, 4, Chevron(3)}, {{1, 30}, 2, 19, Chevron(-3)}}, 2},
    {57, nullptr, {{{1, 9}, 2, 4, Chevron(-3)}}, 1},
    {58, nullptr, {{{1, 9}, 2, 0, Chevron(3)}}, 1},
    {59, nullptr, {{{0, 1}, 2, 0, Offset(1)}}, 1},
    {60, nullptr, {{{0, 10}, 2, 0, Offset(5)}}, 1},
};

constexpr int kFirstComplex = 26;
// 60 - 26 + 1 slots; slot index is id - kFirstComplex.
constexpr int kComplexCount = 35;  // ids 26-60

// These ids pass thick = true to DashPolyline for their dash pattern.
bool IsThickStyle(int id)
{
    return id == 36 || id == 37 || id == 47;
}
// These styles have no dash text, and StrokeComplex skips their plain segments, so only the
// decorations show.
bool HasNoBaseLine(int id)
{
    return id == 46 || id == 57 || id == 58;
}

// Thin patterns and mark patterns of the period-mark styles 41-44.
const char* const kPeriodThin[4] = {"3 2 5 2", "3 2 5 2 5 3", "3 2 5 2 5 2 5 3",
                                    "3 2 5 2 5 2 5 2 5 3"};
// Each mark pattern has the same period as the thin pattern of the same index (12, 20, 27 and 34
// units), so a mark lands on the first 3 units of every period.
const char* const kPeriodMark[4] = {"3 9", "3 17", "3 24", "3 31"};

}  // namespace

// Fills one slot per id 26-60 with heap copies of the table. The dash text comes from strdup, and
// the decoration arrays from new[]; FreeLineStyles releases both with the matching calls. Each
// pen's decorations point into lineDecoLists_, which is sized once here and not resized
// afterwards. Record colours stay 0.
void CRenderEngine::InitLineStyles()
{
    lineStyles_.assign(kComplexCount, CPenStyle{});
    lineDecoLists_.assign(kComplexCount, CLineDecorations{nullptr, 0});
    for (const StyleSpec& spec : kStyles) {
        const int slot = spec.id - kFirstComplex;
        CPenStyle& pen = lineStyles_[static_cast<size_t>(slot)];
        pen.style = spec.id;
        if (spec.dash)
            pen.dashText = strdup(spec.dash);
        CLineDecorations& list = lineDecoLists_[static_cast<size_t>(slot)];
        list.count = spec.decoCount;
        list.records = new LineDecoration[static_cast<size_t>(spec.decoCount)];
        for (int d = 0; d < spec.decoCount; ++d) {
            const DecoSpec& ds = spec.decos[d];
            LineDecoration& rec = list.records[d];
            rec.spacing = new int32_t[static_cast<size_t>(ds.spacingCount)];
            std::memcpy(rec.spacing, ds.spacing,
                        sizeof(int32_t) * static_cast<size_t>(ds.spacingCount));
            rec.spacingCount = ds.spacingCount;
            rec.phase = ds.phase;
            rec.shapePoints = new int32_t[static_cast<size_t>(2 * ds.shape.ptCount)];
            std::memcpy(rec.shapePoints, ds.shape.pts,
                        sizeof(int32_t) * static_cast<size_t>(2 * ds.shape.ptCount));
            rec.shapePartCounts = new int32_t[static_cast<size_t>(ds.shape.partCount)];
            std::memcpy(rec.shapePartCounts, ds.shape.parts,
                        sizeof(int32_t) * static_cast<size_t>(ds.shape.partCount));
            rec.shapePartCount = ds.shape.partCount;
            rec.shapePointCount = ds.shape.ptCount;
        }
        pen.decorations = &list;
    }
}

// Slots 41-45 have null records and count 0, so the inner loop skips them and delete[] of null
// does nothing.
void CRenderEngine::FreeLineStyles()
{
    for (CPenStyle& pen : lineStyles_) {
        std::free(pen.dashText);
        pen.dashText = nullptr;
        pen.decorations = nullptr;
    }
    for (CLineDecorations& list : lineDecoLists_) {
        for (int d = 0; d < list.count; ++d) {
            delete[] list.records[d].spacing;
            delete[] list.records[d].shapePoints;
            delete[] list.records[d].shapePartCounts;
        }
        delete[] list.records;
        list.records = nullptr;
        list.count = 0;
    }
    lineStyles_.clear();
    lineDecoLists_.clear();
}

// Returns null when the id is outside 26-60, when InitLineStyles has not filled the slot, or when
// the slot is one of the empty ones.
const CPenStyle* CRenderEngine::BuiltInStyle(int id) const
{
    if (id < kFirstComplex || id >= kFirstComplex + kComplexCount ||
        id - kFirstComplex >= static_cast<int>(lineStyles_.size()))
        return nullptr;
    const CPenStyle& pen = lineStyles_[static_cast<size_t>(id - kFirstComplex)];
    if (pen.decorations == nullptr && pen.dashText == nullptr)
        return nullptr;  // 41-45 are drawn by rule
    return &pen;
}

// Only ' ' separates pieces. For example, "19 3" gives {19, 3}, "-4x 7" gives {-4, 7} and "ab"
// gives {0}. Text that is empty or all spaces leaves the list empty.
void CRenderEngine::ParseDashString(const char* text)
{
    dashList_.clear();
    if (text == nullptr)
        return;
    const char* p = text;
    while (*p) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        // One piece: an optional sign and the leading digits; no digits gives 0.
        bool negative = false;
        if (*p == '+' || *p == '-') {
            negative = (*p == '-');
            ++p;
        }
        long value = 0;
        // Once the value reaches 1000000, further digits are skipped without growing it, so it
        // stays below 10000009 and fits an int.
        while (*p >= '0' && *p <= '9') {
            if (value < 1000000)
                value = value * 10 + (*p - '0');
            ++p;
        }
        while (*p && *p != ' ')
            ++p;
        dashList_.push_back(static_cast<int>(negative ? -value : value));
    }
}

// Strokes the base line first (dashed, solid or none), then each decoration over it, all with one
// pixel built from colour and pct.
void CRenderEngine::StrokeComplex(const int* points, int count, const CPenStyle& record, int id,
                                  uint32_t colour, int pct, int width)
{
    const uint32_t pixel = MakePixel(colour, pct);
    if (record.dashText) {
        ParseDashString(record.dashText);
        // A local copy, so the lengths stay fixed for this stroke even if dashList_ is parsed
        // again meanwhile.
        const std::vector<int> lengths = dashList_;
        DashPolyline(points, count, pixel, width, lengths.data(), static_cast<int>(lengths.size()),
                     0, width, IsThickStyle(id));
    } else if (!HasNoBaseLine(id)) {
        for (int i = 0; i + 1 < count; ++i)
            DrawSegment(points[2 * i], points[2 * i + 1], points[2 * i + 2], points[2 * i + 3],
                        pixel, width);
    }
    const CLineDecorations* list = record.decorations;
    if (list == nullptr || list->records == nullptr)
        return;
    // Built-in records keep colour 0, so every id except 999 uses the caller's colour; id 999
    // takes each record's own colour.
    const bool builtIn = (id != 999);
    for (int d = 0; d < list->count; ++d) {
        const LineDecoration& deco = list->records[d];
        DecoratePolyline(points, count, builtIn ? colour : deco.colour, pct, width, deco);
    }
}

// Does nothing if any spacing or shape array is missing or its count is not positive. Each segment
// walks the spacing intervals, scaled by the pen width, and stamps the shape, turned to the
// segment, midway along each on interval. Shape parts are stroked separately with a solid pen
// (style 2).
void CRenderEngine::DecoratePolyline(const int* points, int count, uint32_t colour, int pct,
                                     int width, const LineDecoration& deco)
{
    if (deco.spacing == nullptr || deco.spacingCount <= 0 || deco.shapePoints == nullptr ||
        deco.shapePartCounts == nullptr || deco.shapePointCount <= 0 || deco.shapePartCount <= 0)
        return;
    const int shapeCount = deco.shapePointCount;
    std::vector<int> offsets(static_cast<size_t>(2 * shapeCount));
    std::vector<int> placed(static_cast<size_t>(2 * shapeCount));
    CPenStyle shapePen;
    shapePen.colour = colour;
    shapePen.width = width;
    shapePen.style = 2;
    shapePen.transparency = pct;

    // Part counts are clamped so the parts together never read beyond shapePointCount points.
    // Empty parts are skipped.
    auto drawShape = [&](int mx, int my) {
        int done = 0;
        for (int part = 0; part < deco.shapePartCount && done < shapeCount; ++part) {
            int n = deco.shapePartCounts[part];
            if (n <= 0)
                continue;
            if (n > shapeCount - done)
                n = shapeCount - done;
            for (int k = 0; k < n; ++k) {
                placed[static_cast<size_t>(2 * k)] =
                    offsets[static_cast<size_t>(2 * (done + k))] + mx;
                placed[static_cast<size_t>(2 * k + 1)] =
                    offsets[static_cast<size_t>(2 * (done + k) + 1)] + my;
            }
            StrokePolyline(placed.data(), n, shapePen);
            done += n;
        }
    };

    DashWalk walk;
    bool shapeDrawn = false;
    const double w = width;
    for (int i = 0; i + 1 < count; ++i) {
        const int x0 = points[2 * i], y0 = points[2 * i + 1];
        const int x1 = points[2 * i + 2], y1 = points[2 * i + 3];
        // The shape turned to this segment: x along the travel, y to its left.
        const double theta = std::atan2(static_cast<double>(y0 - y1), static_cast<double>(x0 - x1));
        const double c = std::cos(theta), s = std::sin(theta);
        for (int k = 0; k < shapeCount; ++k) {
            const double h = -deco.shapePoints[2 * k] * w;
            const double l = deco.shapePoints[2 * k + 1] * w;
            offsets[static_cast<size_t>(2 * k)] = static_cast<int>(std::lround(h * c - l * s));
            offsets[static_cast<size_t>(2 * k + 1)] = static_cast<int>(std::lround(h * s + l * c));
        }
        // Offsets are still computed above for a zero-length segment, but no interval is walked on
        // it.
        if (x0 == x1 && y0 == y1)
            continue;
        auto lengthOf = [&](int k) { return w * deco.spacing[k]; };
        walk.Begin(deco.phase != 0, w * deco.phase, deco.spacingCount, lengthOf);
        const bool openAtEnd =
            walk.WalkSegment(x0, y0, x1, y1, deco.spacingCount, lengthOf, [&](int x, int y) {
                // shapeDrawn is true when the previous segment already stamped this interval's
                // shape, which prevents a second stamp where the interval closes. The midpoint
                // divides by 2 in integers.
                if (walk.on && !shapeDrawn)
                    drawShape((x + walk.startX) / 2, (y + walk.startY) / 2);
                shapeDrawn = false;
            });
        // An interval that is on and still open at the segment end gets its shape midway along its
        // part in this segment.
        if (openAtEnd) {
            // The interval runs on into the next segment: its shape goes here, once.
            if (!shapeDrawn)
                drawShape((walk.startX + x1) / 2, (walk.startY + y1) / 2);
            shapeDrawn = true;
        } else {
            shapeDrawn = false;
        }
    }
}

// Expects id 41-45, since ids 41-44 index the four-entry pattern arrays. Thin strokes use the pen
// width and the marks width + 2; both patterns are scaled by width and drawn over the same path.
void CRenderEngine::StrokePeriodMarks(const int* points, int count, int id, uint32_t pixel,
                                      int width)
{
    // Style 45 is a solid line with a wider 3-unit mark every 26 units, starting at phase 5.
    if (id == 45) {
        for (int i = 0; i + 1 < count; ++i)
            DrawSegment(points[2 * i], points[2 * i + 1], points[2 * i + 2], points[2 * i + 3],
                        pixel, width);
        ParseDashString("3 23");
        const std::vector<int> marks = dashList_;
        DashPolyline(points, count, pixel, width + 2, marks.data(), static_cast<int>(marks.size()),
                     5, width, false);
        return;
    }
    ParseDashString(kPeriodThin[id - 41]);
    const std::vector<int> thin = dashList_;
    DashPolyline(points, count, pixel, width, thin.data(), static_cast<int>(thin.size()), 1, width,
                 false);
    ParseDashString(kPeriodMark[id - 41]);
    const std::vector<int> marks = dashList_;
    DashPolyline(points, count, pixel, width + 2, marks.data(), static_cast<int>(marks.size()), 1,
                 width, false);
}

// Draws an arrowhead at (ex, ey) for the last segment from (px, py). Each arm starts length back
// along the line and length to one side, so the arms meet the line at 45 degrees.
void CRenderEngine::DrawEndMark(int px, int py, int ex, int ey, int width, uint32_t pixel,
                                int count)
{
    // An end made by clipping lies on the clip box: it gets no arrowhead.
    if (ex == clip_.left || ex == clip_.right || ey == clip_.top || ey == clip_.bottom)
        return;
    // Example: width 2 gives length 8; the segment (0, 0) to (20, 0) gets arms from (12, 8) and
    // (12, -8) to (20, 0).
    const double length = 4.0 * width;
    const double dx = ex - px, dy = ey - py;
    // A single-segment line shorter than the head gets no mark; longer polylines always get one.
    if (count <= 2 && static_cast<int>(std::sqrt(dx * dx + dy * dy)) < static_cast<int>(length))
        return;
    const double theta = std::atan2(dy, dx);
    const double bx = ex - length * std::cos(theta);
    const double by = ey - length * std::sin(theta);
    const double sx = length * std::cos(theta - M_PI / 2);
    const double sy = length * std::sin(theta - M_PI / 2);
    // The + 0.5 followed by the int cast rounds non-negative coordinates to nearest; negative ones
    // are truncated toward zero.
    DrawSegment(static_cast<int>(bx - sx + 0.5), static_cast<int>(by - sy + 0.5), ex, ey, pixel,
                width);
    DrawSegment(static_cast<int>(bx + sx + 0.5), static_cast<int>(by + sy + 0.5), ex, ey, pixel,
                width);
}

}  // namespace pentrel
