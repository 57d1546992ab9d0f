// The operations of MapControl: forwarded to the map (F), forwarded under the map lock (LF),
// or under the lock with a full redraw and a view-changed notice afterwards (LRN); the rest
// are the control's own.
#include <cmath>

#include "GisMap.h"
#include "CMapControl.h"
#include "MapModes.h"
#include "MapMessages.h"
#include "CMapWindow.h"
#include "Module.h"
#include "platform/qt/Cursors.h"
#include "platform/qt/DeviceContext.h"
#include "platform/qt/Window.h"

// The change and the refresh run under the lock. The view-changed notice is sent only after the
// lock is released.
template <typename Fn> void CMapControl::LockedRedrawNotify(Fn fn)
{
    {
        MapLock lock(map);
        fn();
        DoRefresh();
    }
    NotifyViewChanged();
}

namespace {

// Width of one pixel of the screen in centimetres; 0 when the device context tells nothing.
double PixelWidthCm(HDC dc)
{
    const int horz = GetDeviceCaps(dc, HORZRES);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    if (horz <= 0 || dpi <= 0)
        return 0.0;
    // This reduces to 2.54 / dpi; at 96 dpi one pixel is about 0.0265 cm.
    return (static_cast<double>(horz) / dpi * 2.54) / horz;
}

}  // namespace

void CMapControl::SetViewExtent(double x1, double y1, double x2, double y2)
{
    LockedRedrawNotify([&] { map->SetViewExtent(x1, y1, x2, y2); });
}

CGeoRect CMapControl::GetViewExtent()
{
    CGeoRect r;
    map->GetViewExtent(&r);
    return r;
}

void CMapControl::ZoomToAll()
{
    map->ZoomToAll();
    // MapControl::Redraw locks and refreshes; no view-changed notice is sent here.
    static_cast<MapControl*>(this)->Redraw();
}

void CMapControl::SetWindowSize(int width, int height)
{
    MapLock lock(map);
    map->SetWindowSize(width, height);
    if (window)
        MoveWindow(window->Hwnd(), 0, 0, width, height, TRUE);
}

void CMapControl::SetMode(int mode)
{
    MapLock lock(map);
    // An existing sketch is cleared and partly redrawn before the mode changes. Entering a vertex
    // tool builds its handles.
    if (map->GetSketch()) {
        map->ClearSketch();
        map->DrawMap(0);
    }
    map->SetMode(mode);
    if (mode >= MODE_MOVE && mode <= MODE_DELETE_VERTEX)
        BuildVertexHandles();
}

int CMapControl::GetMode()
{
    return map->GetMode();
}

int CMapControl::Redraw()
{
    MapLock lock(map);
    return DoRefresh();
}

int CMapControl::LoadGeoset(const char* path, int keepView)
{
    // Refreshes are held off during the load. The view-changed notice is posted, not sent, and
    // only while notices are on.
    LockRefresh();
    BeginWaitCursor();
    const int result = map->LoadGeoset(path, keepView);
    if (notify)
        PostMessage(owner, WM_MAPCTRL_VIEWCHANGED, 0, 0);
    EndWaitCursor();
    FocusWindow();
    UnlockRefresh();
    return result;
}

int CMapControl::OpenGeoset(const char* path)
{
    return static_cast<MapControl*>(this)->LoadGeoset(path, 0);
}

int CMapControl::SaveGeoset(const char* path)
{
    BeginWaitCursor();
    const int result = map->SaveGeoset(path);
    EndWaitCursor();
    FocusWindow();
    return result;
}

CGisLayers* CMapControl::GetLayers()
{
    return map->GetLayers();
}

void CMapControl::ScreenToMap(int x, int y, double* out)
{
    MapLock lock(map);
    map->ScreenToMap(x, y, out);
}

int CMapControl::GetWindowWidth()
{
    return map->GetWindowWidth();
}

int CMapControl::GetWindowHeight()
{
    return map->GetWindowHeight();
}

COLORREF CMapControl::GetBackColor()
{
    return map->GetBackColor();
}

void CMapControl::SetViewWidth(double width)
{
    LockedRedrawNotify([&] { map->SetViewWidth(width); });
}

double CMapControl::GetViewWidth()
{
    return map->GetViewWidth();
}

CGeoPoint CMapControl::GetCenter()
{
    CGeoPoint p;
    map->GetCenter(&p);
    return p;
}

void CMapControl::SetCenter(double x, double y)
{
    LockedRedrawNotify([&] { map->SetCenter(x, y); });
}

void CMapControl::SetView(double width, double cx, double cy)
{
    LockedRedrawNotify([&] { map->SetView(width, cx, cy); });
}

void CMapControl::RestoreView(double width, double cx, double cy)
{
    LockedRedrawNotify([&] { map->RestoreView(width, cx, cy); });
}

const char* CMapControl::GetUnopenedLayerFile(int index)
{
    return map->GetUnopenedLayerFile(index);
}

const char* CMapControl::GetUnopenedLayerName(int index)
{
    return map->GetUnopenedLayerName(index);
}

CGisLayer* CMapControl::GetEditLayer()
{
    return map->GetEditLayer();
}

void CMapControl::ShowScaleBar(int flag)
{
    map->ShowScaleBar(flag);
}

CGisSelection* CMapControl::GetSelection()
{
    return map->GetSelection();
}

CGeoTools* CMapControl::GetGeometryTools()
{
    return map->GetGeometryTools();
}

void CMapControl::ZoomToSelection()
{
    LockedRedrawNotify([&] {
        map->ZoomToSelection();
        // Handles are rebuilt for the new view before the refresh, inside the same lock.
        BuildVertexHandles();
    });
}

