// The two driver libraries of the map model, bound from the library's own folder on the first
// open that needs them and kept for the life of the process: the vector driver Ormidal and the
// raster driver Quintrel. Driver objects are made and freed through their exports.
#pragma once

#include "platform/wintypes.h"

class CDllLoader;
class VectorSource;
class RasterSource;

CDllLoader* VectorLibrary();
CDllLoader* RasterLibrary();

// Loads the library when it is not loaded yet (and hands it the logger's owner window); on
// failure the box "Load %s ERROR" has been shown. True when the library is there.
bool LoadVectorLibrary();
bool LoadRasterLibrary();

// New driver objects; null when the library or the object is missing.
VectorSource* CreateVectorDriver();
RasterSource* CreateRasterDriver();
void FreeVectorDriver(VectorSource* source);
void FreeRasterDriver(RasterSource* source);

// Hands the window to the driver libraries that are loaded.
void PassOwnerWndToDrivers(HWND owner);
