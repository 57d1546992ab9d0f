// Mouse buttons, moves and the wheel: what each tool (the map's mode) does with them, the
// notices to the owner in their order, and the message passed on to the owner afterwards.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "CMapControl.h"
#include "CMapWindow.h"
#include "Cursors.h"
#include "Feature.h"
#include "GisMap.h"
#include "GisSelection.h"
#include "MapMessages.h"
#include "MapModes.h"
#include "Module.h"
#include "platform/qt/Cursors.h"
#include "platform/qt/Window.h"

namespace {

// A drag longer than this (in either axis) moves, pans or spans a rectangle.
constexpr int kDragThreshold = 5;
// One notch of the wheel.
constexpr int kWheelNotch = 120;

// The selection mode of a selecting click or shape from the mouse message's keys. Adding to
// an empty selection is making a new one: the selection then searches every selectable
// layer, not only the top one.
int SelectModeOf(UINT flags, bool allowBoth, CGisSelection* selection)
{
    const bool shift = (flags & MK_SHIFT) != 0;
    const bool ctrl = (flags & MK_CONTROL) != 0;
    const bool empty = !selection || selection->GetSelCount() == 0;
    if (ctrl && shift && allowBoth)
        return empty ? SELECT_NEXT : SELECT_ADD_NEXT;
    if (ctrl)
        return SELECT_NEXT;
    return shift && !empty ? SELECT_ADD : SELECT_NEW;
}

bool StartsSketchAtPress(int mode)
{
    switch (mode) {
    case MODE_SELECT_CIRCLE:
    case MODE_SELECT_RECT:
    case MODE_ADD_RECT:
    case MODE_ADD_CIRCLE:
    case MODE_SKETCH_RECT:
    case MODE_SKETCH_CIRCLE:
        return true;
    default:
        return false;
    }
}

WPARAM DigitizeParam(int mode, WPARAM flags)
{
    return (static_cast<WPARAM>(mode) & DIGITIZE_MODE_MASK) | flags;
}

}  // namespace

int CMapControl::DrawMapDirect(int full)
{
    ++drawDepth;
    const int n = map->DrawMap(full);
    --drawDepth;
    return n;
}

// Takes keyboard focus and mouse capture first, then records the press. The mode and the press
// point are read under the lock. A dragged-shape tool starts its sketch at the press. The move
// tool starts a sketch only when the press hits the selection's bounds. The owner hears of any
// sketch before the WM_LBUTTONDOWN that ends the method.
void CMapControl::OnLButtonDown(UINT flags, int x, int y)
{
    FocusWindow();
    // Capture lets the button-up arrive here even when it happens outside the window; dragging
    // marks that capture, and OnLButtonUp releases it.
    if (window)
        SetCapture(window->Hwnd());
    dragging = 1;
    POINT p{x, y};
    double mp[2] = {0.0, 0.0};
    int mode = 0;
    {
        MapLock lock(map);
        mode = map->GetMode();
        // When SnapPoint succeeds it fills mp and may move p to the snapped pixel; otherwise the
        // unsnapped pixel is converted to map coordinates.
        if (!SnapPoint(&p, mp))
            map->ScreenToMap(p.x, p.y, mp);
    }
    // downPoint is later compared with the release pixel for the drag threshold, and with
    // lastPoint for the zoom rectangle.
    downPoint = lastPoint = p;
    const CGeoPoint point{mp[0], mp[1]};
    if (StartsSketchAtPress(mode)) {
        {
            MapLock lock(map);
            map->BeginSketch();
            map->AddSketchPoint(&point);
        }
        // The owner is told after the lock is released, with the sketch pointer in lParam.
        SendOwner(WM_MAPCTRL_DIGITIZE, DigitizeParam(mode, 0),
                  reinterpret_cast<LPARAM>(map->GetSketch()));
    } else if (mode == MODE_MOVE) {
        MapLock lock(map);
        CGisSelection* sel = map->GetSelection();
        // With nothing selected, dragging is cleared, so the button-up takes no tool action and
        // only forwards WM_LBUTTONUP.
        if (!sel || sel->GetSelCount() == 0) {
            dragging = 0;
        } else {
            CGeoRect box;
            sel->GetSelBounds(&box);
            // The bounds are left x, top y, right x, bottom y, as the hit test below reads them. A
            // point or flat selection gets a hit square of 4 pixels each side: an extent 1000
            // units wide in a 500 pixel window gives r = 4*1000/500 = 8 units.
            if (box[2] - box[0] == 0.0 || box[1] - box[3] == 0.0) {
                // A point or a flat box: a few pixels round the first vertex.
                const CFeature* f = sel->GetSelFeature(0);
                const int ww = map->GetWindowWidth();
                const double r = ww > 0 ? 4.0 * map->GetExtentWidth() / ww : 0.0;
                const CGeoPoint v =
                    f && f->points && f->pointCount > 0 ? f->points[0] : CGeoPoint{box[0], box[3]};
                box.Set(v.x - r, v.y - r, v.x + r, v.y + r);
            }
            // A press outside the box starts no sketch, but dragging stays set and the press is
            // still forwarded.
            if (point.x >= box[0] && point.x <= box[2] && point.y >= box[3] && point.y <= box[1]) {
                map->BeginSketch();
                map->AddSketchPoint(&point);
                SendOwner(WM_MAPCTRL_DIGITIZE, DigitizeParam(mode, 0),
                          reinterpret_cast<LPARAM>(map->GetSketch()));
            }
        }
    } else if (mode == MODE_MOVE_VERTEX) {
        // In vertex mode a Shift press, or a press VertexPress refuses, returns before the owner
        // hears of it.
        if (shiftDown || (flags & MK_SHIFT))
            return;
        if (!VertexPress())
            return;
    }
    SendOwner(WM_LBUTTONDOWN, flags, MAKELPARAM(p.x, p.y));
}

