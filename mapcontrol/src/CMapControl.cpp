/*
 * Sets up and tears down the map control. Init loads the lumbra and quintrel libraries through
 * global loaders, so only the first control in the process loads them. It then gives the owner
 * window to the libraries, gets a map object from lumbra and creates the map window with a back
 * pointer to this control. The destructor works in reverse: it detaches and deletes the window
 * first, then frees the preview objects, the vertex outline and the map. The map and window exist
 * only once Init has succeeded, and Destroy deletes the object, so the caller must drop its
 * pointer afterwards.
 */
#include "CMapControl.h"

#include <QApplication>
#include <QPalette>

#include <cstdlib>
#include <new>

#include "Cursors.h"
#include "Exports.h"
#include "GisMap.h"
#include "CMapWindow.h"
#include "Module.h"
#include "RasterSource.h"
#include "platform/module.h"
#include "platform/qt/DeviceContext.h"
#include "platform/qt/Window.h"

namespace {

// The face colour of buttons and dialogs, the background of the style previews.
COLORREF ButtonFaceColour()
{
    // qobject_cast gives null when the running application is only a QCoreApplication or none; the
    // fixed light grey is used then.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        const QColor c = app->palette().color(QPalette::Button);
        return RGB(c.red(), c.green(), c.blue());
    }
    return RGB(240, 240, 240);
}

}  // namespace

CMapControl::CMapControl(int debugFlag) : debug(debugFlag)
{
    // The preview background is a solid fill of the button face colour with a black (COLORREF 0)
    // solid outline two units wide.
    previewBackground.fillColour = ButtonFaceColour();
    previewBackground.hatch = HATCH_SOLID;
    previewBackground.outlinePen.colour = 0;
    previewBackground.outlinePen.width = 2;
    previewBackground.outlinePen.style = PEN_SOLID;
}

CMapControl::~CMapControl()
{
    // The window's device context is released while the window still exists.
    if (window) {
        if (windowDC)
            ReleaseDC(hwnd, windowDC);
        windowDC = nullptr;
        // WindowProc checks control for null, so detaching here keeps messages sent while the
        // window is destroyed away from this half-destroyed control.
        window->control = nullptr;
        delete window;  // destroys the window and its handle
        window = nullptr;
    }
    delete previewProxy;
    previewProxy = nullptr;
    FreeVertexOutline();
    // The map is freed through the export of the same library that created it in Init; the proxy
    // member is destroyed after this body.
    if (previewRaster)
        CallExport(&g_quintrelLoader, EXPORT_FREE_QUINTREL, previewRaster);
    previewRaster = nullptr;
    if (map)
        CallExport(&g_lumbraLoader, EXPORT_FREE_GIS_MAP, map);
    map = nullptr;
    // The embedded proxy releases its canvas and frees its engine as it goes.
}

void CMapControl::Destroy()
{
    // The object must be heap-allocated, and no member may be touched after this line.
    delete this;
}

void CMapControl::SetDebug(int flag)
{
    debug = flag;
    proxy.SetDebug(flag);
    if (map)
        map->EnableDebug(flag);
}

void CMapControl::FreeVertexOutline()
{
    if (!vertexOutline)
        return;
    // The point and part-count arrays are released with free and the record with delete, so they
    // must be allocated that way.
    std::free(vertexOutline->points);
    std::free(vertexOutline->partCounts);
    delete vertexOutline;
    vertexOutline = nullptr;
}

bool CMapControl::Init(HWND ownerWnd, UINT ctrlId)
{
    g_logger.SetOwnerWnd(ownerWnd);

    const std::string lumbra = ModuleLibraryPath(LIB_LUMBRA);
    // A second control finds the library already loaded and skips loading; on failure the error is
    // logged, shown in a box and Init returns false with nothing created.
    if (!g_lumbraLoader.IsLoaded()) {
        if (!g_lumbraLoader.Load(lumbra.c_str())) {
            ErrorCode(&g_logger);
            WriteLog(&g_logger, "%s", LastLoadError().c_str());
            ErrorBox(&g_logger, "%s laadimine ei õnnestunud", lumbra.c_str());
            return false;
        }
        WriteDebugLog(&g_logger, "Load %s OK", lumbra.c_str());
    }
    const std::string quintrel = ModuleLibraryPath(LIB_QUINTREL);
    if (!g_quintrelLoader.IsLoaded()) {
        if (!g_quintrelLoader.Load(quintrel.c_str())) {
            ErrorCode(&g_logger);
            WriteLog(&g_logger, "%s", LastLoadError().c_str());
            ErrorBox(&g_logger, "%s laadimine ei õnnestunud", LibraryFile(LIB_QUINTREL).c_str());
            return false;
        }
        WriteDebugLog(&g_logger, "Load %s OK", quintrel.c_str());
    }

    // pentrel is optional and is told of the owner only when something else has already loaded it.
    CallExport(&g_lumbraLoader, EXPORT_SET_OWNER_WND, ownerWnd);
    if (g_pentrelLoader.IsLoaded())
        CallExport(&g_pentrelLoader, EXPORT_SET_OWNER_WND, ownerWnd);

    // The generic export result is reinterpreted as the map; null means creation failed.
    map = reinterpret_cast<GisMap*>(CallExport(&g_lumbraLoader, EXPORT_CREATE_GIS_MAP, debug));
    if (!map) {
        MessBox(&g_logger, "Kaardiobjekti tegemine ei õnnestunud");
        return false;
    }
    map->ownerWnd = ownerWnd;  // the map tells this window of mode changes
    owner = ownerWnd;

    // If the window cannot be made from here on, the map already created is left for the
    // destructor to free.
    if (!CMapWindow::CanCreate()) {
        MessBox(&g_logger, "Map window creation failed!");
        return false;
    }
    RegisterMapCursors();
    // With nothrow, a failed allocation returns false instead of throwing.
    window = new (std::nothrow) CMapWindow(WidgetFromHwnd(ownerWnd));
    if (!window)
        return false;
    // This must be set before Create, because Create sends WM_CREATE, which WindowProc forwards
    // only when control is set.
    window->control = this;
    if (window->Create(ownerWnd, ctrlId)) {
        hwnd = window->Hwnd();
        return true;
    }
    // The window is detached before deletion so that its teardown does not reach this control.
    window->control = nullptr;
    delete window;
    window = nullptr;
    MessBox(&g_logger, "Map window creation failed!");
    return false;
}
