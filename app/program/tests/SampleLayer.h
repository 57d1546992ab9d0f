// The features of one layer of the bundled sample map, read with GDAL, for tests of the real
// program that need to know where the sample's objects lie.
#pragma once

#include <gdal.h>
#include <ogr_api.h>

#include <QString>

#include "ProgramRun.h"

// Hands every feature of the sample map's shapefile `name` (e.g. "eraldised.shp") to visit, in
// file order; nothing when the file does not open. The feature is freed after the call.
template <typename Visit> void ForEachSampleFeature(const char* name, Visit visit)
{
    GDALAllRegister();
    const QString file = BinFolder() + "/Maps/" + name;
    GDALDatasetH ds =
        GDALOpenEx(file.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    if (!ds)
        return;
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    OGR_L_ResetReading(layer);
    while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
        visit(f);
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
}
