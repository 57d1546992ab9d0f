// Mouse buttons, moves and the wheel. Until the tools themselves are written, each handler does
// what every tool shares - focus, capture and the drag flag, the down and last points - and
// passes the message on to the owner with the client position.
#include "GisMap.h"
#include "CMapControl.h"
#include "MapMessages.h"
#include "CMapWindow.h"
#include "platform/qt/window.h"

void CMapControl::OnLButtonDown(UINT flags, int x, int y)
{
    FocusWindow();
    if (window)
        SetCapture(window->Hwnd());
    dragging = 1;
    downPoint = lastPoint = POINT{x, y};
    SendOwner(WM_LBUTTONDOWN, flags, MAKELPARAM(x, y));
}

void CMapControl::OnMouseMove(UINT flags, int x, int y)
{
    lastPoint = POINT{x, y};
    SendOwner(WM_MOUSEMOVE, flags, MAKELPARAM(x, y));
}

void CMapControl::OnLButtonUp(UINT flags, int x, int y)
{
    if (dragging) {
        ReleaseCapture();
        dragging = 0;
    }
    FocusWindow();
    SendOwner(WM_LBUTTONUP, flags, MAKELPARAM(x, y));
}

void CMapControl::OnDoubleClick(UINT flags, int x, int y)
{
    dragging = 0;
    if (map && map->IsSketchActive())
        FinishOperation(flags);
    else
        SendOwner(WM_LBUTTONDBLCLK, flags, MAKELPARAM(x, y));
    FocusWindow();
}

void CMapControl::FinishOperation(UINT)
{
}

void CMapControl::OnMouseWheel(WPARAM wParam, int screenX, int screenY)
{
    POINT p{screenX, screenY};
    if (window)
        ScreenToClient(window->Hwnd(), &p);
    SendOwner(WM_MOUSEWHEEL, wParam, MAKELPARAM(p.x, p.y));
}
