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

// BlendPixel(src[i], pixel) into dst[i] for a run whose pixels are all opaque (TT = 0) and a
// pixel with 0 < TT < 255. Then d + e = 255 and every channel is v / 255 for v <= 255 * 255,
// which equals (v + 1 + (v >> 8)) >> 8 exactly; the loop has no branches and vectorises.
// src and dst may be the same run.
inline void BlendRunOverOpaque(const uint32_t* src, uint32_t* dst, int n, uint32_t pixel)
{
    const uint32_t e = pixel >> 24;
    const uint32_t d = 255 - e;
    const uint32_t kr = ((pixel >> 16) & 0xFF) * d;
    const uint32_t kg = ((pixel >> 8) & 0xFF) * d;
    const uint32_t kb = (pixel & 0xFF) * d;
    for (int i = 0; i < n; ++i) {
        const uint32_t t = src[i];
        uint32_t r = ((t >> 16) & 0xFF) * e + kr;
        uint32_t g = ((t >> 8) & 0xFF) * e + kg;
        uint32_t b = (t & 0xFF) * e + kb;
        r = (r + 1 + (r >> 8)) >> 8;
        g = (g + 1 + (g >> 8)) >> 8;
        b = (b + 1 + (b >> 8)) >> 8;
        dst[i] = (r << 16) | (g << 8) | b;
    }
}

// True when no pixel of the run carries transparency.
inline bool RunIsOpaque(const uint32_t* p, int n)
{
    uint32_t any = 0;
    for (int i = 0; i < n; ++i)
        any |= p[i];
    return (any >> 24) == 0;
}

}  // namespace pentrel
