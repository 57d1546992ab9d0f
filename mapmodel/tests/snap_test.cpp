// The snap buffer: vertices of the selectable layers recorded while the map draws, and the
// search for the nearest drawn vertex within 4 pixels.
#include "DrawTestUtil.h"

class SnapTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        layer = AddLayer("points");
        layer->SetSelectable(1);
    }
    // The snap result for a pixel: found, the pixel and the map point.
    struct Snap {
        int found;
        int x, y;
        double mx, my;
    };
    Snap Find(int x, int y)
    {
        int pixel[2] = {x, y};
        double point[2] = {-1, -1};
        Snap s;
        s.found = map->FindSnapPoint(pixel, point);
        s.x = pixel[0];
        s.y = pixel[1];
        s.mx = point[0];
        s.my = point[1];
        return s;
    }
    CGisLayerImpl* layer = nullptr;
};

TEST_F(SnapTest, NearestDrawnVertexWithinFourPixels)
{
    // Two vertices 3 pixels left and right of (100, 150), and the exact map coordinates.
    Add(layer, Point(97.25, 150.5));
    Add(layer, Point(103.75, 150.5));
    Add(layer, Line({{200.5, 100.5}, {260.5, 100.5}}));
    EXPECT_EQ(map->EnableSnapBuffer(1), 3);
    ASSERT_EQ(map->IsSnapBufferOn(), 1);

    struct Row {
        int x, y;
        int found;
        int sx, sy;
        double mx, my;
    } rows[] = {
        {100, 149, 1, 97, 149, 97.25, 150.5},    // both 3 away: the left one
        {102, 149, 1, 103, 149, 103.75, 150.5},  // 1 away on the right
        {97, 149, 1, 97, 149, 97.25, 150.5},     // on it
        {97, 154, 0, 97, 154, -1, -1},           // 5 rows away
        {92, 149, 0, 92, 149, -1, -1},           // 5 columns away
        {93, 153, 1, 97, 149, 97.25, 150.5},     // 4 away on both axes
        {262, 201, 1, 260, 199, 260.5, 100.5},   // a line's vertex
        {230, 199, 0, 230, 199, -1, -1},         // the middle of a segment is no vertex
    };
    for (const Row& r : rows) {
        Snap s = Find(r.x, r.y);
        EXPECT_EQ(s.found, r.found) << r.x << "," << r.y;
        EXPECT_EQ(s.x, r.sx) << r.x << "," << r.y;
        EXPECT_EQ(s.y, r.sy) << r.x << "," << r.y;
        EXPECT_DOUBLE_EQ(s.mx, r.mx) << r.x << "," << r.y;
        EXPECT_DOUBLE_EQ(s.my, r.my) << r.x << "," << r.y;
    }
}

TEST_F(SnapTest, WindowBorderAndArgumentsNeverSnap)
{
    Add(layer, Point(0.5, 299.5));  // drawn at the pixel (0, 0)
    Add(layer, Point(2.5, 297.5));  // (2, 2)
    map->EnableSnapBuffer(1);
    EXPECT_DOUBLE_EQ(map->snapBuffer[0].x, 0.5);
    EXPECT_EQ(Find(0, 0).found, 0);
    EXPECT_EQ(Find(0, 2).found, 0);
    EXPECT_EQ(Find(400, 150).found, 0);
    EXPECT_EQ(Find(200, 300).found, 0);
    // (1, 1) is inside: the search clamps its squares to the window and finds (0, 0) first.
    Snap s = Find(1, 1);
    EXPECT_EQ(s.found, 1);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.y, 0);
    int pixel[2] = {2, 2};
    double point[2];
    EXPECT_EQ(map->FindSnapPoint(nullptr, point), 0);
    EXPECT_EQ(map->FindSnapPoint(pixel, nullptr), 0);
    map->EnableSnapBuffer(0);
    EXPECT_EQ(map->snapBuffer, nullptr);
    EXPECT_EQ(Find(2, 2).found, 0);
}

TEST_F(SnapTest, OnlySelectableLayersInTheirZoomRangeAndNeverTheHighlightOrSketch)
{
    Add(layer, Point(100, 150));
    CGisLayerImpl* other = AddLayer("other");  // not selectable
    int id = Add(other, Point(200, 150));
    CGisLayerImpl* ranged = AddLayer("ranged");
    ranged->SetSelectable(1);
    ranged->SetZoomRange(1000, 2000);
    Add(ranged, Point(300, 150));
    ASSERT_EQ(map->selection.SelectId(other, id, 0), 1);  // highlighted, no snap
    map->BeginSketch();
    CGeoPoint p{250, 100};
    map->AddSketchPoint(&p);
    map->SetMode(1009);  // clears the sketch; start again in the point mode
    map->BeginSketch();
    map->AddSketchPoint(&p);
    map->EnableSnapBuffer(1);
    EXPECT_EQ(Find(100, 150).found, 1);
    EXPECT_EQ(Find(200, 150).found, 0);
    EXPECT_EQ(Find(300, 150).found, 0);
    EXPECT_EQ(Find(250, 200).found, 0);
    EXPECT_EQ(RecordingEngine::Of(engine.drawn, "DrawSymbol").size(), 4u);
}

TEST_F(SnapTest, FullDrawingsClearQuickDrawingsAddOverlayVertices)
{
    Add(layer, Point(100, 150));
    CGisLayerImpl* overlay = AddLayer("overlay");
    overlay->SetSelectable(1);
    overlay->SetOverlay(true);
    Add(overlay, Point(200, 150));
    map->EnableSnapBuffer(1);
    EXPECT_EQ(Find(100, 150).found, 1);
    EXPECT_EQ(Find(200, 150).found, 1);

    // Moved out of the view: a full drawing clears the cells.
    SetView(1000, 1000, 1400, 1300);
    map->DrawMap(1);
    EXPECT_EQ(Find(100, 150).found, 0);
    EXPECT_EQ(Find(200, 150).found, 0);
    SetView();
    map->DrawMap(1);
    EXPECT_EQ(Find(100, 150).found, 1);

    // A quick drawing draws the overlay layer again and records its new vertex.
    Add(overlay, Point(300, 150));
    EXPECT_EQ(map->DrawMap(0), 0);
    EXPECT_EQ(Find(300, 150).found, 1);
    EXPECT_EQ(Find(100, 150).found, 1);  // kept from the full drawing

    // Switching off and on keeps only the vertices of the new drawing.
    map->EnableSnapBuffer(0);
    layer->SetSelectable(0);
    map->EnableSnapBuffer(1);
    EXPECT_EQ(Find(100, 150).found, 0);
    EXPECT_EQ(Find(200, 150).found, 1);

    // A new window size makes a buffer of the new size.
    map->SetWindowSize(200, 100);
    EXPECT_NE(map->snapBuffer, nullptr);
    EXPECT_EQ(Find(150, 50).found, 0);
}
