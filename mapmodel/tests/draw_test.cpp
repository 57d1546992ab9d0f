// Map drawing: the two passes over the engine's buffers, quick and full drawings, the layers'
// kept features, zoom ranges, pixel conversion, per-feature style texts, raster layers,
// cancellation through the key pump, and conversion of far-away points when zoomed far in.
#include <gdal.h>
#include <ogr_srs_api.h>
#include <cpl_conv.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <string>

#include "DrawTestUtil.h"
#include "map/DrawnFeatures.h"
#include "testing/TestHttpServer.h"
#include "platform/messages.h"
#include "testing/GdalRaster.h"

namespace {

// Call names from the first occurrence of `from` on.
std::vector<std::string> CallsFrom(const RecordingEngine& e, const std::string& from)
{
    std::vector<std::string> r;
    bool on = false;
    for (const std::string& c : e.calls) {
        on = on || c == from;
        if (on)
            r.push_back(c);
    }
    return r;
}

}  // namespace

TEST_F(DrawTest, NothingIsDrawnWithoutEngineWindowOrDrawing)
{
    CGisLayerImpl* layer = AddLayer("a");
    Add(layer, Rect(10, 10, 50, 50));

    map->EnableDrawing(0);
    EXPECT_EQ(map->DrawMap(1), 0);
    map->EnableDrawing(1);
    map->SetPentrel(nullptr);
    EXPECT_EQ(map->DrawMap(1), 0);
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_EQ(map->reloadAll, 1);

    // A map without a window size draws nothing either.
    GisMap* other = CreateGisMap(0);
    RecordingEngine e2;
    other->SetPentrel(&e2);
    EXPECT_EQ(other->DrawMap(1), 0);
    EXPECT_TRUE(e2.calls.empty());
    FreeGisMap(other);
}

TEST_F(DrawTest, MapWithoutLayersDrawsBackgroundAndSecondPass)
{
    map->SetBackColor(0x123456);
    EXPECT_EQ(map->DrawMap(0), 0);
    ASSERT_FALSE(engine.calls.empty());
    EXPECT_EQ(engine.calls[0], "FillRect");
    EXPECT_EQ(engine.calls[1], "BeginOverlay");
    EXPECT_EQ(engine.calls.back(), "Flush");
    EXPECT_EQ(engine.calls[engine.calls.size() - 2], "EndOverlay");
    // The background lies in both pictures, the scale bar only in the output.
    ASSERT_EQ(engine.base.size(), 1u);
    EXPECT_EQ(engine.base[0].op, "FillRect");
    EXPECT_EQ(engine.base[0].pts, (std::vector<int>{0, 0, 400, 300}));
    EXPECT_EQ(engine.base[0].brush.fillColour, 0x123456u);
    EXPECT_EQ(engine.base[0].brush.hatch, 2);
    EXPECT_FALSE(RecordingEngine::Of(engine.output, "DrawLine").empty());
    EXPECT_TRUE(RecordingEngine::Of(engine.base, "DrawLine").empty());
}

TEST_F(DrawTest, FirstPassInBothPicturesSecondPassInOutputOnly)
{
    CGisLayerImpl* areas = AddLayer("areas", true);
    CGisLayerImpl* tracks = AddLayer("tracks", true);
    int idArea = Add(areas, Rect(10, 10, 110, 110), "stand");
    Add(tracks, Line({{200, 20}, {300, 120}}), "track");
    tracks->SetOverlay(true);
    map->SetTitle("Title", nullptr);
    map->ShowTitle(1);
    ASSERT_EQ(map->GetSelection()->SelectId(areas, idArea, 0), 1);

    // Two features, two labels and one selected feature.
    EXPECT_EQ(map->DrawMap(1), 5);

    auto base = engine.base;
    auto out = engine.output;
    ASSERT_EQ(RecordingEngine::Of(base, "FillPolygons").size(), 1u);
    EXPECT_EQ(RecordingEngine::Of(base, "FillPolygons")[0].brush.fillColour, 0xFFFFFFu);
    EXPECT_EQ(RecordingEngine::Of(base, "DrawPolylines").size(), 0u);
    EXPECT_EQ(RecordingEngine::Texts(base), (std::vector<std::string>{"stand"}));

    // The output holds the first pass, the highlight, the overlay layer, the title, the scale
    // bar and, last, the overlay layer's label.
    ASSERT_EQ(RecordingEngine::Of(out, "FillPolygons").size(), 2u);
    EXPECT_EQ(RecordingEngine::Of(out, "FillPolygons")[1].brush.hatch, 8);  // highlight
    EXPECT_EQ(RecordingEngine::Of(out, "DrawPolylines").size(), 1u);
    std::vector<std::string> texts = RecordingEngine::Texts(out);
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[0], "stand");
    EXPECT_EQ(texts[1], "Title");
    EXPECT_EQ(texts[texts.size() - 2], "m");
    EXPECT_EQ(texts.back(), "track");
    EXPECT_EQ(out.size(), base.size() + 1 + 1 + 1 + 1 + 6 + 6);

    // The order of one full drawing: background, the normal layer in direct mode, labels,
    // then the second pass in overlay mode; the overlay layer is not bracketed.
    const std::vector<std::string> expected = {"FillRect", "BeginDirect", "FillPolygons",
                                               "EndDirect"};
    ASSERT_GE(engine.calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(engine.calls.begin(), engine.calls.begin() + 4), expected);
    std::vector<std::string> second = CallsFrom(engine, "BeginOverlay");
    ASSERT_GE(second.size(), 3u);
    EXPECT_EQ(second[1], "FillPolygons");   // highlight first
    EXPECT_EQ(second[2], "DrawPolylines");  // then the overlay layer, no BeginDirect
    EXPECT_EQ(engine.Count("BeginDirect"), 1);
    EXPECT_EQ(second[second.size() - 2], "EndOverlay");
    EXPECT_EQ(second.back(), "Flush");
    EXPECT_EQ(engine.flushes, 1);
    EXPECT_EQ(map->reloadAll, 0);
}

