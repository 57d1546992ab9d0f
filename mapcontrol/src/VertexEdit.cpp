// The editing outline of the selection and the vertex tools: hover, drag and insert feedback,
// the vertex click that picks a range, and the Ctrl key in the vertex-moving tool.
//
// The hover point is the map's sketch reduced to one point: x holds a part number and y a
// vertex index (or, when inserting, the index of a segment's first vertex).
#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "CMapControl.h"
#include "Cursors.h"
#include "Feature.h"
#include "FeedbackPainter.h"
#include "GeoTools.h"
#include "GisMap.h"
#include "GisSelection.h"
#include "MapModes.h"
#include "Module.h"
#include "VertexRange.h"
#include "platform/qt/Cursors.h"

namespace {

// Half the side of a vertex's square and of its mark.
constexpr int kMark = 4;
// How close the pointer must come to a vertex, in pixels, for it to count as hovered.
constexpr double kVertexReach = 4.0;     // pixels
// How close the pointer must come to a segment, in pixels, when choosing where to insert.
constexpr double kSegmentReach = 150.0;  // pixels

// Decoded hover point; -1 means none.
struct Hover {
    int part = -1;
    int index = -1;
};

// Reads part and index back from the sketch's first point; false while the sketch is empty.
bool HoverPoint(GisMap* map, Hover* out)
{
    const CFeature* s = map->GetSketch();
    if (!s || !s->points || s->pointCount < 1)
        return false;
    out->part = static_cast<int>(s->points[0].x);
    out->index = static_cast<int>(s->points[0].y);
    return true;
}

void SetHoverPoint(GisMap* map, int part, int index)
{
    // Replaces the sketch with one point whose x and y carry the part and the index.
    map->BeginSketch();
    const CGeoPoint p{static_cast<double>(part), static_cast<double>(index)};
    map->AddSketchPoint(&p);
}

POINT ToPixel(GisMap* map, const CGeoPoint& p)
{
    int out[2] = {0, 0};
    map->MapToScreen(p.x, p.y, out);
    return POINT{out[0], out[1]};
}

// The pixels of every vertex of the feature, parts in order; a point or multipoint member
// becomes the closed square around its pixel.
void AppendOutline(GisMap* map, const CFeature& f, std::vector<CGeoPoint>& points,
                   std::vector<int32_t>& parts)
{
    if (!f.points)
        return;
    // Each point becomes a closed square of five points and its own part. Pixel (100, 50) becomes
    // corners from 96 to 104 and from 46 to 54.
    if (f.type == FT_POINT || f.type == FT_MULTIPOINT) {
        for (int i = 0; i < f.pointCount; ++i) {
            const POINT c = ToPixel(map, f.points[i]);
            const double x = c.x, y = c.y;
            for (const CGeoPoint& q :
                 {CGeoPoint{x - kMark, y - kMark}, CGeoPoint{x + kMark, y - kMark},
                  CGeoPoint{x + kMark, y + kMark}, CGeoPoint{x - kMark, y + kMark},
                  CGeoPoint{x - kMark, y - kMark}})
                points.push_back(q);
            parts.push_back(5);
        }
        return;
    }
    int start = 0;
    // A feature without part counts adds no vertices.
    for (int part = 0; part < f.partCount && f.partCounts; ++part) {
        const int n = f.partCounts[part];
        for (int i = 0; i < n && start + i < f.pointCount; ++i) {
            const POINT c = ToPixel(map, f.points[start + i]);
            points.push_back(CGeoPoint{static_cast<double>(c.x), static_cast<double>(c.y)});
        }
        // The part size is capped at the points that remain, so parts and points stay in step: 10
        // claimed vertices with 6 left record 6.
        parts.push_back(std::min(n, f.pointCount - start));
        start += n;
    }
}

}  // namespace

