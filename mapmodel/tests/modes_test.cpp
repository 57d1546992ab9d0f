// Modes and sketching: the owner's mode-change message with its exact parameters, the checks
// of the editing modes and their marks, the sketch as it is built, what finishing it does in
// each mode, and the styles the sketch is drawn with.
#include <cmath>
#include <ostream>
#include <vector>

#include "DrawTestUtil.h"
#include "MapMessages.h"
#include "MapModes.h"
#include "platform/messages.h"

namespace {

// One message as the owner window received it.
struct Message {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
// Globals because OwnerProc is a plain window procedure created with no user data.
std::vector<Message> g_messages;
int g_modeSeen = 0;
// Set by the fixture so OwnerProc can read the mode while a message is delivered.
CGisMap* g_map = nullptr;

// Records each message and the map's mode at that moment; since the message arrives before the
// change, g_modeSeen holds the mode being left.
LRESULT OwnerProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam)
{
    g_messages.push_back(Message{msg, wParam, lParam});
    if (g_map)
        g_modeSeen = g_map->GetMode();  // the message comes before the change
    return 12345;                       // ignored
}

}  // namespace

// Fixture with an owner window that records mode changes and one layer, edit, that is selectable
// and editable and so the map's edit layer.
class ModeTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        g_messages.clear();
        // Set before the owner window is attached, so OwnerProc can read the mode from the first
        // message.
        g_map = map;
        owner = CreatePlatformWindow(OwnerProc, nullptr);
        map->ownerWnd = owner;
        edit = AddLayer("edit");
        edit->SetSelectable(1);
        edit->SetEditable(1);
        ASSERT_EQ(map->GetEditLayer(), edit);
    }
    void TearDown() override
    {
        // The owner is detached first so no message goes to a destroyed window, and g_map is
        // cleared before the base fixture tears down.
        map->ownerWnd = nullptr;
        DestroyPlatformWindow(owner);
        g_map = nullptr;
        DrawTest::TearDown();
    }
    // Starts a fresh sketch and adds the points in order; finishing is left to the caller.
    void Sketch(std::vector<CGeoPoint> pts)
    {
        map->BeginSketch();
        for (const CGeoPoint& p : pts)
            map->AddSketchPoint(&p);
    }
    // The features of the editable layer as read from its source.
    std::vector<CFeature*> Stored()
    {
        // Returns clones owned by the caller, to be released with Free.
        std::vector<CFeature*> r;
        for (CFeature* f = edit->GetFirstFeature(); f; f = edit->GetNextFeature())
            r.push_back(map->geoTools.Clone(f));
        return r;
    }
    void Free(std::vector<CFeature*>& fs)
    {
        for (CFeature* f : fs)
            map->geoTools.FreeObject(f);
        fs.clear();
    }
    // Copies the vertices so they can be compared after the feature changes or is freed.
    static std::vector<CGeoPoint> Points(const CFeature* f)
    {
        return std::vector<CGeoPoint>(f->points, f->points + f->pointCount);
    }
    HWND owner = nullptr;
    CGisLayerImpl* edit = nullptr;
};

// Exact comparison of both coordinates, used when vectors of points are compared; operator<<
// prints points in failure messages.
bool operator==(const CGeoPoint& a, const CGeoPoint& b)
{
    return a.x == b.x && a.y == b.y;
}

std::ostream& operator<<(std::ostream& os, const CGeoPoint& p)
{
    return os << "(" << p.x << ", " << p.y << ")";
}

// ---- Mode changes ----

TEST_F(ModeTest, EveryChangeIsAnnouncedBeforeItsChecks)
{
    // Announced even though refused: wParam carries the asked mode 1018 over the current 1003,
    // lParam is 0, and the mode stays.
    map->SetMode(MODE_MOVE);  // refused: no selection
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].msg, WM_MAPCTRL_MODECHANGED);
    EXPECT_EQ(g_messages[0].wParam, static_cast<WPARAM>(1018u << 16 | 1003u));
    EXPECT_EQ(g_messages[0].lParam, 0);
    EXPECT_EQ(map->GetMode(), MODE_ZOOM_IN);

    map->SetMode(MODE_PAN);
    // Asking for the current mode is announced too, as 1001 over 1001.
    map->SetMode(MODE_PAN);  // the same mode: announced as well
    ASSERT_EQ(g_messages.size(), 3u);
    EXPECT_EQ(g_messages[1].wParam, static_cast<WPARAM>(1001u << 16 | 1003u));
    EXPECT_EQ(g_messages[2].wParam, static_cast<WPARAM>(1001u << 16 | 1001u));
    // The third message came while the mode was still PAN.
    EXPECT_EQ(g_modeSeen, MODE_PAN);
    map->SetMode(MODE_SKETCH_CIRCLE);
    EXPECT_EQ(g_messages.back().wParam, static_cast<WPARAM>(1104u << 16 | 1001u));
    // Delivered before the switch to the circle mode, so the owner still saw PAN.
    EXPECT_EQ(g_modeSeen, MODE_PAN);
    EXPECT_EQ(map->GetMode(), MODE_SKETCH_CIRCLE);
}

