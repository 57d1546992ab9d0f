// The tool state: the one entry that sets the tool, the one notice that the side tool panel, the
// selection bar and the edit strip follow, and panels shown or hidden by any route.
#include <QCoreApplication>
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MapModes.h"
#include "map_fixture.h"
#include "shell/gui/ThemedControls.h"
#include "workspace/panelowner/MapToolState.h"
#include "workspace/panels/DialogMapEdit.h"
#include "workspace/panels/DialogMapMoodik.h"
#include "workspace/panels/DialogMapSelect.h"

namespace {

using Heard = std::vector<std::string>;

// Checks MapToolState's notice rules: each follower given to Follow is called once per notice, in
// the order followed; setting a value it already holds gives no notice; changes and Notice calls
// made under holds are counted only once, when the outermost Hold ends; a follower tied to a
// QObject is no longer called after that object is destroyed; and after Silence no follower is
// called at all.
TEST(MapToolState, HeldChangesGiveOneNoticeAndAFollowerEndsWithItsContext)
{
    MapToolState state;
    Heard heard;
    // A null context ties this follower to no object, so only Silence stops it.
    state.Follow(nullptr, [&] { heard.push_back("tool panel"); });
    auto strip = std::make_unique<QObject>();
    // Tied to strip, so the strip.reset() below removes this follower.
    state.Follow(strip.get(), [&] { heard.push_back("strip"); });
    state.Notice();
    EXPECT_EQ(heard, (Heard{"tool panel", "strip"})) << "in the order followed";

    // Each step runs act and compares the growth of NoticeCount with notices; any Hold made inside
    // a lambda ends when the lambda returns, before the count is read.
    struct Step {
        const char* name;
        std::function<void()> act;
        int notices;
    };
    const Step steps[] = {
        {"a change of the toggle", [&] { state.SetSelectSeveral(true); }, 1},
        {"the same value again", [&] { state.SetSelectSeveral(true); }, 0},
        {"nested holds around changes",
         [&] {
             // Worked count: NoticeCount is 1 after the first Notice and 2 after the toggle
             // change; under these holds it stays 2, and when this outer hold ends it becomes 3,
             // so one notice covers the change and both Notice calls.
             MapToolState::Hold outer(state);
             state.SetSelectSeveral(false);
             {
                 MapToolState::Hold inner(state);
                 state.Notice();
             }
             // The inner hold has ended here, yet nothing is counted while the outer hold is still
             // alive.
             EXPECT_EQ(state.NoticeCount(), 2) << "held until the outer hold ends";
             state.Notice();
         },
         1},
        {"a hold without a change", [&] { MapToolState::Hold idle(state); }, 0},
    };
    for (const Step& s : steps) {
        const int before = state.NoticeCount();
        s.act();
        EXPECT_EQ(state.NoticeCount() - before, s.notices) << s.name;
    }
    // The nested step set the toggle back to false, so the steps leave select-several off.
    EXPECT_FALSE(state.IsSelectSeveral());

    // Destroying the context object drops its follower, so only the null-context follower is heard
    // after this.
    strip.reset();
    heard.clear();
    state.Notice();
    EXPECT_EQ(heard, (Heard{"tool panel"})) << "the strip is gone";
    // After Silence, Notice reaches no follower, and heard keeps the single entry from before.
    state.Silence();
    state.Notice();
    EXPECT_EQ(heard.size(), 1u) << "silenced";
}

// Notices reads the dialog's tool-state counter. Strip shows the edit panel first so the panel
// exists, and returns null if that panel is not a CDialogMapEdit.
class MapToolTest : public MapFixture {
protected:
    int Notices() { return dialog->ToolState().NoticeCount(); }
    CDialogMapEdit* Strip()
    {
        dialog->ShowEditPanel(true);
        return dynamic_cast<CDialogMapEdit*>(dialog->GetPanel(MapPanel::Edit));
    }
};

// For each mode, SetTool must give exactly one notice, set the map's mode, turn select-several
// off, keep the measuring panel only for the two measuring modes, and check only the matching
// buttons.
TEST_F(MapToolTest, SetToolClearsSelectSeveralKeepsTheRulerOnlyForMeasuringAndNoticesOnce)
{
    CDialogMapEdit* strip = Strip();
    ASSERT_NE(strip, nullptr);
    struct Case {
        int mode;
        // Adding a point or a polygon has no side-panel button, hence 0.
        int toolButton;   // the side panel's checked tool button (0: none)
        int stripButton;  // the edit strip's pressed button (0: none)
        bool ruler;       // the measuring panel stays
    };
    const Case cases[] = {
        {MODE_ZOOM_IN, IDC_TB_ZOOMIN, 0, false},
        {MODE_ZOOM_OUT, IDC_TB_ZOOMOUT, 0, false},
        {MODE_PAN, IDC_TB_PAN_SEL, IDC_EDIT_PAN_SEL, false},
        {MODE_ADD_POINT, 0, IDC_EDIT_POINT, false},
        {MODE_ADD_POLYGON, 0, IDC_EDIT_REGION, false},
        {MODE_MEASURE_LENGTH, IDC_TB_RULER, 0, true},
        {MODE_MEASURE_AREA, IDC_TB_RULER, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The measuring panel and select-several are both turned on before each case, so every
        // case starts from the same state and shows what SetTool clears or keeps.
        dialog->ShowMeasurePanel(true);
        dialog->SetSelectSeveral(true);
        const int before = Notices();
        dialog->SetTool(c.mode);
        EXPECT_EQ(Notices() - before, 1);
        EXPECT_EQ(control->GetMode(), c.mode);
        EXPECT_FALSE(dialog->IsSelectSeveral());
        EXPECT_EQ(dialog->IsPanelVisible(MapPanel::Measure), c.ruler);
        // Only the button equal to c.toolButton may be checked; when toolButton is 0, all four
        // must be unchecked.
        for (int id : {IDC_TB_ZOOMIN, IDC_TB_ZOOMOUT, IDC_TB_PAN_SEL, IDC_TB_RULER})
            EXPECT_EQ(checked[id], id == c.toolButton) << "tool panel button " << id;
        for (int id :
             {IDC_EDIT_POINT, IDC_EDIT_LINE, IDC_EDIT_REGION, IDC_EDIT_CIRCLE, IDC_EDIT_PAN_SEL})
            EXPECT_EQ(strip->Button(id)->GetCheck(), id == c.stripButton) << "strip button " << id;
    }
}

TEST_F(MapToolTest, TheToolSetOnTheMapByAnotherRouteIsNoticedAndTheButtonsFollow)
{
    // A tool set on the map itself (the click-to-pick, the selection bar's Info, a finished
    // tool): the map's own message brings one notice once the call is done, so the side panel
    // and the edit strip show the tool as after SetTool.
    CDialogMapEdit* strip = Strip();
    ASSERT_NE(strip, nullptr);
    // Starting in pan makes the first mode of the loop, zoom-in, a real change.
    dialog->SetTool(MODE_PAN);
    for (int mode : {MODE_ZOOM_IN, MODE_ADD_POINT, MODE_PAN}) {
        SCOPED_TRACE(mode);
        const int before = Notices();
        control->SetMode(mode);
        control->SetMode(mode);  // announced twice, noticed once
        // The notice comes from the map's own message, so pending events must be processed before
        // the count is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(Notices() - before, 1);
        EXPECT_EQ(checked[IDC_TB_ZOOMIN], mode == MODE_ZOOM_IN);
        EXPECT_EQ(checked[IDC_TB_PAN_SEL], mode == MODE_PAN);
        EXPECT_EQ(strip->Button(IDC_EDIT_POINT)->GetCheck(), mode == MODE_ADD_POINT);
    }
}

// Every route that shows or hides a panel, including hiding the widget itself and bypassing the
// dialog's Show calls, must give exactly one notice and leave the side panel's button matching the
// table.
TEST_F(MapToolTest, APanelShownOrHiddenByAnyRouteIsNoticedOnceAndItsButtonFollows)
{
    struct Case {
        const char* route;
        std::function<void()> act;
        int button;
        bool checked;
    };
    // hide builds a closure that calls the panel widget's hide directly, the route taken when the
    // window itself closes a panel.
    auto hide = [this](MapPanel panel) {
        return [this, panel] { dialog->GetPanel(panel)->hide(); };
    };
    const Case cases[] = {
        {"layers shown", [this] { dialog->ShowLayersPanel(true); }, IDC_TB_LAYERS, true},
        {"layers hidden by the window", hide(MapPanel::Layers), IDC_TB_LAYERS, false},
        {"scale shown", [this] { dialog->ShowScalePanel(true); }, IDC_TB_SCALE, true},
        {"scale hidden", [this] { dialog->ShowScalePanel(false); }, IDC_TB_SCALE, false},
        {"search shown", [this] { dialog->ShowSearchPanel(true); }, IDC_TB_SEARCH, true},
        {"search hidden by the window", hide(MapPanel::Search), IDC_TB_SEARCH, false},
        {"settings shown", [this] { dialog->ShowSettingsDialog(true); }, IDC_TB_SETTINGS, true},
        {"settings hidden by the window", hide(MapPanel::Settings), IDC_TB_SETTINGS, false},
        {"edit strip shown", [this] { dialog->ShowEditPanel(true); }, IDC_TB_EDITTOOL, true},
        {"edit strip closed by its button",
         [this] {
             // IDCANCEL is the command the strip's own close button sends.
             dynamic_cast<CDialogMapEdit*>(dialog->GetPanel(MapPanel::Edit))->OnCommand(IDCANCEL);
         },
         IDC_TB_EDITTOOL, false},
        {"ruler shown", [this] { dialog->ShowMeasurePanel(true); }, IDC_TB_RULER, true},
        {"ruler hidden by the window", hide(MapPanel::Measure), IDC_TB_RULER, true},
    };
    // Rows run in order and share state: each hide acts on the panel that the row before it
    // showed.
    for (const Case& c : cases) {
        const int before = Notices();
        c.act();
        EXPECT_EQ(Notices() - before, 1) << c.route;
        EXPECT_EQ(checked[c.button], c.checked) << c.route;
    }
    // The measuring tool keeps its button without the panel; the pan tool clears it.
    dialog->SetTool(MODE_PAN);
    EXPECT_FALSE(checked[IDC_TB_RULER]);
}

// Two overlapping squares are selected, so select-several has something to keep. Each operation
// must turn the toggle off and release IDC_SEL_MULTI, while the selection bar stays visible.
TEST_F(MapToolTest, OperationsThatClearSelectSeveralReleaseTheSelectionBarsButton)
{
    const int first =
        Add(areas, "POLYGON ((1000 1000, 1200 1000, 1200 1200, 1000 1200, 1000 1000))");
    const int second =
        Add(areas, "POLYGON ((1100 1100, 1300 1100, 1300 1300, 1100 1300, 1100 1100))");
    struct Case {
        const char* operation;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"cut", [this] { dialog->CutObjects(); }},
        {"scale panel shown", [this] { dialog->ShowScalePanel(true); }},
        {"measuring panel shown", [this] { dialog->ShowMeasurePanel(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        Select(areas, {first, second});
        dialog->ShowSelectionPanel(true);
        auto* bar = dynamic_cast<CDialogMapSelect*>(dialog->GetPanel(MapPanel::Selection));
        ASSERT_NE(bar, nullptr);
        // The button is clicked only when it is unchecked, so the click turns it on rather than
        // off.
        if (!bar->Button(IDC_SEL_MULTI)->GetCheck())
            bar->Button(IDC_SEL_MULTI)->click();
        ASSERT_TRUE(bar->Button(IDC_SEL_MULTI)->GetCheck());
        c.act();
        EXPECT_FALSE(dialog->IsSelectSeveral());
        ASSERT_TRUE(bar->isVisible()) << "the selection stays";
        EXPECT_FALSE(bar->Button(IDC_SEL_MULTI)->GetCheck());
        // The scale and measuring panels are reset so the next operation starts without them.
        dialog->ShowScalePanel(false);
        dialog->HidePanel(MapPanel::Measure);
    }
}

// Each route that chooses a tool is checked right after it acts, with no pumping, and then again
// after pumping, which must add no late notice. prepare runs before select-several goes on, so the
// toggle is on at the moment act runs.
TEST_F(MapToolTest, PanelsAndCommandsChooseTheToolThroughSetToolAndTheButtonsFollowAtOnce)
{
    // One object of the edit layer selected: the vertex tool takes it, the buffer has it.
    const int drawn =
        Add(userDraw, "POLYGON ((1000 1000, 1200 1000, 1200 1200, 1000 1200, 1000 1000))");
    CDialogMapEdit* strip = Strip();
    ASSERT_NE(strip, nullptr);
    auto ruler = [this] {
        return dynamic_cast<CDialogMapMoodik*>(dialog->GetPanel(MapPanel::Measure));
    };
    auto selectionBar = [this] {
        dialog->ShowSelectionPanel(true);
        return dynamic_cast<CDialogMapSelect*>(dialog->GetPanel(MapPanel::Selection));
    };
    struct Case {
        const char* route;
        std::function<void()> prepare;  // before select-several goes on
        std::function<void()> act;
        int mode;
    };
    const Case cases[] = {
        {"ruler shown", [this] { TheAppData().measureDist = 0; },
         [this] { dialog->ShowMeasurePanel(true); }, MODE_MEASURE_AREA},
        {"ruler's length box", [this] { dialog->ShowMeasurePanel(true); },
         [&] { ruler()->OnDistance(); }, MODE_MEASURE_LENGTH},
        {"ruler's area box", [this] { dialog->ShowMeasurePanel(true); }, [&] { ruler()->OnArea(); },
         MODE_MEASURE_AREA},
        {"edit strip's vertex button", [&] { strip->Refresh(); },
         [&] { strip->Button(IDC_EDIT_NODE)->click(); }, MODE_MOVE_VERTEX},
        {"edit strip's vertex button released",
         [&] {
             // The vertex tool is set first, so this click releases it; the row expects a fall
             // back to pan.
             dialog->SetTool(MODE_MOVE_VERTEX);
             strip->Refresh();
         },
         [&] { strip->Button(IDC_EDIT_NODE)->click(); }, MODE_PAN},
        {"edit strip closed", [this] { dialog->SetTool(MODE_ZOOM_IN); },
         [this] { dialog->ShowEditPanel(false); }, MODE_PAN},
        {"selection bar's next object, in the zoom tool",
         [&] {
             // With the zoom tool on and the bar shown, the bar's next-object step must leave the
             // zoom tool in place.
             dialog->SetTool(MODE_ZOOM_IN);
             selectionBar();
         },
         [&] { selectionBar()->OnNext(); }, MODE_ZOOM_IN},
        {"buffer", [&] { AnswerInput(u"5"); }, [&] { strip->OnCommand(IDC_EDIT_BUFFER); },
         MODE_PAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        Select(userDraw, {drawn});
        dialog->ShowEditPanel(true);
        c.prepare();
        dialog->SetSelectSeveral(true);
        // Pumping before the count is taken keeps the messages queued by prepare and
        // SetSelectSeveral from being counted.
        Pump();
        const int before = Notices();
        c.act();
        // At once, before any queued message: the tool, the toggle and the buttons.
        EXPECT_EQ(control->GetMode(), c.mode);
        EXPECT_FALSE(dialog->IsSelectSeveral());
        // At least one notice, not exactly one, because some routes change both a panel and the
        // tool.
        EXPECT_GE(Notices() - before, 1);
        const bool measuring = c.mode == MODE_MEASURE_LENGTH || c.mode == MODE_MEASURE_AREA;
        EXPECT_EQ(dialog->IsPanelVisible(MapPanel::Measure), measuring);
        EXPECT_EQ(checked[IDC_TB_ZOOMIN], c.mode == MODE_ZOOM_IN);
        EXPECT_EQ(checked[IDC_TB_PAN_SEL], c.mode == MODE_PAN);
        EXPECT_EQ(checked[IDC_TB_RULER], measuring);
        // No late notice of the map's own message follows.
        const int atOnce = Notices();
        Pump();
        EXPECT_EQ(Notices(), atOnce);
        // Clears the measuring panel and the modal run hook, so neither carries into the next row.
        dialog->HidePanel(MapPanel::Measure);
        SetModalRunHook({});
    }
}

// Info and the click-to-pick set the map's tool directly, so select-several must survive where
// SetTool would clear it.
TEST_F(MapToolTest, TheClickToPickAndTheSelectionBarsInfoKeepSelectSeveral)
{
    // The two steps that set the map's tool without SetTool, so that select-several stays on.
    const int first =
        Add(areas, "POLYGON ((1100 1100, 1300 1100, 1300 1300, 1100 1300, 1100 1100))");
    const int second =
        Add(areas, "POLYGON ((1700 1700, 1900 1700, 1900 1900, 1700 1900, 1700 1700))");
    control->Redraw();
    Select(areas, {first});
    dialog->ShowSelectionPanel(true);
    auto* bar = dynamic_cast<CDialogMapSelect*>(dialog->GetPanel(MapPanel::Selection));
    ASSERT_NE(bar, nullptr);
    // Starting in zoom with select-several on shows Info switching to pan while the toggle stays
    // checked.
    dialog->SetTool(MODE_ZOOM_IN);
    dialog->SetSelectSeveral(true);

    bar->OnInfo();
    Pump();
    EXPECT_EQ(control->GetMode(), MODE_PAN);
    EXPECT_TRUE(dialog->IsSelectSeveral()) << "Info";
    EXPECT_TRUE(bar->Button(IDC_SEL_MULTI)->GetCheck());
    EXPECT_TRUE(checked[IDC_TB_PAN_SEL]);
    dialog->HidePanel(MapPanel::Info);

    // (1800, 1800) lies inside the second square, which spans 1700 to 1900. With select-several
    // on, the pick is added as selected feature index 1 instead of replacing the first.
    ClickMap(1800, 1800);
    EXPECT_EQ(control->GetMode(), MODE_PAN);
    EXPECT_TRUE(dialog->IsSelectSeveral()) << "click-to-pick";
    ASSERT_EQ(control->GetSelection()->GetSelCount(), 2) << "the pick added to the selection";
    EXPECT_EQ(control->GetSelection()->GetSelFeature(1)->id, second);
}

}  // namespace
