// Map images and printing. An export draws the window's view, or a view given, exactly into an
// engine of its own at the requested size and writes it through the raster driver; the window's
// image, view and size stay as they were. Printing exports a temporary bitmap at two thirds of the
// printer's resolution and stretches it onto the page.
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "CMapControl.h"
#include "CPageWriter.h"
#include "Exports.h"
#include "GisMap.h"
#include "Module.h"
#include "RasterSource.h"
#include "platform/qt/Cursors.h"
#include "platform/qt/DeviceContext.h"

namespace {

// The raster driver's object for one export, freed through its library.
struct RasterObject {
    RasterSource* source = nullptr;
    RasterObject()
        : source(reinterpret_cast<RasterSource*>(
              CallExport(&g_quintrelLoader, EXPORT_CREATE_QUINTREL)))
    {
    }
    ~RasterObject()
    {
        if (source)
            CallExport(&g_quintrelLoader, EXPORT_FREE_QUINTREL, source);
    }
    RasterObject(const RasterObject&) = delete;
    RasterObject& operator=(const RasterObject&) = delete;
};

// A device context of the window for the export's time, when the control has none yet.
struct WindowContext {
    HWND hwnd;
    HDC dc;
    bool own;
    WindowContext(HWND h, HDC kept) : hwnd(h), dc(kept), own(kept == nullptr)
    {
        if (own)
            dc = GetDC(hwnd);
    }
    ~WindowContext()
    {
        if (own && dc)
            ReleaseDC(hwnd, dc);
    }
    WindowContext(const WindowContext&) = delete;
    WindowContext& operator=(const WindowContext&) = delete;
};

// A new file "printMap-XXXXXX.bmp" of the user's temporary folder, made only for this job so
// that no other user's file of a known name is overwritten or read; empty when none was made.
std::string MakePrintFile()
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error)
        folder = "/tmp";
    std::string name = (folder / "printMap-XXXXXX.bmp").string();
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0)
        return std::string();
    ::close(fd);
    return name;
}

}  // namespace

int CMapControl::ExportMap(const char* file, int width, int height, int dpiX, int dpiY, int option)
{
    return ExportAndTell(file, width, height, dpiX, dpiY, option, nullptr);
}

int CMapControl::ExportMapView(const char* file, int width, int height, int dpiX, int dpiY,
                               int option, double viewWidth, double cx, double cy)
{
    const ExportedView view{viewWidth, cx, cy};
    return ExportAndTell(file, width, height, dpiX, dpiY, option, &view);
}

int CMapControl::ExportAndTell(const char* file, int width, int height, int dpiX, int dpiY,
                               int option, const ExportedView* view)
{
    // The writer's reason is handed on in errno once everything of the export is undone.
    int reason = 0;
    const int result = ExportMapImage(file, width, height, dpiX, dpiY, option, view, &reason);
    if (result != 1)
        errno = reason;
    return result;
}

