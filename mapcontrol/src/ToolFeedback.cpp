// Tool feedback while the mouse moves: rubber bands, the shifted picture of a pan, the moved
// outline, and the snap marker. Each step first restores the area of the previous step from the
// engine's last picture, then draws the new feedback into the window's image.
#include <algorithm>
#include <cmath>
#include <vector>

#include "CMapControl.h"
#include "CMapWindow.h"
#include "Cursors.h"
#include "Feature.h"
#include "FeedbackPainter.h"
#include "GeoTools.h"
#include "GisMap.h"
#include "MapMessages.h"
#include "MapModes.h"
#include "platform/qt/Cursors.h"
#include "platform/qt/DeviceContext.h"

namespace {

// Half the length of the snap marker's cross, and half the side of its red square.
constexpr int kSnapArm = 25;
constexpr int kSnapSquare = 4;

// Converts a map point to window pixels through the map's transform.
POINT Pixel(GisMap* map, const CGeoPoint& p)
{
    int out[2] = {0, 0};
    map->MapToScreen(p.x, p.y, out);
    return POINT{out[0], out[1]};
}

// The sketch's first vertex in pixels; false without one.
bool SketchAnchor(GisMap* map, POINT* out)
{
    // The sketch's first vertex is the fixed corner or centre for the rectangle, circle and move
    // feedback.
    const CFeature* s = map->GetSketch();
    if (!s || !s->points || s->pointCount < 1)
        return false;
    *out = Pixel(map, s->points[0]);
    return true;
}

}  // namespace

// Routes one pointer move to the feedback of the current tool. Modes not listed here get no
// feedback. The handlers compare x, y with lastPoint, the previous pointer position, to know what
// to erase.
void CMapControl::TrackFeedback(int mode, UINT flags, int x, int y)
{
    switch (mode) {
    case MODE_PAN:
        TrackPan(flags, x, y);
        break;
    case MODE_ZOOM_IN:
    case MODE_ZOOM_OUT:
        TrackZoomRect(flags, x, y);
        break;
    case MODE_SELECT_CIRCLE:
    case MODE_ADD_CIRCLE:
    case MODE_SKETCH_CIRCLE:
        TrackCircle(flags, x, y);
        break;
    case MODE_SELECT_RECT:
    case MODE_ADD_RECT:
    case MODE_SKETCH_RECT:
        TrackRectangle(flags, x, y);
        break;
    case MODE_SELECT_POLYGON:
    case MODE_MEASURE_AREA:
    case MODE_ADD_POLYGON:
    case MODE_SKETCH_POLYGON:
        TrackPolygon(flags, x, y);
        break;
    case MODE_MEASURE_LENGTH:
    case MODE_ADD_LINE:
    case MODE_SKETCH_LINE:
        TrackPolyline(flags, x, y);
        break;
    case MODE_MOVE:
        TrackMoveSelection(flags, x, y);
        break;
    case MODE_MOVE_VERTEX:
        TrackVertexDrag(flags, x, y);
        break;
    case MODE_INSERT_VERTEX:
        TrackVertexInsert(flags, x, y);
        break;
    case MODE_DELETE_VERTEX:
        TrackVertexDelete(flags, x, y);
        break;
    default:
        break;
    }
}

void CMapControl::RestoreRect(HDC dc, int left, int top, int right, int bottom)
{
    // A null dc means the window's own context. Source and target coordinates are the same, so the
    // engine's picture is copied back in place and covers any feedback in that rectangle.
    proxy.BlitRect(left, top, right, bottom, left, top, dc ? dc : windowDC);
    // The restore may have covered the marker.
    DrawSnapMarker(true);
}

void CMapControl::TrackZoomRect(UINT, int x, int y)
{
    // downPoint is where the drag began. min and max normalise the rectangle, so dragging up or to
    // the left works as well.
    if (!dragging)
        return;
    RestoreRect(nullptr, std::min(downPoint.x, lastPoint.x), std::min(downPoint.y, lastPoint.y),
                std::max(downPoint.x, lastPoint.x), std::max(downPoint.y, lastPoint.y));
    // A new painter is made for each step.
    FeedbackPainter paint(hwnd);
    paint.FocusRect(std::min(downPoint.x, x), std::min(downPoint.y, y), std::max(downPoint.x, x),
                    std::max(downPoint.y, y));
}

void CMapControl::TrackPan(UINT, int, int)
{
    if (!dragging)
        return;
    SetWindowCursor(hwnd, CURSOR_PAN_HAND);
    // The shift is taken from lastPoint, not from the x and y arguments.
    const int w = map->GetWindowWidth(), h = map->GetWindowHeight();
    const int dx = lastPoint.x - downPoint.x, dy = lastPoint.y - downPoint.y;
    {
        // The strips that the shifted picture leaves open take the background.
        FeedbackPainter paint(hwnd);
        const COLORREF back = map->GetBackColor();
        // Of the four fills, only those that match the sign of the offset cover an open strip. dx
        // = 20 fills x 0 to 20 on the left; dx = -20 fills x w-20 to w on the right.
        paint.FillRect(0, 0, w, dy, back);
        paint.FillRect(0, 0, dx, h, back);
        paint.FillRect(w + dx, 0, w, h, back);
        paint.FillRect(0, h + dy, w, h, back);
    }
    // The fifth and sixth arguments are the source origin. Starting the source at (-dx, -dy) shows
    // the picture moved by the drag offset.
    proxy.BlitRect(0, 0, w, h, -dx, -dy, windowDC);
}

