// The map dialog over the real map control, map model and drivers, with in-memory layers:
// click-to-pick, select-several, keys, and the operations on selected objects.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <memory>
#include <utility>

#include "Feature.h"
#include "FeatureList.h"
#include "GeoTools.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "GisSelection.h"
#include "LayerStyle.h"
#include "MapControl.h"
#include "MapModes.h"
#include "FieldList.h"
#include "platform/qt/Dialogs.h"
#include "gui_test_util.h"
#include "testing/WindowPictures.h"
#include "map_fixture.h"
#include "platform/qt/Window.h"
#include "shell/AppData.h"
#include "workspace/mapdialog/DialogMap.h"
#include "workspace/map/MapHost.h"
#include "workspace/map/LayerNames.h"

namespace {

// Extends MapFixture with two helpers the tests below use. One reads a layer back as plain feature
// records. The other plays a mouse click on the map window.
class MapDialogTest : public MapFixture {
protected:
    // Walks the layer with its own GetFirstFeature/GetNextFeature cursor. For each feature it
    // copies the id, part count, type and point count, and builds the extent from the vertices.
    // Both pointer fields of the copy are null, so the copies are fit for counting and comparing,
    // not for geometry.
    std::vector<CFeature> Features(CGisLayer* layer)
    {
        std::vector<CFeature> list;
        for (CFeature* g = layer->GetFirstFeature(); g; g = layer->GetNextFeature()) {
            // The extent from the vertices themselves.
            CGeoRect box;
            // The extent is laid out as [0] least x, [1] greatest y, [2] greatest x, [3] least y,
            // and each side is seeded from the first vertex. For the square 1000..1100, for
            // example, the extent comes out as {1000, 1100, 1100, 1000}. A feature with no points
            // keeps whatever CGeoRect starts with.
            for (int i = 0; i < g->pointCount; ++i) {
                const CGeoPoint& p = g->points[i];
                if (i == 0 || p.x < box[0])
                    box[0] = p.x;
                if (i == 0 || p.y > box[1])
                    box[1] = p.y;
                if (i == 0 || p.x > box[2])
                    box[2] = p.x;
                if (i == 0 || p.y < box[3])
                    box[3] = p.y;
            }
            list.push_back(
                CFeature{g->id, nullptr, nullptr, g->partCount, g->type, g->pointCount, box});
        }
        return list;
    }
    // The window that gets the simulated mouse messages.
    HWND MapWindow() { return control->GetHwnd(); }
    // A press at (x, y) and a release dx pixels to the right, as the map window gets them.
    void Click(int x, int y, int dx, WPARAM keys = 0)
    {
        // The press carries MK_LBUTTON plus any extra keys, such as MK_SHIFT. The moves step one
        // pixel at a time, so the control sees every stage of the drag, and dx of 0 sends no move.
        // The release has no MK_LBUTTON because the button is already up.
        SendMessage(MapWindow(), WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(x, y));
        for (int i = 1; i <= dx; ++i)
            SendMessage(MapWindow(), WM_MOUSEMOVE, MK_LBUTTON | keys, MAKELPARAM(x + i, y));
        SendMessage(MapWindow(), WM_LBUTTONUP, keys, MAKELPARAM(x + dx, y));
        // Lets work posted by the click run before the test reads the selection or the view. The
        // select-several click depends on this, because it re-posts its own press and release.
        Pump();
    }
};

// The layer names are part of the map documents operators keep and of the files the program
// writes: the tests elsewhere name the layers through these constants, this table holds them to
// the names stored documents use.
TEST(LayerNamesTest, TheNamesAreTheOnesStoredMapDocumentsUse)
{
    // Each constant paired with the text it must equal. EXPECT_STREQ compares the characters, not
    // the pointers.
    const std::pair<const char*, const char*> names[] = {
        {USER_DRAW_LAYER, "User-Draw"},
        {GPS_LOCATION_LAYER, "GPS-Location"},
        {STAND_INFO_LAYER, "eraldis"},
        {GPS_TRACK_LAYER, "GPS-Track"},
        {GPS_TRACK_TEMP_LAYER, "GPS-Tracktmp"},
        {WORK_AREA_LAYER, "Work-Area"},
        {WORK_ORDER_TEMP_LAYER, "work_temp"},
        {STANDS_LAYER, "eraldised"},
        {ZOD_LAYER, "zod"},
        {NOTICES_LAYER, "teatised"},
        {CADASTRE_LAYER, "kataster"},
        {SOIL_LAYER, "mullakaart"},
        {ORTHOPHOTO_LAYER, "ortofoto"},
        {ROAD_MAP_LAYER, "teedekaart"},
        {FOREST_ORTHO_LAYER, "metsaorto"},
        {BASE_MAP_LAYER, "pohikaart"},
        {BASE_MAP_BW_LAYER, "mvpohikaart"},
    };
    for (const auto& [constant, stored] : names)
        EXPECT_STREQ(constant, stored);
}

// The information panel opens over the map, 20 pixels right of its left edge where the floating
// panels open, wholly on the screen, and keeps its place when it is shown again.
TEST_F(MapDialogTest, TheInfoPanelFirstOpensOverTheMapOnTheScreen)
{
    // A known dialog position, so the panel's expected place can be worked out from mapToGlobal.
    dialog->move(150, 10);
    Pump();
    Select(areas,
           {Add(areas, "POLYGON ((1000 1000, 1100 1000, 1100 1100, 1000 1100, 1000 1000))")});
    dialog->ShowInfoPanel();
    Pump();
    CFormTemplate* info = dialog->GetPanel(MapPanel::Info);
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->isVisible());
    const QPoint origin = dialog->mapToGlobal(QPoint(0, 0));
    const QRect shown = info->frameGeometry();
    // The left edge must be exactly 20 pixels right of the map's origin. The top only has to fall
    // between the map's top and 250 pixels below it.
    EXPECT_EQ(info->geometry().left(), origin.x() + 20) << "right of the map's left edge";
    EXPECT_GE(info->geometry().top(), origin.y());
    EXPECT_LE(info->geometry().top(), origin.y() + 250);
    // availableGeometry leaves out the parts of the screen reserved by the desktop, so the whole
    // panel must sit in usable space.
    EXPECT_TRUE(info->screen()->availableGeometry().contains(info->geometry())) << "on the screen";
    // Hiding and showing again must not place the panel anew. The frame is compared with the one
    // recorded on first show.
    info->ShowPanel(SW_HIDE);
    dialog->ShowInfoPanel();
    Pump();
    EXPECT_EQ(info->frameGeometry(), shown) << "shown again where it was";
}

