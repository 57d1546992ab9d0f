// The bitmap file reader against files made here: every bit count it paints, the core header,
// files without a file header, and files that are cut short or whose size fields lie.
#include <gtest/gtest.h>

#include <QImage>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BmpReader.h"

namespace fs = std::filesystem;

namespace {

// One test bitmap: MakeFile writes it from these fields in this order, so the positional
// initialisers of kCases fill them front to back.
struct BmpLayout {
    const char* name;
    int bits;
    int32_t width;
    int32_t height;  // negative: rows top-down
    bool fileHeader = true;
    bool core = false;       // 12-byte header, 3-byte colour table
    uint32_t clrUsed = 0;    // written into the header
    uint32_t sizeImage = 0;  // written into the header
    long cutAt = -1;         // file cut after this many bytes
    uint32_t offBits = 0;    // 0: where the rows really start
    uint32_t compression = 0;
    uint32_t headerSize = 0;  // 0: 40 or 12
};

struct Expect {
    bool ok;
    int zeroRowsFromBottom = 0;  // rows the file lacked, zero in the block
};

// Little-endian, as the bitmap headers store their fields; Put32 writes the low half first.
void Put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

int PaletteSize(const BmpLayout& s)
{
    if (s.bits > 8)
        return 0;
    // A colour count is honoured only when it is nonzero and fits the bit count: 5 colours at 4
    // bits keeps 5, 40 at 8 bits keeps 40, and 0 gives the full 16 or 256.
    return s.clrUsed && s.clrUsed <= (1u << s.bits) ? static_cast<int>(s.clrUsed) : 1 << s.bits;
}

QRgb PaletteEntry(int i)
{
    // Fixed colours per index, so the test can work out each pixel without reading the file back.
    return qRgb((i * 37) & 0xFF, (i * 91) & 0xFF, (i * 13 + 5) & 0xFF);
}

// The colour of a pixel, rows counted from the top.
QRgb Expected(const BmpLayout& s, int x, int y)
{
    // Palette indexes follow (x + 2y) modulo the table size, so a 5-colour table at x 3, y 1 uses
    // index 0.
    if (s.bits <= 8)
        return PaletteEntry((x + 2 * y) % PaletteSize(s));
    return qRgb((x * 40) & 0xFF, (y * 60) & 0xFF, ((x + y) * 20) & 0xFF);
}

std::vector<uint8_t> Rows(const BmpLayout& s)
{
    const int64_t w = s.width, h = s.height < 0 ? -static_cast<int64_t>(s.height) : s.height;
    // Width 0 and the INT32_MAX and INT32_MIN sizes end here, so those files carry only headers
    // before the cut.
    if (w <= 0 || w * h > 1000000)
        return {};  // a header that lies about its size: no rows
    // Rows are padded to whole 32-bit words: 7 pixels of 24 bits is 168 bits, and (168 + 31) / 32
    // = 6 words, or 24 bytes.
    const size_t stride = (static_cast<size_t>(w) * s.bits + 31) / 32 * 4;
    std::vector<uint8_t> rows(stride * h, 0);
    for (int r = 0; r < h; ++r) {
        // A positive height stores the bottom row first, so stored row r holds picture row h − 1 −
        // r; a negative height stores the rows top-down.
        const int y = static_cast<int>(s.height < 0 ? r : h - 1 - r);
        uint8_t* row = rows.data() + r * stride;
        for (int x = 0; x < w; ++x) {
            const int index = s.bits <= 8 ? (x + 2 * y) % PaletteSize(s) : 0;
            const QRgb c = Expected(s, x, y);
            switch (s.bits) {
            case 1:
                // The leftmost pixel goes in the highest bit, and at 4 bits in the high nibble.
                row[x / 8] |= static_cast<uint8_t>(index << (7 - x % 8));
                break;
            case 4:
                row[x / 2] |= static_cast<uint8_t>(x % 2 ? index : index << 4);
                break;
            case 8:
                row[x] = static_cast<uint8_t>(index);
                break;
            // 16-bit rows stay zero; that case is expected to be refused.
            case 16:
                break;
            default: {
                // 24 and 32 bits store blue, green, red; the fourth byte at 32 bits stays zero.
                uint8_t* p = row + x * (s.bits / 8);
                p[0] = static_cast<uint8_t>(qBlue(c));
                p[1] = static_cast<uint8_t>(qGreen(c));
                p[2] = static_cast<uint8_t>(qRed(c));
            }
            }
        }
    }
    return rows;
}

std::vector<uint8_t> MakeFile(const BmpLayout& s)
{
    std::vector<uint8_t> info;
    if (s.core) {
        Put32(info, 12);
        Put16(info, static_cast<uint32_t>(s.width));
        // The core header holds width and height as 16-bit fields.
        Put16(info, static_cast<uint32_t>(s.height));
        Put16(info, 1);
        Put16(info, static_cast<uint32_t>(s.bits));
    } else {
        Put32(info, s.headerSize ? s.headerSize : 40);
        Put32(info, static_cast<uint32_t>(s.width));
        Put32(info, static_cast<uint32_t>(s.height));
        Put16(info, 1);
        Put16(info, static_cast<uint32_t>(s.bits));
        Put32(info, s.compression);
        Put32(info, s.sizeImage);
        Put32(info, 2835);
        Put32(info, 2835);
        Put32(info, s.clrUsed);
        Put32(info, 0);
    }
    for (int i = 0; i < PaletteSize(s); ++i) {
        const QRgb c = PaletteEntry(i);
        info.push_back(static_cast<uint8_t>(qBlue(c)));
        info.push_back(static_cast<uint8_t>(qGreen(c)));
        info.push_back(static_cast<uint8_t>(qRed(c)));
        // Core-header colour tables have 3-byte entries; the others have a fourth zero byte.
        if (!s.core)
            info.push_back(0);
    }
    const std::vector<uint8_t> rows = Rows(s);
    std::vector<uint8_t> file;
    if (s.fileHeader) {
        file.push_back('B');
        file.push_back('M');
        // The file size field counts the whole uncut file.
        Put32(file, static_cast<uint32_t>(14 + info.size() + rows.size()));
        Put32(file, 0);
        Put32(file, s.offBits ? s.offBits : static_cast<uint32_t>(14 + info.size()));
    }
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), rows.begin(), rows.end());
    // The cut is applied after the sizes are written, so the headers still describe the full file.
    if (s.cutAt >= 0 && static_cast<size_t>(s.cutAt) < file.size())
        file.resize(static_cast<size_t>(s.cutAt));
    return file;
}