TEST_F(DrawTest, QuickDrawingRedrawsSecondPassOverKeptBase)
{
    CGisLayerImpl* areas = AddLayer("areas");
    CGisLayerImpl* tracks = AddLayer("tracks");
    Add(areas, Rect(10, 10, 110, 110));
    Add(tracks, Line({{200, 20}, {300, 120}}));
    tracks->SetOverlay(true);
    ASSERT_EQ(map->DrawMap(1), 2);
    const size_t baseSize = engine.base.size();
    CFeature* kept = areas->drawnFeatures.GetAt(0);
    CFeature* keptTrack = tracks->drawnFeatures.GetAt(0);

    // Nothing changed: the second pass alone, from the kept features, result 0.
    engine.calls.clear();
    EXPECT_EQ(map->DrawMap(0), 0);
    EXPECT_EQ(engine.calls[0], "BeginOverlay");
    EXPECT_EQ(engine.Count("FillRect"), 0);
    EXPECT_EQ(engine.Count("FillPolygons"), 0);
    EXPECT_EQ(engine.Count("DrawPolylines"), 1);
    EXPECT_EQ(engine.base.size(), baseSize);
    EXPECT_EQ(tracks->drawnFeatures.GetAt(0), keptTrack);

    // A change to the overlay layer only: still quick, the overlay layer is read again.
    Add(tracks, Line({{200, 200}, {300, 250}}));
    engine.calls.clear();
    EXPECT_EQ(map->DrawMap(0), 0);
    EXPECT_EQ(engine.Count("FillRect"), 0);
    EXPECT_EQ(engine.Count("DrawPolylines"), 2);
    EXPECT_EQ(tracks->drawnFeatures.Count(), 2);
    EXPECT_EQ(areas->drawnFeatures.GetAt(0), kept);

    // A change to a visible first-pass layer: a full drawing with its count.
    Add(areas, Rect(150, 150, 170, 170));
    engine.calls.clear();
    EXPECT_EQ(map->DrawMap(0), 4);
    EXPECT_EQ(engine.calls[0], "FillRect");
    EXPECT_EQ(engine.Count("FillPolygons"), 2);
    EXPECT_EQ(areas->drawnFeatures.Count(), 2);
    // The other first-pass features came from memory.
    EXPECT_EQ(tracks->redrawPending, 0);
    EXPECT_EQ(areas->redrawPending, 0);
}

TEST_F(DrawTest, ViewChangeRereadsAndOnlyFullDrawingClearsReload)
{
    CGisLayerImpl* areas = AddLayer("areas");
    Add(areas, Rect(10, 10, 20, 20));
    Add(areas, Rect(1000, 1000, 1010, 1010));  // outside the view
    ASSERT_EQ(map->DrawMap(1), 1);
    EXPECT_EQ(areas->drawnFeatures.Count(), 1);  // the source's view filter
    CFeature* first = areas->drawnFeatures.GetAt(0);

    // A drawing without a view change draws from memory.
    EXPECT_EQ(map->DrawMap(1), 1);
    EXPECT_EQ(areas->drawnFeatures.GetAt(0), first);

    // A view change: every DrawMap(0) is full and reads again until a DrawMap(1).
    SetView(900, 900, 1300, 1200);
    EXPECT_EQ(map->reloadAll, 1);
    engine.Reset();
    EXPECT_EQ(map->DrawMap(0), 1);
    EXPECT_EQ(engine.calls[0], "FillRect");
    EXPECT_EQ(map->reloadAll, 1);
    ASSERT_EQ(areas->drawnFeatures.Count(), 1);
    EXPECT_DOUBLE_EQ(areas->drawnFeatures.GetAt(0)->bbox[0], 1000.0);
    engine.Reset();
    EXPECT_EQ(map->DrawMap(0), 1);
    EXPECT_EQ(engine.calls[0], "FillRect");
    EXPECT_EQ(map->DrawMap(1), 1);
    EXPECT_EQ(map->reloadAll, 0);
    engine.Reset();
    EXPECT_EQ(map->DrawMap(0), 0);
    EXPECT_EQ(engine.calls[0], "BeginOverlay");
}

TEST_F(DrawTest, LayerOutsideZoomRangeIsNeitherDrawnNorCountedAndKeepsItsFeatures)
{
    CGisLayerImpl* areas = AddLayer("areas");
    CGisLayerImpl* points = AddLayer("points");
    Add(areas, Rect(10, 10, 20, 20));
    Add(points, Point(50, 50));
    ASSERT_EQ(map->DrawMap(1), 2);
    CFeature* kept = areas->drawnFeatures.GetAt(0);

    struct Row {
        double min, max;
        int expected;
    } rows[] = {{400, 400, 2}, {0, 399.9, 1}, {400.1, 1000, 1}, {100, 400, 2}, {400, 1e9, 2}};
    for (const Row& r : rows) {
        areas->zoomMin = r.min;
        areas->zoomMax = r.max;
        areas->zoomRangeOn = 1;
        SetView();  // reload
        engine.Reset();
        EXPECT_EQ(map->DrawMap(1), r.expected) << r.min << " " << r.max;
        EXPECT_EQ(RecordingEngine::Of(engine.drawn, "FillPolygons").size(),
                  static_cast<size_t>(r.expected - 1));
        if (r.expected == 1)
            EXPECT_EQ(areas->drawnFeatures.GetAt(0), kept);
        else
            kept = areas->drawnFeatures.GetAt(0);
    }
    // Invisible layers are skipped alike.
    areas->zoomRangeOn = 0;
    areas->SetVisible(0);
    EXPECT_EQ(map->DrawMap(1), 1);
}