TEST_F(MapDialogTest, StartSequenceLeavesThePanToolTheMemoryLayersAndTheCheckedPanButton)
{
    // The state the start sequence must leave: the pan tool, the three memory layers present, the
    // drawing layer as the edit layer, and only the pan button checked in the fixture's record.
    EXPECT_EQ(control->GetMode(), MODE_PAN);
    for (const char* name : {USER_DRAW_LAYER, GPS_LOCATION_LAYER, STAND_INFO_LAYER})
        EXPECT_NE(layers->GetLayerByName(name), nullptr) << name;
    EXPECT_EQ(control->GetEditLayer(), userDraw);
    EXPECT_NE(dialog->GetHost()->GetMapControl(), nullptr);
    EXPECT_TRUE(checked[IDC_TB_PAN_SEL]);
    EXPECT_FALSE(checked[IDC_TB_RULER]);
    EXPECT_FALSE(checked[IDC_TB_ZOOMIN]);
}

TEST_F(MapDialogTest, ClickOfUnderTenPixelsPicksAndTenOrMorePans)
{
    // A square around the middle of the window.
    const int id = Add(areas, "POLYGON ((1400 1400, 1600 1400, 1600 1600, 1400 1600, 1400 1400))");
    struct Case {
        int dx;
        int selected;
        bool viewMoved;
    };
    // The threshold is ten pixels. A press at x 395 released at 404 (dx 9) still picks, while a
    // release at 405 (dx 10) only pans. A 9-pixel drag also moves the view, so a pick does not
    // undo the drag.
    for (const Case c : {Case{0, 1, false}, Case{9, 1, true}, Case{10, 0, true}}) {
        // Every case starts from an empty selection and the same view, so viewMoved can compare
        // the centre's x with 1500.
        control->GetSelection()->ClearSelection();
        control->SetView(1000, 1500, 1500);
        Click(395, 300, c.dx);
        EXPECT_EQ(control->GetSelection()->GetSelCount(), c.selected) << c.dx << " px";
        if (c.selected) {
            EXPECT_EQ(control->GetSelection()->GetSelFeature(0)->id, id);
        }
        EXPECT_EQ(control->GetCenter().x != 1500, c.viewMoved) << c.dx << " px";
        // Whether the click picked or panned, the tool ends as pan.
        EXPECT_EQ(control->GetMode(), MODE_PAN) << "back to the pan tool";
    }
}

