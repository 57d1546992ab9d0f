// Areas: even-odd scan-line fill, hatches, transparency, outlines and clipping of rings.
#include <climits>
#include <random>

#include "TestCanvas.h"

namespace pentrel::test {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// Is position [y & 31][x & 31] of the hatch id a foreground cell.
bool HatchBit(int id, int x, int y)
{
    // The cell is 32 rows of 32 bits, so every pattern repeats every 32 pixels in both directions.
    return (HatchCell(id)[y & 31] >> (x & 31)) & 1u;
}

// Both corners are included, so the fill is 4 pixels wide (2..5) and 3 rows high (2..4).
TEST(FillTest, FillRectCoversBothCornersInclusive)
{
    Canvas c(10, 10);
    const CBrushStyle brush = Brush(kWhite);
    c.engine.FillRect(2, 2, 5, 4, &brush);
    EXPECT_EQ(c.Painted(), Rect(2, 2, 5, 4)) << c.Picture();
    Canvas d(10, 10);
    d.engine.FillRect(5, 4, 2, 2, &brush);  // corners in any order
    EXPECT_EQ(d.Painted(), Rect(2, 2, 5, 4));
}

// The triangle (5,5), (25,5), (15,20) is closed by repeating its first point, hence 4 points.
TEST(FillTest, TriangleWithAHorizontalTopGetsItsTopRow)
{
    Canvas c(30, 30);
    const CBrushStyle brush = Brush(kWhite);
    const int tri[] = {5, 5, 25, 5, 15, 20, 5, 5};
    c.engine.FillPolygon(tri, 4, &brush);
    // This checks the helper: x 5..25 inclusive is 21 pixels.
    EXPECT_EQ(Rect(5, 5, 25, 5).size(), static_cast<size_t>(21));
    for (int x = 5; x <= 25; ++x)
        EXPECT_TRUE(c.At(x, 5)) << x;
    // The apex row holds only x = 15, and nothing is filled below the apex.
    EXPECT_TRUE(c.At(15, 20));
    EXPECT_FALSE(c.At(14, 20));
    EXPECT_FALSE(c.At(16, 20));
    EXPECT_FALSE(c.At(15, 21));
    // Rows narrow by one pixel per 1.5 rows on each side.
    for (int y = 6; y < 20; ++y) {
        int n = 0;
        for (int x = 0; x < 30; ++x)
            n += c.At(x, y) ? 1 : 0;
        // This is a loose upper bound: one pixel less in total for each row below the top.
        EXPECT_LE(n, 21 - (y - 5)) << y;
        EXPECT_GE(n, 1) << y;
    }
}

// The test covers 2 outer directions, 2 hole directions and 2 ring orders, 8 pictures in all. Each
// one must show the same even-odd area.
TEST(FillTest, HolesStayOpenWhicheverWayTheRingsRun)
{
    const std::vector<int> outerCw = {2, 2, 27, 2, 27, 27, 2, 27, 2, 2};
    const std::vector<int> outerCcw = {2, 2, 2, 27, 27, 27, 27, 2, 2, 2};
    const std::vector<int> holeCw = {10, 10, 19, 10, 19, 19, 10, 19, 10, 10};
    const std::vector<int> holeCcw = {10, 10, 10, 19, 19, 19, 19, 10, 10, 10};
    Pixels expected = Rect(2, 2, 27, 27);
    // Only the hole's interior, 11..18, stays open. The hole's own border pixels, 10 and 19, are
    // painted.
    for (int y = 11; y <= 18; ++y)
        for (int x = 11; x <= 18; ++x)
            expected.erase({x, y});
    for (const auto* outer : {&outerCw, &outerCcw})
        for (const auto* hole : {&holeCw, &holeCcw})
            for (bool holeFirst : {false, true}) {
                std::vector<int> pts = holeFirst ? *hole : *outer;
                const std::vector<int>& second = holeFirst ? *outer : *hole;
                pts.insert(pts.end(), second.begin(), second.end());
                // Each ring repeats its first point, so 4 corners give 5 points.
                const int counts[] = {5, 5};
                Canvas c(30, 30);
                const CBrushStyle brush = Brush(kWhite);
                c.engine.FillPolygons(pts.data(), counts, 2, &brush);
                EXPECT_EQ(c.Painted(), expected) << c.Picture();
            }
}

// The two squares overlap in 10..16. Inside both, the crossing count is even, so the pixel stays
// empty.
TEST(FillTest, OverlappingRingsCancelByTheEvenOddRule)
{
    Canvas c(30, 30);
    const int pts[] = {2, 2, 16, 2, 16, 16, 2, 16, 2, 2, 10, 10, 25, 10, 25, 25, 10, 25, 10, 10};
    const int counts[] = {5, 5};
    const CBrushStyle brush = Brush(kWhite);
    c.engine.FillPolygons(pts, counts, 2, &brush);
    EXPECT_TRUE(c.At(5, 5));
    EXPECT_TRUE(c.At(20, 20));
    EXPECT_FALSE(c.At(13, 13));  // inside both
    // x = 10 is the second square's left edge. Pixels on a ring's edge are painted even where the
    // inside cancels.
    EXPECT_TRUE(c.At(10, 13));   // on a border
}

TEST(FillTest, ConcaveRingWithVerticesOnSharedRows)
{
    // A comb: local tops and bottoms and pass-through vertices on the same rows.
    Canvas c(40, 30);
    // The teeth are x 2..10 and 18..26 from y 5, with notches down to y 15. The edge (26,15) ->
    // (34,5) passes through row 15 and row 5 is shared by four tops.
    const int pts[] = {2, 25, 2, 5,  10, 5,  10, 15, 18, 15, 18,
                       5, 26, 5, 26, 15, 34, 5,  34, 25, 2,  25};
    const CBrushStyle brush = Brush(kWhite);
    c.engine.FillPolygon(pts, 11, &brush);
    EXPECT_TRUE(c.At(6, 10));
    EXPECT_FALSE(c.At(14, 10));  // the notch between the teeth
    EXPECT_TRUE(c.At(22, 10));
    EXPECT_TRUE(c.At(20, 20));
    EXPECT_TRUE(c.At(33, 20));
    // x = 36 lies right of the ring's right edge, x = 34.
    EXPECT_FALSE(c.At(36, 20));
    for (int x = 2; x <= 34; ++x)
        EXPECT_TRUE(c.At(x, 24)) << x;
}

// Ids 3 to 8 are checked against rules: rows 3, 11, 19, 27; columns 4, 12, 20, 28; the two 8-pixel
// diagonals; and the two unions. Ids 9 to 11 are fully set.
TEST(HatchTest, ClassicHatchesBitForBit)
{
    auto rowOnly = [](std::vector<int> rows) {
        return [rows](int x, int y) {
            (void)x;
            for (int r : rows)
                if (y == r)
                    return true;
            return false;
        };
    };
    auto colOnly = [](std::vector<int> cols) {
        return [cols](int x, int y) {
            (void)y;
            for (int c : cols)
                if (x == c)
                    return true;
            return false;
        };
    };
    const auto h3 = rowOnly({3, 11, 19, 27});
    const auto h4 = colOnly({4, 12, 20, 28});
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            EXPECT_EQ(HatchBit(3, x, y), h3(x, y));
            EXPECT_EQ(HatchBit(4, x, y), h4(x, y));
            EXPECT_EQ(HatchBit(5, x, y), (x + y) % 8 == 7);
            // In C++, % keeps the sign of x - y, so the result is shifted back into 0..7.
            EXPECT_EQ(HatchBit(6, x, y), ((x - y) % 8 + 8) % 8 == 0);
            EXPECT_EQ(HatchBit(7, x, y), h3(x, y) || h4(x, y));
            EXPECT_EQ(HatchBit(8, x, y), HatchBit(5, x, y) || HatchBit(6, x, y));
            for (int id : {9, 10, 11})
                EXPECT_TRUE(HatchBit(id, x, y));
        }
    // In row 0, id 5's diagonal lies where x ≡ 7 (mod 8) and id 6's where x ≡ 0.
    const int row0Of5[] = {7, 15, 23, 31};
    const int row0Of6[] = {0, 8, 16, 24};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(HatchBit(5, row0Of5[i], 0));
        EXPECT_TRUE(HatchBit(6, row0Of6[i], 0));
    }
}

