// Pixel format, compositing, canvas and the three drawing modes.
#include <array>
#include <cstring>
#include <random>

#include "TestCanvas.h"

namespace pentrel::test {
namespace {

// MakePixel moves the COLORREF's low (red) byte into bits 16 to 23 and its blue byte into bits 0
// to 7, and turns the percentage into a top transparency byte of pct * 255 / 100 after clamping
// pct to 0..100. For example, 0x00123456 becomes 0x00563412.
TEST(PixelTest, ColourConversionSwapsRedAndBlueAndScalesTransparency)
{
    struct Case {
        uint32_t colorref;
        int pct;
        uint32_t pixel;
    };
    const Case cases[] = {
        {0x000000FF, 0, 0x00FF0000},                                  // red
        {0x00FF0000, 0, 0x000000FF},                                  // blue
        {0x00123456, 0, 0x00563412},   {0x00FFFFFF, 50, 0x7FFFFFFF},  // 50 * 255 / 100 = 127
        {0x00000000, 100, 0xFF000000}, {0x00000000, 1, 0x02000000},   // 255 / 100 = 2
        {0x00000000, -20, 0x00000000},                                // clamped to 0
        {0x00000000, 250, 0xFF000000},                                // clamped to 100
        {0xAB0000FF, 0, 0x00FF0000},  // the COLORREF top byte is no colour
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakePixel(c.colorref, c.pct), c.pixel)
            << std::hex << c.colorref << " " << std::dec << c.pct;
}

// BlendPixel's top byte is a transparency (TT): 0 is opaque and 255 is invisible. The first four
// cases pin the shortcuts (a fully transparent dst, an opaque src and an invisible src). The last
// two pin the weighted sum.
TEST(PixelTest, BlendFollowsTheCompositingRule)
{
    struct Case {
        uint32_t dst, src, result;
    };
    const Case cases[] = {
        {0x00000000, 0x80FFFFFF, 0x007F7F7F},  // white at TT 128 over opaque black: grey 127
        {0xFF123456, 0x80FFFFFF, 0x80FFFFFF},  // over fully transparent: src itself
        {0x00ABCDEF, 0x00123456, 0x00123456},  // opaque src replaces
        {0x00ABCDEF, 0xFF123456, 0x00ABCDEF},  // invisible src keeps dst
        // d = 127, e = 191 * 128 / 255 = 95: R = 255 * 127 / 222 = 145, B = 255 * 95 / 222 = 109,
        // transparency 128 * 64 / 255 = 32.
        {0x400000FF, 0x80FF0000, 0x2091006D},
        // Opaque dst: d + e = 255. 0x40 over 0xC0 with TT 0x40: d = 191, e = 64.
        {0x00C0C0C0, 0x40404040, 0x00606060},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlendPixel(c.dst, c.src), c.result) << std::hex << c.dst << " " << c.src;
}

// BlendRunOverOpaque is a run form of BlendPixel for destinations whose top byte is 0. It must
// give the same pixel bit for bit, for every src transparency from 1 to 254 over 4096 mixed
// colours.
TEST(PixelTest, RunBlendOverOpaquePixelsEqualsBlendPixel)
{
    std::vector<uint32_t> dst(4096), got(4096);
    // A fixed seed keeps the colours the same on every run, so a failure can be repeated.
    uint32_t seed = 1;
    for (uint32_t& p : dst) {
        seed = seed * 1664525u + 1013904223u;
        p = seed >> 8;  // opaque, any colour
    }
    // TT 0 and 255 are left out: BlendPixel treats them as replace and keep (see the cases above).
    for (uint32_t ts = 1; ts < 255; ++ts) {
        // The src top byte is ts. Its colour bits come from a multiplicative scramble of ts, so
        // each transparency is paired with a different colour.
        const uint32_t src = (ts << 24) | (0x00FFFFFFu & (ts * 2654435761u));
        BlendRunOverOpaque(dst.data(), got.data(), 4096, src);
        for (size_t i = 0; i < dst.size(); ++i)
            ASSERT_EQ(got[i], BlendPixel(dst[i], src)) << std::hex << dst[i] << " " << src;
    }
    // Every dst pixel was built with seed >> 8, so every top byte is zero and the run counts as
    // opaque.
    EXPECT_TRUE(RunIsOpaque(dst.data(), 4096));
    // Coverage of an opaque colour over opaque pixels, every coverage value.
    std::vector<uint8_t> cov(4096);
    // i * 7 is truncated to a byte. Because 7 and 256 share no factor, each block of 256
    // consecutive i hits every coverage value 0..255.
    for (size_t i = 0; i < cov.size(); ++i)
        cov[i] = static_cast<uint8_t>(i * 7);
    got = dst;
    BlendCoverageOverOpaque(got.data(), cov.data(), 4096, 0x3A7FC1);
    for (size_t i = 0; i < dst.size(); ++i) {
        // Coverage c behaves like the colour at TT 255 - c. The expected value is written with an
        // explicit case for coverage 0, which must leave the pixel unchanged.
        const uint32_t expected =
            cov[i] == 0 ? dst[i] : BlendPixel(dst[i], ((255u - cov[i]) << 24) | 0x3A7FC1);
        ASSERT_EQ(got[i], expected) << i;
    }
    // Setting a single top-byte bit on one pixel out of 4096 is enough to make the run count as
    // not opaque.
    dst[77] |= 0x01000000;
    EXPECT_FALSE(RunIsOpaque(dst.data(), 4096));
}

// Before CreateCanvas there is no buffer. Afterwards both buffers start as opaque black.
TEST(CanvasTest, NewCanvasIsOpaqueBlackAndReportsItsSize)
{
    CRenderEngine e;
    EXPECT_EQ(e.GetPixels(), nullptr);
    ASSERT_EQ(e.CreateCanvas(7, 5), 1);
    EXPECT_EQ(e.GetWidth(), 7);
    EXPECT_EQ(e.GetHeight(), 5);
    ASSERT_NE(e.GetPixels(), nullptr);
    for (int i = 0; i < 35; ++i) {
        EXPECT_EQ(e.GetPixels()[i], 0u);
        EXPECT_EQ(e.BasePixelAt(i), 0u);
    }
    // The clip box reaches 25 pixels beyond each side: left and top are -25, right is 7 + 25 = 32
    // and bottom is 5 + 25 = 30.
    EXPECT_EQ(e.Clip().left, -25);
    EXPECT_EQ(e.Clip().top, -25);
    EXPECT_EQ(e.Clip().right, 32);
    EXPECT_EQ(e.Clip().bottom, 30);
}

// Each round first builds a valid 4x4 canvas. This shows that a failed CreateCanvas also drops
// buffers that already existed.
TEST(CanvasTest, EmptyOrNegativeSizesFailAndLeaveNoBuffers)
{
    CRenderEngine e;
    for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-3, 4}}) {
        ASSERT_EQ(e.CreateCanvas(4, 4), 1);
        EXPECT_EQ(e.CreateCanvas(w, h), 0) << w << "x" << h;
        EXPECT_EQ(e.GetPixels(), nullptr);
        EXPECT_EQ(e.GetWidth(), w);  // the size asked for stays recorded
        EXPECT_EQ(e.GetHeight(), h);
        // Drawing without a canvas is harmless.
        const CPenStyle pen = Pen(kWhite, 3);
        e.DrawLine(0, 0, 10, 10, &pen);
        e.SetImgPixel(1, 1, 0x00FFFFFF);
        e.BeginDirect();
        e.EndDirect();
        const CBrushStyle brush = Brush(kWhite);
        e.FillRect(0, 0, 3, 3, &brush);
        // DrawString zeroes ten ints of extents, so the array must hold at least ten.
        int extents[10];
        CTextStyle text;
        std::strcpy(text.face, "Arial");
        text.size = 10;
        e.DrawString(1, 1, "x", &text, extents);
        const std::vector<uint8_t> planes(16, 255);
        e.DrawImage(planes.data(), 0, 0, 2, 2, nullptr);
    }
    // FreeCanvas keeps the recorded size; drawing after it is harmless.
    ASSERT_EQ(e.CreateCanvas(6, 4), 1);
    e.FreeCanvas();
    EXPECT_EQ(e.GetPixels(), nullptr);
    EXPECT_EQ(e.GetWidth(), 6);
    const CPenStyle pen = Pen(kWhite, 3);
    e.DrawLine(0, 0, 5, 3, &pen);
}

