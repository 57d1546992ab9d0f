// The map model library as the map control binds it (libLumbra.so from the program folder),
// over the real vector driver Ormidal and raster driver Quintrel, on files that GDAL makes
// here. Only the interfaces are used.
#include <cpl_conv.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Exports.h"
#include "Feature.h"
#include "FieldList.h"
#include "GeoTools.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "GisMap.h"
#include "testing/ModuleLibrary.h"
#include "GisSelection.h"
#include "LayerStyle.h"
#include "SourceKinds.h"

namespace fs = std::filesystem;

namespace {

OGRSpatialReferenceH Srs(int epsg)
{
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, epsg);
    OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

// A point shapefile in L-EST97 with a text and a real field.
void MakePointShapefile(const std::string& path, int count)
{
    GDALDriverH driver = GDALGetDriverByName("ESRI Shapefile");
    GDALDatasetH ds = GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(ds, nullptr);
    OGRSpatialReferenceH srs = Srs(3301);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "stands", srs, wkbPoint, nullptr);
    OSRDestroySpatialReference(srs);
    OGRFieldDefnH name = OGR_Fld_Create("NIMI", OFTString);
    OGR_Fld_SetWidth(name, 40);
    OGR_L_CreateField(layer, name, TRUE);
    OGR_Fld_Destroy(name);
    OGRFieldDefnH area = OGR_Fld_Create("ALA", OFTReal);
    OGR_Fld_SetWidth(area, 12);
    OGR_Fld_SetPrecision(area, 2);
    OGR_L_CreateField(layer, area, TRUE);
    OGR_Fld_Destroy(area);
    for (int i = 0; i < count; ++i) {
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetFieldString(f, 0, ("eraldis " + std::to_string(i)).c_str());
        OGR_F_SetFieldDouble(f, 1, 1.25 * i);
        OGRGeometryH p = OGR_G_CreateGeometry(wkbPoint);
        OGR_G_SetPoint_2D(p, 0, 540000.0 + 10 * i, 6580000.0 + 7 * (i % 5));
        OGR_F_SetGeometryDirectly(f, p);
        ASSERT_EQ(OGR_L_CreateFeature(layer, f), OGRERR_NONE);
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
}

int OgrCount(const std::string& path)
{
    GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    if (!ds)
        return -1;
    int n = static_cast<int>(OGR_L_GetFeatureCount(GDALDatasetGetLayer(ds, 0), TRUE));
    GDALClose(ds);
    return n;
}

// A GeoTIFF of 100 x 50 pixels of 10 m, from (500000, 6500000) to (501000, 6500500).
void MakeGeoTiff(const std::string& path)
{
    GDALDriverH driver = GDALGetDriverByName("GTiff");
    GDALDatasetH ds = GDALCreate(driver, path.c_str(), 100, 50, 3, GDT_Byte, nullptr);
    ASSERT_NE(ds, nullptr);
    double gt[6] = {500000, 10, 0, 6500500, 0, -10};
    GDALSetGeoTransform(ds, gt);
    OGRSpatialReferenceH srs = Srs(3301);
    char* wkt = nullptr;
    OSRExportToWkt(srs, &wkt);
    GDALSetProjection(ds, wkt);
    CPLFree(wkt);
    OSRDestroySpatialReference(srs);
    GDALClose(ds);
}

class LumbraIntegration : public ::testing::Test {
protected:
    void SetUp() override
    {
        GDALAllRegister();
        ASSERT_TRUE(Lumbra().Ok()) << Lumbra().error;
        map = Lumbra().create(0);
        ASSERT_NE(map, nullptr);
        map->SetWindowSize(800, 600);
        layers = map->GetLayers();
        tools = map->GetGeometryTools();
        dir = fs::temp_directory_path() /
              ("lumbra-int-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        Lumbra().free(map);
        fs::remove_all(dir);
    }
    std::string Path(const std::string& name) { return (dir / name).string(); }

    GisMap* map = nullptr;
    CGisLayers* layers = nullptr;
    CGeoTools* tools = nullptr;
    fs::path dir;
};

}  // namespace

TEST_F(LumbraIntegration, ShapefileLayerAgreesWithOgr)
{
    std::string shp = Path("stands.shp");
    MakePointShapefile(shp, 25);
    ASSERT_EQ(layers->AddLayer(nullptr, shp.c_str(), -1, nullptr), 0);
    CGisLayer* layer = layers->GetLayer(0);
    EXPECT_STREQ(layer->GetLayerName(), "stands");
    EXPECT_EQ(layer->GetLayerType(), LAYER_VECTOR);
    EXPECT_EQ(layer->GetSourceKind(), SRC_SHAPE);
    EXPECT_EQ(layer->GetGeometryTypes() & FT_POINT, FT_POINT);
    EXPECT_EQ(layer->GetFeatureCount(), OgrCount(shp));
    EXPECT_EQ(layer->GetFeatureCount(), 25);
    EXPECT_EQ(layer->GetFieldCount(), 2);
    EXPECT_STREQ(layer->GetFieldName(0), "NIMI");
    EXPECT_EQ(layer->GetFieldType(1), 2);
    EXPECT_STREQ(layer->GetLabelExpression(), "NIMI");

    CGeoRect e;
    layer->GetLayerExtent(&e);
    EXPECT_NEAR(e[0], 540000, 1e-6);
    EXPECT_NEAR(e[2], 540240, 1e-6);
    EXPECT_NEAR(e[3], 6580000, 1e-6);
    EXPECT_NEAR(e[1], 6580028, 1e-6);
    // The first layer set the view to its extent.
    CGeoPoint c;
    map->GetCenter(&c);
    EXPECT_NEAR(c.x, 540120, 1e-6);

    int n = 0;
    double sum = 0;
    for (CFeature* f = layer->GetFirstFeature(); f; f = layer->GetNextFeature()) {
        ++n;
        ASSERT_NE(f->fields, nullptr);
        FieldList* attrs = layer->GetAttributes(f);
        ASSERT_EQ(attrs, f->fields);
        sum += attrs->GetDouble("ala");
        EXPECT_EQ(f->type, FT_POINT);
    }
    EXPECT_EQ(n, 25);
    EXPECT_NEAR(sum, 1.25 * (24 * 25 / 2), 1e-9);
}

TEST_F(LumbraIntegration, TemporaryLayerAddUpdateDeleteAndExport)
{
    ASSERT_EQ(layers->AddTempLayer("User-Draw", -1, nullptr), 0);
    CGisLayer* layer = layers->GetLayerByName("user-draw");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetSourceKind(), SRC_MEMORY);
    ASSERT_TRUE(layer->CreateField("NIMI", 4, 50, 0));
    ASSERT_TRUE(layer->CreateField("ALA", 2, 12, 2));
    EXPECT_STREQ(layer->GetLabelExpression(), "NIMI");

