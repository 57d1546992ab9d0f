// The mouse tools at the message level: what each mode does with the messages of the map
// window, what the owner is told and in which order, its vetoes, and the resulting view,
// sketch or selection, over the real map model with in-memory layers.
#include <gtest/gtest.h>

#include "ToolFixture.h"
#include "Units.h"

namespace {

using Seq = std::vector<UINT>;

// The threshold is checked on each axis separately. {5, 5} is about 7.07 pixels away yet does not
// pan, while {-6, 2} does.
TEST_F(ToolTest, APanDragOfFivePixelsIsAClickAndSixPixelsPan)
{
    control->SetMode(MODE_PAN);
    const struct {
        int dx, dy;
        bool pans;
    } cases[] = {{5, 0, false}, {0, -5, false}, {5, 5, false},
                 {6, 0, true},  {0, 6, true},   {-6, 2, true}};
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.dx) + "," + std::to_string(c.dy);
        const CGeoRect before = control->GetViewExtent();
        // Both map points are taken before the drag, because a pan changes the screen-to-map
        // transform.
        const std::vector<double> from = MapPoint(200, 150), to = MapPoint(200 + c.dx, 150 + c.dy);
        owner.Take();
        Drag(200, 150, 200 + c.dx, 150 + c.dy);
        const CGeoRect after = control->GetViewExtent();
        std::vector<Msg> tool;
        if (c.pans) {
            // A pan sends the tool notice and the view change before the button-up is passed on.
            EXPECT_EQ(Sequence(), (Seq{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_MAPCTRL_TOOLDONE,
                                       WM_MAPCTRL_VIEWCHANGED, WM_LBUTTONUP}))
                << what;
            // The view moves opposite to the drag, so the map point under the cursor follows it. A
            // drag 6 pixels right gives a negative sx, which lowers the left edge.
            const double sx = from[0] - to[0], sy = from[1] - to[1];
            EXPECT_NEAR(after[0], before[0] + sx, 1e-6) << what;
            EXPECT_NEAR(after[1], before[1] + sy, 1e-6) << what;
            EXPECT_EQ(Redrawn(), 1u) << what;
        } else {
            // A drag too short to pan is passed on as plain mouse messages, with no tool notice
            // and no redraw.
            EXPECT_EQ(Sequence(), (Seq{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP})) << what;
            ExpectExtent(after, before, what);
            EXPECT_EQ(Redrawn(), 0u) << what;
        }
        // Every case must leave the map unlocked, including the ones that only click.
        EXPECT_TRUE(MapLockFree()) << what;
    }
}

TEST_F(ToolTest, TheToolNoticeCarriesTheModeBeforeAPanOrZoom)
{
    const int modes[] = {MODE_PAN, MODE_ZOOM_IN, MODE_ZOOM_OUT};
    for (int mode : modes) {
        control->SetMode(mode);
        owner.Take();
        Drag(100, 100, 140, 130);
        auto done = owner.Of(WM_MAPCTRL_TOOLDONE);
        ASSERT_EQ(done.size(), 1u) << mode;
        // The tool notice carries the mode in wParam. lParam is 0 because pan and zoom make no
        // sketch.
        EXPECT_EQ(done[0].wParam, static_cast<WPARAM>(mode));
        EXPECT_EQ(done[0].lParam, 0);
        // The view is reset each time, so every mode starts from the same extent.
        control->SetViewExtent(540000, 6580000, 540400, 6580300);
    }
}

TEST_F(ToolTest, AVetoBeforeAPanOrZoomLeavesTheViewAndTheScreen)
{
    // A nonzero reply to the tool notice vetoes the pan or zoom.
    owner.reply = [](UINT msg, WPARAM, LPARAM) -> LRESULT {
        return msg == WM_MAPCTRL_TOOLDONE ? 1 : 0;
    };
    // The screen before any drag is kept, to compare after each vetoed case.
    const QImage picture = Shown();
    const struct {
        int mode;
        int x1, y1;
    } cases[] = {{MODE_PAN, 260, 190},
                 {MODE_ZOOM_IN, 260, 190},
                 {MODE_ZOOM_OUT, 260, 190},
                 {MODE_ZOOM_IN, 100, 100},
                 {MODE_ZOOM_OUT, 102, 101}};
    for (const auto& c : cases) {
        control->SetMode(c.mode);
        const CGeoRect before = control->GetViewExtent();
        owner.Take();
        Down(100, 100);
        Move((100 + c.x1) / 2, (100 + c.y1) / 2);
        Move(c.x1, c.y1);
        Up(c.x1, c.y1);
        EXPECT_EQ(Sequence(),
                  (Seq{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_MOUSEMOVE, WM_MAPCTRL_TOOLDONE}))
            << c.mode << ": the button-up is not passed on";
        ExpectExtent(control->GetViewExtent(), before, std::to_string(c.mode));
        EXPECT_EQ(Redrawn(), 0u) << c.mode;
        // The screen must match the saved picture, so any rubber band or shifted preview has been
        // drawn away.
        EXPECT_TRUE(Shown() == picture) << c.mode << ": no band or shifted picture is left";
        EXPECT_TRUE(MapLockFree()) << c.mode;
    }
}

