// The raster style preview: a window of the raster file at a zoom and scroll position, or a
// test pattern when there is no file; and the colour of one of the previewed raster's pixels.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "CMapControl.h"
#include "Exports.h"
#include "Module.h"
#include "RasterSource.h"
#include "StylePreviews.h"
#include "platform/qt/Cursors.h"

namespace {

constexpr COLORREF kTestColours[4] = {0xFFFFFF, 0xC2C2C2, 0x868686, 0x000000};

// Four grey steps in cells of a fifth of the shorter side; cells of the key colour are left
// out when the style keys it. A canvas under 5 pixels has no cells and shows no pattern.
void DrawTestPattern(CEngineProxy* proxy, const CBrushStyle& background, const CImageStyle& style,
                     int w, int h)
{
    const int s = std::min(w / 5, h / 5);
    if (s <= 0)
        return;
    CBrushStyle brush = background;
    brush.transparency = style.transparency;
    for (int i = 0; i <= h / s; ++i) {
        for (int j = 0; j <= w / s; ++j) {
            const COLORREF colour = kTestColours[(i + j) % 4];
            if (style.colourKey && colour == style.keyColour)
                continue;
            brush.fillColour = colour;
            proxy->FillRect(j * s, i * s, j * s + s, i * s + s, &brush);
        }
    }
}

// The preview source open on the file; true when it is, and *opened when it was opened now.
bool OpenPreviewRaster(CMapControl* c, const char* file, bool* opened)
{
    *opened = false;
    if (!c->previewRaster)
        c->previewRaster =
            reinterpret_cast<RasterSource*>(CallExport(&g_quintrelLoader, EXPORT_CREATE_QUINTREL));
    RasterSource* source = c->previewRaster;
    if (!source)
        return false;
    const char* name = source->GetName();
    if (name && *name && std::strcmp(name, file) != 0) {
        source->Close();
        name = source->GetName();
    }
    if (name && *name)
        return true;
    if (!source->Open(file))
        return false;
    *opened = true;
    return true;
}

}  // namespace

void CMapControl::DrawRasterPreview(const CImageStyle* style, HDC dc, int left, int top, int right,
                                    int bottom, int scrollX, int scrollY, const char* file,
                                    int zoomPercent, int* out)
{
    CEngineProxy* preview = PreviewProxyOf(this);
    if (!preview || !style)
        return;
    if (out)
        out[0] = out[1] = 0;
    BeginWaitCursor();
    const int w = std::abs(right - left);
    const int h = std::abs(bottom - top);
    bool opened = false;
    const bool shown = file && *file && OpenPreviewRaster(this, file, &opened);
    if (shown) {
        const CGeoRect extent = previewRaster->GetExtent();
        const auto zoom = static_cast<unsigned>(zoomPercent);
        const auto imageW = static_cast<unsigned>(previewRaster->GetImageWidth());
        const auto imageH = static_cast<unsigned>(previewRaster->GetImageHeight());
        const int zw = static_cast<int>(imageW * zoom / 100u);
        const int zh = static_cast<int>(imageH * zoom / 100u);
        if (out) {
            out[0] = zw;
            out[1] = zh;
        }
        const CGeoRect win = GetRasterPreviewWindow(extent, zw, zh, scrollX, scrollY, w, h);
        if (opened || zoomPercent != lastPreviewZoom || scrollX != previewScrollX ||
            scrollY != previewScrollY) {
            previewRaster->SetImageExtent(win[0], win[3], win[2], win[1], w, h);
            lastPreviewZoom = zoomPercent;
            previewScrollX = scrollX;
            previewScrollY = scrollY;
        }
    }
    if (!preview->Init(dc, w, h)) {
        EndWaitCursor();
        return;
    }
    preview->FillRect(0, 0, w, h, &previewBackground);
    uint8_t* planes = nullptr;
    int x = 0, y = 0, iw = 0, ih = 0;
    if (shown && previewRaster->GetViewImage(&planes, &x, &y, &iw, &ih) && planes)
        preview->DrawImage(planes, x, y, iw, ih, style);
    else if (!shown)
        DrawTestPattern(preview, previewBackground, *style, w, h);
    preview->BlitRect(left, top, right, bottom, 0, 0, dc);
    EndWaitCursor();
}

COLORREF CMapControl::GetRasterPixel(int x, int y)
{
    // The raster driver answers 0 for a pixel outside its image.
    return previewRaster ? previewRaster->GetPixelColor(x, y) : 0;
}
