// Whole-image reads (ReadImage) as the drawing engine makes them for its image symbols.
#include <vector>

#include "raster_fixtures.h"

namespace {

class RasterReadTest : public ::testing::Test {
protected:
    RasterObject raster;
    TempFolder dir;

    // The engine's call: a buffer of four planes filled with 255, the whole image.
    std::vector<uint8_t> ReadWhole()
    {
        // The buffer is filled with 255 first, so a plane that ReadImage leaves untouched reads as
        // opaque white rather than as zero.
        int w = raster->GetImageWidth(), h = raster->GetImageHeight();
        std::vector<uint8_t> buffer(static_cast<size_t>(w) * h * 4, 255);
        // The arguments are the buffer, the source window's left, top, width and height, then the
        // output size. Passing the whole image at its own size gives a 1:1 read, and 1 means
        // success.
        EXPECT_EQ(raster->ReadImage(buffer.data(), 0, 0, w, h, w, h), 1);
        return buffer;
    }
};

TEST_F(RasterReadTest, WholeImagePlanesTopDown)
{
    struct Case {
        const char* file;
        const char* driver;
        int bands;
        int bandCount;  // GetBandCount
    } cases[] = {{"rgb.png", "PNG", 3, 3},
                 {"rgba.png", "PNG", 4, 4},
                 {"rgb.bmp", "BMP", 3, 3},
                 {"grey.tif", "GTiff", 1, 1},
                 {"rgba.tif", "GTiff", 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Values wrap at 256. For grey, column 12 and row 8 give 132 + 56 = 188. Alpha is only
        // varied for four-band files; other files must read back with a 255 alpha plane.
        auto pixel = [&](int col, int row) {
            if (c.bands == 1) {
                uint8_t v = static_cast<uint8_t>(col * 11 + row * 7);
                return Rgba{v, v, v, 255};
            }
            return Rgba{static_cast<uint8_t>(col * 11), static_cast<uint8_t>(row * 13),
                        static_cast<uint8_t>(col + row),
                        static_cast<uint8_t>(c.bands == 4 ? (col * 17 + row) & 255 : 255)};
        };
        ImageSpec spec;
        spec.driver = c.driver;
        spec.width = 13;
        spec.height = 9;
        spec.bands = c.bands;
        std::string file = dir.File(c.file);
        ASSERT_TRUE(WriteImage(file, spec, pixel));
        ASSERT_EQ(raster->Open(file.c_str()), 1);
        EXPECT_EQ(raster->GetBandCount(), c.bandCount);
        std::vector<uint8_t> buffer = ReadWhole();
        // Each of the four planes holds 117 bytes, rows top-down. Plane p's byte for (col, row)
        // sits at p * 117 + row * 13 + col.
        size_t plane = 13 * 9;
        for (int row = 0; row < 9; ++row)
            for (int col = 0; col < 13; ++col) {
                Rgba want = pixel(col, row);
                for (int p = 0; p < 4; ++p)
                    ASSERT_EQ(buffer[p * plane + row * 13 + col], want[p])
                        << col << "," << row << " plane " << p;
            }
    }
}

TEST_F(RasterReadTest, TransparentGifIndexHasNoOpacity)
{
    // The palette index travels in the red channel. Cells on the diagonal get index 0, the
    // transparent one.
    auto index = [](int c, int r) {
        return Rgba{static_cast<uint8_t>(c == r ? 0 : 10 + c), 0, 0, 0};
    };
    ImageSpec spec;
    spec.driver = "GIF";
    spec.width = 8;
    spec.height = 8;
    spec.palette = true;
    std::string file = dir.File("marker.gif");
    ASSERT_TRUE(WriteImage(file, spec, index));
    ASSERT_EQ(raster->Open(file.c_str()), 1);
    EXPECT_EQ(raster->GetBandCount(), 4);
    std::vector<uint8_t> buffer = ReadWhole();
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            // Index i reads back as red i and green 255 - i. Alpha is 0 only for index 0.
            int i = col == row ? 0 : 10 + col;
            size_t at = row * 8 + col;
            EXPECT_EQ(buffer[at], i);
            EXPECT_EQ(buffer[64 + at], 255 - i);
            EXPECT_EQ(buffer[3 * 64 + at], i == 0 ? 0 : 255);
        }
    // Column 3, row 4 is off the diagonal, so the index is 10 + 3 = 13. That gives (13, 242, 26)
    // as a colour without opacity.
    EXPECT_EQ(raster->GetPixelColor(3, 4), RGB(13, 242, 26));
}

TEST_F(RasterReadTest, ScaledWindowAndRefusedWindows)
{
    auto pixel = [](int col, int row) {
        return Rgba{static_cast<uint8_t>(col * 10), static_cast<uint8_t>(row * 10), 0, 255};
    };
    ImageSpec spec;
    spec.width = 20;
    spec.height = 10;
    std::string file = dir.File("w.tif");
    ASSERT_TRUE(WriteImage(file, spec, pixel));
    ASSERT_EQ(raster->Open(file.c_str()), 1);
    // The window 4..11 x 2..5 at half size: every second pixel.
    std::vector<uint8_t> buffer(4 * 2 * 4, 255);
    ASSERT_EQ(raster->ReadImage(buffer.data(), 4, 2, 8, 4, 4, 2), 1);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 4; ++col) {
            // At half size, output column c samples source column 4 + 2c + 1. For c = 0 that is
            // column 5, so red is 50. Rows follow the same rule from 2, so row 0 gives green 30.
            EXPECT_EQ(buffer[row * 4 + col], (4 + col * 2 + 1) * 10);
            EXPECT_EQ(buffer[8 + row * 4 + col], (2 + row * 2 + 1) * 10);
        }
    uint8_t small[16];
    // 18 + 4 = 22 columns overruns the 20-column image.
    EXPECT_EQ(raster->ReadImage(small, 18, 0, 4, 1, 4, 1), 0);  // past the right edge
    // A negative origin, a zero width and a null buffer are each refused with 0.
    EXPECT_EQ(raster->ReadImage(small, -1, 0, 2, 2, 2, 2), 0);
    EXPECT_EQ(raster->ReadImage(small, 0, 0, 0, 2, 2, 2), 0);
    EXPECT_EQ(raster->ReadImage(nullptr, 0, 0, 2, 2, 2, 2), 0);
}

}  // namespace
