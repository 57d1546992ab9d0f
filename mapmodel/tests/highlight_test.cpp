// The second pass's own drawings: the selection highlight with its corner, move and vertex
// marks, the title in its nine positions and the scale bar's lengths, layout and labels.
#include "DrawTestUtil.h"
#include "MapModes.h"
#include "Units.h"

namespace {

std::vector<Prim> Lines(const std::vector<Prim>& picture)
{
    return RecordingEngine::Of(picture, "DrawLine");
}

// The FillRect calls of a picture that are marks (not the background).
std::vector<Prim> Marks(const std::vector<Prim>& picture)
{
    std::vector<Prim> r;
    for (const Prim& p : RecordingEngine::Of(picture, "FillRect"))
        if (!(p.pts[0] == 0 && p.pts[1] == 0))
            r.push_back(p);
    return r;
}

}  // namespace

// ---- Scale bar ----

class ScaleBarTest : public DrawTest {
protected:
    // Draws the map in a window of w x h with a view of the given width; the scale bar's
    // lines and texts.
    void DrawWith(int w, int h, double viewWidth)
    {
        map->SetWindowSize(w, h);
        engine.canvasWidth = w;
        engine.canvasHeight = h;
        SetView(0, 0, viewWidth, viewWidth * h / w);
        engine.Reset();
        map->DrawMap(1);
        lines = Lines(engine.drawn);
        texts = RecordingEngine::Of(engine.drawn, "DrawString");
    }
    std::vector<std::string> TextList() const
    {
        std::vector<std::string> r;
        for (const Prim& p : texts)
            r.push_back(p.text);
        return r;
    }
    std::vector<Prim> lines;
    std::vector<Prim> texts;
};

TEST_F(ScaleBarTest, ThousandMetresInSevenHundredPixels)
{
    DrawWith(700, 500, 3500);
    // len 1000 m, 200 pixels, right margin 30, bottom margin 20.
    ASSERT_EQ(lines.size(), 6u);
    const std::vector<std::vector<int>> segments = {{470, 480, 670, 480}, {471, 480, 510, 480},
                                                    {510, 480, 550, 480}, {550, 480, 590, 480},
                                                    {590, 480, 630, 480}, {630, 480, 669, 480}};
    const uint32_t colours[6] = {0xFFFFFF, 0, 0xDCDCDC, 0, 0xDCDCDC, 0};
    const int widths[6] = {7, 5, 5, 5, 5, 5};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(lines[i].pts, segments[i]) << i;
        EXPECT_EQ(lines[i].pen.colour, colours[i]) << i;
        EXPECT_EQ(lines[i].pen.width, widths[i]) << i;
        EXPECT_EQ(lines[i].pen.style, 2) << i;
    }
    EXPECT_EQ(TextList(), (std::vector<std::string>{"200", "400", "600", "800", "1000", "m"}));
    const int xs[5] = {490, 530, 570, 610, 650};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(texts[i].x, xs[i]);
        EXPECT_EQ(texts[i].y, 473);
        EXPECT_EQ(texts[i].textStyle.placement, 2);
        EXPECT_STREQ(texts[i].textStyle.face, "Arial");
        EXPECT_EQ(texts[i].textStyle.size, 9);
        EXPECT_EQ(texts[i].textStyle.bold, 1);
        EXPECT_EQ(texts[i].textStyle.halo, 1);
        EXPECT_EQ(texts[i].textStyle.haloColour, 0xFFFFFFu);
    }
    EXPECT_EQ(texts[5].x, 677);
    EXPECT_EQ(texts[5].y, 480);
    EXPECT_EQ(texts[5].textStyle.placement, 5);
}