TEST_F(DrawTest, PixelsAreCutTowardZeroAndRepeatedPixelsDropped)
{
    CGisLayerImpl* lines = AddLayer("lines");
    // (10.9, 299.5) -> (10, 0); (10.2, 299.9) falls on the same pixel and is dropped;
    // (-0.5, 150) -> (0, 150): cut toward zero, not down.
    Add(lines, Line({{10.9, 299.5}, {20.2, 280.1}, {20.7, 280.6}, {20.9, 280.2}, {-0.5, 150}}));
    // A two-vertex line on one pixel keeps both vertices.
    Add(lines, Line({{100.2, 100.2}, {100.8, 100.7}}));
    // Three vertices on one pixel: the first two stay.
    Add(lines, Line({{200.1, 100.1}, {200.2, 100.2}, {200.3, 100.3}}));
    ASSERT_EQ(map->DrawMap(1), 3);
    auto polylines = RecordingEngine::Of(engine.drawn, "DrawPolylines");
    ASSERT_EQ(polylines.size(), 3u);
    EXPECT_EQ(polylines[0].pts, (std::vector<int>{10, 0, 20, 19, 0, 150}));
    EXPECT_EQ(polylines[0].parts, (std::vector<int>{3}));
    EXPECT_EQ(polylines[1].pts, (std::vector<int>{100, 199, 100, 199}));
    EXPECT_EQ(polylines[2].pts, (std::vector<int>{200, 199, 200, 199}));
    EXPECT_EQ(polylines[2].parts, (std::vector<int>{2}));
}

// A resolution whose reciprocal is not exact, and vertices on pixel edges, a hair either side
// of them and inside pixels: every pixel is the quotient's, cut toward zero.
TEST_F(DrawTest, PixelsAreThoseOfTheDivisionAlsoOnPixelEdges)
{
    SetView(0.1, 0.3, 0.1 + 400 / 3.0, 0.3 + 100);
    const double res = map->resolution > 0.0 ? map->resolution : map->GetExtentWidth() / 400;
    const double left = map->view[0], bottom = map->view[3];
    std::vector<CGeoPoint> vertices;
    for (int k = 0; k < 4000; ++k) {
        double x = left + (k * 37 % 400) * res;
        double y = bottom + (k * 53 % 300) * res;
        if (k % 4 == 1) {
            x = std::nextafter(x, -1e9);
            y = std::nextafter(y, 1e9);
        } else if (k % 4 == 2) {
            x = std::nextafter(x, 1e9);
            y = std::nextafter(y, -1e9);
        } else if (k % 4 == 3) {
            x += res * (k % 7) / 7.0;
            y -= res * (k % 5) / 5.0;
        }
        vertices.push_back({x, y});
    }
    CGisLayerImpl* lines = AddLayer("lines");
    Add(lines, Line(vertices));
    ASSERT_EQ(map->DrawMap(1), 1);
    std::vector<int> expected;
    for (const CGeoPoint& v : vertices) {
        const int px = static_cast<int>((v.x - left) / res);
        const int py = static_cast<int>(300 - (v.y - bottom) / res);
        const size_t n = expected.size();
        if (n >= 4 && expected[n - 2] == px && expected[n - 1] == py)
            continue;
        expected.push_back(px);
        expected.push_back(py);
    }
    auto polylines = RecordingEngine::Of(engine.drawn, "DrawPolylines");
    ASSERT_EQ(polylines.size(), 1u);
    EXPECT_EQ(polylines[0].pts, expected);
}

TEST_F(DrawTest, AreasKeepTheirRingsAndHoles)
{
    CGisLayerImpl* areas = AddLayer("areas");
    CFeature* outer = Rect(10, 10, 110, 110);
    CGeoPoint hole[] = {{40, 40}, {60, 40}, {60, 60}, {40, 60}, {40, 40}};
    CFeature* both = map->geoTools.AddPart(outer, hole, 5);
    map->geoTools.FreeObject(outer);
    map->geoTools.RecomputeBounds(both);
    Add(areas, both);
    ASSERT_EQ(map->DrawMap(1), 1);
    auto fills = RecordingEngine::Of(engine.drawn, "FillPolygons");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].parts, (std::vector<int>{5, 5}));
    EXPECT_EQ(fills[0].brush.outline, 1);
}

TEST_F(DrawTest, PointSymbolsWidenTheFeatureBox)
{
    CGisLayerImpl* points = AddLayer("points");
    points->style.symbol.size = 12;
    Add(points, Point(100.5, 200.5));
    SetView(0, 0, 800, 600);  // two map units a pixel
    ASSERT_EQ(map->DrawMap(1), 1);
    auto symbols = RecordingEngine::Of(engine.drawn, "DrawSymbol");
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0].x, 50);
    EXPECT_EQ(symbols[0].y, 199);
    EXPECT_EQ(symbols[0].symbol.size, 12);
    // (12 + 5) / 2 = 8 pixels of 2 map units to each side.
    const CGeoRect& b = points->drawnFeatures.GetAt(0)->bbox;
    EXPECT_DOUBLE_EQ(b[0], 100.5 - 16);
    EXPECT_DOUBLE_EQ(b[2], 100.5 + 16);
    EXPECT_DOUBLE_EQ(b[3], 200.5 - 16);
    EXPECT_DOUBLE_EQ(b[1], 200.5 + 16);
}

