// The selection bar over the real map control: clearing, select several, the next object under
// the last pick, and the selected lines and areas stored as the work area.
#include "MapModes.h"
#include "map_fixture.h"
#include "shell/Settings.h"
#include "shell/gui/ThemedControls.h"
#include "workspace/panels/DialogMapEdit.h"
#include "workspace/panels/DialogMapSelect.h"
#include "workspace/fieldwork/WorkArea.h"

namespace {

class SelectionBarTest : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        auto memory = std::make_unique<CMemorySettingsStore>();
        store = memory.get();
        SetAppSettingsStore(std::move(memory));
    }
    void TearDown() override
    {
        SetAppSettingsStore(nullptr);
        MapFixture::TearDown();
    }
    CDialogMapSelect* Bar()
    {
        dialog->ShowSelectionPanel(true);
        auto* bar = dynamic_cast<CDialogMapSelect*>(dialog->GetPanel(MapPanel::Selection));
        EXPECT_NE(bar, nullptr);
        return bar;
    }
    void SelectTwoAreas()
    {
        const int a =
            Add(areas, "POLYGON ((1000 1000, 1100 1000, 1100 1100, 1000 1100, 1000 1000))");
        const int b =
            Add(areas, "POLYGON ((1300 1000, 1400 1000, 1400 1100, 1300 1100, 1300 1000))");
        Select(areas, {a, b});
    }
    CMemorySettingsStore* store = nullptr;
};

TEST_F(SelectionBarTest, WorkAreaOfTwoAreasIsStoredAtOnceAndTheZoneRebuilt)
{
    struct Case {
        const char16_t* typed;
        double distance;
    };
    for (const Case c : {Case{u"7,5", 7.5}, Case{u"abc", 0}}) {
        areas->DeleteAllFeatures();
        SelectTwoAreas();
        CDialogMapSelect* bar = Bar();
        ASSERT_TRUE(bar->isVisible());
        sounds.clear();
        QString asked;
        SetModalRunHook([&asked, c](QDialog* d) {
            asked = FindControl<QLineEdit>(d, 1096)->text();
            FindControl<QLineEdit>(d, 1096)->setText(QString::fromUtf16(c.typed));
            d->accept();
            return d->result();
        });
        TheAppData().alarmBuffer = 5;
        bar->Button(IDC_SEL_WORK)->click();
        EXPECT_EQ(asked, "5,0") << "shown with a decimal comma";
        EXPECT_DOUBLE_EQ(TheAppData().alarmBuffer, c.distance);
        const std::string wkt = TheAppData().alarmWkt.Utf8();
        EXPECT_EQ(wkt.rfind("MULTILINESTRING ((1000", 0), 0u) << wkt;
        EXPECT_NE(wkt.find("),(1300"), std::string::npos) << wkt;
        ASSERT_EQ(store->strings.count("alarmWkt"), 1u) << "written to the store at once";
        EXPECT_EQ(CStrW(store->strings["alarmWkt"]).Utf8(), wkt);
        EXPECT_EQ(control->GetSelection()->GetSelCount(), 0);
        EXPECT_FALSE(bar->isVisible());
        EXPECT_EQ(sounds.size(), 1u);
        ASSERT_NE(layers->GetLayerByName(WORK_AREA_LAYER), nullptr);
        EXPECT_NE(dialog->GetWorkAreaZone(), nullptr);
    }
}

TEST_F(SelectionBarTest, WorkAreaWarnsWithoutSelectionOrForAPointAndCancelChangesNothing)
{
    TheAppData().alarmWkt = CStrW(u"LINESTRING (0 0, 1 1)");
    SelectTwoAreas();
    CDialogMapSelect* bar = Bar();
    control->GetSelection()->ClearSelection();
    {
        BoxRecorder boxes;
        bar->OnWorkArea();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Teade");
        EXPECT_EQ(boxes.boxes[0].text, "Vali joon või ala, mida soovid määrata tööde piiriks!");
    }
    {
        Select(areas,
               {Add(areas, "POINT (1000 1000)"), Add(areas, "LINESTRING (1000 1000, 1100 1100)")});
        BoxRecorder boxes;
        bar->OnWorkArea();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, "Vali joon(ed) või ala(d)! Punktid pole lubatud!");
    }
    SelectTwoAreas();
    AnswerInput(nullptr);
    bar->OnWorkArea();
    EXPECT_EQ(TheAppData().alarmWkt.Utf8(), "LINESTRING (0 0, 1 1)");
    EXPECT_DOUBLE_EQ(TheAppData().alarmBuffer, 5.0);
    EXPECT_EQ(control->GetSelection()->GetSelCount(), 2);
    EXPECT_TRUE(store->strings.empty());
}

TEST_F(SelectionBarTest, NextPostsACtrlClickAtThePanPressPointAndKeepsTheTool)
{
    SelectTwoAreas();
    CDialogMapSelect* bar = Bar();
    // The last press in the pan tool, as the map window passes it on.
    dialog->WindowProc(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(120, 80));
    dialog->seen.clear();
    for (int tool : {MODE_PAN, MODE_PICK}) {
        control->SetMode(tool);
        dialog->SetSelectSeveral(true);
        bar->OnNext();
        EXPECT_EQ(control->GetMode(), tool) << "the remembered tool set again";
        EXPECT_FALSE(dialog->IsSelectSeveral());
        Pump();
        ASSERT_GE(dialog->seen.size(), 2u);
        const auto& press = dialog->seen[0];
        const auto& release = dialog->seen[1];
        EXPECT_EQ(press.message, UINT(WM_LBUTTONDOWN));
        EXPECT_EQ(release.message, UINT(WM_LBUTTONUP));
        for (const auto& m : {press, release}) {
            EXPECT_NE(m.wParam & MK_CONTROL, 0u);
            EXPECT_EQ(m.x, 120);
            EXPECT_EQ(m.y, 80);
        }
        dialog->seen.clear();
    }
}

