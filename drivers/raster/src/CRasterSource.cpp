#include "CRasterSource.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include <strings.h>

#include <cpl_conv.h>
#include <gdalwarper.h>

#include "GdalErrors.h"
#include "ImageWriter.h"
#include "SpatialRef.h"
#include "WmsText.h"
#include "platform/paths.h"
#include "support/CLogger.h"
#include "support/LibraryPath.h"
#include "support/RegularFile.h"

namespace {

// The formats this driver opens: image files, and WMS descriptions. Besides the common image
// formats (".tif"/".tiff", ".jpg"/".jpeg", ".png", ".bmp", ".gif"), the map model hands over
// ".dat" files: raw images labelled by a header beside them (ENVI, ESRI .hdr, generic binary,
// PCI .aux, ISCE .xml), ZMap and ASCII grids, and CEOS image files. ECW images need GDAL's ECW
// driver, which is used when this GDAL has one (see Open).
const char* const kFileDrivers[] = {
    "GTiff",  "PNG",  "JPEG",   "BMP",  "GIF", "ENVI",    "EHdr",
    "GenBin", "PAux", "ISCE",   "ZMap", "XYZ", "AAIGrid", "GRASSASCIIGrid",
    "CEOS",   "ECW",  "JP2ECW", nullptr};
const char* const kWmsDrivers[] = {"WMS", nullptr};

// Source windows up to this many pixels are read whole for a view.
constexpr int64_t kFullReadPixels = 4 * 1024 * 1024;

bool isNorthUp(const double* gt)
{
    return gt[2] == 0.0 && gt[4] == 0.0 && gt[1] > 0.0 && gt[5] < 0.0;
}

// Pixel index of each output pixel centre along one axis: centre k lies at
// origin + (k + 0.5) * step in map units, and at (that - gtOrigin) / gtStep in source pixels.
// Fills frac (source pixel coordinate) and returns the range [first, last) of outputs whose
// centre falls on one of the count source pixels.
void mapAxis(double origin, double step, int outputs, double gtOrigin, double gtStep, int count,
             std::vector<double>& frac, std::vector<int>& index, int* first, int* last)
{
    frac.resize(outputs);
    index.resize(outputs);
    *first = outputs;
    *last = outputs;
    bool inside = false;
    for (int k = 0; k < outputs; ++k) {
        double f = (origin + (k + 0.5) * step - gtOrigin) / gtStep;
        frac[k] = f;
        double fl = std::floor(f);
        bool on = fl >= 0.0 && fl < count;
        index[k] = on ? static_cast<int>(fl) : -1;
        if (on && !inside) {
            *first = k;
            inside = true;
        } else if (!on && inside) {
            *last = k;
            return;
        }
    }
    if (!inside)
        *first = *last = 0;
}

}  // namespace

CRasterSource::CRasterSource()
{
    imageSRS.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    mapSRS.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
}

CRasterSource::~CRasterSource()
{
    Close();
}

int CRasterSource::GetSourceKind()
{
    return kind;
}

const char* CRasterSource::GetName()
{
    return name.IsNull() ? nullptr : name.text;
}

namespace {

// True when the image's corners, placed by the transformation, are finite coordinates of
// usable size: a world file's values are taken only when they place the image somewhere.
bool FitsTheMap(const double gt[6], int width, int height)
{
    constexpr double kLimit = 1e15;  // far beyond any map coordinate, well inside doubles
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(gt[i]) || std::fabs(gt[i]) > kLimit)
            return false;
    const double xs[4] = {gt[0], gt[0] + width * gt[1], gt[0] + height * gt[2],
                          gt[0] + width * gt[1] + height * gt[2]};
    const double ys[4] = {gt[3], gt[3] + width * gt[4], gt[3] + height * gt[5],
                          gt[3] + width * gt[4] + height * gt[5]};
    for (int i = 0; i < 4; ++i)
        if (std::fabs(xs[i]) > kLimit || std::fabs(ys[i]) > kLimit)
            return false;
    return gt[1] * gt[5] - gt[2] * gt[4] != 0.0;
}

}  // namespace