// GetDpi accepts a null for either output and fills only the other one.
TEST(CanvasTest, DpiStartsAt96)
{
    CRenderEngine e;
    int x = 0, y = 0;
    e.GetDpi(&x, &y);
    EXPECT_EQ(x, 96);
    EXPECT_EQ(y, 96);
    e.SetDpi(300, 150);
    e.GetDpi(&x, nullptr);
    e.GetDpi(nullptr, &y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 150);
}

// The output buffer is stored bottom row first. Canvas row 0 (the top) is buffer row h - 1: (0, 0)
// on a 4x3 canvas is index 2 * 4 = 8, and (3, 2) is index 3.
TEST(SetImgPixelTest, RowsAreStoredBottomUp)
{
    Canvas c(4, 3);
    c.engine.SetImgPixel(0, 0, 0x00112233);
    EXPECT_EQ(c.out()[(3 - 1) * 4], 0x00112233u);  // index (h - 1) * w
    c.engine.SetImgPixel(3, 2, 0x00445566);
    EXPECT_EQ(c.out()[3], 0x00445566u);
    // Outside the canvas and fully transparent pixels change nothing.
    const std::vector<uint32_t> before = c.Snapshot();
    // x = -1, x = 4 (= w) and y = 3 (= h) each fall outside the canvas. The last call uses TT
    // 0xFF, which is invisible.
    c.engine.SetImgPixel(-1, 0, 0x00FFFFFF);
    c.engine.SetImgPixel(4, 0, 0x00FFFFFF);
    c.engine.SetImgPixel(0, 3, 0x00FFFFFF);
    c.engine.SetImgPixel(1, 1, 0xFFFFFFFF);
    EXPECT_EQ(c.Snapshot(), before);
}