TEST_F(MapDialogTest, SelectSeveralAddsShiftToTheRepostedClick)
{
    const int first =
        Add(areas, "POLYGON ((1100 1100, 1300 1100, 1300 1300, 1100 1300, 1100 1100))");
    const int second =
        Add(areas, "POLYGON ((1700 1700, 1900 1700, 1900 1900, 1700 1900, 1700 1700))");
    control->Redraw();
    int p1[2], p2[2];
    // MapToScreen writes the window pixel of a map point into the int[2]. Clicking there hits each
    // square whatever the fixture's scale.
    control->MapToScreen(1200, 1200, p1);
    control->MapToScreen(1800, 1800, p2);
    Click(p1[0], p1[1], 0);
    ASSERT_EQ(control->GetSelection()->GetSelCount(), 1);
    // Clearing here means only the second click's messages are counted.
    dialog->seen.clear();
    dialog->SetSelectSeveral(true);
    Click(p2[0], p2[1], 0);
    ASSERT_EQ(control->GetSelection()->GetSelCount(), 2);
    EXPECT_EQ(control->GetSelection()->GetSelFeature(0)->id, first);
    EXPECT_EQ(control->GetSelection()->GetSelFeature(1)->id, second);
    // The click itself, then the re-posted press and release with Shift.
    ASSERT_EQ(dialog->seen.size(), 4u);
    EXPECT_EQ(dialog->seen[0].wParam & MK_SHIFT, 0u);
    for (int i : {2, 3}) {
        EXPECT_NE(dialog->seen[i].wParam & MK_SHIFT, 0u) << i;
        EXPECT_EQ(dialog->seen[i].x, p2[0]);
        EXPECT_EQ(dialog->seen[i].y, p2[1]);
    }
}

TEST_F(MapDialogTest, ShiftClickAddsAlsoToAnEmptySelection)
{
    // Two areas in the drawing layer (USER_DRAW_LAYER), below the selectable layer "alad", which
    // has nothing there.
    const int first =
        Add(userDraw, "POLYGON ((1100 1100, 1300 1100, 1300 1300, 1100 1300, 1100 1100))");
    const int second =
        Add(userDraw, "POLYGON ((1700 1700, 1900 1700, 1900 1900, 1700 1900, 1700 1700))");
    control->Redraw();
    int p1[2], p2[2];
    control->MapToScreen(1200, 1200, p1);
    control->MapToScreen(1800, 1800, p2);
    struct Case {
        const char* name;
        WPARAM keys;
        bool selectSeveral;
    };
    // Two ways to add to the selection: Shift held on the click, or select-several mode with no
    // keys. Each starts from a cleared selection, so the first click checks adding to an empty
    // one.
    for (const Case c : {Case{"Shift", MK_SHIFT, false}, Case{"select several", 0, true}}) {
        SCOPED_TRACE(c.name);
        control->GetSelection()->ClearSelection();
        dialog->SetSelectSeveral(c.selectSeveral);
        Click(p1[0], p1[1], 0, c.keys);
        ASSERT_EQ(control->GetSelection()->GetSelCount(), 1);
        // The hit is in the drawing layer, so the selection's layer becomes userDraw.
        EXPECT_EQ(control->GetSelection()->GetSelLayer(), userDraw);
        EXPECT_EQ(control->GetSelection()->GetSelFeature(0)->id, first);
        Click(p2[0], p2[1], 0, c.keys);
        ASSERT_EQ(control->GetSelection()->GetSelCount(), 2);
        EXPECT_EQ(control->GetSelection()->GetSelFeature(1)->id, second);
    }
}