// The old outline is always freed first, so an empty selection leaves none behind. All selected
// features are merged into one multi-part line in window pixels.
void CMapControl::BuildVertexHandles()
{
    FreeVertexOutline();
    CGisSelection* sel = map ? map->GetSelection() : nullptr;
    if (!sel || sel->GetSelCount() == 0)
        return;
    std::vector<CGeoPoint> points;
    std::vector<int32_t> parts;
    for (int i = 0; i < sel->GetSelCount(); ++i)
        if (const CFeature* f = sel->GetSelFeature(i))
            AppendOutline(map, *f, points, parts);
    auto* outline = new (std::nothrow) CFeature();
    if (!outline)
        return;
    outline->type = FT_LINE;
    outline->pointCount = static_cast<int32_t>(points.size());
    outline->partCount = static_cast<int32_t>(parts.size());
    // At least one element is allocated, so an empty outline still gets non-null buffers and is
    // not taken for a failed allocation.
    outline->points = static_cast<CGeoPoint*>(
        std::malloc(std::max<size_t>(points.size(), 1) * sizeof(CGeoPoint)));
    outline->partCounts =
        static_cast<int32_t*>(std::malloc(std::max<size_t>(parts.size(), 1) * sizeof(int32_t)));
    // The outline is stored before the checks, so FreeVertexOutline can release one whose second
    // buffer failed.
    vertexOutline = outline;
    if (!outline->points || !outline->partCounts) {
        FreeVertexOutline();
        return;
    }
    std::copy(points.begin(), points.end(), outline->points);
    std::copy(parts.begin(), parts.end(), outline->partCounts);
    // The bounds feed the pixel box tests in the delete and move feedback.
    if (CGeoTools* tools = map->GetGeometryTools())
        tools->RecomputeBounds(outline);
}

// Only the first selected feature counts for multipoints. Their outline holds five square points
// per vertex, so the search runs on the feature in map units. Reach is kVertexReach times the map
// width per pixel: an extent 1000 wide in a 500-pixel window gives 8.
bool CMapControl::FindHoverVertex(int x, int y, int* part, int* index)
{
    CGisSelection* sel = map->GetSelection();
    CFeature* f = sel ? sel->GetSelFeature(0) : nullptr;
    CGeoTools* tools = map->GetGeometryTools();
    if (!f || !tools || !vertexOutline)
        return false;
    if (f->type == FT_MULTIPOINT) {
        const int ww = map->GetWindowWidth();
        if (ww <= 0)
            return false;
        double m[2];
        map->ScreenToMap(x, y, m);
        return tools->FindNearestVertex(f, kVertexReach * map->GetExtentWidth() / ww, m[0], m[1],
                                        part, index) != 0;
    }
    // Other types search the pixel outline, so part and index are in the outline's numbering.
    return tools->FindNearestVertex(vertexOutline, kVertexReach, x, y, part, index) != 0;
}

// Hover feedback: the vertex under the pointer is marked and becomes the hover point.
void CMapControl::TrackVertexDelete(UINT, int x, int y)
{
    CGisSelection* sel = map->GetSelection();
    if (!vertexOutline || !sel || sel->GetSelCount() == 0)
        return;
    const CFeature* f = sel->GetSelFeature(0);
    const bool multipoint = f && f->type == FT_MULTIPOINT;
    // For a multipoint the index is a feature vertex and is projected to pixels; otherwise it is
    // read from the pixel outline.
    auto markCentre = [&](int index, POINT* c) {
        if (multipoint && f->points && index >= 0 && index < f->pointCount) {
            *c = ToPixel(map, f->points[index]);
            return true;
        }
        if (multipoint || index < 0 || index >= vertexOutline->pointCount)
            return false;
        *c = POINT{static_cast<int>(vertexOutline->points[index].x),
                   static_cast<int>(vertexOutline->points[index].y)};
        return true;
    };
    Hover old;
    POINT c;
    // Erases the previous hover mark plus one pixel.
    if (HoverPoint(map, &old) && markCentre(old.index, &c))
        RestoreRect(nullptr, c.x - kMark - 1, c.y - kMark - 1, c.x + kMark + 1, c.y + kMark + 1);
    const CGeoRect& b = vertexOutline->bbox;  // pixels: min x, max y, max x, min y
    // A cheap box test, grown by the mark size, runs before the nearest-vertex search.
    const bool near =
        x >= b[0] - kMark && x <= b[2] + kMark && y >= b[3] - kMark && y <= b[1] + kMark;
    int part = -1, index = -1;
    // Away from every vertex no hover point is left behind for a click to act on.
    if (!near || !FindHoverVertex(x, y, &part, &index)) {
        map->ClearSketch();
        return;
    }
    // The cursor is set only when no snap marker is up, because the marker hides the cursor.
    DrawSnapMarker(true);
    if (!snapShown)
        SetWindowCursor(hwnd, CURSOR_LONG_CROSS);
    // The hovered vertex is kept as the sketch, for VertexPress and the drag.
    SetHoverPoint(map, part, index);
    if (markCentre(index, &c)) {
        FeedbackPainter paint(hwnd);
        paint.FillRect(c.x - kMark, c.y - kMark, c.x + kMark, c.y + kMark, RGB(255, 0, 0));
    }
}