void CMapControl::SetTitle(const char* text, const CTextStyle* style)
{
    map->SetTitle(text, style);
}

void CMapControl::ShowTitle(int flag)
{
    map->ShowTitle(flag);
}

bool CMapControl::IsTitleShown()
{
    return map->IsTitleShown() != 0;
}

CLayerStyle* CMapControl::GetDefaultStyle()
{
    return map->GetDefaultStyle();
}

int CMapControl::GetVersion()
{
    return map->GetVersion();
}

void CMapControl::SetScale(int scale)
{
    // A zero scale, or no window, leaves the view as it is.
    if (scale == 0 || !window)
        return;
    HDC dc = GetDC(window->Hwnd());
    if (!dc)
        return;
    const double pixelCm = PixelWidthCm(dc);
    if (pixelCm <= 0.0) {
        ReleaseDC(window->Hwnd(), dc);
        return;
    }
    {
        MapLock lock(map);
        const double windowCm = map->GetWindowWidth() * pixelCm;
        // The view width is scale times the window's width in cm, divided by 100. At 96 dpi an 800
        // pixel window is about 21.17 cm, so scale 10000 gives about 2116.7.
        map->SetViewWidth(scale * windowCm / 100.0);
        ReleaseDC(window->Hwnd(), dc);
        DoRefresh();
    }
    NotifyViewChanged();
}

int CMapControl::GetScale()
{
    if (!window)
        return 0;
    HDC dc = GetDC(window->Hwnd());
    if (!dc)
        return 0;
    const double pixelCm = PixelWidthCm(dc);
    ReleaseDC(window->Hwnd(), dc);
    const int width = map->GetWindowWidth();
    // Without a window width or screen metrics there is no scale to tell.
    if (pixelCm <= 0.0 || width <= 0)
        return 0;
    // The inverse of SetScale, with 0.5 added to round: width 2116.7 at 800 pixels and 96 dpi
    // gives 10000.
    const double scale = map->GetViewWidth() * 100.0 / (width * pixelCm) + 0.5;
    // Non-finite or out-of-int results answer 0 rather than being cast.
    if (!std::isfinite(scale) || scale >= 2147483647.0 || scale <= -2147483648.0)
        return 0;
    return static_cast<int>(scale);
}

bool CMapControl::LoadSld(const char* path)
{
    return map->LoadSld(path);
}

void CMapControl::ClearSld()
{
    map->ClearSld();
}

void CMapControl::SetBackColor(COLORREF colour)
{
    map->SetBackColor(colour);
}

void CMapControl::SetAreaUnit(int unit)
{
    map->SetAreaUnit(unit);
}

int CMapControl::GetAreaUnit()
{
    return map->GetAreaUnit();
}

void CMapControl::SetDistanceUnit(int unit)
{
    map->SetDistanceUnit(unit);
}

int CMapControl::GetDistanceUnit()
{
    return map->GetDistanceUnit();
}

int CMapControl::UnitFromName(const char* name)
{
    return map->UnitFromName(name);
}

bool CMapControl::UnitName(int unit, char* out)
{
    return map->UnitName(unit, out);
}

bool CMapControl::HasLayer(const char* name)
{
    return map->HasLayer(name);
}

double CMapControl::GetExtentHeight()
{
    return map->GetExtentHeight();
}

double CMapControl::GetExtentWidth()
{
    return map->GetExtentWidth();
}

void CMapControl::MapToScreen(double x, double y, int* out)
{
    MapLock lock(map);
    map->MapToScreen(x, y, out);
}

HWND CMapControl::GetHwnd()
{
    return window ? hwnd : nullptr;
}

void CMapControl::EnableSnapBuffer(int flag)
{
    // The snap marker is reset whichever way the buffer is switched.
    snapMarker = POINT{0, 0};
    snapShown = 0;
    map->EnableSnapBuffer(flag);
}

bool CMapControl::IsSnapBufferOn()
{
    return map->IsSnapBufferOn() != 0;
}

bool CMapControl::SetProjection(const char* srs)
{
    return map->SetProjection(srs);
}

const char* CMapControl::GetProjection()
{
    return map->GetProjection();
}

void CMapControl::SetSelectionStyle(const CLayerStyle* style)
{
    map->SetSelectionStyle(style);
}

CLayerStyle* CMapControl::GetSelectionStyle()
{
    return map->GetSelectionStyle();
}

void CMapControl::SetDefaultStyle(const CLayerStyle* style)
{
    map->SetDefaultStyle(style);
}

void CMapControl::EnableDrawing(int flag)
{
    // The same flag gates the view-changed notices, so turning drawing off also silences them.
    notify = flag;
    map->EnableDrawing(flag);
}

int CMapControl::TransformCoords(double* xy, int count, const char* target, const char* source)
{
    if (!map)
        return 0;
    // Without a map the answer is 0; otherwise the map's result becomes 1 or 0.
    return map->TransformCoords(xy, count, target, source) ? 1 : 0;
}

CGisSelection* CMapControl::GetWorkSelection()
{
    return map->GetWorkSelection();
}

// ---- owner notices ----

LRESULT CMapControl::SendOwner(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Sent synchronously; the owner's answer is returned. A nonzero answer to WM_MAPCTRL_TOOLDONE
    // is the veto the pan and zoom tools check.
    return SendMessage(owner, message, wParam, lParam);
}

void CMapControl::NotifyViewChanged()
{
    if (notify)
        SendOwner(WM_MAPCTRL_VIEWCHANGED, 0, 0);
}

void CMapControl::FocusWindow()
{
    if (window)
        SetFocus(window->Hwnd());
}
