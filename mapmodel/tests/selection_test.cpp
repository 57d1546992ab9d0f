// Selecting: picking among the drawn features with the four selection modes and the cycle
// through overlapping features, selecting by geometry, extent and attribute, duplicate ids,
// and what clearing a selection does to the map's editing modes.
#include "DrawTestUtil.h"
#include "MapModes.h"

class SelectionTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        top = AddLayer("top");
        bottom = AddLayer("bottom");
        top->SetSelectable(1);
        bottom->SetSelectable(1);
        // At (150, 150): A and B of the top layer (B drawn last) and C of the bottom layer.
        a = Add(top, Rect(100, 100, 200, 200), "A");
        b = Add(top, Rect(120, 120, 220, 220), "B");
        Add(top, Rect(300, 20, 350, 60), "D");  // elsewhere
        c = Add(bottom, Rect(50, 50, 250, 250), "C");
        Add(bottom, Rect(300, 250, 390, 290), "E");  // only the bottom layer here
        ASSERT_EQ(map->DrawMap(1), 5);
    }

    // A click: a point sketch at a map point, with the selection mode of the key state.
    int Click(double x, double y, int mode)
    {
        CFeature* p = Point(x, y);
        sel().SetSelectMode(mode);
        int r = sel().Pick(p);
        map->geoTools.FreeObject(p);
        return r;
    }
    CGisSelectionImpl& sel() { return map->selection; }
    // The names of the selected features, in selection order, known by their lower left
    // corners (copies of drawn features carry no attributes).
    std::vector<std::string> Names()
    {
        struct Known {
            double x, y;
            const char* name;
        } known[] = {{100, 100, "A"}, {120, 120, "B"}, {300, 20, "D"},
                     {50, 50, "C"},   {300, 250, "E"}, {0, 0, "H"}};
        std::vector<std::string> r;
        for (int i = 0; i < sel().GetSelCount(); ++i) {
            CFeature* f = sel().GetSelFeature(i);
            std::string name = "?";
            for (const Known& k : known)
                if (f && f->bbox[0] == k.x && f->bbox[3] == k.y)
                    name = k.name;
            r.push_back(name);
        }
        return r;
    }
    using V = std::vector<std::string>;

    CGisLayerImpl* top = nullptr;
    CGisLayerImpl* bottom = nullptr;
    int a = -1, b = -1, c = -1;
};

TEST_F(SelectionTest, PlainClickTakesTheFeatureDrawnLastInTheTopmostLayer)
{
    EXPECT_EQ(Click(150, 150, SELECT_NEW), 1);
    EXPECT_EQ(Names(), V{"B"});
    EXPECT_EQ(sel().GetSelLayer(), top);
    CFeature* first = sel().GetSelFeature(0);
    // Again on the selected feature: selected again, alone, as a fresh copy.
    EXPECT_EQ(Click(150, 150, SELECT_NEW), 1);
    EXPECT_EQ(Names(), V{"B"});
    EXPECT_NE(sel().GetSelFeature(0), first);
    // Only in the bottom layer: found there.
    EXPECT_EQ(Click(60, 60, SELECT_NEW), 1);
    EXPECT_EQ(Names(), V{"C"});
    EXPECT_EQ(sel().GetSelLayer(), bottom);
    // Nowhere: empty, mode 0.
    EXPECT_EQ(Click(390, 10, SELECT_NEW), 1);
    EXPECT_EQ(sel().GetSelCount(), 0);
    EXPECT_EQ(sel().GetSelLayer(), nullptr);
    // Bounds of the copies.
    Click(150, 150, SELECT_NEW);
    CGeoRect r;
    sel().GetSelBounds(&r);
    EXPECT_DOUBLE_EQ(r[0], 120);
    EXPECT_DOUBLE_EQ(r[1], 220);
    EXPECT_DOUBLE_EQ(r[2], 220);
    EXPECT_DOUBLE_EQ(r[3], 120);
}

TEST_F(SelectionTest, CtrlClicksCycleThroughTheHitsOfAllLayers)
{
    const V expected[] = {{"B"}, {"A"}, {"C"}, {"B"}, {"A"}};
    for (const V& e : expected) {
        EXPECT_EQ(Click(150, 150, SELECT_NEXT), 1);
        EXPECT_EQ(Names(), e);
    }
    // Ctrl-clicks elsewhere keep what was selected...
    EXPECT_EQ(Click(390, 10, SELECT_NEXT), 1);
    EXPECT_EQ(Names(), V{"A"});
    // ... and from an empty selection, a Ctrl-click where no layer has a hit ends empty, in
    // mode 0.
    sel().ClearSelection();
    EXPECT_EQ(Click(390, 10, SELECT_NEXT), 1);
    EXPECT_EQ(sel().GetSelCount(), 0);
    EXPECT_EQ(sel().selectMode, SELECT_NEW);
    EXPECT_EQ(sel().cycleIndex, -1);
}

