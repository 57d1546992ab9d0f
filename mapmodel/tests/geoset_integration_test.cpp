// Geoset documents through libLumbra.so over the real vector and raster drivers: a hand-made
// text document naming GDAL-made files with Windows separators and another letter case, saved
// in the binary form and loaded again.
#include <cpl_conv.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Exports.h"
#include "Feature.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "GisMap.h"
#include "testing/ModuleLibrary.h"
#include "LayerStyle.h"
#include "SourceKinds.h"

namespace fs = std::filesystem;

namespace {

OGRSpatialReferenceH Lest97()
{
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 3301);
    OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

void MakePoints(const std::string& path, int count)
{
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("ESRI Shapefile"), path.c_str(), 0, 0, 0,
                                 GDT_Unknown, nullptr);
    ASSERT_NE(ds, nullptr);
    OGRSpatialReferenceH srs = Lest97();
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "stands", srs, wkbPoint, nullptr);
    OSRDestroySpatialReference(srs);
    // The document's label field NIMI is not the first: a layer that fell back to its first
    // field's name would label with the ids.
    const std::pair<const char*, OGRFieldType> fields[] = {
        {"ID", OFTInteger}, {"KVARTAL", OFTString}, {"NIMI", OFTString}};
    for (const auto& [fieldName, type] : fields) {
        OGRFieldDefnH d = OGR_Fld_Create(fieldName, type);
        OGR_L_CreateField(layer, d, TRUE);
        OGR_Fld_Destroy(d);
    }
    for (int i = 0; i < count; ++i) {
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetFieldInteger(f, 0, 100 + i);
        OGR_F_SetFieldString(f, 1, "KV1");
        OGR_F_SetFieldString(f, 2, ("p" + std::to_string(i)).c_str());
        OGRGeometryH g = OGR_G_CreateGeometry(wkbPoint);
        OGR_G_SetPoint_2D(g, 0, 500000 + 10 * i, 6500000 + 5 * i);
        OGR_F_SetGeometryDirectly(f, g);
        EXPECT_EQ(OGR_L_CreateFeature(layer, f), OGRERR_NONE);
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
}

void MakeGeoTiff(const std::string& path)
{
    GDALDatasetH ds =
        GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 100, 50, 3, GDT_Byte, nullptr);
    ASSERT_NE(ds, nullptr);
    double gt[6] = {500000, 10, 0, 6500500, 0, -10};
    GDALSetGeoTransform(ds, gt);
    OGRSpatialReferenceH srs = Lest97();
    char* wkt = nullptr;
    OSRExportToWkt(srs, &wkt);
    GDALSetProjection(ds, wkt);
    CPLFree(wkt);
    OSRDestroySpatialReference(srs);
    GDALClose(ds);
}

// The label texts the layer's features carry, in the source's order.
std::vector<std::string> LabelsOf(CGisLayer* layer)
{
    std::vector<std::string> labels;
    for (CFeature* f = layer->GetFirstFeature(); f; f = layer->GetNextFeature())
        labels.push_back(f->label ? f->label : "(none)");
    return labels;
}

std::vector<std::string> PointNames(int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back("p" + std::to_string(i));
    return names;
}

}  // namespace