void CMapControl::OnMouseMove(UINT flags, int x, int y)
{
    POINT p{x, y};
    {
        // lastPoint keeps the latest snapped pixel, which is the far corner of the zoom rectangle
        // and the point RestoreRect clears.
        MapLock lock(map);
        SnapPoint(&p, nullptr);
        TrackFeedback(map->GetMode(), flags, p.x, p.y);
        lastPoint = p;
    }
    SendOwner(WM_MOUSEMOVE, flags, MAKELPARAM(p.x, p.y));
}

// Releases the capture, decides whether the press became a drag, and runs the tool's action. The
// owner gets WM_LBUTTONUP unless a tool vetoes it.
void CMapControl::OnLButtonUp(UINT flags, int x, int y)
{
    POINT p{x, y};
    double mp[2] = {0.0, 0.0};
    int mode = 0;
    bool moved = false;
    CGeoRect view;
    {
        MapLock lock(map);
        // A zero extent width means there is no map to act on.
        if (map->GetExtentWidth() == 0.0) {
            // Nothing to act on, but the drag ends: the mouse is not kept captured.
            if (dragging) {
                ReleaseCapture();
                dragging = 0;
            }
            return;
        }
        if (!SnapPoint(&p, mp))
            map->ScreenToMap(p.x, p.y, mp);
        // Without a drag in progress mode stays 0, so the release is only forwarded.
        if (!dragging) {
            FocusWindow();
        } else {
            ReleaseCapture();
            dragging = 0;
            // The view is taken before any action changes it; panning offsets from this extent.
            map->GetViewExtent(&view);
            // The distance is the larger axis: (100,100) to (104,106) gives 6 > 5, a drag;
            // (103,104) gives 4, a click.
            moved =
                std::max(std::abs(p.x - downPoint.x), std::abs(p.y - downPoint.y)) > kDragThreshold;
            mode = map->GetMode();
        }
    }
    if (mode == 0) {
        SendOwner(WM_LBUTTONUP, flags, MAKELPARAM(p.x, p.y));
        return;
    }
    // False means the owner vetoed the tool. In that case the window is not focused and
    // WM_LBUTTONUP is not forwarded.
    if (!ButtonUpAction(mode, flags, p, mp, moved, view))
        return;
    FocusWindow();
    SendOwner(WM_LBUTTONUP, flags, MAKELPARAM(p.x, p.y));
}