int CRasterSource::Open(const char* sourceName)
{
    Close();
    if (!sourceName || !*sourceName)
        return 0;
    CGdalErrorScope errors;
    GDALDatasetH ds = nullptr;
    int newKind = RASTER_KIND_IMAGE;
    if (IsWmsText(sourceName)) {
        WriteDebugLog(&g_logger, "Open WMS");
        std::string why;
        std::string xml = MakeGdalWmsXml(sourceName, WMS_DEFAULT_TIMEOUT, &why);
        if (xml.empty()) {
            WriteLog(&g_logger, "Open WMS failed: %s", why.c_str());
            return 0;
        }
        ds = GDALOpenEx(xml.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                        kWmsDrivers, nullptr, nullptr);
        newKind = RASTER_KIND_WMS;
        if (!ds) {
            WriteLog(&g_logger, "Open WMS failed");
            return 0;
        }
    } else {
        WriteDebugLog(&g_logger, "Open %s", sourceName);
        // Names from documents may use '\' and differ in letter case from the file on disk.
        // Only files that exist are handed to GDAL, so no name reaches its virtual file systems.
        std::string path = FindFileNoCase(ToSlashes(sourceName));
        if (path.empty()) {
            WriteLog(&g_logger, "Open %s failed: no such file", sourceName);
            return 0;
        }
        // GDAL opens the image's companions too (world file, ".aux.xml", ".ovr", ".tab"...):
        // a named pipe, a device or a socket among them would hold the open for ever.
        const std::string special = SpecialCompanionFile(path);
        if (!special.empty()) {
            WriteLog(&g_logger, "Open %s failed: %s is not a regular file", sourceName,
                     special.c_str());
            return 0;
        }
        if (!CanReadEcw(path)) {
            TellEcwUnreadable(sourceName);
            return 0;
        }
        // GDAL forms the names of those companions from the path: one it could not hold would
        // name files in the current folder.
        if (!LibraryHoldsPath(path)) {
            WriteLog(&g_logger, "Open %s failed: the path is longer than GDAL holds", sourceName);
            return 0;
        }
        ds = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                        kFileDrivers, nullptr, nullptr);
        if (!ds) {
            WriteLog(&g_logger, "Open %s failed: not an image this driver reads", sourceName);
            return 0;
        }
    }

    CBandLayout bands;
    if (GDALGetRasterXSize(ds) <= 0 || GDALGetRasterYSize(ds) <= 0 || !DescribeBands(ds, &bands)) {
        WriteLog(&g_logger, "Open %s failed: the image has no pixels",
                 newKind == RASTER_KIND_WMS ? "WMS" : sourceName);
        GDALClose(ds);
        return 0;
    }

    dataset = ds;
    layout = bands;
    kind = newKind;
    name = sourceName;
    double gt[6];
    georeferenced =
        GDALGetGeoTransform(ds, gt) == CE_None &&
        !(gt[0] == 0 && gt[1] == 1 && gt[2] == 0 && gt[3] == 0 && gt[4] == 0 && gt[5] == 1);
    if (georeferenced && !FitsTheMap(gt, GDALGetRasterXSize(ds), GDALGetRasterYSize(ds))) {
        // A world file of infinite, zero or absurd pixel sizes places the image nowhere.
        WriteLog(&g_logger,
                 "Open %s: the image's georeferencing is not usable; shown in pixel units",
                 newKind == RASTER_KIND_WMS ? "WMS" : sourceName);
        georeferenced = false;
    }
    imageSRS.Clear();
    if (OGRSpatialReferenceH srs = GDALGetSpatialRef(ds)) {
        imageSRS = *OGRSpatialReference::FromHandle(srs);
        imageSRS.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    }
    PrepareView();
    WriteDebugLog(&g_logger, "Opened %d x %d pixels, %d bands", GDALGetRasterXSize(ds),
                  GDALGetRasterYSize(ds), GDALGetRasterCount(ds));
    return 1;
}

bool CRasterSource::CanReadEcw(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const bool ecw = dot != std::string::npos && strcasecmp(path.c_str() + dot, ".ecw") == 0;
    return !ecw || GDALGetDriverByName("ECW") != nullptr;
}

void CRasterSource::TellEcwUnreadable(const char* sourceName)
{
    WriteLog(&g_logger, "Open %s failed: this GDAL has no ECW driver", sourceName);
    // A layer tries its source again at every use: the user is told once per image.
    if (ecwTold == sourceName)
        return;
    ecwTold = sourceName;
    MessBox(&g_logger, "Pilti %s ei saa avada: ECW-vormingus pilte see programm ei loe.",
            sourceName);
}