TEST_F(ScaleBarTest, LengthsAreRoundedToOneSignificantDigitAndFives)
{
    struct Row {
        double viewWidth;
        std::vector<std::string> texts;
        int barPx;  // x5 - x0
    } rows[] = {
        {28000, {"2", "4", "6", "8", "10", "km"}, 250},  // 8000 -> nearer 10000
        {24500, {"1", "2", "3", "4", "5", "km"}, 142},   // 7000 -> nearer 5000
        {3, {"0.8", "m"}, 186},                          // 0.857 -> 0.8
        {14, {"0.8", "1.6", "2.4", "3.2", "4.0", "m"}, 200},
        {0.1, {"0.0", "m"}, -1},                       // 0.0286 -> 0.02, one decimal
        {84, {"4", "8", "12", "16", "20", "m"}, 166},  // 24 -> down to 20
        {770, {"40", "80", "120", "160", "200", "m"}, 181},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.viewWidth);
        DrawWith(700, 500, r.viewWidth);
        EXPECT_EQ(TextList(), r.texts);
        ASSERT_FALSE(lines.empty());
        if (r.barPx >= 0) {
            EXPECT_EQ(lines[0].pts[2] - lines[0].pts[0], r.barPx);
        }
        EXPECT_EQ(lines.size(), r.texts.size() == 2 ? 2u : 6u);
    }
}

// A view of absurd width (an image placed by a damaged world file) draws no bar
// instead of rounding lengths that no integer holds.
TEST_F(ScaleBarTest, ViewsBeyondAnyMapHaveNoBar)
{
    for (double width : {1e300, 1e20, 1e16}) {
        SCOPED_TRACE(width);
        DrawWith(700, 500, width);
        EXPECT_TRUE(lines.empty());
        EXPECT_TRUE(texts.empty());
    }
    DrawWith(700, 500, 1e14);  // a hundred thousand million kilometres still has one
    EXPECT_EQ(lines.size(), 6u);
}

TEST_F(ScaleBarTest, MarginsFollowTheEnginesResolutionAndTheBarCanBeSwitchedOff)
{
    engine.dpiX = engine.dpiY = 144;
    DrawWith(700, 500, 3500);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].pts[2], 700 - 45);
    EXPECT_EQ(lines[0].pts[1], 500 - 30);
    map->ShowScaleBar(0);
    engine.Reset();
    map->DrawMap(1);
    EXPECT_TRUE(Lines(engine.drawn).empty());
}

// ---- Title ----

TEST_F(DrawTest, TitleStandsInItsPositionAndKeepsItsStyle)
{
    map->ShowScaleBar(0);
    CTextStyle style{};
    std::strcpy(style.face, "Arial");
    style.size = 14;
    struct Row {
        int x, y, placement;
    } rows[9] = {{200, 150, 0}, {5, 5, 8},   {200, 5, 7},   {395, 5, 6},  {5, 150, 5},
                 {395, 150, 4}, {5, 295, 3}, {200, 295, 2}, {395, 295, 1}};
    map->ShowTitle(1);
    for (int p = 0; p < 9; ++p) {
        style.placement = p;
        map->SetTitle("Kaart", &style);
        engine.Reset();
        map->DrawMap(1);
        auto texts = RecordingEngine::Of(engine.drawn, "DrawString");
        ASSERT_EQ(texts.size(), 1u) << p;
        EXPECT_EQ(texts[0].x, rows[p].x) << p;
        EXPECT_EQ(texts[0].y, rows[p].y) << p;
        EXPECT_EQ(texts[0].textStyle.placement, rows[p].placement) << p;
        EXPECT_EQ(texts[0].textStyle.size, 14);
        EXPECT_EQ(map->titleStyle.placement, p);  // set back
        EXPECT_TRUE(RecordingEngine::Texts(engine.base).empty());
    }
    // 144 dpi: a margin of 7 pixels.
    engine.dpiX = engine.dpiY = 144;
    style.placement = 1;
    map->SetTitle("Kaart", &style);
    engine.Reset();
    map->DrawMap(1);
    auto texts = RecordingEngine::Of(engine.drawn, "DrawString");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].x, 7);
    EXPECT_EQ(texts[0].y, 7);

    // No title: a position outside 0 to 8, the title hidden, or an empty text.
    style.placement = 9;
    map->SetTitle("Kaart", &style);
    engine.Reset();
    map->DrawMap(1);
    EXPECT_TRUE(RecordingEngine::Of(engine.drawn, "DrawString").empty());
    style.placement = 2;
    map->SetTitle("Kaart", &style);
    map->ShowTitle(0);
    engine.Reset();
    map->DrawMap(1);
    EXPECT_TRUE(RecordingEngine::Of(engine.drawn, "DrawString").empty());
    map->ShowTitle(1);
    map->SetTitle("", &style);
    engine.Reset();
    map->DrawMap(1);
    EXPECT_TRUE(RecordingEngine::Of(engine.drawn, "DrawString").empty());
}

