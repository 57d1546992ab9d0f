// The features of a vector file read through GDAL: what the code under test wrote, or the
// sample's data, as another program sees it.
#pragma once

#include <gdal.h>
#include <ogr_api.h>

#include <functional>
#include <string>

// Calls each(feature) for every feature of the file's first layer, in reading order; false when
// GDAL cannot open the file.
inline bool ForEachFeature(const std::string& path, const std::function<void(OGRFeatureH)>& each)
{
    GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    if (!ds)
        return false;
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    OGR_L_ResetReading(layer);
    while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
        each(f);
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
    return true;
}
