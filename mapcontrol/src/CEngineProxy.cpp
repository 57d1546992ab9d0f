/*
 * Wraps the engine that the pentrel library creates: g_pentrelLoader loads the library once, the
 * create export makes the engine and the free export releases it on destruction. Every forwarded
 * call is dropped while no engine exists, and queries then answer 0, null or a zeroed record. Init
 * comes first: it frees the canvas or loads the engine, makes the canvas and records targetDC,
 * which Flush and EndDrawing paint to and BlitRect falls back on. Between BeginDrawing and
 * EndDrawing, the clock fields throttle Flush.
 */
#include "CEngineProxy.h"

#include <cstdlib>

#include "Exports.h"
#include "Module.h"
#include "platform/clock.h"
#include "platform/qt/DeviceContext.h"

namespace {
// Where the system keeps its fonts; the engine adds its own folders to it.
constexpr const char* kSystemFontFolder = "/usr/share/fonts";
// The least time between two pictures shown while a full redraw runs: a tenth of a second
// shows a long drawing grow, and a short one copies its picture only once.
constexpr uint64_t kProgressIntervalMs = 100;
}  // namespace

// The canvas is freed before the engine goes back to the library's free export.
CEngineProxy::~CEngineProxy()
{
    Release();
    if (engine)
        CallExport(&g_pentrelLoader, EXPORT_FREE_PENTREL, engine);
    engine = nullptr;
}

void CEngineProxy::LoadEngine()
{
    // A failed load shows error boxes and turns blitting off; engine stays null, so every later
    // call does nothing.
    if (!g_pentrelLoader.IsLoaded()) {
        const std::string path = ModuleLibraryPath(LIB_PENTREL);
        if (!g_pentrelLoader.Load(path.c_str())) {
            ErrorCodeBox();
            ErrorBox(&g_logger, "%s laadimine ei õnnestunud", LibraryFile(LIB_PENTREL).c_str());
            blitEnabled = 0;
            return;
        }
        WriteDebugLog(&g_logger, "Load %s OK", path.c_str());
    }
    // A later call keeps the existing engine.
    if (engine)
        return;
    engine =
        reinterpret_cast<RenderEngine*>(CallExport(&g_pentrelLoader, EXPORT_CREATE_PENTREL, debug));
    if (!engine) {
        ErrorBox(&g_logger, "CreatePentrel ei õnnestunud");
        return;
    }
    WriteDebugLog(&g_logger, "Create Pentrel OK");
    // The font folder and symbols are set once, right after creation.
    engine->SetFontDir(kSystemFontFolder);
    engine->InitSymbols();
}

int CEngineProxy::Init(HDC dc, int width, int height)
{
    // A second Init frees the existing engine's old canvas and target instead of creating another
    // engine.
    if (engine)
        Release();
    else
        LoadEngine();
    targetDC = dc;
    // Both -1 takes the clip box: (0,0)-(640,480) gives 640 x 480, and abs copes with reversed
    // corners.
    if (width == -1 && height == -1) {
        RECT box{0, 0, 0, 0};
        GetClipBox(dc, &box);
        width = std::abs(box.left - box.right);
        height = std::abs(box.top - box.bottom);
    }
    // A refused canvas gives 0 with targetDC already set; with no engine the answer is still 1.
    if (engine && !engine->CreateCanvas(width, height))
        return 0;
    // The engine's pixels reach the device context directly: the map window's device context
    // writes into the window's own image, so no buffer of our own stands in between.
    if (engine)
        engine->SetDpi(GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY));
    return 1;
}

void CEngineProxy::Paint(HDC dc)
{
    if (!blitEnabled || !engine)
        return;
    uint32_t* pixels = engine->GetPixels();
    const int w = engine->GetWidth();
    const int h = engine->GetHeight();
    if (!pixels || !dc)
        return;
    // Source and destination sizes match, so the whole picture is copied from (0, 0) unscaled.
    DrawPixels(dc, 0, 0, w, h, pixels, w, h, 0, 0);
}

void CEngineProxy::BlitRect(int left, int top, int right, int bottom, int srcX, int srcY, HDC dc)
{
    if (!blitEnabled || !engine)
        return;
    uint32_t* pixels = engine->GetPixels();
    if (!pixels)
        return;
    HDC target = dc ? dc : targetDC;
    if (!target)
        return;
    // Both ends count: left 10 and right 19 give width 10, and abs allows swapped ends.
    const int w = std::abs(right - left) + 1;
    const int h = std::abs(top - bottom) + 1;
    DrawPixels(target, left, top, w, h, pixels, engine->GetWidth(), engine->GetHeight(), srcX,
               srcY);
}

// Keeps the engine but clears targetDC, so a Flush after this paints nothing until a new target is
// set.
void CEngineProxy::Release()
{
    if (engine)
        engine->FreeCanvas();
    targetDC = nullptr;
}

