// End to end: a generated map of areas, lines, points and labels in in-memory layers of the
// real vector driver, drawn by the map model through the real drawing engine Pentrel (bound
// from the program folder as the map control binds it) into pixels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "testing/BinDir.h"
#include "map/GisLayerImpl.h"
#include "map/CGisMap.h"
#include "RenderEngine.h"
#include "support/CDllLoader.h"
#include "support/CLogger.h"

extern "C" GisMap* CreateGisMap(int debug);
extern "C" void FreeGisMap(GisMap* map);

namespace {

// A COLORREF (0x00BBGGRR) as an opaque engine pixel (0xTTRRGGBB).
uint32_t PixelOf(uint32_t colour)
{
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

bool Dark(uint32_t p)
{
    return ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
}

}  // namespace

class PentrelMapTest : public ::testing::Test {
protected:
    static constexpr int W = 400;
    static constexpr int H = 300;

    void SetUp() override
    {
        map = static_cast<CGisMap*>(CreateGisMap(0));
        ASSERT_NE(map, nullptr);
        g_moduleFolder = BinDir(LUMBRA_BIN_DIR).c_str();
        ASSERT_TRUE(pentrel.Load((BinDir(LUMBRA_BIN_DIR) + "libPentrel.so").c_str()));
        auto create = reinterpret_cast<RenderEngine* (*)(int)>(pentrel.GetExport("CreatePentrel"));
        ASSERT_NE(create, nullptr);
        engine = create(0);
        ASSERT_NE(engine, nullptr);
        engine->SetFontDir(LUMBRA_FONT_DIR);
        engine->InitSymbols();
        engine->FreeCanvas();
        ASSERT_EQ(engine->CreateCanvas(W, H), 1);
        engine->SetDpi(96, 96);
        map->SetPentrel(engine);
        map->SetWindowSize(W, H);
        map->SetViewExtent(0, 0, W, H);
    }
    void TearDown() override
    {
        FreeGisMap(map);
        if (engine) {
            auto release =
                reinterpret_cast<void (*)(RenderEngine*)>(pentrel.GetExport("FreePentrel"));
            release(engine);
        }
    }

    CGisLayerImpl* AddLayer(const char* name)
    {
        int index = map->layers.AddTempLayer(name, map->layers.GetLayerCount(), nullptr);
        EXPECT_GE(index, 0);
        CGisLayerImpl* layer = map->layers.LayerAt(index);
        EXPECT_TRUE(layer->CreateField("name", 4, 64, 0));
        layer->SetLabelExpression("");
        return layer;
    }
    int Add(CGisLayerImpl* layer, CFeature* f, const char* name = nullptr)
    {
        FieldList* list = nullptr;
        if (name) {
            list = layer->NewFieldList();
            list->SetValue("name", name);
        }
        EXPECT_TRUE(layer->AddFeature(f, list, nullptr));
        int id = f->id;
        map->geoTools.FreeObject(f);
        return id;
    }
    // The output pixel at (x, y) from the top-left (the buffer's rows run bottom-up).
    uint32_t At(int x, int y) const { return engine->GetPixels()[x + (H - 1 - y) * W] & 0xFFFFFFu; }
    int DarkPixels(int x1, int y1, int x2, int y2) const
    {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                n += Dark(At(x, y));
        return n;
    }