// ---- Selection highlight ----

class HighlightTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        map->ShowScaleBar(0);
        layer = AddLayer("areas");
        id = Add(layer, Rect(100, 100, 200, 200));
        ASSERT_EQ(map->selection.SelectId(layer, id, 0), 1);
    }
    CGisLayerImpl* layer = nullptr;
    int id = -1;
};

TEST_F(HighlightTest, SelectedFeaturesAreDrawnAgainInTheOutputOnly)
{
    CLayerStyle style = *map->GetDefaultStyle();
    style.area.fillColour = 0x0000FF;
    style.area.hatch = 5;
    map->SetSelectionStyle(&style);
    EXPECT_EQ(map->DrawMap(1), 2);
    auto fills = RecordingEngine::Of(engine.output, "FillPolygons");
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[1].brush.hatch, 5);
    EXPECT_EQ(RecordingEngine::Of(engine.base, "FillPolygons").size(), 1u);
    // A quick drawing after the selection is cleared: the base is kept, the highlight gone.
    map->selection.ClearSelection();
    engine.calls.clear();
    EXPECT_EQ(map->DrawMap(0), 0);
    EXPECT_EQ(RecordingEngine::Of(engine.output, "FillPolygons").size(), 1u);
    EXPECT_EQ(engine.Count("FillPolygons"), 0);
}

// The layer's zoom range is in map units whatever distance unit the map shows widths in: at a
// view width where the layer is not drawn its features are neither picked nor highlighted, and
// where it is drawn they are both.
TEST_F(HighlightTest, DrawingPickingAndHighlightTakeTheZoomRangeAtTheWidthInMapUnits)
{
    struct Row {
        int unit;
        double min, max;  // the zoom range
        double width;     // the view's width in map units
        bool shown;
    } rows[] = {
        {UNIT_METRE, 300, 500, 400, true},      {UNIT_METRE, 300, 500, 600, false},
        {UNIT_METRE, 300, 500, 250, false},     {UNIT_KILOMETRE, 300, 500, 400, true},
        {UNIT_KILOMETRE, 0.3, 0.5, 400, false}, {UNIT_KILOMETRE, 300, 500, 600, false},
        {UNIT_MILE, 300, 500, 400, true},       {UNIT_MILE, 0.2, 0.3, 400, false},
        {UNIT_MILE, 300, 500, 250, false},
    };
    layer->SetSelectable(1);
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.unit) + " " + std::to_string(r.min) + ".." +
                     std::to_string(r.max) + " at " + std::to_string(r.width));
        layer->SetZoomRange(r.min, r.max);
        map->SetDistanceUnit(r.unit);
        SetView(150 - r.width / 2, 150 - r.width * 3 / 8, 150 + r.width / 2, 150 + r.width * 3 / 8);
        EXPECT_EQ(layer->CanSelect(), r.shown);
        map->selection.ClearSelection();
        ASSERT_EQ(map->selection.SelectId(layer, id, 0), 1);
        engine.Reset();
        // The layer drawn and its selected feature drawn again, or neither.
        EXPECT_EQ(map->DrawMap(1), r.shown ? 2 : 0);
        EXPECT_EQ(RecordingEngine::Of(engine.base, "FillPolygons").size(), r.shown ? 1u : 0u);
        EXPECT_EQ(RecordingEngine::Of(engine.output, "FillPolygons").size(), r.shown ? 2u : 0u);
        // A click on the feature picks it from what was drawn, or nothing.
        CFeature* click = Point(150, 150);
        map->selection.SetSelectMode(SELECT_NEW);
        map->selection.Pick(click);
        EXPECT_EQ(map->selection.GetSelCount(), r.shown ? 1 : 0);
        map->geoTools.FreeObject(click);
    }
    // An invisible selection layer is not highlighted either.
    map->SetDistanceUnit(UNIT_METRE);
    layer->SetZoomRange(300, 500);
    SetView(-50, 0, 350, 300);
    layer->SetVisible(0);
    engine.Reset();
    EXPECT_EQ(map->DrawMap(1), 0);
}