TEST_F(ToolTest, ZoomClicksAndRectangles)
{
    const CGeoRect start = control->GetViewExtent();
    // CGeoRect keeps the top edge at index 1 and the bottom at index 3, so the height is [1] -
    // [3].
    const double w = start[2] - start[0], h = start[1] - start[3];
    const struct {
        const char* name;
        int mode;
        int x0, y0, x1, y1;
        double width;           // expected view width, in map units
        int cx, cy;             // expected centre, pixels of the start view
        int unit = UNIT_METRE;  // the user's distance unit
    } cases[] = {
        {"zoom-in click", MODE_ZOOM_IN, 100, 80, 100, 80, w / 2, 100, 80},
        {"zoom-in drag of 5", MODE_ZOOM_IN, 100, 80, 105, 84, w / 2, 100, 80},
        {"zoom-out click", MODE_ZOOM_OUT, 300, 200, 300, 200, w * 2, 300, 200},
        {"zoom-in rectangle", MODE_ZOOM_IN, 100, 75, 300, 225, w / 2, 200, 150},
        {"zoom-out rectangle half the view", MODE_ZOOM_OUT, 50, 50, 250, 200, w * 2, 150, 125},
        {"zoom-in click, distances in km", MODE_ZOOM_IN, 100, 80, 100, 80, w / 2, 100, 80,
         UNIT_KILOMETRE},
        {"zoom-out click, distances in miles", MODE_ZOOM_OUT, 300, 200, 300, 200, w * 2, 300, 200,
         UNIT_MILE},
    };
    for (const auto& c : cases) {
        control->SetDistanceUnit(c.unit);
        // SetViewExtent takes the lower-left corner, then the upper-right, so the edges are passed
        // in the order 0, 3, 2, 1.
        control->SetViewExtent(start[0], start[3], start[2], start[1]);
        control->SetMode(c.mode);
        const std::vector<double> centre = MapPoint(c.cx, c.cy);
        // The redraw count is read and discarded here, so the check after the release sees only
        // this zoom's redraw.
        Redrawn();
        Down(c.x0, c.y0);
        Move(c.x1, c.y1);
        Up(c.x1, c.y1);
        EXPECT_EQ(Sequence(), (Seq{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_MAPCTRL_TOOLDONE,
                                   WM_MAPCTRL_VIEWCHANGED, WM_LBUTTONUP}))
            << c.name;
        const CGeoRect v = control->GetViewExtent();
        EXPECT_NEAR(v[2] - v[0], c.width, 1e-6) << c.name;
        // The height scales with the width, keeping the start view's h / w ratio.
        EXPECT_NEAR(v[1] - v[3], c.width * h / w, 1e-6) << c.name;
        EXPECT_NEAR((v[0] + v[2]) / 2, centre[0], 1.0) << c.name;
        EXPECT_NEAR((v[1] + v[3]) / 2, centre[1], 1.0) << c.name;
        EXPECT_EQ(Redrawn(), 1u) << c.name;
    }
}