void CRasterSource::Close()
{
    ClearViewImage();
    DropView();
    if (dataset) {
        CGdalErrorScope errors;
        GDALClose(dataset);
        dataset = nullptr;
    }
    layout = CBandLayout();
    georeferenced = false;
    imageSRS.Clear();
    kind = RASTER_KIND_NONE;
    name.Empty();
}

void CRasterSource::DropView()
{
    if (warped) {
        CGdalErrorScope errors;
        GDALClose(warped);
        warped = nullptr;
    }
    view = nullptr;
    viewLayout = CBandLayout();
    viewWidth = viewHeight = 0;
}

void CRasterSource::ClearViewImage()
{
    planes.clear();
    planes.shrink_to_fit();
    hasImage = false;
    imageX = imageY = imageWidth = imageHeight = 0;
}

void CRasterSource::PrepareView()
{
    DropView();
    ClearViewImage();
    if (!dataset)
        return;

    int width = GDALGetRasterXSize(dataset);
    int height = GDALGetRasterYSize(dataset);
    double gt[6] = {0.0, 1.0, 0.0, static_cast<double>(height), 0.0, -1.0};
    if (georeferenced)
        GDALGetGeoTransform(dataset, gt);

    bool reproject = !imageSRS.IsEmpty() && !mapSRS.IsEmpty() && !imageSRS.IsSame(&mapSRS);
    if (georeferenced && (reproject || !isNorthUp(gt))) {
        CGdalErrorScope errors;
        char* srcWkt = nullptr;
        char* dstWkt = nullptr;
        if (reproject) {
            imageSRS.exportToWkt(&srcWkt);
            mapSRS.exportToWkt(&dstWkt);
        }
        // Colour bands warped as they are; the source's alpha band (if any) drives a new
        // alpha band, so that the corners outside the image stay transparent.
        GDALWarpOptions* options = GDALCreateWarpOptions();
        int count = GDALGetRasterCount(dataset);
        int alpha = 0;
        for (int i = 1; i <= count; ++i)
            if (GDALGetRasterColorInterpretation(GDALGetRasterBand(dataset, i)) == GCI_AlphaBand)
                alpha = i;
        options->nBandCount = alpha ? count - 1 : count;
        options->panSrcBands =
            static_cast<int*>(CPLMalloc(sizeof(int) * std::max(1, options->nBandCount)));
        options->panDstBands =
            static_cast<int*>(CPLMalloc(sizeof(int) * std::max(1, options->nBandCount)));
        for (int i = 1, k = 0; i <= count; ++i) {
            if (i == alpha)
                continue;
            options->panSrcBands[k] = i;
            options->panDstBands[k] = k + 1;
            ++k;
        }
        options->nSrcAlphaBand = alpha;
        options->nDstAlphaBand = options->nBandCount + 1;
        warped =
            GDALAutoCreateWarpedVRT(dataset, srcWkt, dstWkt, GRA_NearestNeighbour, 0.125, options);
        GDALDestroyWarpOptions(options);
        CPLFree(srcWkt);
        CPLFree(dstWkt);
        if (warped) {
            // The warped bands keep the source's colour meaning and palette.
            for (int k = 0; k < GDALGetRasterCount(warped) - 1; ++k) {
                int src = k + 1 + ((alpha && k + 1 >= alpha) ? 1 : 0);
                GDALRasterBandH sb = GDALGetRasterBand(dataset, src);
                GDALRasterBandH db = GDALGetRasterBand(warped, k + 1);
                GDALSetRasterColorInterpretation(db, GDALGetRasterColorInterpretation(sb));
                if (GDALColorTableH ct = GDALGetRasterColorTable(sb))
                    GDALSetRasterColorTable(db, ct);
            }
            double wgt[6];
            CBandLayout wl;
            if (GDALGetGeoTransform(warped, wgt) == CE_None && isNorthUp(wgt) &&
                DescribeBands(warped, &wl)) {
                view = warped;
                viewLayout = wl;
                std::copy(wgt, wgt + 6, viewTransform);
                viewWidth = GDALGetRasterXSize(warped);
                viewHeight = GDALGetRasterYSize(warped);
                WriteDebugLog(&g_logger, "Image shown through a warped view of %d x %d pixels",
                              viewWidth, viewHeight);
                return;
            }
            GDALClose(warped);
            warped = nullptr;
        }
        WriteLog(&g_logger, "The image %s cannot be shown in the map's coordinate system%s%s",
                 name.GetText(), errors.LastError().empty() ? "" : ": ",
                 errors.LastError().c_str());
        // Shown in its own coordinates, without rotation.
        gt[2] = gt[4] = 0.0;
        if (gt[1] <= 0.0 || gt[5] >= 0.0) {
            gt[0] = 0.0;
            gt[1] = 1.0;
            gt[3] = height;
            gt[5] = -1.0;
        }
    }
    view = dataset;
    viewLayout = layout;
    std::copy(gt, gt + 6, viewTransform);
    viewWidth = width;
    viewHeight = height;
}

