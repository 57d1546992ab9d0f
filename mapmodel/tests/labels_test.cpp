// Labels: the registry's overlap, distance and duplicate tests (against a plain scan of every
// entry, which the registry's indexes must not change), and the label drawing: placement
// beside points, angles along lines, suppression of overlapping and repeated labels, the
// order of the layers, overlay labels, zoom ranges and partly visible features.
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "DrawTestUtil.h"
#include "drawing/LabelRegistry.h"

namespace {

// An axis-parallel box as the engine reports it: a closed ring of 5 points.
std::vector<int> Box(int x1, int y1, int x2, int y2)
{
    return {x1, y2, x1, y1, x2, y1, x2, y2, x1, y2};
}

// A box turned by `degrees` about its centre.
std::vector<int> TurnedBox(int cx, int cy, int w, int h, double degrees)
{
    const double a = degrees * 3.141592653589793 / 180.0;
    const double xs[4] = {-w / 2.0, -w / 2.0, w / 2.0, w / 2.0};
    const double ys[4] = {h / 2.0, -h / 2.0, -h / 2.0, h / 2.0};
    std::vector<int> r;
    for (int i = 0; i < 5; ++i) {
        r.push_back(
            cx + static_cast<int>(std::lround(xs[i % 4] * std::cos(a) - ys[i % 4] * std::sin(a))));
        r.push_back(
            cy + static_cast<int>(std::lround(xs[i % 4] * std::sin(a) + ys[i % 4] * std::cos(a))));
    }
    return r;
}

// The registry's answers by a plain scan of every entry, as the tests are defined.
bool ScanOverlaps(const CLabelRegistry& r, const std::vector<int>& box)
{
    int minX = box[0], maxX = box[0], minY = box[1], maxY = box[1];
    for (int i = 1; i < 5; ++i) {
        minX = std::min(minX, box[2 * i]);
        maxX = std::max(maxX, box[2 * i]);
        minY = std::min(minY, box[2 * i + 1]);
        maxY = std::max(maxY, box[2 * i + 1]);
    }
    for (int i = 0; i < r.count; ++i) {
        const CLabelEntry& e = r.entries[i];
        if (maxX < e.minX || e.maxX < minX || maxY < e.minY || e.maxY < minY)
            continue;
        if (CLabelRegistry::RingsOverlap(e.box, box.data()))
            return true;
    }
    return false;
}

bool ScanDuplicate(const CLabelRegistry& r, int key, const char* text, const std::vector<int>& box,
                   int minDistance)
{
    for (int i = 0; i < r.count; ++i) {
        const CLabelEntry& e = r.entries[i];
        if (!e.text || e.key != key || strcasecmp(e.text, text) != 0)
            continue;
        if (minDistance == 0)
            return false;
        if (static_cast<double>(static_cast<uint32_t>(minDistance)) >
            CLabelRegistry::BoxDistance(e, box.data()))
            return true;
    }
    return false;
}

}  // namespace

// ---- The registry ----