void CMapControl::TrackPolygon(UINT, int x, int y)
{
    const CFeature* s = map->GetSketch();
    const CGeoPoint* last = map->GetLastSketchPoint();
    // Needs an active sketch with at least one vertex and a last vertex.
    if (!map->IsSketchActive() || !s || !last || !s->points || s->pointCount < 1)
        return;
    const POINT from = Pixel(map, *last);
    const POINT first = Pixel(map, s->points[0]);
    // The two rubber lines can reach anywhere, so the whole window is restored.
    RestoreRect(nullptr, 0, 0, map->GetWindowWidth(), map->GetWindowHeight());
    FeedbackPainter paint(hwnd);
    paint.DottedLine(from.x, from.y, x, y);
    // The closing line back to the first vertex appears only from the second vertex on.
    if (s->pointCount > 1)
        paint.DottedLine(x, y, first.x, first.y);
}

void CMapControl::TrackPolyline(UINT, int x, int y)
{
    const CGeoPoint* last = map->GetLastSketchPoint();
    if (!map->IsSketchActive() || !last)
        return;
    const POINT from = Pixel(map, *last);
    const int w = map->GetWindowWidth(), h = map->GetWindowHeight();
    // The previous band lies inside the box of the last vertex and the previous pointer; a
    // vertical band is one pixel wide and is restored like any other.
    int left = std::min(from.x, lastPoint.x), right = std::max(from.x, lastPoint.x);
    int top = std::min(from.y, lastPoint.y), bottom = std::max(from.y, lastPoint.y);
    // When the last vertex lies outside the window, the whole window is restored instead of a box
    // that reaches outside it.
    if (from.x < 0 || from.y < 0 || from.x >= w || from.y >= h) {
        left = top = 0;
        right = w;
        bottom = h;
    }
    RestoreRect(nullptr, left, top, right, bottom);
    FeedbackPainter paint(hwnd);
    paint.DottedLine(from.x, from.y, x, y);
}

void CMapControl::TrackRectangle(UINT, int x, int y)
{
    if (!dragging)
        return;
    const int mode = map->GetMode();
    // The owner is asked first. wParam is the mode with DIGITIZE_SKETCH_EXISTED added, and lParam
    // is the sketch. A nonzero reply skips the drawing here.
    if (SendOwner(WM_MAPCTRL_DIGITIZE, static_cast<WPARAM>(mode) | DIGITIZE_SKETCH_EXISTED,
                  reinterpret_cast<LPARAM>(map->GetSketch())) != 0)
        return;  // the owner draws its own feedback
    POINT a;
    if (!SketchAnchor(map, &a))
        return;
    // The anchor is clamped to the window plus one pixel, so an anchor at x = -300 restores from x
    // = 0.
    a.x = std::clamp(a.x, 0, map->GetWindowWidth() + 1);
    a.y = std::clamp(a.y, 0, map->GetWindowHeight() + 1);
    // The box of the anchor and the previous pointer is exactly the previous rectangle.
    RestoreRect(nullptr, std::min(a.x, lastPoint.x), std::min(a.y, lastPoint.y),
                std::max(a.x, lastPoint.x), std::max(a.y, lastPoint.y));
    FeedbackPainter paint(hwnd);
    paint.FocusRect(std::min(a.x, x), std::min(a.y, y), std::max(a.x, x), std::max(a.y, y));
}

void CMapControl::TrackCircle(UINT, int x, int y)
{
    if (!dragging)
        return;
    const int mode = map->GetMode();
    if (SendOwner(WM_MAPCTRL_DIGITIZE, static_cast<WPARAM>(mode) | DIGITIZE_SKETCH_EXISTED,
                  reinterpret_cast<LPARAM>(map->GetSketch())) != 0)
        return;
    POINT c;
    if (!SketchAnchor(map, &c))
        return;
    // The radius is rounded up to cover the old circle. Centre (100, 100) and previous pointer
    // (103, 104) give an old radius of 5 and r = 6, so the restore spans 94 to 106.
    const double oldRadius = std::hypot(double(lastPoint.x - c.x), double(lastPoint.y - c.y));
    const double newRadius = std::hypot(double(x - c.x), double(y - c.y));
    const int r = static_cast<int>(oldRadius) + 1;
    const int w = map->GetWindowWidth() + 1, h = map->GetWindowHeight() + 1;
    RestoreRect(nullptr, std::clamp(c.x - r, 0, w), std::clamp(c.y - r, 0, h),
                std::clamp(c.x + r, 0, w), std::clamp(c.y + r, 0, h));
    if (newRadius == 0.0)
        return;  // back at the centre: the old circle is gone, no new one
    CGeoTools* tools = map->GetGeometryTools();
    // The circle is built in pixel space around the pixel centre, so its points are cast straight
    // to window coordinates.
    CFeature* circle = tools ? tools->CreateCircle(newRadius, 2.0, c.x, c.y) : nullptr;
    FeedbackPainter paint(hwnd);
    // The radius line is drawn even when no circle could be built.
    paint.DottedLine(c.x, c.y, x, y);
    if (!circle)
        return;
    std::vector<POINT> ring(static_cast<size_t>(std::max(circle->pointCount, 0)));
    for (size_t i = 0; i < ring.size(); ++i)
        ring[i] =
            POINT{static_cast<int>(circle->points[i].x), static_cast<int>(circle->points[i].y)};
    paint.DottedPolyline(ring.data(), static_cast<int>(ring.size()));
    // The circle is handed back to the tools that made it.
    tools->FreeObject(circle);
}

