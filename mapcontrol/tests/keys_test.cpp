// Keys on the map window, deleting, copying and pasting features, and the vertex tools, at the
// message level over in-memory layers.
#include <gtest/gtest.h>

#include <functional>

#include <QClipboard>
#include <QGuiApplication>

#include "ToolFixture.h"
#include "platform/qt/Cursors.h"

namespace {

using Seq = std::vector<UINT>;

constexpr int kLongCross = 1011;  // a vertex under the vertex-deleting tool
constexpr int kCrossPlus = 1012;  // inserting a vertex

// Each arrow key pans by a quarter of the view. Shift makes the step half the view, Ctrl a whole
// view, and both together two views. The width never changes.
TEST_F(ToolTest, ArrowKeysPanByAQuarterWithShiftAndCtrlSteps)
{
    const CGeoRect start = control->GetViewExtent();
    // Elements 0 and 2 are the x bounds and 1 and 3 the upper and lower y, so w and h are
    // positive. SetViewExtent below takes them as left, lower, right, upper.
    const double w = start[2] - start[0], h = start[1] - start[3];
    const struct {
        const char* name;
        UINT key;
        bool shift, ctrl;
        double dx, dy;
    } cases[] = {
        {"left", VK_LEFT, false, false, -w / 4, 0},
        {"right with Shift", VK_RIGHT, true, false, w / 2, 0},
        {"up with Ctrl", VK_UP, false, true, 0, h},
        {"down", VK_DOWN, false, false, 0, -h / 4},
        {"left with Shift and Ctrl", VK_LEFT, true, true, -2 * w, 0},
    };
    for (const auto& c : cases) {
        control->SetViewExtent(start[0], start[3], start[2], start[1]);
        // Each case starts from the same view. Redrawn is called here to empty the count from the
        // reset, so the check below sees only the key's redraw.
        Redrawn();
        Key(c.key, c.shift, c.ctrl);
        const CGeoRect v = control->GetViewExtent();
        EXPECT_NEAR(v[0], start[0] + c.dx, 1e-6) << c.name;
        EXPECT_NEAR(v[1], start[1] + c.dy, 1e-6) << c.name;
        // Only the left edge and the width are checked in x, and with the width kept the right
        // edge follows.
        EXPECT_NEAR(v[2] - v[0], w, 1e-6) << c.name;
        // The owner hears of the key-up first, then of the view change.
        std::vector<UINT> seq = Sequence();
        ASSERT_GE(seq.size(), 2u) << c.name;
        // The view change must come straight after the key-up in the owner's record.
        const auto up = std::find(seq.begin(), seq.end(), WM_KEYUP);
        ASSERT_NE(up, seq.end());
        EXPECT_EQ(*(up + 1), WM_MAPCTRL_VIEWCHANGED) << c.name;
        EXPECT_EQ(Redrawn(), 1u) << c.name;
    }
}

// Plus keys halve the view width and minus keys double it, on the number pad and the main keyboard
// alike. Insert keeps the width.
TEST_F(ToolTest, PlusAndMinusOfBothKeyboardsZoom)
{
    const CGeoRect start = control->GetViewExtent();
    const double w = start[2] - start[0];
    const struct {
        UINT key;
        double width;
    } cases[] = {{VK_ADD, w / 2},
                 {VK_OEM_PLUS, w / 2},
                 {VK_SUBTRACT, w * 2},
                 {VK_OEM_MINUS, w * 2},
                 {VK_INSERT, w}};
    for (const auto& c : cases) {
        control->SetViewExtent(start[0], start[3], start[2], start[1]);
        Redrawn();
        Key(c.key);
        EXPECT_NEAR(control->GetViewWidth(), c.width, 1e-6) << c.key;
        // Only Insert leaves the width as it was, so only its case expects no view change message
        // and no redraw.
        EXPECT_EQ(owner.Count(WM_MAPCTRL_VIEWCHANGED), c.width == w ? 0u : 1u) << c.key;
        EXPECT_EQ(Redrawn(), c.width == w ? 0u : 1u) << c.key;
    }
}

// When the owner answers 1 to WM_KEYUP, the control does nothing for the key: no pan, no zoom, no
// deletion, and Esc and Backspace leave the sketch alone.
TEST_F(ToolTest, AKeyUpThatTheOwnerTakesIsNotActedOn)
{
    layer->SetEditable(1);
    control->SetMode(MODE_MEASURE_LENGTH);
    // The click starts a sketch, and the selected feature of an editable layer gives Delete
    // something it could remove.
    Click(20, 20);
    SelectFeature(layer->GetFirstFeature()->id);
    const int features = layer->GetFeatureCount();
    const CGeoRect before = control->GetViewExtent();
    // Only WM_KEYUP is claimed, so every other message is handled as usual.
    owner.reply = [](UINT msg, WPARAM, LPARAM) -> LRESULT { return msg == WM_KEYUP ? 1 : 0; };
    Redrawn();
    for (UINT key : {VK_LEFT, VK_ADD, VK_DELETE, VK_ESCAPE, VK_BACK})
        Key(key);
    ExpectExtent(control->GetViewExtent(), before, "view");
    EXPECT_EQ(layer->GetFeatureCount(), features);
    EXPECT_EQ(Redrawn(), 0u);
    // Clearing the reply lets the next click be handled normally.
    owner.reply = nullptr;
    // The sketch is still there: the next click adds to it.
    owner.Take();
    Click(40, 40);
    auto digitize = owner.Of(WM_MAPCTRL_DIGITIZE);
    ASSERT_EQ(digitize.size(), 1u);
    // The sketch flag next to the mode shows that the click added to the sketch begun at 20,20.
    EXPECT_EQ(digitize[0].wParam, MODE_MEASURE_LENGTH | DIGITIZE_SKETCH_EXISTED);
}

class SketchKeys : public ToolTest {
protected:
    // Whether the next click of the measuring tool adds to a sketch (0x10000) or starts one (0).
    WPARAM NextClickFlags(int x, int y)
    {
        owner.Take();
        Click(x, y);
        auto d = owner.Of(WM_MAPCTRL_DIGITIZE);
        // ~0 marks a click that sent no digitize message. Masking with ~DIGITIZE_MODE_MASK keeps
        // only the flags.
        return d.empty() ? ~WPARAM(0) : (d.back().wParam & ~DIGITIZE_MODE_MASK);
    }
};

// Backspace and Enter, and the commands the owner sends in their place, act alike on a sketch;
// the commands hand the owner no key of their own. Esc drops the sketch.
TEST_F(SketchKeys, BackspaceEnterAndTheirCommandsOnASketch)
{
    // Holds the two ways to step back and to finish. command marks the route that sends messages,
    // which must reach the owner as no key-up.
    struct Route {
        const char* name;
        std::function<void()> back, finish;
        bool command;
    };
    const Route routes[] = {
        {"keys", [this] { Key(VK_BACK); }, [this] { Key(VK_RETURN); }, false},
        {"commands", [this] { SendMessage(hwnd, WM_MAPCTRL_SKETCH_BACK, 0, 0); },
         [this] { SendMessage(hwnd, WM_MAPCTRL_SKETCH_FINISH, 0, 0); }, true},
    };
    for (const Route& r : routes) {
        SCOPED_TRACE(r.name);
        control->SetMode(MODE_MEASURE_LENGTH);
        // A step back takes the last vertex back; on a sketch of one vertex it clears the sketch.
        Click(20, 20);
        Click(60, 20);
        owner.Take();
        r.back();
        EXPECT_TRUE(!r.command || owner.Count(WM_KEYUP) == 0u) << "a command hands over no key";
        EXPECT_EQ(NextClickFlags(80, 30), DIGITIZE_SKETCH_EXISTED) << "one vertex left";
        // The first of these clears the one-vertex sketch. The second finds no sketch and must
        // leave none behind.
        r.back();
        r.back();
        EXPECT_EQ(NextClickFlags(80, 30), 0u) << "cleared: the click starts a new sketch";
        // Esc has only a key route, so it is tried once.
        if (!r.command) {
            Click(90, 40);
            Key(VK_ESCAPE);
            EXPECT_EQ(NextClickFlags(80, 30), 0u) << "Esc drops the sketch";
        }
        // Finishing hands the sketch over.
        Click(120, 50);
        owner.Take();
        r.finish();
        auto d = owner.Of(WM_MAPCTRL_DIGITIZE);
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].wParam, MODE_MEASURE_LENGTH | DIGITIZE_FINISHED);
        EXPECT_EQ(reinterpret_cast<const CFeature*>(d[0].lParam)->pointCount, 2);
        EXPECT_TRUE(!r.command || owner.Count(WM_KEYUP) == 0u) << "a command hands over no key";
        // Pan between routes makes the next SetMode a real change of tool.
        control->SetMode(MODE_PAN);
    }
}