namespace {

// The vertices of a picked range in drawing order, with the fixed neighbours that the moved
// band joins at both ends (-1: none, at the open end of a line).
struct DragPath {
    // Indices of the dragged vertices in drawing order.
    std::vector<int> moved;
    int before = -1;
    int after = -1;
};

// A range with first above last wraps around the part. With start 0, end 9, first 8 and last 1,
// moved is 8, 9, 0, 1, before is 7 and after is 2.
DragPath PathOfRange(const VertexRange& r, int start, int end, bool ring)
{
    DragPath path;
    if (r.first <= r.last) {
        for (int v = r.first; v <= r.last; ++v)
            path.moved.push_back(v);
    } else {
        for (int v = r.first; v <= end; ++v)
            path.moved.push_back(v);
        for (int v = start; v <= r.last; ++v)
            path.moved.push_back(v);
    }
    const int head = path.moved.front(), tail = path.moved.back();
    // A ring's start and end are one point: a neighbour beyond it is taken across.
    path.before = head > start ? head - 1 : (ring && end - 1 > start ? end - 1 : -1);
    path.after = tail < end ? tail + 1 : (ring && start + 1 < end ? start + 1 : -1);
    return path;
}

}  // namespace

void CMapControl::TrackVertexDrag(UINT flags, int x, int y)
{
    // Ctrl turns the tool into insert feedback. Without a drag, it behaves like the hover feedback
    // of the delete tool.
    if (ctrlDown) {
        TrackVertexInsert(flags, x, y);
        return;
    }
    if (!dragging) {
        TrackVertexDelete(flags, x, y);
        return;
    }
    CGisSelection* sel = map->GetSelection();
    Hover hover;
    if (!sel || !vertexOutline || !HoverPoint(map, &hover) || hover.index < 0 ||
        hover.index >= vertexOutline->pointCount)
        return;
    CFeature* f = sel->GetSelFeature(0);
    VertexRange r{sel->vertexFirst, sel->vertexLast, sel->vertexPart};
    // Without a picked range, only the grabbed vertex moves.
    if (r.first < 0 || r.last < 0)
        r = VertexRange{hover.index, hover.index, hover.part};
    const CGeoPoint& grabbed = vertexOutline->points[hover.index];
    // Every moved vertex is offset by the pointer's distance from the grabbed vertex.
    const int ox = x - static_cast<int>(grabbed.x), oy = y - static_cast<int>(grabbed.y);
    RestoreRect(nullptr, 0, 0, map->GetWindowWidth(), map->GetWindowHeight());
    FeedbackPainter paint(hwnd);
    // A multipoint, or no feature, shows only a square at the pointer.
    if (!f || f->type == FT_MULTIPOINT) {
        const POINT sq[5] = {{x - kMark, y - kMark},
                             {x + kMark, y - kMark},
                             {x + kMark, y + kMark},
                             {x - kMark, y + kMark},
                             {x - kMark, y - kMark}};
        paint.DottedPolyline(sq, 5);
        return;
    }
    CGeoTools* tools = map->GetGeometryTools();
    if (!tools || r.part < 0 || r.part >= vertexOutline->partCount)
        return;
    const int start = tools->GetPartStart(f, r.part);
    const int end = start + vertexOutline->partCounts[r.part] - 1;
    // The range has to lie inside the part, or nothing is drawn.
    if (start < 0 || end >= vertexOutline->pointCount || r.first < start || r.first > end ||
        std::max(r.last, r.first) > end)
        return;
    const DragPath path = PathOfRange(r, start, end, f->type == FT_POLYGON);
    auto at = [&](int v, int dx, int dy) {
        return POINT{static_cast<int>(vertexOutline->points[v].x) + dx,
                     static_cast<int>(vertexOutline->points[v].y) + dy};
    };
    // The fixed neighbours stay in place while the moved vertices carry the offset, so the band
    // shows the joins at both ends.
    std::vector<POINT> band;
    if (path.before >= 0)
        band.push_back(at(path.before, 0, 0));
    for (int v : path.moved)
        band.push_back(at(v, ox, oy));
    if (path.after >= 0)
        band.push_back(at(path.after, 0, 0));
    paint.DottedPolyline(band.data(), static_cast<int>(band.size()));
    for (int v : path.moved) {
        const POINT p = at(v, ox, oy);
        paint.FillRect(p.x - kMark, p.y - kMark, p.x + kMark, p.y + kMark, RGB(255, 0, 0));
    }
}

