// Lines: pen dots, segments, dash patterns and the stroke dispatcher.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "CRenderEngine.h"
#include "Pixel.h"
#include "Walk.h"

namespace pentrel {

namespace {

// Pen dots of widths 0-10 as rows dy: dx from..to (y grows downwards). Even widths sit half a
// pixel up and left of the point.
constexpr DotRow kDot1[] = {{0, 0, 0}};
constexpr DotRow kDot2[] = {{-1, -1, 0}, {0, -1, 0}};
constexpr DotRow kDot3[] = {{-1, -1, 1}, {0, -1, 1}, {1, -1, 1}};
constexpr DotRow kDot4[] = {{-2, -1, 0}, {-1, -2, 1}, {0, -2, 1}, {1, -1, 0}};
constexpr DotRow kDot5[] = {{-2, -1, 1}, {-1, -2, 2}, {0, -2, 2}, {1, -2, 2}, {2, -1, 1}};
constexpr DotRow kDot6[] = {{-3, -2, 1}, {-2, -3, 2}, {-1, -3, 2},
                            {0, -3, 2},  {1, -3, 2},  {2, -2, 1}};
constexpr DotRow kDot7[] = {{-3, -1, 1}, {-2, -2, 2}, {-1, -3, 3}, {0, -3, 3},
                            {1, -3, 3},  {2, -2, 2},  {3, -1, 1}};
constexpr DotRow kDot8[] = {{-4, -2, 1}, {-3, -3, 2}, {-2, -4, 3}, {-1, -4, 3},
                            {0, -4, 3},  {1, -4, 3},  {2, -3, 2},  {3, -2, 1}};
constexpr DotRow kDot9[] = {{-4, -2, 2}, {-3, -3, 3}, {-2, -4, 4}, {-1, -4, 4}, {0, -4, 4},
                            {1, -4, 4},  {2, -4, 4},  {3, -3, 3},  {4, -2, 2}};
constexpr DotRow kDot10[] = {{-5, -2, 1}, {-4, -4, 3}, {-3, -4, 3}, {-2, -5, 4}, {-1, -5, 4},
                             {0, -5, 4},  {1, -5, 4},  {2, -4, 3},  {3, -4, 3},  {4, -2, 1}};

// Indexed by pen width, so widths 0 and 1 share the one-pixel dot. Each entry's second field
// equals its table's row count, which StampDot and DrawSegment use to bound their row loops.
constexpr PenDot kDots[11] = {
    {kDot1, 1, 1},  {kDot1, 1, 1},  {kDot2, 2, 4},    {kDot3, 3, 9},
    {kDot4, 4, 12}, {kDot5, 5, 21}, {kDot6, 6, 32},   {kDot7, 7, 37},
    {kDot8, 8, 52}, {kDot9, 9, 69}, {kDot10, 10, 80},
};

// Dash tables of styles 3-25: lengths in pen widths, on, off, on, ...
constexpr DashTable kDashTables[23] = {
    {{1, 2}, 2},                     // 3
    {{2, 2}, 2},                     // 4
    {{4, 2}, 2},                     // 5
    {{8, 2}, 2},                     // 6
    {{16, 4}, 2},                    // 7
    {{32, 8}, 2},                    // 8
    {{5, 5}, 2},                     // 9
    {{1, 7}, 2},                     // 10
    {{4, 8}, 2},                     // 11
    {{8, 8}, 2},                     // 12
    {{16, 16}, 2},                   // 13
    {{11, 5, 1, 5}, 4},              // 14
    {{18, 3, 1, 3}, 4},              // 15
    {{18, 3, 4, 3}, 4},              // 16
    {{32, 12, 6, 12}, 4},            // 17
    {{32, 6, 4, 6, 4, 6}, 6},        // 18
    {{32, 6, 4, 6, 4, 6, 4, 6}, 8},  // 19
    {{11, 5, 1, 5, 1, 5}, 6},        // 20
    {{20, 4, 1, 4, 1, 4}, 6},        // 21
    {{20, 4, 1, 4, 1, 4, 1, 4}, 8},  // 22
    {{6, 2, 1, 2}, 4},               // 23
    {{6, 2, 1, 2, 1, 2}, 6},         // 24
    {{10, 2, 1, 2, 4, 2, 1, 2}, 8},  // 25
};
// Returned for styles outside 3-25. Its count of 0 means DashPolyline finds no positive length and
// draws the line solid.
constexpr DashTable kNoDashes = {{0}, 0};

// A TT byte of 255 is a fully transparent pixel, so strokes of that pixel paint nothing.
inline bool IsTransparentPixel(uint32_t p)
{
    return (p >> 24) == 255;
}

}  // namespace

// Widths outside 0-10, including negative ones, fall back to the widest dot. For example, width 14
// stamps the width-10 dot.
const PenDot& PenDotOf(int width)
{
    if (width < 0 || width > 10)
        width = 10;
    return kDots[width];
}

// Styles map to table entries by style - 3. For example, style 14 gives entry 11, the pattern 11,
// 5, 1, 5.
const DashTable& DashTableOf(int style)
{
    if (style < 3 || style > 25)
        return kNoDashes;
    return kDashTables[style - 3];
}

// Adds one span per dot row, offset from the centre point. Nothing is clipped here.
void CRenderEngine::StampDot(int x, int y, int width)
{
    const PenDot& dot = PenDotOf(width);
    for (int r = 0; r < dot.rowCount; ++r) {
        const DotRow& row = dot.rows[r];
        AddSpan(y + row.dy, x + row.dx0, x + row.dx1);
    }
}

void CRenderEngine::DrawSegment(int x0, int y0, int x1, int y1, uint32_t pixel, int width)
{
    // Fully transparent strokes and a missing canvas both leave without setting the stroke pixel.
    if (IsTransparentPixel(pixel) || !HasCanvas())
        return;
    // The stroke pixel is set before any span of this segment is added.
    SetStrokePixel(pixel);
    // A zero-length segment is the pen's dot, or a single pixel for widths below 2.
    if (x0 == x1 && y0 == y1) {
        if (width >= 2)
            StampDot(x0, y0, width);
        else
            AddSpan(y0, x0, x0);
        return;
    }
    // Widths 0 and 1 take the thin path, where every walk point is a single pixel.
    if (width < 2) {
        DrawThinSegment(x0, y0, x1, y1);
        return;
    }
    const PenDot& dot = PenDotOf(width);
    // The dots stamped along the walk cover one unbroken run of pixels per row: consecutive walk
    // points differ by at most one pixel each way and every dot row holds its centre column.
    // So the segment is gathered as one interval per row, fed to the stroke's spans at the end.
    const int top = std::max(std::min(y0, y1) + dot.rows[0].dy, 0);
    // The rows the dots can reach, clamped to the canvas. For example, width 3 (dot rows dy -1..1)
    // from y 5 to y 9 gives top 4 and bottom 10.
    const int bottom = std::min(std::max(y0, y1) + dot.rows[dot.rowCount - 1].dy, height_ - 1);
    // The whole segment lies above or below the canvas.
    if (top > bottom)
        return;
    // Per-row scratch intervals indexed by canvas row. Every row must hold lo = INT_MAX and hi =
    // INT_MIN on entry; the loop at the end restores that for each row it fills.
    int* lo = segLo_.data();
    int* hi = segHi_.data();
    // Widens the interval of every row the dot touches for one run of walk points. For example,
    // with width 3, a run at y 5 from x 2 to 6 widens rows 4, 5 and 6 to at least 1..7. Rows
    // outside top..bottom are skipped, which keeps the indices inside the scratch arrays.
    auto emitRun = [&](int y, int xa, int xb) {
        for (int r = 0; r < dot.rowCount; ++r) {
            const DotRow& row = dot.rows[r];
            const int yy = y + row.dy;
            if (yy < top || yy > bottom)
                continue;
            if (xa + row.dx0 < lo[yy])
                lo[yy] = xa + row.dx0;
            if (xb + row.dx1 > hi[yy])
                hi[yy] = xb + row.dx1;
        }
    };
    // The walk reports each row's run of points as y and its x range.
    WalkSegmentRowRuns(x0, y0, x1, y1, emitRun);
    // Rows no run touched keep lo > hi and emit nothing.
    for (int y = top; y <= bottom; ++y) {
        if (lo[y] <= hi[y]) {
            AddSpan(y, lo[y], hi[y]);
            // Resetting here leaves the scratch empty for the next segment.
            lo[y] = INT_MAX;
            hi[y] = INT_MIN;
        }
    }
}

// A segment of one pixel's width: every walk point is a pixel. The walk moves through the rows
// in one direction, so the points of a row come one after the other and each run of them is
// the row's whole interval, fed to the stroke's spans at once. Rows are independent, so this
// paints what gathering the intervals row by row paints.
void CRenderEngine::DrawThinSegment(int x0, int y0, int x1, int y1)
{
    // Only rows are checked here; x ranges go to AddSpan as they are.
    if (std::max(y0, y1) < 0 || std::min(y0, y1) >= height_)
        return;  // above or below the canvas
    WalkSegmentRowRuns(x0, y0, x1, y1, [this](int y, int xa, int xb) { AddSpan(y, xa, xb); });
}

// ---- dash walk ----

void CRenderEngine::DrawPiece(int x0, int y0, int x1, int y1, uint32_t pixel, int width, bool thick)
{
    // The caller chooses: thick pieces are filled as quadrilaterals, the others stamped with the
    // pen dot.
    if (thick)
        FillThickSegment(x0, y0, x1, y1, pixel, width);
    else
        DrawSegment(x0, y0, x1, y1, pixel, width);
}

void CRenderEngine::DashSegment(DashWalk& walk, int x0, int y0, int x1, int y1, uint32_t pixel,
                                int width, const int* lengths, int lengthCount, int phase,
                                int scale, bool thick)
{
    // A zero-length segment draws one dot if the pattern is currently on. It leaves the walk
    // unchanged, so the pattern carries on into the next segment.
    if (x0 == x1 && y0 == y1) {
        if (walk.on)
            DrawSegment(x0, y0, x0, y0, pixel, width);
        return;
    }
    // Pattern entries are scaled to pixels. StrokePolyline passes the pen width as scale, so style
    // 4 at width 3 walks 6 pixels on and 6 off.
    auto lengthOf = [&](int i) { return static_cast<double>(lengths[i]) * scale; };
    walk.Begin(phase != 0, static_cast<double>(phase) * scale, lengthCount, lengthOf);
    // The callback draws from the walk's start point to the reported point whenever walk.on holds
    // at that call. The result tells whether a piece is still open at (x1, y1).
    const bool openAtEnd =
        walk.WalkSegment(x0, y0, x1, y1, lengthCount, lengthOf, [&](int x, int y) {
            if (walk.on)
                DrawPiece(walk.startX, walk.startY, x, y, pixel, width, thick);
        });
    // The open piece ends at the segment's end. Thick pieces also get the pen dot stamped there,
    // since FillThickSegment fills only the quadrilateral.
    if (openAtEnd) {
        DrawPiece(walk.startX, walk.startY, x1, y1, pixel, width, thick);
        if (thick)
            DrawSegment(x1, y1, x1, y1, pixel, width);
    }
}

void CRenderEngine::DashPolyline(const int* points, int count, uint32_t pixel, int width,
                                 const int* lengths, int lengthCount, int phase, int scale,
                                 bool thick)
{
    // A pattern without any positive length has no period to walk: the line is drawn solid.
    bool hasLength = false;
    // For example, a table of count 0, or one whose lengths are all 0, leaves hasLength false.
    for (int i = 0; i < lengthCount; ++i)
        hasLength = hasLength || lengths[i] > 0;
    if (!hasLength) {
        for (int i = 0; i + 1 < count; ++i)
            DrawSegment(points[2 * i], points[2 * i + 1], points[2 * i + 2], points[2 * i + 3],
                        pixel, width);
        return;
    }
    // One walk is shared by all segments, so the pattern continues across corners instead of
    // restarting at each point.
    DashWalk walk;
    for (int i = 0; i + 1 < count; ++i)
        DashSegment(walk, points[2 * i], points[2 * i + 1], points[2 * i + 2], points[2 * i + 3],
                    pixel, width, lengths, lengthCount, phase, scale, thick);
}

void CRenderEngine::FillThickSegment(int x0, int y0, int x1, int y1, uint32_t pixel, int width)
{
    // Widths up to 2 are stamped as an ordinary segment.
    if (width <= 2) {
        DrawSegment(x0, y0, x1, y1, pixel, width);
        return;
    }
    // theta is the line's direction turned by -90 degrees, so (ox, oy) is a perpendicular offset
    // of half the width. For example, (0,0)-(10,0) at width 4 gives ox about 0 and oy -2, and
    // corners (0,-2), (10,-2), (10,2), (0,2).
    const double theta =
        std::atan2(static_cast<double>(y1 - y0), static_cast<double>(x1 - x0)) - M_PI / 2;
    const double half = width / 2.0;
    const double ox = std::cos(theta) * half;
    const double oy = std::sin(theta) * half;
    int q[10];
    // The casts truncate toward zero, so the two sides can end up one pixel apart by more than the
    // width.
    q[0] = static_cast<int>(x0 + ox);
    q[1] = static_cast<int>(y0 + oy);
    q[2] = static_cast<int>(x1 + ox);
    q[3] = static_cast<int>(y1 + oy);
    q[4] = static_cast<int>(x1 - ox);
    q[5] = static_cast<int>(y1 - oy);
    q[6] = static_cast<int>(x0 - ox);
    q[7] = static_cast<int>(y0 - oy);
    // The piece's width is measured across its end at (x1, y1), between the plus and minus sides.
    const double across =
        std::hypot(static_cast<double>(q[4] - q[2]), static_cast<double>(q[5] - q[3]));
    const int rounded = static_cast<int>(std::floor(across + 0.5));
    if (rounded > width) {
        // Truncation made the piece wider than the pen: pull the far side back.
        const int e = rounded - width;
        // Offsets within 1e-9 of zero give sign 0, so that axis is not moved. Otherwise the minus
        // side steps e pixels toward the plus side on each axis.
        const int sx = ox > 1e-9 ? 1 : (ox < -1e-9 ? -1 : 0);
        const int sy = oy > 1e-9 ? 1 : (oy < -1e-9 ? -1 : 0);
        q[4] += sx * e;
        q[5] += sy * e;
        q[6] += sx * e;
        q[7] += sy * e;
    }
    // The ring is closed by repeating the first point, which makes 5 points.
    q[8] = q[0];
    q[9] = q[1];
    const int partCount = 5;
    FillRings(q, &partCount, 1, pixel, pixel, 2, false);
}

// ---- dispatcher and operations ----

void CRenderEngine::StrokePolyline(const int* points, int count, const CPenStyle& pen)
{
    const int width = pen.width;
    int style = pen.style;
    // Nothing is drawn for style 0 or 1, or for width 0, unless the pen has decorations.
    if ((style <= 1 || width == 0) && pen.decorations == nullptr)
        return;
    // Styles 64 and up, other than 999, are drawn solid.
    if (style >= 64 && style != 999)
        style = 2;
    const uint32_t pixel = MakePixel(pen.colour, pen.transparency);
    if (style == 2) {
        for (int i = 0; i + 1 < count; ++i)
            DrawSegment(points[2 * i], points[2 * i + 1], points[2 * i + 2], points[2 * i + 3],
                        pixel, width);
    } else if (style >= 41 && style <= 45) {
        StrokePeriodMarks(points, count, style, pixel, width);
    } else if (style >= 61 && style <= 63) {
        for (int i = 0; i + 1 < count; ++i)
            DrawSegment(points[2 * i], points[2 * i + 1], points[2 * i + 2], points[2 * i + 3],
                        pixel, width);
        // End marks are drawn at both ends. The first call uses the last segment pointing toward
        // the end; the second uses the first segment reversed, so it marks the start.
        if (count >= 2) {
            DrawEndMark(points[2 * count - 4], points[2 * count - 3], points[2 * count - 2],
                        points[2 * count - 1], width, pixel, count);
            DrawEndMark(points[2], points[3], points[0], points[1], width, pixel, count);
        }
    } else if (style >= 3 && style <= 25) {
        const DashTable& table = DashTableOf(style);
        // The scale is the pen width and the phase 0. For example, style 10 at width 1 draws 1
        // pixel on and 7 off.
        DashPolyline(points, count, pixel, width, table.lengths, table.count, 0, width, false);
    } else if (style >= 26 && style <= 60) {
        const CPenStyle* record = BuiltInStyle(style);
        // A style with no built-in record draws nothing.
        if (record)
            StrokeComplex(points, count, *record, style, pen.colour, pen.transparency, width);
    } else if (style == 999) {
        StrokeComplex(points, count, pen, style, pen.colour, pen.transparency, width);
    }
}

void CRenderEngine::StrokeParts(const ClippedList& list, const CPenStyle& pen)
{
    // Parts lie one after another in list.points, each taking 2 * partCounts[i] ints. Negative
    // counts act as 0, so they draw nothing and advance nothing.
    const int* p = list.points;
    for (int i = 0; i < list.partCount; ++i) {
        const int n = list.partCounts[i] > 0 ? list.partCounts[i] : 0;
        StrokePolyline(p, n, pen);
        p += 2 * n;
    }
    // Spans are flushed once, after every part has been stroked.
    FlushSpans();
}

void CRenderEngine::DrawPolylines(const int* points, const int* partCounts, int partCount,
                                  const CPenStyle* pen)
{
    if (!HasCanvas() || pen == nullptr || points == nullptr || partCounts == nullptr ||
        partCount <= 0)
        return;
    // Outside direct mode, pixels are bracketed by BeginPrimitive and CommitPixels. The flag is
    // true only when the transparency clamps to 0.
    if (!direct_)
        BeginPrimitive(ClampPercent(pen->transparency) == 0);
    int total = 0;
    // The total counts negative part counts as zero, matching how StrokeParts steps through the
    // points.
    for (int i = 0; i < partCount; ++i)
        total += partCounts[i] > 0 ? partCounts[i] : 0;
    const Bounds bounds = GetBounds(points, total);
    // The clipped parts land in clipScratch_, which is what gets stroked.
    ClipToCanvas(points, partCounts, partCount, bounds, false, clip_, clipScratch_);
    StrokeParts(clipScratch_, *pen);
    if (!direct_)
        CommitPixels();
}

void CRenderEngine::DrawPolyline(const int* points, int count, const CPenStyle* pen)
{
    // Nonpositive counts draw nothing; a single point is passed along as a one-point part.
    if (count <= 0)
        return;
    DrawPolylines(points, &count, 1, pen);
}

void CRenderEngine::DrawLine(int x1, int y1, int x2, int y2, const CPenStyle* pen)
{
    const int points[4] = {x1, y1, x2, y2};
    DrawPolyline(points, 2, pen);
}

}  // namespace pentrel
