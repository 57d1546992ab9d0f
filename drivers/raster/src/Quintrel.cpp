// The library's exports: CreateQuintrel, FreeQuintrel and SetOwnerWnd.
#include <gdal.h>
#include <gdal_frmts.h>

#include <mutex>
#include <new>
#include <type_traits>

#include "CRasterSource.h"
#include "Exports.h"
#include "platform/export.h"
#include "support/CLogger.h"

namespace {

// GDAL's driver list is shared by the whole process (the vector driver registers its own), so
// only the raster drivers this library needs are added: the image formats it reads and writes,
// WMS, and the in-memory and warped datasets it works with. Registering a driver twice is
// harmless: GDAL keeps the first.
void RegisterRasterDrivers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GDALRegister_GTiff();
        GDALRegister_PNG();
        GDALRegister_JPEG();
        GDALRegister_BMP();
        GDALRegister_GIF();
        // Rasters in ".dat" files.
        GDALRegister_ENVI();
        GDALRegister_EHdr();
        GDALRegister_GenBin();
        GDALRegister_PAux();
        GDALRegister_ISCE();
        GDALRegister_ZMap();
        GDALRegister_XYZ();
        GDALRegister_AAIGrid();
        GDALRegister_GRASSASCIIGrid();
        GDALRegister_CEOS();
        GDALRegister_WMS();
        GDALRegister_MEM();
        GDALRegister_VRT();
    });
}

}  // namespace

TV_EXTERN_C RasterSource* CreateQuintrel()
{
    RunCreatePreamble(false, 0);
    RegisterRasterDrivers();
    return new (std::nothrow) CRasterSource();
}

TV_EXTERN_C void FreeQuintrel(RasterSource* source)
{
    delete static_cast<CRasterSource*>(source);
}

TV_EXTERN_C void SetOwnerWnd(HWND owner)
{
    g_logger.SetOwnerWnd(owner);
}

// The exports keep the types the callers bind them with.
static_assert(std::is_same_v<decltype(&CreateQuintrel), CreateQuintrelFn>);
static_assert(std::is_same_v<decltype(&FreeQuintrel), FreeQuintrelFn>);
static_assert(std::is_same_v<decltype(&SetOwnerWnd), SetOwnerWndFn>);
