// Georeferenced rasters that the tests make with GDAL: three bands of bytes in L-EST97, in any
// format GDAL writes (a GeoTIFF, an ENVI ".dat" with its ".hdr"...).
#pragma once

#include <gdal.h>
#include <ogr_srs_api.h>

#include <cpl_conv.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testing_raster {

// Geotransform of GDAL: origin x, pixel width, 0, origin y, 0, -pixel height.
using GeoTransform = std::array<double, 6>;

// Writes a width x height raster of three byte bands with GDAL's driver at path, placed by the
// geotransform in EPSG:3301; band b (1-3) has value(b, row, col). Answers path, or "" when GDAL
// could not make or fill it.
inline std::string MakeRaster(const std::string& path, const char* driver, int width, int height,
                              const GeoTransform& transform,
                              const std::function<uint8_t(int b, int row, int col)>& value)
{
    GDALAllRegister();
    GDALDatasetH ds =
        GDALCreate(GDALGetDriverByName(driver), path.c_str(), width, height, 3, GDT_Byte, nullptr);
    if (!ds)
        return "";
    GeoTransform gt = transform;
    GDALSetGeoTransform(ds, gt.data());
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 3301);
    char* wkt = nullptr;
    OSRExportToWkt(srs, &wkt);
    GDALSetProjection(ds, wkt);
    CPLFree(wkt);
    OSRDestroySpatialReference(srs);
    std::vector<uint8_t> band(size_t(width) * height);
    bool written = true;
    for (int b = 1; b <= 3 && written; ++b) {
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col)
                band[size_t(row) * width + col] = value(b, row, col);
        written = GDALRasterIO(GDALGetRasterBand(ds, b), GF_Write, 0, 0, width, height, band.data(),
                               width, height, GDT_Byte, 0, 0) == CE_None;
    }
    GDALClose(ds);
    return written ? path : "";
}

}  // namespace testing_raster
