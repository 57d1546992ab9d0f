// The registration files written beside a map image: a MapInfo raster table (".tab") and a
// world file (".jpgw"), both placing a width x height image of the view extent in map units.
// Numbers are written with a full stop whatever the locale.
#pragma once

#include "GeoRect.h"
#include "shell/StrW.h"

// The raster table of image imageName + ".jpg": three control points tie the image's corners
// (0,0), (width,0) and (0,height) to the extent's top-left, top-right and bottom-left corners.
CStrW RasterTableText(const CStrW& imageName, const CGeoRect& extent, int width, int height,
                      const char* projection);

// The six lines of a world file: pixel width, two zero rotations, minus the pixel height and
// the centre of the top-left pixel (as GIS programs read world files), each ended by CR LF.
CStrW WorldFileText(const CGeoRect& extent, int width, int height);
