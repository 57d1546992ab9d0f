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
#include <sstream>
#include <iterator>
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

namespace {

// A point shapefile in L-EST97 whose first point lies at (bad, bad), then three points about
// (540000, 6580000), as a program that writes what it is given leaves it: the bounds in the
// header start from the first point, so that they are not finite either. GDAL refuses to
// write such a point: it is written at a mark and the file's numbers are then set by hand.
void MakeShapefileWithPoint(const std::string& path, double bad)
{
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("ESRI Shapefile"), path.c_str(), 0, 0, 0,
                                 GDT_Unknown, nullptr);
    ASSERT_NE(ds, nullptr);
    OGRSpatialReferenceH srs = Srs(3301);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "points", srs, wkbPoint, nullptr);
    OSRDestroySpatialReference(srs);
    const double mark = 123456.75;
    const double xy[][2] = {{mark, mark}, {540000, 6580000}, {540300, 6580100}, {540600, 6580200}};
    for (const auto& p : xy) {
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGRGeometryH g = OGR_G_CreateGeometry(wkbPoint);
        OGR_G_SetPoint_2D(g, 0, p[0], p[1]);
        OGR_F_SetGeometryDirectly(f, g);
        ASSERT_EQ(OGR_L_CreateFeature(layer, f), OGRERR_NONE);
        OGR_F_Destroy(f);
    }
    GDALClose(ds);

    // The bounds (min x, min y, max x, max y at byte 36 of the header that the .shp and the
    // .shx share) as they start from the first point: a NaN stays in all four, an infinity in
    // the maxima. The first record's x and y follow its 8-byte header and its shape type.
    const bool nan = std::isnan(bad);
    const std::pair<size_t, double> shpValues[] = {{36, nan ? bad : 540000},
                                                   {44, nan ? bad : 6580000},
                                                   {52, bad},
                                                   {60, bad},
                                                   {112, bad},
                                                   {120, bad}};
    const std::string shx = path.substr(0, path.size() - 4) + ".shx";
    for (const std::string& file : {path, shx}) {
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        ASSERT_GE(bytes.size(), 100u);
        for (const auto& [at, value] : shpValues) {
            if (file == shx && at >= 100)
                continue;
            if (at == 112) {
                double x;
                std::memcpy(&x, &bytes[at], sizeof x);
                ASSERT_EQ(x, mark);
            }
            std::memcpy(&bytes[at], &value, sizeof value);
        }
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good());
    }
}

bool FiniteRect(const CGeoRect& r)
{
    return std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]) && std::isfinite(r[3]);
}

}  // namespace

// A shapefile with a point that is not a number or infinite, opened as the first layer (which
// zooms to it) and zoomed to as another: the view stays where it was, finite, and so do the
// later zooms; a save after it holds only finite numbers and reads back.
TEST_F(LumbraIntegration, NonFinitePointsNeverReachTheViewOrTheDocument)
{
    struct Row {
        const char* what;
        double bad;
    } rows[] = {{"not a number", std::nan("")}, {"infinite", HUGE_VAL}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        layers->RemoveAllLayers();
        map->SetView(2000, 541000, 6581000);
        const std::string shp =
            Path(std::string(row.bad != row.bad ? "points1" : "points2") + ".shp");
        MakeShapefileWithPoint(shp, row.bad);
        ASSERT_EQ(layers->AddLayer(nullptr, shp.c_str(), -1, nullptr), 0);
        CGeoRect view;
        map->GetViewExtent(&view);
        ASSERT_TRUE(FiniteRect(view));
        CGeoRect e;
        layers->GetLayer(0)->GetLayerExtent(&e);
        map->SetViewExtent(e[0], e[1], e[2], e[3]);  // the layer panel's zoom to the layer
        map->GetViewExtent(&view);
        EXPECT_TRUE(FiniteRect(view));
        map->ZoomToAll();
        map->SetViewWidth(map->GetViewWidth() * 2);  // zooming out
        map->GetViewExtent(&view);
        EXPECT_TRUE(FiniteRect(view));
        EXPECT_GT(map->GetExtentWidth(), 0.0);

        const std::string doc = Path("after.gst");
        ASSERT_EQ(map->SaveGeoset(doc.c_str()), 1);
        std::ifstream in(doc, std::ios::binary);
        std::string line;
        // Every word of the document that reads as a number is finite ("nan" and "inf" read as
        // numbers too); names and paths are left alone. Values stand in quotes.
        int numbers = 0;
        while (std::getline(in, line)) {
            for (char& c : line) {
                if (c == '=' || c == ',' || c == '\t' || c == '\r' || c == '"')
                    c = ' ';
            }
            std::istringstream words(line);
            std::string word;
            while (words >> word) {
                char* end = nullptr;
                const double value = std::strtod(word.c_str(), &end);
                if (end != word.c_str() && *end == '\0') {
                    ++numbers;
                    EXPECT_TRUE(std::isfinite(value)) << line;
                }
            }
        }
        EXPECT_GE(numbers, 8) << "the centre, extent, zoom and the layer's values are numbers";
        const std::string binary = Path("after.bgs");
        ASSERT_EQ(map->SaveGeoset(binary.c_str()), 1);
        std::ifstream bin(binary, std::ios::binary);
        char header[348];
        ASSERT_TRUE(bin.read(header, sizeof header));
        for (int at = 264; at < 336; at += 8) {  // CENTER, CENTER_USER, MBR, ZOOMLEVEL
            double d;
            std::memcpy(&d, header + at, sizeof d);
            EXPECT_TRUE(std::isfinite(d)) << "header byte " << at;
        }
        GisMap* again = Lumbra().create(0);
        again->SetWindowSize(800, 600);
        EXPECT_EQ(again->OpenGeoset(doc.c_str()), 1);
        EXPECT_EQ(again->GetLayers()->GetLayerCount(), 1);
        Lumbra().free(again);
    }
}

