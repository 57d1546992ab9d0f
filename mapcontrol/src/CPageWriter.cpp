/*
 * Converts inches and millimetres to device pixels for printing. CPageWriter stretches a bitmap
 * file over a rectangle given in inches, using the context's own dots per inch. ComputePrintLayout
 * works out, from device metrics and a millimetre rectangle, the bitmap to export at two thirds of
 * the device's pixels and resolution, and the device rectangle it covers.
 */
#include "CPageWriter.h"

#include "BmpReader.h"

namespace {

// Inches to device pixels, truncated.
int DevicePixels(double inches, int dpi)
{
    // Fractions are dropped: 1.5 inches at 300 dpi gives 450, and 0.999 inches at 100 dpi gives
    // 99.
    return static_cast<int>(inches * dpi);
}

double MillimetresToInches(int mm)
{
    // Millimetres to centimetres, then to inches: 254 mm gives 10 inches.
    return mm / 10.0 / 2.54;
}

}  // namespace

CPageWriter::CPageWriter(const RECT& pageRect, HDC context) : dc(context), page(pageRect)
{
    // One logical unit per device pixel, so the pixel values from DevicePixels can be passed to
    // drawing calls directly.
    SetMapMode(dc, MM_TEXT);
    dpiX = GetDeviceCaps(dc, LOGPIXELSX);
    dpiY = GetDeviceCaps(dc, LOGPIXELSY);
}

bool CPageWriter::DrawBitmapFile(double top, double left, double bottom, double right,
                                 const char* path)
{
    const int l = DevicePixels(left, dpiX);
    const int r = DevicePixels(right, dpiX);
    const int t = DevicePixels(top, dpiY);
    const int b = DevicePixels(bottom, dpiY);
    BmpBlock block;
    if (!ReadBmpFile(path, &block))
        return false;
    const BITMAPINFOHEADER& h = block.Header();
    // A negative biHeight marks a top-down bitmap; the source height passed on is always the
    // positive row count.
    const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    StretchDIBits(dc, l, t, r - l, b - t, 0, 0, h.biWidth, height, block.Bits(), block.Info(),
                  DIB_RGB_COLORS, SRCCOPY);
    return true;
}

PrintLayout ComputePrintLayout(int horzRes, int horzSize, int vertRes, int vertSize, int logX,
                               int logY, int left, int top, int right, int bottom)
{
    PrintLayout out;
    // Without this, a device reporting zero millimetres would cause a division by zero; the
    // all-zero layout is returned instead.
    if (horzSize <= 0 || vertSize <= 0)
        return out;
    // Example: 2400 pixels over 200 mm gives 12 pixels per mm, so a 10..110 mm width is 1200
    // pixels, the bitmap is 800 wide and 600 dpi becomes 400.
    const double perMmX = static_cast<double>(horzRes) / horzSize;
    const double perMmY = static_cast<double>(vertRes) / vertSize;
    const int fullWidth = static_cast<int>((right - left) * perMmX);
    const int fullHeight = static_cast<int>((bottom - top) * perMmY);
    out.bitmapWidth = static_cast<int>(fullWidth * 2 / 3.0);
    out.bitmapHeight = static_cast<int>(fullHeight * 2 / 3.0);
    out.dpiX = logX * 2 / 3;
    out.dpiY = logY * 2 / 3;
    out.device = RECT{DevicePixels(MillimetresToInches(left), logX),
                      DevicePixels(MillimetresToInches(top), logY),
                      DevicePixels(MillimetresToInches(right), logX),
                      DevicePixels(MillimetresToInches(bottom), logY)};
    return out;
}