TEST_F(MapDialogTest, ASelectedAreaKeepsItsOwnLabelReadable)
{
    // A white area labelled "8888" in black about the middle of the window.
    areas->SetLabelExpression("NIMI");
    areas->SetAutoLabel(1);
    CTextStyle* label = areas->GetLabelStyle();
    label->size = 24;
    label->colour = 0x000000;
    label->halo = 0;
    CFeature* f =
        tools->FeatureFromWkt("POLYGON ((1200 1200, 1800 1200, 1800 1800, 1200 1800, 1200 1200))");
    // The label text comes from the NIMI field of the feature's field list. The id is read before
    // FreeObject releases the temporary feature.
    FieldList* fields = areas->NewFieldList();
    fields->SetValue("NIMI", "8888");
    ASSERT_TRUE(areas->AddFeature(f, fields, nullptr));
    const int id = f->id;
    tools->FreeObject(f);
    QWidget* map = WidgetFromHwnd(MapWindow());
    ASSERT_NE(map, nullptr);
    // The dark pixels of the label: within 80 x 40 pixels of the area's centre.
    auto labelPixels = [&] {
        control->Redraw();
        Pump();
        const QImage shot = map->grab().toImage();
        int p[2];
        control->MapToScreen(1500, 1500, p);
        int dark = 0;
        for (int y = p[1] - 20; y < p[1] + 20; ++y)
            for (int x = p[0] - 40; x < p[0] + 40; ++x)
                if (qGray(shot.pixel(x, y)) < 100)
                    ++dark;
        return dark;
    };
    const int unselected = labelPixels();
    // More than 30 dark pixels proves the label was drawn before the selection is judged.
    ASSERT_GT(unselected, 30) << "the label is drawn";
    Select(areas, {id});
    // At least four fifths of the unselected count must remain. For example, 50 dark pixels need
    // at least 50 * 8 / 10 = 40 after selecting, using integer division.
    EXPECT_GE(labelPixels(), unselected * 8 / 10) << "the label shows through the selection";
}

TEST_F(MapDialogTest, SnappingKeyActsOnlyWithTheFocusOnTheMapOrTheDialog)
{
    QWidget* map = WidgetFromHwnd(MapWindow());
    ASSERT_NE(map, nullptr);
    const bool before = control->IsSnapBufferOn();
    // A text field in the dialog and one in an owned panel.
    auto* inDialog = new QLineEdit(dialog.get());
    auto* panel = new QWidget(dialog.get(), Qt::Tool);
    auto* inPanel = new QLineEdit(panel);
    panel->show();
    for (QLineEdit* field : {inDialog, inPanel}) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_S);
        // S typed into either field is text, shown by the field holding "s", and leaves snapping
        // as it was.
        EXPECT_EQ(control->IsSnapBufferOn(), before);
        EXPECT_EQ(field->text(), "s");
    }
    map->setFocus();
    QTest::keyClick(map, Qt::Key_S);
    // With the map focused, S toggles snapping.
    EXPECT_NE(control->IsSnapBufferOn(), before);
    dialog->setFocus();
    QTest::keyClick(dialog.get(), Qt::Key_S);
    // The dialog's own S toggles it back, so after the two toggles the state equals before again.
    EXPECT_EQ(control->IsSnapBufferOn(), before);
}