TEST_F(ToolTest, TheWheelZoomsAboutTheCursorByWholeNotches)
{
    const CGeoRect start = control->GetViewExtent();
    const double w = start[2] - start[0];
    const struct {
        const char* name;
        std::vector<int> deltas;
        double width;
        int unit = UNIT_METRE;  // the user's distance unit
    } cases[] = {
        {"one notch forward", {120}, w / 2},
        {"one notch back", {-120}, w * 2},
        {"two notches in one message", {240}, w / 4},
        {"a delta of 0", {0}, w},
        {"half a notch", {60}, w},
        {"half a notch back", {-60}, w},
        {"two halves", {60, 60}, w / 2},
        {"a half each way", {60, -60}, w},
        {"one notch forward, distances in km", {120}, w / 2, UNIT_KILOMETRE},
        {"one notch back, distances in km", {-120}, w * 2, UNIT_KILOMETRE},
    };
    for (const auto& c : cases) {
        control->SetDistanceUnit(c.unit);
        control->SetViewExtent(start[0], start[3], start[2], start[1]);
        const std::vector<double> under = MapPoint(90, 220);
        Redrawn();
        for (int d : c.deltas)
            Wheel(d, 90, 220);
        const CGeoRect v = control->GetViewExtent();
        EXPECT_NEAR(v[2] - v[0], c.width, 1e-6) << c.name;
        const std::vector<double> after = MapPoint(90, 220);
        // The allowed drift scales with the new view width, so the check stays in pixels rather
        // than map units.
        EXPECT_NEAR(after[0], under[0], 1.5 * c.width / 400)
            << c.name << ": the point under the cursor stays";
        EXPECT_NEAR(after[1], under[1], 1.5 * c.width / 400) << c.name;
        auto wheels = owner.Of(WM_MOUSEWHEEL);
        // Every wheel message is passed on, including ones too small to zoom.
        ASSERT_EQ(wheels.size(), c.deltas.size()) << c.name;
        EXPECT_EQ(GET_X_LPARAM(wheels[0].lParam), 90)
            << c.name << ": passed on at the client position";
        EXPECT_EQ(GET_Y_LPARAM(wheels[0].lParam), 220) << c.name;
        // When the width is unchanged, no view change and no redraw should follow.
        const size_t zooms = c.width == w ? 0u : 1u;
        EXPECT_EQ(owner.Count(WM_MAPCTRL_VIEWCHANGED), zooms) << c.name;
        EXPECT_EQ(Redrawn(), zooms) << c.name;
    }
}

TEST_F(ToolTest, NoWheelZoomWhileTheWindowHasNoSize)
{
    OwnerWindow owner2;
    // The control is created with no size, so its window width is 0.
    MapControl* bare = Sorvik().create(owner2.hwnd, MAP_CONTROL_ID, 0);
    ASSERT_NE(bare, nullptr);
    ASSERT_EQ(bare->GetWindowWidth(), 0);
    bare->SetView(1000, 540000, 6580000);
    const double w = bare->GetViewWidth();
    owner2.Take();
    const HWND h = bare->GetHwnd();
    // MAKELONG puts the wheel delta in the high word of wParam; -120 is cast to uint16_t to fit
    // that word.
    SendMessage(h, WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELONG(0, 120)), MAKELPARAM(10, 10));
    SendMessage(h, WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELONG(0, static_cast<uint16_t>(-120))),
                MAKELPARAM(10, 10));
    // With no size, neither direction changes the view, though both messages still reach the
    // owner.
    EXPECT_EQ(bare->GetViewWidth(), w);
    EXPECT_EQ(owner2.Count(WM_MOUSEWHEEL), 2u);
    EXPECT_EQ(owner2.Count(WM_MAPCTRL_VIEWCHANGED), 0u);
    EXPECT_TRUE(MapLockFree());
    // The control made here is freed here, because the fixture does not own it.
    Sorvik().free(bare);
}

// Pick and select at the second square's pixel; the rules of the modifiers.
TEST_F(ToolTest, PickSelectsWithTheModifiersOfTheRelease)
{
    control->SetMode(MODE_PICK);
    int a[2], b[2];
    // Pixel a lies over one square and pixel b over the second, both at the same map y.
    control->MapToScreen(540150, 6580150, a);
    control->MapToScreen(540300, 6580150, b);
    const struct {
        const char* name;
        int* at;
        WPARAM keys;
        int count;
    } steps[] = {
        {"new", a, 0, 1},
        {"Shift adds", b, MK_SHIFT, 2},
        {"Shift toggles", b, MK_SHIFT, 1},
        {"new again", b, 0, 1},
        {"beside both: nothing", a, 0, 1},
    };
    for (const auto& s : steps) {
        // The "beside" step is recognised by its name and clicked at pixel 5,5, which touches
        // neither square; it expects an empty selection, not its listed count.
        const bool empty = std::string(s.name).find("beside") != std::string::npos;
        const int x = empty ? 5 : s.at[0], y = empty ? 5 : s.at[1];
        owner.Take();
        Click(x, y, s.keys);
        auto seq = owner.Take();
        std::vector<UINT> kinds;
        for (const Msg& m : seq)
            if (m.msg != WM_MAPCTRL_REDRAWN)
                kinds.push_back(m.msg);
        EXPECT_EQ(kinds,
                  (Seq{WM_LBUTTONDOWN, WM_MAPCTRL_TOOLDONE, WM_MAPCTRL_SELCHANGED, WM_LBUTTONUP}))
            << s.name;
        for (const Msg& m : seq)
            if (m.msg == WM_MAPCTRL_TOOLDONE) {
                EXPECT_EQ(m.wParam, static_cast<WPARAM>(MODE_PICK));
                // A pick always reports its sketch in lParam, unlike pan and zoom.
                EXPECT_NE(m.lParam, 0) << "the sketch";
            }
        EXPECT_EQ(SelectedCount(), empty ? 0 : s.count) << s.name;
    }
}