// A posted WM_MAPCTRL_CLICK acts as a press and release at its lParam point. The owner gets the
// press with MK_LBUTTON and the release without it, and both keep only MK_SHIFT from wParam.
TEST_F(ToolTest, ClickCommandIsAPressAndReleaseWithItsKeys)
{
    control->SetMode(MODE_PICK);
    int a[2], b[2];
    control->MapToScreen(540150, 6580150, a);
    control->MapToScreen(540300, 6580150, b);
    const struct {
        int* at;
        WPARAM keys;
        int count;
    } steps[] = {{a, 0, 1}, {b, MK_SHIFT, 2}, {b, MK_SHIFT | MK_LBUTTON, 1}};
    for (const auto& s : steps) {
        owner.Take();
        const int before = SelectedCount();
        PostMessage(hwnd, WM_MAPCTRL_CLICK, s.keys, MAKELPARAM(s.at[0], s.at[1]));
        // A posted message waits for the event loop, so nothing changes until Settle runs it.
        EXPECT_EQ(SelectedCount(), before) << "posted: handled by the event loop";
        Settle();
        EXPECT_EQ(SelectedCount(), s.count) << s.keys;
        std::vector<Msg> mouse;
        for (const Msg& m : owner.Take())
            if (m.msg == WM_LBUTTONDOWN || m.msg == WM_LBUTTONUP)
                mouse.push_back(m);
        ASSERT_EQ(mouse.size(), 2u);
        EXPECT_EQ(mouse[0].msg, UINT(WM_LBUTTONDOWN));
        EXPECT_EQ(mouse[0].wParam, (s.keys & MK_SHIFT) | MK_LBUTTON);
        EXPECT_EQ(mouse[1].msg, UINT(WM_LBUTTONUP));
        EXPECT_EQ(mouse[1].wParam, s.keys & MK_SHIFT) << "the release holds no button";
        for (const Msg& m : mouse)
            EXPECT_EQ(m.lParam, MAKELPARAM(s.at[0], s.at[1]));
    }
}