    CGeoPoint ring[] = {{540000, 6580000}, {540100, 6580000}, {540100, 6580100}, {540000, 6580100}};
    CFeature* area = tools->CreatePolygon(ring, 4);
    FieldList* list = layer->NewFieldList();
    list->SetValue("NIMI", "Kuusik");
    list->SetValue("ALA", "1.0");
    ASSERT_TRUE(layer->AddFeature(area, list, nullptr));
    const int id = area->id;
    CFeature* p = tools->CreatePoint(540500, 6580500);
    ASSERT_TRUE(layer->AddFeature(p, nullptr, nullptr));
    EXPECT_EQ(layer->GetFeatureCount(), 2);
    CGeoRect e;
    layer->GetLayerExtent(&e);
    EXPECT_EQ(e[0], 540000);
    EXPECT_EQ(e[2], 540500);
    EXPECT_EQ(e[1], 6580500);

    // Rewrite the area moved; its stored attributes come back with it.
    CFeature* moved = tools->CreateRectangle(541000, 6581000, 541200, 6581200);
    moved->id = id;
    ASSERT_TRUE(layer->UpdateFeature(moved, nullptr, nullptr, 1));
    ASSERT_NE(moved->fields, nullptr);
    EXPECT_STREQ(moved->fields->GetValue("NIMI"), "Kuusik");
    bool seen = false;
    for (CFeature* f = layer->GetFirstFeature(); f; f = layer->GetNextFeature()) {
        if (f->id != id)
            continue;
        seen = true;
        EXPECT_NEAR(f->bbox[0], 541000, 1e-6);
        EXPECT_NEAR(std::fabs(tools->GetArea(f)), 40000, 1e-6);
    }
    EXPECT_TRUE(seen);