TEST_F(DrawTest, StyleTextsSetTheWorkingStyleForTheFollowingFeatures)
{
    CGisLayerImpl* lines = AddLayer("lines");
    ASSERT_TRUE(lines->SetKeyField("style"));
    lines->style.line.style = 5;
    lines->style.line.transparency = 10;
    lines->style.line.colour = 0x00FF00;
    lines->style.line.width = 1;
    struct Row {
        const char* text;
        uint32_t colour;
        int width, style, transparency;
    } rows[] = {
        {"Pen(255,3)", 255, 3, 5, 10},                      // the rest stays
        {nullptr, 255, 3, 5, 10},                           // no text: the last values hold
        {"x Pen(16711680\n4,2,33) y", 0xFF0000, 4, 2, 33},  // line feed separates
        {"Pen(1,,9)", 1, 0, 9, 33},                         // empty between separators: 0
        {"Pen(7,8,) Pen(9,9,9,9)", 7, 8, 9, 33},            // end empty; second clause ignored
        {"pen(3,3,3,3)", 7, 8, 9, 33},                      // names are matched exactly
        {"Pen(5,6", 7, 8, 9, 33},                           // unclosed: ignored
        {"Pen( 12,-1,+3,4x)", 12, -1, 3, 4},                // read like atol
    };
    double y = 10;
    for (const Row& r : rows) {
        Add(lines, Line({{10, y}, {300, y}}), nullptr, r.text);
        y += 20;
    }
    ASSERT_EQ(map->DrawMap(1), 8);
    auto polylines = RecordingEngine::Of(engine.drawn, "DrawPolylines");
    ASSERT_EQ(polylines.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(rows[i].text ? rows[i].text : "(none)");
        EXPECT_EQ(polylines[i].pen.colour, rows[i].colour);
        EXPECT_EQ(polylines[i].pen.width, rows[i].width);
        EXPECT_EQ(polylines[i].pen.style, rows[i].style);
        EXPECT_EQ(polylines[i].pen.transparency, rows[i].transparency);
    }
    // The layer's own style is not touched.
    EXPECT_EQ(lines->style.line.colour, 0x00FF00u);
}

TEST_F(DrawTest, StyleTextBrushSymbolAndOutline)
{
    CGeoToolkit& t = map->geoTools;
    CLayerStyle s = *map->GetDefaultStyle();
    CFieldList fields(2);
    CGisLayerImpl* layer = AddLayer("styled");
    fields.SetLayer(layer);
    CFeature f;
    f.fields = &fields;

    fields.SetItem(1, "Brush(2,,0) Pen(255,3,2,0)", 4);
    map->ParseMapInfoStyle(&f, &s, "style");
    EXPECT_EQ(s.area.hatch, 2);
    EXPECT_EQ(s.area.fillColour, 0u);
    EXPECT_EQ(s.area.backColour, 0u);
    EXPECT_EQ(s.area.outlinePen.colour, 255u);
    EXPECT_EQ(s.area.outlinePen.width, 3);
    EXPECT_EQ(s.line.colour, 255u);

    fields.SetItem(1, "Brush(2,65280,0,0,50)", 4);
    map->ParseMapInfoStyle(&f, &s, "style");
    EXPECT_EQ(s.area.fillColour, 65280u);
    EXPECT_EQ(s.area.transparency, 50);

    fields.SetItem(1, "Symbol(1,My Symbol ,45,14,20,1,1,66,255,65535)", 4);
    map->ParseMapInfoStyle(&f, &s, "style");
    EXPECT_EQ(s.symbol.kind, 1);
    EXPECT_STREQ(s.symbol.name, "My Symbol ");  // as written
    EXPECT_EQ(s.symbol.angle, 45u);
    EXPECT_EQ(s.symbol.size, 14);
    EXPECT_EQ(s.symbol.transparency, 20);
    EXPECT_EQ(s.symbol.shadow, 1);
    EXPECT_EQ(s.symbol.halo, 1);
    EXPECT_EQ(s.symbol.code, 66);
    EXPECT_EQ(s.symbol.colour, 255u);
    EXPECT_EQ(s.symbol.haloColour, 65535u);

    // A name longer than the field is cut to 255 characters.
    std::string longName = "Symbol(0," + std::string(300, 'n') + ")";
    fields.SetItem(1, longName.c_str(), 4);
    map->ParseMapInfoStyle(&f, &s, "style");
    EXPECT_EQ(std::strlen(s.symbol.name), 255u);

    // Nothing without attributes or value.
    CLayerStyle before = s;
    fields.SetItem(1, nullptr, 4);
    map->ParseMapInfoStyle(&f, &s, "style");
    f.fields = nullptr;
    map->ParseMapInfoStyle(&f, &s, "style");
    EXPECT_EQ(std::memcmp(&before.symbol, &s.symbol, sizeof s.symbol), 0);
    (void)t;
}

TEST_F(DrawTest, NullFeatureIsLookedAtBeforeItIsRead)
{
    map->DrawFeature(nullptr, nullptr, true);
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_EQ(map->screenPointCapacity, 0);
    // A null style stands for the map's default style.
    CFeature* f = Line({{1, 1}, {50, 50}});
    map->DrawFeature(f, nullptr, false);
    auto polylines = RecordingEngine::Of(engine.drawn, "DrawPolylines");
    ASSERT_EQ(polylines.size(), 1u);
    EXPECT_EQ(polylines[0].pen.colour, map->GetDefaultStyle()->line.colour);
    EXPECT_EQ(map->screenPointCapacity, 22);
    EXPECT_EQ(map->screenPartCapacity, 6);
    map->geoTools.FreeObject(f);
}