// SetImgPixel blends against the base and writes only the output. Repeating the same pixel
// therefore gives BlendPixel(0, 0x80FFFFFF) = 0x7F7F7F each time rather than building up, and the
// base stays black.
TEST(SetImgPixelTest, BlendsAgainstTheBaseIntoTheOutputOnly)
{
    Canvas c(2, 2);
    c.engine.SetImgPixel(1, 1, 0x80FFFFFF);
    c.engine.SetImgPixel(1, 1, 0x80FFFFFF);  // again against the unchanged base
    EXPECT_EQ(c.At(1, 1), 0x007F7F7Fu);
    EXPECT_EQ(c.BaseAt(1, 1), 0u);
}

// In normal mode each primitive is blended against a base that already holds the earlier
// primitives, and the result is written to both buffers.
TEST(ModeTest, NormalModeCompositesEachPrimitiveOverTheLastAndCommitsBoth)
{
    Canvas c(20, 20);
    const CPenStyle half = Pen(kWhite, 1, 2, 50);
    c.engine.DrawLine(2, 5, 15, 5, &half);
    EXPECT_EQ(c.At(5, 5), 0x00808080u);
    EXPECT_EQ(c.BaseAt(5, 5), 0x00808080u);
    c.engine.DrawLine(2, 5, 15, 5, &half);
    // 50 % is TT 127: one coat gives 255 * 128 / 255 = 128, two (255 * 128 + 128 * 127) / 255 = 191
    EXPECT_EQ(c.At(5, 5), BlendPixel(0x00808080, 0x7FFFFFFF));
    EXPECT_EQ(c.At(5, 5), 0x00BFBFBFu);
    // After normal-mode drawing the two buffers are identical everywhere.
    EXPECT_EQ(c.BaseSnapshot(), c.Snapshot());
}