void CMapControl::TrackVertexInsert(UINT, int x, int y)
{
    if (!vertexOutline || !vertexOutline->points)
        return;
    const int n = vertexOutline->pointCount;
    auto vertex = [&](int i) {
        return POINT{static_cast<int>(vertexOutline->points[i].x),
                     static_cast<int>(vertexOutline->points[i].y)};
    };
    Hover old;
    // Erases the previous insert band: the box of the segment's ends, the previous pointer and the
    // current pointer, with a 5-pixel margin that covers the 4-pixel mark.
    if (HoverPoint(map, &old) && old.index >= 0 && old.index + 1 < n) {
        const POINT a = vertex(old.index), b = vertex(old.index + 1);
        RestoreRect(nullptr, std::min({a.x, b.x, lastPoint.x, x}) - 5,
                    std::min({a.y, b.y, lastPoint.y, y}) - 5,
                    std::max({a.x, b.x, lastPoint.x, x}) + 5,
                    std::max({a.y, b.y, lastPoint.y, y}) + 5);
    }
    // While a chosen segment is being dragged it stays fixed. Otherwise the nearest segment within
    // 150 pixels is chosen on each move; if there is none, the sketch is cleared.
    if (!(dragging && vertexIndex >= 0 && vertexPart >= 0)) {
        CGeoTools* tools = map->GetGeometryTools();
        int part = -1, index = -1;
        if (!tools ||
            !tools->FindNearestSegment(vertexOutline, kSegmentReach, x, y, &part, &index)) {
            map->ClearSketch();
            return;
        }
        vertexPart = part;
        vertexIndex = index;
        SetHoverPoint(map, part, index);
    }
    DrawSnapMarker(true);
    CGisSelection* sel = map->GetSelection();
    const CFeature* f = sel ? sel->GetSelFeature(0) : nullptr;
    // No band is drawn unless the segment's second vertex exists in the outline.
    if (!f || f->type == FT_MULTIPOINT || vertexIndex < 0 || vertexIndex + 1 >= n)
        return;
    const POINT a = vertex(vertexIndex), b = vertex(vertexIndex + 1);
    FeedbackPainter paint(hwnd);
    // Two dotted lines join the segment's ends to the pointer, and a red mark sits on the pointer.
    paint.DottedLine(a.x, a.y, x, y);
    paint.DottedLine(x, y, b.x, b.y);
    paint.FillRect(x - kMark, y - kMark, x + kMark, y + kMark, RGB(255, 0, 0));
}