// In mode 1 the background is left unpainted. The canvas, 70x40, is wider and taller than one
// 32-pixel cell, so every pixel (x, y) must match the bit at (x & 31, y & 31), counted from the
// canvas origin.
TEST(HatchTest, EveryPatternIsAnchoredAtTheCanvasOriginWithTransparentBackground)
{
    for (int id = 3; id <= 175; ++id) {
        Canvas c(70, 40);
        const CBrushStyle brush = Brush(kRed, id, 0, 1);
        c.engine.FillRect(0, 0, 69, 39, &brush);
        int mismatches = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 70; ++x)
                mismatches += (c.At(x, y) == 0x00FF0000u) != HatchBit(id, x, y) ? 1 : 0;
        EXPECT_EQ(mismatches, 0) << "hatch " << id;
    }
}

// Each pattern from 12 to 175 must have at least one bit set but not all 1024 (32 * 32), and no
// two may be alike.
TEST(HatchTest, PatternsAreDistinctAndNotEmpty)
{
    std::set<std::vector<uint32_t>> seen;
    for (int id = 12; id <= 175; ++id) {
        const std::vector<uint32_t> rows(HatchCell(id), HatchCell(id) + 32);
        int bits = 0;
        for (uint32_t r : rows)
            bits += __builtin_popcount(r);
        EXPECT_GT(bits, 0) << id;
        EXPECT_LT(bits, 1024) << id;
        EXPECT_TRUE(seen.insert(rows).second) << "hatch " << id << " repeats an earlier one";
    }
}