TEST_F(DrawTest, ZoomedFarInPointsAreClippedBeforeTheyBecomePixels)
{
    CGisLayerImpl* layer = AddLayer("big");
    // An area much larger than the view and a line across it.
    Add(layer, Rect(-1e7, -1e7, 1e7, 1e7));
    Add(layer, Line({{-1e7, -1e7}, {1e7, 1e7}}));
    // 0.0025 map units a pixel: the corners lie 4e9 pixels away, beyond 32 bits.
    SetView(0, 0, 1, 0.75);
    ASSERT_EQ(map->DrawMap(1), 2);

    auto fills = RecordingEngine::Of(engine.drawn, "FillPolygons");
    ASSERT_EQ(fills.size(), 1u);
    ASSERT_EQ(fills[0].parts.size(), 1u);
    // The ring became the clip box round the window: the window is covered.
    int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
    for (size_t i = 0; i < fills[0].pts.size(); i += 2) {
        minX = std::min(minX, fills[0].pts[i]);
        maxX = std::max(maxX, fills[0].pts[i]);
        minY = std::min(minY, fills[0].pts[i + 1]);
        maxY = std::max(maxY, fills[0].pts[i + 1]);
    }
    EXPECT_EQ(minX, -4096);
    EXPECT_EQ(maxX, 400 + 4096);
    EXPECT_EQ(minY, -4096);
    EXPECT_EQ(maxY, 300 + 4096);

    // The diagonal keeps its direction (x = y in map units is y = 300 - x here).
    auto lines = RecordingEngine::Of(engine.drawn, "DrawPolylines");
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].parts, (std::vector<int>{2}));
    const std::vector<int>& p = lines[0].pts;
    for (size_t i = 0; i < p.size(); i += 2) {
        EXPECT_NEAR(p[i + 1], 300 - p[i], 1);
        EXPECT_GE(p[i], -4096);
        EXPECT_LE(p[i], 400 + 4096);
    }

    // A line entirely off the window draws nothing; a line that leaves and comes back is cut
    // into two parts.
    engine.Reset();
    CFeature* off = Line({{-1e7, 5e6}, {-9e6, 5e6}});
    map->DrawFeature(off, nullptr, false);
    EXPECT_TRUE(engine.calls.empty());
    CFeature* back = Line({{0.1, 0.1}, {1e7, 0.1}, {1e7, 0.5}, {0.1, 0.5}});
    map->DrawFeature(back, nullptr, false);
    lines = RecordingEngine::Of(engine.drawn, "DrawPolylines");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].parts, (std::vector<int>{2, 2}));
    EXPECT_EQ(lines[0].pts, (std::vector<int>{40, 260, 4496, 260, 4496, 100, 40, 100}));
    // A far point is handed on inside the int range, far off the window.
    CFeature* far = Point(1e7, 0);
    map->DrawFeature(far, nullptr, false);
    auto symbols = RecordingEngine::Of(engine.drawn, "DrawSymbol");
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_GT(symbols[0].x, 1000000);
    EXPECT_EQ(symbols[0].y, 300);
    map->geoTools.FreeObject(off);
    map->geoTools.FreeObject(back);
    map->geoTools.FreeObject(far);
}

TEST_F(DrawTest, ClippedAreaKeepsItsHole)
{
    CGisLayerImpl* layer = AddLayer("big");
    CFeature* outer = Rect(-1e7, -1e7, 1e7, 1e7);
    CGeoPoint hole[] = {{0.25, 0.25}, {0.5, 0.25}, {0.5, 0.5}, {0.25, 0.5}, {0.25, 0.25}};
    CFeature* both = map->geoTools.AddPart(outer, hole, 5);
    map->geoTools.FreeObject(outer);
    map->geoTools.RecomputeBounds(both);
    Add(layer, both);
    SetView(0, 0, 1, 0.75);
    ASSERT_EQ(map->DrawMap(1), 1);
    auto fills = RecordingEngine::Of(engine.drawn, "FillPolygons");
    ASSERT_EQ(fills.size(), 1u);
    ASSERT_EQ(fills[0].parts.size(), 2u);
    // The hole, inside the window, is passed whole: (100, 100) to (200, 200).
    ASSERT_EQ(fills[0].parts[1], 5);
    std::vector<int> ring(fills[0].pts.end() - 10, fills[0].pts.end());
    EXPECT_EQ(ring[0], ring[8]);
    EXPECT_EQ(ring[1], ring[9]);
    for (size_t i = 0; i < ring.size(); ++i)
        EXPECT_TRUE(ring[i] == 100 || ring[i] == 200) << i;
}

TEST_F(DrawTest, GeometryTypesAreRefreshedAfterDrawing)
{
    CGisLayerImpl* layer = AddLayer("mixed");
    Add(layer, Point(10, 10));
    Add(layer, Line({{20, 20}, {30, 30}}));
    layer->geometryTypes = 0;
    map->DrawMap(1);
    EXPECT_EQ(layer->GetGeometryTypes() & (FT_POINT | FT_LINE), FT_POINT | FT_LINE);
}

// ---- Cancellation ----

class CancelTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        big = AddLayer("big");
        for (int i = 0; i < 25000; ++i)
            Add(big, Point(1 + (i % 390), 1 + (i / 390) % 290));
        small = AddLayer("small");
        smallId = Add(small, Rect(10, 10, 20, 20));
        map->layers.MoveLayer(1, 0);  // small on top: drawn after big
        ASSERT_EQ(map->layers.LayerAt(1), big);
    }
    void TearDown() override
    {
        SetKeyPumpHook(nullptr);
        DrawTest::TearDown();
    }
    CGisLayerImpl* big = nullptr;
    CGisLayerImpl* small = nullptr;
    int smallId = -1;
};

TEST_F(CancelTest, KeyPumpRunsEveryTenThousandElements)
{
    int pumps = 0;
    SetKeyPumpHook([&] { ++pumps; });
    EXPECT_EQ(map->DrawMap(1), 25001);
    EXPECT_EQ(pumps, 2);
    // Each pump is preceded by a Flush, plus the final one.
    EXPECT_EQ(engine.flushes, 3);
}

// The features are read ahead on a worker thread: they are still drawn in the driver's order,
// across the pauses for the key pump.
TEST_F(CancelTest, FeaturesReadAheadAreDrawnInTheDriversOrder)
{
    int pumps = 0;
    SetKeyPumpHook([&] { ++pumps; });
    EXPECT_EQ(map->DrawMap(1), 25001);
    EXPECT_EQ(pumps, 2);
    const auto symbols = RecordingEngine::Of(engine.drawn, "DrawSymbol");
    ASSERT_EQ(symbols.size(), 25000u);
    int outOfOrder = 0;
    for (int i = 0; i < 25000; ++i)
        outOfOrder += symbols[static_cast<size_t>(i)].x != 1 + (i % 390);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(big->drawnFeatures.Count(), 25000);
    EXPECT_EQ(big->redrawPending, 0);
}