// ---- forwarded drawing calls ----

void CEngineProxy::EndDirect()
{
    if (engine)
        engine->EndDirect();
}

void CEngineProxy::BeginDirect()
{
    if (engine)
        engine->BeginDirect();
}

void CEngineProxy::BeginOverlay()
{
    if (engine)
        engine->BeginOverlay();
}

void CEngineProxy::EndOverlay()
{
    if (engine)
        engine->EndOverlay();
}

void CEngineProxy::DrawString(int x, int y, const char* text, const CTextStyle* style, int* extents)
{
    if (engine)
        engine->DrawString(x, y, text, style, extents);
}

void CEngineProxy::DrawSymbol(int x, int y, const CSymbolStyle* style, int* corners, bool draw)
{
    if (engine)
        engine->DrawSymbol(x, y, style, corners, draw);
}

void CEngineProxy::FillRect(int x1, int y1, int x2, int y2, const CBrushStyle* brush)
{
    if (engine)
        engine->FillRect(x1, y1, x2, y2, brush);
}

void CEngineProxy::DrawLine(int x1, int y1, int x2, int y2, const CPenStyle* pen)
{
    if (engine)
        engine->DrawLine(x1, y1, x2, y2, pen);
}

void CEngineProxy::DrawPolylines(const int* points, const int* partCounts, int partCount,
                                 const CPenStyle* pen)
{
    if (engine)
        engine->DrawPolylines(points, partCounts, partCount, pen);
}

void CEngineProxy::DrawPolyline(const int* points, int count, const CPenStyle* pen)
{
    if (engine)
        engine->DrawPolyline(points, count, pen);
}

void CEngineProxy::FillPolygons(const int* points, const int* partCounts, int partCount,
                                const CBrushStyle* brush)
{
    if (engine)
        engine->FillPolygons(points, partCounts, partCount, brush);
}

void CEngineProxy::FillPolygon(const int* points, int count, const CBrushStyle* brush)
{
    if (engine)
        engine->FillPolygon(points, count, brush);
}

void CEngineProxy::DrawImage(const uint8_t* planes, int x, int y, int width, int height,
                             const CImageStyle* style)
{
    if (engine)
        engine->DrawImage(planes, x, y, width, height, style);
}

void CEngineProxy::MeasureString(int x, int y, const char* text, const CTextStyle* style,
                                 int* extents)
{
    if (engine)
        engine->MeasureString(x, y, text, style, extents);
}

void CEngineProxy::FreeCanvas()
{
    Release();
}

void CEngineProxy::Flush()
{
    // Within 100 ms of the last shown picture a Flush is only marked pending: shown at 1000, a
    // Flush at 1060 waits and one at 1100 paints and sets lastShownMs to 1100.
    if (drawing) {
        const uint64_t now = MonotonicMilliseconds();
        if (now - lastShownMs < kProgressIntervalMs) {
            flushPending = true;
            return;
        }
        lastShownMs = now;
    }
    // Outside a full redraw every Flush paints at once.
    flushPending = false;
    Paint(targetDC);
}

void CEngineProxy::BeginDrawing()
{
    drawing = true;
    flushPending = false;
    // Starting the interval here also holds back a Flush in the drawing's first tenth of a second.
    lastShownMs = MonotonicMilliseconds();
}

void CEngineProxy::EndDrawing()
{
    drawing = false;
    // Shows the last held-back picture, which would otherwise stay unshown.
    if (flushPending) {
        flushPending = false;
        Paint(targetDC);
    }
}

uint32_t* CEngineProxy::GetPixels()
{
    return engine ? engine->GetPixels() : nullptr;
}

void CEngineProxy::SetFontDir(const char* folder)
{
    if (engine)
        engine->SetFontDir(folder);
}

void CEngineProxy::SetDpi(int x, int y)
{
    if (engine)
        engine->SetDpi(x, y);
}

void CEngineProxy::GetDpi(int* x, int* y)
{
    if (engine)
        engine->GetDpi(x, y);
}

int CEngineProxy::GetWidth()
{
    return engine ? engine->GetWidth() : 0;
}

int CEngineProxy::GetHeight()
{
    return engine ? engine->GetHeight() : 0;
}

int CEngineProxy::GetFontCount()
{
    return engine ? engine->GetFontCount() : 0;
}

CFontInfo CEngineProxy::GetFontInfo(int index)
{
    return engine ? engine->GetFontInfo(index) : CFontInfo{};
}

void CEngineProxy::SetDebug(int flag)
{
    // An engine already made is not told of the new flag; only the next creation in LoadEngine
    // gets it.
    debug = flag;
    g_logger.SetDebug(flag);
}

void CEngineProxy::InitSymbols()
{
    if (engine)
        engine->InitSymbols();
}