    CDllLoader pentrel;
    RenderEngine* engine = nullptr;
    CGisMap* map = nullptr;
};

TEST_F(PentrelMapTest, GeneratedMapRendersToPixels)
{
    // Areas: a green stand with a label, a blue lake; a red road across; black points.
    CGisLayerImpl* points = AddLayer("points");
    CGisLayerImpl* roads = AddLayer("roads");
    CGisLayerImpl* areas = AddLayer("areas");
    areas->style.area.hatch = HATCH_SOLID;
    areas->style.area.fillColour = 0x60C060;  // RGB(0x60, 0xC0, 0x60)
    areas->style.area.outline = 0;
    areas->SetLabelExpression("name");
    areas->SetAutoLabel(1);
    CTextStyle label{};
    std::strcpy(label.face, "Arial");
    label.size = 12;
    label.colour = 0x000000;
    label.halo = 1;
    label.haloColour = 0xFFFFFF;
    label.placement = PLACE_CENTRE;
    areas->SetLabelStyle(&label);
    roads->style.line.colour = 0x0000FF;  // red
    roads->style.line.width = 5;
    roads->style.line.style = PEN_SOLID;
    points->style.symbol.size = 16;
    for (int i = 0; i < 4; ++i)
        Add(areas, map->geoTools.CreateRectangle(20 + 90 * i, 180, 100 + 90 * i, 280),
            ("Kask " + std::to_string(i + 1)).c_str());
    CGisLayerImpl* lakes = AddLayer("lakes");
    lakes->style.area.hatch = HATCH_SOLID;
    lakes->style.area.fillColour = 0xC06020;  // RGB(0x20, 0x60, 0xC0)
    lakes->style.area.outline = 1;
    lakes->style.area.outlinePen.colour = 0x000000;
    lakes->style.area.outlinePen.width = 2;
    lakes->style.area.outlinePen.style = PEN_SOLID;
    Add(lakes, map->geoTools.CreateRectangle(40, 20, 160, 120));
    CGeoPoint road[] = {{0, 150}, {400, 150}};
    Add(roads, map->geoTools.CreatePolyline(road, 2));
    Add(points, map->geoTools.CreatePoint(300, 70));
    map->SetViewExtent(0, 0, W, H);

    const int count = map->DrawMap(1);
    EXPECT_EQ(count, 4 + 1 + 1 + 1 + 4);  // features and the four labels
    // Background, stands, lake, road (the map point (x, y) is the pixel (x, 300 - y)).
    EXPECT_EQ(At(5, 5), 0xFFFFFFu);
    EXPECT_EQ(At(25, 30), PixelOf(0x60C060));    // inside the first stand, off its label
    EXPECT_EQ(At(205, 110), PixelOf(0x60C060));  // the third stand
    EXPECT_EQ(At(105, 70), 0xFFFFFFu);           // between two stands
    EXPECT_EQ(At(100, 230), PixelOf(0xC06020));  // inside the lake
    EXPECT_GT(DarkPixels(38, 195, 42, 205), 5);  // the lake's black outline at x = 40
    EXPECT_EQ(At(200, 150), PixelOf(0x0000FF));  // the road
    EXPECT_EQ(At(200, 149), PixelOf(0x0000FF));
    EXPECT_EQ(At(200, 160), 0xFFFFFFu);
    // The point symbol darkens pixels round (300, 230); nothing away from it.
    EXPECT_GT(DarkPixels(292, 222, 308, 238), 10);
    EXPECT_EQ(DarkPixels(330, 200, 390, 250), 0);
    // Each stand's label: dark letters about the stand's centre (60 + 90 i, 70).
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(DarkPixels(60 + 90 * i - 20, 62, 60 + 90 * i + 20, 78), 20) << i;
    // The scale bar's dark segments at the bottom right.
    EXPECT_GT(DarkPixels(250, 275, 369, 285), 50);
}

TEST_F(PentrelMapTest, QuickRedrawsStartFromTheKeptFirstPass)
{
    CGisLayerImpl* areas = AddLayer("areas");
    areas->style.area.hatch = HATCH_SOLID;
    areas->style.area.fillColour = 0x60C060;
    areas->style.area.outline = 0;
    int id = Add(areas, map->geoTools.CreateRectangle(50, 50, 250, 250));
    map->SetViewExtent(0, 0, W, H);
    map->ShowScaleBar(0);
    ASSERT_EQ(map->DrawMap(1), 1);
    std::vector<uint32_t> first(engine->GetPixels(), engine->GetPixels() + W * H);

    // The highlight lands in the output only; a quick drawing after clearing the selection
    // gives back exactly the first picture.
    CLayerStyle highlight = *map->GetDefaultStyle();
    highlight.area.hatch = HATCH_SOLID;
    highlight.area.fillColour = 0x0000FF;
    highlight.area.transparency = 0;
    highlight.area.outline = 0;
    map->SetSelectionStyle(&highlight);
    ASSERT_EQ(map->selection.SelectId(areas, id, 0), 1);
    EXPECT_EQ(map->DrawMap(0), 0);
    EXPECT_EQ(At(150, 150), PixelOf(0x0000FF));
    map->selection.ClearSelection();
    EXPECT_EQ(map->DrawMap(0), 0);
    std::vector<uint32_t> again(engine->GetPixels(), engine->GetPixels() + W * H);
    EXPECT_TRUE(first == again);
    EXPECT_EQ(At(150, 150), PixelOf(0x60C060));

    // A title drawn in the second pass goes the same way.
    CTextStyle title{};
    std::strcpy(title.face, "Arial");
    title.size = 14;
    title.placement = 7;  // the title's position: bottom centre
    map->SetTitle("Kaart", &title);
    map->ShowTitle(1);
    map->DrawMap(0);
    EXPECT_GT(DarkPixels(150, 270, 250, 299), 10);
    map->ShowTitle(0);
    map->DrawMap(0);
    std::vector<uint32_t> third(engine->GetPixels(), engine->GetPixels() + W * H);
    EXPECT_TRUE(first == third);
}

// Vertices that are no numbers and coordinates far beyond any pixel, with the view on the data
// and zoomed to the far point: what is finite is drawn, the rest left out, and no integer of
// the drawing or of the engine's text and symbols leaves its range.
TEST_F(PentrelMapTest, NonNumbersAndFarCoordinatesDrawWhatIsFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CGisLayerImpl* points = AddLayer("points");
    CGisLayerImpl* areas = AddLayer("areas");
    for (CGisLayerImpl* layer : {points, areas}) {
        layer->SetLabelExpression("name");
        layer->SetAutoLabel(1);
        layer->SetLabelOverlap(1);
        layer->SetLabelDuplicates(1);
        CTextStyle label{};
        std::strcpy(label.face, "Arial");
        label.size = 12;
        label.placement = 3;
        layer->SetLabelStyle(&label);
    }
    points->style.symbol.size = 16;
    points->style.symbol.halo = 1;
    areas->style.area.hatch = HATCH_SOLID;
    areas->style.area.fillColour = 0x60C060;
    areas->style.area.outline = 1;
    areas->style.area.outlinePen.width = 2;
    areas->style.area.outlinePen.style = PEN_SOLID;
    // A stand whose outline holds a vertex that is no number, one reaching far off, and a
    // whole stand of no numbers.
    CGeoPoint bad[] = {{20, 20}, {180, 20}, {nan, nan}, {180, 120}, {20, 120}};
    Add(areas, map->geoTools.CreatePolygon(bad, 5), "Kask");
    CGeoPoint far[] = {{220, 20}, {380, 20}, {1e20, 1e20}, {220, 120}};
    Add(areas, map->geoTools.CreatePolygon(far, 4), "Kuusk");
    CGeoPoint none[] = {{nan, nan}, {nan, 1}, {1, nan}};
    Add(areas, map->geoTools.CreatePolygon(none, 3), "Mänd");
    Add(points, map->geoTools.CreatePoint(nan, nan), "A");
    Add(points, map->geoTools.CreatePoint(1e20, 150), "B");
    Add(points, map->geoTools.CreatePoint(-1e20, -1e20), "C");
    Add(points, map->geoTools.CreatePoint(150, 1e300), "D");

    map->SetViewExtent(0, 0, W, H);
    map->DrawMap(1);
    auto green = [&](int x1, int y1, int x2, int y2) {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                n += At(x, y) == PixelOf(0x60C060);
        return n;
    };
    EXPECT_EQ(green(30, 190, 170, 270), 141 * 81);      // the stand with the bad vertex, unlabelled
    EXPECT_GT(green(225, 250, 260, 275), 36 * 26 / 2);  // the one reaching off
    EXPECT_EQ(At(100, 20), 0xFFFFFFu);
    // Zoomed to the far points, and out to the whole float range.
    const double views[][3] = {{1000, 1e20, 150}, {1e6, 1e20, 1e20}, {1e300, 0, 1}};
    for (const auto& v : views) {
        map->SetView(v[0], v[1], v[2]);
        map->DrawMap(1);
    }
}

// A damaged document's numbers at the ends of the int range, for every size, width, pattern,
// angle and position of a layer's style and labels: drawn through the engine without any
// integer leaving its range.
TEST_F(PentrelMapTest, DocumentNumbersAtTheEndsOfTheIntRangeDraw)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("lumbra-ends-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    CGisLayerImpl* points = AddLayer("points");
    CGisLayerImpl* areas = AddLayer("areas");
    CGisLayerImpl* lines = AddLayer("lines");
    Add(points, map->geoTools.CreatePoint(200, 150), "P");
    Add(areas, map->geoTools.CreateRectangle(20, 20, 180, 120), "A");
    CGeoPoint road[] = {{0, 200}, {400, 210}};
    Add(lines, map->geoTools.CreatePolyline(road, 2), "L");
    ASSERT_EQ(points->ExportLayer((dir / "points.shp").c_str()), 1);
    ASSERT_EQ(areas->ExportLayer((dir / "areas.shp").c_str()), 1);
    ASSERT_EQ(lines->ExportLayer((dir / "lines.shp").c_str()), 1);
    const char* keys[] = {
        "DISPLAY\\BRUSH\\Pattern",
        "DISPLAY\\BRUSH\\Alpha",
        "DISPLAY\\BRUSH\\Transparent",
        "DISPLAY\\PEN\\LineWidth",
        "DISPLAY\\PEN\\Pattern",
        "DISPLAY\\LINEPEN\\LineWidth",
        "DISPLAY\\LINEPEN\\Pattern",
        "DISPLAY\\FONT\\Size",
        "DISPLAY\\SYMBOL\\Type",
        "DISPLAY\\SYMBOL\\Code",
        "DISPLAY\\SYMBOL\\Pointsize",
        "DISPLAY\\SYMBOL\\Font\\Size",
        "DISPLAY\\SYMBOL\\Font\\Rotation",
        "DISPLAY\\SYMBOL\\Font\\Opaque",
        "LABEL\\FONT\\Size",
        "LABEL\\POSITION",
    };
    for (const char* value : {"2147483648", "-2147483649", "2147483647", "-2147483648"}) {
        SCOPED_TRACE(value);
        std::string doc = "!GEOSET\n!VERSION 500\nbegin_metadata\n"
                          "\"\\GEOSET\\PROJECTION\" = \"EPSG:3301\"\n"
                          "\"\\GEOSET\\CENTER_USER\" = \"200,150\"\n"
                          "\"\\GEOSET\\ZOOMLEVEL\" = \"400\"\n";
        int n = 0;
        for (const char* file : {"points.shp", "areas.shp", "lines.shp"}) {
            const std::string table = "\"\\TABLE\\" + std::to_string(++n) + "\\";
            doc += table + "FILE\" = \"" + file + "\"\n" + table + "ISVISIBLE\" = \"TRUE\"\n" +
                   table + "AUTOLABEL\" = \"TRUE\"\n" + table + "LABEL\\FIELD\" = \"name\"\n" +
                   table + "LABEL\\FONT\\Description\" = \"Arial\"\n";
            for (const char* key : keys)
                doc += table + key + "\" = \"" + value + "\"\n";
        }
        doc += "end_metadata\n";
        const std::string path = (dir / "ends.gst").string();
        std::ofstream(path, std::ios::binary) << doc;
        ASSERT_EQ(map->LoadGeoset(path.c_str(), 1), 1);
        ASSERT_EQ(map->layers.GetLayerCount(), 3);
        map->SetViewExtent(0, 0, W, H);
        EXPECT_GE(map->DrawMap(1), 3);
    }
    fs::remove_all(dir);
}
