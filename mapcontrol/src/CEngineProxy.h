// CEngineProxy: the drawing-engine interface that the map draws through. It binds the drawing
// engine library at its first use, creates the real engine there, forwards the drawing calls
// to it, and shows the engine's picture in a device context: the window's own image for the map
// window, where only the changed rectangle is repainted.
#pragma once

#include <cstdint>

#include "RenderEngine.h"
#include "platform/wintypes.h"

class CEngineProxy final : public RenderEngine {
public:
    CEngineProxy() = default;
    ~CEngineProxy();
    CEngineProxy(const CEngineProxy&) = delete;
    CEngineProxy& operator=(const CEngineProxy&) = delete;

    // ---- RenderEngine, in slot order ----
    void EndDirect() override;
    void BeginDirect() override;
    void BeginOverlay() override;
    void EndOverlay() override;
    void DrawString(int x, int y, const char* text, const CTextStyle* style, int* extents) override;
    void DrawSymbol(int x, int y, const CSymbolStyle* style, int* corners, bool draw) override;
    void FillRect(int x1, int y1, int x2, int y2, const CBrushStyle* brush) override;
    void DrawLine(int x1, int y1, int x2, int y2, const CPenStyle* pen) override;
    void DrawPolylines(const int* points, const int* partCounts, int partCount,
                       const CPenStyle* pen) override;
    void DrawPolyline(const int* points, int count, const CPenStyle* pen) override;
    void FillPolygons(const int* points, const int* partCounts, int partCount,
                      const CBrushStyle* brush) override;
    void FillPolygon(const int* points, int count, const CBrushStyle* brush) override;
    void DrawImage(const uint8_t* planes, int x, int y, int width, int height,
                   const CImageStyle* style) override;
    // 13 SetImgPixel and 15 CreateCanvas keep the interface's empty bodies.
    void MeasureString(int x, int y, const char* text, const CTextStyle* style,
                       int* extents) override;
    void FreeCanvas() override;  // 16: Release
    void Flush() override;       // 17: Paint on the target
    uint32_t* GetPixels() override;
    void SetFontDir(const char* folder) override;
    void SetDpi(int x, int y) override;
    void GetDpi(int* x, int* y) override;
    int GetWidth() override;
    int GetHeight() override;
    int GetFontCount() override;
    CFontInfo GetFontInfo(int index) override;
    void SetDebug(int flag) override;  // 26: kept here, and the library log's debug flag
    void InitSymbols() override;

    // ---- The proxy's own ----
    // Binds the engine when needed and makes a canvas of w x h (both -1: the clip box of dc);
    // 1 when the canvas exists, 0 when the engine refused it. Without an engine the proxy
    // goes on and draws nothing.
    int Init(HDC dc, int width, int height);
    void SetTargetDC(HDC dc) { targetDC = dc; }
    // The whole engine picture at (0, 0) of dc.
    void Paint(HDC dc);
    // The engine picture's rectangle from (srcX, srcY), both ends included, at (left, top) of
    // dc (null: the target).
    void BlitRect(int left, int top, int right, int bottom, int srcX, int srcY, HDC dc);
    // Blitting is on exactly when the value is 1.
    void EnableBlit(int value) { blitEnabled = value == 1 ? 1 : 0; }
    void Release();
    void LoadEngine();
    // A full redraw between these two: the drawing's intermediate Flushes show the picture at
    // most every tenth of a second (each one copies the whole picture); the end shows the last
    // picture when a Flush was left out.
    void BeginDrawing();
    void EndDrawing();

    RenderEngine* Engine() const { return engine; }

    // Fields, in order.
    int32_t debug = 0;
    HDC targetDC = nullptr;
    uint8_t blitEnabled = 1;
    RenderEngine* engine = nullptr;
    // The full redraw under way, and a picture that a Flush did not show yet.
    bool drawing = false;
    bool flushPending = false;
    uint64_t lastShownMs = 0;
};
