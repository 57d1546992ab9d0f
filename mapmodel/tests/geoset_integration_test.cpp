// Geoset documents through libLumbra.so over the real vector and raster drivers: a hand-made
// text document naming GDAL-made files with Windows separators and another letter case, saved
// in the binary form and loaded again.
#include <cpl_conv.h>
#include <gdal.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Exports.h"
#include "Feature.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "GisMap.h"
#include "testing/ChildRun.h"
#include "testing/ModuleLibrary.h"
#include "LayerStyle.h"
#include "RenderEngine.h"
#include "SourceKinds.h"

namespace fs = std::filesystem;

namespace {

// The time a child run over hundreds of layers is given: far beyond what its work takes, also
// in the sanitizer build on a busy machine (over two minutes there at a load of 40), so that
// only a child that hangs is ended.
constexpr unsigned kManyLayersChildSeconds = 600;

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

namespace {

// One key line of the text form as the writer lays it out.
std::string KeyLine(const std::string& key, const std::string& value)
{
    return "\"" + key + "\" = \"" + value + "\"\n";
}

// The lines of one table in the writer's order, every key holding a value other than its
// reset one (the font style 3 and italic 2 the map reads as plain, a symbol size written apart
// from the one read, a white font background), every group present. The zoom range is 0.5 to
// 12.25 kilometres, in kilometres or in metres.
std::string FullTable(int number, const std::string& file, const std::string& name, bool metres)
{
    const std::string t = "\\TABLE\\" + std::to_string(number);
    const std::pair<const char*, const char*> lines[] = {
        {"", ""},
        {"\\FILE", file.c_str()},
        {"\\DESCRIPTION", name.c_str()},
        {"\\ISVISIBLE", "TRUE"},
        {"\\AUTOLABEL", "TRUE"},
        {"\\DRAWLABELSAFTER", "TRUE"},
        {"\\SHOWLINEDIRECTION", "TRUE"},
        {"\\SHOWNODES", "TRUE"},
        {"\\SHOWCENTROIDS", "TRUE"},
        {"\\EDITABLE", "TRUE"},
        {"\\SELECTABLE", "TRUE"},
        {"\\REGISTERINGEOODICT", "TRUE"},
        {"\\ZOOM", ""},
        {"\\ZOOM\\MIN", metres ? "500.000000" : "0.500000"},
        {"\\ZOOM\\MAX", metres ? "12250.000000" : "12.250000"},
        {"\\ZOOM\\UNIT", "3"},
        {"\\RASTER", ""},
        {"\\RASTER\\Transparent", "TRUE"},
        {"\\RASTER\\TransparentColor", "65280"},
        {"\\RASTER\\Alpha", "25"},
        {"\\RASTER\\Brightness", "10"},
        {"\\RASTER\\Contrast", "20"},
        {"\\RASTER\\Grayscale", "TRUE"},
        {"\\DISPLAY", ""},
        {"\\DISPLAY\\BRUSH", ""},
        {"\\DISPLAY\\BRUSH\\Pattern", "7"},
        {"\\DISPLAY\\BRUSH\\Forecolor", "255"},
        {"\\DISPLAY\\BRUSH\\Backcolor", "12632256"},
        {"\\DISPLAY\\BRUSH\\Transparent", "TRUE"},
        {"\\DISPLAY\\BRUSH\\Alpha", "40"},
        {"\\DISPLAY\\PEN", ""},
        {"\\DISPLAY\\PEN\\LineWidth", "3"},
        {"\\DISPLAY\\PEN\\LineStyle", "2"},
        {"\\DISPLAY\\PEN\\Pattern", "4"},
        {"\\DISPLAY\\PEN\\Color", "16711680"},
        {"\\DISPLAY\\LINEPEN", ""},
        {"\\DISPLAY\\LINEPEN\\LineWidth", "5"},
        {"\\DISPLAY\\LINEPEN\\LineStyle", "6"},
        {"\\DISPLAY\\LINEPEN\\Pattern", "3"},
        {"\\DISPLAY\\LINEPEN\\Color", "8421504"},
        {"\\DISPLAY\\FONT", ""},
        {"\\DISPLAY\\FONT\\Style", "3"},
        {"\\DISPLAY\\FONT\\ExtStyle", "2"},
        {"\\DISPLAY\\FONT\\Description", "Arial Narrow"},
        {"\\DISPLAY\\FONT\\Size", "14"},
        {"\\DISPLAY\\FONT\\Forecolor", "4210752"},
        {"\\DISPLAY\\FONT\\Backcolor", "16777215"},
        {"\\DISPLAY\\FONT\\Opaque", "TRUE"},
        {"\\DISPLAY\\SYMBOL", ""},
        {"\\DISPLAY\\SYMBOL\\Type", "2"},
        {"\\DISPLAY\\SYMBOL\\Code", "41"},
        {"\\DISPLAY\\SYMBOL\\Color", "16744448"},
        {"\\DISPLAY\\SYMBOL\\Pointsize", "18"},
        {"\\DISPLAY\\SYMBOL\\Font", ""},
        {"\\DISPLAY\\SYMBOL\\Font\\Style", "1"},
        {"\\DISPLAY\\SYMBOL\\Font\\ExtStyle", "1"},
        {"\\DISPLAY\\SYMBOL\\Font\\Description", "Tarnavel Symbols"},
        {"\\DISPLAY\\SYMBOL\\Font\\Size", "16"},
        {"\\DISPLAY\\SYMBOL\\Font\\Forecolor", "65535"},
        {"\\DISPLAY\\SYMBOL\\Font\\Backcolor", "16777215"},
        {"\\DISPLAY\\SYMBOL\\Font\\Opaque", "TRUE"},
        {"\\DISPLAY\\SYMBOL\\Font\\Rotation", "45"},
        {"\\LABEL\\ZOOM", ""},
        {"\\LABEL\\ZOOM\\MIN", "100.50000"},
        {"\\LABEL\\ZOOM\\MAX", "5000.25000"},
        {"\\LABEL\\FONT", ""},
        {"\\LABEL\\FONT\\Style", "1"},
        {"\\LABEL\\FONT\\ExtStyle", "1"},
        {"\\LABEL\\FONT\\Description", "DejaVu Sans"},
        {"\\LABEL\\FONT\\Size", "12"},
        {"\\LABEL\\FONT\\Forecolor", "128"},
        {"\\LABEL\\FONT\\Backcolor", "16776960"},
        {"\\LABEL\\FONT\\Opaque", "TRUE"},
        {"\\LABEL\\DUPLICATE", "TRUE"},
        {"\\LABEL\\ALONG", "2"},
        {"\\LABEL\\OVERLAP", "TRUE"},
        {"\\LABEL\\PARTIALOBJECTS", "TRUE"},
        {"\\LABEL\\LINETYPE", "1"},
        {"\\LABEL\\OFFSET", "4"},
        {"\\LABEL\\POSITION", "5"},
        {"\\LABEL\\FIELD", "NIMI"},
    };
    std::string out;
    for (const auto& [key, value] : lines)
        out += KeyLine(t + key, value);
    return out;
}

// The layers of the full documents below: a vector layer and an image.
using TableFiles = std::vector<std::pair<std::string, std::string>>;  // file, name
const TableFiles kTwoLayers = {{"stands.shp", "Eraldised"}, {"ortho.tif", "Ortofoto"}};

// A text document whose every key holds a value other than its default, in the writer's own
// layout. Its extent (MBR) is the two layers' own, which a save after they opened writes. Its
// zoom ranges are in kilometres (MAPUNIT 1), or in metres (MAPUNIT 7) as a save writes them.
std::string FullTextDocument(const TableFiles& tables = kTwoLayers, int version = 500,
                             bool metres = false)
{
    std::string text = "!GEOSET\n!VERSION " + std::to_string(version) + "\nbegin_metadata\n" +
                       KeyLine("\\GEOSET", "") + KeyLine("\\GEOSET\\PROJECTION", "EPSG:3301") +
                       KeyLine("\\GEOSET\\CENTER", "500123.500000,6500321.250000") +
                       KeyLine("\\GEOSET\\CENTER_USER", "500050.500000,6500020.250000") +
                       KeyLine("\\GEOSET\\MBR", "") +
                       KeyLine("\\GEOSET\\MBR\\LOWERLEFT", "500000.000000,6500000.000000") +
                       KeyLine("\\GEOSET\\MBR\\UPPERRIGHT", "501000.000000,6500500.000000") +
                       KeyLine("\\GEOSET\\ZOOMLEVEL", "200.000000") +
                       KeyLine("\\GEOSET\\AUTOLAYER", "TRUE") +
                       KeyLine("\\GEOSET\\MAPUNIT", metres ? "7" : "1") +
                       KeyLine("\\GEOSET\\ROTATION", "15") + KeyLine("\\TABLE", "");
    for (size_t i = 0; i < tables.size(); ++i)
        text += FullTable(static_cast<int>(i + 1), tables[i].first, tables[i].second, metres);
    return text + "end_metadata\n";
}

void PutI32(std::string& b, size_t at, int32_t v)
{
    std::memcpy(&b[at], &v, sizeof v);
}

void PutF64(std::string& b, size_t at, double v)
{
    std::memcpy(&b[at], &v, sizeof v);
}

void PutText(std::string& b, size_t at, const std::string& text)
{
    std::memcpy(&b[at], text.data(), text.size());
}

// A binary document of the same two layers, every field of the header and of both records
// (the reserved words too) other than its reset value: each whole number its offset / 4 + 2,
// the switches 1, the group flags 1 (or, without groups, 0: the values of the groups are then
// not used by the map, and the binary form keeps them all the same).
std::string FullBinaryDocument(bool groups = true, const TableFiles& files = kTwoLayers,
                               bool metres = false)
{
    const int count = static_cast<int>(files.size());
    std::string b(348 + count * 712, '\0');
    PutI32(b, 0, 1);
    PutI32(b, 4, count);
    PutText(b, 8, "EPSG:3301");
    const double header[] = {500123.5, 6500321.25, 500050.5, 6500020.25, 500000,
                             6500000,  501000,     6500500,  200};
    for (size_t i = 0; i < std::size(header); ++i)
        PutF64(b, 264 + 8 * i, header[i]);
    PutI32(b, 336, 1);               // AUTOLAYER
    PutI32(b, 340, metres ? 7 : 1);  // MAPUNIT: metres or kilometres
    PutI32(b, 344, 15);              // ROTATION
    const int ones[] = {8,  12, 16, 20,  24,  28,  32,  36,  40,  44,  48,  52,  56,
                        60, 64, 68, 104, 164, 168, 188, 228, 256, 260, 268, 272, 304};
    for (int r = 0; r < count; ++r) {
        const size_t at = 348 + 712 * r;
        for (int off = 0; off < 312; off += 4)
            PutI32(b, at + off, off / 4 + 2);
        for (int off : ones)
            PutI32(b, at + off, off <= 32 || off == 304 ? (groups ? 1 : 0) : 1);
        PutF64(b, at + 72, metres ? 500 : 0.5);  // ZOOM
        PutF64(b, at + 80, metres ? 12250 : 12.25);
        PutF64(b, at + 288, 100.5);  // LABEL\ZOOM
        PutF64(b, at + 296, 5000.25);
        PutText(b, at + 312, files[r].first);
        PutText(b, at + 462, files[r].second);
        PutText(b, at + 512, "NIMI");
        PutText(b, at + 562, "DejaVu Sans");
        PutText(b, at + 612, "Arial Narrow");
        PutText(b, at + 662, "Tarnavel Symbols");
    }
    return b;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// A document loaded and saved again with nothing changed gives back every key and every value
// as it was, in the text and the binary form, loaded as the program loads it (without
// opening) and opened: also the values the map does not use (the font backgrounds, line
// styles, label and symbol font styles, the reserved words, the document's rotation and
// extent), the ones it reads in a form of its own and the zoom ranges in metres.
TEST(GeosetIntegration, ALoadAndASaveWithNothingChangedGiveTheDocumentBack)
{
    GDALAllRegister();
    ASSERT_TRUE(Lumbra().Ok()) << Lumbra().error;
    const fs::path dir =
        fs::temp_directory_path() / ("lumbra-geoset-keep-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    MakePoints((dir / "stands.shp").string(), 12);
    MakeGeoTiff((dir / "ortho.tif").string());
    struct Row {
        const char* what;
        const char* name;
        std::string content;
        int deferOpen;
    } rows[] = {
        {"text, loaded without opening", "full.gst", FullTextDocument(kTwoLayers, 500, true), 1},
        {"text, opened", "full.gst", FullTextDocument(kTwoLayers, 500, true), 0},
        {"binary, loaded without opening", "full.bgs", FullBinaryDocument(true, kTwoLayers, true),
         1},
        {"binary, opened", "full.bgs", FullBinaryDocument(true, kTwoLayers, true), 0},
        {"binary without groups, loaded without opening", "full.bgs",
         FullBinaryDocument(false, kTwoLayers, true), 1},
        {"binary without groups, opened", "full.bgs", FullBinaryDocument(false, kTwoLayers, true),
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string doc = (dir / row.name).string();
        std::ofstream(doc, std::ios::binary) << row.content;
        GisMap* map = Lumbra().create(0);
        ASSERT_NE(map, nullptr);
        map->SetWindowSize(800, 600);
        ASSERT_EQ(map->LoadGeoset(doc.c_str(), row.deferOpen), 1);
        ASSERT_EQ(map->GetLayers()->GetLayerCount(), 2);
        ASSERT_EQ(map->SaveGeoset(nullptr), 1);
        Lumbra().free(map);
        const std::string saved = ReadAll(doc);
        EXPECT_EQ(saved.size(), row.content.size());
        if (std::string(row.name).ends_with(".gst")) {
            // The lines that differ, as read and as saved.
            std::istringstream was(row.content), is(saved);
            std::string a, b, differing;
            while (std::getline(was, a) && std::getline(is, b))
                if (a != b)
                    differing += "\n  " + a + "  became  " + b;
            EXPECT_EQ(differing, "");
        } else {
            // The header's and the records' byte offsets that differ.
            std::string differing;
            for (size_t i = 0; i < std::min(saved.size(), row.content.size()); ++i)
                if (saved[i] != row.content[i])
                    differing += i < 348 ? " header " + std::to_string(i)
                                         : " record " + std::to_string((i - 348) % 712);
            EXPECT_EQ(differing, "");
        }
    }
    fs::remove_all(dir);
}

// What the operator changed is saved and the rest comes back as read: a new text colour and
// hatch and a zoom range in metres change their groups only, the font's background and the
// zoom unit that the map does not use stay, and so do the image layer's settings but for its
// visibility. The document read in kilometres is written in metres (MAPUNIT 7): both layers'
// zoom ranges are in metres, the unchanged one as the same 0.5 to 12.25 km.
TEST(GeosetIntegration, EditsAreSavedAndWhatNobodyChangedStays)
{
    GDALAllRegister();
    ASSERT_TRUE(Lumbra().Ok()) << Lumbra().error;
    const fs::path dir =
        fs::temp_directory_path() / ("lumbra-geoset-edit-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    MakePoints((dir / "stands.shp").string(), 12);
    MakeGeoTiff((dir / "ortho.tif").string());
    const std::string doc = (dir / "full.gst").string();
    const std::string original = FullTextDocument();
    std::ofstream(doc, std::ios::binary) << original;

    GisMap* map = Lumbra().create(0);
    map->SetWindowSize(800, 600);
    ASSERT_EQ(map->LoadGeoset(doc.c_str(), 1), 1);
    CGisLayer* stands = map->GetLayers()->GetLayer(0);
    stands->GetStyle()->text.colour = 0x123456;
    stands->GetStyle()->area.hatch = 2;
    stands->SetZoomRange(1000, 2000);
    map->GetLayers()->GetLayer(1)->SetVisible(0);
    ASSERT_EQ(map->SaveGeoset(nullptr), 1);
    Lumbra().free(map);

    // Every line that changed, and how.
    std::istringstream was(original), is(ReadAll(doc));
    std::string a, b;
    std::vector<std::string> changed;
    while (std::getline(was, a) && std::getline(is, b))
        if (a != b)
            changed.push_back(b);
    EXPECT_FALSE(std::getline(is, b)) << "more lines than were read";
    const std::vector<std::string> expected = {
        KeyLine("\\GEOSET\\MAPUNIT", "7"),
        KeyLine("\\TABLE\\1\\ZOOM\\MIN", "1000.000000"),
        KeyLine("\\TABLE\\1\\ZOOM\\MAX", "2000.000000"),
        KeyLine("\\TABLE\\1\\DISPLAY\\BRUSH\\Pattern", "2"),
        KeyLine("\\TABLE\\1\\DISPLAY\\FONT\\Style", "0"),
        KeyLine("\\TABLE\\1\\DISPLAY\\FONT\\ExtStyle", "0"),
        KeyLine("\\TABLE\\1\\DISPLAY\\FONT\\Forecolor", "5649426"),  // 0x563412
        KeyLine("\\TABLE\\2\\ISVISIBLE", "FALSE"),
        KeyLine("\\TABLE\\2\\ZOOM\\MIN", "500.000000"),
        KeyLine("\\TABLE\\2\\ZOOM\\MAX", "12250.000000"),
    };
    std::vector<std::string> expectedLines;
    for (const std::string& line : expected)
        expectedLines.push_back(line.substr(0, line.size() - 1));
    EXPECT_EQ(changed, expectedLines);

    // Read again, the edits hold.
    map = Lumbra().create(0);
    map->SetWindowSize(800, 600);
    ASSERT_EQ(map->LoadGeoset(doc.c_str(), 1), 1);
    stands = map->GetLayers()->GetLayer(0);
    EXPECT_DOUBLE_EQ(stands->GetZoomMin(), 1000);
    EXPECT_DOUBLE_EQ(stands->GetZoomMax(), 2000);
    EXPECT_EQ(stands->GetStyle()->text.colour, 0x123456u);
    EXPECT_EQ(stands->GetStyle()->area.hatch, 2);
    Lumbra().free(map);
    fs::remove_all(dir);
}

namespace {

// Moves the files of a shapefile (its .shp, .shx, .dbf, .prj) from one folder to another.
void MoveShapefile(const fs::path& from, const fs::path& to, const std::string& stem)
{
    fs::create_directories(to);
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj"})
        if (fs::exists(from / (stem + ext)))
            fs::rename(from / (stem + ext), to / (stem + ext));
}

std::vector<std::string> LayerNames(GisMap* map)
{
    std::vector<std::string> names;
    for (int i = 0; i < map->GetLayers()->GetLayerCount(); ++i)
        names.push_back(map->GetLayers()->GetLayer(i)->GetLayerName());
    return names;
}

std::vector<std::string> UnopenedFiles(GisMap* map)
{
    std::vector<std::string> files;
    for (int i = 0; map->GetUnopenedLayerFile(i); ++i)
        files.push_back(map->GetUnopenedLayerFile(i));
    return files;
}

const TableFiles kThreeLayers = {
    {"stands.shp", "Eraldised"}, {"gone.shp", "Kadunud"}, {"ortho.tif", "Ortofoto"}};

}  // namespace

// A layer whose files are missing at the load is not added, and its table is kept as read: a
// save with nothing changed gives the document back byte for byte, the table in its place
// between the two layers that opened, in the text and the binary form, loaded as the program
// loads it and opened. With the files back, the document opens with all three layers.
TEST(GeosetIntegration, ATableWhoseLayerFilesAreMissingIsSavedBackInItsPlace)
{
    GDALAllRegister();
    ASSERT_TRUE(Lumbra().Ok()) << Lumbra().error;
    const fs::path dir =
        fs::temp_directory_path() / ("lumbra-geoset-missing-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    MakePoints((dir / "stands.shp").string(), 12);
    MakeGeoTiff((dir / "ortho.tif").string());
    MakePoints((dir / "gone.shp").string(), 7);
    struct Row {
        const char* what;
        const char* name;
        std::string content;
        int deferOpen;
    } rows[] = {
        {"text, loaded without opening", "full.gst", FullTextDocument(kThreeLayers, 500, true), 1},
        {"text, opened", "full.gst", FullTextDocument(kThreeLayers, 500, true), 0},
        {"binary, loaded without opening", "full.bgs", FullBinaryDocument(true, kThreeLayers, true),
         1},
        {"binary, opened", "full.bgs", FullBinaryDocument(true, kThreeLayers, true), 0},
        {"binary without groups, opened", "full.bgs", FullBinaryDocument(false, kThreeLayers, true),
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string doc = (dir / row.name).string();
        std::ofstream(doc, std::ios::binary) << row.content;
        MoveShapefile(dir, dir / "unmounted", "gone");
        GisMap* map = Lumbra().create(0);
        map->SetWindowSize(800, 600);
        ASSERT_EQ(map->LoadGeoset(doc.c_str(), row.deferOpen), 1);
        EXPECT_EQ(LayerNames(map), (std::vector<std::string>{"Eraldised", "Ortofoto"}));
        EXPECT_EQ(UnopenedFiles(map), std::vector<std::string>{(dir / "gone.shp").string()});
        ASSERT_EQ(map->SaveGeoset(nullptr), 1);
        Lumbra().free(map);
        EXPECT_TRUE(ReadAll(doc) == row.content) << ReadAll(doc);

        MoveShapefile(dir / "unmounted", dir, "gone");
        map = Lumbra().create(0);
        map->SetWindowSize(800, 600);
        ASSERT_EQ(map->LoadGeoset(doc.c_str(), row.deferOpen), 1);
        EXPECT_EQ(LayerNames(map), (std::vector<std::string>{"Eraldised", "Kadunud", "Ortofoto"}));
        EXPECT_EQ(map->GetLayers()->GetLayer(1)->GetFeatureCount(), 7);
        EXPECT_EQ(UnopenedFiles(map), std::vector<std::string>{});
        Lumbra().free(map);
    }

    // A document whose every layer is missing loads to no layer; a save of a map without
    // layers writes nothing, so the document stays.
    const std::string doc = (dir / "none.gst").string();
    const std::string content =
        FullTextDocument({{"gone.shp", "Kadunud"}, {"also-gone.tif", "Ka kadunud"}});
    std::ofstream(doc, std::ios::binary) << content;
    MoveShapefile(dir, dir / "unmounted", "gone");
    GisMap* map = Lumbra().create(0);
    ASSERT_EQ(map->LoadGeoset(doc.c_str(), 1), 1);
    EXPECT_EQ(map->GetLayers()->GetLayerCount(), 0);
    EXPECT_EQ(UnopenedFiles(map), (std::vector<std::string>{(dir / "gone.shp").string(),
                                                            (dir / "also-gone.tif").string()}));
    EXPECT_EQ(map->SaveGeoset(nullptr), 0);
    Lumbra().free(map);
    EXPECT_EQ(ReadAll(doc), content);
    fs::remove_all(dir);
}

// A kept table names its layer; dropped, the next save leaves it out, and the document opens
// without it once its files are back.
TEST(GeosetIntegration, ADroppedKeptTableIsLeftOutOfTheNextSave)
{
    GDALAllRegister();
    ASSERT_TRUE(Lumbra().Ok()) << Lumbra().error;
    const fs::path dir =
        fs::temp_directory_path() / ("lumbra-geoset-dropped-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    MakePoints((dir / "stands.shp").string(), 12);
    MakeGeoTiff((dir / "ortho.tif").string());
    MakePoints((dir / "gone.shp").string(), 7);
    const std::string doc = (dir / "full.gst").string();
    std::ofstream(doc, std::ios::binary) << FullTextDocument(kThreeLayers, 500, true);
    MoveShapefile(dir, dir / "unmounted", "gone");
    GisMap* map = Lumbra().create(0);
    map->SetWindowSize(800, 600);
    ASSERT_EQ(map->LoadGeoset(doc.c_str(), 0), 1);
    ASSERT_NE(map->GetUnopenedLayerName(0), nullptr);
    EXPECT_STREQ(map->GetUnopenedLayerName(0), "Kadunud");
    EXPECT_EQ(map->GetUnopenedLayerName(1), nullptr);
    EXPECT_FALSE(map->DropUnopenedLayer(1));
    EXPECT_FALSE(map->DropUnopenedLayer(-1));
    EXPECT_TRUE(map->DropUnopenedLayer(0));
    EXPECT_EQ(UnopenedFiles(map), std::vector<std::string>{});
    ASSERT_EQ(map->SaveGeoset(nullptr), 1);
    Lumbra().free(map);

    MoveShapefile(dir / "unmounted", dir, "gone");
    map = Lumbra().create(0);
    map->SetWindowSize(800, 600);
    ASSERT_EQ(map->LoadGeoset(doc.c_str(), 0), 1);
    EXPECT_EQ(LayerNames(map), (std::vector<std::string>{"Eraldised", "Ortofoto"}));
    Lumbra().free(map);
    fs::remove_all(dir);
}

// The kept tables follow the document, not the map: saved under another name in another
// folder they still name their files (from the root), in the same folder relative again; a
// layer the operator removed stays removed; the zoom range of a document in miles is written
// in metres with the layers' own; a layer of the same file added since the load takes the
// table's place instead of naming the file twice.
TEST(GeosetIntegration, KeptTablesSavedUnderAnotherNameStillNameTheirFiles)
{
    GDALAllRegister();
    ASSERT_TRUE(Lumbra().Ok()) << Lumbra().error;
    const fs::path dir =
        fs::temp_directory_path() / ("lumbra-geoset-moved-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "maps" / "Data");
    MakePoints((dir / "maps" / "stands.shp").string(), 12);
    MakeGeoTiff((dir / "maps" / "ortho.tif").string());
    MakePoints((dir / "maps" / "Data" / "gone.shp").string(), 7);
    const fs::path data = dir / "maps" / "Data";
    const std::string gone = (data / "gone.shp").string();
    const std::string doc = (dir / "maps" / "forest.gst").string();
    std::ofstream(doc, std::ios::binary) << FullTextDocument(
        {{"stands.shp", "Eraldised"}, {"Data\\gone.shp", "Kadunud"}, {"ortho.tif", "Ortofoto"}},
        450);

    MoveShapefile(data, dir / "unmounted", "gone");
    GisMap* map = Lumbra().create(0);
    map->SetWindowSize(800, 600);
    ASSERT_EQ(map->LoadGeoset(doc.c_str(), 1), 1);
    EXPECT_EQ(UnopenedFiles(map),
              std::vector<std::string>{(dir / "maps").string() + "/Data\\gone.shp"});
    ASSERT_TRUE(map->GetLayers()->RemoveLayerByName("Ortofoto"));
    const std::string other = (dir / "other" / "copy.gst").string();
    const std::string same = (dir / "maps" / "copy.bgs").string();
    fs::create_directories(dir / "other");
    ASSERT_EQ(map->SaveGeoset(other.c_str()), 1);
    ASSERT_EQ(map->SaveGeoset(same.c_str()), 1);
    Lumbra().free(map);
    const std::string text = ReadAll(other);
    EXPECT_NE(text.find(KeyLine("\\TABLE\\2\\FILE", (dir / "maps" / "Data/gone.shp").string())),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(KeyLine("\\GEOSET\\MAPUNIT", "7")), std::string::npos) << text;
    // 0.5 and 12.25 miles.
    EXPECT_NE(text.find(KeyLine("\\TABLE\\2\\ZOOM\\MIN", "804.672000")), std::string::npos);
    EXPECT_NE(text.find(KeyLine("\\TABLE\\2\\ZOOM\\MAX", "19714.464000")), std::string::npos);
    EXPECT_NE(ReadAll(same).find(std::string("Data/gone.shp\0", 14)), std::string::npos);

    MoveShapefile(dir / "unmounted", data, "gone");
    for (const std::string& saved : {other, same}) {
        SCOPED_TRACE(saved);
        map = Lumbra().create(0);
        map->SetWindowSize(800, 600);
        ASSERT_EQ(map->LoadGeoset(saved.c_str(), 1), 1);
        EXPECT_EQ(LayerNames(map), (std::vector<std::string>{"Eraldised", "Kadunud"}));
        CGisLayer* kept = map->GetLayers()->GetLayer(1);
        EXPECT_EQ(kept->GetFeatureCount(), 7);
        EXPECT_NEAR(kept->GetZoomMin(), 804.672, 1e-6);
        EXPECT_NEAR(kept->GetZoomMax(), 19714.464, 1e-6);
        EXPECT_EQ(kept->GetStyle()->symbol.code, 41);
        Lumbra().free(map);
    }

    // Missing at the load, back and added by hand before the save: the document names it once.
    MoveShapefile(data, dir / "unmounted", "gone");
    map = Lumbra().create(0);
    map->SetWindowSize(800, 600);
    ASSERT_EQ(map->LoadGeoset(doc.c_str(), 1), 1);
    MoveShapefile(dir / "unmounted", data, "gone");
    ASSERT_GE(map->GetLayers()->AddLayer("Tagasi", gone.c_str(), 2, nullptr), 0);
    const std::string added = (dir / "maps" / "added.gst").string();
    ASSERT_EQ(map->SaveGeoset(added.c_str()), 1);
    Lumbra().free(map);
    map = Lumbra().create(0);
    ASSERT_EQ(map->LoadGeoset(added.c_str(), 1), 1);
    EXPECT_EQ(LayerNames(map), (std::vector<std::string>{"Eraldised", "Ortofoto", "Tagasi"}));
    Lumbra().free(map);
    fs::remove_all(dir);
}

// A document of more shapefile layers than the process may hold open at once (600 at a limit
// of 1024 descriptors): the layers that fit open and read, the others stay unopened without
// taking the descriptors the log and the save need, and the save writes every layer.
TEST(GeosetIntegration, MoreLayersThanTheOpenFileLimitHoldsAreAllSaved)
{
    GDALAllRegister();
    ASSERT_TRUE(Lumbra().Ok()) << Lumbra().error;
    const fs::path dir =
        fs::temp_directory_path() / ("lumbra-geoset-many-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "kihid");
    constexpr int kLayers = 600;
    std::string text = "!GEOSET\n!VERSION 500\nbegin_metadata\n";
    for (int i = 1; i <= kLayers; ++i) {
        MakePoints((dir / "kihid" / ("k" + std::to_string(i) + ".shp")).string(), 1);
        const std::string key = "\"\\TABLE\\" + std::to_string(i) + "\\";
        text += key + "FILE\" = \"kihid/k" + std::to_string(i) + ".shp\"\n";
        text += key + "ISVISIBLE\" = \"TRUE\"\n";
    }
    text += "end_metadata\n";
    const std::string doc = (dir / "kaart.gst").string();
    const std::string saved = (dir / "salvestatud.gst").string();
    std::ofstream(doc, std::ios::binary) << text;
    const int status = RunInChild(kManyLayersChildSeconds, [&] {
        rlimit limit{1024, 1024};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return 10;
        GisMap* map = Lumbra().create(0);
        if (map->LoadGeoset(doc.c_str(), 1) != 1 || map->GetLayers()->GetLayerCount() != kLayers)
            return 11;
        int read = 0;
        for (int i = 0; i < kLayers; ++i)
            read += map->GetLayers()->GetLayer(i)->GetFeatureCount() == 1 ? 1 : 0;
        // Every layer's table is written, opened or not.
        if (read < 300 || read == kLayers || map->SaveGeoset(saved.c_str()) != 1)
            return 12;
        Lumbra().free(map);
        map = Lumbra().create(0);
        const bool whole =
            map->LoadGeoset(saved.c_str(), 1) == 1 && map->GetLayers()->GetLayerCount() == kLayers;
        Lumbra().free(map);
        return whole ? 0 : 13;
    });
    EXPECT_EQ(status, 0);
    fs::remove_all(dir);
}

namespace {

// A shapefile of points spread over 1 km with the spatial index GDAL makes for it (".qix").
void MakeIndexedPoints(const std::string& path)
{
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("ESRI Shapefile"), path.c_str(), 0, 0, 0,
                                 GDT_Unknown, nullptr);
    ASSERT_NE(ds, nullptr);
    OGRLayerH layer =
        GDALDatasetCreateLayer(ds, fs::path(path).stem().c_str(), nullptr, wkbPoint, nullptr);
    for (int i = 0; i < 10; ++i) {
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGRGeometryH g = OGR_G_CreateGeometry(wkbPoint);
        OGR_G_SetPoint_2D(g, 0, 500000 + 100 * i, 6500000 + 100 * i);
        OGR_F_SetGeometryDirectly(f, g);
        EXPECT_EQ(OGR_L_CreateFeature(layer, f), OGRERR_NONE);
        OGR_F_Destroy(f);
    }
    const std::string sql = "CREATE SPATIAL INDEX ON " + fs::path(path).stem().string();
    GDALDatasetExecuteSQL(ds, sql.c_str(), nullptr, nullptr);
    GDALClose(ds);
    ASSERT_TRUE(fs::exists(fs::path(path).replace_extension(".qix")));
}

// Whether count more descriptors can be opened now (they are closed again).
bool DescriptorsLeft(int count)
{
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        const int fd = ::open("/dev/null", O_RDONLY);
        if (fd < 0)
            break;
        fds.push_back(fd);
    }
    const bool left = static_cast<int>(fds.size()) == count;
    for (int fd : fds)
        ::close(fd);
    return left;
}

}  // namespace

// Documents of more indexed shapefile layers than the process may hold open, drawn through the
// real drawing engine in a view that GDAL reads through each layer's index: every layer that
// opens takes its index within the descriptors counted at its open, so that after the drawing
// the descriptors kept for the log, a save and the window system are still free; the layers
// that fit are drawn, the others stay unopened.
TEST(GeosetIntegration, IndexedLayersLeaveTheDescriptorReserveFreeAfterADrawing)
{
    GDALAllRegister();
    ASSERT_TRUE(Lumbra().Ok()) << Lumbra().error;
    ASSERT_TRUE(Pentrel().Ok()) << Pentrel().error;
    const fs::path dir =
        fs::temp_directory_path() / ("lumbra-geoset-indexed-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "kihid");
    constexpr int kLayers = 600;
    std::string text = "!GEOSET\n!VERSION 500\nbegin_metadata\n"
                       "\"\\GEOSET\\PROJECTION\" = \"EPSG:3301\"\n"
                       "\"\\GEOSET\\CENTER_USER\" = \"500150.000000,6500150.000000\"\n"
                       "\"\\GEOSET\\ZOOMLEVEL\" = \"300.000000\"\n";
    for (int i = 1; i <= kLayers; ++i) {
        MakeIndexedPoints((dir / "kihid" / ("k" + std::to_string(i) + ".shp")).string());
        const std::string key = "\"\\TABLE\\" + std::to_string(i) + "\\";
        text += key + "FILE\" = \"kihid/k" + std::to_string(i) + ".shp\"\n";
        text += key + "ISVISIBLE\" = \"TRUE\"\n";
    }
    text += "end_metadata\n";
    const std::string doc = (dir / "kaart.gst").string();
    std::ofstream(doc, std::ios::binary) << text;

    const struct {
        rlim_t limit;
        int atLeastOpened;
    } cases[] = {{1024, 200}, {256, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit));
        const int status = RunInChild(kManyLayersChildSeconds, [&] {
            rlimit limit{c.limit, c.limit};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
                return 10;
            RenderEngine* engine = Pentrel().create(0);
            engine->SetFontDir((TestProgramFolder() + "Fonts").c_str());
            engine->InitSymbols();
            if (engine->CreateCanvas(400, 300) != 1)
                return 11;
            engine->SetDpi(96, 96);
            GisMap* map = Lumbra().create(0);
            map->SetPentrel(engine);
            map->SetWindowSize(400, 300);
            if (map->LoadGeoset(doc.c_str(), 1) != 1 ||
                map->GetLayers()->GetLayerCount() != kLayers)
                return 12;
            map->DrawMap(1);
            map->DrawMap(1);
            // The reserve is 64 descriptors.
            if (!DescriptorsLeft(60))
                return 13;
            int opened = 0;
            for (int i = 0; i < kLayers; ++i)
                opened += map->GetLayers()->GetLayer(i)->GetFeatureCount() > 0 ? 1 : 0;
            if (opened < c.atLeastOpened || opened == kLayers)
                return 14;
            return DescriptorsLeft(60) ? 0 : 15;
        });
        EXPECT_EQ(status, 0);
    }
    fs::remove_all(dir);
}