TEST_F(SelectionBarTest, MultiTogglesTheFlagAndItsButtonAndUnselectClearsEverything)
{
    SelectTwoAreas();
    CDialogMapSelect* bar = Bar();
    auto* multi = bar->Button(IDC_SEL_MULTI);
    for (bool expected : {true, false, true}) {
        multi->click();
        EXPECT_EQ(dialog->IsSelectSeveral(), expected);
        EXPECT_EQ(multi->GetCheck(), expected);
    }
    dialog->ShowMeasurePanel(true);
    bar->Button(IDC_SEL_UNSELECT)->click();
    EXPECT_EQ(control->GetSelection()->GetSelCount(), 0);
    EXPECT_FALSE(dialog->IsSelectSeveral());
    EXPECT_EQ(control->GetMode(), MODE_PAN);
    EXPECT_FALSE(dialog->IsPanelVisible(MapPanel::Measure));
    EXPECT_FALSE(bar->isVisible());
}

// Each operation that changes the selection outside the map's own tools gives the selection's
// notice: the bar shows what is left selected, with its layer in the title, or goes; the edit
// strip follows; select-several is off.
TEST_F(SelectionBarTest, TheBarAndTheStripFollowEveryOperationThatChangesTheSelection)
{
    const char* square = "POLYGON ((1000 1000, 1100 1000, 1100 1100, 1000 1100, 1000 1000))";
    const char* crossing = "LINESTRING (1050 950, 1050 1150)";
    struct Step {
        const char* name;
        bool inUserDraw;                   // the objects' layer: "User-Draw" or "alad"
        std::vector<const char*> objects;  // added and selected in this order
        std::function<void()> act;
        int left;  // objects selected afterwards
    };
    const Step steps[] = {
        {"buffer of a line",
         true,
         {crossing},
         [this] {
             AnswerInput(u"50");
             dynamic_cast<CDialogMapEdit*>(dialog->GetPanel(MapPanel::Edit))->OnBuffer();
         },
         0},
        {"delete",
         true,
         {square},
         [this] {
             BoxRecorder yes(IDYES);
             dialog->DeleteObjects();
         },
         0},
        {"to lines", false, {square}, [this] { dialog->MakeLines(); }, 0},
        {"to areas", false, {crossing, square}, [this] { dialog->MakeAreas(); }, 0},
        {"split", true, {square, crossing}, [this] { dialog->SplitObjects(); }, 0},
        {"cut", true, {square, square}, [this] { dialog->CutObjects(); }, 1},
        {"a document opened",
         false,
         {square},
         [this] {
             CStrW map = TheAppData().programFolder;
             dialog->OpenMapFile(map.AppendText(u"Maps/default.gst"));
         },
         0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        CGisLayer* layer = s.inUserDraw ? userDraw : areas;
        layer->DeleteAllFeatures();
        std::vector<int> ids;
        for (const char* wkt : s.objects)
            ids.push_back(Add(layer, wkt));
        control->GetSelection()->ClearSelection();
        for (int id : ids)
            control->GetSelection()->SelectId(layer, id, 1);
        dialog->ShowEditPanel(true);
        CDialogMapSelect* bar = Bar();
        ASSERT_TRUE(bar->isVisible());
        dialog->SetSelectSeveral(true);
        auto* strip = dynamic_cast<CDialogMapEdit*>(dialog->GetPanel(MapPanel::Edit));
        ASSERT_NE(strip, nullptr);
        ASSERT_TRUE(strip->Button(IDC_EDIT_BUFFER)->isEnabled());
        const int notices = dialog->selectionNotices;

        s.act();
        Pump();
        EXPECT_GT(dialog->selectionNotices, notices) << "the selection's notice";
        CGisSelection* selection = control->GetSelection();
        ASSERT_EQ(selection->GetSelCount(), s.left);
        EXPECT_EQ(bar->isVisible(), s.left > 0);
        if (s.left > 0) {
            EXPECT_EQ(bar->windowTitle().toStdString(),
                      std::string("Objekt on valitud kihilt ") + selection->GetSelLayerName());
        }
        EXPECT_FALSE(dialog->IsSelectSeveral());
        EXPECT_EQ(strip->Button(IDC_EDIT_BUFFER)->isEnabled(), s.left > 0) << "the strip follows";
    }
}

TEST_F(SelectionBarTest, EditCopiesTheObjectToUserDrawAndOpensTheEditStrip)
{
    SelectTwoAreas();
    Bar()->Button(IDC_SEL_EDIT)->click();
    EXPECT_EQ(Ids(userDraw).size(), 1u);
    EXPECT_TRUE(dialog->IsPanelVisible(MapPanel::Edit));
    EXPECT_EQ(control->GetSelection()->GetSelLayer(), userDraw);
}

}  // namespace