TEST_F(MapDialogTest, DeleteAsksAndDeletesOnlyFromAnEditableLayer)
{
    struct Case {
        bool editable;
        int answer;
        size_t left;
    };
    // The three outcomes: confirmed on an editable layer removes the object; declined keeps it;
    // and on a layer that is not editable the question is still asked once but nothing is removed.
    for (const Case c : {Case{true, IDYES, 0}, Case{true, IDNO, 1}, Case{false, IDYES, 1}}) {
        CGisLayer* layer = c.editable ? userDraw : areas;
        // Emptying the layer first makes the count reflect only this square.
        layer->DeleteAllFeatures();
        const int id =
            Add(layer, "POLYGON ((1000 1000, 1010 1000, 1010 1010, 1000 1010, 1000 1000))");
        Select(layer, {id});
        // The recorder answers the message box with c.answer and records each box shown.
        BoxRecorder boxes(c.answer);
        dialog->DeleteObjects();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Hoiatus");
        EXPECT_EQ(boxes.boxes[0].text, "Kas oled kindel, et soovid valitud objekti kustutatada");
        EXPECT_EQ(Features(layer).size(), c.left) << c.editable << " " << c.answer;
    }
}

TEST_F(MapDialogTest, CutNeedsExactlyTwoAndReplacesTheFirstInTheEditLayer)
{
    const int a =
        Add(userDraw, "POLYGON ((1000 1000, 1100 1000, 1100 1100, 1000 1100, 1000 1000))");
    const int b =
        Add(userDraw, "POLYGON ((1050 1000, 1150 1000, 1150 1100, 1050 1100, 1050 1000))");
    const int c =
        Add(userDraw, "POLYGON ((1000 1200, 1010 1200, 1010 1210, 1000 1210, 1000 1200))");
    {
        BoxRecorder boxes;
        // Three selected objects only bring the message, and all three features stay.
        Select(userDraw, {a, b, c});
        dialog->CutObjects();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Teade");
        EXPECT_EQ(boxes.boxes[0].text,
                  "Vali kaks objekti, esimesena, mida lõigatakse ja teisena, millega lõigata");
        EXPECT_EQ(Features(userDraw).size(), 3u);
    }
    BoxRecorder boxes;
    Select(userDraw, {a, b});
    dialog->CutObjects();
    EXPECT_TRUE(boxes.boxes.empty());
    const std::vector<CFeature> left = Features(userDraw);
    // The count stays at 3 because a is removed and the cut piece is added.
    ASSERT_EQ(left.size(), 3u);
    bool hasA = false;
    for (const CFeature& f : left)
        hasA = hasA || f.id == a;
    EXPECT_FALSE(hasA) << "the first object was replaced";
    // The new piece is the first square less the second: x from 1000 to 1050.
    const CFeature& piece = left.back();
    EXPECT_NEAR(piece.bbox[0], 1000, 1e-9);
    EXPECT_NEAR(piece.bbox[2], 1050, 1e-9);
}

