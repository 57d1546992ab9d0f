// The raster driver object: one open image file or WMS source, the image prepared for the
// last view, whole-image reads, pixel colours and the writing of map images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gdal.h>
#include <ogr_spatialref.h>

#include "RasterPlanes.h"
#include "RasterSource.h"
#include "support/CStr.h"

// The driver's own source kinds (GetSourceKind); the map model only stores them.
constexpr int RASTER_KIND_NONE = 0;
constexpr int RASTER_KIND_IMAGE = 100;  // an image file
constexpr int RASTER_KIND_WMS = 101;    // a WMS description

// Request time-out (seconds) of a WMS description that sets none.
constexpr int WMS_DEFAULT_TIMEOUT = 30;

class CRasterSource final : public RasterSource {
public:
    CRasterSource();
    ~CRasterSource();
    CRasterSource(const CRasterSource&) = delete;
    CRasterSource& operator=(const CRasterSource&) = delete;

    int GetSourceKind() override;
    const char* GetName() override;
    int Open(const char* name) override;
    void Close() override;
    CGeoRect GetExtent() override;
    int ExportLayer(const char* fileName) override;
    void SetDebugLog(int flag) override;
    BOOL SetMapSRS(const char* srs) override;
    BOOL HasSRS() override;
    BOOL IsGeographic() override;
    BOOL IsProjected() override;

    int GetImageWidth() override;
    int GetImageHeight() override;
    int GetViewImage(uint8_t** planes, int* x, int* y, int* width, int* height) override;
    int SetImageExtent(double minX, double minY, double maxX, double maxY, int width,
                       int height) override;
    int ReadImage(uint8_t* buffer, int x, int y, int width, int height, int bufferWidth,
                  int bufferHeight) override;
    int SaveImage(const char* fileName, int width, int height, const uint32_t* pixels,
                  int option) override;
    COLORREF GetPixelColor(int x, int y) override;
    int GetBandCount() override;

private:
    // Chooses the dataset that views are read from: the image itself when it is north-up in
    // the map's system (or either system is unknown), else a warped copy in the map's system.
    void PrepareView();
    // False for an ECW image (by its extension) when GDAL has no ECW driver.
    static bool CanReadEcw(const std::string& path);
    // Logs the refusal and tells the user, once per image name.
    void TellEcwUnreadable(const char* sourceName);
    void DropView();
    void ClearViewImage();

    CStr name;            // as given to Open; null when nothing is open
    std::string ecwTold;  // the ECW image the user was last told this driver cannot read
    int kind = RASTER_KIND_NONE;
    GDALDatasetH dataset = nullptr;  // the open image
    CBandLayout layout;              // its colour and opacity bands
    bool georeferenced = false;      // the image has its own geotransform
    OGRSpatialReference imageSRS;    // the image's coordinate system, empty when none
    OGRSpatialReference mapSRS;      // the map's coordinate system, empty when none

    GDALDatasetH warped = nullptr;  // warped view of dataset, owned; null when not needed
    GDALDatasetH view = nullptr;    // dataset or warped
    CBandLayout viewLayout;
    double viewTransform[6] = {0, 1, 0, 0, 0, -1};  // north-up: [1] > 0, [5] < 0
    int viewWidth = 0;
    int viewHeight = 0;

    // The image of the last SetImageExtent: four planes of imageWidth x imageHeight bytes.
    std::vector<uint8_t> planes;
    bool hasImage = false;
    int imageX = 0;
    int imageY = 0;
    int imageWidth = 0;
    int imageHeight = 0;
};