// -1 means nothing picked, both in the control and in the selection.
void CMapControl::ResetVertexSelection()
{
    vertexIndex = -1;
    vertexPart = -1;
    if (CGisSelection* sel = map ? map->GetSelection() : nullptr) {
        sel->vertexFirst = -1;
        sel->vertexLast = -1;
        sel->vertexPart = -1;
    }
}

// Holds the map lock for the whole call. It returns false without a hover point. A press outside
// the picked range drops the range, and a press inside keeps it for the drag.
bool CMapControl::VertexPress()
{
    MapLock lock(map);
    CGisSelection* sel = map->GetSelection();
    Hover hover;
    if (!sel || !HoverPoint(map, &hover))
        return false;
    if (sel->vertexFirst >= 0 && sel->vertexLast >= 0 &&
        !RangeHoldsVertex(VertexRange{sel->vertexFirst, sel->vertexLast, sel->vertexPart},
                          hover.part, hover.index))
        ResetVertexSelection();
    return true;
}

void CMapControl::CtrlInVertexTool(bool down)
{
    MapLock lock(map);
    if (down) {
        // Pressing Ctrl drops the range and shows the insert band at the last pointer position.
        ResetVertexSelection();
        TrackVertexInsert(0, lastPoint.x, lastPoint.y);
        return;
    }
    // The insert band goes and no segment stays chosen.
    Hover old;
    // The whole window is restored only when an insert band could be showing.
    if (vertexOutline && HoverPoint(map, &old) && old.index >= 0 &&
        old.index + 1 < vertexOutline->pointCount)
        RestoreRect(nullptr, 0, 0, map->GetWindowWidth(), map->GetWindowHeight());
    map->ClearSketch();
    ResetVertexSelection();
    // Redraws the drag or hover feedback at the last pointer position.
    TrackVertexDrag(0, lastPoint.x, lastPoint.y);
}

void CMapControl::OnVertexClick(int x, int y, bool shift)
{
    CGisSelection* sel = map->GetSelection();
    CGeoTools* tools = map->GetGeometryTools();
    if (!sel || sel->GetSelCount() == 0 || !tools)
        return;
    // Without Shift each click starts a new range; with Shift, ClickVertexRange works from the
    // existing one.
    if (!shift)
        ResetVertexSelection();
    int part = -1, index = -1;
    if (!FindHoverVertex(x, y, &part, &index)) {
        // A click beside the feature picks anew there.
        ResetVertexSelection();
        double m[2];
        map->ScreenToMap(x, y, m);
        CFeature* point = tools->CreatePoint(m[0], m[1]);
        if (point) {
            sel->Pick(point);
            if (sel->GetSelLayer() == map->GetEditLayer())
                SetMode(MODE_MOVE_VERTEX);
            tools->FreeObject(point);
        }
        DoRefresh();
        return;
    }
    // A click in another part cancels the Shift extension, so a range always lies in one part.
    if (vertexPart >= 0 && vertexPart != part) {
        ResetVertexSelection();
        shift = false;
    }
    vertexPart = part;
    vertexIndex = index;
    CFeature* f = sel->GetSelFeature(0);
    if (!f)
        return;
    const bool isPoint = f->type == FT_POINT || f->type == FT_MULTIPOINT;
    // For point types the range bounds are the clicked index itself.
    int start = index, end = index;
    if (!isPoint && part >= 0 && part < f->partCount) {
        start = tools->GetPartStart(f, part);
        end = start + f->partCounts[part] - 1;
    }
    // ClickVertexRange gets the old range, the clicked index, the part bounds, whether the feature
    // is a ring or a point, and Shift.
    const VertexRange r =
        ClickVertexRange(VertexRange{sel->vertexFirst, sel->vertexLast, sel->vertexPart}, index,
                         start, end, f->type == FT_POLYGON, isPoint, shift);
    sel->vertexFirst = r.first;
    sel->vertexLast = r.last;
    sel->vertexPart = part;
    DoRefresh();
}