std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const fs::path path = fs::temp_directory_path() / ("bmpreader-" + name + ".bmp");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path.string();
}

struct Case {
    BmpLayout layout;
    Expect expect;
};

// 24 bits, 7 x 5: rows of 24 bytes, the whole file 14 + 40 + 120 bytes.
constexpr long kRows24 = 14 + 40;

// Truncated rows keeps 54 header bytes and two 24-byte rows, so 3 of the 5 rows read as zero. A
// pixel offset past the end leaves all 5 rows zero. The colour count case writes a count that
// PaletteSize ignores at 24 bits, so only the header holds it.
const Case kCases[] = {
    {{"1 bit", 1, 13, 4}, {true}},
    {{"4 bits", 4, 9, 3}, {true}},
    {{"4 bits, 5 colours", 4, 9, 3, true, false, 5}, {true}},
    {{"8 bits", 8, 10, 6}, {true}},
    {{"8 bits, 40 colours", 8, 10, 6, true, false, 40}, {true}},
    {{"24 bits", 24, 7, 5}, {true}},
    {{"24 bits top-down", 24, 7, -5}, {true}},
    {{"32 bits", 32, 6, 4}, {true}},
    {{"core header 8 bits", 8, 10, 6, true, true}, {true}},
    {{"core header 24 bits", 24, 7, 5, true, true}, {true}},
    {{"no file header", 24, 7, 5, false}, {true}},
    {{"no file header, 8 bits", 8, 10, 6, false}, {true}},
    {{"truncated rows", 24, 7, 5, true, false, 0, 0, kRows24 + 24 * 2}, {true, 3}},
    {{"no rows at all", 24, 7, 5, true, false, 0, 0, kRows24}, {true, 5}},
    {{"image size lies: huge", 24, 7, 5, true, false, 0, 0xFFFFFFF0u}, {true}},
    {{"image size lies: tiny", 24, 7, 5, true, false, 0, 4}, {true}},
    {{"colour count lies", 24, 7, 5, true, false, 0x7FFFFFFFu}, {true}},
    {{"pixel offset past the end", 24, 7, 5, true, false, 0, 0, -1, 0x7FFFFFF0u}, {true, 5}},
    {{"width and height lie", 24, INT32_MAX, INT32_MAX, true, false, 0, 0, 200}, {false}},
    {{"height of the lowest int", 24, 7, INT32_MIN, true, false, 0, 0, 200}, {false}},
    {{"no width", 24, 0, 5}, {false}},
    {{"compressed", 8, 10, 6, true, false, 0, 0, -1, 0, 1}, {false}},
    {{"16 bits", 16, 6, 4}, {false}},
    {{"other header size", 24, 7, 5, true, false, 0, 0, -1, 0, 0, 108}, {false}},
    {{"header cut short", 24, 7, 5, true, false, 0, 0, 14 + 20}, {false}},
    {{"five bytes", 24, 7, 5, true, false, 0, 0, 5}, {false}},
};

}  // namespace