TEST_F(ToolTest, RectangleAndCircleSelectionsReportTheirSketches)
{
    struct Case {
        int mode;
        WPARAM keys;
        int count;
    };
    const Case cases[] = {{MODE_SELECT_RECT, 0, 2}, {MODE_SELECT_CIRCLE, 0, 1}};
    int a[2];
    control->MapToScreen(540150, 6580150, a);
    for (const Case& c : cases) {
        // The selection is cleared so each case counts only what its own drag selected.
        Selection()->ClearSelection();
        control->SetMode(c.mode);
        owner.Take();
        if (c.mode == MODE_SELECT_RECT)
            Drag(10, 10, 390, 290);
        else
            Drag(a[0], a[1], a[0] + 10, a[1]);
        std::vector<Msg> digitize = owner.Of(WM_MAPCTRL_DIGITIZE);
        ASSERT_EQ(digitize.size(), 3u) << c.mode;
        EXPECT_EQ(digitize[0].wParam, static_cast<WPARAM>(c.mode)) << "press";
        // The notice after the press carries DIGITIZE_SKETCH_EXISTED, and the release carries
        // DIGITIZE_FINISHED.
        EXPECT_EQ(digitize[1].wParam, static_cast<WPARAM>(c.mode) | DIGITIZE_SKETCH_EXISTED)
            << "the band question";
        EXPECT_EQ(digitize[2].wParam, static_cast<WPARAM>(c.mode) | DIGITIZE_FINISHED);
        EXPECT_EQ(owner.Count(WM_MAPCTRL_SELCHANGED), 1u);
        EXPECT_EQ(SelectedCount(), c.count) << c.mode;
    }
}

TEST_F(ToolTest, MeasuringAndDrawingReportEachClickAndTheFinish)
{
    struct Seen {
        WPARAM flags;
        int points;
        int type;
    };
    std::vector<Seen> seen;
    owner.reply = [&](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_MAPCTRL_DIGITIZE) {
            const auto* s = reinterpret_cast<const CFeature*>(lParam);
            // A null sketch is recorded as -1 points and type -1.
            seen.push_back({wParam, s ? s->pointCount : -1, s ? s->type : -1});
        }
        return 0;
    };
    // The layer must be editable for the add modes to create features.
    layer->SetEditable(1);
    const struct {
        int mode;
        int finishedPoints;  // seen with the finish notice
        int addedFeatures;
    } cases[] = {
        {MODE_SELECT_POLYGON, 3, 0},  // before finishing, which selects
        {MODE_MEASURE_LENGTH, 3, 0},  // after finishing: the line as it is
        {MODE_MEASURE_AREA, 4, 0},    // after finishing: the ring closed
        {MODE_ADD_LINE, 3, 1},        // before finishing
        {MODE_ADD_POLYGON, 3, 1},     // before finishing: not closed yet
        {MODE_SKETCH_LINE, 3, 0},     // after finishing
        {MODE_SKETCH_POLYGON, 4, 0},  // after finishing: closed
    };
    for (const auto& c : cases) {
        control->SetMode(c.mode);
        const int features = layer->GetFeatureCount();
        seen.clear();
        owner.Take();
        Click(50, 50);
        Click(150, 60);
        Click(120, 160);
        // The double-click at the third click's point finishes the shape without adding a fourth
        // point, so open lines finish with 3.
        Send(WM_LBUTTONDBLCLK, MK_LBUTTON, 120, 160);
        ASSERT_EQ(seen.size(), 4u) << c.mode;
        EXPECT_EQ(seen[0].flags, static_cast<WPARAM>(c.mode));
        EXPECT_EQ(seen[1].flags, static_cast<WPARAM>(c.mode) | DIGITIZE_SKETCH_EXISTED);
        EXPECT_EQ(seen[2].flags, static_cast<WPARAM>(c.mode) | DIGITIZE_SKETCH_EXISTED);
        EXPECT_EQ(seen[3].flags, static_cast<WPARAM>(c.mode) | DIGITIZE_FINISHED);
        EXPECT_EQ(seen[0].points, 1);
        EXPECT_EQ(seen[3].points, c.finishedPoints) << c.mode;
        EXPECT_EQ(layer->GetFeatureCount(), features + c.addedFeatures) << c.mode;
        if (c.mode == MODE_SELECT_POLYGON) {
            EXPECT_EQ(owner.Count(WM_MAPCTRL_SELCHANGED), 1u);
            EXPECT_EQ(SelectedCount(), 1) << "the triangle reaches into square A";
        }
        EXPECT_TRUE(MapLockFree()) << c.mode;
    }
}

