// The edit strip over the real map control: which buttons the selection enables, the pressed
// button of the tool, and the buffer tool with its width asked from the operator.
#include "FieldList.h"
#include "MapModes.h"
#include "map_fixture.h"
#include "shell/gui/ThemedControls.h"
#include "workspace/panels/DialogMapEdit.h"

namespace {

// Fixture for tests of the edit strip over a live map control, on the userDraw and areas layers
// with Add, Select, Ids, AnswerInput and ClickMap from MapFixture. Each test builds objects with
// Square, sets a selection, fetches the strip through Strip and then clicks a button or calls a
// handler directly. It then checks the map control's mode, its selection, the layers' contents and
// the shared TheAppData values mapBuffer and askLabel. AnswerInput must queue the operator's
// answer before OnBuffer asks for the width.
class EditStripTest : public MapFixture {
protected:
    // Shows the edit panel before looking it up, so the panel exists and is shown at each call. A
    // null result is reported as a test failure rather than aborting, so callers still dereference
    // it.
    CDialogMapEdit* Strip()
    {
        dialog->ShowEditPanel(true);
        auto* strip = dynamic_cast<CDialogMapEdit*>(dialog->GetPanel(MapPanel::Edit));
        EXPECT_NE(strip, nullptr);
        return strip;
    }
    // Returns a 50 x 50 square whose left edge is at 1000 + 100 * i, so squares never touch; for
    // example i = 2 spans x 1200..1250 and y 1000..1050.
    const char* Square(int i)
    {
        // The text lives in one static string, so the returned pointer is good only until the next
        // call; each caller passes it on at once.
        static std::string wkt;
        const int x = 1000 + 100 * i;
        wkt = "POLYGON ((" + std::to_string(x) + " 1000, " + std::to_string(x + 50) + " 1000, " +
              std::to_string(x + 50) + " 1050, " + std::to_string(x) + " 1050, " +
              std::to_string(x) + " 1000))";
        return wkt.c_str();
    }
};

// The buttons that follow the selection, in this order.
const int kSelectionButtons[] = {IDC_EDIT_NODE,   IDC_EDIT_DELETE,   IDC_EDIT_BUFFER,
                                 IDC_EDIT_TOLINE, IDC_EDIT_TOREGION, IDC_EDIT_CUT,
                                 IDC_EDIT_SPLIT};

// Each case gives the layer kind, how many objects are selected and the expected enabled state of
// each button of kSelectionButtons, as a '0' or '1' in the same order.
TEST_F(EditStripTest, SelectionEnablesTheButtonsByCountAndEditableLayer)
{
    struct Case {
        bool userDraw;
        int selected;
        const char* enabled;  // one character per button of kSelectionButtons
    };
    const Case cases[] = {
        {false, 1, "0011100"},  // read-only layer: buffer and the conversions only
        {false, 2, "0011100"},
        {true, 1, "1111100"},  // editable: vertices and delete; cut and split need two
        {true, 2, "1111111"},
        {true, 0, "0000000"},
    };
    for (const Case& c : cases) {
        // userDraw is the editable layer and areas the read-only one.
        CGisLayer* layer = c.userDraw ? userDraw : areas;
        const int a = Add(layer, Square(0));
        const int b = Add(layer, Square(1));
        if (c.selected == 0)
            control->GetSelection()->ClearSelection();
        else if (c.selected == 1)
            Select(layer, {a});
        else
            Select(layer, {a, b});
        // The strip is fetched after the selection is set, so the buttons it reports are read
        // after that change.
        CDialogMapEdit* strip = Strip();
        for (size_t i = 0; i < std::size(kSelectionButtons); ++i)
            EXPECT_EQ(strip->Button(kSelectionButtons[i])->isEnabled(), c.enabled[i] == '1')
                << "button " << kSelectionButtons[i] << ", " << c.selected << " selected in "
                << layer->GetLayerName();
        // The drawing, pan and label buttons are expected on in every case, even with nothing
        // selected.
        for (int id : {IDC_EDIT_POINT, IDC_EDIT_LINE, IDC_EDIT_PAN_SEL, IDC_EDIT_ASK_LABEL})
            EXPECT_TRUE(strip->Button(id)->isEnabled()) << id;
        // Emptying the layer keeps each case to its own two squares.
        layer->DeleteAllFeatures();
    }
}

TEST_F(EditStripTest, ToolButtonsPressTheirButtonHideTheRulerAndClearSelectSeveral)
{
    CDialogMapEdit* strip = Strip();
    EXPECT_TRUE(strip->Button(IDC_EDIT_PAN_SEL)->GetCheck());
    struct Case {
        int id;
        int tool;
    };
    for (const Case c :
         {Case{IDC_EDIT_POINT, MODE_ADD_POINT}, Case{IDC_EDIT_LINE, MODE_ADD_LINE},
          Case{IDC_EDIT_REGION, MODE_ADD_POLYGON}, Case{IDC_EDIT_CIRCLE, MODE_ADD_CIRCLE},
          Case{IDC_EDIT_PAN_SEL, MODE_PAN}}) {
        // The measure panel and select-several are switched on before every click, so each tool
        // button is seen to turn both off again.
        dialog->ShowMeasurePanel(true);
        dialog->SetSelectSeveral(true);
        strip->Button(c.id)->click();
        EXPECT_EQ(control->GetMode(), c.tool) << c.id;
        EXPECT_FALSE(dialog->IsPanelVisible(MapPanel::Measure)) << c.id;
        EXPECT_FALSE(dialog->IsSelectSeveral()) << c.id;
        for (int other :
             {IDC_EDIT_POINT, IDC_EDIT_LINE, IDC_EDIT_REGION, IDC_EDIT_CIRCLE, IDC_EDIT_PAN_SEL})
            EXPECT_EQ(strip->Button(other)->GetCheck(), other == c.id)
                << c.id << " pressed, " << other;
    }
    // The vertex tool refuses two selected objects: the tool stays and the button is released.
    Select(userDraw, {Add(userDraw, Square(0)), Add(userDraw, Square(1))});
    // The selection changed after the strip was built, so Refresh is called before the node
    // button's state is read.
    strip->Refresh();
    ASSERT_TRUE(strip->Button(IDC_EDIT_NODE)->isEnabled());
    strip->Button(IDC_EDIT_NODE)->click();
    EXPECT_EQ(control->GetMode(), MODE_PAN);
    EXPECT_FALSE(strip->Button(IDC_EDIT_NODE)->GetCheck());
    Select(userDraw, {Ids(userDraw)[0]});
    strip->Refresh();
    ASSERT_TRUE(strip->Button(IDC_EDIT_NODE)->isEnabled());
    strip->Button(IDC_EDIT_NODE)->click();
    EXPECT_EQ(control->GetMode(), MODE_MOVE_VERTEX);
    EXPECT_TRUE(strip->Button(IDC_EDIT_NODE)->GetCheck());
    strip->Button(IDC_EDIT_NODE)->click();
    EXPECT_EQ(control->GetMode(), MODE_PAN);

    // The label button flips askLabel, its pressed state follows askLabel == 1, and a second click
    // restores the earlier value.
    const int before = TheAppData().askLabel;
    strip->Button(IDC_EDIT_ASK_LABEL)->click();
    EXPECT_NE(TheAppData().askLabel, before);
    EXPECT_EQ(strip->Button(IDC_EDIT_ASK_LABEL)->GetCheck(), TheAppData().askLabel == 1);
    strip->Button(IDC_EDIT_ASK_LABEL)->click();
    EXPECT_EQ(TheAppData().askLabel, before);
}

TEST_F(EditStripTest, BufferInUserDrawReplacesTheObjectByItsOwnIdAndKeepsTheOthers)
{
    // Several objects before and after the buffered one: whatever id the toolkit gives its
    // union, only the buffered object may go.
    std::vector<int> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(Add(userDraw, Square(i)));
    // ids[2] is Square(2), spanning x 1200..1250, so a width of 10 gives a box from 1190 to 1260.
    const int buffered = ids[2];
    Select(userDraw, {buffered});
    // mapBuffer starts at 3 so that the stored 10 can only come from the answered width.
    TheAppData().mapBuffer = 3;
    CDialogMapEdit* strip = Strip();
    AnswerInput(u"10");
    strip->OnBuffer();
    EXPECT_EQ(TheAppData().mapBuffer, 10);
    std::vector<int> left = Ids(userDraw);
    ASSERT_EQ(left.size(), 4u);
    for (int id : {ids[0], ids[1], ids[3]})
        EXPECT_NE(std::find(left.begin(), left.end(), id), left.end())
            << "object " << id << " kept";
    EXPECT_EQ(std::find(left.begin(), left.end(), buffered), left.end());
    // The layer's records live until its next read: keep what is needed of the last one.
    int lastType = 0;
    CGeoRect lastBox;
    // The last feature read is taken to be the buffer that was added; only its type and box are
    // copied before the next read.
    for (CFeature* f = userDraw->GetFirstFeature(); f; f = userDraw->GetNextFeature()) {
        lastType = f->type;
        lastBox = f->bbox;
    }
    EXPECT_EQ(lastType, FT_POLYGON);
    EXPECT_NEAR(lastBox[0], 1200 - 10, 1e-6);
    EXPECT_NEAR(lastBox[2], 1250 + 10, 1e-6);
    EXPECT_EQ(control->GetSelection()->GetSelCount(), 0);
    EXPECT_EQ(control->GetMode(), MODE_PAN);
}

TEST_F(EditStripTest, BufferOfAnotherLayerIsAddedWithoutAttributesAndTheObjectStays)
{
    // The field exists in both layers, so attributes carried over would show.
    userDraw->CreateField("NIMI", 4, 256, 0);
    FieldList* fields = areas->NewFieldList();
    fields->SetValue("NIMI", "kask");
    CFeature* square = tools->FeatureFromWkt(Square(0));
    ASSERT_TRUE(areas->AddFeature(square, fields, nullptr));
    // AddFeature gets the feature to store, and the test frees its own copy afterwards.
    tools->FreeObject(square);
    const int id = Ids(areas).back();
    ASSERT_STREQ(areas->GetAttributes(areas->GetFirstFeature())->GetValue("NIMI"), "kask");
    Select(areas, {id});
    AnswerInput(u"5");
    Strip()->OnBuffer();
    EXPECT_EQ(Ids(areas), std::vector<int>{id});
    ASSERT_EQ(Ids(userDraw).size(), 1u);
    CFeature* added = userDraw->GetFirstFeature();
    FieldList* attributes = userDraw->GetAttributes(added);
    const char* value = attributes ? attributes->GetValue("NIMI") : nullptr;
    // The buffer's attributes may be missing, or NIMI may be empty; either way "kask" must not
    // appear.
    EXPECT_TRUE(!value || !*value) << value;
}

TEST_F(EditStripTest, WidthThatIsNoNumberGivesZeroAndCancelChangesNothing)
{
    const int id = Add(userDraw, Square(0));
    Select(userDraw, {id});
    TheAppData().mapBuffer = 7;
    // A null answer stands for cancel: mapBuffer, the object and the one-object selection all stay
    // as they were.
    AnswerInput(nullptr);
    Strip()->OnBuffer();
    EXPECT_EQ(TheAppData().mapBuffer, 7);
    EXPECT_EQ(Ids(userDraw), std::vector<int>{id});
    EXPECT_EQ(control->GetSelection()->GetSelCount(), 1);

    // Text that is not a number is read as width 0. That still replaces the object, by a copy with
    // a new id and the same 1000..1050 box.
    AnswerInput(u"abc");
    Strip()->OnBuffer();
    EXPECT_EQ(TheAppData().mapBuffer, 0);
    ASSERT_EQ(Ids(userDraw).size(), 1u) << "a zero buffer replaces the object by its copy";
    CFeature* copy = userDraw->GetFirstFeature();
    EXPECT_NE(copy->id, id);
    EXPECT_NEAR(copy->bbox[0], 1000, 1e-9);
    EXPECT_NEAR(copy->bbox[2], 1050, 1e-9);
}

}  // namespace