// MODE_MOVE needs selected features in the edit layer, any number; the vertex modes need exactly
// one feature there that has vertices, so a point is refused and a multipoint accepted.
TEST_F(ModeTest, EditingModesNeedTheirSelection)
{
    int point = Add(edit, Point(10, 10));
    int multi = Add(
        edit, map->geoTools.CreateMultiPoint(std::vector<CGeoPoint>{{20, 20}, {30, 30}}.data(), 2));
    int line = Add(edit, Line({{50, 50}, {100, 100}}));
    CGisLayerImpl* other = AddLayer("other");
    // The same line in a layer that is not editable.
    int foreign = Add(other, Line({{50, 50}, {100, 100}}));
    map->DrawMap(1);
    CGisSelectionImpl& sel = map->selection;

    struct Row {
        CGisLayer* layer;
        std::vector<int> ids;
        int mode;
        bool accepted;
    } rows[] = {
        {edit, {point}, MODE_MOVE, true},
        {edit, {point, line}, MODE_MOVE, true},
        {other, {foreign}, MODE_MOVE, false},
        {edit, {point}, MODE_MOVE_VERTEX, false},  // a point has no vertices to move
        {edit, {multi}, MODE_MOVE_VERTEX, true},
        {edit, {line}, MODE_INSERT_VERTEX, true},
        {edit, {line}, MODE_DELETE_VERTEX, true},
        {edit, {line, multi}, MODE_DELETE_VERTEX, false},
        {other, {foreign}, MODE_MOVE_VERTEX, false},
    };
    for (const Row& r : rows) {
        // Each row starts in PAN with nothing selected, so marks from the previous row are gone
        // first.
        map->SetMode(MODE_PAN);
        sel.ClearSelection();
        // The first id replaces the selection (0), later ones are added (1).
        for (size_t i = 0; i < r.ids.size(); ++i)
            sel.SelectId(r.layer, r.ids[i], i == 0 ? 0 : 1);
        ASSERT_EQ(sel.GetSelCount(), static_cast<int>(r.ids.size()));
        map->SetMode(r.mode);
        // The row's index is printed on failure; a refused mode leaves PAN.
        EXPECT_EQ(map->GetMode(), r.accepted ? r.mode : MODE_PAN) << &r - rows;
        // Move marks belong only to an accepted MODE_MOVE, vertex marks only to an accepted vertex
        // mode.
        EXPECT_EQ(map->moveMarks, r.accepted && r.mode == MODE_MOVE) << &r - rows;
        EXPECT_EQ(map->vertexMarks, r.accepted && r.mode != MODE_MOVE) << &r - rows;
    }
}