int CMapControl::ExportMapImage(const char* file, int width, int height, int dpiX, int dpiY,
                                int option, const ExportedView* view, int* reason)
{
    RasterObject raster;
    if (!raster.source || !map)
        return 0;
    WindowContext screen(hwnd, windowDC);
    if (dpiX == 0 || dpiY == 0) {
        dpiX = GetDeviceCaps(screen.dc, LOGPIXELSX);
        dpiY = GetDeviceCaps(screen.dc, LOGPIXELSY);
    }

    MapLock lock(map);
    const int windowWidth = map->GetWindowWidth();
    const int windowHeight = map->GetWindowHeight();
    CGeoRect windowView;
    map->GetViewExtent(&windowView);
    // The image shows the view exactly as given (the window's own: its width in map units and
    // its centre), its height by the image's aspect; the map's limits, which keep the window's
    // view near the data, would move it off the place its registration file names.
    ExportedView shown{std::fabs(windowView[2] - windowView[0]),
                       (windowView[0] + windowView[2]) / 2, (windowView[1] + windowView[3]) / 2};
    if (view)
        shown = *view;
    if (!(shown.width > 0) || !std::isfinite(shown.width) || !std::isfinite(shown.cx) ||
        !std::isfinite(shown.cy)) {
        WriteLog(&g_logger, "ExportMap: no view to draw for %s", file ? file : "(null)");
        return 0;
    }
    const double shownHeight = width > 0 ? shown.width * height / width : 0.0;
    CGeoRect exported;
    exported.Set(shown.cx - shown.width / 2, shown.cy - shownHeight / 2, shown.cx + shown.width / 2,
                 shown.cy + shownHeight / 2);

    proxy.EnableBlit(0);
    auto exportProxy = std::make_unique<CEngineProxy>();
    if (!exportProxy->Init(screen.dc, width, height)) {
        WriteLog(&g_logger, "ExportMap: Engine Init failed!");
        proxy.EnableBlit(1);
        return 0;
    }
    exportProxy->SetDpi(dpiX, dpiY);
    exportProxy->EnableBlit(0);
    // A view the map refuses (one without width or height at its place) left the window's as it
    // is: nothing is drawn, as the window's view is not the one asked for.
    if (!map->SetWindowView(width, height, &exported)) {
        WriteLog(&g_logger, "ExportMap: the map takes no view %.17g wide about %.17g, %.17g for %s",
                 shown.width, shown.cx, shown.cy, file ? file : "(null)");
        proxy.EnableBlit(1);
        return 0;
    }
    map->SetPentrel(exportProxy.get());
    map->DrawMap(1);

    // The window's size and view come back exactly as they were: the map held them, so it takes
    // them back.
    map->SetPentrel(&proxy);
    if (!map->SetWindowView(windowWidth, windowHeight, &windowView))
        WriteLog(&g_logger, "ExportMap: the window's view could not be put back after %s",
                 file ? file : "(null)");
    proxy.EnableBlit(1);

    const uint32_t* pixels = exportProxy->GetPixels();
    int result = 0;
    if (!pixels)
        WriteLog(&g_logger, "ExportMap: no picture for %s", file ? file : "(null)");
    else
        result = raster.source->SaveImage(file, width, height, pixels, option);
    if (pixels && result != 1)
        *reason = errno;
    if (pixels && result == 0)
        WriteLog(&g_logger, "ExportMap: CreateRaster %s failed!", file ? file : "(null)");
    return result;
}

int CMapControl::PrintMap(HDC printer, int left, int top, int right, int bottom, int option)
{
    if (!printer)
        return 0;
    BeginWaitCursor();
    const PrintLayout layout =
        ComputePrintLayout(GetDeviceCaps(printer, HORZRES), GetDeviceCaps(printer, HORZSIZE),
                           GetDeviceCaps(printer, VERTRES), GetDeviceCaps(printer, VERTSIZE),
                           GetDeviceCaps(printer, LOGPIXELSX), GetDeviceCaps(printer, LOGPIXELSY),
                           left, top, right, bottom);
    const std::string file = MakePrintFile();
    // A map that could not be exported is not printed: an empty page is no success.
    if (file.empty() || ExportMap(file.c_str(), layout.bitmapWidth, layout.bitmapHeight,
                                  layout.dpiX, layout.dpiY, option) != 1) {
        WriteLog(&g_logger, "PrintMap: the map image could not be made, nothing printed");
        if (!file.empty())
            ::unlink(file.c_str());
        EndWaitCursor();
        return 0;
    }
    DOCINFO info{static_cast<int>(sizeof(DOCINFO)), "", nullptr, nullptr, 0};
    int printed = 0;
    if (StartDoc(printer, &info) > 0) {
        StartPage(printer);
        {
            CPageWriter writer(
                RECT{0, 0, GetDeviceCaps(printer, HORZRES), GetDeviceCaps(printer, VERTRES)},
                printer);
            writer.DrawBitmapFile(top / 10.0 / 2.54, left / 10.0 / 2.54, bottom / 10.0 / 2.54,
                                  right / 10.0 / 2.54, file.c_str());
        }
        EndPage(printer);
        printed = EndDoc(printer) > 0 ? 1 : 0;
    } else {
        WriteLog(&g_logger, "PrintMap: the print job could not be started");
    }
    ::unlink(file.c_str());
    EndWaitCursor();
    return printed;
}