TEST_F(ToolTest, DeleteRemovesTheSelectedFeaturesOfAnEditableLayer)
{
    const int features = layer->GetFeatureCount();
    SelectFeature(layer->GetFirstFeature()->id);
    Redrawn();
    Key(VK_DELETE);
    EXPECT_EQ(layer->GetFeatureCount(), features) << "not editable: nothing goes";
    EXPECT_EQ(Redrawn(), 1u) << "but the map is redrawn";
    layer->SetEditable(1);
    Key(VK_DELETE);
    EXPECT_EQ(layer->GetFeatureCount(), features - 1);
    EXPECT_EQ(SelectedCount(), 0);
    Key(VK_DELETE);
    EXPECT_EQ(layer->GetFeatureCount(), features - 1) << "nothing selected";
    // Both later Deletes redraw, including the one with nothing selected.
    EXPECT_EQ(Redrawn(), 2u);
}

// Walks the layer with GetFirstFeature and GetNextFeature, which move the layer's own position,
// and returns null when no stored feature has the id.
const CFeature* StoredFeature(CGisLayer* layer, int id)
{
    for (const CFeature* f = layer->GetFirstFeature(); f; f = layer->GetNextFeature())
        if (f->id == id)
            return f;
    return nullptr;
}

// Delete in the vertex tool removes the picked range from the stored feature, and only once a
// range is set.
TEST_F(ToolTest, DeleteOfAPickedVertexRangeChangesTheStoredFeature)
{
    layer->SetEditable(1);
    const int id = layer->GetFirstFeature()->id;
    SelectFeature(id);
    control->SetMode(MODE_MOVE_VERTEX);
    ASSERT_EQ(control->GetMode(), MODE_MOVE_VERTEX);
    ASSERT_EQ(StoredFeature(layer, id)->pointCount, 9);
    Key(VK_DELETE);
    EXPECT_EQ(StoredFeature(layer, id)->pointCount, 9)
        << "no picked range in this tool: nothing goes";
    CGisSelection* sel = Selection();
    // Vertices 1 to 2 of part 0 are two vertices, so 9 points become 7.
    sel->vertexFirst = 1;
    sel->vertexLast = 2;
    sel->vertexPart = 0;
    Key(VK_DELETE);
    const CFeature* f = StoredFeature(layer, id);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->pointCount, 7);
    EXPECT_EQ(sel->vertexFirst, -1) << "the range is reset";
    EXPECT_EQ(Selection()->GetSelFeature(0)->pointCount, 7) << "the selected copy follows";
}