TEST_F(SelectionTest, ShiftClicksToggleInTheSelectionLayerOnly)
{
    Click(150, 150, SELECT_NEW);
    ASSERT_EQ(Names(), V{"B"});
    Click(330, 40, SELECT_ADD);  // D: added
    EXPECT_EQ(Names(), (V{"B", "D"}));
    Click(150, 150, SELECT_ADD);  // B: removed (the first hit only)
    EXPECT_EQ(Names(), V{"D"});
    Click(330, 270, SELECT_ADD);  // E lies in another layer: not searched
    EXPECT_EQ(Names(), V{"D"});
    EXPECT_EQ(sel().GetSelLayer(), top);
    EXPECT_EQ(sel().selectMode, SELECT_ADD);  // picking leaves the mode

    // Without a selection layer only the topmost selectable layer is searched.
    sel().ClearSelection();
    Click(330, 270, SELECT_ADD);
    EXPECT_EQ(sel().GetSelCount(), 0);
    Click(330, 270, SELECT_ADD_NEXT);
    EXPECT_EQ(sel().GetSelCount(), 0);
}

TEST_F(SelectionTest, CtrlShiftClicksAddTheNextCandidate)
{
    Click(150, 150, SELECT_ADD_NEXT);
    EXPECT_EQ(Names(), V{"B"});
    Click(150, 150, SELECT_ADD_NEXT);
    EXPECT_EQ(Names(), (V{"B", "A"}));
    Click(150, 150, SELECT_ADD_NEXT);
    EXPECT_EQ(Names(), (V{"B", "A"}));  // no third hit in the layer
}

TEST_F(SelectionTest, ShapesSelectEveryHitOfTheTopmostLayerWithHits)
{
    CFeature* rect = Rect(90, 90, 210, 110);  // touches A only, B starts at 120
    sel().SetSelectMode(SELECT_NEW);
    EXPECT_EQ(sel().Pick(rect), 1);
    EXPECT_EQ(Names(), V{"A"});
    map->geoTools.FreeObject(rect);
    rect = Rect(90, 90, 400, 400);  // A and B; D lies below it
    EXPECT_EQ(sel().Pick(rect), 1);
    EXPECT_EQ(Names(), (V{"B", "A"}));  // drawn last first
    map->geoTools.FreeObject(rect);
    // Ctrl with a shape: one candidate at a time.
    rect = Rect(90, 90, 400, 400);
    sel().ClearSelection();
    sel().SetSelectMode(SELECT_NEXT);
    sel().Pick(rect);
    EXPECT_EQ(Names(), V{"B"});
    sel().Pick(rect);
    EXPECT_EQ(Names(), V{"A"});
    sel().Pick(rect);
    EXPECT_EQ(Names(), V{"E"});  // the bottom layer, drawn last first
    map->geoTools.FreeObject(rect);
}

TEST_F(SelectionTest, ClickInAHoleMisses)
{
    CGisLayerImpl* holes = AddLayer("holes");
    map->layers.MoveLayer(2, 0);
    holes->SetSelectable(1);
    CFeature* outer = Rect(0, 0, 400, 300);
    CGeoPoint hole[] = {{10, 10}, {390, 10}, {390, 290}, {10, 290}, {10, 10}};
    CFeature* ring = map->geoTools.AddPart(outer, hole, 5);
    map->geoTools.FreeObject(outer);
    map->geoTools.RecomputeBounds(ring);
    Add(holes, ring, "H");
    map->DrawMap(1);
    Click(150, 150, SELECT_NEW);
    EXPECT_EQ(Names(), V{"B"});
    Click(5, 150, SELECT_NEW);
    EXPECT_EQ(Names(), V{"H"});
}

TEST_F(SelectionTest, SelectByGeometryWithAPointSearchesThreePixels)
{
    struct Row {
        double x, y;
        V names;
    } rows[] = {
        {150, 150, {"A", "B"}},
        {97.5, 150, {"A"}},  // 2.5 pixels off the border of A
        {96.5, 150, {}},     // 3.5 pixels
        {330, 40, {"D"}},
    };
    for (const Row& r : rows) {
        CFeature* p = Point(r.x, r.y);
        sel().SetSelectMode(SELECT_NEXT);
        EXPECT_EQ(sel().SelectByGeometry(top, p), 1);
        EXPECT_EQ(Names(), r.names) << r.x;
        EXPECT_EQ(sel().selectMode, SELECT_NEW);
        map->geoTools.FreeObject(p);
    }
    EXPECT_EQ(sel().SelectByGeometry(nullptr, nullptr), 0);
    EXPECT_EQ(sel().SelectByGeometryByName("nothing", nullptr), 0);
}

