// Areas: scan-line fill of rings by the even-odd rule, hatch patterns, outlines.
#include <algorithm>
#include <climits>

#include "CRenderEngine.h"
#include "Pixel.h"

namespace pentrel {

// Paints x0..x1 of row y (x0 <= x1; clipped here) with the running fill: solid, or the hatch
// cell anchored at the canvas origin, background cells in the background pixel or left alone.
void CRenderEngine::PaintFillSpan(int y, int x0, int x1)
{
    if (!ClipSpan(y, x0, x1))
        return;
    if (solidFill_) {
        PaintSpan(y, x0, x1, fillPixel_);
        return;
    }
    const uint32_t bits = hatchCell_[y & 31];
    // Runs of equal cells become one span each.
    int runStart = x0;
    bool runFore = (bits >> (x0 & 31)) & 1u;
    for (int x = x0 + 1; x <= x1 + 1; ++x) {
        const bool fore = x <= x1 ? ((bits >> (x & 31)) & 1u) != 0 : !runFore;
        if (fore != runFore) {
            if (runFore)
                PaintSpan(y, runStart, x - 1, fillPixel_);
            else if (!transparentBack_)
                PaintSpan(y, runStart, x - 1, backPixel_);
            runStart = x;
            runFore = fore;
        }
    }
}

namespace {

// Sorts a row's crossings: a swap for the common pair, insertion for a few, std::sort for many.
// Inlined into the row loop, which it runs in for every row.
[[gnu::always_inline]] inline void SortCrossings(int* cross, size_t count)
{
    if (count == 2) {
        // Not a swap of the pair: the compiler would read both as one 8-byte word, which cannot
        // be forwarded from the two 4-byte writes just made and stalls every row.
        const int low = std::min(cross[0], cross[1]);
        cross[1] ^= cross[0] ^ low;
        cross[0] = low;
    } else if (count > 16) {
        std::sort(cross, cross + count);
    } else {
        for (size_t a = 1; a < count; ++a) {
            const int v = cross[a];
            size_t b = a;
            while (b > 0 && cross[b - 1] > v) {
                cross[b] = cross[b - 1];
                --b;
            }
            cross[b] = v;
        }
    }
}

// Paints a row's sorted spans start(k)..end(k), k < count, spans that meet or touch as one.
template <class Start, class End, class Paint>
[[gnu::always_inline]] inline void PaintMergedSpans(size_t count, Start start, End end, Paint paint)
{
    int a = start(0), b = end(0);
    for (size_t k = 1; k < count; ++k) {
        if (start(k) <= b + 1) {
            b = std::max(b, end(k));
        } else {
            paint(a, b);
            a = start(k);
            b = end(k);
        }
    }
    paint(a, b);
}

}  // namespace

bool CRenderEngine::BeginFill(uint32_t fillPixel, uint32_t backPixel, int hatch,
                              bool transparentBack)
{
    // Ids 2-202 fill; any other id (a document may hold any number) fills nothing.
    if (hatch < 2 || hatch > 202)
        return false;
    // Ids 176-202 have no pattern of their own; they fill solid rather than read past the table.
    hatchCell_ = HatchCell(hatch);
    solidFill_ = (hatch == 2) || hatchCell_ == nullptr;
    fillPixel_ = fillPixel;
    backPixel_ = backPixel;
    transparentBack_ = transparentBack || (backPixel >> 24) == 255;
    return (fillPixel >> 24) != 255 || (!solidFill_ && !transparentBack_);
}

// Edge i of a ring runs from the ring's previous point (the last for i = 0) to point i.
// Horizontal edges go apart; rows minY..maxY hold every vertex.
void CRenderEngine::GatherFillEdges(const int* points, const int* partCounts, int partCount,
                                    int& minY, int& maxY)
{
    edges_.clear();
    horizontals_.clear();
    minY = INT_MAX;
    maxY = INT_MIN;
    const int* ring = points;
    for (int r = 0; r < partCount; ++r) {
        const int n = partCounts[r] > 0 ? partCounts[r] : 0;
        // Direction of the nearest earlier non-horizontal edge, starting with the wrap-around.
        int lastDir = 0;
        for (int i = n - 1; i >= 0 && lastDir == 0; --i) {
            const int py = ring[2 * ((i + n - 1) % n) + 1];
            const int cy = ring[2 * i + 1];
            lastDir = (cy > py) - (cy < py);
        }
        for (int i = 0, prev = n - 1; i < n; prev = i++) {
            const int sx = ring[2 * prev], sy = ring[2 * prev + 1];
            const int ex = ring[2 * i], ey = ring[2 * i + 1];
            minY = std::min(minY, ey);
            maxY = std::max(maxY, ey);
            if (sy == ey) {
                horizontals_.push_back(Horizontal{ey, sx, ex});
                continue;
            }
            const int dir = ey > sy ? 1 : -1;
            // The start vertex is crossed here only at a local top or bottom; otherwise the edge
            // that ends there has counted it.
            const bool countStart = lastDir != 0 && lastDir != dir;
            lastDir = dir;
            FillEdge e;
            e.sx = sx;
            e.sy = sy;
            e.slope = static_cast<float>(ex - sx) / static_cast<float>(ey - sy);
            if (dir > 0) {
                e.yTop = countStart ? sy : sy + 1;
                e.yBottom = ey;
            } else {
                e.yTop = ey;
                e.yBottom = countStart ? sy : sy - 1;
            }
            edges_.push_back(e);
        }
        ring += 2 * n;
    }
}

// A row with horizontal borders: they are always covered, so they join the crossings' spans.
// Moves nextHorizontal past the row's borders.
void CRenderEngine::PaintRowWithHorizontals(int y, const int* cross, size_t pairs,
                                            size_t& nextHorizontal)
{
    rowSpans_.clear();
    for (size_t k = 0; k < pairs; k += 2)
        rowSpans_.push_back({cross[k], cross[k + 1]});
    while (nextHorizontal < horizontals_.size() && horizontals_[nextHorizontal].y == y) {
        const Horizontal& h = horizontals_[nextHorizontal++];
        rowSpans_.push_back({std::min(h.x0, h.x1), std::max(h.x0, h.x1)});
    }
    std::sort(rowSpans_.begin(), rowSpans_.end());
    const std::pair<int, int>* spans = rowSpans_.data();
    PaintMergedSpans(
        rowSpans_.size(), [spans](size_t k) { return spans[k].first; },
        [spans](size_t k) { return spans[k].second; },
        [this, y](int a, int b) { PaintFillSpan(y, a, b); });
}

// The scan: rows firstRow..lastRow, each with the crossings of its active edges. One loop, with
// its per-row steps inlined, because it is where filling spends its time.
void CRenderEngine::ScanFillRows(int firstRow, int lastRow)
{
    std::vector<Horizontal>& horizontals = horizontals_;
    // Horizontal borders by row; those above the canvas paint nothing.
    std::sort(horizontals.begin(), horizontals.end(),
              [](const Horizontal& a, const Horizontal& b) { return a.y < b.y; });
    size_t nextHorizontal = 0;
    while (nextHorizontal < horizontals.size() && horizontals[nextHorizontal].y < 0)
        ++nextHorizontal;

    std::sort(edges_.begin(), edges_.end(),
              [](const FillEdge& a, const FillEdge& b) { return a.yTop < b.yTop; });
    activeEdges_.clear();
    crossings_.resize(edges_.size() + 1);
    int* cross = crossings_.data();
    size_t next = 0;
    for (int y = firstRow; y <= lastRow; ++y) {
        while (next < edges_.size() && edges_[next].yTop <= y) {
            if (edges_[next].yBottom >= y)
                activeEdges_.push_back(edges_[next]);
            ++next;
        }
        size_t count = 0;
        size_t keep = 0;
        FillEdge* act = activeEdges_.data();
        for (size_t k = 0; k < activeEdges_.size(); ++k) {
            const FillEdge e = act[k];
            if (e.yBottom < y)
                continue;
            act[keep++] = e;
            cross[count++] = static_cast<int>(e.sx + e.slope * static_cast<float>(y - e.sy) + 0.5);
        }
        activeEdges_.resize(keep);
        SortCrossings(cross, count);
        // Pairs of crossings are the spans (an unpaired last crossing starts none); every row's
        // spans are merged before painting, so each pixel of the area is painted exactly once.
        const size_t pairs = count & ~static_cast<size_t>(1);
        if (nextHorizontal < horizontals.size() && horizontals[nextHorizontal].y == y) {
            PaintRowWithHorizontals(y, cross, pairs, nextHorizontal);
            continue;
        }
        if (pairs == 0) {
            if (next >= edges_.size() && activeEdges_.empty() &&
                nextHorizontal >= horizontals.size())
                break;
            continue;
        }
        // Crossing 2k starts span k, crossing 2k + 1 ends it.
        PaintMergedSpans(
            pairs / 2, [cross](size_t k) { return cross[2 * k]; },
            [cross](size_t k) { return cross[2 * k + 1]; },
            [this, y](int a, int b) { PaintFillSpan(y, a, b); });
    }
}

void CRenderEngine::FillRings(const int* points, const int* partCounts, int partCount,
                              uint32_t fillPixel, uint32_t backPixel, int hatch,
                              bool transparentBack)
{
    if (hatch == 0 || hatch == 1 || partCount <= 0 || points == nullptr || partCounts == nullptr ||
        !HasCanvas())
        return;
    if (!BeginFill(fillPixel, backPixel, hatch, transparentBack))
        return;
    FlushSpans();
    int minY = 0, maxY = 0;
    GatherFillEdges(points, partCounts, partCount, minY, maxY);
    // Rows with an edge crossing, limited to the canvas (rows outside it paint nothing).
    ScanFillRows(std::max(minY, 0), std::min(maxY, height_ - 1));
}

void CRenderEngine::FillAndOutline(const ClippedList& list, const CBrushStyle& brush)
{
    const uint32_t fill = MakePixel(brush.fillColour, brush.transparency);
    const uint32_t back = MakePixel(brush.backColour, brush.transparency);
    // Without an outline the fill paints each pixel once, so it may compose in place.
    fillOnce_ = !brush.outline;
    FillRings(list.points, list.partCounts, list.partCount, fill, back, brush.hatch,
              brush.mode == 1);
    fillOnce_ = false;
    if (brush.outline)
        StrokeParts(list, brush.outlinePen);
}

void CRenderEngine::FillArea(const int* points, const int* partCounts, int partCount,
                             const CBrushStyle* brush)
{
    if (!HasCanvas() || brush == nullptr || points == nullptr || partCounts == nullptr ||
        partCount <= 0)
        return;
    const bool bracket = !direct_ && !textMode_;
    if (bracket) {
        const bool opaque = ClampPercent(brush->transparency) == 0 &&
                            (!brush->outline || ClampPercent(brush->outlinePen.transparency) == 0);
        BeginPrimitive(opaque);
    }
    int total = 0;
    for (int i = 0; i < partCount; ++i)
        total += partCounts[i] > 0 ? partCounts[i] : 0;
    const Bounds bounds = GetBounds(points, total);
    ClipToCanvas(points, partCounts, partCount, bounds, true, clip_, clipScratch_);
    FillAndOutline(clipScratch_, *brush);
    FlushSpans();
    if (bracket)
        CommitPixels();
}

void CRenderEngine::FillPolygons(const int* points, const int* partCounts, int partCount,
                                 const CBrushStyle* brush)
{
    FillArea(points, partCounts, partCount, brush);
}

void CRenderEngine::FillPolygon(const int* points, int count, const CBrushStyle* brush)
{
    if (count <= 0)
        return;
    FillArea(points, &count, 1, brush);
}

void CRenderEngine::FillRect(int x1, int y1, int x2, int y2, const CBrushStyle* brush)
{
    const int ring[10] = {x1, y1, x2, y1, x2, y2, x1, y2, x1, y1};
    const int count = 5;
    FillArea(ring, &count, 1, brush);
}

}  // namespace pentrel