namespace {

// A line shapefile "track" with a text field ID and, unless it is to be empty, one line of two
// equal points at (x, y); with its spatial index built by GDAL or without one.
void MakeTrackShapefile(const std::string& path, bool empty, double x, double y, bool indexed)
{
    GDALDriverH driver = GDALGetDriverByName("ESRI Shapefile");
    GDALDatasetH ds = GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(ds, nullptr);
    OGRSpatialReferenceH srs = Srs(3301);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "track", srs, wkbLineString, nullptr);
    OSRDestroySpatialReference(srs);
    OGRFieldDefnH id = OGR_Fld_Create("ID", OFTString);
    OGR_Fld_SetWidth(id, 50);
    OGR_L_CreateField(layer, id, TRUE);
    OGR_Fld_Destroy(id);
    if (!empty) {
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetFieldString(f, 0, "1");
        OGRGeometryH line = OGR_G_CreateGeometry(wkbLineString);
        OGR_G_AddPoint_2D(line, x, y);
        OGR_G_AddPoint_2D(line, x, y);
        OGR_F_SetGeometryDirectly(f, line);
        ASSERT_EQ(OGR_L_CreateFeature(layer, f), OGRERR_NONE);
        OGR_F_Destroy(f);
    }
    if (indexed)
        GDALDatasetReleaseResultSet(
            ds, GDALDatasetExecuteSQL(ds, "CREATE SPATIAL INDEX ON track", nullptr, nullptr));
    GDALClose(ds);
    const std::string qix = path.substr(0, path.size() - 4) + ".qix";
    ASSERT_EQ(fs::exists(qix), indexed);
}

}  // namespace

// A layer's file emptied while the layer is out of the map (the GPS track cleared: its layer
// removed, an empty set written over its files, a layer of the same file added) widens the map's
// extent and zoom-out limit no more, whether the file had a spatial index or not; a removed
// layer whose file is not opened again keeps what it held.
TEST_F(LumbraIntegration, AFileEmptiedWhileItsLayerWasRemovedWidensTheLimitNoMore)
{
    const struct {
        const char* what;
        bool indexed;
        bool addedAgain;  // a layer of the emptied file added after the removal
        double limit;     // twice the data's width, or twice the far segment's reach
    } rows[] = {
        {"indexed, emptied and added again", true, true, 80},
        {"not indexed, emptied and added again", false, true, 80},
        {"not indexed, removed only", false, false, 2 * 12000},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.what);
        layers->RemoveAllLayers();
        const std::string sub = "t" + std::to_string(i);
        fs::create_directories(dir / sub);
        const std::string data = Path(sub + "/data.shp"), track = Path(sub + "/track.shp");
        MakePointShapefile(data, 5);  // 540000 .. 540040
        MakeTrackShapefile(track, false, 552000, 6580014, row.indexed);
        ASSERT_EQ(layers->AddLayer(nullptr, data.c_str(), -1, nullptr), 0);
        ASSERT_EQ(layers->AddLayer("GPS-Track", track.c_str(), 0, nullptr), 0);
        map->SetView(1e7, 540020, 6580014);
        ASSERT_DOUBLE_EQ(map->GetExtentWidth(), 2 * 12000);
        ASSERT_TRUE(layers->RemoveLayerByName("GPS-Track"));
        if (row.addedAgain) {
            for (const char* ending : {".shp", ".shx", ".dbf", ".prj", ".qix"})
                fs::remove(Path(sub + "/track" + ending));
            MakeTrackShapefile(track, true, 0, 0, false);
            ASSERT_EQ(OgrCount(track), 0);
            ASSERT_GE(layers->AddLayer("GPS-Track", track.c_str(), 0, nullptr), 0);
            EXPECT_EQ(layers->GetLayerByName("GPS-Track")->GetFeatureCount(), 0);
        }
        // Zoomed in, then far out: a view wider than the limit would keep its width.
        map->SetView(10, 540020, 6580014);
        map->SetView(1e7, 540020, 6580014);
        EXPECT_DOUBLE_EQ(map->GetExtentWidth(), row.limit);
    }
}