TEST_F(HighlightTest, CornerAndMoveMarks)
{
    // The box (100, 100) - (200, 200) lies at the pixels (100, 200) - (200, 100).
    const std::vector<std::vector<int>> corners = {
        {97, 197, 103, 203}, {197, 97, 203, 103}, {97, 97, 103, 103}, {197, 197, 203, 203}};
    struct Row {
        int marks, editableOnly, editable;
        bool drawn;
    } rows[] = {
        {0, 0, 0, false}, {1, 0, 0, true}, {1, 1, 0, false}, {1, 1, 1, true}, {1, 2, 0, true}};
    for (const Row& r : rows) {
        map->selection.SetMarkFlags(r.marks, r.editableOnly);
        layer->editable = r.editable;
        engine.Reset();
        map->DrawMap(1);
        auto marks = Marks(engine.output);
        if (!r.drawn) {
            EXPECT_TRUE(marks.empty()) << &r - rows;
            continue;
        }
        ASSERT_EQ(marks.size(), 4u) << &r - rows;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(marks[i].pts, corners[i]);
            EXPECT_EQ(marks[i].brush.fillColour, 0x286928u);
            EXPECT_EQ(marks[i].brush.transparency, 20);
        }
        EXPECT_TRUE(Marks(engine.base).empty());
    }
    // In the move mode: the 8 x 8 move marks at the corners and the centre, no corner marks.
    layer->SetEditable(1);
    map->SetMode(MODE_MOVE);
    ASSERT_EQ(map->GetMode(), MODE_MOVE);
    engine.Reset();
    map->DrawMap(1);
    auto marks = Marks(engine.output);
    ASSERT_EQ(marks.size(), 5u);
    EXPECT_EQ(marks[0].pts, (std::vector<int>{96, 196, 104, 204}));
    EXPECT_EQ(marks[4].pts, (std::vector<int>{146, 146, 154, 154}));
    EXPECT_EQ(marks[4].brush.fillColour, 0u);
    EXPECT_EQ(marks[4].brush.transparency, 50);
}

TEST_F(HighlightTest, VertexMarksShowRepeatedCrowdedUnclosedAndPickedVertices)
{
    map->vertexMarks = 1;
    CFeature* clone = map->selection.GetSelFeature(0);
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->pointCount, 5);
    engine.Reset();
    map->DrawMap(1);
    // Four marks: the closing vertex of the ring has none.
    auto marks = Marks(engine.output);
    ASSERT_EQ(marks.size(), 4u);
    for (const Prim& m : marks) {
        EXPECT_EQ(m.pts[2] - m.pts[0], 8);
        EXPECT_EQ(m.brush.fillColour, 0u);
        EXPECT_EQ(m.brush.transparency, 50);
        EXPECT_EQ(m.brush.outlinePen.colour, 0xFFFFFFu);
    }

    // A ring stored without its closing vertex: its first vertex is olive.
    clone->points[4].x += 50;
    engine.Reset();
    map->DrawMap(1);
    marks = Marks(engine.output);
    ASSERT_EQ(marks.size(), 4u);
    EXPECT_EQ(marks[0].brush.fillColour, 0x00B4B4u);
    EXPECT_EQ(marks[0].brush.transparency, 0);
    EXPECT_EQ(marks[1].brush.fillColour, 0u);  // set back
    clone->points[4] = clone->points[0];

    // A picked range from vertex 3 round to vertex 1 marks 3, 0 and 1.
    map->selection.vertexPart = 0;
    map->selection.vertexFirst = 3;
    map->selection.vertexLast = 1;
    engine.Reset();
    map->DrawMap(1);
    marks = Marks(engine.output);
    ASSERT_EQ(marks.size(), 4u);
    const bool picked[4] = {true, true, false, true};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(marks[i].brush.fillColour, picked[i] ? 0x6432FFu : 0u) << i;
        EXPECT_EQ(marks[i].brush.transparency, picked[i] ? 30 : 50) << i;
    }
    // A single picked vertex (no last).
    map->selection.vertexLast = -1;
    engine.Reset();
    map->DrawMap(1);
    marks = Marks(engine.output);
    EXPECT_EQ(marks[3].brush.fillColour, 0x6432FFu);
    EXPECT_EQ(marks[0].brush.fillColour, 0u);
    // Another part picked: nothing.
    map->selection.vertexPart = 1;
    engine.Reset();
    map->DrawMap(1);
    for (const Prim& m : Marks(engine.output))
        EXPECT_EQ(m.brush.fillColour, 0u);
}

