// CPageWriter: paints on one page of a printer device context. Made for one page and deleted
// after it; it neither ends the page or the document nor frees the device context.
#pragma once

#include "platform/qt/DeviceContext.h"
#include "platform/wintypes.h"

class CPageWriter {
public:
    // Sets the context to one unit per device pixel and reads its resolution.
    CPageWriter(const RECT& pageRect, HDC dc);
    CPageWriter(const CPageWriter&) = delete;
    CPageWriter& operator=(const CPageWriter&) = delete;

    // Paints a bitmap file into the rectangle given in inches from the page origin; false when
    // the file could not be read as a bitmap (nothing is painted then).
    bool DrawBitmapFile(double top, double left, double bottom, double right, const char* path);

    HDC dc;
    RECT page;
    int dpiX;
    int dpiY;
};

// How a map of the millimetre rectangle goes onto a page of the device: the bitmap exported
// (two thirds of the device's pixels, at two thirds of its resolution) and the device
// rectangle it is stretched over.
struct PrintLayout {
    int bitmapWidth = 0;
    int bitmapHeight = 0;
    int dpiX = 0;
    int dpiY = 0;
    RECT device{0, 0, 0, 0};
};

// From the device's pixels (HORZRES, VERTRES), millimetres (HORZSIZE, VERTSIZE) and dots per
// inch (LOGPIXELSX, LOGPIXELSY). A device that reports no millimetres gives an empty bitmap.
PrintLayout ComputePrintLayout(int horzRes, int horzSize, int vertRes, int vertSize, int logX,
                               int logY, int left, int top, int right, int bottom);
