// Writing map images: the engine's pixels (0xTTRRGGBB, rows bottom-up) as PNG, JPEG and BMP.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "raster_fixtures.h"
#include "testing/SmallDisk.h"

namespace {

// The colour at canvas column x, row y from the top; TT set to show that it is not stored.
uint32_t CanvasColour(int x, int y)
{
    // 16 x 16 flat blocks, aligned with JPEG's coding units.
    int b = (x / 16) * 5 + (y / 16) * 3;
    return (static_cast<uint32_t>((x + y) & 0x7F) << 24) |
           (static_cast<uint32_t>((b * 37) & 255) << 16) |
           (static_cast<uint32_t>((b * 91 + 40) & 255) << 8) |
           static_cast<uint32_t>((b * 53) & 255);
}

// A PixelBuffer: rows bottom-up.
std::vector<uint32_t> Canvas(int w, int h)
{
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[x + static_cast<size_t>(h - 1 - y) * w] = CanvasColour(x, y);
    return px;
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// CRC-32 as PNG computes it over a chunk's type and data.
uint32_t Crc32(const uint8_t* p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

// The number of chunks whose stored CRC differs from their contents' (strict readers such as
// libpng refuse those files).
int BadPngChunks(const std::vector<uint8_t>& b)
{
    int bad = 0;
    for (size_t at = 8; at + 12 <= b.size();) {
        const size_t n = (size_t(b[at]) << 24) | (size_t(b[at + 1]) << 16) |
                         (size_t(b[at + 2]) << 8) | b[at + 3];
        if (at + 12 + n > b.size())
            return bad + 1;
        const size_t c = at + 8 + n;
        const uint32_t stored = (uint32_t(b[c]) << 24) | (uint32_t(b[c + 1]) << 16) |
                                (uint32_t(b[c + 2]) << 8) | b[c + 3];
        bad += stored != Crc32(b.data() + at + 4, n + 4);
        at += 12 + n;
    }
    return bad;
}

class RasterSaveTest : public ::testing::Test {
protected:
    RasterObject raster;
    TempFolder dir;
};

TEST_F(RasterSaveTest, SavedImagesReadBackWithTheSamePixels)
{
    const int w = 64, h = 48;
    std::vector<uint32_t> pixels = Canvas(w, h);
    struct Case {
        const char* name;
        int tolerance;
    } cases[] = {{"map.png", 0}, {"map.bmp", 0}, {"map.jpg", 10}, {"MAP.PNG", 0}, {"map.jpeg", 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = dir.File(c.name);
        ASSERT_EQ(raster->SaveImage(file.c_str(), w, h, pixels.data(), 0), 1);
        int rw = 0, rh = 0;
        std::vector<Rgba> back;
        ASSERT_TRUE(ReadImageWithGdal(file, &rw, &rh, &back));
        ASSERT_EQ(rw, w);
        ASSERT_EQ(rh, h);
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // JPEG blurs colour edges: compare it inside the blocks only.
                bool edge = x % 16 < 3 || x % 16 > 12 || y % 16 < 3 || y % 16 > 12;
                if (c.tolerance > 0 && edge)
                    continue;
                uint32_t want = CanvasColour(x, y);
                Rgba got = back[static_cast<size_t>(y) * w + x];
                int d[3] = {std::abs(int(got[0]) - int((want >> 16) & 255)),
                            std::abs(int(got[1]) - int((want >> 8) & 255)),
                            std::abs(int(got[2]) - int(want & 255))};
                for (int k : d)
                    worst = std::max(worst, k);
                EXPECT_EQ(got[3], 255);
            }
        EXPECT_LE(worst, c.tolerance);

        // The driver reads its own output back too.
        RasterObject reader;
        ASSERT_EQ(reader->Open(file.c_str()), 1);
        EXPECT_EQ(reader->GetImageWidth(), w);
        EXPECT_EQ(reader->GetImageHeight(), h);
        if (c.tolerance == 0) {
            uint32_t p = CanvasColour(17, 33);
            EXPECT_EQ(reader->GetPixelColor(17, 33), RGB((p >> 16) & 255, (p >> 8) & 255, p & 255));
        }
    }
}

// PNG at the edges of its layout: a single pixel, rows shorter than a pixel run, noise that
// does not compress, so that the compressed stream spans several data chunks, and a picture of
// mostly empty rows (a view with little on it, packed at another level).
TEST_F(RasterSaveTest, PngOfAnySizeReadsBackExactly)
{
    enum Fill { kCanvas, kNoise, kMostlyEmpty };
    struct Case {
        int w, h;
        Fill fill;
    } cases[] = {{1, 1, kCanvas},
                 {7, 3, kCanvas},
                 {3, 700, kNoise},
                 {800, 600, kNoise},
                 {640, 480, kMostlyEmpty}};
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        std::vector<uint32_t> pixels = Canvas(c.w, c.h);
        if (c.fill == kNoise)
            for (uint32_t& p : pixels)
                p = next();
        if (c.fill == kMostlyEmpty)
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                    pixels[x + static_cast<size_t>(y) * c.w] =
                        y % 40 == 7 || (y > 200 && y < 220 && x > 300 && x < 330) ? next()
                                                                                  : 0xf0e8d0;
        // The writer makes a new file (it never writes over contents).
        std::string file =
            dir.File("any-" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png");
        ASSERT_EQ(raster->SaveImage(file.c_str(), c.w, c.h, pixels.data(), 0), 1);
        EXPECT_EQ(BadPngChunks(FileBytes(file)), 0);
        int rw = 0, rh = 0;
        std::vector<Rgba> back;
        ASSERT_TRUE(ReadImageWithGdal(file, &rw, &rh, &back));
        ASSERT_EQ(rw, c.w);
        ASSERT_EQ(rh, c.h);
        int wrong = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const uint32_t want = pixels[x + static_cast<size_t>(c.h - 1 - y) * c.w];
                const Rgba got = back[static_cast<size_t>(y) * c.w + x];
                wrong += got[0] != ((want >> 16) & 255) || got[1] != ((want >> 8) & 255) ||
                         got[2] != (want & 255) || got[3] != 255;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(RasterSaveTest, BmpIsAnUncompressedBitmapWithoutMasks)
{
    const int w = 5, h = 3;  // rows padded to four bytes
    std::vector<uint32_t> pixels = Canvas(w, h);
    std::string file = dir.File("print.bmp");
    ASSERT_EQ(raster->SaveImage(file.c_str(), w, h, pixels.data(), 0), 1);
    std::vector<uint8_t> b = FileBytes(file);
    ASSERT_GE(b.size(), 54u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    uint32_t offset = Le32(b, 10);
    EXPECT_EQ(Le32(b, 14), 40u);  // information header size
    EXPECT_EQ(static_cast<int32_t>(Le32(b, 18)), w);
    EXPECT_EQ(static_cast<int32_t>(Le32(b, 22)), h);  // positive: rows bottom-up
    EXPECT_EQ(b[28] | (b[29] << 8), 24);              // bits per pixel
    EXPECT_EQ(Le32(b, 30), 0u);                       // BI_RGB, no bit-field masks
    size_t stride = (w * 3 + 3) / 4 * 4;
    ASSERT_GE(b.size(), offset + stride * h);
    // First stored row is the bottom row of the canvas, pixels as blue, green, red.
    for (int x = 0; x < w; ++x) {
        uint32_t p = CanvasColour(x, h - 1);
        EXPECT_EQ(b[offset + x * 3 + 0], p & 255);
        EXPECT_EQ(b[offset + x * 3 + 1], (p >> 8) & 255);
        EXPECT_EQ(b[offset + x * 3 + 2], (p >> 16) & 255);
    }
}

TEST_F(RasterSaveTest, RefusedWritesReturnZeroAndLeaveNoFile)
{
    std::vector<uint32_t> pixels = Canvas(4, 4);
    std::string tif = dir.File("map.tif");
    EXPECT_EQ(raster->SaveImage(tif.c_str(), 4, 4, pixels.data(), 0), 0);
    EXPECT_FALSE(std::ifstream(tif).good());
    std::string noExt = dir.File("map");
    EXPECT_EQ(raster->SaveImage(noExt.c_str(), 4, 4, pixels.data(), 0), 0);
    std::string png = dir.File("ok.png");
    EXPECT_EQ(raster->SaveImage(png.c_str(), 0, 4, pixels.data(), 0), 0);
    EXPECT_EQ(raster->SaveImage(png.c_str(), 4, 4, nullptr, 0), 0);
    EXPECT_EQ(raster->SaveImage(nullptr, 4, 4, pixels.data(), 0), 0);
    std::string missingFolder = dir.File("no/such/folder/map.png");
    EXPECT_EQ(raster->SaveImage(missingFolder.c_str(), 4, 4, pixels.data(), 0), 0);
    EXPECT_NE(ReadLibraryLog().find("no/such/folder/map.png"), std::string::npos);
    // Saving does not disturb an open image.
    ImageSpec spec;
    spec.width = 3;
    spec.height = 3;
    std::string open = dir.File("open.tif");
    ASSERT_TRUE(WriteImage(open, spec, [](int, int) { return Rgba{1, 2, 3, 255}; }));
    ASSERT_EQ(raster->Open(open.c_str()), 1);
    EXPECT_EQ(raster->SaveImage(png.c_str(), 4, 4, pixels.data(), 0), 1);
    EXPECT_STREQ(raster->GetName(), open.c_str());
    EXPECT_EQ(raster->GetPixelColor(1, 1), RGB(1, 2, 3));
}

// A write that fails leaves the system's reason in errno for the caller to tell: a missing
// folder, a disk that fills partway through the image (a tmpfs mounted for the test; skipped
// with the reason where none can be mounted), and 0 for a refusal that is none of the system's.
// No partial file stays.
TEST_F(RasterSaveTest, AFailedWriteLeavesTheSystemsReasonInErrno)
{
    // Noise, which no format packs into the room the full disk leaves.
    const int w = 256, h = 256;
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    uint32_t state = 12345;
    for (uint32_t& p : pixels) {
        state = state * 1103515245u + 12345u;
        p = state >> 8;
    }
    const TestMount small(dir.File("small"), 0);
    if (small.mounted)
        FillUp(small.folder, kRoomForPart);
    const struct {
        const char* what;
        std::string folder;
        const char* name;
        int code;
    } cases[] = {
        {"png in a missing folder", dir.File("no/such"), "map.png", ENOENT},
        {"jpg in a missing folder", dir.File("no/such"), "map.jpg", ENOENT},
        {"bmp in a missing folder", dir.File("no/such"), "map.bmp", ENOENT},
        {"png on a disk that fills", small.folder, "map.png", ENOSPC},
        {"jpg on a disk that fills", small.folder, "map.jpg", ENOSPC},
        {"bmp on a disk that fills", small.folder, "map.bmp", ENOSPC},
        {"a format not written", dir.Path(), "map.tif", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.folder == small.folder && !small.mounted)
            continue;
        const std::string file = c.folder + "/" + c.name;
        errno = EBADF;  // none of the answers
        EXPECT_EQ(raster->SaveImage(file.c_str(), w, h, pixels.data(), 0), 0);
        EXPECT_EQ(errno, c.code) << std::strerror(errno);
        EXPECT_FALSE(std::ifstream(file).good()) << "a partial file stayed";
    }
    if (!small.mounted)
        GTEST_SKIP() << "a disk that fills: " << small.reason;
}

}  // namespace
