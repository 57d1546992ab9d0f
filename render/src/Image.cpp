// Raster images: four byte planes blended into the output buffer with the layer's image style.
#include <cmath>

#include "CRenderEngine.h"
#include "Pixel.h"

namespace pentrel {

// Blends a bottom-up image into the output with its corner at (x, y): the input is four planes of
// width*height bytes (red, green, blue, alpha), and pixels falling outside the buffer are skipped.
void CRenderEngine::DrawImage(const uint8_t* planes, int x, int y, int width, int height,
                              const CImageStyle* style)
{
    if (planes == nullptr || !HasCanvas() || width <= 0 || height <= 0)
        return;
    const CImageStyle defaults;
    const CImageStyle& st = style ? *style : defaults;
    // The curve of one channel value, the same for all three channels.
    const double b = st.brightness / 100.0;
    // Contrast becomes a slope of tan((c/100+1)·π/4): c = 0 gives 1, c = -100 gives 0, and c near
    // 100 gives a very steep slope.
    const double f = st.contrast != 0 ? std::tan((st.contrast / 100.0 + 1) * 3.1415926 / 4) : 1.0;
    uint8_t curve[256];
    for (int v = 0; v < 256; ++v) {
        double u = v / 255.0;
        // Mode 0 scales from black, adds brightness and clamps once at the end. For example, v =
        // 100 with brightness -50 drops below 0 and becomes 0. Other modes clamp after brightness,
        // then stretch around mid-grey 0.5.
        if (st.curveMode == 0) {
            if (st.contrast != 0)
                u = u * f;
            if (st.brightness != 0)
                u = u + b;
            curve[v] = static_cast<uint8_t>(u < 0 ? 0 : (u > 1 ? 255 : static_cast<int>(u * 255)));
        } else {
            if (st.brightness != 0)
                u = std::min(std::max(u + b, 0.0), 1.0);
            if (st.contrast != 0)
                u = std::min(std::max((u - 0.5) * f + 0.5, 0.0), 1.0);
            curve[v] = static_cast<uint8_t>(static_cast<int>(u * 255));
        }
    }
    const int extra = ClampPercent(st.transparency);
    // The key is compared with R | G<<8 | B<<16, so keyColour holds red in its low byte.
    const uint32_t key = st.colourKey ? (st.keyColour & 0x00FFFFFFu) : 0xFFFFFFFFu;
    const size_t plane = static_cast<size_t>(width) * static_cast<size_t>(height);
    const uint8_t* R = planes;
    const uint8_t* G = planes + plane;
    const uint8_t* B = planes + 2 * plane;
    const uint8_t* A = planes + 3 * plane;
    for (int i = 0; i < height; ++i) {
        const int bufferRow = y + i;
        if (bufferRow < 0 || bufferRow >= height_)
            continue;
        // The output gets pixels the base does not: the row's base must be its own.
        SettleRow(height_ - 1 - bufferRow);
        // Image row i is read from the end of each plane, so the planes store the bottom row
        // first.
        const size_t src = static_cast<size_t>(height - 1 - i) * static_cast<size_t>(width);
        uint32_t* dst = out_ + static_cast<size_t>(bufferRow) * static_cast<size_t>(width_);
        for (int j = 0; j < width; ++j) {
            const int column = x + j;
            if (column < 0 || column >= width_)
                continue;
            const size_t k = src + static_cast<size_t>(j);
            if (st.colourKey && (static_cast<uint32_t>(R[k]) | (static_cast<uint32_t>(G[k]) << 8) |
                                 (static_cast<uint32_t>(B[k]) << 16)) == key)
                continue;
            uint32_t r = curve[R[k]], g = curve[G[k]], bl = curve[B[k]];
            if (st.greyscale) {
                // Weighs red, green and blue 3:6:1.
                const uint32_t grey = (bl + 6 * g + 3 * r) / 10;
                r = g = bl = grey;
            }
            // Alpha 255 adds 0 and alpha 0 adds 100. Sums beyond 0..100 become 100: A = 128 (49)
            // plus 60 extra gives 109, which becomes 100 and a top byte of 255.
            int pct = static_cast<int>((255 - A[k]) / 255.0 * 100) + extra;
            if (pct > 100 || pct < 0)
                pct = 100;
            const uint32_t pixel =
                (static_cast<uint32_t>(pct * 255 / 100) << 24) | (r << 16) | (g << 8) | bl;
            dst[column] = BlendPixel(dst[column], pixel);
        }
    }
}

}  // namespace pentrel