namespace {

TEST_F(EditStripTest, DrawnLineAndAreaAreAddedSelectedAndThePanToolReturns)
{
    CDialogMapEdit* strip = Strip();
    struct Case {
        int button;
        int type;
    };
    for (const Case c : {Case{IDC_EDIT_LINE, FT_LINE}, Case{IDC_EDIT_REGION, FT_POLYGON}}) {
        // askLabel is reset before each drawing, so no label setting from earlier rounds or tests
        // carries over.
        TheAppData().askLabel = 0;
        strip->Button(c.button)->click();
        ClickMap(1000, 1000);
        ClickMap(1200, 1000);
        ClickMap(1200, 1200);
        // Three clicks set the vertices and the Return key-up ends the drawing, after which the
        // new object is the last one in the layer.
        SendMessage(control->GetHwnd(), WM_KEYUP, VK_RETURN, 1);
        Pump();
        ASSERT_FALSE(Ids(userDraw).empty()) << c.button;
        int lastId = -1, lastType = 0;
        for (CFeature* f = userDraw->GetFirstFeature(); f; f = userDraw->GetNextFeature()) {
            lastId = f->id;
            lastType = f->type;
        }
        EXPECT_EQ(lastType, c.type);
        ASSERT_EQ(control->GetSelection()->GetSelCount(), 1);
        EXPECT_EQ(control->GetSelection()->GetSelFeature(0)->id, lastId);
        EXPECT_EQ(control->GetMode(), MODE_PAN);
        EXPECT_TRUE(strip->Button(IDC_EDIT_PAN_SEL)->GetCheck());
    }
}

}  // namespace