namespace {

LPARAM SketchParam(GisMap* map)
{
    return reinterpret_cast<LPARAM>(map->GetSketch());
}

// Pan by the drag; false when the owner vetoed it.
bool PanAtButtonUp(CMapControl& c, const CGeoPoint& up, bool moved, const CGeoRect& view)
{
    SetWindowCursor(c.hwnd, CURSOR_ARROW);
    // A short drag, or a vetoed one, leaves the picture where the map is.
    if (!moved) {
        // Repaints the kept picture from the proxy without redrawing the map.
        c.proxy.Paint(c.windowDC);
        return true;
    }
    // A nonzero answer from the owner to WM_MAPCTRL_TOOLDONE vetoes the pan.
    if (c.SendOwner(WM_MAPCTRL_TOOLDONE, MODE_PAN, 0) != 0) {
        c.proxy.Paint(c.windowDC);
        return false;
    }
    {
        MapLock lock(c.map);
        double down[2];
        // The press pixel is converted with the still-unchanged view, so down minus up is the drag
        // in map units. With down at x 100 and up at x 130, dx is -30 and the view shifts 30 units
        // left. The point grabbed at the press then lies under the release.
        c.map->ScreenToMap(c.downPoint.x, c.downPoint.y, down);
        const double dx = down[0] - up.x, dy = down[1] - up.y;
        c.map->SetViewExtent(view[0] + dx, view[1] + dy, view[2] + dx, view[3] + dy);
        c.DoRefresh();
    }
    // Sent after the lock is released.
    c.NotifyViewChanged();
    return true;
}

// The pick, rectangle and circle selections.
void SelectAtButtonUp(CMapControl& c, int mode, UINT flags, const CGeoPoint& up)
{
    MapLock lock(c.map);
    GisMap* map = c.map;
    // A rectangle selection without the press point in its sketch does nothing.
    if (mode == MODE_SELECT_RECT && !map->GetLastSketchPoint())
        return;
    // A pick starts its own one-point sketch; rectangles and circles add their second point to the
    // sketch begun at the press.
    if (mode == MODE_PICK)
        map->BeginSketch();
    map->AddSketchPoint(&up);
    // Only a circle selection goes without the wait cursor; it also takes Ctrl+Shift as plain
    // Ctrl.
    const bool waits = mode != MODE_SELECT_CIRCLE;
    if (waits)
        BeginWaitCursor();
    CGisSelection* sel = map->GetSelection();
    // The select mode holds only for this finish and is reset to SELECT_NEW at the end, so later
    // selections start new.
    if (sel)
        sel->SetSelectMode(SelectModeOf(flags, mode != MODE_SELECT_CIRCLE, sel));
    map->FinishSketch(c.shiftDown, c.ctrlDown);
    if (mode == MODE_PICK)
        c.SendOwner(WM_MAPCTRL_TOOLDONE, MODE_PICK, SketchParam(map));
    else
        c.SendOwner(WM_MAPCTRL_DIGITIZE, DigitizeParam(mode, DIGITIZE_FINISHED), SketchParam(map));
    // The owner hears of the tool or the digitized shape first, then of the selection change.
    c.SendOwner(WM_MAPCTRL_SELCHANGED, 0, 0);
    if (waits)
        EndWaitCursor();
    c.DrawMapDirect(0);
    if (sel)
        sel->SetSelectMode(SELECT_NEW);
}

// One more vertex of the clicked tools (polygon selection, measuring, lines and areas).
void VertexAtButtonUp(CMapControl& c, int mode, const CGeoPoint& up)
{
    MapLock lock(c.map);
    // The first click begins the sketch and later clicks append to it. DIGITIZE_SKETCH_EXISTED
    // tells the owner which case this is. A double-click ends the sketch through FinishOperation.
    const bool existed = c.map->IsSketchActive() != 0;
    if (!existed)
        c.map->BeginSketch();
    c.map->AddSketchPoint(&up);
    c.SendOwner(WM_MAPCTRL_DIGITIZE, DigitizeParam(mode, existed ? DIGITIZE_SKETCH_EXISTED : 0),
                SketchParam(c.map));
    c.DrawMapDirect(0);
}

// The point tools: one click is the whole sketch.
void PointAtButtonUp(CMapControl& c, int mode, POINT pixel, const CGeoPoint& up)
{
    {
        MapLock lock(c.map);
        // Only MODE_ADD_POINT records the clicked pixel in lastPoint.
        if (mode == MODE_ADD_POINT)
            c.lastPoint = pixel;
        c.map->BeginSketch();
        c.map->AddSketchPoint(&up);
        c.map->FinishSketch(c.shiftDown, c.ctrlDown);
    }
    c.SendOwner(WM_MAPCTRL_TOOLDONE, static_cast<WPARAM>(mode), SketchParam(c.map));
    if (mode == MODE_ADD_POINT) {
        // MapControl::Redraw takes the lock itself, so it runs outside the locked block.
        static_cast<MapControl&>(c).Redraw();
    } else {
        MapLock lock(c.map);
        c.DoRefresh();
    }
}

// The dragged rectangles and circles that add or shape a feature.
void ShapeAtButtonUp(CMapControl& c, int mode, const CGeoPoint& up, bool moved)
{
    MapLock lock(c.map);
    const bool circle = mode == MODE_ADD_CIRCLE || mode == MODE_SKETCH_CIRCLE;
    // A click without movement makes no circle: its one-point sketch stays.
    if (circle && !moved)
        return;
    c.map->AddSketchPoint(&up);
    c.map->FinishSketch(c.shiftDown, c.ctrlDown);
    c.SendOwner(WM_MAPCTRL_DIGITIZE, DigitizeParam(mode, DIGITIZE_FINISHED), SketchParam(c.map));
    c.DoRefresh();
}

// Moving the selection and the vertex tools.
void EditAtButtonUp(CMapControl& c, int mode, POINT pixel, const CGeoPoint& up)
{
    // Still means the exact press pixel, not within the drag threshold.
    const bool still = pixel.x == c.downPoint.x && pixel.y == c.downPoint.y;
    // A still click in vertex-move mode without Ctrl is handled as a vertex click, with Shift
    // passed along.
    if (still && mode == MODE_MOVE_VERTEX && !c.ctrlDown) {
        MapLock lock(c.map);
        c.OnVertexClick(pixel.x, pixel.y, c.shiftDown != 0);
        return;
    }
    {
        MapLock lock(c.map);
        c.map->AddSketchPoint(&up);
        c.map->FinishSketch(c.shiftDown, c.ctrlDown);
        // The handles are rebuilt from the finished edit so they match the changed geometry.
        c.BuildVertexHandles();
        c.SendOwner(WM_MAPCTRL_TOOLDONE, static_cast<WPARAM>(mode), 0);
        c.DoRefresh();
    }
    // A move with no keys is run after the lock is released, since OnMouseMove takes the lock
    // itself and also forwards WM_MOUSEMOVE.
    c.OnMouseMove(0, pixel.x, pixel.y);
}

}  // namespace

