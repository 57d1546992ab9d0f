#include "ImageWriter.h"

#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include <cpl_string.h>
#include <gdal.h>

#include "GdalErrors.h"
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

bool WriteMapImage(const char* fileName, int width, int height, const uint32_t* pixels)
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
    GDALDriverH driver = GDALGetDriverByName(driverName);
    GDALDriverH memDriver = GDALGetDriverByName("MEM");
    if (!driver || !memDriver) {
        WriteLog(&g_logger, "SaveImage: GDAL driver %s missing", driverName);
        return false;
    }

    // Three planes, rows top-down, from the bottom-up engine pixels.
    size_t plane = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint8_t> rgb;
    try {
        rgb.resize(plane * 3);
    } catch (const std::bad_alloc&) {
        WriteLog(&g_logger, "SaveImage: out of memory for %s (%d x %d)", fileName, width, height);
        return false;
    }
    for (int row = 0; row < height; ++row) {
        const uint32_t* src = pixels + static_cast<size_t>(height - 1 - row) * width;
        size_t at = static_cast<size_t>(row) * width;
        for (int col = 0; col < width; ++col) {
            uint32_t p = src[col];
            rgb[at + col] = static_cast<uint8_t>(p >> 16);
            rgb[plane + at + col] = static_cast<uint8_t>(p >> 8);
            rgb[2 * plane + at + col] = static_cast<uint8_t>(p);
        }
    }

    CGdalErrorScope errors;
    DatasetCloser mem{GDALCreate(memDriver, "", width, height, 3, GDT_Byte, nullptr)};
    if (!mem.ds)
        return false;
    for (int b = 0; b < 3; ++b) {
        GDALRasterBandH band = GDALGetRasterBand(mem.ds, b + 1);
        GDALSetRasterColorInterpretation(band, static_cast<GDALColorInterp>(GCI_RedBand + b));
        if (GDALRasterIO(band, GF_Write, 0, 0, width, height, rgb.data() + b * plane, width,
                         height, GDT_Byte, 0, 0) != CE_None)
            return false;
    }

    char** options = nullptr;
    if (std::strcmp(driverName, "JPEG") == 0)
        options = CSLSetNameValue(options, "QUALITY", "90");
    GDALDatasetH out = GDALCreateCopy(driver, fileName, mem.ds, FALSE, options, nullptr, nullptr);
    CSLDestroy(options);
    bool ok = out != nullptr;
    if (out) {
        int before = errors.ErrorCount();
        GDALClose(out);  // flushes the file; a failed flush raises a GDAL error
        if (errors.ErrorCount() != before)
            ok = false;
    }
    if (!ok) {
        WriteLog(&g_logger, "SaveImage: writing %s failed%s%s", fileName,
                 errors.LastError().empty() ? "" : ": ", errors.LastError().c_str());
        ::unlink(fileName);
    }
    return ok;
}