// Pixels covered several times inside one call (by overlapping pen dots, by joins and by the
// crossing point) are still blended just once against the base.
TEST(ModeTest, OnePrimitivePutsOneCoatWhereItsDotsOverlap)
{
    Canvas c(30, 30);
    // A self-crossing polyline with a thick half-transparent pen: every covered pixel gets
    // the value of one coat.
    const CPenStyle half = Pen(kWhite, 5, 2, 50);
    // The closed path (3,3) -> (25,25) -> (25,3) -> (3,25) -> (3,3) runs along both diagonals,
    // which cross near (14, 14).
    const int pts[] = {3, 3, 25, 25, 25, 3, 3, 25, 3, 3};
    c.engine.DrawPolyline(pts, 5, &half);
    int covered = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const uint32_t p = c.At(x, y);
            if (p != 0) {
                ++covered;
                EXPECT_EQ(p, 0x00808080u) << x << "," << y;
            }
        }
    // The lower bound shows the figure was actually drawn, so the per-pixel check above is not
    // passing on an empty canvas.
    EXPECT_GT(covered, 200);
}

// Direct mode blends every primitive against a base that does not change until EndDirect. The
// second line therefore gives the same 0x808080, not 0xBFBFBF.
TEST(ModeTest, DirectModeBlendsAgainstTheSameBaseAndEndDirectCommits)
{
    Canvas c(20, 20);
    const CPenStyle half = Pen(kWhite, 1, 2, 50);
    c.engine.BeginDirect();
    c.engine.DrawLine(2, 5, 15, 5, &half);
    c.engine.DrawLine(2, 5, 15, 5, &half);  // replaces, does not add up
    EXPECT_EQ(c.At(5, 5), 0x00808080u);
    EXPECT_EQ(c.BaseAt(5, 5), 0u);
    c.engine.EndDirect();
    EXPECT_EQ(c.BaseAt(5, 5), 0x00808080u);
    EXPECT_EQ(c.BaseSnapshot(), c.Snapshot());
}

// Overlay is direct mode whose result is never copied to the base. BeginOverlay resets the output
// to the base, which removes the previous overlay.
TEST(ModeTest, OverlayStaysInTheOutputAndTheNextOverlayStartsFromTheBase)
{
    Canvas c(20, 20);
    const CBrushStyle grey = Brush(0x00404040);
    c.engine.FillRect(0, 0, 19, 19, &grey);
    const std::vector<uint32_t> base = c.Snapshot();

    const CPenStyle pen = Pen(kRed, 3);
    c.engine.BeginOverlay();
    EXPECT_TRUE(c.engine.IsOverlay());
    EXPECT_TRUE(c.engine.IsDirect());
    c.engine.DrawLine(2, 10, 17, 10, &pen);
    // The pen is opaque (0 %), so the pixel is exactly the colour with red moved to bit 16.
    EXPECT_EQ(c.At(10, 10), 0x00FF0000u);
    EXPECT_EQ(c.BaseAt(10, 10), 0x00404040u);
    c.engine.EndOverlay();
    EXPECT_FALSE(c.engine.IsOverlay());
    EXPECT_FALSE(c.engine.IsDirect());
    EXPECT_EQ(c.At(10, 10), 0x00FF0000u);  // EndOverlay copies nothing
    c.engine.BeginOverlay();
    // The output is identical to the grey fill again: the red line was only ever in the output.
    EXPECT_EQ(c.Snapshot(), base);
    c.engine.EndOverlay();
}

}  // namespace
}  // namespace pentrel::test

