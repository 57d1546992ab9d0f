#include "PngWriter.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "support/WriteTarget.h"

namespace {

void PutBe32(uint8_t* at, uint32_t v)
{
    at[0] = static_cast<uint8_t>(v >> 24);
    at[1] = static_cast<uint8_t>(v >> 16);
    at[2] = static_cast<uint8_t>(v >> 8);
    at[3] = static_cast<uint8_t>(v);
}

// One chunk: length, type, data, and the CRC of type and data.
bool WriteChunk(FILE* f, const char type[4], const uint8_t* data, size_t size)
{
    uint8_t head[8];
    PutBe32(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uint32_t crc = libdeflate_crc32(0, type, 4);
    if (size > 0)  // a null buffer would restart the CRC
        crc = libdeflate_crc32(crc, data, size);
    uint8_t tail[4];
    PutBe32(tail, crc);
    return std::fwrite(head, 1, 8, f) == 8 &&
           (size == 0 || std::fwrite(data, 1, size, f) == size) && std::fwrite(tail, 1, 4, f) == 4;
}

// The image as PNG's filtered scan lines: each row top-down with filter byte 0 and RGB. The
// number of rows equal to the row above.
int ScanLines(int width, int height, const uint32_t* pixels, uint8_t* out)
{
    int repeated = 0;
    const size_t rowBytes = static_cast<size_t>(width) * sizeof(uint32_t);
    for (int row = 0; row < height; ++row) {
        const uint32_t* src = pixels + static_cast<size_t>(height - 1 - row) * width;
        if (row > 0 && std::memcmp(src, src + width, rowBytes) == 0)
            ++repeated;
        *out++ = 0;
        for (int col = 0; col < width; ++col) {
            const uint32_t p = src[col];
            out[0] = static_cast<uint8_t>(p >> 16);
            out[1] = static_cast<uint8_t>(p >> 8);
            out[2] = static_cast<uint8_t>(p);
            out += 3;
        }
    }
    return repeated;
}

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// A buffer of n bytes left uninitialised: every byte is written before it is read, and
// clearing megabytes first would cost about as much as filling them.
struct Bytes {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    explicit Bytes(size_t n) : data(new (std::nothrow) uint8_t[n]), size(data ? n : 0) { }
};

// The zlib stream of the scan lines; empty when memory runs out. libdeflate's fastest level
// is the fastest for a drawn map, except on a picture of mostly empty rows (a view with little
// on it), which its next level packs in half the time.
Bytes Compress(int width, int height, const uint32_t* pixels)
{
    const size_t rawSize = (static_cast<size_t>(width) * 3 + 1) * static_cast<size_t>(height);
    Bytes raw(rawSize);
    if (!raw.data)
        return Bytes(0);
    const int repeated = ScanLines(width, height, pixels, raw.data.get());
    std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
        libdeflate_alloc_compressor(repeated * 2 > height ? 2 : 1));
    if (!compressor)
        return Bytes(0);
    Bytes packed(libdeflate_zlib_compress_bound(compressor.get(), rawSize));
    if (!packed.data)
        return Bytes(0);
    packed.size = libdeflate_zlib_compress(compressor.get(), raw.data.get(), rawSize,
                                           packed.data.get(), packed.size);
    return packed;
}

}  // namespace

int OpenImageFile(const char* fileName)
{
    WriteRefusal refusal;
    int fd = OpenForAppend(fileName, O_WRONLY | O_CREAT | O_EXCL, {}, &refusal);
    if (fd >= 0 || errno != EEXIST)
        return fd;
    fd = OpenForAppend(fileName, O_WRONLY, {}, &refusal);
    if (fd < 0)
        return -1;
    struct stat st { };
    if (::fstat(fd, &st) != 0 || st.st_size != 0 || st.st_nlink != 1) {
        ::close(fd);
        errno = EEXIST;
        return -1;
    }
    return fd;
}

bool WritePngFile(const char* fileName, int width, int height, const uint32_t* pixels,
                  std::string& error)
{
    const Bytes packed = Compress(width, height, pixels);
    if (packed.size == 0) {
        error = "out of memory";
        errno = 0;
        return false;
    }
    const int fd = OpenImageFile(fileName);
    FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!f) {
        const int code = errno;
        if (fd >= 0)
            ::close(fd);
        error = std::strerror(code);
        errno = code;
        return false;
    }
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t header[13] = {};
    PutBe32(header, static_cast<uint32_t>(width));
    PutBe32(header + 4, static_cast<uint32_t>(height));
    header[8] = 8;  // bits per sample
    header[9] = 2;  // RGB; compression, filter method and interlace stay 0
    // Chunks of at most 1 MiB, as readers that take a chunk whole expect.
    constexpr size_t kChunk = size_t(1) << 20;
    bool ok = std::fwrite(kSignature, 1, 8, f) == 8 && WriteChunk(f, "IHDR", header, sizeof header);
    for (size_t at = 0; ok && at < packed.size; at += kChunk)
        ok = WriteChunk(f, "IDAT", packed.data.get() + at, std::min(kChunk, packed.size - at));
    ok = ok && WriteChunk(f, "IEND", nullptr, 0);
    int code = ok ? 0 : errno;  // of the failed write
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        error = code != 0 ? std::strerror(code) : "write failed";
        ::unlink(fileName);
        errno = code;
    }
    return ok;
}