// Vertex marks survive the view modes, other modes clear them, and only some changes redraw.
TEST_F(ModeTest, MarksStayWhilePanningAndGoWithOtherModes)
{
    int line = Add(edit, Line({{50, 50}, {100, 100}}));
    map->DrawMap(1);
    map->selection.SelectId(edit, line, 0);
    map->SetMode(MODE_MOVE_VERTEX);
    ASSERT_EQ(map->vertexMarks, 1);

    // Pan and zoom keep the marks; only leaving the vertex mode redraws.
    engine.Reset();
    for (int mode : {MODE_ZOOM_IN, MODE_PAN, MODE_ZOOM_OUT}) {
        map->SetMode(mode);
        EXPECT_EQ(map->vertexMarks, 1);
    }
    // One redraw for the three view changes together.
    EXPECT_EQ(engine.Count("Flush"), 1);
    // Another mode clears them and redraws quickly.
    engine.Reset();
    map->SetMode(MODE_PICK);
    EXPECT_EQ(map->vertexMarks, 0);
    EXPECT_EQ(engine.Count("Flush"), 1);
    // The quick redraw begins with the overlay.
    EXPECT_EQ(engine.calls[0], "BeginOverlay");
    // Leaving a measuring mode redraws; a plain change does not.
    map->SetMode(MODE_MEASURE_LENGTH);
    engine.Reset();
    // Leaving MODE_MEASURE_LENGTH redraws once.
    map->SetMode(MODE_ADD_LINE);
    EXPECT_EQ(engine.Count("Flush"), 1);
    engine.Reset();
    // Between two adding modes nothing is redrawn.
    map->SetMode(MODE_ADD_POINT);
    EXPECT_EQ(engine.Count("Flush"), 0);
    // A refused change still clears the marks, without a redraw.
    map->SetMode(MODE_MOVE_VERTEX);
    ASSERT_EQ(map->vertexMarks, 1);
    // A second selected feature makes the delete-vertex check fail.
    map->selection.SelectId(edit, Add(edit, Point(5, 5)), 1);
    ASSERT_EQ(map->selection.GetSelCount(), 2);
    engine.Reset();
    map->SetMode(MODE_DELETE_VERTEX);  // two features: refused
    EXPECT_EQ(map->GetMode(), MODE_MOVE_VERTEX);
    EXPECT_EQ(map->vertexMarks, 0);
    EXPECT_EQ(engine.Count("Flush"), 0);
}

// ---- The sketch ----

TEST_F(ModeTest, SketchGrowsFromNothingToALine)
{
    // A new sketch is empty: FT_SKETCH type, id 0, no parts and no last point.
    map->BeginSketch();
    ASSERT_NE(map->GetSketch(), nullptr);
    EXPECT_EQ(map->IsSketchActive(), 1);
    EXPECT_EQ(map->GetSketch()->type, FT_SKETCH);
    EXPECT_EQ(map->GetSketch()->id, 0);
    EXPECT_EQ(map->GetSketch()->partCount, 0);
    EXPECT_EQ(map->GetLastSketchPoint(), nullptr);
    // One point makes the sketch a point, two or more a line, in one part.
    const int types[3] = {FT_POINT, FT_LINE, FT_LINE};
    for (int i = 0; i < 3; ++i) {
        // Points (0, 0), (10, 5) and (20, 10).
        CGeoPoint p{10.0 * i, 5.0 * i};
        map->AddSketchPoint(&p);
        EXPECT_EQ(map->GetSketch()->type, types[i]);
        EXPECT_EQ(map->GetSketch()->pointCount, i + 1);
        EXPECT_EQ(map->GetSketch()->partCount, 1);
        EXPECT_EQ(map->GetSketch()->partCounts[0], i + 1);
        ASSERT_NE(map->GetLastSketchPoint(), nullptr);
        EXPECT_EQ(*map->GetLastSketchPoint(), p);
    }
    // The bounding box stays null while the sketch is built.
    EXPECT_TRUE(map->GetSketch()->bbox.IsNull());
    map->AddSketchPoint(nullptr);
    EXPECT_EQ(map->GetSketch()->pointCount, 3);
    // Every mode change clears it.
    map->SetMode(map->GetMode());
    EXPECT_EQ(map->GetSketch(), nullptr);
    EXPECT_EQ(map->IsSketchActive(), 0);
    CGeoPoint p{1, 1};
    map->AddSketchPoint(&p);  // no sketch: nothing
    EXPECT_EQ(map->GetSketch(), nullptr);
}