namespace pentrel::test {
namespace {

// The buffers as the compositing rule defines them, pixel by pixel: a per-primitive queue of
// pixels blended against the base, committed to both buffers (the output only in overlay
// mode); direct mode writes output = blend(base) at once; EndDirect copies output to base.
struct ModelEngine {
    // Canvas size; the buffers hold w * h pixels.
    int w, h;
    // The model's base and output buffers, laid out like the engine's buffers.
    std::vector<uint32_t> base, out;
    bool direct = false, overlay = false;
    ModelEngine(int w_, int h_)
        : w(w_), h(h_), base(static_cast<size_t>(w_ * h_)), out(static_cast<size_t>(w_ * h_))
    {
    }
    // Uses the engine's bottom-up row order, the same as Canvas::At.
    size_t Index(int x, int y) const { return static_cast<size_t>(x + (h - 1 - y) * w); }
    // One primitive: (x, y, pixel) in drawing order.
    void Primitive(const std::vector<std::array<uint32_t, 3>>& pixels)
    {
        // Every blend is computed against the base before anything is written, so pixels of one
        // primitive never see each other. When an index appears more than once, the last queued
        // value is the one that stays.
        std::vector<std::pair<size_t, uint32_t>> queue;
        for (const auto& p : pixels) {
            // TT 255 (invisible) pixels change nothing and are skipped.
            if ((p[2] >> 24) == 255)
                continue;
            const size_t i = Index(static_cast<int>(p[0]), static_cast<int>(p[1]));
            // In direct mode the output is written at once. The base does not change, so later
            // pixels of the same primitive still blend against the old base.
            if (direct)
                out[i] = BlendPixel(base[i], p[2]);
            else
                queue.push_back({i, BlendPixel(base[i], p[2])});
        }
        // The queue is only filled outside direct mode. It commits to the base too unless overlay
        // is set, which happens when EndDirect runs during an overlay.
        for (const auto& [i, v] : queue) {
            out[i] = v;
            if (!overlay)
                base[i] = v;
        }
    }
    // Only the output changes, so a later BeginDirect or BeginOverlay discards this pixel unless
    // EndDirect has copied it into the base first.
    void SetImgPixel(int x, int y, uint32_t p)
    {
        if ((p >> 24) != 255)
            out[Index(x, y)] = BlendPixel(base[Index(x, y)], p);
    }
    void BeginDirect()
    {
        direct = true;
        // The output is reset to the base, which drops overlay and SetImgPixel pixels that never
        // reached the base.
        out = base;
    }
    void EndDirect()
    {
        direct = false;
        base = out;
    }
    // Overlay sets its flag and then behaves like BeginDirect, including the reset of the output
    // to the base.
    void BeginOverlay()
    {
        overlay = true;
        BeginDirect();
    }
    // Both flags are cleared but nothing is copied, so overlay pixels remain only in the output.
    void EndOverlay()
    {
        overlay = false;
        direct = false;
    }
};

// The fixed seed 777 makes the 150 runs of 120 operations repeatable. Half of the kinds (0 to 4)
// are rectangles, one kind sets a single pixel and the rest switch modes in any order, including
// unmatched End calls.
TEST(ModeTest, RandomSequencesMatchThePixelByPixelModel)
{
    const int w = 24, h = 16;
    std::mt19937 rng(777);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // 0 appears twice, so opaque colours come up twice as often. 100 is invisible.
    const int pcts[] = {0, 0, 30, 50, 100};
    for (int run = 0; run < 150; ++run) {
        Canvas c(w, h);
        ModelEngine m(w, h);
        for (int op = 0; op < 120; ++op) {
            const int kind = pick(0, 9);
            if (kind <= 4) {
                // A rectangle, sometimes the full width, sometimes outlined with a 1-pixel pen.
                const bool fullWidth = pick(0, 3) == 0;
                // Rectangles that are not full width stay one pixel inside the left and right
                // edges, and every rectangle stays one pixel inside the top and bottom edges.
                int x1 = fullWidth ? 0 : pick(1, w - 2), x2 = fullWidth ? w - 1 : pick(1, w - 2);
                int y1 = pick(1, h - 2), y2 = pick(1, h - 2);
                CBrushStyle brush =
                    Brush(static_cast<uint32_t>(pick(0, 0xFFFFFF)), 2, pcts[pick(0, 4)]);
                // Only the inner rectangles get an outline, drawn with a one-pixel pen.
                brush.outline = !fullWidth && pick(0, 2) == 0;
                brush.outlinePen =
                    Pen(static_cast<uint32_t>(pick(0, 0xFFFFFF)), 1, 2, pcts[pick(0, 4)]);
                c.engine.FillRect(x1, y1, x2, y2, &brush);
                std::vector<std::array<uint32_t, 3>> px;
                // The model's fill covers the box between the corners, both corners included.
                const uint32_t fill = MakePixel(brush.fillColour, brush.transparency);
                for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
                    for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x)
                        px.push_back({static_cast<uint32_t>(x), static_cast<uint32_t>(y), fill});
                // The outline pixels are queued after the fill, so in the model they replace the
                // fill on the border, as OutlinePixelsReplaceTheFillWithinOneCall expects.
                if (brush.outline) {
                    const uint32_t pen =
                        MakePixel(brush.outlinePen.colour, brush.outlinePen.transparency);
                    for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
                        for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x)
                            if (x == x1 || x == x2 || y == y1 || y == y2)
                                px.push_back(
                                    {static_cast<uint32_t>(x), static_cast<uint32_t>(y), pen});
                }
                m.Primitive(px);
            } else if (kind == 5) {
                const int x = pick(0, w - 1), y = pick(0, h - 1);
                const uint32_t p =
                    MakePixel(static_cast<uint32_t>(pick(0, 0xFFFFFF)), pcts[pick(0, 4)]);
                c.engine.SetImgPixel(x, y, p);
                m.SetImgPixel(x, y, p);
            } else if (kind == 6) {
                c.engine.BeginDirect();
                m.BeginDirect();
            } else if (kind == 7) {
                c.engine.EndDirect();
                m.EndDirect();
            } else if (kind == 8) {
                c.engine.BeginOverlay();
                m.BeginOverlay();
            } else {
                c.engine.EndOverlay();
                m.EndOverlay();
            }
            // Each differing pixel is reported in canvas coordinates, converting back from the
            // bottom-up index: x = i % w and y = h - 1 - i / w.
            if (c.Snapshot() != m.out) {
                for (size_t i = 0; i < m.out.size(); ++i)
                    if (c.Snapshot()[i] != m.out[i])
                        ADD_FAILURE()
                            << "pixel " << i % w << "," << h - 1 - static_cast<int>(i / w)
                            << std::hex << " got " << c.Snapshot()[i] << " want " << m.out[i]
                            << " direct " << m.direct << " overlay " << m.overlay;
            }
            // Stops at the first operation after which the output differs from the model.
            ASSERT_EQ(c.Snapshot(), m.out) << "run " << run << " op " << op << " kind " << kind;
            if (c.BaseSnapshot() != m.base) {
                for (size_t i = 0; i < m.base.size(); ++i)
                    if (c.BaseSnapshot()[i] != m.base[i])
                        ADD_FAILURE() << "base " << i % w << "," << h - 1 - static_cast<int>(i / w)
                                      << std::hex << " got " << c.BaseSnapshot()[i] << " want "
                                      << m.base[i] << " out " << m.out[i] << " direct " << m.direct
                                      << " overlay " << m.overlay;
            }
            // The base is checked on its own as well, because mode switches copy between the
            // buffers.
            ASSERT_EQ(c.BaseSnapshot(), m.base)
                << "run " << run << " op " << op << " kind " << kind;
        }
    }
}

}  // namespace
}  // namespace pentrel::test
