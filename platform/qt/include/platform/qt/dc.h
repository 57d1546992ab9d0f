// Device contexts over Qt paint targets: the surface of a message widget (GetDC), a QImage or a
// QPainter (a printer's painter among them). A device context only draws what the family draws
// through it: 32-bit pixel blocks, and what a caller paints with the context's QPainter.
#pragma once

#include <cstdint>

#include "platform/export.h"
#include "platform/wintypes.h"

class QImage;
class QPainter;

// GetDeviceCaps indexes.
constexpr int HORZSIZE = 4;     // width in millimetres
constexpr int VERTSIZE = 6;     // height in millimetres
constexpr int HORZRES = 8;      // width in pixels
constexpr int VERTRES = 10;     // height in pixels
constexpr int LOGPIXELSX = 88;  // dots per inch
constexpr int LOGPIXELSY = 90;

// A device context of a message widget's window; null for other handles. A window context
// reports the screen's size and the widget's resolution, and clips to the window.
TV_EXPORT HDC GetDC(HWND hwnd);
TV_EXPORT int ReleaseDC(HWND hwnd, HDC dc);
// Contexts over an image or a painter the caller keeps alive; freed with DeleteDC.
TV_EXPORT HDC CreateImageDC(QImage* image);
TV_EXPORT HDC CreatePainterDC(QPainter* painter);
TV_EXPORT BOOL DeleteDC(HDC dc);

TV_EXPORT int GetDeviceCaps(HDC dc, int index);
// The drawable rectangle: the whole image, window or painter device.
TV_EXPORT BOOL GetClipBox(HDC dc, RECT* rect);

// Copies width x height pixels from (srcX, srcY) of a pixel block to (x, y) of the context.
// The block is pixelsWidth x pixelsHeight pixels 0xTTRRGGBB with rows bottom-up (the drawing
// engine's buffer); positions count from the top-left on both sides, the T byte is ignored.
// Parts outside either side are left out.
TV_EXPORT BOOL DrawPixels(HDC dc, int x, int y, int width, int height, const uint32_t* pixels,
                          int pixelsWidth, int pixelsHeight, int srcX, int srcY);

// Free painting on a context: a QPainter on its target between Begin and End (one at a time
// per context). End repaints the changed rectangle of a window (right and bottom outside it;
// null = the whole window).
TV_EXPORT QPainter* BeginDCPainting(HDC dc);
TV_EXPORT void EndDCPainting(HDC dc, const RECT* changed);
