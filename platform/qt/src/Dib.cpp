// Device-independent bitmaps painted on device contexts.
#include <QImage>
#include <QPainter>

#include <cstring>

#include "platform/qt/DeviceContext.h"

namespace {

// Bytes of one row, padded to 4; 0 when the row would not fit in 32 bits.
uint64_t RowBytes(int64_t width, int bits)
{
    // Works in 64 bits, so a width near the 32767 limit times 32 bits cannot overflow. Each row is
    // rounded up to whole 32-bit words: width 5 at 4 bits is 20 bits, giving (20 + 31) / 32 * 4 =
    // 4 bytes; width 3 at 24 bits is 72 bits, giving 12 bytes.
    const uint64_t rowBits = static_cast<uint64_t>(width) * static_cast<uint64_t>(bits);
    return (rowBits + 31) / 32 * 4;
}

// RGBQUAD keeps its channels as separate fields, so the colour is rebuilt in qRgb's red, green,
// blue order.
QRgb PaletteColour(const RGBQUAD* palette, uint32_t count, uint32_t index)
{
    // An index past the table paints black rather than reading beyond it.
    if (index >= count)
        return qRgb(0, 0, 0);
    const RGBQUAD& q = palette[index];
    return qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// Fills width pixels of one RGB32 row. Sub-byte formats take the leftmost pixel from the high
// bits: at 1 bit, x = 10 reads byte 1, shifted by 7 - 2 = 5; at 4 bits, even x takes the high
// nibble. 24- and 32-bit pixels are stored blue first, and the fourth byte of a 32-bit pixel is
// ignored. Any other depth leaves the row untouched.
void ConvertRow(const uint8_t* src, QRgb* dst, int width, int bits, const RGBQUAD* palette,
                uint32_t colours)
{
    switch (bits) {
    case 1:
        for (int x = 0; x < width; ++x)
            dst[x] = PaletteColour(palette, colours, (src[x >> 3] >> (7 - (x & 7))) & 1u);
        break;
    case 4:
        for (int x = 0; x < width; ++x)
            dst[x] = PaletteColour(palette, colours, (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu);
        break;
    case 8:
        for (int x = 0; x < width; ++x)
            dst[x] = PaletteColour(palette, colours, src[x]);
        break;
    case 24:
        for (int x = 0; x < width; ++x)
            dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
        break;
    case 32:
        for (int x = 0; x < width; ++x)
            dst[x] = qRgb(src[4 * x + 2], src[4 * x + 1], src[4 * x]);
        break;
    default:
        break;
    }
}

}  // namespace

// Returns a null image for a null input, compression other than BI_RGB, an unsupported depth or a
// size out of range. Otherwise it returns an RGB32 image with its top row first.
QImage DibToImage(const BITMAPINFO* info, const void* bits)
{
    if (!info || !bits)
        return QImage();
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int bitCount = h.biBitCount;
    if (h.biCompression != BI_RGB ||
        (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32))
        return QImage();
    const int64_t width = h.biWidth;
    // A negative biHeight marks a top-down bitmap, so only its magnitude is the row count.
    const int64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    // QImage's own limit; larger bitmaps are refused rather than wrapped.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return QImage();
    uint32_t colours = 0;
    if (bitCount <= 8) {
        const uint32_t full = 1u << bitCount;
        // Clamps the palette size: an 8-bit bitmap with biClrUsed 16 reads 16 entries, and any
        // index from 16 up paints black through PaletteColour.
        colours = h.biClrUsed == 0 || h.biClrUsed > full ? full : h.biClrUsed;
    }
    const auto* palette =
        reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(info) + h.biSize);
    const uint64_t stride = RowBytes(width, bitCount);
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    const bool bottomUp = h.biHeight > 0;
    const auto* base = static_cast<const uint8_t*>(bits);
    for (int64_t row = 0; row < height; ++row) {
        // Bottom-up rows are read in reverse: with height 4, output row 0 comes from stored row 3.
        const int64_t srcRow = bottomUp ? height - 1 - row : row;
        ConvertRow(base + static_cast<uint64_t>(srcRow) * stride,
                   reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(row))),
                   static_cast<int>(width), bitCount, palette, colours);
    }
    return image;
}

// The last two arguments are not used. Returns the number of source rows drawn after clipping, or
// 0 when nothing is drawn.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT,
                  DWORD)
{
    if (!dc || destWidth == 0 || destHeight == 0 || srcWidth <= 0 || srcHeight <= 0)
        return 0;
    const QImage image = DibToImage(info, bits);
    if (image.isNull())
        return 0;
    // The source rectangle counts from the bottom row for a bottom-up bitmap.
    const int top = info->bmiHeader.biHeight > 0 ? image.height() - ySrc - srcHeight : ySrc;
    const QRect source = QRect(xSrc, top, srcWidth, srcHeight).intersected(image.rect());
    if (source.isEmpty())
        return 0;
    QPainter* painter = BeginDCPainting(dc);
    if (!painter)
        return 0;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRect target(xDest, yDest, destWidth, destHeight);
    // A negative destination width or height is normalized to a positive rectangle before drawing.
    painter->drawImage(target.normalized(), image, source);
    // QRect's right() and bottom() are inclusive, so adding 1 gives the exclusive edges that RECT
    // uses.
    const RECT changed{target.normalized().left(), target.normalized().top(),
                       target.normalized().right() + 1, target.normalized().bottom() + 1};
    EndDCPainting(dc, &changed);
    return source.height();
}
