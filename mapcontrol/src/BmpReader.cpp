#include "BmpReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Pixel rows of at most this many bytes in all (a 16384 x 16384 bitmap of 32 bits).
constexpr uint64_t kMaxImageBytes = 1ull << 30;
constexpr size_t kReadPiece = 32768;
constexpr uint16_t kFileMagic = 0x4D42;  // "BM"

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The information header at the file's position; a core header is widened to 40 bytes and the
// position left at its end. False for any other header size or a short header.
bool ReadInfoHeader(std::FILE* f, BITMAPINFOHEADER* h, bool* core)
{
    uint8_t raw[40] = {};
    const size_t got = std::fread(raw, 1, sizeof raw, f);
    if (got < 4)
        return false;
    const uint32_t size = Le32(raw);
    std::memset(h, 0, sizeof *h);
    h->biSize = 40;
    if (size == 40 && got == 40) {
        h->biWidth = static_cast<LONG>(Le32(raw + 4));
        h->biHeight = static_cast<LONG>(Le32(raw + 8));
        h->biPlanes = Le16(raw + 12);
        h->biBitCount = Le16(raw + 14);
        h->biCompression = Le32(raw + 16);
        h->biSizeImage = Le32(raw + 20);
        h->biXPelsPerMeter = static_cast<LONG>(Le32(raw + 24));
        h->biYPelsPerMeter = static_cast<LONG>(Le32(raw + 28));
        h->biClrUsed = Le32(raw + 32);
        h->biClrImportant = Le32(raw + 36);
        *core = false;
        return true;
    }
    if (size == 12 && got >= 12) {
        h->biWidth = Le16(raw + 4);
        h->biHeight = Le16(raw + 6);
        h->biPlanes = Le16(raw + 8);
        h->biBitCount = Le16(raw + 10);
        *core = true;
        return std::fseek(f, -static_cast<long>(got - 12), SEEK_CUR) == 0;
    }
    return false;
}

bool PaintableFormat(const BITMAPINFOHEADER& h)
{
    const int bits = h.biBitCount;
    return h.biCompression == BI_RGB &&
           (bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32) && h.biWidth > 0 &&
           h.biHeight != 0;
}

// Bytes of the pixel rows as width, height and bit count need them; 0 when too large.
uint64_t NeededImageBytes(const BITMAPINFOHEADER& h)
{
    const uint64_t width = static_cast<uint64_t>(h.biWidth);
    const int64_t signedHeight = h.biHeight;
    const uint64_t height = static_cast<uint64_t>(signedHeight < 0 ? -signedHeight : signedHeight);
    const uint64_t stride = (width * h.biBitCount + 31) / 32 * 4;
    if (height > kMaxImageBytes || stride > kMaxImageBytes)
        return 0;
    const uint64_t bytes = stride * height;
    return bytes <= kMaxImageBytes ? bytes : 0;
}

// Used colours: the header's count, or the full table of a palette bitmap, never more than
// kBmpMaxColours.
uint32_t ColourCount(const BITMAPINFOHEADER& h)
{
    uint32_t count = h.biClrUsed;
    if (count == 0 && h.biBitCount <= 8)
        count = 1u << h.biBitCount;
    return count > kBmpMaxColours ? kBmpMaxColours : count;
}

// Fills count table entries; a core file's three-byte entries are widened to four.
void ReadColourTable(std::FILE* f, bool core, uint32_t count, uint8_t* table)
{
    const size_t entry = core ? 3 : 4;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t e[4] = {0, 0, 0, 0};
        if (std::fread(e, 1, entry, f) != entry)
            return;  // the rest stays zero
        table[4 * i] = e[0];
        table[4 * i + 1] = e[1];
        table[4 * i + 2] = e[2];
        table[4 * i + 3] = core ? 0 : e[3];
    }
}

}  // namespace

bool ReadBmpFile(const char* path, BmpBlock* out)
{
    if (!path || !out)
        return false;
    File f(std::fopen(path, "rb"));
    if (!f)
        return false;
    uint8_t fileHeader[14] = {};
    uint32_t pixelOffset = 0;
    if (std::fread(fileHeader, 1, sizeof fileHeader, f.get()) == sizeof fileHeader &&
        Le16(fileHeader) == kFileMagic) {
        pixelOffset = Le32(fileHeader + 10);
    } else if (std::fseek(f.get(), 0, SEEK_SET) != 0) {
        return false;
    }

    BITMAPINFOHEADER h{};
    bool core = false;
    if (!ReadInfoHeader(f.get(), &h, &core) || !PaintableFormat(h))
        return false;
    const uint64_t imageBytes = NeededImageBytes(h);
    if (imageBytes == 0)
        return false;
    // The size field is set to what the rows need: a smaller one would leave StretchDIBits
    // reading past the block, a larger one would only allocate and read for nothing.
    h.biSizeImage = static_cast<DWORD>(imageBytes);
    h.biClrUsed = ColourCount(h);

    const size_t tableBytes = static_cast<size_t>(h.biClrUsed) * 4;
    out->bitsOffset = sizeof h + tableBytes;
    out->data.assign(out->bitsOffset + static_cast<size_t>(imageBytes), 0);
    std::memcpy(out->data.data(), &h, sizeof h);
    ReadColourTable(f.get(), core, h.biClrUsed, out->data.data() + sizeof h);

    if (pixelOffset != 0 && std::fseek(f.get(), static_cast<long>(pixelOffset), SEEK_SET) != 0)
        return true;  // no pixels where the header says: the rows stay zero
    uint8_t* bits = out->data.data() + out->bitsOffset;
    for (uint64_t done = 0; done < imageBytes;) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(kReadPiece, imageBytes - done));
        const size_t got = std::fread(bits + done, 1, piece, f.get());
        done += got;
        if (got < piece)
            break;  // a short file: the rest stays zero
    }
    return true;
}
