// The map window's messages: what the control does with each, what it passes on to its owner,
// and the cursors of the tools.
#include "Cursors.h"
#include "GisMap.h"
#include "CMapControl.h"
#include "MapMessages.h"
#include "Module.h"
#include "MapModes.h"
#include "CMapWindow.h"
#include "platform/qt/Cursors.h"
#include "platform/qt/DeviceContext.h"
#include "platform/qt/Window.h"

// Every message returns 0 except two: WM_SETCURSOR returns what OnSetCursor does, and WM_KEYUP can
// return OnKeyUp's result. Keys and most mouse buttons are also passed to the owner through
// SendOwner.
LRESULT CMapControl::OnMapMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A control without a window still passes its notices on, with a null handle.
    HWND self = window ? window->Hwnd() : nullptr;
    switch (message) {
    case WM_CREATE:
        if (self)
            SetFocus(self);
        SendOwner(WM_MAPCTRL_CREATED, reinterpret_cast<WPARAM>(self), 0);
        return 0;
    case WM_SIZE:
        sizeChanged = 1;
        NotifyViewChanged();
        if (self)
            SetFocus(self);
        return 0;
    case WM_PAINT: {
        // While another thread redraws, the engine's picture is being made (or its canvas
        // replaced): the window keeps its image, and that redraw shows the new one.
        if (!TryLockRefresh())
            return 0;
        HDC dc = GetDC(self);
        if (dc) {
            proxy.Paint(dc);
            ReleaseDC(self, dc);
        }
        UnlockRefresh();
        return 0;
    }
    case WM_SETCURSOR:
        return OnSetCursor();
    case WM_KEYDOWN:
        if (wParam == VK_CONTROL) {
            // A held key repeats its key-down; only the first one switches the feedback.
            const bool wasDown = ctrlDown != 0;
            ctrlDown = 1;
            if (!wasDown && map && map->GetMode() == MODE_MOVE_VERTEX && !dragging)
                CtrlInVertexTool(true);
        } else if (wParam == VK_SHIFT) {
            shiftDown = 1;
        }
        OnSetCursor();
        SendOwner(message, wParam, lParam);
        return 0;
    case WM_KEYUP:
        if (wParam == VK_CONTROL) {
            ctrlDown = 0;
            if (map && map->GetMode() == MODE_MOVE_VERTEX) {
                // Releasing Ctrl in the vertex tool also ends any drag and turns the feedback back
                // off.
                dragging = 0;
                CtrlInVertexTool(false);
            }
        } else if (wParam == VK_SHIFT) {
            shiftDown = 0;
        }
        OnSetCursor();
        // A nonzero answer from the owner skips the control's own key handling.
        if (SendOwner(message, wParam, lParam) != 0)
            return 0;
        return OnKeyUp(static_cast<int>(wParam), lParam);
    case WM_CHAR:
        SendOwner(message, wParam, lParam);
        return 0;
    case WM_MOUSEMOVE:
        // Leave tracking is asked for once per visit; WM_MOUSELEAVE clears leaveArmed, so the next
        // move asks again.
        if (!leaveArmed) {
            TrackMouseLeave(self);
            leaveArmed = 1;
        }
        OnMouseMove(static_cast<UINT>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(static_cast<UINT>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(static_cast<UINT>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONDBLCLK:
        OnDoubleClick(static_cast<UINT>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_RBUTTONDOWN:
        // A right press runs the double-click handling before the owner sees the press.
        OnDoubleClick(static_cast<UINT>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        SendOwner(message, wParam, lParam);
        return 0;
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        SendOwner(message, wParam, lParam);
        return 0;
    case WM_MOUSEWHEEL:
        OnMouseWheel(wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_CAPTURECHANGED:
        // Losing the mouse capture ends a drag without a button-up.
        dragging = 0;
        return 0;
    case WM_MOUSELEAVE:
        leaveArmed = 0;
        SendOwner(message, wParam, lParam);
        return 0;
    case WM_MAPCTRL_SKETCH_BACK:
        // The owner's sketch commands reuse the Backspace and Enter key handling, with no key
        // data.
        OnKeyUp(VK_BACK, 0);
        return 0;
    case WM_MAPCTRL_SKETCH_FINISH:
        OnKeyUp(VK_RETURN, 0);
        return 0;
    case WM_MAPCTRL_CLICK: {
        // In this synthetic click, the press always carries MK_LBUTTON and the release never does,
        // whatever keys the sender passed, while the Shift and Ctrl flags pass through unchanged.
        const UINT keys = static_cast<UINT>(wParam) & ~UINT(MK_LBUTTON);
        OnLButtonDown(keys | MK_LBUTTON, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        OnLButtonUp(keys, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    }
    default:
        return 0;
    }
}

// Returns 1 when the cursor is set or left to the snap marker. Returns 0 when there is no window
// or map, or when the mode is not listed, in which case the arrow is set.
int CMapControl::OnSetCursor()
{
    if (!window || !map)
        return 0;
    HWND self = window->Hwnd();
    // The snap marker stands in for the cursor while it is shown.
    if (snapShown)
        return 1;
    int id = 0;
    switch (map->GetMode()) {
    case MODE_NONE:
    case MODE_PAN:
    case MODE_PICK:
    case MODE_SELECT_CIRCLE:
    case MODE_SELECT_RECT:
    case MODE_SELECT_POLYGON:
    case MODE_MOVE:
        id = CURSOR_ARROW;
        break;
    case MODE_ZOOM_IN:
        id = CURSOR_ZOOM_IN;
        break;
    case MODE_ZOOM_OUT:
        id = CURSOR_ZOOM_OUT;
        break;
    case MODE_POINT_SKETCH:
        id = CURSOR_CROSS_XY;
        break;
    case MODE_MEASURE_LENGTH:
    case MODE_MEASURE_AREA:
        id = CURSOR_MEASURE;
        break;
    case MODE_ADD_POINT:
    case MODE_ADD_LINE:
    case MODE_ADD_POLYGON:
    case MODE_ADD_RECT:
    case MODE_ADD_CIRCLE:
    case MODE_SKETCH_POINT:
    case MODE_SKETCH_LINE:
    case MODE_SKETCH_RECT:
    case MODE_SKETCH_POLYGON:
    case MODE_SKETCH_CIRCLE:
        id = CURSOR_CROSS;
        break;
    case MODE_MOVE_VERTEX:
        // Holding Ctrl in the vertex tool shows the same plus cross as the insert tool.
        id = ctrlDown ? CURSOR_CROSS_PLUS : CURSOR_CROSS;
        break;
    case MODE_INSERT_VERTEX:
        id = CURSOR_CROSS_PLUS;
        break;
    case MODE_DELETE_VERTEX:
        id = CURSOR_CROSS_MINUS;
        break;
    default:
        SetWindowCursor(self, CURSOR_ARROW);
        return 0;
    }
    SetWindowCursor(self, id);
    return 1;
}