// The layer above is read ahead while the big one is drawn: it is still drawn after it, and a
// drawing cancelled in the big layer leaves the one above as it was.
TEST_F(CancelTest, TheNextLayerIsReadAheadYetDrawnAfterAndACancelLeavesIt)
{
    ASSERT_EQ(map->DrawMap(1), 25001);
    const auto& calls = engine.calls;
    const auto lastSymbol = std::find(calls.rbegin(), calls.rend(), "DrawSymbol");
    const auto fill = std::find(calls.begin(), calls.end(), "FillPolygons");
    ASSERT_NE(fill, calls.end());
    EXPECT_GT(fill - calls.begin(), calls.rend() - lastSymbol - 1);
    ASSERT_EQ(small->drawnFeatures.Count(), 1);
    CFeature* kept = small->drawnFeatures.GetAt(0);

    SetKeyPumpHook([&] { map->CancelDraw(); });
    map->reloadAll = 1;
    EXPECT_EQ(map->DrawMap(1), 10000);
    EXPECT_EQ(big->redrawPending, 1);
    EXPECT_EQ(small->drawnFeatures.Count(), 1);
    EXPECT_EQ(small->drawnFeatures.GetAt(0), kept);
    EXPECT_EQ(small->redrawPending, 0);

    SetKeyPumpHook(nullptr);
    EXPECT_EQ(map->DrawMap(1), 25001);
    EXPECT_EQ(small->drawnFeatures.Count(), 1);
    EXPECT_EQ(big->drawnFeatures.Count(), 25000);
}

TEST_F(CancelTest, EscDuringALargeLayerStopsWithinTenThousandElements)
{
    ASSERT_EQ(map->selection.SelectId(small, smallId, 0), 1);
    ASSERT_EQ(map->selection.GetSelCount(), 1);
    SetKeyPumpHook([&] { map->CancelDraw(); });
    const int count = map->DrawMap(1);
    EXPECT_EQ(count, 10000);
    EXPECT_EQ(map->drawCancelled, 1);
    // The picture: what was drawn plus the second pass without the highlight, with the scale
    // bar; the layers above were not drawn.
    EXPECT_EQ(RecordingEngine::Of(engine.drawn, "DrawSymbol").size(), 10000u);
    EXPECT_EQ(RecordingEngine::Of(engine.drawn, "FillPolygons").size(), 0u);
    EXPECT_FALSE(RecordingEngine::Of(engine.output, "DrawLine").empty());
    EXPECT_EQ(engine.calls.back(), "Flush");

    // The cancelled drawing does not count as a complete one: the interrupted layer is read
    // again, every layer is brought up to the view, and a quick drawing is a full one.
    EXPECT_EQ(big->drawnFeatures.Count(), 10000);
    EXPECT_EQ(big->redrawPending, 1);
    EXPECT_EQ(map->reloadAll, 1);
    EXPECT_EQ(map->firstPassIncomplete, 1);

    SetKeyPumpHook(nullptr);
    engine.Reset();
    EXPECT_EQ(map->DrawMap(0), 25001 + 1);
    EXPECT_EQ(engine.calls[0], "FillRect");
    EXPECT_EQ(big->drawnFeatures.Count(), 25000);
    EXPECT_EQ(map->firstPassIncomplete, 0);
    EXPECT_EQ(map->reloadAll, 1);  // a DrawMap(0) leaves it
    EXPECT_EQ(map->DrawMap(1), 25001 + 1);
    EXPECT_EQ(map->reloadAll, 0);
    engine.Reset();
    EXPECT_EQ(map->DrawMap(0), 0);
    EXPECT_EQ(engine.calls[0], "BeginOverlay");
}

TEST_F(CancelTest, CancelWhileDrawingFromMemoryStillForcesAFullDrawing)
{
    ASSERT_EQ(map->DrawMap(1), 25001);
    SetKeyPumpHook([&] { map->CancelDraw(); });
    EXPECT_EQ(map->DrawMap(1), 10000);
    // Drawn from the list: the list is whole and need not be read again.
    EXPECT_EQ(big->drawnFeatures.Count(), 25000);
    EXPECT_EQ(big->redrawPending, 0);
    EXPECT_EQ(map->firstPassIncomplete, 1);
    SetKeyPumpHook(nullptr);
    engine.Reset();
    EXPECT_EQ(map->DrawMap(0), 25001);
    EXPECT_EQ(engine.calls[0], "FillRect");
}

TEST_F(CancelTest, ADrawingAskedForByAKeyFollowsTheRunningOne)
{
    // A key that moves the view and redraws, handled while the big layer is drawn: the
    // running drawing stops, and the new one draws the new view when it has returned.
    int pumps = 0;
    SetKeyPumpHook([&] {
        if (++pumps == 1) {
            SetView(0, 0, 200, 150);
            EXPECT_EQ(map->DrawMap(1), 0);
            EXPECT_EQ(map->DrawMap(0), 0);
        }
    });
    const int count = map->DrawMap(0);
    // The points with x <= 200 and y <= 150 of the grid, and the small area.
    int inView = 0;
    for (int i = 0; i < 25000; ++i)
        inView += 1 + (i % 390) <= 200 && 1 + (i / 390) % 290 <= 150;
    EXPECT_EQ(count, inView + 1);
    EXPECT_EQ(big->drawnFeatures.Count(), inView);
    EXPECT_EQ(map->reloadAll, 0);
    EXPECT_EQ(map->firstPassIncomplete, 0);
    EXPECT_EQ(map->drawing, 0);
    EXPECT_EQ(map->deferredDraw, -1);
    EXPECT_GE(pumps, 1);
}