bool CMapControl::ButtonUpAction(int mode, UINT flags, POINT up, const double* upMap, bool moved,
                                 const CGeoRect& view)
{
    const CGeoPoint point{upMap[0], upMap[1]};
    // Each case answers true except a vetoed pan or zoom. Modes not listed do nothing and let the
    // release be forwarded.
    switch (mode) {
    case MODE_PAN:
        return PanAtButtonUp(*this, point, moved, view);
    case MODE_ZOOM_IN:
    case MODE_ZOOM_OUT:
        if (SendOwner(WM_MAPCTRL_TOOLDONE, static_cast<WPARAM>(mode), 0) != 0) {
            // The rectangle drawn while dragging goes; the view stays.
            RestoreRect(nullptr, std::min(downPoint.x, lastPoint.x),
                        std::min(downPoint.y, lastPoint.y), std::max(downPoint.x, lastPoint.x),
                        std::max(downPoint.y, lastPoint.y));
            return false;
        }
        ZoomAtButtonUp(mode, moved);
        return true;
    case MODE_PICK:
    case MODE_SELECT_RECT:
    case MODE_SELECT_CIRCLE:
        SelectAtButtonUp(*this, mode, flags, point);
        return true;
    case MODE_SELECT_POLYGON:
    case MODE_MEASURE_LENGTH:
    case MODE_MEASURE_AREA:
    case MODE_ADD_LINE:
    case MODE_ADD_POLYGON:
    case MODE_SKETCH_LINE:
    case MODE_SKETCH_POLYGON:
        VertexAtButtonUp(*this, mode, point);
        return true;
    case MODE_POINT_SKETCH:
    case MODE_SKETCH_POINT:
    case MODE_ADD_POINT:
        PointAtButtonUp(*this, mode, up, point);
        return true;
    case MODE_ADD_RECT:
    case MODE_SKETCH_RECT:
    case MODE_ADD_CIRCLE:
    case MODE_SKETCH_CIRCLE:
        ShapeAtButtonUp(*this, mode, point, moved);
        return true;
    case MODE_MOVE:
    case MODE_MOVE_VERTEX:
    case MODE_INSERT_VERTEX:
    case MODE_DELETE_VERTEX:
        EditAtButtonUp(*this, mode, up, point);
        return true;
    default:
        return true;
    }
}

