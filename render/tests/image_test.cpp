// Raster images: placement, colour key, transparency, brightness, contrast, grey scale.
#include "TestCanvas.h"

namespace pentrel::test {
namespace {

// Planes R, G, B, opacity for an image of w x h pixels, all of one colour.
std::vector<uint8_t> Planes(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    // Each plane holds n = w * h bytes, so a 2 x 3 image gives n = 6 and 24 bytes: red 0-5, green
    // 6-11, blue 12-17, opacity 18-23. The product is taken in size_t, not int.
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<uint8_t> p(4 * n);
    std::fill(p.begin(), p.begin() + static_cast<long>(n), r);
    std::fill(p.begin() + static_cast<long>(n), p.begin() + static_cast<long>(2 * n), g);
    std::fill(p.begin() + static_cast<long>(2 * n), p.begin() + static_cast<long>(3 * n), b);
    std::fill(p.begin() + static_cast<long>(3 * n), p.end(), a);
    return p;
}

TEST(ImageTest, OpaqueImagesCopyTheirColoursUpright)
{
    Canvas c(6, 6);
    // 2 x 3 image: rows top-down red, green, blue.
    std::vector<uint8_t> p(4 * 6, 0);
    const uint8_t rows[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // Byte k * 6 + y * 2 + x is plane k, image row y, column x; for row 1, column 1 the red byte
    // is 3 and the blue byte is 15.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            for (int k = 0; k < 3; ++k)
                p[static_cast<size_t>(k * 6 + y * 2 + x)] = rows[y][k];
    // From byte 18 on is the opacity plane, set fully opaque; the loop has already written every
    // colour byte.
    std::fill(p.begin() + 18, p.end(), 255);
    // Inside direct mode the image reaches the base layer as well as the output, which the BaseAt
    // check below relies on.
    c.engine.BeginDirect();
    c.engine.DrawImage(p.data(), 1, 0, 2, 3,
                       nullptr);  // lower-left corner at column 1, buffer row 0
    c.engine.EndDirect();
    // Buffer row 0 is the canvas's bottom row (5): the image's bottom row lands there.
    EXPECT_EQ(c.At(1, 5), 0x000000FFu);
    // The middle (green) row lands one row up, at canvas row 4; column 2 is the image's second
    // column, 1 + 1.
    EXPECT_EQ(c.At(2, 4), 0x0000FF00u);
    // The top (red) row lands at 5 - 2 = 3, so the image keeps its upright order on the canvas.
    EXPECT_EQ(c.At(1, 3), 0x00FF0000u);
    // Row 2, above the three image rows, and column 0, left of the image, stay black.
    EXPECT_EQ(c.At(1, 2), 0u);
    EXPECT_EQ(c.At(0, 5), 0u);
    EXPECT_EQ(c.BaseAt(1, 3), 0x00FF0000u);
    // The call with a null pixel pointer comes after every check, so the test only needs it to
    // return.
    c.engine.DrawImage(nullptr, 0, 0, 2, 2, nullptr);
}

TEST(ImageTest, StyleCases)
{
    // Each case draws one 1 x 1 pixel of colour r, g, b with opacity a through style.
    struct Case {
        const char* what;
        uint8_t r, g, b, a;
        CImageStyle style;
        uint32_t expected;  // over opaque black
    };
    // The arguments fill the fields in order: colour key on or off, key colour, transparency
    // percent, brightness, contrast, grey scale and curve mode.
    auto style = [](int key, uint32_t keyColour, int pct, int bright, int contrast, int grey,
                    int curve) {
        CImageStyle s;
        s.colourKey = key;
        s.keyColour = keyColour;
        s.transparency = pct;
        s.brightness = bright;
        s.contrast = contrast;
        s.greyscale = grey;
        s.curveMode = curve;
        return s;
    };
    // Worked values: 12, 34, 56 is 0x0C2238; grey of pure red is 0x4C = 76 on every channel;
    // opacity 128 expects a top byte of 49 * 255 / 100 = 124, so it counts as 49 percent, and
    // adding 60 percent transparency passes 100 and leaves black. Curve mode 0 and 1 differ:
    // contrast -100 gives black against mid grey 0x7F.
    const Case cases[] = {
        {"default copies", 12, 34, 56, 255, style(0, 0, 0, 0, 0, 0, 0), 0x000C2238},
        {"opacity 0 leaves", 255, 255, 255, 0, style(0, 0, 0, 0, 0, 0, 0), 0x00000000},
        {"transparency 50", 255, 255, 255, 255, style(0, 0, 50, 0, 0, 0, 0),
         BlendPixel(0, 0x7FFFFFFF)},
        {"contrast -100 gain", 200, 100, 50, 255, style(0, 0, 0, 0, -100, 0, 0), 0x00000000},
        {"contrast -100 about grey", 200, 100, 50, 255, style(0, 0, 0, 0, -100, 0, 1), 0x007F7F7F},
        {"brightness 100", 10, 100, 200, 255, style(0, 0, 0, 100, 0, 0, 1), 0x00FFFFFF},
        {"brightness -50 gain", 255, 128, 0, 255, style(0, 0, 0, -50, 0, 0, 0), 0x007F0000},
        {"grey of red", 255, 0, 0, 255, style(0, 0, 0, 0, 0, 1, 0), 0x004C4C4C},
        {"white keyed out", 255, 255, 255, 255, style(1, 0x00FFFFFF, 0, 0, 0, 0, 0), 0x00000000},
        {"key compares R | G << 8 | B << 16", 1, 2, 3, 255, style(1, 0x00030201, 0, 0, 0, 0, 0),
         0x00000000},
        {"other colours pass the key", 1, 2, 4, 255, style(1, 0x00030201, 0, 0, 0, 0, 0),
         0x00010204},
        {"half opacity", 255, 0, 0, 128, style(0, 0, 0, 0, 0, 0, 0),
         BlendPixel(0, (49u * 255 / 100) << 24 | 0xFF0000)},
        {"transparency over 100 in sum", 255, 0, 0, 128, style(0, 0, 60, 0, 0, 0, 0), 0x00000000},
    };
    // A fresh black 3 x 3 canvas per case keeps earlier pixels out, which is why the expected
    // values are taken over opaque black.
    for (const Case& k : cases) {
        Canvas c(3, 3);
        const std::vector<uint8_t> p = Planes(1, 1, k.r, k.g, k.b, k.a);
        // Buffer row 1 of a 3-row canvas is canvas row 3 - 1 - 1 = 1, hence At(1, 1).
        c.engine.DrawImage(p.data(), 1, 1, 1, 1, &k.style);
        EXPECT_EQ(c.At(1, 1), k.expected) << k.what;
    }
}

TEST(ImageTest, OnlyThePartOnTheCanvasIsDrawnWithoutWrapping)
{
    Canvas c(4, 4);
    const std::vector<uint8_t> p = Planes(4, 4, 255, 255, 255);
    // Columns 2-5 clip to 2-3, and buffer rows 2-5 map to canvas rows 3 - y, so only canvas rows 1
    // and 0 remain.
    c.engine.DrawImage(p.data(), 2, 2, 4, 4, nullptr);  // reaches past the right and top edges
    EXPECT_EQ(c.Painted(), Rect(2, 0, 3, 1)) << c.Picture();
    Canvas d(4, 4);
    // Columns -2..1 keep 0-1 and buffer rows -2..1 keep 0-1, which are canvas rows 3 and 2;
    // nothing reappears at the far edges.
    d.engine.DrawImage(p.data(), -2, -2, 4, 4, nullptr);
    EXPECT_EQ(d.Painted(), Rect(0, 2, 1, 3)) << d.Picture();
}

TEST(ImageTest, OutsideDirectModeOnlyTheOutputChanges)
{
    Canvas c(8, 4);
    const std::vector<uint8_t> p = Planes(2, 1, 255, 255, 255);
    c.engine.DrawImage(p.data(), 0, 3, 2, 1, nullptr);  // canvas row 0, columns 0-1
    EXPECT_EQ(c.At(0, 0), 0x00FFFFFFu);
    // Outside direct mode the base layer keeps its black under the image.
    EXPECT_EQ(c.BaseAt(0, 0), 0u);
    // A later primitive on the same row commits its own pixels, not the image's.
    const CBrushStyle red = Brush(kRed);
    c.engine.FillRect(4, 0, 6, 0, &red);
    EXPECT_EQ(c.BaseAt(0, 0), 0u);
    EXPECT_EQ(c.BaseAt(5, 0), 0x00FF0000u);
    // The image still shows in the output after the fill has committed its own pixels.
    EXPECT_EQ(c.At(0, 0), 0x00FFFFFFu);
    c.engine.BeginDirect();
    // Entering direct mode shows the base layer again, so the image is gone because it was never
    // committed there.
    EXPECT_EQ(c.At(0, 0), 0u);
    c.engine.EndDirect();
}

}  // namespace
}  // namespace pentrel::test