TEST(LabelRegistryTest, OverlapCases)
{
    CLabelRegistry r;
    r.Add(0, Box(100, 100, 140, 110).data(), nullptr);
    struct Row {
        const char* what;
        std::vector<int> box;
        bool overlaps;
    } rows[] = {
        {"same box", Box(100, 100, 140, 110), true},
        {"shares the right edge", Box(140, 100, 180, 110), true},
        {"shares a corner", Box(140, 110, 150, 120), true},
        {"one pixel right", Box(141, 100, 180, 110), false},
        {"one pixel below", Box(100, 111, 140, 120), false},
        {"inside", Box(110, 102, 120, 108), true},
        {"around", Box(90, 90, 150, 120), true},
        {"crossing bar", Box(120, 90, 122, 130), true},
        {"turned, crossing", TurnedBox(150, 112, 40, 6, 45), true},
        {"turned, in the bounding rectangle only", TurnedBox(149, 119, 16, 2, 45), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(r.Overlaps(row.box.data()), row.overlaps) << row.what;
}

TEST(LabelRegistryTest, BoxDistanceAndDuplicates)
{
    CLabelRegistry r;
    r.Add(3, Box(100, 100, 140, 110).data(), "Kask");
    r.Add(3, Box(0, 0, 10, 10).data(), nullptr);  // no text kept: never a duplicate
    ASSERT_EQ(r.count, 2);
    EXPECT_DOUBLE_EQ(CLabelRegistry::BoxDistance(r.entries[0], Box(150, 100, 160, 110).data()),
                     10.0);
    EXPECT_DOUBLE_EQ(CLabelRegistry::BoxDistance(r.entries[0], Box(143, 114, 150, 120).data()),
                     5.0);
    EXPECT_DOUBLE_EQ(CLabelRegistry::BoxDistance(r.entries[0], Box(140, 100, 160, 110).data()),
                     0.0);
    EXPECT_DOUBLE_EQ(CLabelRegistry::BoxDistance(r.entries[0], Box(110, 102, 120, 108).data()),
                     0.0);

    const std::vector<int> near = Box(170, 100, 210, 110);  // 30 pixels right
    struct Row {
        int key;
        const char* text;
        int distance;
        bool duplicate;
    } rows[] = {
        {3, "Kask", 50, true},       {3, "KASK", 50, true},        {3, "Kask", 30, false},
        {3, "Kask", 31, true},       {3, "Kask", 0, false},        {3, "Kask", INT_MIN, true},
        {4, "Kask", INT_MIN, false}, {3, "Kuusk", INT_MIN, false}, {3, nullptr, INT_MIN, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(r.IsDuplicate(row.key, row.text, near.data(), row.distance), row.duplicate)
            << row.key << " " << (row.text ? row.text : "(null)") << " " << row.distance;
    // The initial distance of a layer suppresses equal texts at any distance.
    EXPECT_TRUE(r.IsDuplicate(3, "kask", Box(100000, 100000, 100010, 100010).data(), INT_MIN));
}

TEST(LabelRegistryTest, GrowsByThousandsAndClears)
{
    CLabelRegistry r;
    EXPECT_EQ(r.capacity, 1000);
    for (int i = 0; i < 2500; ++i)
        r.Add(i % 7, Box(i, 0, i + 5, 5).data(), (i % 2) ? "t" : nullptr);
    EXPECT_EQ(r.count, 2500);
    EXPECT_EQ(r.capacity, 3000);
    EXPECT_TRUE(r.Overlaps(Box(2400, 1, 2401, 2).data()));
    r.Clear();
    EXPECT_EQ(r.count, 0);
    EXPECT_FALSE(r.Overlaps(Box(2400, 1, 2401, 2).data()));
    EXPECT_FALSE(r.IsDuplicate(1, "t", Box(0, 0, 1, 1).data(), INT_MIN));
    // Entries are reused: the text an entry held is replaced.
    r.Add(1, Box(0, 0, 5, 5).data(), "u");
    EXPECT_STREQ(r.entries[0].text, "u");
    EXPECT_TRUE(r.IsDuplicate(1, "U", Box(50, 50, 60, 60).data(), INT_MIN));
    EXPECT_FALSE(r.IsDuplicate(1, "t", Box(50, 50, 60, 60).data(), INT_MIN));
}

TEST(LabelRegistryTest, IndexesGiveThePlainScansAnswers)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pos(-200, 1400);
    std::uniform_int_distribution<int> size(2, 90);
    std::uniform_int_distribution<int> angle(0, 359);
    std::uniform_int_distribution<int> word(0, 5);
    const char* words[] = {"Kask", "kuusk", "Mänd", "KASK", "Haab", "lepp"};
    CLabelRegistry r;
    for (int round = 0; round < 3; ++round) {
        r.Clear();
        for (int i = 0; i < 1500; ++i) {
            std::vector<int> box =
                TurnedBox(pos(rng), pos(rng), size(rng) * 3, size(rng), i % 3 ? 0.0 : angle(rng));
            if (i % 10 == 0)
                box = Box(-5000, -5000, 5000, 5000);  // wider than the grid takes
            if (!r.Overlaps(box.data()) || i % 2)
                r.Add(i % 4, box.data(), words[word(rng)]);
        }
        int overlaps = 0, duplicates = 0;
        for (int q = 0; q < 2000; ++q) {
            std::vector<int> box =
                TurnedBox(pos(rng), pos(rng), size(rng) * 2, size(rng), angle(rng));
            const bool o = r.Overlaps(box.data());
            ASSERT_EQ(o, ScanOverlaps(r, box)) << q;
            overlaps += o;
            const int key = q % 4;
            const char* text = words[word(rng)];
            const int distance = q % 5 == 0 ? INT_MIN : (q % 5) * 40;
            const bool d = r.IsDuplicate(key, text, box.data(), distance);
            ASSERT_EQ(d, ScanDuplicate(r, key, text, box, distance)) << q;
            duplicates += d;
        }
        EXPECT_GT(overlaps, 0);
        EXPECT_GT(duplicates, 0);
    }
}

// ---- Label drawing ----

class LabelTest : public DrawTest {
protected:
    // The labels drawn, in order, with their anchors and angles.
    std::vector<Prim> Labels() { return RecordingEngine::Of(engine.drawn, "DrawString"); }
    std::vector<std::string> LabelTexts()
    {
        std::vector<std::string> r;
        for (const Prim& p : Labels())
            if (p.text != "m" && p.text.find_first_not_of("0123456789.") != std::string::npos)
                r.push_back(p.text);
        return r;
    }
};

TEST_F(LabelTest, RepeatedTextsAreSuppressedWithinTheLayersDistance)
{
    CGisLayerImpl* layer = AddLayer("stands", true);
    // "Kask" 24 pixels wide; the boxes of the second and third lie 36 and 216 pixels away.
    Add(layer, Point(100, 150), "Kask");
    Add(layer, Point(160, 150), "kask");
    Add(layer, Point(340, 150), "Kask");
    struct Row {
        int distance;
        std::vector<std::string> drawn;
    } rows[] = {
        {INT_MIN, {"Kask"}},            // the initial value: any distance
        {0, {"Kask", "kask", "Kask"}},  // no test
        {50, {"Kask", "Kask"}},         // the second lies nearer than 50
        {30, {"Kask", "kask", "Kask"}},
    };
    for (const Row& row : rows) {
        layer->userValue = row.distance;
        engine.Reset();
        EXPECT_EQ(map->DrawMap(1), 6) << row.distance;  // suppressed labels count as well
        EXPECT_EQ(LabelTexts(), row.drawn) << row.distance;
    }
    // Allowing duplicates switches the test off; with overlaps allowed too, no box is measured.
    layer->userValue = INT_MIN;
    layer->SetLabelDuplicates(1);
    layer->SetLabelOverlap(1);
    engine.Reset();
    map->DrawMap(1);
    EXPECT_EQ(LabelTexts().size(), 3u);
    EXPECT_EQ(engine.Count("MeasureString"), 0);  // no test needs the box
}

TEST_F(LabelTest, SameTextInTwoLayersIsNoDuplicate)
{
    CGisLayerImpl* a = AddLayer("a", true);
    CGisLayerImpl* b = AddLayer("b", true);
    Add(a, Point(100, 150), "Kask");
    Add(b, Point(200, 150), "Kask");
    map->DrawMap(1);
    EXPECT_EQ(LabelTexts(), (std::vector<std::string>{"Kask", "Kask"}));
}

TEST_F(LabelTest, TouchingLabelsOverlapAndBottomLayersWin)
{
    CGisLayerImpl* top = AddLayer("top", true);
    CGisLayerImpl* bottom = AddLayer("bottom", true);
    // Centred labels, 24 x 10 pixels: (100) covers 88..112.
    Add(bottom, Point(100, 150), "AAAA");
    Add(top, Point(124, 150), "BBBB");  // 112..136: shares the edge x = 112
    Add(top, Point(125, 100), "CCCC");
    Add(top, Point(149, 100), "DDDD");  // 137..161 against 113..137: touches
    Add(top, Point(150, 50), "EEEE");
    Add(top, Point(175, 50), "FFFF");  // one pixel apart
    map->DrawMap(1);
    EXPECT_EQ(LabelTexts(), (std::vector<std::string>{"AAAA", "CCCC", "EEEE", "FFFF"}));
    // Overlapping allowed on the top layer: all are drawn.
    top->SetLabelOverlap(1);
    engine.Reset();
    map->DrawMap(1);
    EXPECT_EQ(LabelTexts().size(), 6u);
}

TEST_F(LabelTest, PointLabelsSitBesideTheLayersSymbol)
{
    CGisLayerImpl* layer = AddLayer("points", true);
    layer->style.symbol.size = 10;  // corners at 5 pixels: offsets of 5 + 2
    Add(layer, Point(200, 150), "P");
    layer->SetLabelDuplicates(1);
    layer->SetLabelOverlap(1);
    const int dx[9] = {0, -7, 0, 7, -7, 7, -7, 0, 7};
    const int dy[9] = {0, -7, -7, -7, 0, 0, 7, 7, 7};
    for (int placement = 0; placement <= 9; ++placement) {
        layer->labelStyle.placement = placement;
        engine.Reset();
        map->DrawMap(1);
        auto labels = Labels();
        ASSERT_FALSE(labels.empty());
        const int p = placement <= 8 ? placement : 0;
        EXPECT_EQ(labels[0].x, 200 + dx[p]) << placement;
        EXPECT_EQ(labels[0].y, 150 + dy[p]) << placement;
        EXPECT_EQ(labels[0].textStyle.placement, placement);
    }
}

TEST_F(LabelTest, LineLabelsFollowTheMiddleSegmentAndReadUpright)
{
    CGisLayerImpl* layer = AddLayer("lines", true);
    layer->SetLabelDuplicates(1);
    layer->SetLabelOverlap(1);
    layer->labelStyle.angle = 12.5;
    struct Row {
        std::vector<CGeoPoint> pts;
        double angle;
    } rows[] = {
        {{{100, 100}, {200, 100}}, 0},               // two vertices: the first segment
        {{{200, 100}, {100, 200}}, 315},             // 135 degrees, turned
        {{{200, 200}, {100, 100}}, 45},              // -135 degrees, turned
        {{{150, 50}, {150, 250}}, 90},               // straight up
        {{{150, 250}, {150, 50}}, -90},              // straight down keeps -90
        {{{100, 100}, {200, 200}, {300, 200}}, 45},  // three vertices: the first segment
        {{{100, 100}, {200, 100}, {200, 200}, {300, 200}}, 90},              // four: the second
        {{{100, 100}, {110, 100}, {120, 110}, {130, 110}, {140, 110}}, 45},  // five: the second
    };
    for (const Row& row : rows) {
        while (layer->GetFeatureCount() > 0) {
            CFeature* f = layer->GetFirstFeature();
            layer->DeleteFeature(f);
        }
        Add(layer, Line(row.pts), "Tee");
        engine.Reset();
        map->DrawMap(1);
        auto labels = Labels();
        ASSERT_FALSE(labels.empty());
        EXPECT_NEAR(labels[0].textStyle.angle, row.angle, 1e-9);
        // The style's angle is set back.
        EXPECT_DOUBLE_EQ(layer->labelStyle.angle, 12.5);
    }
}

TEST_F(LabelTest, OverlayLabelsAreTestedButNotRegistered)
{
    CGisLayerImpl* normal = AddLayer("normal", true);
    CGisLayerImpl* overlay = AddLayer("overlay", true);
    overlay->SetOverlay(true);
    Add(normal, Point(100, 150), "AAAA");
    Add(overlay, Point(110, 150), "BBBB");  // overlaps the first-pass label
    Add(overlay, Point(300, 150), "CCCC");
    Add(overlay, Point(305, 150), "DDDD");  // overlaps CCCC, which is not registered
    map->DrawMap(1);
    EXPECT_EQ(LabelTexts(), (std::vector<std::string>{"AAAA", "CCCC", "DDDD"}));
    EXPECT_EQ(map->labelRegistry.count, 1);
    // A quick drawing tests the overlay labels against the kept first-pass labels again.
    engine.Reset();
    EXPECT_EQ(map->DrawMap(0), 0);
    EXPECT_EQ(LabelTexts(), (std::vector<std::string>{"CCCC", "DDDD"}));
    EXPECT_EQ(map->labelRegistry.count, 1);
}

TEST_F(LabelTest, LabelSwitchesAndZoomRanges)
{
    CGisLayerImpl* layer = AddLayer("points", true);
    Add(layer, Point(100, 150), "P");
    Add(layer, Point(200, 150), "");  // empty: skipped and not counted
    EXPECT_EQ(map->DrawMap(1), 3);
    EXPECT_EQ(LabelTexts().size(), 1u);

    struct Row {
        int autoLabel;
        const char* expression;
        int labelZoomOn;
        double labelMin, labelMax;
        int zoomOn;
        double min, max;
        size_t labels;
    } rows[] = {
        {0, "name", 0, 0, 0, 0, 0, 0, 0},
        {1, "", 0, 0, 0, 0, 0, 0, 0},
        {1, "name", 1, 100, 500, 0, 0, 0, 1},
        {1, "name", 1, 500, 900, 0, 0, 0, 0},
        {1, "name", 0, 500, 900, 1, 100, 500, 1},  // the layer's range when the labels' is off
        {1, "name", 0, 0, 0, 1, 0, 399, 0},        // (the layer is not drawn either)
        // The labels' own range decides alone: the layer is not drawn, but its features of
        // the last drawing are labelled.
        {1, "name", 1, 100, 500, 1, 0, 399, 1},
    };
    for (const Row& r : rows) {
        layer->SetAutoLabel(r.autoLabel);
        layer->labelExpression = r.expression;
        layer->labelZoomOn = r.labelZoomOn;
        layer->labelZoomMin = r.labelMin;
        layer->labelZoomMax = r.labelMax;
        layer->zoomRangeOn = r.zoomOn;
        layer->zoomMin = r.min;
        layer->zoomMax = r.max;
        engine.Reset();
        map->DrawMap(1);
        EXPECT_EQ(LabelTexts().size(), r.labels) << &r - rows;
    }
}

// A drawing reads a layer's label text only when it draws the layer's labels; labels drawn
// later from features read without it (switched on, or within their own zoom range while the
// layer is not drawn) get it read again, and the driver keeps the layer's expression.
TEST_F(LabelTest, LabelTextIsReadOnlyForLabelsThatAreDrawn)
{
    CGisLayerImpl* layer = AddLayer("points", true);
    Add(layer, Point(100, 150), "P");
    Add(layer, Point(200, 150), "Q");
    auto keptLabels = [&] {
        std::vector<std::string> r;
        for (int i = 0; i < layer->drawnFeatures.Count(); ++i) {
            const CFeature* f = layer->drawnFeatures.GetAt(i);
            r.push_back(f->label ? f->label : "-");
        }
        return r;
    };
    const std::vector<std::string> text{"P", "Q"};
    const std::vector<std::string> none{"-", "-"};
    struct Step {
        int autoLabel;
        bool changed;  // the layer must be read again (redrawPending)
        bool layerOutOfZoom;
        std::vector<std::string> kept;
        std::vector<std::string> labels;
    } steps[] = {
        {0, true, false, none, {}},     // the first drawing, labels off: no text read
        {1, false, false, text, text},  // labels on: read again with the text
        {0, false, false, text, {}},    // off: nothing read, the kept text stays
        {0, true, false, none, {}},
        // The layer is not drawn but its labels are: read again over the view with the text.
        {1, false, true, none, text},
        {1, true, false, text, text},
    };
    for (const Step& s : steps) {
        layer->SetAutoLabel(s.autoLabel);
        layer->redrawPending = s.changed ? 1 : 0;
        layer->labelZoomOn = s.layerOutOfZoom ? 1 : 0;
        layer->labelZoomMin = 100;
        layer->labelZoomMax = 500;
        layer->zoomRangeOn = s.layerOutOfZoom ? 1 : 0;
        layer->zoomMin = 0;
        layer->zoomMax = 399;
        engine.Reset();
        map->DrawMap(1);
        const size_t step = static_cast<size_t>(&s - steps);
        EXPECT_EQ(keptLabels(), s.kept) << step;
        EXPECT_EQ(LabelTexts(), s.labels) << step;
        // Reading the layer outside a drawing gives the label text again.
        CFeature* first = layer->GetFirstFeature();
        ASSERT_NE(first, nullptr) << step;
        EXPECT_STREQ(first->label ? first->label : "-", "P") << step;
    }
}

TEST_F(LabelTest, PartlyVisibleFeaturesGetALabelPointInsideTheView)
{
    CGisLayerImpl* areas = AddLayer("areas", true);
    CGisLayerImpl* lines = AddLayer("lines", true);
    // Most of the area and of the line lie left of the view.
    Add(areas, Rect(-1000, 100, 100, 200), "Ala");
    Add(lines, Line({{-1000, 50}, {-500, 50}, {100, 50}}), "Tee");
    for (int partial = 0; partial <= 1; ++partial) {
        areas->SetLabelPartial(partial);
        lines->SetLabelPartial(partial);
        engine.Reset();
        map->DrawMap(1);
        auto labels = Labels();
        ASSERT_GE(labels.size(), 2u);
        for (int k = 0; k < 2; ++k) {
            const Prim& p = labels[k];
            if (partial) {
                EXPECT_GT(p.x, 0) << p.text;
                EXPECT_LT(p.x, 100) << p.text;
            } else {
                EXPECT_LT(p.x, 0) << p.text;
            }
        }
    }
}

// ---- Labels of document layers ----

namespace {

// A point shapefile in L-EST97 whose label field NIMI is the last of three: a layer that took
// its first field's name for its labels would show the ids.
void MakeNamedPoints(const std::string& path)
{
    GDALAllRegister();
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("ESRI Shapefile"), path.c_str(), 0, 0, 0,
                                 GDT_Unknown, nullptr);
    ASSERT_NE(ds, nullptr);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 3301);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "points", srs, wkbPoint, nullptr);
    OSRDestroySpatialReference(srs);
    const std::pair<const char*, OGRFieldType> fields[] = {
        {"ID", OFTInteger}, {"KVARTAL", OFTString}, {"NIMI", OFTString}};
    for (const auto& [name, type] : fields) {
        OGRFieldDefnH d = OGR_Fld_Create(name, type);
        OGR_L_CreateField(layer, d, TRUE);
        OGR_Fld_Destroy(d);
    }
    const char* names[] = {"Kuusik", "Kaasik", "Mannik"};
    for (int i = 0; i < 3; ++i) {
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetFieldInteger(f, 0, 7 + i);
        OGR_F_SetFieldString(f, 1, "KV12");
        OGR_F_SetFieldString(f, 2, names[i]);
        OGRGeometryH g = OGR_G_CreateGeometry(wkbPoint);
        OGR_G_SetPoint_2D(g, 0, 100 + 100 * i, 100 + 50 * i);
        OGR_F_SetGeometryDirectly(f, g);
        EXPECT_EQ(OGR_L_CreateFeature(layer, f), OGRERR_NONE);
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// A document's layer, opened with the document or on its first drawing, editable or not, labels
// its features from the document's LABEL\FIELD and writes that field back when the map is saved.
TEST_F(LabelTest, DocumentLayersLabelFromTheDocumentsFieldAndSaveIt)
{
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("lumbra-doclabels-" + std::to_string(getpid()));
    struct Row {
        int deferOpen;
        bool editable;
    } rows[] = {{1, false}, {1, true}, {0, false}, {0, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE("deferOpen " + std::to_string(row.deferOpen) + " editable " +
                     std::to_string(row.editable));
        fs::remove_all(dir);
        fs::create_directories(dir);
        MakeNamedPoints((dir / "points.shp").string());
        const std::string doc = (dir / "map.gst").string();
        std::ofstream(doc, std::ios::binary)
            << "!GEOSET\n!VERSION 500\nbegin_metadata\n"
               "\"\\GEOSET\\PROJECTION\" = \"EPSG:3301\"\n"
               "\"\\GEOSET\\CENTER_USER\" = \"200.000000,150.000000\"\n"
               "\"\\GEOSET\\ZOOMLEVEL\" = \"400.000000\"\n"
               "\"\\TABLE\\1\\FILE\" = \"points.shp\"\n"
               "\"\\TABLE\\1\\ISVISIBLE\" = \"TRUE\"\n"
               "\"\\TABLE\\1\\AUTOLABEL\" = \"TRUE\"\n"
               "\"\\TABLE\\1\\EDITABLE\" = \""
            << (row.editable ? "TRUE" : "FALSE")
            << "\"\n"
               "\"\\TABLE\\1\\LABEL\\FIELD\" = \"NIMI\"\n"
               "end_metadata\n";
        ASSERT_EQ(map->LoadGeoset(doc.c_str(), row.deferOpen), 1);
        CGisLayerImpl* layer = map->layers.LayerAt(0);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->IsEditable(), row.editable ? 1 : 0);
        EXPECT_STREQ(layer->GetLabelExpression(), "NIMI");
        SetView();
        engine.Reset();
        map->DrawMap(1);
        EXPECT_EQ(LabelTexts(), (std::vector<std::string>{"Kuusik", "Kaasik", "Mannik"}));
        EXPECT_STREQ(layer->GetLabelExpression(), "NIMI");

        const std::string saved = (dir / "saved.gst").string();
        ASSERT_EQ(map->SaveGeoset(saved.c_str()), 1);
        EXPECT_NE(ReadAll(saved).find("\"\\TABLE\\1\\LABEL\\FIELD\" = \"NIMI\"\n"),
                  std::string::npos)
            << ReadAll(saved);
        map->layers.RemoveAllLayers();
    }
    fs::remove_all(dir);
}