void CMapControl::ZoomAtButtonUp(int mode, bool moved)
{
    {
        MapLock lock(map);
        const int left = std::min(downPoint.x, lastPoint.x),
                  right = std::max(downPoint.x, lastPoint.x);
        const int top = std::min(downPoint.y, lastPoint.y),
                  bottom = std::max(downPoint.y, lastPoint.y);
        // A click zooms by two about the press point. A view 1000 wide becomes 500 in, or 2000
        // out.
        if (!moved || (left == right && top == bottom)) {
            double c[2];
            map->ScreenToMap(downPoint.x, downPoint.y, c);
            const double w = map->GetExtentWidth();  // map units, as SetView takes it
            map->SetView(mode == MODE_ZOOM_IN ? w / 2.0 : w * 2.0, c[0], c[1]);
        } else {
            double p1[2], p2[2];
            // Screen y grows downward, so the left-bottom pixel gives the low map corner p1 and
            // the right-top pixel the high corner p2.
            map->ScreenToMap(left, bottom, p1);
            map->ScreenToMap(right, top, p2);
            if (mode == MODE_ZOOM_IN) {
                // Zoom in fits the view to the rectangle, passing left, top, right, bottom.
                map->SetViewExtent(p1[0], p2[1], p2[0], p1[1]);
            } else {
                // Zoom out grows the view by the times the rectangle fits into it, then moves its
                // centre by the rectangle's offset from the view centre. A 1000x800 view and a
                // 250x400 rectangle give f = min(4, 2) = 2, so gx = 500, gy = 400, and the view
                // becomes 2000x1600.
                CGeoRect v;
                map->GetViewExtent(&v);
                const double vw = v[2] - v[0], vh = v[1] - v[3];
                const double rw = p2[0] - p1[0], rh = p2[1] - p1[1];
                double f = 1.0;
                if (rw > 0.0 && rh > 0.0)
                    f = std::min(vw / rw, vh / rh);
                else if (rw > 0.0 || rh > 0.0)
                    f = rw > 0.0 ? vw / rw : vh / rh;
                const double gx = (vw * f - vw) / 2.0, gy = (vh * f - vh) / 2.0;
                const double sx = (p1[0] + p2[0]) / 2.0 - (v[0] + v[2]) / 2.0;
                const double sy = (p1[1] + p2[1]) / 2.0 - (v[1] + v[3]) / 2.0;
                map->SetViewExtent(v[0] - gx + sx, v[1] + gy + sy, v[2] + gx + sx, v[3] - gy + sy);
            }
        }
        DoRefresh();
    }
    NotifyViewChanged();
}

void CMapControl::OnDoubleClick(UINT flags, int x, int y)
{
    dragging = 0;
    // With a sketch active the double-click finishes it, and the owner gets no WM_LBUTTONDBLCLK.
    if (map && map->IsSketchActive())
        FinishOperation(flags);
    else
        SendOwner(WM_LBUTTONDBLCLK, flags, MAKELPARAM(x, y));
    FocusWindow();
}

