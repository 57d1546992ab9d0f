// The style previews: samples of a symbol, line, area, text or raster style drawn through the
// control's preview proxy into an off-screen canvas and copied into the caller's device context.
#include "StylePreviews.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "CMapControl.h"
#include "Exports.h"
#include "Module.h"
#include "RasterSource.h"
#include "platform/qt/Cursors.h"

namespace {

// Drawn by DrawTextPreview when the caller passes no text.
constexpr const char* kSampleText = "Halvorn";
// Colour of the small square that DrawTextPreview puts on the text's anchor point at the canvas
// centre.
constexpr COLORREF kAnchorColour = 0x0000FE;

// The canvas of a preview rectangle, made on the target; false when nothing can be drawn.
bool BeginPreview(CMapControl* c, HDC dc, int left, int top, int right, int bottom, int* w, int* h)
{
    // A null proxy ends the preview before anything touches the target.
    CEngineProxy* proxy = PreviewProxyOf(c);
    if (!proxy)
        return false;
    *w = std::abs(right - left);
    *h = std::abs(bottom - top);
    if (!proxy->Init(dc, *w, *h))
        return false;
    // The proxy is shared by all previews, so the background fill wipes whatever the previous
    // sample left on the canvas.
    proxy->FillRect(0, 0, *w, *h, &c->previewBackground);
    return true;
}

void EndPreview(CMapControl* c, HDC dc, int left, int top, int right, int bottom)
{
    // Copies the canvas from its origin (0, 0) into the target rectangle. It reads previewProxy
    // directly, so it may only follow a BeginPreview that returned true.
    c->previewProxy->BlitRect(left, top, right, bottom, 0, 0, dc);
}

}  // namespace

CEngineProxy* PreviewProxyOf(CMapControl* control)
{
    // With nothrow, a failed allocation leaves the member null, and the next call tries again.
    if (!control->previewProxy)
        control->previewProxy = new (std::nothrow) CEngineProxy();
    return control->previewProxy;
}

// A zoomed size of 0 (no image, or a zoom of 0) shows the whole extent: nothing to divide by.
CGeoRect CMapControl::GetRasterPreviewWindow(const CGeoRect& extent, int zoomedW, int zoomedH,
                                             int sx, int sy, int w, int h)
{
    // The extent is read as left, top, right, bottom, while Set takes left, bottom, right, top.
    const double left = extent[0], top = extent[1], right = extent[2], bottom = extent[3];
    CGeoRect out;
    out.Set(left, bottom, right, top);
    if (zoomedW <= 0 || zoomedH <= 0 || w <= 0 || h <= 0)
        return out;
    // The zoomed image is scaled up, keeping its aspect ratio, until it covers the window. For
    // example, a 200 x 100 image in a 300 x 150 window gives zh = trunc(300 / 2) = 150 and zw =
    // 300; 150 is not below h, so the second step is skipped.
    double zw = zoomedW, zh = zoomedH;
    if (zw < w) {
        zh = std::trunc(w / (zw / zh));
        zw = w;
    }
    if (zh < h) {
        zw = std::trunc(h * (zw / zh));
        zh = h;
    }
    // Map units per zoomed pixel on each axis.
    const double ux = std::fabs(left - right) / zw;
    const double uy = std::fabs(top - bottom) / zh;
    // sx and sy are the scroll offsets in zoomed pixels. y is subtracted because top is the larger
    // map value and screen y grows downward.
    double x0 = left + sx * ux;
    const double y0 = top - sy * uy;
    double x1 = x0 + w * ux;
    double y1 = y0 - h * uy;
    // A window that runs past the right edge is shifted left and keeps its width. For example, an
    // extent from 0 to 100 with zw = 200 and w = 150 gives ux = 0.5; sx = 100 gives x0 = 50 and x1
    // = 125, which becomes x0 = 25 and x1 = 100. The left and bottom edges are clamped, not
    // shifted.
    if (x1 > right) {
        x0 -= x1 - right;
        x1 = right;
    }
    if (x0 < left)
        x0 = left;
    if (y1 < bottom)
        y1 = bottom;
    out.r[0] = x0;
    out.r[1] = y0;
    out.r[2] = x1;
    out.r[3] = y1;
    return out;
}

void CMapControl::DrawSymbolPreview(const CSymbolStyle* style, HDC dc, int left, int top, int right,
                                    int bottom)
{
    int w = 0, h = 0;
    if (!style || !BeginPreview(this, dc, left, top, right, bottom, &w, &h))
        return;
    // The symbol is drawn at the canvas centre.
    previewProxy->DrawSymbol(w / 2, h / 2, style, nullptr, true);
    EndPreview(this, dc, left, top, right, bottom);
}

void CMapControl::DrawLinePreview(const CPenStyle* style, HDC dc, int left, int top, int right,
                                  int bottom)
{
    int w = 0, h = 0;
    if (!style || !BeginPreview(this, dc, left, top, right, bottom, &w, &h))
        return;
    // The lines are inset by half the pen width. Width 6 gives g = 3, so the cross runs from (3,
    // 3) to (w-3, h-3) and from (3, h-3) to (w-3, 3), and the pen's ends stay on the canvas.
    const int g = static_cast<int>(static_cast<uint32_t>(style->width) / 2);
    previewProxy->DrawLine(g, g, w - g, h - g, style);
    previewProxy->DrawLine(g, h - g, w - g, g, style);
    EndPreview(this, dc, left, top, right, bottom);
}

void CMapControl::DrawAreaPreview(const CBrushStyle* style, HDC dc, int left, int top, int right,
                                  int bottom)
{
    int w = 0, h = 0;
    if (!style || !BeginPreview(this, dc, left, top, right, bottom, &w, &h))
        return;
    // The margin is 2 pixels on canvases larger than 16 x 16 in both directions, and 1 pixel
    // otherwise.
    const int b = w > 16 && h > 16 ? 2 : 1;
    const int penWidth = style->outlinePen.width;
    // Inset of the sample square. Pen width 5 with b = 2 gives trunc(2.5) + 2 = 4; a pen style
    // above 25 adds 5 / 2 + 2, giving 8. With no outline the inset is always 1.
    int m = static_cast<int>(std::trunc(penWidth / 2.0)) + b;
    if (style->outlinePen.style > 25)
        m += penWidth / 2 + b;
    if (style->outline == 0)
        m = 1;
    // Five points, the first repeated at the end, close the square.
    const int points[10] = {m, m, m, h - m, w - m, h - m, w - m, m, m, m};
    previewProxy->FillPolygon(points, 5, style);
    EndPreview(this, dc, left, top, right, bottom);
}

void CMapControl::DrawTextPreview(const CTextStyle* style, HDC dc, int left, int top, int right,
                                  int bottom, const char* text)
{
    int w = 0, h = 0;
    if (!style || !BeginPreview(this, dc, left, top, right, bottom, &w, &h))
        return;
    previewProxy->DrawString(w / 2, h / 2, text ? text : kSampleText, style, nullptr);
    // The shared background brush is recoloured for the anchor mark and then restored, so later
    // fills still use the real background colour.
    const COLORREF background = previewBackground.fillColour;
    previewBackground.fillColour = kAnchorColour;
    previewProxy->FillRect(w / 2 - 2, h / 2 - 2, w / 2 + 2, h / 2 + 2, &previewBackground);
    previewBackground.fillColour = background;
    EndPreview(this, dc, left, top, right, bottom);
}