TEST_F(ToolTest, PointToolsReportTheirOnePointSketch)
{
    layer->SetEditable(1);
    const int modes[] = {MODE_POINT_SKETCH, MODE_SKETCH_POINT, MODE_ADD_POINT};
    for (int mode : modes) {
        control->SetMode(mode);
        const int features = layer->GetFeatureCount();
        int points = -1;
        // The reply hook is replaced for each mode and records the point count of the sketch sent
        // with the tool notice.
        owner.reply = [&](UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
            if (msg == WM_MAPCTRL_TOOLDONE && lParam)
                points = reinterpret_cast<const CFeature*>(lParam)->pointCount;
            return 0;
        };
        owner.Take();
        Click(70, 90);
        EXPECT_EQ(Sequence(), (Seq{WM_LBUTTONDOWN, WM_MAPCTRL_TOOLDONE, WM_LBUTTONUP})) << mode;
        EXPECT_EQ(points, 1) << mode;
        // Only MODE_ADD_POINT stores its point as a feature; the other two modes only report it.
        EXPECT_EQ(layer->GetFeatureCount(), features + (mode == MODE_ADD_POINT ? 1 : 0)) << mode;
        EXPECT_EQ(Redrawn(), 1u) << mode;
    }
}

TEST_F(ToolTest, DraggedShapesAndTheirClicks)
{
    layer->SetEditable(1);
    const struct {
        const char* name;
        int mode;
        int dx;
        size_t finished;
        int added;
    } cases[] = {
        {"rectangle drag", MODE_ADD_RECT, 40, 1, 1},
        {"rectangle click still finishes", MODE_ADD_RECT, 0, 1, 1},
        {"circle drag", MODE_ADD_CIRCLE, 40, 1, 1},
        {"circle click makes none", MODE_ADD_CIRCLE, 0, 0, 0},
        {"sketch rectangle", MODE_SKETCH_RECT, 30, 1, 0},
        {"sketch circle", MODE_SKETCH_CIRCLE, 30, 1, 0},
    };
    for (const auto& c : cases) {
        control->SetMode(c.mode);
        const int features = layer->GetFeatureCount();
        owner.Take();
        // The vertical drag is half the horizontal one, so a dx of 0 is a plain click.
        Drag(100, 100, 100 + c.dx, 100 + c.dx / 2);
        size_t finished = 0;
        for (const Msg& m : owner.Of(WM_MAPCTRL_DIGITIZE))
            if (m.wParam & DIGITIZE_FINISHED)
                ++finished;
        EXPECT_EQ(finished, c.finished) << c.name;
        EXPECT_EQ(layer->GetFeatureCount(), features + c.added) << c.name;
        // Every case passes the release on exactly once.
        EXPECT_EQ(owner.Count(WM_LBUTTONUP), 1u) << c.name;
        EXPECT_TRUE(MapLockFree()) << c.name;
    }
}