TEST(GeosetIntegration, TextDocumentOverRealFilesSavedBinaryAndLoadedAgain)
{
    GDALAllRegister();
    ASSERT_TRUE(Lumbra().Ok()) << Lumbra().error;
    const fs::path dir =
        fs::temp_directory_path() / ("lumbra-geoset-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "maps" / "Data");
    MakePoints((dir / "maps" / "Data" / "stands.shp").string(), 12);
    MakeGeoTiff((dir / "maps" / "ortho.tif").string());
    const std::string doc = (dir / "maps" / "forest.gst").string();
    std::ofstream(doc, std::ios::binary)
        << "!GEOSET\r\n!VERSION 500\r\nbegin_metadata\r\n"
           "\"\\GEOSET\\PROJECTION\" = \"EPSG:3301\"\r\n"
           "\"\\GEOSET\\CENTER_USER\" = \"500500.000000,6500250.000000\"\r\n"
           "\"\\GEOSET\\ZOOMLEVEL\" = \"1200,5\"\r\n"
           "\"\\TABLE\\1\\FILE\" = \"DATA\\Stands.SHP\"\r\n"
           "\"\\TABLE\\1\\DESCRIPTION\" = \"Eraldised\"\r\n"
           "\"\\TABLE\\1\\ISVISIBLE\" = \"TRUE\"\r\n"
           "\"\\TABLE\\1\\DISPLAY\\SYMBOL\\Code\" = \"35\"\r\n"
           "\"\\TABLE\\1\\DISPLAY\\SYMBOL\\Color\" = \"16711680\"\r\n"
           "\"\\TABLE\\1\\LABEL\\FIELD\" = \"NIMI\"\r\n"
           "\"\\TABLE\\2\\FILE\" = \"Ortho.tif\"\r\n"
           "\"\\TABLE\\2\\RASTER\\Alpha\" = \"30\"\r\n"
           "end_metadata\r\n";

    GisMap* map = Lumbra().create(0);
    ASSERT_NE(map, nullptr);
    map->SetWindowSize(800, 600);
    ASSERT_EQ(map->OpenGeoset(doc.c_str()), 1);
    CGisLayers* layers = map->GetLayers();
    ASSERT_EQ(layers->GetLayerCount(), 2);
    CGisLayer* stands = layers->GetLayer(0);
    EXPECT_STREQ(stands->GetLayerName(), "Eraldised");
    EXPECT_EQ(stands->GetLayerType(), LAYER_VECTOR);
    EXPECT_EQ(stands->GetFeatureCount(), 12);
    EXPECT_STREQ(stands->GetLabelExpression(), "NIMI");
    EXPECT_EQ(LabelsOf(stands), PointNames(12));
    EXPECT_EQ(stands->GetStyle()->symbol.code, 35);
    EXPECT_EQ(stands->GetStyle()->symbol.colour, 0x0000FFu);
    CGisLayer* ortho = layers->GetLayer(1);
    EXPECT_EQ(ortho->GetLayerType(), LAYER_RASTER);
    EXPECT_EQ(ortho->IsVisible(), 0);
    EXPECT_EQ(ortho->GetStyle()->image.transparency, 30);
    EXPECT_NEAR(map->GetExtentWidth(), 1200.5, 1e-6);

    const std::string binary = (dir / "maps" / "copy.bgs").string();
    ASSERT_EQ(map->SaveGeoset(binary.c_str()), 1);
    Lumbra().free(map);

    map = Lumbra().create(0);
    map->SetWindowSize(800, 600);
    ASSERT_EQ(map->OpenGeoset(binary.c_str()), 1);
    layers = map->GetLayers();
    ASSERT_EQ(layers->GetLayerCount(), 2);
    EXPECT_STREQ(layers->GetLayer(0)->GetLayerName(), "Eraldised");
    EXPECT_EQ(layers->GetLayer(0)->GetFeatureCount(), 12);
    EXPECT_EQ(layers->GetLayer(0)->GetStyle()->symbol.code, 35);
    EXPECT_STREQ(layers->GetLayer(0)->GetLabelExpression(), "NIMI");
    EXPECT_EQ(layers->GetLayer(1)->GetStyle()->image.transparency, 30);
    EXPECT_STREQ(map->GetProjection(), "EPSG:3301");
    EXPECT_NEAR(map->GetExtentWidth(), 1200.5, 1e-6);
    Lumbra().free(map);

    // Loaded without opening: the layer opens on first use and keeps the document's label
    // expression rather than taking its first field's name.
    map = Lumbra().create(0);
    map->SetWindowSize(800, 600);
    ASSERT_EQ(map->LoadGeoset(doc.c_str(), 1), 1);
    layers = map->GetLayers();
    ASSERT_EQ(layers->GetLayerCount(), 2);
    EXPECT_EQ(layers->GetLayer(0)->GetFeatureCount(), 12);
    EXPECT_STREQ(layers->GetLayer(0)->GetLabelExpression(), "NIMI");
    EXPECT_EQ(LabelsOf(layers->GetLayer(0)), PointNames(12));
    // Saved again, the document keeps its label field.
    const std::string again = (dir / "maps" / "again.gst").string();
    ASSERT_EQ(map->SaveGeoset(again.c_str()), 1);
    std::ifstream in(again, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"\\TABLE\\1\\LABEL\\FIELD\" = \"NIMI\""), std::string::npos) << text;
    Lumbra().free(map);
    fs::remove_all(dir);
}