// ---- A layer read beyond what the map keeps ----

// A layer whose drawing reads more than the map keeps of it: its features go back to the
// driver once drawn, and what comes after the drawing (a redraw, the labels, the pick tools)
// reads them again over the view, with the same results as from a kept list.
class KeptFeaturesTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        stands = AddLayer("stands", true);
        stands->SetSelectable(1);
        for (int i = 0; i < 48; ++i) {
            const double x = 10 + (i % 8) * 45, y = 10 + (i / 8) * 45;
            Add(stands, Rect(x, y, x + 40, y + 40), ("S" + std::to_string(i)).c_str());
        }
        Add(stands, Rect(500, 500, 540, 540), "outside");  // beyond the view
        // A layer below, read ahead also while the stands are read by the drawing itself.
        CGisLayerImpl* roads = AddLayer("roads");
        Add(roads, Line({{0, 5}, {400, 5}}));
        wells = AddLayer("wells");
        for (int i = 0; i < 30; ++i)
            Add(wells, Point(5 + i * 13, 290));
    }

    struct Outcome {
        int count = 0, kept = 0, redrawCount = 0;
        bool whole = true;
        std::vector<std::vector<int>> areas, redrawn;
        std::vector<std::string> labels;
        std::vector<double> picked;  // the lower left corners of the selected copies
        std::vector<double> wellBoxes;
    };

    Outcome Draw(size_t budget)
    {
        map->drawnFeatureBudget = budget;
        map->reloadAll = 1;
        Outcome r;
        engine.Reset();
        r.count = map->DrawMap(1);
        r.kept = stands->drawnFeatures.Count();
        r.whole = stands->drawnWhole;
        for (const Prim& p : RecordingEngine::Of(engine.drawn, "FillPolygons"))
            r.areas.push_back(p.pts);
        for (const Prim& p : RecordingEngine::Of(engine.drawn, "DrawString"))
            r.labels.push_back(p.text + "@" + std::to_string(p.x) + "," + std::to_string(p.y));
        // A drawing without a change of the view.
        engine.Reset();
        r.redrawCount = map->DrawMap(1);
        for (const Prim& p : RecordingEngine::Of(engine.drawn, "FillPolygons"))
            r.redrawn.push_back(p.pts);
        // A click on a stand's edge, then a box over four more.
        CFeature* click = Point(55, 30);
        map->selection.SetSelectMode(SELECT_NEW);
        EXPECT_EQ(map->selection.Pick(click), 1);
        map->geoTools.FreeObject(click);
        CFeature* box = Rect(150, 150, 200, 200);
        map->selection.SetSelectMode(SELECT_ADD);
        EXPECT_EQ(map->selection.Pick(box), 1);
        map->geoTools.FreeObject(box);
        for (int i = 0; i < map->selection.GetSelCount(); ++i) {
            const CFeature* f = map->selection.GetSelFeature(i);
            r.picked.push_back(f->bbox[0]);
            r.picked.push_back(f->bbox[3]);
        }
        map->selection.ClearSelection();
        // The points as the drawing left them: boxes widened by their symbols.
        DrawnFeatureReader reader(wells, map->view);
        for (CFeature* f = reader.Next(); f; f = reader.Next())
            r.wellBoxes.insert(r.wellBoxes.end(), f->bbox.r, f->bbox.r + 4);
        return r;
    }

    CGisLayerImpl* stands = nullptr;
    CGisLayerImpl* wells = nullptr;
};

TEST_F(KeptFeaturesTest, RedrawLabelsAndPicksAgreeWhetherTheLayerIsKeptOrReadAgain)
{
    // Read ahead on the worker, and with a style field by the drawing itself.
    for (const char* keyField : {"", "style"}) {
        SCOPED_TRACE(std::string("style field '") + keyField + "'");
        stands->SetKeyField(keyField);
        const Outcome kept = Draw(kDrawnFeatureBudget);
        EXPECT_EQ(kept.kept, 48);
        EXPECT_TRUE(kept.whole);
        ASSERT_EQ(kept.areas.size(), 48u);
        ASSERT_GE(kept.labels.size(), 48u);     // with the scale bar's texts
        ASSERT_EQ(kept.picked.size(), 2u * 5);  // two corner values per stand picked

        const Outcome readAgain = Draw(2000);  // room for a few records only
        EXPECT_EQ(readAgain.kept, 0);
        EXPECT_FALSE(readAgain.whole);
        EXPECT_EQ(readAgain.count, kept.count);
        EXPECT_EQ(readAgain.areas, kept.areas);
        EXPECT_EQ(readAgain.labels, kept.labels);
        EXPECT_EQ(readAgain.redrawCount, kept.redrawCount);
        EXPECT_EQ(readAgain.redrawn, kept.areas);
        EXPECT_EQ(readAgain.picked, kept.picked);
        ASSERT_EQ(kept.wellBoxes.size(), 30u * 4);
        EXPECT_LT(kept.wellBoxes[0], 5.0);  // widened
        EXPECT_EQ(readAgain.wellBoxes, kept.wellBoxes);

        // The list is kept again once the layer fits.
        const Outcome again = Draw(kDrawnFeatureBudget);
        EXPECT_EQ(again.kept, 48);
        EXPECT_TRUE(again.whole);
    }
}

// ---- Raster layers ----

namespace {

// An RGB GeoTIFF, light grey all over.
std::string MakeGeoTiff(const std::string& dir)
{
    return testing_raster::MakeRaster(dir + "/image.tif", "GTiff", 40, 30, {0, 10, 0, 300, 0, -10},
                                      [](int, int, int) { return uint8_t(200); });
}

}  // namespace