CGeoRect CRasterSource::GetExtent()
{
    CGeoRect r;
    if (!view)
        return r;
    const double* gt = viewTransform;
    r.Set(gt[0], gt[3] + viewHeight * gt[5], gt[0] + viewWidth * gt[1], gt[3]);
    return r;
}

int CRasterSource::ExportLayer(const char*)
{
    return 0;
}

void CRasterSource::SetDebugLog(int flag)
{
    g_logger.SetDebug(flag);
}

BOOL CRasterSource::SetMapSRS(const char* srs)
{
    CGdalErrorScope errors;
    OGRSpatialReference parsed;
    if (!ParseSrsText(srs, parsed)) {
        WriteDebugLog(&g_logger, "SetMapSRS: %s not understood", srs ? srs : "(null)");
        mapSRS.Clear();
        PrepareView();
        return FALSE;
    }
    mapSRS = parsed;
    mapSRS.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    PrepareView();
    return TRUE;
}

BOOL CRasterSource::HasSRS()
{
    return !imageSRS.IsEmpty() && (imageSRS.IsGeographic() || imageSRS.IsProjected());
}

BOOL CRasterSource::IsGeographic()
{
    return !imageSRS.IsEmpty() && imageSRS.IsGeographic();
}

BOOL CRasterSource::IsProjected()
{
    return !imageSRS.IsEmpty() && imageSRS.IsProjected();
}

int CRasterSource::GetImageWidth()
{
    return dataset ? GDALGetRasterXSize(dataset) : 0;
}

int CRasterSource::GetImageHeight()
{
    return dataset ? GDALGetRasterYSize(dataset) : 0;
}

int CRasterSource::GetViewImage(uint8_t** outPlanes, int* x, int* y, int* width, int* height)
{
    bool any = hasImage && !planes.empty();
    if (outPlanes)
        *outPlanes = any ? planes.data() : nullptr;
    if (x)
        *x = any ? imageX : 0;
    if (y)
        *y = any ? imageY : 0;
    if (width)
        *width = any ? imageWidth : 0;
    if (height)
        *height = any ? imageHeight : 0;
    return any ? 1 : 0;
}