TEST_F(ToolTest, CopyGivesOneLineOfWktPerFeatureAndPasteAddsThem)
{
    CGisSelection* sel = Selection();
    const CFeature* first = layer->GetFirstFeature();
    const int a = first->id;
    const int b = layer->GetNextFeature()->id;
    sel->SelectId(layer, a, 0);
    sel->SelectId(layer, b, 1);
    ASSERT_EQ(SelectedCount(), 2);
    QGuiApplication::clipboard()->clear();
    Key('C', false, true);
    const std::string text = QGuiApplication::clipboard()->text().toStdString();
    // Each line ends in CR LF, so counting LF counts the lines.
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    const size_t end1 = text.find("\r\n");
    ASSERT_NE(end1, std::string::npos);
    // rfind from position 0 matches only at the start. The second check demands that the next
    // POLYGON begins straight after the first CR LF.
    EXPECT_EQ(text.rfind("POLYGON", 0), 0u) << text;
    EXPECT_EQ(text.find("POLYGON", end1), end1 + 2) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    // Pasted into a map with an edit layer: two more features; text that is not WKT is skipped.
    layer->SetEditable(1);
    const int features = layer->GetFeatureCount();
    // The extra line, with spaces around text that is not WKT, must be skipped, so exactly two
    // features are added.
    QGuiApplication::clipboard()->setText(QString::fromStdString(text + "  not a shape  \r\n"));
    Redrawn();
    Key('V', false, true);
    EXPECT_EQ(layer->GetFeatureCount(), features + 2);
    EXPECT_EQ(Redrawn(), 1u);
    // Without Ctrl, V is only a key.
    Key('V');
    EXPECT_EQ(layer->GetFeatureCount(), features + 2);
}

// The pixel of a map point.
POINT PixelOf(MapControl* c, double x, double y)
{
    int p[2];
    c->MapToScreen(x, y, p);
    return POINT{p[0], p[1]};
}

TEST_F(ToolTest, VertexToolsHoverDeleteInsertAndDrag)
{
    layer->SetEditable(1);
    const int id = layer->GetFirstFeature()->id;  // square A
    SelectFeature(id);
    const POINT v1 = PixelOf(control, 540200, 6580100);   // its lower right corner
    const POINT mid = PixelOf(control, 540125, 6580200);  // between two vertices of the top side

    // Deleting: the hovered vertex shows the long cross, a click deletes it.
    control->SetMode(MODE_DELETE_VERTEX);
    ASSERT_EQ(control->GetMode(), MODE_DELETE_VERTEX);
    // The pointer is 2 right and 1 up of the corner, within reach of the vertex.
    Move(v1.x + 2, v1.y - 1, 0);
    EXPECT_EQ(GetWindowCursor(hwnd), kLongCross);
    owner.Take();
    Click(v1.x + 2, v1.y - 1);
    auto done = owner.Of(WM_MAPCTRL_TOOLDONE);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].wParam, static_cast<WPARAM>(MODE_DELETE_VERTEX));
    // TOOLDONE carries the mode in wParam and 0 in lParam, and the stored square goes from 9
    // points to 8.
    EXPECT_EQ(done[0].lParam, 0);
    EXPECT_EQ(StoredFeature(layer, id)->pointCount, 8);
    // Away from the vertices a click deletes nothing.
    Move(380, 20, 0);
    Click(380, 20);
    EXPECT_EQ(StoredFeature(layer, id)->pointCount, 8);

    // Inserting on the nearest side.
    control->SetMode(MODE_INSERT_VERTEX);
    // One pixel below the top side, between two of its vertices; the insert brings the count back
    // to 9.
    Move(mid.x, mid.y + 1, 0);
    Click(mid.x, mid.y + 1);
    EXPECT_EQ(StoredFeature(layer, id)->pointCount, 9);

    // Dragging a vertex moves it by the drag.
    control->SetMode(MODE_MOVE_VERTEX);
    const CFeature* f = Selection()->GetSelFeature(0);
    const CGeoPoint v0 = f->points[0];
    const POINT p0 = PixelOf(control, v0.x, v0.y);
    // from and to are the map points of the press and the release, so the expected move is their
    // difference at any scale.
    const std::vector<double> from = MapPoint(p0.x, p0.y), to = MapPoint(p0.x - 10, p0.y + 6);
    Move(p0.x, p0.y, 0);
    Down(p0.x, p0.y);
    Move(p0.x - 5, p0.y + 3);
    Move(p0.x - 10, p0.y + 6);
    Up(p0.x - 10, p0.y + 6);
    const CFeature* g = StoredFeature(layer, id);
    EXPECT_NEAR(g->points[0].x, v0.x + to[0] - from[0], 1e-6);
    EXPECT_NEAR(g->points[0].y, v0.y + to[1] - from[1], 1e-6);
    // The ring repeats its first point as its last, so moving vertex 0 must move the last point
    // too.
    EXPECT_NEAR(g->points[g->pointCount - 1].x, g->points[0].x, 1e-9) << "the ring stays closed";
}