TEST_F(DrawTest, VertexMarksOfLinesRepeatedAndCrowdedVerticesAndTheWindowEdge)
{
    CGisLayerImpl* lines = AddLayer("lines");
    // Vertex 2 repeats vertex 1; vertex 3 lies 3 pixels from it; vertex 4 is off the window.
    int id = Add(lines, Line({{10, 10}, {50, 50}, {50, 50}, {53, 50}, {500, 50}, {60, 60}}));
    ASSERT_EQ(map->selection.SelectId(lines, id, 0), 1);
    map->ShowScaleBar(0);
    map->vertexMarks = 1;
    map->DrawMap(1);
    auto marks = Marks(engine.output);
    ASSERT_EQ(marks.size(), 6u);
    EXPECT_EQ(marks[0].pts, (std::vector<int>{6, 286, 14, 294}));
    EXPECT_EQ(marks[1].brush.fillColour, 0u);
    // The repeated vertex: opaque blue.
    EXPECT_EQ(marks[2].pts, (std::vector<int>{46, 246, 54, 254}));
    EXPECT_EQ(marks[2].brush.fillColour, 0xFF0032u);
    EXPECT_EQ(marks[2].brush.transparency, 0);
    // The crowded vertex: a larger square behind an opaque mark.
    EXPECT_EQ(marks[3].pts, (std::vector<int>{48, 245, 58, 255}));
    EXPECT_EQ(marks[4].pts, (std::vector<int>{49, 246, 57, 254}));
    EXPECT_EQ(marks[4].brush.transparency, 0);
    EXPECT_EQ(marks[4].brush.fillColour, 0u);
    // The vertex off the window has no mark; the next one is compared with vertex 3.
    EXPECT_EQ(marks[5].pts, (std::vector<int>{56, 236, 64, 244}));
    EXPECT_EQ(marks[5].brush.transparency, 50);
    // The brush itself is unchanged.
    EXPECT_EQ(map->vertexMarkBrush.fillColour, 0u);
    EXPECT_EQ(map->vertexMarkBrush.transparency, 50);
}

TEST_F(HighlightTest, MarksOfVerticesFarOutsideTheWindowAreSkippedSafely)
{
    // Zoomed in as far as the view goes (0.1 map units) on a line's second vertex: the other
    // vertices lie some 4e9 pixels away, beyond the 32-bit range (the first one too).
    int far = Add(layer, Line({{-1e6, -1e6}, {100, 100}, {1e6, 100}, {1e6, 1e6}}));
    ASSERT_EQ(map->selection.SelectId(layer, far, 0), 1);
    map->vertexMarks = 1;
    map->selection.SetMarkFlags(1, 0);
    SetView(99.95, 99.9625, 100.05, 100.0375);
    engine.Reset();
    map->DrawMap(1);
    auto marks = Marks(engine.output);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].pts, (std::vector<int>{196, 146, 204, 154}));
    // The move marks: the box corners lie far outside; its centre too.
    map->vertexMarks = 0;
    map->moveMarks = 1;
    engine.Reset();
    map->DrawMap(1);
    EXPECT_TRUE(Marks(engine.output).empty());
}
