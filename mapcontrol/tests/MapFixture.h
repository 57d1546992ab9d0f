// Binding of the map control library as the main program does it, and map data made by GDAL
// for the tests: an area layer, a line layer and a point layer in L-EST97.
#pragma once

#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "Exports.h"
#include "GisMap.h"
#include "TestUtil.h"
#include "testing/ModuleLibrary.h"

namespace fs = std::filesystem;

// A map object of the program folder's map model, to look at the process-wide map lock.
inline GisMap* LockProbe()
{
    static GisMap* probe = [] { return Lumbra().create ? Lumbra().create(0) : nullptr; }();
    return probe;
}

// True when another thread can take the map lock at once (nobody holds it).
inline bool MapLockFree()
{
    GisMap* probe = LockProbe();
    if (!probe)
        return false;
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([probe, done] {
        probe->Lock();
        probe->Unlock();
        *done = true;
    }).detach();
    for (int i = 0; i < 200 && !*done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return *done;
}

inline OGRSpatialReferenceH Lest97()
{
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 3301);
    OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

// A shapefile of the given WKT geometries.
inline void MakeShapefile(const std::string& path, OGRwkbGeometryType type,
                          const std::vector<std::string>& wkts)
{
    GDALAllRegister();
    GDALDriverH driver = GDALGetDriverByName("ESRI Shapefile");
    GDALDatasetH ds = GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(ds, nullptr);
    OGRSpatialReferenceH srs = Lest97();
    OGRLayerH layer = GDALDatasetCreateLayer(ds, fs::path(path).stem().c_str(), srs, type, nullptr);
    OSRDestroySpatialReference(srs);
    OGRFieldDefnH name = OGR_Fld_Create("NIMI", OFTString);
    OGR_L_CreateField(layer, name, TRUE);
    OGR_Fld_Destroy(name);
    int i = 0;
    for (const std::string& wkt : wkts) {
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetFieldString(f, 0, ("kuju " + std::to_string(i++)).c_str());
        OGRGeometryH g = nullptr;
        char* text = const_cast<char*>(wkt.c_str());
        ASSERT_EQ(OGR_G_CreateFromWkt(&text, nullptr, &g), OGRERR_NONE) << wkt;
        OGR_F_SetGeometryDirectly(f, g);
        ASSERT_EQ(OGR_L_CreateFeature(layer, f), OGRERR_NONE);
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
}

// A temporary folder per test.
inline fs::path TestFolder(const char* prefix)
{
    fs::path dir = fs::temp_directory_path() /
                   (std::string(prefix) + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}