void CMapControl::FinishOperation(UINT flags)
{
    MapLock lock(map);
    const int mode = map->GetMode();
    auto sketchParam = [this] { return SketchParam(map); };
    switch (mode) {
    case MODE_SELECT_POLYGON: {
        BeginWaitCursor();
        CGisSelection* sel = map->GetSelection();
        if (sel)
            sel->SetSelectMode(SelectModeOf(flags, false, sel));
        // Polygon selection notifies before FinishSketch, under the select mode from the keys,
        // which is then reset.
        SendOwner(WM_MAPCTRL_DIGITIZE, DigitizeParam(mode, DIGITIZE_FINISHED), sketchParam());
        map->FinishSketch(shiftDown, ctrlDown);
        SendOwner(WM_MAPCTRL_SELCHANGED, 0, 0);
        EndWaitCursor();
        if (sel)
            sel->SetSelectMode(SELECT_NEW);
        break;
    }
    case MODE_MEASURE_LENGTH:
    case MODE_SKETCH_LINE:
    case MODE_MEASURE_AREA:
    case MODE_SKETCH_POLYGON:
        // Measuring and the sketch tools finish first and notify after. Adding lines and polygons
        // notifies first.
        map->FinishSketch(shiftDown, ctrlDown);
        SendOwner(WM_MAPCTRL_DIGITIZE, DigitizeParam(mode, DIGITIZE_FINISHED), sketchParam());
        break;
    case MODE_ADD_LINE:
    case MODE_ADD_POLYGON:
        SendOwner(WM_MAPCTRL_DIGITIZE, DigitizeParam(mode, DIGITIZE_FINISHED), sketchParam());
        map->FinishSketch(shiftDown, ctrlDown);
        break;
    default:
        break;
    }
    // The full draw runs for every mode, including ones that finished nothing.
    DrawMapDirect(1);
}

void CMapControl::OnMouseWheel(WPARAM wParam, int screenX, int screenY)
{
    MapLock lock(map);
    POINT p{screenX, screenY};
    // Wheel coordinates arrive in screen space and are converted to client pixels.
    if (window)
        ScreenToClient(window->Hwnd(), &p);
    // Whole notches zoom; a part of one waits for the rest (touchpads send small steps).
    wheelRest += static_cast<int16_t>(HIWORD(wParam));
    const int notches = wheelRest / kWheelNotch;
    wheelRest -= notches * kWheelNotch;
    // A window of zero size never zooms, which also keeps ApplyWheel from dividing by zero.
    const bool zoom = notches != 0 && map->GetWindowWidth() > 0 && map->GetWindowHeight() > 0;
    if (zoom)
        ApplyWheel(notches, p.x, p.y);
    // The owner gets the wheel message whether or not the view changed; when it did, the change is
    // already applied.
    SendOwner(WM_MOUSEWHEEL, wParam, MAKELPARAM(p.x, p.y));
    if (zoom) {
        NotifyViewChanged();
        const int mode = map->GetMode();
        // MODE_MOVE through MODE_DELETE_VERTEX are the vertex tools, whose handles follow the
        // view.
        if (mode >= MODE_MOVE && mode <= MODE_DELETE_VERTEX)
            BuildVertexHandles();
        DoRefresh();
    }
    FocusWindow();
}

void CMapControl::ApplyWheel(int notches, int x, int y)
{
    const int ww = map->GetWindowWidth(), wh = map->GetWindowHeight();
    CGeoRect v;
    map->GetViewExtent(&v);
    // In map units, as SetView takes it (the view width is in the user's distance unit).
    const double width = std::fabs(v[2] - v[0]);
    // Map units per pixel; yres comes from top minus bottom.
    const double xres = (v[2] - v[0]) / ww, yres = (v[1] - v[3]) / wh;
    // dx and dy run from the cursor's map point to the centre. Screen y is flipped, so the
    // cursor's point is c - d on both axes.
    const double dx = (ww / 2.0 - x) * xres;
    const double dy = (y - wh / 2.0) * yres;
    CGeoPoint c;
    map->GetCenter(&c);
    // Each notch forward halves the width, each one back doubles it, about the cursor's point.
    const double f = std::pow(2.0, -notches);
    // The new centre is the cursor's point plus d*f, which keeps that point under the cursor. One
    // notch forward on width 1000, with the cursor 200 units left of centre, gives width 500. The
    // new centre lies 100 units right of the cursor's point.
    map->SetView(width * f, c.x - dx + dx * f, c.y - dy + dy * f);
}