TEST_F(MapDialogTest, SplitIntoATwoPartPieceAddsSingleParts)
{
    // Three squares; the line crosses only the first, so the untouched two stay one piece.
    const int area = Add(areas, "MULTIPOLYGON (((1000 1000, 1100 1000, 1100 1100, 1000 1100, 1000 "
                                "1000)), ((1200 1000, 1300 1000, 1300 1100, 1200 1100, 1200 1000)),"
                                "((1400 1000, 1500 1000, 1500 1100, 1400 1100, 1400 1000)))");
    const int line = Add(areas, "LINESTRING (1050 950, 1050 1150)");
    Select(areas, {area, line});
    // What the toolkit makes of it: a piece of two parts among them.
    int parts = 0;
    bool multiPart = false;
    FeatureList* pieces = tools->SplitFeature(control->GetSelection()->GetSelFeature(0),
                                              control->GetSelection()->GetSelFeature(1));
    ASSERT_NE(pieces, nullptr);
    for (int i = 0; i < pieces->Count(); ++i) {
        parts += pieces->GetAt(i)->partCount;
        multiPart = multiPart || pieces->GetAt(i)->partCount == 2;
    }
    tools->FreeFeatureList(pieces);
    // Without a two-part piece the test would not show that multi-part pieces are broken up.
    ASSERT_TRUE(multiPart);
    dialog->SplitObjects();
    const std::vector<CFeature> added = Features(userDraw);
    ASSERT_EQ(added.size(), size_t(parts)) << "every part of every piece a feature of its own";
    for (const CFeature& f : added) {
        EXPECT_EQ(f.partCount, 1);
        EXPECT_EQ(f.type, FT_POLYGON);
    }
    // Only the line stays in areas, and the selection is emptied.
    const std::vector<CFeature> left = Features(areas);
    ASSERT_EQ(left.size(), 1u) << "the split object is deleted from its own layer";
    EXPECT_EQ(left[0].id, line);
    EXPECT_EQ(control->GetSelection()->GetSelCount(), 0);

    // One selected object is too few, so the split only shows the message.
    BoxRecorder boxes;
    Select(areas, {line});
    dialog->SplitObjects();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text,
              "Vali kaks objekti, esimesena, mida poolitatakse ja teisena, millega poolitada");
}

TEST_F(MapDialogTest, MakeLinesAddsTheOutlineAndCopyForEditingCopiesOnlyFromOtherLayers)
{
    const int area =
        Add(areas, "POLYGON ((1000 1000, 1100 1000, 1100 1100, 1000 1100, 1000 1000))");
    Select(areas, {area});
    // MakeLines adds the area's outline to userDraw as a line and leaves the area.
    dialog->MakeLines();
    std::vector<CFeature> drawn = Features(userDraw);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].type, FT_LINE);
    EXPECT_EQ(Features(areas).size(), 1u) << "the area stays";

    Select(areas, {area});
    // The copy is added to userDraw as a polygon and becomes the selection in place of the
    // original.
    dialog->CopyForEditing();
    drawn = Features(userDraw);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].type, FT_POLYGON);
    CGisSelection* selection = control->GetSelection();
    ASSERT_EQ(selection->GetSelCount(), 1);
    EXPECT_EQ(selection->GetSelLayer(), userDraw);
    EXPECT_EQ(selection->GetSelFeature(0)->id, drawn[1].id);

    // The selection is now in userDraw, so a second copy adds nothing.
    dialog->CopyForEditing();
    EXPECT_EQ(Features(userDraw).size(), 2u) << "an object of User-Draw is edited in place";
}

