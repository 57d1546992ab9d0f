// The features of one layer of the bundled sample map, read with GDAL, for tests of the real
// program that need to know where the sample's objects lie.
#pragma once

#include <gdal.h>
#include <ogr_api.h>

#include <QString>

#include "ProgramRun.h"
#include "testing/GdalFeatures.h"

// Hands every feature of the sample map's shapefile `name` (e.g. "eraldised.shp") to visit, in
// file order; nothing when the file does not open. The feature is freed after the call.
template <typename Visit> void ForEachSampleFeature(const char* name, Visit visit)
{
    GDALAllRegister();
    ForEachFeature((BinFolder() + "/Maps/" + name).toStdString(), visit);
}