TEST_F(ToolTest, ClicksInTheVertexToolPickARangeThatDeleteRemoves)
{
    layer->SetEditable(1);
    const int id = layer->GetFirstFeature()->id;
    SelectFeature(id);
    control->SetMode(MODE_MOVE_VERTEX);
    const CFeature* f = Selection()->GetSelFeature(0);
    std::vector<POINT> px;
    for (int i = 0; i < f->pointCount; ++i)
        px.push_back(PixelOf(control, f->points[i].x, f->points[i].y));
    // A plain click picks one vertex: vertexFirst holds it and vertexLast stays -1.
    Move(px[1].x, px[1].y, 0);
    Click(px[1].x, px[1].y);
    EXPECT_EQ(Selection()->vertexFirst, 1);
    EXPECT_EQ(Selection()->vertexLast, -1);
    // Shift is sent as a key for the control's key state and also in the mouse flags, and a Shift
    // click extends the range to the clicked vertex.
    SendMessage(hwnd, WM_KEYDOWN, VK_SHIFT, 1);
    Move(px[2].x, px[2].y, MK_SHIFT);
    Click(px[2].x, px[2].y, MK_SHIFT);
    SendMessage(hwnd, WM_KEYUP, VK_SHIFT, 0xC0000001);
    EXPECT_EQ(Selection()->vertexFirst, 1);
    EXPECT_EQ(Selection()->vertexLast, 2);
    EXPECT_EQ(Selection()->vertexPart, 0);
    Key(VK_DELETE);
    // Vertices 1 and 2 go, so 9 points become 7.
    EXPECT_EQ(StoredFeature(layer, id)->pointCount, 7);
    // A click beside the feature picks anew there: square B.
    const POINT b = PixelOf(control, 540300, 6580150);
    Move(b.x, b.y, 0);
    Click(b.x, b.y);
    ASSERT_EQ(SelectedCount(), 1);
    EXPECT_NE(Selection()->GetSelFeature(0)->id, id);
    EXPECT_EQ(control->GetMode(), MODE_MOVE_VERTEX);
}

TEST_F(ToolTest, CtrlInTheVertexToolSwitchesToInserting)
{
    layer->SetEditable(1);
    const int id = layer->GetFirstFeature()->id;
    SelectFeature(id);
    control->SetMode(MODE_MOVE_VERTEX);
    const POINT mid = PixelOf(control, 540100, 6580125);  // between two vertices of the left side
    Move(mid.x, mid.y, 0);
    SendMessage(hwnd, WM_KEYDOWN, VK_CONTROL, 1);
    SendMessage(hwnd, WM_KEYDOWN, VK_CONTROL, 0x40000001);  // the key repeats while held
    // While Ctrl is held, the inserting cursor shows.
    EXPECT_EQ(GetWindowCursor(hwnd), kCrossPlus);
    Down(mid.x, mid.y, MK_CONTROL);
    Move(mid.x - 8, mid.y, MK_LBUTTON | MK_CONTROL);
    // Pressing and releasing with Ctrl on the side inserts a vertex, so 9 points become 10.
    Up(mid.x - 8, mid.y, MK_CONTROL);
    SendMessage(hwnd, WM_KEYUP, VK_CONTROL, 0xC0000001);
    EXPECT_EQ(StoredFeature(layer, id)->pointCount, 10);
    // After Ctrl is released the inserting cursor is gone.
    EXPECT_EQ(GetWindowCursor(hwnd) == kCrossPlus, false);
}

TEST_F(ToolTest, MessagesPostedToTheMapWindowTakeTheSamePath)
{
    // The main program posts key-ups and button presses to the map window.
    const double w = control->GetViewWidth();
    // A key release of the plus key halves the width.
    PostMessage(hwnd, WM_KEYUP, VK_ADD, 0xC0000001);
    Settle();
    EXPECT_NEAR(control->GetViewWidth(), w / 2, 1e-6);
    control->SetMode(MODE_ZOOM_OUT);
    owner.Take();
    // Zoom out brings the view from w / 2 back to w on a press and release at 200,150.
    PostMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 150));
    PostMessage(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(200, 150));
    Settle();
    EXPECT_NEAR(control->GetViewWidth(), w, 1e-6);
    EXPECT_EQ(owner.Count(WM_MAPCTRL_TOOLDONE), 1u);
    // Besides TOOLDONE, the release itself still reaches the owner.
    EXPECT_EQ(owner.Count(WM_LBUTTONUP), 1u);
}

}  // namespace
