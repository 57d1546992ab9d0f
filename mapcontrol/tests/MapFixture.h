// Binding of the map control library as the main program does it, map data made by GDAL for the
// tests (an area layer, a line layer and a point layer in L-EST97), and the fixture of a map
// control in a recording owner window.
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

#include <QImage>

#include "Exports.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "GisMap.h"
#include "LayerStyle.h"
#include "MapControl.h"
#include "TestUtil.h"
#include "platform/qt/Window.h"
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

// A map control of the program folder's library, made in SetUp in a recording owner window and
// freed in TearDown. Message boxes are recorded instead of shown. With a folder prefix, each test
// also has a temporary folder of its own (dir), removed at the end.
class ControlFixture : public ::testing::Test {
protected:
    explicit ControlFixture(const char* folderPrefix = nullptr, int ownerWidth = 640,
                            int ownerHeight = 480)
        : owner(ownerWidth, ownerHeight), folderPrefix_(folderPrefix)
    {
    }
    void SetUp() override
    {
        ASSERT_NE(Sorvik().create, nullptr) << Sorvik().error;
        if (folderPrefix_)
            dir = TestFolder(folderPrefix_);
        control = Sorvik().create(owner.hwnd, MAP_CONTROL_ID, 0);
        ASSERT_NE(control, nullptr);
        Settle();
    }
    void TearDown() override
    {
        if (control)
            Sorvik().free(control);
        Settle();
        if (!dir.empty())
            fs::remove_all(dir);
    }

    // The red square 540000..541000 x 6580000..6581000 as the map's only layer (a shapefile in
    // dir), on a blue background, in a window of w x h that shows 3000 m around it.
    void OpenSquareMap(int w, int h)
    {
        const std::string path = (dir / "metsad.shp").string();
        MakeShapefile(path, wkbPolygon,
                      {"POLYGON ((540000 6580000,541000 6580000,541000 6581000,540000 6581000,"
                       "540000 6580000))"});
        CGisLayers* layers = control->GetLayers();
        ASSERT_EQ(layers->AddLayer(nullptr, path.c_str(), -1, nullptr), 0);
        CLayerStyle* style = layers->GetLayer(0)->GetStyle();
        style->area.fillColour = RGB(255, 0, 0);
        style->area.hatch = HATCH_SOLID;
        style->area.outline = 0;
        control->SetBackColor(RGB(0, 0, 255));
        control->ShowScaleBar(0);
        control->SetWindowSize(w, h);
        control->SetViewExtent(539000, 6579000, 542000, 6582000);
        Settle();
    }
    QWidget* MapWidget() { return WidgetFromHwnd(control->GetHwnd()); }
    // What the window shows: its image, once every repaint has run.
    QImage Shown()
    {
        Settle();
        return static_cast<MessageWidget*>(MapWidget())->SurfaceCopy();
    }

    OwnerWindow owner;
    BoxRecorder boxes;
    MapControl* control = nullptr;
    fs::path dir;

private:
    const char* folderPrefix_;
};