TEST_F(ToolTest, MovingTheSelectionMovesItsFeatures)
{
    layer->SetEditable(1);
    SelectFeature(layer->GetFirstFeature()->id);
    ASSERT_EQ(SelectedCount(), 1);
    control->SetMode(MODE_MOVE);
    ASSERT_EQ(control->GetMode(), MODE_MOVE);
    const CFeature* f = Selection()->GetSelFeature(0);
    const double x0 = f->points[0].x, y0 = f->points[0].y;
    int p[2];
    // The press lands 10 map units inside the feature's first vertex.
    control->MapToScreen(x0 + 10, y0 + 10, p);
    const std::vector<double> from = MapPoint(p[0], p[1]), to = MapPoint(p[0] + 20, p[1] + 10);
    owner.Take();
    Drag(p[0], p[1], p[0] + 20, p[1] + 10);
    auto kinds = Sequence();
    ASSERT_GE(kinds.size(), 5u);
    // The move mode reports a digitize notice before passing on the press, and sends its tool
    // notice between the two moves.
    EXPECT_EQ((Seq(kinds.begin(), kinds.begin() + 5)),
              (Seq{WM_MAPCTRL_DIGITIZE, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_MAPCTRL_TOOLDONE,
                   WM_MOUSEMOVE}));
    const CFeature* moved = Selection()->GetSelFeature(0);
    ASSERT_NE(moved, nullptr);
    // The vertex moves by the map distance between the press and the release pixels.
    EXPECT_NEAR(moved->points[0].x, x0 + to[0] - from[0], 1e-6);
    EXPECT_NEAR(moved->points[0].y, y0 + to[1] - from[1], 1e-6);

    // A press outside the selection's box moves nothing.
    const double x1 = moved->points[0].x;
    // This press is near the top-right corner, outside the selection's box, so the feature stays
    // where it was.
    Drag(395, 5, 380, 20);
    EXPECT_NEAR(Selection()->GetSelFeature(0)->points[0].x, x1, 1e-9);
}

// A selected point is taken by a press a few pixels from it, whatever unit the user reads
// distances in: the reach is pixels of the view in map units.
TEST_F(ToolTest, ASelectedPointIsTakenAFewPixelsRoundInEveryDistanceUnit)
{
    CGisLayers* layers = control->GetLayers();
    CGisLayer* points = layers->GetLayer(layers->AddTempLayer("punktid", 0, nullptr));
    ASSERT_NE(points, nullptr);
    points->SetSelectable(1);
    points->SetEditable(1);
    CGeoTools* tools = control->GetGeometryTools();
    const CGeoRect view = control->GetViewExtent();
    // The point sits at the centre of the view, so it is on screen in each unit.
    CFeature* point = tools->CreatePoint((view[0] + view[2]) / 2, (view[1] + view[3]) / 2);
    ASSERT_TRUE(points->AddFeature(point, nullptr, nullptr));
    tools->FreeObject(point);
    const int id = points->GetFirstFeature()->id;
    for (const int unit : {UNIT_METRE, UNIT_KILOMETRE, UNIT_MILE}) {
        SCOPED_TRACE(unit);
        control->SetDistanceUnit(unit);
        // The point is selected again in each pass, because the earlier drag may have left the
        // selection changed.
        Selection()->SelectId(points, id, 0);
        ASSERT_EQ(SelectedCount(), 1);
        control->SetMode(MODE_MOVE);
        const CFeature* f = Selection()->GetSelFeature(0);
        const double x0 = f->points[0].x, y0 = f->points[0].y;
        int p[2];
        control->MapToScreen(x0, y0, p);
        const std::vector<double> from = MapPoint(p[0] + 2, p[1] + 2);
        const std::vector<double> to = MapPoint(p[0] + 22, p[1] + 12);
        // The press is 2 pixels off on each axis, and it must still take the point whatever the
        // distance unit.
        Drag(p[0] + 2, p[1] + 2, p[0] + 22, p[1] + 12);
        const CFeature* moved = Selection()->GetSelFeature(0);
        ASSERT_NE(moved, nullptr);
        EXPECT_NEAR(moved->points[0].x, x0 + to[0] - from[0], 1e-6);
        EXPECT_NEAR(moved->points[0].y, y0 + to[1] - from[1], 1e-6);
        // Switching to pan ends the move before the next unit is set.
        control->SetMode(MODE_PAN);
    }
    control->SetDistanceUnit(UNIT_METRE);
}

TEST_F(ToolTest, ARightPressFinishesASketchOrIsADoubleClickForTheOwner)
{
    control->SetMode(MODE_MEASURE_LENGTH);
    owner.Take();
    Send(WM_RBUTTONDOWN, MK_RBUTTON, 10, 10);
    // With no sketch yet, a right press is passed on as a double-click before the right press
    // itself.
    EXPECT_EQ(Sequence(), (Seq{WM_LBUTTONDBLCLK, WM_RBUTTONDOWN}));
    Click(20, 20);
    Click(60, 20);
    owner.Take();
    Send(WM_RBUTTONDOWN, MK_RBUTTON, 60, 20);
    // Once a sketch has points, the right press finishes it with a digitize notice and sends no
    // double-click.
    EXPECT_EQ(Sequence(), (Seq{WM_MAPCTRL_DIGITIZE, WM_RBUTTONDOWN}));
}

}  // namespace