// Mode 1 lets the red underneath show between the lines. Mode 0 paints the back colour, and blue
// COLORREF 0x00FF0000 becomes pixel 0x000000FF. Row 35 (35 & 31 = 3) checks the wrap.
TEST(HatchTest, HorizontalLinesOverRedWithAndWithoutBackground)
{
    const CBrushStyle red = Brush(kRed);
    for (int mode : {1, 0}) {
        Canvas c(40, 40);
        c.engine.FillRect(0, 0, 39, 39, &red);
        const CBrushStyle hatch = Brush(kWhite, 3, 0, mode, kBlue);
        c.engine.FillRect(0, 0, 39, 39, &hatch);
        for (int y = 0; y < 40; ++y) {
            const bool line = (y & 31) == 3 || (y & 31) == 11 || (y & 31) == 19 || (y & 31) == 27;
            const uint32_t expected = line ? 0x00FFFFFFu : (mode == 1 ? 0x00FF0000u : 0x000000FFu);
            for (int x = 0; x < 40; ++x)
                EXPECT_EQ(c.At(x, y), expected) << "mode " << mode << " at " << x << "," << y;
        }
    }
}

// 50 % is TT 127. Red over black gives 255 * 128 / 255 = 128 in the red channel, and the blue
// background gets the same transparency.
TEST(HatchTest, HalfTransparentHatchBlendsForegroundAndBackground)
{
    EXPECT_EQ(MakePixel(kRed, 50) >> 24, 127u);
    Canvas c(20, 20);
    const CBrushStyle brush = Brush(kRed, 4, 50, 0, kBlue);
    c.engine.FillRect(0, 0, 19, 19, &brush);
    EXPECT_EQ(c.At(4, 7), BlendPixel(0, 0x7FFF0000));  // foreground column
    EXPECT_EQ(c.At(4, 7), 0x00800000u);
    EXPECT_EQ(c.At(5, 7), 0x00000080u);  // background
}

// Ids 9, 10, 11 and 176..202 draw exactly the solid picture of id 2. Ids 0, 1, negatives and 203
// upward paint nothing.
TEST(HatchTest, SolidAliasesAndIdsWithoutPattern)
{
    Canvas solid(40, 40);
    const CBrushStyle two = Brush(kRed, 2);
    solid.engine.FillRect(3, 3, 36, 30, &two);
    for (int id : {9, 10, 11, 176, 190, 202}) {
        Canvas c(40, 40);
        const CBrushStyle brush = Brush(kRed, id);
        c.engine.FillRect(3, 3, 36, 30, &brush);
        EXPECT_EQ(c.Snapshot(), solid.Snapshot()) << id;
    }
    for (int id : {0, 1, -1, -5, 203, 1000}) {
        Canvas c(40, 40);
        const CBrushStyle brush = Brush(kRed, id);
        c.engine.FillRect(3, 3, 36, 30, &brush);
        EXPECT_TRUE(c.Painted().empty()) << id;
    }
}

// The pattern is anchored at the canvas origin, not at each area, so two areas that meet at x =
// 27/28 match one area that covers both.
TEST(HatchTest, NeighbouringAreasContinueThePattern)
{
    Canvas one(70, 50), two(70, 50);
    const CBrushStyle brush = Brush(kWhite, 101, 0, 1);
    one.engine.FillRect(5, 5, 60, 40, &brush);
    two.engine.FillRect(5, 5, 27, 40, &brush);
    two.engine.FillRect(28, 5, 60, 40, &brush);
    EXPECT_EQ(one.Snapshot(), two.Snapshot());
}

// Hatches 0 and 1 fill nothing, but the outline is still drawn on the 3..15 x 3..12 border and its
// inside stays empty.
TEST(OutlineTest, OutlineOnlyWhenTheHatchFillsNothing)
{
    for (int hatch : {0, 1}) {
        Canvas c(20, 20);
        CBrushStyle brush = Brush(kRed, hatch);
        brush.outline = 1;
        brush.outlinePen = Pen(kWhite, 1);
        c.engine.FillRect(3, 3, 15, 12, &brush);
        Pixels expected = Rect(3, 3, 15, 12);
        for (const auto& p : Rect(4, 4, 14, 11))
            expected.erase(p);
        EXPECT_EQ(c.Painted(), expected) << c.Picture();
        EXPECT_EQ(c.At(3, 3), 0x00FFFFFFu);
    }
}

