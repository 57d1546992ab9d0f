// Device contexts over Qt paint targets: the surface of a message widget (GetDC), a QImage or a
// QPainter (a printer's painter among them). A device context only draws what the family draws
// through it: 32-bit pixel blocks, and what a caller paints with the context's QPainter.
#pragma once

#include <cstdint>

#include "platform/export.h"
#include "platform/wintypes.h"

class QImage;
class QPainter;
class QPagedPaintDevice;

// GetDeviceCaps indexes.
constexpr int HORZSIZE = 4;     // width in millimetres
constexpr int VERTSIZE = 6;     // height in millimetres
constexpr int HORZRES = 8;      // width in pixels
constexpr int VERTRES = 10;     // height in pixels
constexpr int LOGPIXELSX = 88;  // dots per inch
constexpr int LOGPIXELSY = 90;

// Device-independent bitmaps as StretchDIBits takes them: the 40-byte information header and
// the colour table in front of the pixel rows (rows bottom-up for a positive height, each
// padded to 4 bytes).
#pragma pack(push, 1)
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40);

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr int MM_TEXT = 1;

struct DOCINFO {
    int cbSize;
    const char* lpszDocName;
    const char* lpszOutput;
    const char* lpszDatatype;
    DWORD fwType;
};

// A device context of a message widget's window; null for other handles. A window context
// reports the screen's size and the widget's resolution, and clips to the window.
TV_EXPORT HDC GetDC(HWND hwnd);
TV_EXPORT int ReleaseDC(HWND hwnd, HDC dc);
// Contexts over an image or a painter the caller keeps alive; freed with DeleteDC.
TV_EXPORT HDC CreateImageDC(QImage* image);
TV_EXPORT HDC CreatePainterDC(QPainter* painter);
// A printer context over a QPrinter or a QPdfWriter: StartDoc opens the painter on it, StartPage
// and EndPage turn the pages, EndDoc closes it (the device writes its file there).
TV_EXPORT HDC CreatePrinterDC(QPagedPaintDevice* device);
TV_EXPORT BOOL DeleteDC(HDC dc);

TV_EXPORT int GetDeviceCaps(HDC dc, int index);
// Makes GetDeviceCaps answer value for index, whatever the device says (a printer's
// resolution and page in tests, a device that reports no size).
TV_EXPORT void SetDeviceCaps(HDC dc, int index, int value);
// Only MM_TEXT (one logical unit per device pixel, y down) is known; the previous mode.
TV_EXPORT int SetMapMode(HDC dc, int mode);

// Print jobs on a printer context. StartDoc answers a positive job number, or 0 when the device
// cannot be painted on; the others answer a positive value on success. On the other contexts,
// which are painted on directly, they do nothing and succeed. The document name becomes the PDF
// file's title.
TV_EXPORT int StartDoc(HDC dc, const DOCINFO* info);
TV_EXPORT int StartPage(HDC dc);
TV_EXPORT int EndPage(HDC dc);
TV_EXPORT int EndDoc(HDC dc);

// Paints the source rectangle of a bitmap (1, 4, 8, 24 or 32 bits, uncompressed) stretched into
// the destination rectangle. The bits must hold every row the header declares. Answers the
// number of source rows painted, 0 when nothing was.
TV_EXPORT int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                            int ySrc, int srcWidth, int srcHeight, const void* bits,
                            const BITMAPINFO* info, UINT usage, DWORD rop);
// The bitmap as a 32-bit image; a null image for a form StretchDIBits does not take.
TV_EXPORT QImage DibToImage(const BITMAPINFO* info, const void* bits);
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
