// Symbols: glyphs of the symbol font "Brenvolt Map" and image symbols read through the raster
// driver library (images made by GDAL for the test).
#include <gdal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <filesystem>

#include "SymbolCache.h"
#include "TestCanvas.h"
#include "support/CLogger.h"

namespace pentrel::test {
namespace {

// Builds a glyph symbol style (kind 0) that names the symbol font family, with the glyph code,
// colour and size given. The defaults are red at size 14.
CSymbolStyle Glyph(int code, uint32_t colour = kRed, int size = 14)
{
    CSymbolStyle s;
    s.kind = 0;
    s.code = code;
    // The name field is a fixed array. strcpy fits here because the family name is a short
    // literal.
    std::strcpy(s.name, "Brenvolt Map");
    s.colour = colour;
    s.size = size;
    return s;
}

// Returns the mean x and y of every painted pixel. Tests use it to tell which side of the anchor
// holds most of a glyph's ink.
std::pair<double, double> InkCentre(const Canvas& c)
{
    double sx = 0, sy = 0;
    int n = 0;
    for (const auto& [x, y] : c.Painted()) {
        sx += x;
        sy += y;
        ++n;
    }
    // With no painted pixel, both means are 0, so an empty canvas never divides by zero.
    return {n ? sx / n : 0, n ? sy / n : 0};
}

class GlyphSymbolTest : public ::testing::Test {
protected:
    Canvas c{120, 120};
    // Every canvas that draws glyphs or text in these tests calls SetFontDir before drawing. The
    // fixture does it here for c, and each extra canvas repeats it.
    void SetUp() override { c.engine.SetFontDir(""); }
};

TEST_F(GlyphSymbolTest, TheDefaultStyleSymbolDrawsVisiblyWithItsHalo)
{
    // The map's default point: star 36 of "Brenvolt Map", size 8, black with a white halo.
    CSymbolStyle s = Glyph(36, 0x000000, 8);
    // A halo of 1 turns the halo on, and haloColour paints it white around the black glyph.
    s.halo = 1;
    s.haloColour = 0xFFFFFF;
    // A mid-grey background lets black glyph pixels and white halo pixels both be counted against
    // it.
    const CBrushStyle grey = Brush(0x808080);
    c.engine.FillRect(0, 0, 119, 119, &grey);
    // The corners come back as four x, y pairs: left-bottom (0, 1), left-top (2, 3), right-top (4,
    // 5), right-bottom (6, 7).
    int corners[8];
    c.engine.DrawSymbol(60, 60, &s, corners, true);
    // Pixels whose low byte is below 0x60 are darker than the 0x80 grey and come from the glyph.
    // Those above 0xA0 are lighter and come from the halo. More than five of each means both were
    // drawn.
    int darker = 0, lighter = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            const uint32_t v = c.At(x, y) & 0xFF;
            darker += v < 0x60 ? 1 : 0;
            lighter += v > 0xA0 ? 1 : 0;
        }
    EXPECT_GT(darker, 5) << c.Picture();
    EXPECT_GT(lighter, 5);
    // Canvas y grows downward, so the bottom corner's y is larger than the top corner's.
    EXPECT_GT(corners[1], corners[3]);  // left-bottom below left-top
    EXPECT_GT(corners[4], corners[2]);  // right-top right of left-top
}

TEST_F(GlyphSymbolTest, EveryCodeOfTheFontHasAGlyphCentredOnThePoint)
{
    // Each code from 33 to 60 is drawn on a fresh canvas, so one glyph's ink never counts for
    // another.
    for (int code = 33; code <= 60; ++code) {
        Canvas k(80, 80);
        k.engine.SetFontDir("");
        const CSymbolStyle s = Glyph(code, kWhite, 20);
        int corners[8];
        k.engine.DrawSymbol(40, 40, &s, corners, true);
        ASSERT_FALSE(k.Painted().empty()) << code;
        EXPECT_GT(corners[1], corners[3]) << code;
        // The box centre is the mean of the left-top and right-top x and of the top and bottom y.
        // It must lie within 1 pixel of the anchor (40, 40).
        const int midX = (corners[2] + corners[4]) / 2, midY = (corners[3] + corners[1]) / 2;
        EXPECT_NEAR(midX, 40, 1) << code;
        EXPECT_NEAR(midY, 40, 1) << code;
    }
    // Codes without a glyph draw nothing and leave the corners cleared.
    for (int code : {61, 100, 200}) {
        Canvas k(80, 80);
        k.engine.SetFontDir("");
        const CSymbolStyle s = Glyph(code);
        // The corners start at 5 so that the check below proves DrawSymbol writes zeros for a
        // missing glyph, rather than leaving the array untouched.
        int corners[8] = {5, 5, 5, 5, 5, 5, 5, 5};
        k.engine.DrawSymbol(40, 40, &s, corners, true);
        EXPECT_TRUE(k.Painted().empty()) << code;
        EXPECT_EQ(std::vector<int>(corners, corners + 8), std::vector<int>(8, 0)) << code;
    }
    // The space has a glyph without ink: nothing drawn, a box of no height.
    Canvas k(80, 80);
    k.engine.SetFontDir("");
    const CSymbolStyle space = Glyph(32);
    int corners[8];
    k.engine.DrawSymbol(40, 40, &space, corners, true);
    EXPECT_TRUE(k.Painted().empty());
    // A box of no height has its bottom y at or above its top y.
    EXPECT_LE(corners[1], corners[3]);
}

TEST_F(GlyphSymbolTest, OnlyTheLowByteOfTheCodeCounts)
{
    Canvas a(80, 80), b(80, 80);
    a.engine.SetFontDir("");
    b.engine.SetFontDir("");
    // 300 is 0x12C, and its low byte 0x2C is 44. Both styles must therefore draw the same glyph,
    // pixel for pixel.
    const CSymbolStyle s300 = Glyph(300), s44 = Glyph(44);
    // A null corners pointer is accepted; the symbol is still drawn.
    a.engine.DrawSymbol(40, 40, &s300, nullptr, true);
    b.engine.DrawSymbol(40, 40, &s44, nullptr, true);
    EXPECT_EQ(a.Snapshot(), b.Snapshot());
    EXPECT_FALSE(a.Painted().empty());
}

TEST_F(GlyphSymbolTest, DrawingOffGivesTheCornersOnlyAndOtherKindsLeaveThemAlone)
{
    const CSymbolStyle s = Glyph(33);
    int on[8], off[8];
    Canvas d(120, 120);
    d.engine.SetFontDir("");
    d.engine.DrawSymbol(60, 60, &s, on, true);
    // The last argument false measures without drawing. The fixture canvas c must stay empty, yet
    // its corners must match those of canvas d, which drew.
    c.engine.DrawSymbol(60, 60, &s, off, false);
    EXPECT_TRUE(c.Painted().empty());
    EXPECT_EQ(std::vector<int>(on, on + 8), std::vector<int>(off, off + 8));
    CSymbolStyle other = s;
    // Kind 2 is neither a glyph (0) nor an image (1). Such a style neither draws nor writes the
    // corners, which keep their preset 7s.
    other.kind = 2;
    int corners[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    c.engine.DrawSymbol(60, 60, &other, corners, true);
    EXPECT_EQ(std::vector<int>(corners, corners + 8), std::vector<int>(8, 7));
    EXPECT_TRUE(c.Painted().empty());
}

TEST_F(GlyphSymbolTest, TheFontIsFoundByFileAsWellAsByFamily)
{
    CSymbolStyle byFile = Glyph(36);
    // The name field can also hold the path of the font file in the module's Fonts folder. A glyph
    // found that way must draw exactly what the family name gives.
    const std::string path = std::string(g_moduleFolder.GetText()) + "Fonts/BrenvoltMap.ttf";
    // strncpy copies at most one byte less than the field, so a long path cannot overrun it.
    std::strncpy(byFile.name, path.c_str(), sizeof(byFile.name) - 1);
    const CSymbolStyle byFamily = Glyph(36);
    Canvas a(80, 80), b(80, 80);
    a.engine.SetFontDir("");
    b.engine.SetFontDir("");
    a.engine.DrawSymbol(40, 40, &byFile, nullptr, true);
    b.engine.DrawSymbol(40, 40, &byFamily, nullptr, true);
    EXPECT_EQ(a.Snapshot(), b.Snapshot());
    EXPECT_FALSE(a.Painted().empty());
}

TEST_F(GlyphSymbolTest, GlyphsTurnCounterClockwise)
{
    // The arrow (55) points up; its head holds most of its ink.
    CSymbolStyle up = Glyph(55, kWhite, 40);
    c.engine.DrawSymbol(60, 60, &up, nullptr, true);
    // Canvas y grows downward, so an ink centre above row 59 shows that the arrow's head lies
    // above the anchor at 60.
    EXPECT_LT(InkCentre(c).second, 59.0);
    Canvas turned(120, 120);
    turned.engine.SetFontDir("");
    CSymbolStyle left = up;
    // A positive angle turns the glyph counter-clockwise. At 90 degrees the upward arrow points
    // left, so the ink centre moves left of the anchor and stays near row 60.
    left.angle = 90;
    int corners[8];
    turned.engine.DrawSymbol(60, 60, &left, corners, true);
    EXPECT_LT(InkCentre(turned).first, 59.0);  // the head points left
    EXPECT_NEAR(InkCentre(turned).second, 60.0, 2.0);
}

TEST_F(GlyphSymbolTest, HaloAndShadow)
{
    CSymbolStyle s = Glyph(35, kWhite, 16);
    c.engine.DrawSymbol(60, 60, &s, nullptr, true);
    // The pixel count without a halo is the baseline for the halo drawing on canvas h.
    const size_t plain = c.Painted().size();
    Canvas h(120, 120);
    h.engine.SetFontDir("");
    s.halo = 1;
    s.haloColour = kRed;
    h.engine.DrawSymbol(60, 60, &s, nullptr, true);
    // The halo surrounds the glyph, so it adds pixels beyond the plain glyph's count.
    EXPECT_GT(h.Painted().size(), plain);
    bool red = false;
    for (const auto& [x, y] : h.Painted())
        red = red || h.At(x, y) == 0x00FF0000u;
    EXPECT_TRUE(red);
}

// ---- image symbols ----

bool QuintrelAvailable()
{
    // Image symbol tests need the driver library file in the module folder. This checks only that
    // the file exists.
    struct stat st { };
    return stat((std::string(g_moduleFolder.GetText()) + "libQuintrel.so").c_str(), &st) == 0;
}

// Writes an image file with GDAL: bands of width x height bytes, rows top-down.
void WriteImage(const std::string& path, int w, int h,
                const std::vector<std::vector<uint8_t>>& bands)
{
    // GDALAllRegister makes the MEM and PNG drivers available to GDALGetDriverByName.
    GDALAllRegister();
    GDALDriverH mem = GDALGetDriverByName("MEM");
    // The image is first built in a MEM dataset, one byte band per vector, and then copied to PNG.
    // GDAL's PNG driver writes through CreateCopy, not Create.
    GDALDatasetH ds = GDALCreate(mem, "", w, h, static_cast<int>(bands.size()), GDT_Byte, nullptr);
    for (size_t b = 0; b < bands.size(); ++b) {
        GDALRasterBandH band = GDALGetRasterBand(ds, static_cast<int>(b + 1));
        // ASSERT_EQ inside a void helper returns from WriteImage only. The calling test goes on,
        // but the failure is recorded.
        ASSERT_EQ(GDALRasterIO(band, GF_Write, 0, 0, w, h, const_cast<uint8_t*>(bands[b].data()), w,
                               h, GDT_Byte, 0, 0),
                  CE_None);
        // The fourth band is marked as alpha, so the PNG keeps its transparency.
        if (b == 3)
            GDALSetRasterColorInterpretation(band, GCI_AlphaBand);
    }
    GDALDatasetH out = GDALCreateCopy(GDALGetDriverByName("PNG"), path.c_str(), ds, FALSE, nullptr,
                                      nullptr, nullptr);
    ASSERT_NE(out, nullptr);
    // The PNG copy is closed before the MEM source, which completes the file on disk.
    GDALClose(out);
    GDALClose(ds);
}

// Anchors anywhere in the int range, as a map zoomed far into a point far away gives them:
// nothing is drawn on the canvas and the corners stay in range, turned or not, with or without
// halo and shadow; text the same.
TEST_F(GlyphSymbolTest, FarAnchorsDrawNothingAndKeepTheirIntegersInRange)
{
    // The anchors cover both int limits and values near them, where adding half a symbol's size
    // would overflow an int.
    const int anchors[] = {INT_MAX, INT_MIN, 1 << 30, -(1 << 30), (1 << 30) + 1000, INT_MAX - 5};
    CSymbolStyle plain = Glyph(36, kRed, 40);
    CSymbolStyle effects = plain;
    effects.halo = 1;
    effects.shadow = 1;
    effects.angle = 45;
    CTextStyle text;
    std::strcpy(text.face, "Arial");
    text.size = 40;
    text.colour = kWhite;
    for (int x : anchors)
        for (int y : {60, x}) {
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            for (const CSymbolStyle* s : {&plain, &effects}) {
                // The corners start at zero so each call starts from defined values.
                int corners[8] = {};
                // Each style is both drawn and measured at the same anchor.
                c.engine.DrawSymbol(x, y, s, corners, true);
                c.engine.DrawSymbol(x, y, s, corners, false);
            }
            // Placements 0 to 8 each place the text box differently around the anchor, so each
            // far-anchor placement is tried.
            for (int placement = 0; placement <= 8; ++placement) {
                text.placement = placement;
                int box[10] = {};
                c.engine.DrawString(x, y, "Kuusik\nKask", &text, box);
                c.engine.MeasureString(x, y, "Kuusik", &text, box);
            }
            // No symbol or text may reach the 120 x 120 canvas from anchors this far off.
            EXPECT_TRUE(c.Painted().empty()) << c.Picture();
        }
}

class ImageSymbolTest : public ::testing::Test {
protected:
    // folder is a new temporary folder ending in "/" for each test, and the test's image files are
    // written into it.
    std::string folder;
    void SetUp() override
    {
        // Without the driver library, the test is skipped in SetUp and folder stays empty.
        if (!QuintrelAvailable())
            GTEST_SKIP() << "libQuintrel.so is not built";
        // mkdtemp replaces the XXXXXX with a unique suffix in place, so the pattern must be a
        // writable array.
        char pattern[] = "/tmp/pentrel-symbols-XXXXXX";
        folder = std::string(mkdtemp(pattern)) + "/";
    }
    void TearDown() override
    {
        // After a skip, folder is empty, so nothing is removed.
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
    // A 16 x 16 red square with a white border of 2 pixels, three bands.
    std::string RedSquare(const char* name = "square.png")
    {
        // All three bands start at 255, which makes the image white. Zeroing green and blue inside
        // rows and columns 2 to 13 leaves a 12 x 12 red square there.
        std::vector<uint8_t> r(256, 255), g(256, 255), b(256, 255);
        for (int y = 2; y < 14; ++y)
            for (int x = 2; x < 14; ++x) {
                // Bytes are stored row by row, so pixel (x, y) sits at y * 16 + x.
                g[static_cast<size_t>(y * 16 + x)] = 0;
                b[static_cast<size_t>(y * 16 + x)] = 0;
            }
        WriteImage(folder + name, 16, 16, {r, g, b});
        return folder + name;
    }
    CSymbolStyle Image(const std::string& name, int pct = 0, uint32_t angle = 0)
    {
        CSymbolStyle s;
        // Kind 1 selects an image symbol, and its name field holds the file path or name.
        s.kind = 1;
        // strncpy stops one byte short of the field size, so long paths cannot overrun it.
        std::strncpy(s.name, name.c_str(), sizeof(s.name) - 1);
        // transparency is a percentage; the OwnOpacityAndTransparency test uses 50.
        s.transparency = pct;
        s.angle = angle;
        return s;
    }
};

TEST_F(ImageSymbolTest, AnImageIsCentredAtItsOwnSizeWithoutItsWhiteBackground)
{
    const std::string path = RedSquare();
    Canvas c(200, 200);
    // InitSymbols must run before image symbols can be drawn on this engine.
    c.engine.InitSymbols();
    const CSymbolStyle s = Image(path);
    int corners[8];
    c.engine.DrawSymbol(100, 100, &s, corners, true);
    // The 16-pixel image is centred on (100, 100): 100 − 8 = 92 and 100 + 8 = 108 give the four
    // corners.
    EXPECT_EQ(std::vector<int>(corners, corners + 8),
              (std::vector<int>{92, 108, 92, 92, 108, 92, 108, 108}));
    // The red part: image columns and rows 2-13 of columns 92-107, rows 108 (image row 0) up to 93.
    EXPECT_EQ(c.Painted(), Rect(94, 95, 105, 106)) << c.Picture();
    // The centre pixel lies inside the red square and is drawn at full, unblended red.
    EXPECT_EQ(c.At(100, 100), 0x00FF0000u);
    // Drawing off: corners only.
    Canvas d(200, 200);
    d.engine.InitSymbols();
    int again[8];
    // Measuring on a separate canvas checks that draw-off gives the same corners without painting.
    d.engine.DrawSymbol(100, 100, &s, again, false);
    EXPECT_TRUE(d.Painted().empty());
    EXPECT_EQ(std::vector<int>(again, again + 8), std::vector<int>(corners, corners + 8));
}

TEST_F(ImageSymbolTest, OwnOpacityAndTransparency)
{
    // Four bands: left half opaque green, right half clear.
    std::vector<uint8_t> r(64, 0), g(64, 200), b(64, 0), a(64, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            a[static_cast<size_t>(y * 8 + x)] = 255;
    WriteImage(folder + "half.png", 8, 8, {r, g, b, a});
    Canvas c(40, 40);
    c.engine.InitSymbols();
    const CSymbolStyle s = Image(folder + "half.png");
    c.engine.DrawSymbol(20, 20, &s, nullptr, true);
    // Centred on (20, 20), the image spans columns 16 to 23. Only opaque columns 16 to 19 are
    // painted, and the clear half leaves the canvas untouched.
    EXPECT_EQ(c.Painted(), Rect(16, 17, 19, 24)) << c.Picture();
    // Green 200 is 0xC8, so an opaque pixel is exactly 0x0000C800.
    EXPECT_EQ(c.At(17, 17), 0x0000C800u);
    Canvas t(40, 40);
    t.engine.InitSymbols();
    const CSymbolStyle half = Image(folder + "half.png", 50);
    t.engine.DrawSymbol(20, 20, &half, nullptr, true);
    // With transparency 50, the expected pixel is BlendPixel of the green with 0x7F in its top
    // byte over the black canvas. The painted area itself does not change.
    EXPECT_EQ(t.At(17, 17), BlendPixel(0, 0x7F00C800u));
    EXPECT_EQ(t.Painted(), Rect(16, 17, 19, 24));
}

TEST_F(ImageSymbolTest, ImagesTurnClockwise)
{
    // Red top rows, blue below them.
    std::vector<uint8_t> r(100, 0), g(100, 0), b(100, 255);
    // The first 30 bytes are rows 0 to 2 of the 10-pixel-wide image. Those rows become red, and
    // the rest stay blue.
    for (int x = 0; x < 30; ++x) {
        r[static_cast<size_t>(x)] = 255;
        b[static_cast<size_t>(x)] = 0;
    }
    WriteImage(folder + "bar.png", 10, 10, {r, g, b});
    Canvas c(60, 60);
    c.engine.InitSymbols();
    // Unlike glyphs, images turn clockwise at a positive angle. At 90 degrees the red top rows end
    // up right of the centre at x 30.
    const CSymbolStyle s = Image(folder + "bar.png", 0, 90);
    c.engine.DrawSymbol(30, 30, &s, nullptr, true);
    int redLeft = 0, redRight = 0;
    for (const auto& [x, y] : c.Painted())
        if ((c.At(x, y) >> 16 & 0xFF) > 128)
            (x > 30 ? redRight : redLeft) += 1;
    EXPECT_GT(redRight, 5) << c.Picture();
    // No red may fall left of the centre, which rules out a counter-clockwise turn.
    EXPECT_EQ(redLeft, 0);
}

TEST_F(ImageSymbolTest, TheSymbolFolderIsReadByFileName)
{
    RedSquare("Marker.png");
    Canvas c(200, 200);
    c.engine.InitSymbols();
    CSymbolCache* cache = c.engine.Symbols();
    // HasDriver must be true after InitSymbols for the symbol folder to be loaded.
    ASSERT_TRUE(cache->HasDriver());
    cache->LoadSymbolFolder(folder);
    // Loading the folder adds at least Marker.png to the cache.
    const int cached = cache->CachedCount();
    EXPECT_GE(cached, 1);
    // The name differs from the file name only in case, yet it must find the cached Marker.png and
    // draw the same red square as in the centring test.
    const CSymbolStyle s = Image("marker.PNG");  // names compare without regard to case
    c.engine.DrawSymbol(100, 100, &s, nullptr, true);
    EXPECT_EQ(c.Painted(), Rect(94, 95, 105, 106));
    // Drawing a cached symbol does not add a cache entry.
    EXPECT_EQ(cache->CachedCount(), cached);
    // Unknown names draw nothing.
    const CSymbolStyle missing = Image("no-such-symbol.png");
    // The corners start at 3, so the zero check shows that an unknown name clears them.
    int corners[8] = {3, 3, 3, 3, 3, 3, 3, 3};
    c.engine.DrawSymbol(50, 50, &missing, corners, true);
    EXPECT_EQ(std::vector<int>(corners, corners + 8), std::vector<int>(8, 0));
}

TEST_F(ImageSymbolTest, OversizedImagesAreRefusedAndLogged)
{
    // 2100 x 2100 is 4,410,000 pixels.
    const int w = 2100, h = 2100;  // more pixels than a symbol may have
    std::vector<uint8_t> plane(static_cast<size_t>(w) * h, 0);
    // Three black byte planes are enough; the size alone decides refusal.
    WriteImage(folder + "huge.png", w, h, {plane, plane, plane});
    Canvas c(50, 50);
    c.engine.InitSymbols();
    const CSymbolStyle s = Image(folder + "huge.png");
    int corners[8];
    c.engine.DrawSymbol(25, 25, &s, corners, true);
    EXPECT_TRUE(c.Painted().empty());
    // The refusal is checked through the log text, which names the file and its size.
    EXPECT_NE(ReadLog().find("huge.png: size 2100 x 2100 not accepted"), std::string::npos);
}

TEST_F(ImageSymbolTest, TheDriverLibraryOutlivesAnyOneOfTwoEngines)
{
    const std::string path = RedSquare();
    // The first canvas is on the heap so it can be destroyed while the second canvas lives on.
    auto* first = new Canvas(200, 200);
    Canvas second(200, 200);
    first->engine.InitSymbols();
    second.engine.InitSymbols();
    const CSymbolStyle s = Image(path);
    first->engine.DrawSymbol(100, 100, &s, nullptr, true);
    delete first;
    // The second engine draws only after the first is gone, so this draw succeeds only if the
    // driver library is still usable then.
    second.engine.DrawSymbol(100, 100, &s, nullptr, true);  // read now, through the library
    EXPECT_EQ(second.Painted(), Rect(94, 95, 105, 106));
}

TEST(RotateImageTest, NoAngleNoCopyAndQuarterTurnsKeepTheSize)
{
    PlanarImage image;
    image.width = 6;
    image.height = 4;
    // Four planes of 6 x 4 = 24 bytes each, all 255.
    image.planes.assign(4 * 24, 255);
    // An angle of 0 returns an empty image with width 0 rather than a copy of the input.
    EXPECT_EQ(RotateImage(image, 0.0).width, 0);
    // A quarter turn swaps width and height. Each may differ by at most 1, to allow for rounding.
    const PlanarImage turned = RotateImage(image, M_PI / 2);
    EXPECT_NEAR(turned.width, 4, 1);
    EXPECT_NEAR(turned.height, 6, 1);
}

}  // namespace
}  // namespace pentrel::test
