/*
 * Test helpers for binding the library, making temporary folders, writing image fixtures through
 * GDAL, reading them back, and reading the day's library log. WriteImage builds the whole image in
 * a MEM dataset, band by band. It sets colour labels, palette, georeferencing and system there,
 * then has the named driver copy the dataset to the file.
 */
#include "raster_fixtures.h"

#include <stdlib.h>

#include <cpl_string.h>
#include <gdal.h>
#include <ogr_spatialref.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

// Records a failure and aborts the program when the library or its setOwnerWnd export is missing,
// so no test runs against a partly bound library.
const QuintrelLibrary& BoundQuintrel()
{
    const QuintrelLibrary& lib = Quintrel();
    if (!lib.Ok() || !lib.setOwnerWnd) {
        ADD_FAILURE() << "libQuintrel.so not bound: " << lib.error;
        std::abort();
    }
    return lib;
}

TempFolder::TempFolder()
{
    // mkdtemp replaces the six X's in place, so the pattern is copied into a writable,
    // NUL-terminated buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "quintrel-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // Empty path when creation fails; the destructor then removes nothing.
    path = mkdtemp(buf.data()) ? buf.data() : "";
}

TempFolder::~TempFolder()
{
    if (!path.empty()) {
        std::error_code ec;
        // The error-code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path, ec);
    }
}

bool WriteImage(const std::string& path, const ImageSpec& spec, const PixelFn& pixel)
{
    GDALDriverH mem = GDALGetDriverByName("MEM");
    GDALDriverH driver = GDALGetDriverByName(spec.driver);
    if (!mem || !driver)
        return false;
    // A palette image is always one band whatever spec.bands says, and its pixel value is p[0]
    // used as the index.
    int bands = spec.palette ? 1 : spec.bands;
    GDALDatasetH ds = GDALCreate(mem, "", spec.width, spec.height, bands, GDT_Byte, nullptr);
    if (!ds)
        return false;
    size_t n = static_cast<size_t>(spec.width) * spec.height;
    // One row-major plane per band; pixel(c, r) is called once per pixel, and only its first bands
    // entries are used, so three bands drop the alpha.
    std::vector<std::vector<uint8_t>> planes(bands, std::vector<uint8_t>(n));
    for (int r = 0; r < spec.height; ++r)
        for (int c = 0; c < spec.width; ++c) {
            Rgba p = pixel(c, r);
            for (int b = 0; b < bands; ++b)
                planes[b][static_cast<size_t>(r) * spec.width + c] = p[b];
        }
    for (int b = 0; b < bands; ++b) {
        GDALRasterBandH band = GDALGetRasterBand(ds, b + 1);
        if (GDALRasterIO(band, GF_Write, 0, 0, spec.width, spec.height, planes[b].data(),
                         spec.width, spec.height, GDT_Byte, 0, 0) != CE_None) {
            GDALClose(ds);
            return false;
        }
        // Bands are labelled red, green, blue in turn as GCI_RedBand + b; a fourth band is then
        // labelled alpha.
        if (bands >= 3)
            GDALSetRasterColorInterpretation(band, static_cast<GDALColorInterp>(GCI_RedBand + b));
        if (bands == 4 && b == 3)
            GDALSetRasterColorInterpretation(band, GCI_AlphaBand);
    }
    if (spec.palette) {
        // Index i shows (i, 255 - i, 2i); index 0 is transparent.
        GDALColorTableH ct = GDALCreateColorTable(GPI_RGB);
        for (int i = 0; i < 256; ++i) {
            // Entry i holds red i, green 255 - i and blue 2i cut to a byte, e.g. index 200 gives
            // (200, 55, 144); alpha is 0 only for index 0.
            GDALColorEntry e{static_cast<short>(i), static_cast<short>(255 - i),
                             static_cast<short>((2 * i) & 255),
                             static_cast<short>(i == 0 ? 0 : 255)};
            GDALSetColorEntry(ct, i, &e);
        }
        GDALRasterBandH band = GDALGetRasterBand(ds, 1);
        GDALSetRasterColorTable(band, ct);
        GDALSetRasterColorInterpretation(band, GCI_PaletteIndex);
        // Index 0 is also the no-data value, so readers see it as masked as well as transparent.
        GDALSetRasterNoDataValue(band, 0);
        GDALDestroyColorTable(ct);
    }
    if (spec.geoTransform)
        GDALSetGeoTransform(ds, const_cast<double*>(spec.geoTransform));
    if (spec.srs) {
        OGRSpatialReference srs;
        // Any text that SetFromUserInput accepts, passed to the MEM dataset as WKT.
        srs.SetFromUserInput(spec.srs);
        char* wkt = nullptr;
        srs.exportToWkt(&wkt);
        GDALSetProjection(ds, wkt);
        CPLFree(wkt);
    }
    char** options = nullptr;
    if (spec.worldFile)
        options = CSLSetNameValue(options, "WORLDFILE", "YES");
    // JPEG is lossy; quality 95 is set explicitly for it.
    if (std::string(spec.driver) == "JPEG")
        options = CSLSetNameValue(options, "QUALITY", "95");
    // The copy writes the file, and the world file when asked; the returned dataset is only
    // closed.
    GDALDatasetH out = GDALCreateCopy(driver, path.c_str(), ds, FALSE, options, nullptr, nullptr);
    CSLDestroy(options);
    GDALClose(ds);
    if (!out)
        return false;
    GDALClose(out);
    return true;
}

bool ReadImageWithGdal(const std::string& path, int* width, int* height, std::vector<Rgba>* pixels)
{
    GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
    if (!ds)
        return false;
    int w = GDALGetRasterXSize(ds), h = GDALGetRasterYSize(ds), bands = GDALGetRasterCount(ds);
    std::vector<uint8_t> plane(static_cast<size_t>(w) * h);
    pixels->assign(plane.size(), Rgba{0, 0, 0, 255});
    // At most four bands are read. One band is spread to grey with full opacity; with two or three
    // bands the unread channels stay 0 and alpha stays 255.
    for (int b = 0; b < bands && b < 4; ++b) {
        if (GDALRasterIO(GDALGetRasterBand(ds, b + 1), GF_Read, 0, 0, w, h, plane.data(), w, h,
                         GDT_Byte, 0, 0) != CE_None) {
            GDALClose(ds);
            return false;
        }
        for (size_t i = 0; i < plane.size(); ++i) {
            if (bands == 1)
                (*pixels)[i] = Rgba{plane[i], plane[i], plane[i], 255};
            else
                (*pixels)[i][b] = plane[i];
        }
    }
    GDALClose(ds);
    *width = w;
    *height = h;
    return true;
}

std::string ReadLibraryLog()
{
    // The name follows today's local date as Log-YYYY-MM-DD.log, so a run crossing midnight reads
    // the new day's file.
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char name[64];
    std::snprintf(name, sizeof name, "Log-%04d-%02d-%02d.log", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday);
    // A missing log file gives an empty string.
    std::ifstream in(TestLogFolder() + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