TEST(BmpReader, ReadsEveryFormItPaintsAndRefusesTheRest)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.layout.name);
        const std::string path = WriteFile(c.layout.name, MakeFile(c.layout));
        BmpBlock block;
        const bool ok = ReadBmpFile(path.c_str(), &block);
        // The file is removed before any assertion can leave the loop.
        fs::remove(path);
        ASSERT_EQ(ok, c.expect.ok);
        if (!ok)
            continue;
        const BITMAPINFOHEADER& h = block.Header();
        const int width = c.layout.width;
        const int height = c.layout.height < 0 ? -c.layout.height : c.layout.height;
        const uint32_t stride = (static_cast<uint32_t>(width) * c.layout.bits + 31) / 32 * 4;
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, width);
        EXPECT_EQ(h.biHeight, c.layout.height);
        EXPECT_EQ(h.biSizeImage, stride * height)
            << "the rows the size needs, whatever the file says";
        EXPECT_LE(h.biClrUsed, kBmpMaxColours);
        // The block is always a 40-byte header, 4 bytes per colour and the rows, so core headers
        // and 3-byte tables come back widened.
        EXPECT_EQ(block.data.size(), 40 + 4 * h.biClrUsed + stride * height);
        const QImage image = DibToImage(block.Info(), block.Bits());
        ASSERT_EQ(image.size(), QSize(width, height));
        for (int y = 0; y < height; ++y) {
            // Rows the file lacked (the last ones stored: the top of a bottom-up bitmap).
            const int storedRow = c.layout.height < 0 ? y : height - 1 - y;
            // For truncated rows, height 5 with 3 missing marks stored rows 2 to 4, which are
            // picture rows 2 to 0 of a bottom-up bitmap.
            const bool missing = storedRow >= height - c.expect.zeroRowsFromBottom;
            for (int x = 0; x < width; ++x) {
                // Missing bytes read as index 0 in a palette bitmap and black otherwise.
                const QRgb want = missing ? (c.layout.bits <= 8 ? PaletteEntry(0) : qRgb(0, 0, 0))
                                          : Expected(c.layout, x, y);
                ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF, want & 0xFFFFFF) << x << "," << y;
            }
        }
    }
}

TEST(BmpReader, MissingFileAndNullArguments)
{
    BmpBlock block;
    EXPECT_FALSE(ReadBmpFile("/nonexistent/printMap.bmp", &block));
    // A null path is refused like a missing file.
    EXPECT_FALSE(ReadBmpFile(nullptr, &block));
}

TEST(BmpReader, PaletteIndexBeyondAShortTablePaintsBlack)
{
    // 8 bits with 4 colours: indexes 4 and up have no entry.
    BmpLayout s{"short table", 8, 10, 2, true, false, 4};
    std::vector<uint8_t> bytes = MakeFile(s);
    // The rows start after the 14-byte file header, the 40-byte info header and four 4-byte
    // colours.
    const size_t rowsAt = 14 + 40 + 4 * 4;
    bytes[rowsAt] = 200;  // bottom row, first pixel
    const std::string path = WriteFile(s.name, bytes);
    BmpBlock block;
    ASSERT_TRUE(ReadBmpFile(path.c_str(), &block));
    fs::remove(path);
    const QImage image = DibToImage(block.Info(), block.Bits());
    // With height 2 stored bottom-up, the first stored row is picture row 1.
    EXPECT_EQ(image.pixel(0, 1) & 0xFFFFFF, 0u);
}