// FinishSketch turns the points into the mode's shape and keeps the sketch, no longer active.
TEST_F(ModeTest, FinishingShapesTheSketch)
{
    // Two corners (0, 0) and (10, 5) give the listed five-vertex ring; an open polygon is closed
    // by repeating its first vertex, one already closed keeps 4; the circle is centred on the
    // first point with its radius from the second, (3, 4) giving 5, in 361 vertices.
    struct Row {
        int mode;
        std::vector<CGeoPoint> in;
        int type;
        std::vector<CGeoPoint> out;  // empty: check the count only
        int count;
    } rows[] = {
        {MODE_SKETCH_RECT,
         {{0, 0}, {10, 5}},
         FT_POLYGON,
         {{0, 0}, {0, 5}, {10, 5}, {10, 0}, {0, 0}},
         5},
        {MODE_SKETCH_POLYGON,
         {{0, 0}, {10, 0}, {10, 10}},
         FT_POLYGON,
         {{0, 0}, {10, 0}, {10, 10}, {0, 0}},
         4},
        {MODE_SKETCH_POLYGON, {{0, 0}, {10, 0}, {10, 10}, {0, 0}}, FT_POLYGON, {}, 4},
        {MODE_MEASURE_AREA, {{0, 0}, {10, 0}, {10, 10}}, FT_POLYGON, {}, 4},
        {MODE_SKETCH_LINE, {{0, 0}, {10, 0}}, FT_LINE, {{0, 0}, {10, 0}}, 2},
        {MODE_MEASURE_LENGTH, {{0, 0}, {10, 0}, {20, 0}}, FT_LINE, {}, 3},
        {MODE_SKETCH_CIRCLE, {{0, 0}, {3, 4}}, FT_POLYGON, {}, 361},
    };
    // Each row's SetMode clears the previous row's sketch.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        map->SetMode(r.mode);
        Sketch(r.in);
        map->FinishSketch(false, false);
        CFeature* s = map->GetSketch();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(map->IsSketchActive(), 0);
        EXPECT_EQ(s->type, r.type);
        EXPECT_EQ(s->pointCount, r.count);
        if (!r.out.empty()) {
            EXPECT_EQ(Points(s), r.out);
        }
    }
    // The circle of radius 5 in steps of one degree.
    CFeature* s = map->GetSketch();
    // Vertices 0, 45, ..., 360 all lie at the radius.
    for (int i = 0; i < s->pointCount; i += 45)
        EXPECT_NEAR(std::hypot(s->points[i].x, s->points[i].y), 5.0, 1e-9);
    // The last vertex is computed at 360 degrees: the first one up to rounding.
    EXPECT_NEAR(s->points[360].x, s->points[0].x, 1e-9);
    EXPECT_NEAR(s->points[360].y, s->points[0].y, 1e-9);
    // Nothing is added anywhere by the sketch modes.
    std::vector<CFeature*> stored = Stored();
    // None of the sketch or measuring modes stored anything.
    EXPECT_TRUE(stored.empty());
}

// Adding modes store the finished shape in the edit layer and mark it for redraw; a line of one
// point or a polygon of two is dropped along with the sketch.
TEST_F(ModeTest, AddingModesPutTheSketchIntoTheEditableLayer)
{
    struct Row {
        int mode;
        std::vector<CGeoPoint> in;
        bool added;
        int type;
        int points;
    } rows[] = {
        {MODE_ADD_POINT, {{10, 10}}, true, FT_POINT, 1},
        {MODE_ADD_LINE, {{10, 10}, {20, 20}}, true, FT_LINE, 2},
        {MODE_ADD_LINE, {{10, 10}}, false, 0, 0},  // too short: cleared
        {MODE_ADD_POLYGON, {{0, 0}, {10, 0}, {10, 10}}, true, FT_POLYGON, 4},
        {MODE_ADD_POLYGON, {{0, 0}, {10, 0}}, false, 0, 0},
        {MODE_ADD_RECT, {{0, 0}, {10, 5}}, true, FT_POLYGON, 5},
        {MODE_ADD_CIRCLE, {{50, 50}, {50, 60}}, true, FT_POLYGON, 361},
    };
    // Each stored feature is deleted again so the next row finds the layer empty.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        map->SetMode(r.mode);
        Sketch(r.in);
        map->FinishSketch(false, false);
        std::vector<CFeature*> stored = Stored();
        if (!r.added) {
            EXPECT_EQ(map->GetSketch(), nullptr);
            EXPECT_TRUE(stored.empty());
            continue;
        }
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0]->type, r.type);
        EXPECT_EQ(stored[0]->pointCount, r.points);
        // The sketch stays; stored holds separate clones.
        ASSERT_NE(map->GetSketch(), nullptr);  // the sketch stays the map's
        EXPECT_EQ(edit->redrawPending, 1);
        edit->DeleteFeature(stored[0]);
        Free(stored);
    }
    // Without an editable layer nothing is added.
    edit->SetEditable(0);
    // With edit no longer editable there is no edit layer to add to.
    map->SetMode(MODE_ADD_POINT);
    Sketch({{1, 1}});
    map->FinishSketch(false, false);
    std::vector<CFeature*> stored = Stored();
    EXPECT_TRUE(stored.empty());
}