TEST(OutlineTest, OutlinePixelsReplaceTheFillWithinOneCall)
{
    // Fill and outline form one coat: a half-transparent outline is blended against what lay
    // under the area, not over its own fill.
    Canvas c(20, 20);
    CBrushStyle brush = Brush(kRed);
    brush.outline = 1;
    brush.outlinePen = Pen(kWhite, 1, 2, 50);
    c.engine.FillRect(3, 3, 15, 12, &brush);
    EXPECT_EQ(c.At(8, 8), 0x00FF0000u);
    // The result is white at TT 127 blended over black (0x808080), not over the red fill. Normal
    // mode also writes it to the base.
    EXPECT_EQ(c.At(8, 3), 0x00808080u);
    EXPECT_EQ(c.BaseAt(8, 3), 0x00808080u);
}

// Coordinates far outside must be clipped without losing the even-odd parity. The canvas lies
// inside the ±100 hole, so the crossing count is even everywhere and nothing is filled.
TEST(ClipFillTest, RingsMuchLargerThanTheCanvasCoverIt)
{
    Canvas c(30, 20);
    const CBrushStyle brush = Brush(kWhite);
    const int big[] = {-5000, -5000, 5000, -5000, 5000, 5000, -5000, 5000, -5000, -5000};
    c.engine.FillPolygon(big, 5, &brush);
    EXPECT_EQ(c.Painted(), Rect(0, 0, 29, 19));
    // A ring around the canvas with a hole that holds the canvas: nothing shows.
    Canvas d(30, 20);
    const int ringWithHole[] = {-5000, -5000, 5000, -5000, 5000, 5000, -5000, 5000, -5000, -5000,
                                -100,  -100,  100,  -100,  100,  100,  -100,  100,  -100,  -100};
    const int counts[] = {5, 5};
    d.engine.FillPolygons(ringWithHole, counts, 2, &brush);
    EXPECT_TRUE(d.Painted().empty()) << d.Picture();
}

TEST(ClipFillTest, ClippedPolygonsMatchTheUnclippedPicture)
{
    // The same polygons drawn on a canvas 600 pixels larger on every side, where nothing is
    // cut, show the same area; only pixels along the cut edges may differ by the rounding of
    // the points where they cross the clip box.
    std::mt19937 rng(12345);
    // The range -700..760 is much wider than the 60x50 canvas, so most edges cross the clip box.
    std::uniform_int_distribution<int> coord(-700, 760);
    const int w = 60, h = 50, off = 1000;
    for (int round = 0; round < 60; ++round) {
        // Vertex counts cycle from 3 to 8, and the closing point is appended separately.
        const int n = 3 + round % 6;
        std::vector<int> pts, shifted;
        for (int i = 0; i < n; ++i) {
            const int x = coord(rng), y = coord(rng);
            pts.insert(pts.end(), {x, y});
            shifted.insert(shifted.end(), {x + off, y + off});
        }
        pts.insert(pts.end(), {pts[0], pts[1]});
        shifted.insert(shifted.end(), {shifted[0], shifted[1]});
        // The big canvas is 2060x2050. Every shifted coordinate lies in 300..1760, so nothing
        // there needs clipping.
        Canvas small(w, h), big(2 * off + w, 2 * off + h);
        const CBrushStyle brush = Brush(kWhite);
        small.engine.FillPolygon(pts.data(), n + 1, &brush);
        big.engine.FillPolygon(shifted.data(), n + 1, &brush);
        int differ = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                differ += (small.At(x, y) != 0) != (big.At(x + off, y + off) != 0) ? 1 : 0;
        // Up to 3 * h = 150 pixels may differ, which allows for rounding along the cut edges.
        EXPECT_LE(differ, 3 * h) << "polygon " << round << "\n" << small.Picture();
    }
}

// Pattern ids of any value (a damaged document may hold any number): the ones without a
// meaning fill nothing.
TEST(HatchTest, IdsOfAnyValueFillNothingOrTheirPattern)
{
    // The table tests the ends of the valid range (2 and 202), its neighbours (1 and 203) and the
    // extremes of int, so range checks must not wrap or overflow.
    struct Row {
        int hatch;
        bool fills;
    } rows[] = {
        {INT_MIN, false}, {INT_MIN + 1, false}, {-1, false}, {0, false},   {1, false},
        {2, true},        {175, true},          {202, true}, {203, false}, {INT_MAX, false}};
    for (const Row& row : rows) {
        Canvas c(20, 20);
        CBrushStyle b = Brush(kRed);
        b.hatch = row.hatch;
        c.engine.FillRect(2, 2, 17, 17, &b);
        EXPECT_EQ(!c.Painted().empty(), row.fills) << row.hatch << "\n" << c.Picture();
    }
}

}  // namespace
}  // namespace pentrel::test