    // The selection is kept in step with a delete.
    ASSERT_EQ(map->GetSelection()->SelectId(layer, id, 0), 1);
    EXPECT_TRUE(layer->DeleteFeature(map->GetSelection()->GetSelFeature(0)));
    EXPECT_EQ(map->GetSelection()->GetSelCount(), 0);
    EXPECT_EQ(layer->GetFeatureCount(), 1);

    std::string out = Path("export.shp");
    EXPECT_EQ(layer->ExportLayer(out.c_str()), 1);
    EXPECT_EQ(OgrCount(out), 1);

    EXPECT_TRUE(layer->DeleteAllFeatures());
    EXPECT_EQ(layer->GetFeatureCount(), 0);
    tools->FreeObject(area);
    tools->FreeObject(p);
    tools->FreeObject(moved);
}

TEST_F(LumbraIntegration, Wgs84PointWidensTheExtentInMapUnits)
{
    ASSERT_EQ(layers->AddTempLayer("GPS-Location", -1, nullptr), 0);
    CGisLayer* layer = layers->GetLayer(0);
    CFeature* p = tools->CreatePoint(24.7536, 59.4370);  // Tallinn
    CFeature* q = tools->CreatePoint(26.7290, 58.3780);  // Tartu
    ASSERT_TRUE(layer->AddFeature(p, nullptr, "EPSG:4326"));
    ASSERT_TRUE(layer->AddFeature(q, nullptr, "EPSG:4326"));
    EXPECT_DOUBLE_EQ(p->points[0].x, 24.7536);

    double xy[4] = {24.7536, 59.4370, 26.7290, 58.3780};
    ASSERT_TRUE(map->TransformCoords(xy, 2, map->GetProjection(), "EPSG:4326"));
    // The same transformation as OGR's.
    OGRSpatialReferenceH wgs = Srs(4326), est = Srs(3301);
    OGRCoordinateTransformationH t = OCTNewCoordinateTransformation(wgs, est);
    double x[2] = {24.7536, 26.7290}, y[2] = {59.4370, 58.3780};
    ASSERT_TRUE(OCTTransform(t, 2, x, y, nullptr));
    OCTDestroyCoordinateTransformation(t);
    OSRDestroySpatialReference(wgs);
    OSRDestroySpatialReference(est);
    EXPECT_NEAR(xy[0], x[0], 1e-3);
    EXPECT_NEAR(xy[1], y[0], 1e-3);

    CGeoRect e;
    layer->GetLayerExtent(&e);
    EXPECT_NEAR(e[0], x[0], 1e-3);
    EXPECT_NEAR(e[1], y[0], 1e-3);
    EXPECT_NEAR(e[2], x[1], 1e-3);
    EXPECT_NEAR(e[3], y[1], 1e-3);
    // Stored in map coordinates as well.
    CFeature* f = layer->GetFirstFeature();
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(f->points[0].x, x[0], 1e-3);
    tools->FreeObject(p);
    tools->FreeObject(q);
}