TEST_F(MapDialogTest, AddedObjectIsSelectedAndLabelledWhenAskLabelIsOn)
{
    struct Case {
        int askLabel;
        const char* typed;
        int dialogs;
        const char* label;
    };
    // With askLabel off no dialog runs and the label stays empty. With it on, one dialog runs and
    // the typed text, possibly empty, becomes the label.
    for (const Case c : {Case{0, "Kivi", 0, ""}, Case{1, "Kivi", 1, "Kivi"}, Case{1, "", 1, ""}}) {
        TheAppData().askLabel = c.askLabel;
        int dialogs = 0;
        // The hook stands in for running each modal dialog. It counts the dialog, types c.typed
        // into its first QLineEdit, accepts it and returns IDOK. The hook in place before is
        // restored after the message.
        ModalRunHook previous = SetModalRunHook([&](QDialog* d) {
            ++dialogs;
            if (auto* field = d->findChild<QLineEdit*>())
                field->setText(QString::fromUtf8(c.typed));
            d->accept();
            return int(IDOK);
        });
        // The add-point tool is set first, so the check for MODE_PAN shows the dialog switches
        // back after an addition.
        control->SetMode(MODE_ADD_POINT);
        const int id = Add(userDraw, "POINT (1500 1500)");
        // SendMessage delivers synchronously, so the handler and any label dialog have finished
        // before the checks.
        SendMessage(dialog->Hwnd(), WM_MAPDLG_OBJECTADDED, 0, 0);
        SetModalRunHook(previous);
        EXPECT_EQ(dialogs, c.dialogs);
        CGisSelection* selection = control->GetSelection();
        ASSERT_EQ(selection->GetSelCount(), 1);
        EXPECT_EQ(selection->GetSelFeature(0)->id, id);
        EXPECT_EQ(control->GetWorkSelection()->GetSelCount(), 0);
        EXPECT_EQ(control->GetMode(), MODE_PAN);
        FieldList* fields = userDraw->GetAttributes(selection->GetSelFeature(0));
        ASSERT_NE(fields, nullptr);
        // A field with no value reads as null, and that is compared as the empty label.
        EXPECT_STREQ(fields->GetValueAt(0) ? fields->GetValueAt(0) : "", c.label)
            << c.askLabel << " " << c.typed;
    }
    // TheAppData is shared with later tests, so askLabel is put back to off.
    TheAppData().askLabel = 0;
}

}  // namespace

// The start's view: a first start on the bundled sample shows the document's own view, centred
// on its data, rather than the settings' defaults; a view the settings hold is restored
// exactly; the defaults stand where no document sets a view.
TEST(MapDialogStart, FirstStartShowsTheDocumentsViewAndAStoredViewIsRestored)
{
    // The settings give the centre (x, y) and z. The view after the start is checked against (cx,
    // cy) and width. The rows differ in settings and document, as in the opening comment. For
    // example, the same settings with no document stay as they are, while with the sample document
    // the document's view takes their place.
    struct Row {
        const char* what;
        const char* document;
        double x, y, z;        // the settings
        double cx, cy, width;  // the view after the start
    } rows[] = {
        {"first start", "Maps/default.gst", 569700, 6518600, 334600, 678100, 6457500, 3000},
        {"stored view", "Maps/default.gst", 677000, 6458000, 2500, 677000, 6458000, 2500},
        {"no stored view", "Maps/default.gst", 0, 0, 0, 678100, 6457500, 3000},
        {"no document", "", 569700, 6518600, 334600, 569700, 6518600, 334600},
    };
    // Sounds are silenced for the start, and the previous hook is restored after the rows.
    const auto previousSound = SetSoundHook([](const CStrW&) {});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CAppData& s = TheAppData();
        s.programFolder = CStrW(BinDir().c_str());
        // The document path is joined to the binary folder, and an empty row leaves LastMapFile
        // empty.
        s.LastMapFile = CStrW(*row.document ? (BinDir() + row.document).c_str() : "");
        s.alarmWkt.Empty();
        s.distUnit = 7;
        s.areaUnit = 29;
        s.mapX = row.x;
        s.mapY = row.y;
        s.mapZ = row.z;
        auto dialog = std::make_unique<RecordingMapDialog>();
        dialog->resize(800, 600);
        dialog->show();
        // The map must be created before its view can be read.
        ASSERT_TRUE(dialog->CreateMap());
        // Several passes let queued start events run before the view is measured.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        MapControl* control = dialog->GetMapControl();
        const CGeoPoint centre = control->GetCenter();
        EXPECT_NEAR(centre.x, row.cx, 1e-6);
        EXPECT_NEAR(centre.y, row.cy, 1e-6);
        EXPECT_NEAR(control->GetViewWidth(), row.width, 1e-6);
        // Only the first row's window is pictured.
        if (&row == rows)
            GrabWindowPicture(dialog.get(), "map_first_start");
        // The dialog is destroyed before the next row rewrites the shared settings.
        dialog.reset();
    }
    SetSoundHook(previousSound);
}
