// Pixel values of the engine's buffers and the compositing rule.
//
// A pixel is 0xTTRRGGBB: RR, GG, BB are the colour channels, TT the transparency
// (0 opaque ... 255 fully transparent, an inverted alpha). Style records carry COLORREF
// values 0x00BBGGRR and a transparency percentage.
#pragma once

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Opaque pixels dst[i] under an opaque colour rgb of coverage cov[i] (0-255): per channel
// (s * c + d * (255 - c)) / 255, which is BlendPixel(dst, (255 - c) << 24 | rgb) for every c.
inline void BlendCoverageOverOpaque(uint32_t* dst, const uint8_t* cov, int n, uint32_t rgb)
{
    const uint32_t sr = (rgb >> 16) & 0xFF, sg = (rgb >> 8) & 0xFF, sb = rgb & 0xFF;
    int i = 0;
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes: every intermediate value stays below 65536.
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const __m128i full = _mm_set1_epi16(255);
    const __m128i src =
        _mm_setr_epi16(static_cast<short>(sb), static_cast<short>(sg), static_cast<short>(sr), 0,
                       static_cast<short>(sb), static_cast<short>(sg), static_cast<short>(sr), 0);
    for (; i + 4 <= n; i += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i lo = _mm_unpacklo_epi8(px, zero);
        const __m128i hi = _mm_unpackhi_epi8(px, zero);
        uint32_t four;
        std::memcpy(&four, cov + i, 4);
        const __m128i c16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero);
        const __m128i pairs = _mm_unpacklo_epi16(c16, c16);    // c0 c0 c1 c1 c2 c2 c3 c3
        const __m128i cLo = _mm_unpacklo_epi32(pairs, pairs);  // c0 x4, c1 x4
        const __m128i cHi = _mm_unpackhi_epi32(pairs, pairs);  // c2 x4, c3 x4
        __m128i vLo =
            _mm_add_epi16(_mm_mullo_epi16(src, cLo), _mm_mullo_epi16(lo, _mm_sub_epi16(full, cLo)));
        __m128i vHi =
            _mm_add_epi16(_mm_mullo_epi16(src, cHi), _mm_mullo_epi16(hi, _mm_sub_epi16(full, cHi)));
        vLo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(vLo, one), _mm_srli_epi16(vLo, 8)), 8);
        vHi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(vHi, one), _mm_srli_epi16(vHi, 8)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(vLo, vHi));
    }
#endif
    for (; i < n; ++i) {
        const uint32_t c = cov[i], e = 255 - c, t = dst[i];
        uint32_t r = sr * c + ((t >> 16) & 0xFF) * e;
        uint32_t g = sg * c + ((t >> 8) & 0xFF) * e;
        uint32_t b = sb * c + (t & 0xFF) * e;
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
