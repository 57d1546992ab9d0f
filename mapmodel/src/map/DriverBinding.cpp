/*
 * Loads the vector and raster driver libraries, then makes, frees and configures driver objects
 * through their exports. Each library has one loader, made on first use and shared by every later
 * call. Creating a driver loads its library first; freeing a driver or passing the owner window
 * never loads one.
 */
#include "map/DriverBinding.h"

#include "Exports.h"
#include "RasterSource.h"
#include "VectorSource.h"
#include "support/CDllLoader.h"
#include "support/CLogger.h"

CDllLoader* VectorLibrary()
{
    // A function-local static, so each library's loader is made once and every caller shares its
    // state.
    static CDllLoader loader;
    return &loader;
}

CDllLoader* RasterLibrary()
{
    static CDllLoader loader;
    return &loader;
}

bool LoadVectorLibrary()
{
    return BindModuleLibrary(VectorLibrary(), LIB_ORMIDAL);
}

bool LoadRasterLibrary()
{
    return BindModuleLibrary(RasterLibrary(), LIB_QUINTREL);
}

VectorSource* CreateVectorDriver()
{
    if (!LoadVectorLibrary())
        return nullptr;
    return reinterpret_cast<VectorSource*>(CallExport(VectorLibrary(), EXPORT_CREATE_ORMIDAL));
}

RasterSource* CreateRasterDriver()
{
    if (!LoadRasterLibrary())
        return nullptr;
    return reinterpret_cast<RasterSource*>(CallExport(RasterLibrary(), EXPORT_CREATE_QUINTREL));
}

void FreeVectorDriver(VectorSource* source)
{
    if (source)
        CallExport(VectorLibrary(), EXPORT_FREE_ORMIDAL, source);
}

void FreeRasterDriver(RasterSource* source)
{
    if (source)
        CallExport(RasterLibrary(), EXPORT_FREE_QUINTREL, source);
}

void PassOwnerWndToDrivers(HWND owner)
{
    // The IsLoaded checks keep this call from loading a library just to hand it the window.
    if (VectorLibrary()->IsLoaded())
        CallExport(VectorLibrary(), EXPORT_SET_OWNER_WND, owner);
    if (RasterLibrary()->IsLoaded())
        CallExport(RasterLibrary(), EXPORT_SET_OWNER_WND, owner);
}