// Selecting modes select the edit layer's features the finished shape meets; one square spans
// 100..120, the other 300..320.
TEST_F(ModeTest, SelectingModesPickWithTheShape)
{
    int inside = Add(edit, Rect(100, 100, 120, 120));
    Add(edit, Rect(300, 100, 320, 120));
    map->DrawMap(1);
    struct Row {
        int mode;
        std::vector<CGeoPoint> in;
        int selected;
    } rows[] = {
        {MODE_PICK, {{110, 110}}, 1},
        {MODE_SELECT_RECT, {{90, 90}, {130, 130}}, 1},
        {MODE_SELECT_RECT, {{90, 90}, {330, 130}}, 2},
        {MODE_SELECT_CIRCLE, {{110, 110}, {110, 125}}, 1},
        {MODE_SELECT_POLYGON, {{90, 90}, {200, 90}, {200, 200}}, 1},
        {MODE_PICK, {{200, 200}}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        map->SetMode(r.mode);
        Sketch(r.in);
        map->FinishSketch(true, false);
        // Each finish replaces the selection: the last row, a click on empty ground at (200, 200),
        // leaves none.
        EXPECT_EQ(map->selection.GetSelCount(), r.selected);
        if (r.selected == 1) {
            // The one selected feature must be the first square.
            EXPECT_EQ(map->selection.GetSelFeature(0)->id, inside);
        }
    }
}

// In MODE_MOVE the two sketch points give the offset, here (5, -3), applied to every selected
// feature in the source and in the selection's copies; the sketch is then cleared.
TEST_F(ModeTest, MovingTheSelectionMovesEveryFeature)
{
    int a = Add(edit, Rect(100, 100, 120, 120));
    int b = Add(edit, Point(200, 200));
    map->DrawMap(1);
    map->selection.SelectId(edit, a, 0);
    map->selection.SelectId(edit, b, 1);
    map->SetMode(MODE_MOVE);
    ASSERT_EQ(map->GetMode(), MODE_MOVE);
    Sketch({{0, 0}, {5, -3}});
    map->FinishSketch(false, false);
    EXPECT_EQ(map->GetSketch(), nullptr);
    std::vector<CFeature*> stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    // The square 100..120 moved by (5, -3): its bbox reads 105 at index 0 and 97 at index 3.
    EXPECT_DOUBLE_EQ(stored[0]->bbox[0], 105);
    EXPECT_DOUBLE_EQ(stored[0]->bbox[3], 97);
    EXPECT_DOUBLE_EQ(stored[1]->points[0].x, 205);
    EXPECT_DOUBLE_EQ(stored[1]->points[0].y, 197);
    // The selection's copies moved with them.
    EXPECT_DOUBLE_EQ(map->selection.GetSelFeature(1)->points[0].x, 205);
    CGeoRect bounds;
    // The selection's bounds follow the moved copies.
    map->selection.GetSelBounds(&bounds);
    EXPECT_DOUBLE_EQ(bounds[0], 105);
    Free(stored);
}

// Fixture whose edit layer holds one selected closed ring; Finish encodes the grabbed vertex in
// the first sketch point.
class VertexTest : public ModeTest {
protected:
    // A ring of 11 vertices (0 to 10, the last closing it), selected.
    void SetUp() override
    {
        ModeTest::SetUp();
        std::vector<CGeoPoint> ring = {{100, 100}, {120, 90},  {140, 90},  {160, 100},
                                       {170, 120}, {160, 140}, {140, 150}, {120, 150},
                                       {100, 140}, {90, 120},  {100, 100}};
        // One part of 11 vertices.
        id = Add(edit, map->geoTools.CreateFeature(FT_POLYGON, ring.data(),
                                                   std::vector<int>{11}.data(), 1, 11));
        map->DrawMap(1);
        map->selection.SelectId(edit, id, 0);
        ASSERT_EQ(map->selection.GetSelCount(), 1);
        // Kept to build expected results from.
        original = Points(map->selection.GetSelFeature(0));
        ASSERT_EQ(original.size(), 11u);
    }
    // Grabs vertex `index` of part 0 and releases it at `to`.
    void Finish(int mode, int index, CGeoPoint to, bool ctrl = false)
    {
        map->SetMode(mode);
        ASSERT_EQ(map->GetMode(), mode);
        // The first sketch point's y is the grabbed vertex index and its x is 0; the second point
        // is where the vertex is released.
        Sketch({{0, static_cast<double>(index)}, to});
        map->FinishSketch(false, ctrl);
    }
    std::vector<CGeoPoint> StoredPoints()
    {
        std::vector<CFeature*> stored = Stored();
        // Empty when the layer holds nothing.
        std::vector<CGeoPoint> r = stored.empty() ? std::vector<CGeoPoint>{} : Points(stored[0]);
        Free(stored);
        return r;
    }
    int id = -1;
    std::vector<CGeoPoint> original;
};

// Vertex 0 and vertex 10 are the same point of the ring, so both move to keep it closed; the
// selection's copy matches.
TEST_F(VertexTest, MovingTheFirstVertexTakesTheClosingVertexAlong)
{
    Finish(MODE_MOVE_VERTEX, 0, {90, 90});
    std::vector<CGeoPoint> expected = original;
    expected[0] = expected[10] = CGeoPoint{90, 90};
    EXPECT_EQ(StoredPoints(), expected);
    EXPECT_EQ(map->GetSketch(), nullptr);
    EXPECT_EQ(Points(map->selection.GetSelFeature(0)), expected);
}

// The same rule from the other end.
TEST_F(VertexTest, MovingTheClosingVertexTakesTheFirstAlong)
{
    Finish(MODE_MOVE_VERTEX, 10, {95, 105});
    std::vector<CGeoPoint> expected = original;
    expected[0] = expected[10] = CGeoPoint{95, 105};
    EXPECT_EQ(StoredPoints(), expected);
}

TEST_F(VertexTest, APickedRangeOverTheRingsStartMovesBothEnds)
{
    map->selection.vertexPart = 0;
    map->selection.vertexFirst = 8;
    map->selection.vertexLast = 2;
    // Grab vertex 9 and move it by (1, 2): 0-2 and 8-10 move.
    Finish(MODE_MOVE_VERTEX, 9, {original[9].x + 1, original[9].y + 2});
    std::vector<CGeoPoint> expected = original;
    for (int i : {0, 1, 2, 8, 9, 10})
        expected[i] = CGeoPoint{original[i].x + 1, original[i].y + 2};
    EXPECT_EQ(StoredPoints(), expected);
    // The range went with the rewrite of the selected feature? Its point count did not change.
    EXPECT_EQ(map->selection.vertexFirst, 8);
}

// Ctrl in MODE_MOVE_VERTEX inserts a vertex after the grabbed one instead of moving it; the delete
// and insert modes then remove and add single vertices.
TEST_F(VertexTest, InsertingAndDeletingVertices)
{
    // Ctrl in the move-vertex mode inserts after vertex 3.
    Finish(MODE_MOVE_VERTEX, 3, {135, 125}, true);
    std::vector<CGeoPoint> expected = original;
    // After vertex 3 means at index 4, giving 12 vertices.
    expected.insert(expected.begin() + 4, CGeoPoint{135, 125});
    EXPECT_EQ(StoredPoints(), expected);
    EXPECT_EQ(map->GetSketch(), nullptr);
    // The selection's copy follows, and its picked range is gone with the new count.
    EXPECT_EQ(map->selection.GetSelFeature(0)->pointCount, 12);

    // Deleting index 4 removes the inserted vertex and restores the original ring.
    Finish(MODE_DELETE_VERTEX, 4, {0, 0});
    EXPECT_EQ(StoredPoints(), original);
    // In MODE_INSERT_VERTEX grabbing vertex 0 inserts at index 1.
    Finish(MODE_INSERT_VERTEX, 0, {100, 125});
    expected = original;
    expected.insert(expected.begin() + 1, CGeoPoint{100, 125});
    EXPECT_EQ(StoredPoints(), expected);
}

// Grabbed indexes outside 0..10 change nothing, and a picked range is clipped to the part.
TEST_F(VertexTest, AGrabbedIndexOutsideTheFeatureMovesNothing)
{
    Finish(MODE_MOVE_VERTEX, 99, {0, 0});
    EXPECT_EQ(StoredPoints(), original);
    Finish(MODE_MOVE_VERTEX, -5, {0, 0});
    EXPECT_EQ(StoredPoints(), original);
    // A picked range reaching past the feature moves only the feature's vertices.
    map->selection.vertexPart = 0;
    map->selection.vertexFirst = 9;
    // The largest int, far past vertex 10.
    map->selection.vertexLast = 2147483647;
    Finish(MODE_MOVE_VERTEX, 9, {original[9].x + 1, original[9].y});
    std::vector<CGeoPoint> expected = original;
    expected[9].x += 1;
    // Only 9 and 10 shift by 1 in x; vertex 0 stays.
    expected[10].x += 1;
    EXPECT_EQ(StoredPoints(), expected);
    // Too few sketch vertices: the sketch is only finished.
    map->SetMode(MODE_MOVE_VERTEX);
    // A single sketch point cannot give both a vertex and a target.
    Sketch({{0, 1}});
    map->FinishSketch(false, false);
    EXPECT_EQ(StoredPoints(), expected);
    // The sketch is finished and kept, as in the sketch modes.
    ASSERT_NE(map->GetSketch(), nullptr);
    EXPECT_EQ(map->IsSketchActive(), 0);
}

// ---- Sketch drawing ----

TEST_F(ModeTest, SketchStylesByMode)
{
    // No scale bar, so each draw records only the sketch.
    map->ShowScaleBar(0);
    // Sets the mode, builds the sketch, finishes it if asked, then returns only what one
    // DrawMap(0) recorded.
    auto draw = [&](int mode, std::vector<CGeoPoint> pts, bool finish) {
        map->SetMode(mode);
        Sketch(pts);
        if (finish)
            map->FinishSketch(false, false);
        engine.Reset();
        map->DrawMap(0);
        return engine.drawn;
    };
    // A point: red symbol of size 10.
    auto d = draw(MODE_POINT_SKETCH, {{10, 10}}, false);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].op, "DrawSymbol");
    EXPECT_EQ(d[0].symbol.colour, 0x0000FFu);
    EXPECT_EQ(d[0].symbol.size, 10);
    EXPECT_EQ(d[0].symbol.code, 50);
    // The symbol is code 50 and drawn with a halo.
    EXPECT_EQ(d[0].symbol.halo, 1);

    // A line being drawn: black solid, then white dashes; nothing once finished.
    d = draw(MODE_ADD_LINE, {{10, 10}, {50, 50}}, false);
    // The active line is drawn twice over the same points: solid style 2, then style 9.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].pen.colour, 0u);
    EXPECT_EQ(d[0].pen.style, 2);
    EXPECT_EQ(d[1].pen.colour, 0xFFFFFFu);
    EXPECT_EQ(d[1].pen.style, 9);
    EXPECT_TRUE(RecordingEngine::Of(engine.base, "DrawPolylines").empty());
    d = draw(MODE_SKETCH_LINE, {{10, 10}, {50, 50}}, true);
    // A finished MODE_SKETCH_LINE sketch draws nothing.
    EXPECT_TRUE(d.empty());

    // A measured length: while active as a line; finished, a wide white line under a black one.
    d = draw(MODE_MEASURE_LENGTH, {{10, 10}, {50, 50}}, true);
    // The white pen of width 3 is drawn first so the black one lies on top of it.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].pen.colour, 0xFFFFFFu);
    EXPECT_EQ(d[0].pen.width, 3);
    EXPECT_EQ(d[1].pen.colour, 0u);
    EXPECT_EQ(d[1].pen.width, 1);

    // A measured area: filled white at 75 percent, outlined black, then dashed.
    d = draw(MODE_MEASURE_AREA, {{10, 10}, {50, 10}, {50, 50}}, true);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].op, "FillPolygons");
    EXPECT_EQ(d[0].brush.hatch, 2);
    EXPECT_EQ(d[0].brush.fillColour, 0xFFFFFFu);
    EXPECT_EQ(d[0].brush.transparency, 75);
    EXPECT_EQ(d[0].brush.outline, 1);
    EXPECT_EQ(d[0].brush.outlinePen.colour, 0u);
    EXPECT_EQ(d[1].op, "FillPolygons");

    // A selection polygon being drawn is still a line.
    d = draw(MODE_SELECT_POLYGON, {{10, 10}, {50, 10}, {50, 50}}, false);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].op, "DrawPolylines");
    // The map's sketchStyle area stays at transparency 30 and hatch 1, so the 75-percent fill of
    // the measured area was not written into it.
    EXPECT_EQ(map->sketchStyle.area.transparency, 30);
    EXPECT_EQ(map->sketchStyle.area.hatch, 1);

    // Modes without a sketch drawing.
    d = draw(MODE_PICK, {{10, 10}}, false);
    // A click in MODE_PICK draws no sketch.
    EXPECT_TRUE(d.empty());
}