int CRasterSource::SetImageExtent(double minX, double minY, double maxX, double maxY, int width,
                                  int height)
{
    ClearViewImage();
    if (!view || width <= 0 || height <= 0)
        return 0;
    if (maxX < minX)
        std::swap(minX, maxX);
    if (maxY < minY)
        std::swap(minY, maxY);
    if (!(maxX > minX) || !(maxY > minY) || !std::isfinite(maxX - minX) ||
        !std::isfinite(maxY - minY))
        return 0;

    // Each window pixel shows the source pixel under its centre.
    const double* gt = viewTransform;
    double stepX = (maxX - minX) / width;
    double stepY = (maxY - minY) / height;
    std::vector<double> fracCol, fracRow;
    std::vector<int> col, row;
    int c0, c1, r0, r1;
    mapAxis(minX, stepX, width, gt[0], gt[1], viewWidth, fracCol, col, &c0, &c1);
    mapAxis(maxY, -stepY, height, gt[3], gt[5], viewHeight, fracRow, row, &r0, &r1);
    if (c1 <= c0 || r1 <= r0)
        return 0;  // the view does not meet the image

    int outW = c1 - c0;
    int outH = r1 - r0;
    int colMin = col[c0];
    int rowMin = row[r0];
    int srcW = col[c1 - 1] - colMin + 1;
    int srcH = row[r1 - 1] - rowMin + 1;
    // The source window is read at full resolution and each window pixel takes the source pixel
    // under its centre. Only a large window seen zoomed out, and every WMS view (whose server
    // makes the image at the size asked for), is read at about the window's resolution, where
    // GDAL uses the image's overviews or asks the server for that size.
    int bufW = srcW;
    int bufH = srcH;
    bool reduce = kind == RASTER_KIND_WMS || static_cast<int64_t>(srcW) * srcH > kFullReadPixels;
    if (reduce) {
        bufW = std::min(srcW, outW);
        bufH = std::min(srcH, outH);
    }

    size_t bufPlane = static_cast<size_t>(bufW) * bufH;
    size_t outPlane = static_cast<size_t>(outW) * outH;
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(bufPlane * 4);
        planes.resize(outPlane * 4);
    } catch (const std::bad_alloc&) {
        ClearViewImage();
        WriteLog(&g_logger, "SetImageExtent: out of memory for %d x %d pixels", outW, outH);
        return 0;
    }

    {
        CGdalErrorScope errors;
        if (!ReadPlanes(view, viewLayout, colMin, rowMin, srcW, srcH, bufW, bufH, buffer.data(),
                        buffer.data() + bufPlane, buffer.data() + 2 * bufPlane,
                        buffer.data() + 3 * bufPlane)) {
            ClearViewImage();
            WriteLog(&g_logger, "SetImageExtent: reading %s failed%s%s",
                     kind == RASTER_KIND_WMS ? "the WMS image" : name.GetText(),
                     errors.LastError().empty() ? "" : ": ", errors.LastError().c_str());
            return 0;
        }
    }

    std::vector<int> bufCol(outW), bufRow(outH);
    for (int j = 0; j < outW; ++j) {
        int b = bufW == srcW
                    ? col[c0 + j] - colMin
                    : static_cast<int>(std::floor((fracCol[c0 + j] - colMin) * bufW / srcW));
        bufCol[j] = std::clamp(b, 0, bufW - 1);
    }
    for (int i = 0; i < outH; ++i) {
        int b = bufH == srcH
                    ? row[r0 + i] - rowMin
                    : static_cast<int>(std::floor((fracRow[r0 + i] - rowMin) * bufH / srcH));
        bufRow[i] = std::clamp(b, 0, bufH - 1);
    }
    for (int p = 0; p < 4; ++p) {
        const uint8_t* src = buffer.data() + p * bufPlane;
        uint8_t* dst = planes.data() + p * outPlane;
        for (int i = 0; i < outH; ++i) {
            const uint8_t* srcRow = src + static_cast<size_t>(bufRow[i]) * bufW;
            uint8_t* dstRow = dst + static_cast<size_t>(i) * outW;
            for (int j = 0; j < outW; ++j)
                dstRow[j] = srcRow[bufCol[j]];
        }
    }
    hasImage = true;
    imageX = c0;
    imageY = height - r1;  // rows counted from the bottom of the window
    imageWidth = outW;
    imageHeight = outH;
    return 1;
}

int CRasterSource::ReadImage(uint8_t* buffer, int x, int y, int width, int height, int bufferWidth,
                             int bufferHeight)
{
    if (!dataset || !buffer || width <= 0 || height <= 0 || bufferWidth <= 0 || bufferHeight <= 0 ||
        x < 0 || y < 0 || x > GDALGetRasterXSize(dataset) - width ||
        y > GDALGetRasterYSize(dataset) - height)
        return 0;
    size_t plane = static_cast<size_t>(bufferWidth) * bufferHeight;
    CGdalErrorScope errors;
    if (!ReadPlanes(dataset, layout, x, y, width, height, bufferWidth, bufferHeight, buffer,
                    buffer + plane, buffer + 2 * plane, buffer + 3 * plane)) {
        WriteLog(&g_logger, "ReadImage: reading %s failed%s%s", name.GetText(),
                 errors.LastError().empty() ? "" : ": ", errors.LastError().c_str());
        return 0;
    }
    return 1;
}

int CRasterSource::SaveImage(const char* fileName, int width, int height, const uint32_t* pixels,
                             int)
{
    return WriteMapImage(fileName, width, height, pixels) ? 1 : 0;
}

COLORREF CRasterSource::GetPixelColor(int x, int y)
{
    if (!dataset || x < 0 || y < 0 || x >= GDALGetRasterXSize(dataset) ||
        y >= GDALGetRasterYSize(dataset))
        return 0;
    uint8_t px[4] = {0, 0, 0, 0};
    CGdalErrorScope errors;
    if (!ReadPlanes(dataset, layout, x, y, 1, 1, 1, 1, px, px + 1, px + 2, px + 3))
        return 0;
    return RGB(px[0], px[1], px[2]);
}

int CRasterSource::GetBandCount()
{
    if (!dataset)
        return 0;
    if (layout.hasOpacity)
        return 4;
    return layout.red == layout.green ? 1 : 3;
}
