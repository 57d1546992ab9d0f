#include "ImageWriter.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>

#include "GdalErrors.h"
#include "PngWriter.h"
#include "support/CLogger.h"

namespace {

struct DatasetCloser {
    GDALDatasetH ds;
    ~DatasetCloser()
    {
        if (ds)
            GDALClose(ds);
    }
};

// Writes the bytes as fileName (OpenImageFile). 0 when written, else the system's error number
// of the step that failed.
int WriteWholeFile(const char* fileName, const GByte* data, size_t size)
{
    const int fd = OpenImageFile(fileName);
    if (fd < 0)
        return errno;
    int code = 0;
    for (size_t done = 0; done < size && code == 0;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n == 0)
            code = EIO;  // a write that takes nothing would loop for good
        else if (errno != EINTR)
            code = errno;
    }
    if (::close(fd) != 0 && code == 0)
        code = errno;
    return code;
}

// A folder of GDAL's memory file system of its own for one image.
std::string MemoryFolder()
{
    static std::atomic<int> next{0};
    return "/vsimem/tv-image-" + std::to_string(::getpid()) + "-" + std::to_string(++next);
}

// Removes a memory folder and what GDAL wrote into it when the writing ends.
struct MemoryFolderRemover {
    std::string folder;
    ~MemoryFolderRemover() { VSIRmdirRecursive(folder.c_str()); }
};

}  // namespace

const char* ImageDriverForFile(const char* fileName)
{
    if (!fileName)
        return nullptr;
    const char* dot = std::strrchr(fileName, '.');
    const char* slash = std::strrchr(fileName, '/');
    const char* backslash = std::strrchr(fileName, '\\');
    if (!dot || (slash && dot < slash) || (backslash && dot < backslash))
        return nullptr;
    if (strcasecmp(dot, ".png") == 0)
        return "PNG";
    if (strcasecmp(dot, ".jpg") == 0 || strcasecmp(dot, ".jpeg") == 0)
        return "JPEG";
    if (strcasecmp(dot, ".bmp") == 0)
        return "BMP";
    return nullptr;
}

namespace {

// WriteMapImage's work; reason gets the system's error number of a failed write. Its locals'
// ends may change errno, so the caller sets it once they are gone.
bool WriteImage(const char* fileName, int width, int height, const uint32_t* pixels, int* reason)
{
    const char* driverName = ImageDriverForFile(fileName);
    if (!driverName) {
        WriteLog(&g_logger, "SaveImage: no image format for the file name %s",
                 fileName ? fileName : "(null)");
        return false;
    }
    if (width <= 0 || height <= 0 || !pixels) {
        WriteLog(&g_logger, "SaveImage: no pixels for %s (%d x %d)", fileName, width, height);
        return false;
    }
    if (std::strcmp(driverName, "PNG") == 0) {
        std::string error;
        if (WritePngFile(fileName, width, height, pixels, error))
            return true;
        *reason = errno;
        WriteLog(&g_logger, "SaveImage: writing %s failed: %s", fileName, error.c_str());
        return false;
    }
    GDALDriverH driver = GDALGetDriverByName(driverName);
    GDALDriverH memDriver = GDALGetDriverByName("MEM");
    if (!driver || !memDriver) {
        WriteLog(&g_logger, "SaveImage: GDAL driver %s missing", driverName);
        return false;
    }

    // One pixel-interleaved RGB block, rows top-down, from the bottom-up engine pixels; the
    // in-memory dataset's bands point into it, so GDAL copies no plane of its own and the
    // writers read whole interleaved rows.
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> rgb;
    try {
        rgb.resize(rowBytes * static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        WriteLog(&g_logger, "SaveImage: out of memory for %s (%d x %d)", fileName, width, height);
        return false;
    }
    for (int row = 0; row < height; ++row) {
        const uint32_t* src = pixels + static_cast<size_t>(height - 1 - row) * width;
        uint8_t* dst = rgb.data() + static_cast<size_t>(row) * rowBytes;
        for (int col = 0; col < width; ++col) {
            const uint32_t p = src[col];
            dst[3 * col] = static_cast<uint8_t>(p >> 16);
            dst[3 * col + 1] = static_cast<uint8_t>(p >> 8);
            dst[3 * col + 2] = static_cast<uint8_t>(p);
        }
    }

    CGdalErrorScope errors;
    DatasetCloser mem{GDALCreate(memDriver, "", width, height, 0, GDT_Byte, nullptr)};
    if (!mem.ds)
        return false;
    char lineOffset[32];
    std::snprintf(lineOffset, sizeof lineOffset, "LINEOFFSET=%zu", rowBytes);
    for (int b = 0; b < 3; ++b) {
        char dataPointer[64];
        std::snprintf(dataPointer, sizeof dataPointer, "DATAPOINTER=%p",
                      static_cast<void*>(rgb.data() + b));
        const char* bandOptions[] = {dataPointer, "PIXELOFFSET=3", lineOffset, nullptr};
        if (GDALAddBand(mem.ds, GDT_Byte, const_cast<char**>(bandOptions)) != CE_None)
            return false;
        GDALRasterBandH band = GDALGetRasterBand(mem.ds, b + 1);
        GDALSetRasterColorInterpretation(band, static_cast<GDALColorInterp>(GCI_RedBand + b));
    }

    // GDAL encodes into memory and the file is written here, so that a write the system
    // refuses (a disk that fills partway through the image) is told with its reason.
    const MemoryFolderRemover encoded{MemoryFolder()};
    const std::string memoryFile = encoded.folder + "/image" + std::strrchr(fileName, '.');
    char** options = nullptr;
    if (std::strcmp(driverName, "JPEG") == 0)
        options = CSLSetNameValue(options, "QUALITY", "90");
    GDALDatasetH out =
        GDALCreateCopy(driver, memoryFile.c_str(), mem.ds, FALSE, options, nullptr, nullptr);
    CSLDestroy(options);
    bool ok = out != nullptr;
    if (out) {
        int before = errors.ErrorCount();
        GDALClose(out);
        if (errors.ErrorCount() != before)
            ok = false;
    }
    vsi_l_offset size = 0;
    const GByte* bytes = ok ? VSIGetMemFileBuffer(memoryFile.c_str(), &size, FALSE) : nullptr;
    if (!bytes) {
        WriteLog(&g_logger, "SaveImage: encoding %s failed%s%s", fileName,
                 errors.LastError().empty() ? "" : ": ", errors.LastError().c_str());
        return false;
    }
    *reason = WriteWholeFile(fileName, bytes, static_cast<size_t>(size));
    if (*reason != 0) {
        WriteLog(&g_logger, "SaveImage: writing %s failed: %s", fileName, std::strerror(*reason));
        ::unlink(fileName);
        return false;
    }
    return true;
}

}  // namespace

bool WriteMapImage(const char* fileName, int width, int height, const uint32_t* pixels)
{
    int reason = 0;
    if (WriteImage(fileName, width, height, pixels, &reason))
        return true;
    errno = reason;
    return false;
}
