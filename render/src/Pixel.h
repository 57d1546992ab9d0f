// Pixel values of the engine's buffers and the compositing rule.
//
// A pixel is 0xTTRRGGBB: RR, GG, BB are the colour channels, TT the transparency
// (0 opaque ... 255 fully transparent, an inverted alpha). Style records carry COLORREF
// values 0x00BBGGRR and a transparency percentage.
#pragma once

#include <cstdint>

namespace pentrel {

// A transparency percentage limited to 0 (opaque) ... 100 (invisible).
inline int ClampPercent(int pct)
{
    return pct < 0 ? 0 : (pct > 100 ? 100 : pct);
}

// COLORREF plus percentage -> pixel: red and blue swap places, the scaled percentage goes on top.
// The COLORREF's top byte carries no colour and is ignored.
inline uint32_t MakePixel(uint32_t colorref, int pct)
{
    const uint32_t c = colorref & 0x00FFFFFFu;
    const uint32_t t = static_cast<uint32_t>(ClampPercent(pct) * 255 / 100);
    return (t << 24) + (c ^ (((c & 0xFFu) ^ (c >> 16)) * 0x10001u));
}

inline uint32_t TransparencyOf(uint32_t pixel) { return pixel >> 24; }

// Composites src over dst. Opaque src replaces, fully transparent src keeps dst, and anything
// over a fully transparent dst is src itself; otherwise the channels are weighted by the
// opacity of src (d) and by what of dst shows through src (e), with truncating integer division.
inline uint32_t BlendPixel(uint32_t dst, uint32_t src)
{
    if (src <= 0x00FFFFFFu)
        return src;
    const uint32_t ts = src >> 24;
    if (ts == 255)
        return dst;
    const uint32_t td = dst >> 24;
    if (td == 255)
        return src;
    const uint32_t d = 255 - ts;
    const uint32_t e = (255 - td) * ts / 255;
    const uint32_t sum = d + e;
    uint32_t r, g, b;
    if (td == 0) {
        // e = ts and d + e = 255: the division by a constant is much cheaper.
        r = (((src >> 16) & 0xFF) * d + ((dst >> 16) & 0xFF) * e) / 255;
        g = (((src >> 8) & 0xFF) * d + ((dst >> 8) & 0xFF) * e) / 255;
        b = ((src & 0xFF) * d + (dst & 0xFF) * e) / 255;
        return (r << 16) | (g << 8) | b;
    }
    r = (((src >> 16) & 0xFF) * d + ((dst >> 16) & 0xFF) * e) / sum;
    g = (((src >> 8) & 0xFF) * d + ((dst >> 8) & 0xFF) * e) / sum;
    b = ((src & 0xFF) * d + (dst & 0xFF) * e) / sum;
    return ((ts * td / 255) << 24) | (r << 16) | (g << 8) | b;
}

}  // namespace pentrel
