// The image of a view: SetImageExtent and GetViewImage, checked pixel by pixel against the
// rule that each window pixel shows the image pixel under its centre.
#include <cmath>
#include <vector>

#include "raster_fixtures.h"

namespace {

struct Geo {
    double x0, dx, y0, dy;  // top-left corner and pixel size (dy negative)
    int width, height;
};

Rgba Pattern(int c, int r)
{
    return Rgba{static_cast<uint8_t>(c * 2), static_cast<uint8_t>(r * 3),
                static_cast<uint8_t>((c * 7 + r * 5) & 255), 255};
}

struct View {
    double minX, minY, maxX, maxY;
    int width, height;
};

// The image pixel shown at window pixel (col, row from the top), or false when none.
bool ExpectedSource(const Geo& g, const View& v, int col, int row, int* sc, int* sr)
{
    double x = v.minX + (col + 0.5) * (v.maxX - v.minX) / v.width;
    double y = v.maxY - (row + 0.5) * (v.maxY - v.minY) / v.height;
    double fc = std::floor((x - g.x0) / g.dx);
    double fr = std::floor((y - g.y0) / g.dy);
    if (fc < 0 || fc >= g.width || fr < 0 || fr >= g.height)
        return false;
    *sc = static_cast<int>(fc);
    *sr = static_cast<int>(fr);
    return true;
}

// Compares the driver's view image with the rule over the whole window. tolerance: allowed
// channel difference (lossy formats).
void CheckView(RasterSource* raster, const Geo& g, const View& v, const PixelFn& pixel,
               int tolerance, const std::string& label)
{
    SCOPED_TRACE(label);
    int any = raster->SetImageExtent(v.minX, v.minY, v.maxX, v.maxY, v.width, v.height);
    uint8_t* planes = nullptr;
    int x = -1, y = -1, w = -1, h = -1;
    int got = raster->GetViewImage(&planes, &x, &y, &w, &h);
    EXPECT_EQ(any, got);

    int shown = 0, mismatches = 0;
    for (int row = 0; row < v.height; ++row)
        for (int col = 0; col < v.width; ++col) {
            int sc, sr;
            bool expected = ExpectedSource(g, v, col, row, &sc, &sr);
            // The image's top row lies at window row height - y - h (y counts from the bottom).
            int ic = col - x, ir = row - (v.height - y - h);
            bool inImage = got && ic >= 0 && ic < w && ir >= 0 && ir < h;
            if (expected != inImage) {
                if (++mismatches < 5)
                    ADD_FAILURE() << "window pixel " << col << "," << row << " expected "
                                  << (expected ? "image" : "nothing");
                continue;
            }
            if (!expected)
                continue;
            ++shown;
            Rgba want = pixel(sc, sr);
            size_t plane = static_cast<size_t>(w) * h;
            size_t at = static_cast<size_t>(ir) * w + ic;
            for (int p = 0; p < 4; ++p)
                if (std::abs(int(planes[p * plane + at]) - int(want[p])) > tolerance) {
                    if (++mismatches < 5)
                        ADD_FAILURE() << "window pixel " << col << "," << row << " plane " << p
                                      << ": " << int(planes[p * plane + at]) << " want "
                                      << int(want[p]) << " (source " << sc << "," << sr << ")";
                }
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(got != 0, shown > 0);
}

// Views inside, across and outside the 100 x 80 image at (1000, 2000) with 10-unit pixels.
const Geo kGeo{1000.0, 10.0, 2000.0, -10.0, 100, 80};
const View kViews[] = {
    {1000, 1200, 2000, 2000, 100, 80},  // the whole image at its own resolution
    {1200, 1400, 1500, 1700, 60, 60},   // inside, zoomed in 2x
    {1203, 1411, 1297, 1499, 47, 31},   // inside, odd scale and offsets
    {500, 1500, 1500, 2500, 200, 200},  // across the top-left corner
    {1900, 1100, 2300, 1300, 40, 40},   // across the bottom-right corner
    {0, 0, 3000, 3000, 300, 300},       // the whole image inside a larger view
    {1000, 1200, 2000, 2000, 25, 20},   // zoomed out 4x
    {1000, 1200, 2000, 2000, 33, 17},   // zoomed out, uneven
    {2000, 1200, 2500, 2000, 50, 80},   // touching the right edge: nothing
    {-500, -500, 900, 1100, 100, 100},  // outside: nothing
};

class RasterViewTest : public ::testing::Test {
protected:
    RasterObject raster;
    TempFolder dir;
};

TEST_F(RasterViewTest, GeoTiffViewsInsideAcrossAndOutside)
{
    std::string file = dir.File("view.tif");
    const double gt[6] = {kGeo.x0, kGeo.dx, 0, kGeo.y0, 0, kGeo.dy};
    ImageSpec spec;
    spec.width = kGeo.width;
    spec.height = kGeo.height;
    spec.geoTransform = gt;
    ASSERT_TRUE(WriteImage(file, spec, Pattern));
    ASSERT_EQ(raster->Open(file.c_str()), 1);
    int i = 0;
    for (const View& v : kViews)
        CheckView(raster.get(), kGeo, v, Pattern, 0, "view " + std::to_string(i++));
}

TEST_F(RasterViewTest, PngWithWorldFileKeepsItsOpacity)
{
    // RGBA with a transparent stripe.
    auto pixel = [](int c, int r) {
        Rgba p = Pattern(c, r);
        p[3] = (c >= 40 && c < 50) ? 0 : static_cast<uint8_t>(100 + r);
        return p;
    };
    std::string file = dir.File("view.png");
    const double gt[6] = {kGeo.x0, kGeo.dx, 0, kGeo.y0, 0, kGeo.dy};
    ImageSpec spec;
    spec.driver = "PNG";
    spec.width = kGeo.width;
    spec.height = kGeo.height;
    spec.bands = 4;
    spec.geoTransform = gt;
    spec.worldFile = true;
    ASSERT_TRUE(WriteImage(file, spec, pixel));
    ASSERT_EQ(raster->Open(file.c_str()), 1);
    CheckView(raster.get(), kGeo, kViews[0], pixel, 0, "whole");
    CheckView(raster.get(), kGeo, kViews[3], pixel, 0, "across");
}

TEST_F(RasterViewTest, JpegWithWorldFileWithinTolerance)
{
    // Flat 10 x 10 blocks survive JPEG compression nearly unchanged.
    auto pixel = [](int c, int r) {
        int b = (c / 10) + (r / 10) * 10;
        return Rgba{static_cast<uint8_t>(b * 3), static_cast<uint8_t>(255 - b * 2),
                    static_cast<uint8_t>((b % 3) * 100), 255};
    };
    std::string file = dir.File("view.jpg");
    const double gt[6] = {kGeo.x0, kGeo.dx, 0, kGeo.y0, 0, kGeo.dy};
    ImageSpec spec;
    spec.driver = "JPEG";
    spec.width = kGeo.width;
    spec.height = kGeo.height;
    spec.geoTransform = gt;
    spec.worldFile = true;
    ASSERT_TRUE(WriteImage(file, spec, pixel));
    ASSERT_EQ(raster->Open(file.c_str()), 1);
    // Block edges blur a little under JPEG; compare at block centres only.
    auto centres = [&](int c, int r) { return pixel(c / 10 * 10 + 5, r / 10 * 10 + 5); };
    int sc, sr;
    View v = kViews[1];
    ASSERT_EQ(raster->SetImageExtent(v.minX, v.minY, v.maxX, v.maxY, v.width, v.height), 1);
    uint8_t* planes;
    int x, y, w, h;
    ASSERT_EQ(raster->GetViewImage(&planes, &x, &y, &w, &h), 1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 60);
    EXPECT_EQ(h, 60);
    int checked = 0;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            ASSERT_TRUE(ExpectedSource(kGeo, v, col, row, &sc, &sr));
            if (sc % 10 < 3 || sc % 10 > 6 || sr % 10 < 3 || sr % 10 > 6)
                continue;
            Rgba want = centres(sc, sr);
            size_t plane = static_cast<size_t>(w) * h;
            for (int p = 0; p < 3; ++p)
                EXPECT_NEAR(planes[p * plane + row * w + col], want[p], 12);
            EXPECT_EQ(planes[3 * plane + row * w + col], 255);
            ++checked;
        }
    EXPECT_GT(checked, 100);
}

TEST_F(RasterViewTest, LargeImageZoomedOutReadsAtWindowResolution)
{
    // 2400 x 2400 in 300-pixel squares: big enough to be read reduced.
    auto pixel = [](int c, int r) {
        int b = (c / 300) + (r / 300) * 8;
        return Rgba{static_cast<uint8_t>(b * 4), static_cast<uint8_t>(b * 3 + 20),
                    static_cast<uint8_t>(250 - b * 2), 255};
    };
    Geo g{0.0, 1.0, 2400.0, -1.0, 2400, 2400};
    const double gt[6] = {g.x0, g.dx, 0, g.y0, 0, g.dy};
    std::string file = dir.File("large.tif");
    ImageSpec spec;
    spec.width = g.width;
    spec.height = g.height;
    spec.geoTransform = gt;
    ASSERT_TRUE(WriteImage(file, spec, pixel));
    ASSERT_EQ(raster->Open(file.c_str()), 1);
    View v{0, 0, 2400, 2400, 96, 96};  // 25 source pixels per window pixel
    ASSERT_EQ(raster->SetImageExtent(v.minX, v.minY, v.maxX, v.maxY, v.width, v.height), 1);
    uint8_t* planes;
    int x, y, w, h;
    ASSERT_EQ(raster->GetViewImage(&planes, &x, &y, &w, &h), 1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    ASSERT_EQ(w, 96);
    ASSERT_EQ(h, 96);
    // Away from the square edges each window pixel has its square's colour.
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            int sc, sr;
            ASSERT_TRUE(ExpectedSource(g, v, col, row, &sc, &sr));
            if (sc % 300 < 30 || sc % 300 > 270 || sr % 300 < 30 || sr % 300 > 270)
                continue;
            Rgba want = pixel(sc, sr);
            size_t plane = static_cast<size_t>(w) * h;
            for (int p = 0; p < 3; ++p)
                ASSERT_EQ(planes[p * plane + row * w + col], want[p]) << col << "," << row;
        }
}

TEST_F(RasterViewTest, GreyAndPaletteImagesBecomeColourPlanes)
{
    auto grey = [](int c, int r) {
        uint8_t v = static_cast<uint8_t>(c * 9 + r);
        return Rgba{v, v, v, 255};
    };
    Geo g{0.0, 1.0, 20.0, -1.0, 20, 20};
    const double gt[6] = {g.x0, g.dx, 0, g.y0, 0, g.dy};
    ImageSpec spec;
    spec.width = 20;
    spec.height = 20;
    spec.bands = 1;
    spec.geoTransform = gt;
    std::string greyFile = dir.File("grey.tif");
    ASSERT_TRUE(WriteImage(greyFile, spec, grey));
    ASSERT_EQ(raster->Open(greyFile.c_str()), 1);
    EXPECT_EQ(raster->GetBandCount(), 1);
    CheckView(raster.get(), g, View{0, 0, 20, 20, 40, 40}, grey, 0, "grey");

    // A GIF: index i is (i, 255 - i, 2i), index 0 transparent.
    auto index = [](int c, int r) {
        return Rgba{static_cast<uint8_t>((c + r * 20) % 200), 0, 0, 0};
    };
    auto colour = [&](int c, int r) {
        int i = index(c, r)[0];
        return Rgba{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                    static_cast<uint8_t>((2 * i) & 255), static_cast<uint8_t>(i == 0 ? 0 : 255)};
    };
    spec.driver = "GIF";
    spec.palette = true;
    spec.geoTransform = gt;
    spec.worldFile = true;
    std::string gif = dir.File("symbols.gif");
    ASSERT_TRUE(WriteImage(gif, spec, index));
    ASSERT_EQ(raster->Open(gif.c_str()), 1);
    EXPECT_EQ(raster->GetBandCount(), 4);
    CheckView(raster.get(), g, View{0, 0, 20, 20, 20, 20}, colour, 0, "palette");
}

TEST_F(RasterViewTest, BadViewsGiveNoImage)
{
    std::string file = dir.File("v.tif");
    const double gt[6] = {0, 1, 0, 10, 0, -1};
    ImageSpec spec;
    spec.width = 10;
    spec.height = 10;
    spec.geoTransform = gt;
    ASSERT_TRUE(WriteImage(file, spec, Pattern));
    ASSERT_EQ(raster->Open(file.c_str()), 1);
    ASSERT_EQ(raster->SetImageExtent(0, 0, 10, 10, 10, 10), 1);
    struct Bad {
        double minX, minY, maxX, maxY;
        int w, h;
    } bad[] = {{0, 0, 10, 10, 0, 10},
               {0, 0, 10, 10, 10, -1},
               {5, 0, 5, 10, 10, 10},
               {0, 0, 10, 10 + NAN, 10, 10},
               {0, 0, INFINITY, 10, 10, 10}};
    for (const Bad& b : bad) {
        EXPECT_EQ(raster->SetImageExtent(b.minX, b.minY, b.maxX, b.maxY, b.w, b.h), 0);
        uint8_t* planes = reinterpret_cast<uint8_t*>(1);
        EXPECT_EQ(raster->GetViewImage(&planes, nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(planes, nullptr);
    }
    // Corners given the other way round mean the same rectangle.
    EXPECT_EQ(raster->SetImageExtent(10, 10, 0, 0, 10, 10), 1);
    // Closing drops the image.
    raster->Close();
    uint8_t* planes = nullptr;
    EXPECT_EQ(raster->GetViewImage(&planes, nullptr, nullptr, nullptr, nullptr), 0);
}

}  // namespace