void CMapControl::TrackMoveSelection(UINT, int x, int y)
{
    POINT a;
    // The anchor is the sketch's first vertex, the point the move is measured from.
    if (!dragging || !vertexOutline || !vertexOutline->points || !SketchAnchor(map, &a))
        return;
    const CGeoRect& b = vertexOutline->bbox;  // pixels: min x, max y, max x, min y
    // The outline holds the pixels it had when built. Each step draws it moved by the pointer's
    // offset from the anchor, and erases the box at the previous offset.
    const int px = lastPoint.x - a.x, py = lastPoint.y - a.y;
    const int nx = x - a.x, ny = y - a.y;
    // The restore is the outline's box grown by 4 pixels and moved by the previous offset. A box x
    // from 10 to 50, with the anchor at 20 and the previous pointer at 35, gives px = 15 and
    // restores x 21 to 69.
    RestoreRect(nullptr, static_cast<int>(b[0]) - 4 + px, static_cast<int>(b[3]) - 4 + py,
                static_cast<int>(b[2]) + 4 + px, static_cast<int>(b[1]) + 4 + py);
    FeedbackPainter paint(hwnd);
    int start = 0;
    for (int part = 0; part < vertexOutline->partCount; ++part) {
        const int n = vertexOutline->partCounts[part];
        std::vector<POINT> line(static_cast<size_t>(std::max(n, 0)));
        // Reads stop at pointCount even if a part claims more vertices.
        for (int i = 0; i < n && start + i < vertexOutline->pointCount; ++i) {
            const CGeoPoint& v = vertexOutline->points[start + i];
            line[static_cast<size_t>(i)] =
                POINT{static_cast<int>(v.x) + nx, static_cast<int>(v.y) + ny};
        }
        paint.DottedPolyline(line.data(), n);
        start += n;
    }
}

int CMapControl::SnapPoint(POINT* pixel, double* out)
{
    // With snapping off it returns 0 and leaves the pixel alone. Otherwise the old marker is
    // erased before the search.
    if (!pixel || !map->IsSnapBufferOn())
        return 0;
    if (snapShown)
        DrawSnapMarker(false);
    int p[2] = {pixel->x, pixel->y};
    double found[2] = {0.0, 0.0};
    // p comes back as the snapped pixel and found as the snapped map coordinates. If nothing
    // snaps, the old marker stays erased and 0 is returned.
    if (!map->FindSnapPoint(p, found))
        return 0;
    snapMarker = POINT{p[0], p[1]};
    *pixel = snapMarker;
    if (out) {
        out[0] = found[0];
        out[1] = found[1];
    }
    // The marker stays up until the next SnapPoint or DrawSnapMarker(false). RestoreRect redraws
    // it after each restore.
    snapShown = 1;
    DrawSnapMarker(true);
    return 1;
}

void CMapControl::DrawSnapMarker(bool show)
{
    // The marker is known by its own flag, so that one at x = 0 or y = 0 is removed as well.
    if (!snapShown)
        return;
    const int x = snapMarker.x, y = snapMarker.y;
    // Showing draws a black cross 2 x kSnapArm long and a red square, then hides the cursor so
    // that only the marker marks the pointer.
    if (show) {
        {
            FeedbackPainter paint(hwnd);
            paint.SolidLine(x - kSnapArm, y, x + kSnapArm, y, RGB(0, 0, 0));
            paint.SolidLine(x, y - kSnapArm, x, y + kSnapArm, RGB(0, 0, 0));
            paint.FillRect(x - kSnapSquare, y - kSnapSquare, x + kSnapSquare, y + kSnapSquare,
                           RGB(255, 0, 0));
        }
        SetWindowCursor(hwnd, CURSOR_NONE);
        return;
    }
    // The flag is cleared before the restore, so the DrawSnapMarker(true) inside RestoreRect
    // cannot draw it again.
    snapShown = 0;
    snapMarker = POINT{0, 0};
    // Erases one pixel beyond the cross's arms. A marker at (100, 100) restores x and y 74 to 126.
    proxy.BlitRect(x - kSnapArm - 1, y - kSnapArm - 1, x + kSnapArm + 1, y + kSnapArm + 1,
                   x - kSnapArm - 1, y - kSnapArm - 1, windowDC);
    // Brings back the cursor that showing the marker hid.
    OnSetCursor();
}