TEST_F(LumbraIntegration, RasterLayersThroughQuintrel)
{
    std::string tif = Path("ortho.tif");
    MakeGeoTiff(tif);
    ASSERT_EQ(layers->AddLayer(nullptr, tif.c_str(), -1, nullptr), 0);
    CGisLayer* layer = layers->GetLayer(0);
    EXPECT_EQ(layer->GetLayerType(), LAYER_RASTER);
    EXPECT_EQ(layer->IsReadOnly(), 1);
    EXPECT_EQ(layer->GetFeatureCount(), 0);
    CGeoRect e;
    layer->GetLayerExtent(&e);
    EXPECT_NEAR(e[0], 500000, 1e-6);
    EXPECT_NEAR(e[1], 6500500, 1e-6);
    EXPECT_NEAR(e[2], 501000, 1e-6);
    EXPECT_NEAR(e[3], 6500000, 1e-6);
    layer->SetEditable(1);
    EXPECT_EQ(layer->IsEditable(), 0);

    // A raster table naming the image, written on Windows.
    std::ofstream(Path("Kaart.TAB"))
        << "!table\r\n!version 300\r\n!charset WindowsLatin1\r\n\r\nDefinition Table\r\n"
           "  File \"ORTHO.tif\"\r\n  Type \"RASTER\"\r\n  RasterStyle 8 128\r\n";
    ASSERT_EQ(layers->AddLayer(nullptr, Path("kaart.tab").c_str(), -1, nullptr), 1);
    CGisLayer* table = layers->GetLayer(1);
    EXPECT_EQ(table->GetLayerType(), LAYER_RASTER);
    EXPECT_EQ(table->GetStyle()->image.transparency, 49);
    table->GetLayerExtent(&e);
    EXPECT_NEAR(e[2], 501000, 1e-6);

    ASSERT_EQ(layers->AddRasterLayer(tif.c_str(), "ortho", -1, nullptr), 0);
    EXPECT_STREQ(layers->GetLayer(0)->GetLayerName(), "ortho_2");
    EXPECT_EQ(layers->AddRasterLayer(Path("missing.tif").c_str(), "x", -1, nullptr), -1);
    EXPECT_EQ(layers->GetLayerCount(), 3);
}

TEST_F(LumbraIntegration, EditableShapefileKeepsWhatIsAdded)
{
    std::string shp = Path("work.shp");
    MakePointShapefile(shp, 3);
    ASSERT_EQ(layers->AddLayer(nullptr, shp.c_str(), -1, nullptr), 0);
    CGisLayer* layer = layers->GetLayer(0);
    layer->SetEditable(1);
    ASSERT_EQ(layer->IsEditable(), 1);
    EXPECT_EQ(map->GetEditLayer(), layer);
    CFeature* p = tools->CreatePoint(541000, 6581000);
    FieldList* list = layer->NewFieldList();
    list->SetValue("NIMI", "uus");
    ASSERT_TRUE(layer->AddFeature(p, list, nullptr));
    EXPECT_EQ(layer->GetFeatureCount(), 4);
    ASSERT_TRUE(layers->RemoveLayer(0));  // closes the source
    EXPECT_EQ(OgrCount(shp), 4);
    tools->FreeObject(p);
}

TEST_F(LumbraIntegration, ProjectionChangeReprojectsTheLayers)
{
    std::string shp = Path("stands.shp");
    MakePointShapefile(shp, 5);
    ASSERT_EQ(layers->AddLayer(nullptr, shp.c_str(), -1, nullptr), 0);
    EXPECT_TRUE(map->SetProjection("EPSG:4326"));
    CGeoRect e;
    layers->GetLayer(0)->GetLayerExtent(&e);
    EXPECT_GT(e[0], 21);
    EXPECT_LT(e[2], 29);
    EXPECT_GT(e[3], 57);
    EXPECT_LT(e[1], 60);
    CFeature* f = layers->GetLayer(0)->GetFirstFeature();
    ASSERT_NE(f, nullptr);
    EXPECT_LT(f->points[0].x, 180);
}
