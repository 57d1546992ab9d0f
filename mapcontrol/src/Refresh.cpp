// The full redraw: the map draws the whole picture through the engine proxy, whose Flush
// shows it in the map window.
#include "GisMap.h"
#include "CMapControl.h"
#include "MapMessages.h"
#include "CMapWindow.h"
#include "Module.h"
#include "platform/clock.h"
#include "platform/qt/Cursors.h"
#include "platform/qt/DeviceContext.h"

int CMapControl::DoRefresh()
{
    if (!window || !hwnd)
        return 0;
    // The window DC is fetched once and kept in windowDC for later refreshes.
    if (!windowDC) {
        windowDC = GetDC(hwnd);
        if (!windowDC) {
            MessBox(&g_logger, "DC error");
            return 0;
        }
    }
    BeginWaitCursor();
    LockRefresh();
    const double start = MonotonicSeconds();

    // The proxy is re-initialised only after a resize, and only once the window is at least 2x2. A
    // smaller window leaves sizeChanged set and the proxy as it was.
    if (sizeChanged) {
        const int w = map->GetWindowWidth();
        const int h = map->GetWindowHeight();
        if (w > 1 && h > 1) {
            if (!proxy.Init(windowDC, w, h)) {
                EndWaitCursor();
                UnlockRefresh();
                return 0;
            }
            WriteDebugLog(&g_logger, "engine.Init OK");
            sizeChanged = 0;
        }
    } else {
        proxy.SetTargetDC(windowDC);
    }

    map->SetPentrel(&proxy);
    WriteDebugLog(&g_logger, "DrawMap ...");
    ++drawDepth;
    proxy.BeginDrawing();
    const int elements = map->DrawMap(1);
    proxy.EndDrawing();
    --drawDepth;
    WriteDebugLog(&g_logger, "        ... OK");
    WriteDebugLog(&g_logger, "Refresh time %.2f sec; elements %d", MonotonicSeconds() - start,
                  elements);

    EndWaitCursor();
    // Posted, so the owner handles the redrawn notice after the refresh returns.
    PostMessage(owner, WM_MAPCTRL_REDRAWN, 0, 0);
    UnlockRefresh();
    return elements;
}