TEST_F(DrawTest, RasterLayerIsBlendedInDirectModeAndKeptInTheBase)
{
    std::string dir =
        std::filesystem::temp_directory_path() / ("lumbra-draw-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string tif = MakeGeoTiff(dir);
    ASSERT_FALSE(tif.empty());
    int index = map->layers.AddRasterLayer(tif.c_str(), "image", -1, nullptr);
    ASSERT_GE(index, 0);
    CGisLayerImpl* raster = map->layers.LayerAt(index);
    raster->style.image.transparency = 30;
    CGisLayerImpl* areas = AddLayer("areas");  // below the image
    Add(areas, Rect(10, 10, 20, 20));
    SetView();

    EXPECT_EQ(map->DrawMap(1), 1);  // images are not counted
    // The area (bottom) first, then the image between BeginDirect and EndDirect.
    std::vector<std::string> expected = {"FillRect",    "BeginDirect", "FillPolygons", "EndDirect",
                                         "BeginDirect", "DrawImage",   "EndDirect"};
    EXPECT_EQ(std::vector<std::string>(engine.calls.begin(), engine.calls.begin() + 7), expected);
    auto images = RecordingEngine::Of(engine.base, "DrawImage");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].image.transparency, 30);
    EXPECT_EQ(images[0].w, 400);
    EXPECT_EQ(images[0].h, 300);
    EXPECT_EQ(raster->redrawPending, 0);
    std::filesystem::remove_all(dir);
}

namespace {

// An ENVI raster (".dat" with its ".hdr"): red rising to the east, green to the south, blue 50.
std::string MakeEnviDat(const std::string& dir)
{
    return testing_raster::MakeRaster(
        dir + "/kaart.dat", "ENVI", 40, 30, {0, 10, 0, 300, 0, -10}, [](int b, int row, int col) {
            return static_cast<uint8_t>(b == 1 ? col * 6 : b == 2 ? row * 8 : 50);
        });
}

}  // namespace

// A ".dat" layer file opens through the raster driver and is drawn where GDAL places it.
TEST_F(DrawTest, DatRasterLayerIsPlacedAndDrawnAsGdalPlacesIt)
{
    std::string dir =
        std::filesystem::temp_directory_path() / ("lumbra-dat-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string dat = MakeEnviDat(dir);
    ASSERT_FALSE(dat.empty());
    ASSERT_TRUE(map->SetProjection("EPSG:3301"));
    const int index = map->layers.AddLayer(nullptr, dat.c_str(), -1, nullptr);
    ASSERT_GE(index, 0);
    CGisLayerImpl* layer = map->layers.LayerAt(index);
    EXPECT_EQ(layer->GetLayerType(), 2);
    CGeoRect e;
    layer->GetLayerExtent(&e);
    EXPECT_NEAR(e[0], 0, 1e-6);
    EXPECT_NEAR(e[1], 300, 1e-6);
    EXPECT_NEAR(e[2], 400, 1e-6);
    EXPECT_NEAR(e[3], 0, 1e-6);
    SetView();

    map->DrawMap(1);
    auto images = RecordingEngine::Of(engine.base, "DrawImage");
    ASSERT_EQ(images.size(), 1u);
    const Prim& image = images[0];
    ASSERT_EQ(image.w, 400);
    ASSERT_EQ(image.h, 300);
    ASSERT_NE(image.planes, nullptr);
    // The window pixel (x, y) shows the map point (x + 0.5, 299.5 - y): image column x / 10,
    // row y / 10.
    const size_t plane = 400 * 300;
    for (auto [x, y] : {std::pair{0, 0}, {399, 0}, {0, 299}, {123, 77}, {399, 299}, {255, 150}}) {
        const size_t at = static_cast<size_t>(y) * 400 + x;
        EXPECT_EQ(image.planes[at], (x / 10) * 6) << x << "," << y;
        EXPECT_EQ(image.planes[plane + at], (y / 10) * 8) << x << "," << y;
        EXPECT_EQ(image.planes[2 * plane + at], 50) << x << "," << y;
    }
    std::filesystem::remove_all(dir);
}

// A web object layer drawn once holds the objects of its view; walking and counting them
// through the map model (which clears the filter with four zeros first) gives those objects.
TEST_F(DrawTest, WebObjectLayerIsWalkedAndCountedAfterADrawing)
{
    const char* reply = "<objects>"
                        "<object id=\"A1\" label=\"Stand A\" wkt=\"POLYGON ((100 100, 200 100, 200 "
                        "200, 100 100))\"/>"
                        "<object id=\"B2\" label=\"Line B\" wkt=\"LINESTRING (50 50, 300 250)\"/>"
                        "<object id=\"C3\" label=\"Point C\" wkt=\"POINT (120 130)\"/>"
                        "</objects>";
    TestHttpServer server([&](const TestHttpRequest& req) {
        TestHttpReply r;
        r.contentType = "text/xml";
        r.body = req.path == "/objects" ? reply : "";
        r.status = req.path == "/objects" ? 200 : 404;
        return r;
    });
    ASSERT_TRUE(server.Ok());
    const std::string source = "RXL:" + server.BaseUrl() + "/objects?layer=stands";
    const int index = map->layers.AddVectorLayer(source.c_str(), "web", -1, nullptr);
    ASSERT_GE(index, 0);
    CGisLayerImpl* layer = map->layers.LayerAt(index);
    SetView();
    map->DrawMap(1);
    EXPECT_EQ(server.RequestCount(), 1u);

    EXPECT_EQ(layer->GetFeatureCount(), 3);
    std::vector<std::string> labels;
    for (CFeature* f = layer->GetFirstFeature(); f; f = layer->GetNextFeature())
        labels.push_back(f->label ? f->label : "");
    EXPECT_EQ(labels, (std::vector<std::string>{"Stand A", "Line B", "Point C"}));
    EXPECT_EQ(server.RequestCount(), 1u);
}
