// The drawing engine's interface (libPentrel, CreatePentrel). Points are int pixels of the
// canvas, x to the right and y down from the top-left corner; point lists are x, y pairs;
// style records are only read. Every operation has a default body that does nothing and
// returns 0, null or a zeroed record, so that a proxy can leave slots to the defaults.
// No destructor slot: the engine dies through FreePentrel.
#pragma once

#include <cstdint>

#include "FontInfo.h"
#include "LayerStyle.h"

class RenderEngine {
public:
    // 0: leaves direct mode; copies the output buffer over the base buffer
    virtual void EndDirect() { }
    // 1: enters direct mode; copies the base buffer over the output buffer
    virtual void BeginDirect() { }
    // 2: sets the overlay flag, then BeginDirect: what follows stays in the output buffer
    virtual void BeginOverlay() { }
    // 3: leaves overlay and direct mode; copies nothing
    virtual void EndOverlay() { }
    // 4: text anchored at (x, y) by the style's placement; extents (10 ints or null) get the
    // turned text box as a closed ring of 5 points
    virtual void DrawString(int /*x*/, int /*y*/, const char* /*text*/, const CTextStyle* /*style*/,
                            int* /*extents*/)
    {
    }
    // 5: symbol centred on (x, y); corners (8 ints or null) get the turned box left-bottom,
    // left-top, right-top, right-bottom; draw false computes the corners only
    virtual void DrawSymbol(int /*x*/, int /*y*/, const CSymbolStyle* /*style*/, int* /*corners*/,
                            bool /*draw*/)
    {
    }
    // 6: the rectangle of two corners as a closed ring, filled and outlined by the brush
    virtual void FillRect(int /*x1*/, int /*y1*/, int /*x2*/, int /*y2*/,
                          const CBrushStyle* /*brush*/)
    {
    }
    // 7: one segment
    virtual void DrawLine(int /*x1*/, int /*y1*/, int /*x2*/, int /*y2*/, const CPenStyle* /*pen*/)
    {
    }
    // 8: each part stroked as one polyline
    virtual void DrawPolylines(const int* /*points*/, const int* /*partCounts*/, int /*partCount*/,
                               const CPenStyle* /*pen*/)
    {
    }
    // 9: one polyline of count points
    virtual void DrawPolyline(const int* /*points*/, int /*count*/, const CPenStyle* /*pen*/) { }
    // 10: all rings filled together by the even-odd rule, then outlined when the brush asks
    virtual void FillPolygons(const int* /*points*/, const int* /*partCounts*/, int /*partCount*/,
                              const CBrushStyle* /*brush*/)
    {
    }
    // 11: the same for one ring
    virtual void FillPolygon(const int* /*points*/, int /*count*/, const CBrushStyle* /*brush*/) { }
    // 12: blends four byte planes (red, green, blue, opacity; width x height each) into the
    // output buffer at (x, y) as the raster driver's GetViewImage gave them
    virtual void DrawImage(const uint8_t* /*planes*/, int /*x*/, int /*y*/, int /*width*/,
                           int /*height*/, const CImageStyle* /*style*/)
    {
    }
    // 13: blends one 0xTTRRGGBB pixel
    virtual void SetImgPixel(int /*x*/, int /*y*/, uint32_t /*pixel*/) { }
    // 14: the box DrawString would report, without drawing; nothing when extents is null
    virtual void MeasureString(int /*x*/, int /*y*/, const char* /*text*/,
                               const CTextStyle* /*style*/, int* /*extents*/)
    {
    }
    // 15: allocates both buffers and the pixel queue; 1 on success, 0 on failure
    virtual int CreateCanvas(int /*width*/, int /*height*/) { return 0; }
    // 16: frees the queue and both buffers
    virtual void FreeCanvas() { }
    // 17: shows what is drawn so far (the map control's proxy copies it to its window)
    virtual void Flush() { }
    // 18: the output buffer, width x height pixels 0xTTRRGGBB, rows bottom-up
    virtual uint32_t* GetPixels() { return nullptr; }
    // 19: scans folder, then the engine's own folder, for fonts
    virtual void SetFontDir(const char* /*folder*/) { }
    // 20: resolution used for text sizes
    virtual void SetDpi(int /*x*/, int /*y*/) { }
    // 21: either pointer may be null
    virtual void GetDpi(int* /*x*/, int* /*y*/) { }
    virtual int GetWidth() { return 0; }      // 22: canvas width
    virtual int GetHeight() { return 0; }     // 23: canvas height
    virtual int GetFontCount() { return 0; }  // 24: fonts found by SetFontDir
    // 25: the font at index in scan order; zeros outside 0 .. count - 1
    virtual CFontInfo GetFontInfo(int /*index*/) { return CFontInfo{}; }
    // 26: debug flag (kept by the map control's proxy for its own log)
    virtual void SetDebug(int /*flag*/) { }
    // 27: creates the raster driver object and loads the custom symbol images
    virtual void InitSymbols() { }

protected:
    ~RenderEngine() = default;
};

constexpr int RENDER_ENGINE_SLOTS = 28;