TEST_F(SelectionTest, AddingByGeometryKeepsOneCopyPerId)
{
    CFeature* area = Rect(90, 90, 400, 400);
    sel().SelectByGeometry(top, area);
    EXPECT_EQ(Names(), (V{"A", "B"}));
    CFeature* firstA = sel().GetSelFeature(0);
    sel().SetSelectMode(SELECT_ADD);
    sel().SelectByGeometry(top, area);
    EXPECT_EQ(Names(), (V{"A", "B"}));
    EXPECT_EQ(sel().GetSelFeature(0), firstA);
    // By attribute no duplicate test is made.
    sel().SetSelectMode(SELECT_ADD);
    EXPECT_EQ(sel().SelectWhere(top, "name = 'A'"), 1);
    EXPECT_EQ(Names(), (V{"A", "B", "A"}));
    map->geoTools.FreeObject(area);
}

TEST_F(SelectionTest, SelectWhereAndSelectAll)
{
    EXPECT_EQ(sel().SelectWhereByName("TOP", "name IN ('A', 'D')"), 1);
    EXPECT_EQ(Names(), (V{"A", "D"}));
    // Mode 1 on another layer adds and makes it the selection layer.
    sel().SetSelectMode(SELECT_ADD);
    EXPECT_EQ(sel().SelectWhere(bottom, "name = 'E'"), 1);
    EXPECT_EQ(Names(), (V{"A", "D", "E"}));
    EXPECT_EQ(sel().GetSelLayer(), bottom);
    EXPECT_EQ(sel().selectMode, SELECT_NEW);
    // The filter is gone afterwards: the next drawing reads every feature again (5, and the
    // 3 selected features).
    SetView();
    EXPECT_EQ(map->DrawMap(1), 8);
    // A refused expression answers 0 after clearing the selection in mode 0.
    EXPECT_EQ(sel().SelectWhere(top, "no such field = 1"), 0);
    EXPECT_EQ(sel().GetSelCount(), 0);

    EXPECT_EQ(sel().SelectAll(top), 1);
    EXPECT_EQ(Names(), (V{"A", "B", "D"}));
    EXPECT_EQ(sel().SelectAllByName("bottom"), 1);
    EXPECT_EQ(Names(), (V{"C", "E"}));
    // A layer whose extent has no width answers 0 and leaves the selection.
    CGisLayerImpl* flat = AddLayer("flat");
    Add(flat, Line({{10, 10}, {10, 50}}));
    EXPECT_EQ(sel().SelectAll(flat), 0);
    EXPECT_EQ(Names(), (V{"C", "E"}));
    EXPECT_EQ(sel().SelectAll(nullptr), 0);
}

TEST_F(SelectionTest, SelectByGeometryAllCyclesPointsThroughTheLayers)
{
    CFeature* p = Point(150, 150);
    sel().SetSelectMode(SELECT_NEW);
    EXPECT_EQ(sel().SelectByGeometryAll(p), 1);
    EXPECT_EQ(Names(), V{"A"});  // source order
    const V expected[] = {{"B"}, {"C"}, {}};
    for (const V& e : expected) {
        sel().SetSelectMode(SELECT_NEXT);
        EXPECT_EQ(sel().SelectByGeometryAll(p), 1);
        EXPECT_EQ(Names(), e);
    }
    // No wrap: the next call starts at the top again.
    sel().SetSelectMode(SELECT_NEXT);
    EXPECT_EQ(sel().SelectByGeometryAll(p), 1);
    EXPECT_EQ(Names(), V{"A"});
    map->geoTools.FreeObject(p);
    // A shape selects every hit of the topmost layer with hits.
    CFeature* area = Rect(90, 90, 400, 400);
    sel().SetSelectMode(SELECT_NEW);
    EXPECT_EQ(sel().SelectByGeometryAll(area), 1);
    EXPECT_EQ(Names(), (V{"A", "B"}));
    map->geoTools.FreeObject(area);
}

TEST_F(SelectionTest, ClearingEitherSetLeavesTheEditingModes)
{
    top->SetEditable(1);
    Click(150, 150, SELECT_NEW);
    map->SetMode(MODE_MOVE_VERTEX);
    ASSERT_EQ(map->GetMode(), MODE_MOVE_VERTEX);
    map->workSelection.ClearSelection();
    EXPECT_EQ(map->GetMode(), MODE_PICK);
    map->SetMode(MODE_MOVE);
    ASSERT_EQ(map->GetMode(), MODE_MOVE);
    sel().ClearSelection();
    EXPECT_EQ(map->GetMode(), MODE_PICK);
    EXPECT_EQ(map->moveMarks, 0);
}

TEST_F(SelectionTest, TheWorkSelectionIsNeverDrawn)
{
    ASSERT_EQ(map->workSelection.SelectId(top, a, 0), 1);
    engine.Reset();
    EXPECT_EQ(map->DrawMap(1), 5);
    EXPECT_EQ(RecordingEngine::Of(engine.output, "FillPolygons").size(), 5u);
}
