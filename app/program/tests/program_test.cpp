// The program's parts on the offscreen platform: the side tool panel's buttons over the real
// map dialog, the coordinates button's screen rule, the panel's customisation and tooltips, the
// frame's stored layout, the version numbers of the new-version prompt, the help page and the
// single-instance lock.
#include <gtest/gtest.h>

#include <climits>

#include <QApplication>
#include <QDockWidget>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <memory>

#include "testing/BinDir.h"
#include "testing/ChildRun.h"
#include "AppInfo.h"
#include "FrameLayout.h"
#include "FrameToolTip.h"
#include "InstanceLock.h"
#include "MainFrame.h"
#include "MapControl.h"
#include "MapModes.h"
#include "OpenFileLimit.h"
#include "Units.h"
#include "QuesselApp.h"
#include "SplashWnd.h"
#include "TerminationRequest.h"
#include "ToolPanelCustomize.h"
#include "Toolbar.h"
#include "platform/msgbox.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/MessageLayer.h"
#include "shell/AppData.h"
#include "shell/FileRoutines.h"
#include "shell/Settings.h"
#include "shell/gui/ThemedControls.h"
#include "workspace/gps/GpsSession.h"
#include "workspace/mapdialog/DialogMap.h"
#include "workspace/panels/DialogSettings.h"

namespace {

// Fixture for tests that need the whole frame: every test gets a fresh in-memory settings store
// and a shown 1000 by 800 frame, and the frame is destroyed again in TearDown.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings in memory: the test never writes the user's file.
        auto memory = std::make_unique<CMemorySettingsStore>();
        // The raw pointer is taken before the move, because the unique_ptr is empty afterwards;
        // the store itself is then owned by the settings layer.
        store = memory.get();
        SetAppSettingsStore(std::move(memory));
        Start();
    }
    // A start of the frame over the settings as they are.
    void Start()
    {
        CAppData& s = TheAppData();
        // With no last map file the frame starts without opening a map, so a plain Start never
        // depends on the sample map.
        s.LastMapFile.Empty();
        s.mapX = s.mapY = s.mapZ = 0;
        // 7 is the same default that StartFromStore falls back to when the store holds no
        // distUnit.
        s.distUnit = 7;
        MakeFrame();
    }
    // A start on the sample map with the view and the distance unit the store holds, read as
    // the settings' load reads them.
    void StartFromStore()
    {
        CAppData& s = TheAppData();
        // The sample map is taken from the test binary's folder, the same folder MakeFrame sets as
        // the program folder.
        s.LastMapFile = CStrW((BinDir() + "Maps/default.gst").c_str());
        // Missing keys read as 0, and a missing distUnit reads as 7, so a store the test has not
        // filled gives the same view as Start.
        s.mapX = store->GetInt("mapX", 0);
        s.mapY = store->GetInt("mapY", 0);
        s.mapZ = store->GetInt("mapZ", 0);
        s.distUnit = store->GetInt("distUnit", 7);
        MakeFrame();
    }
    void MakeFrame()
    {
        CAppData& s = TheAppData();
        // Both start paths share this, so the frame always sees the test binary's folder, whatever
        // the test set before.
        s.programFolder = CStrW(BinDir().c_str());
        s.colorScheme = 217;
        s.areaUnit = 29;
        frame = std::make_unique<CMainFrame>();
        frame->resize(1000, 800);
        frame->show();
        // Lets the show and the first layout finish, so tests can query geometry and visibility
        // straight after construction.
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The frame is destroyed first. The hook is then cleared, because AnswerCustomize's hook
        // captures a pointer to a test's local counter that would dangle in the next test.
        frame.reset();
        SetModalRunHook({});
    }
    // Closes the frame as its close button does (which stores the settings) and starts anew.
    void Restart()
    {
        // Close runs before reset so the frame's close handling writes the layout and panel choice
        // into the same store that the new frame then reads.
        frame->close();
        frame.reset();
        Start();
    }
    std::unique_ptr<CMainFrame> frame;
    // Not owned: this points at the store handed to SetAppSettingsStore in SetUp.
    CMemorySettingsStore* store = nullptr;
};

// The three tool buttons act as one exclusive group, and each of them also leaves select-several
// mode.
TEST_F(ProgramTest, ToolButtonsSetTheMapToolAndTheirCheckedState)
{
    CToolbar* toolbar = frame->GetToolbar();
    CDialogMap* dialog = frame->GetMapDialog();
    ASSERT_NE(toolbar, nullptr);
    ASSERT_NE(dialog, nullptr);
    MapControl* control = dialog->GetMapControl();
    ASSERT_NE(control, nullptr);
    // The frame starts with the pan/select tool checked.
    EXPECT_TRUE(toolbar->IsChecked(IDC_TB_PAN_SEL));

    struct Case {
        int button;
        int mode;
    };
    for (const Case c : {Case{IDC_TB_ZOOMIN, MODE_ZOOM_IN}, Case{IDC_TB_ZOOMOUT, MODE_ZOOM_OUT},
                         Case{IDC_TB_PAN_SEL, MODE_PAN}}) {
        // Select-several is switched on before every click, so each button is seen to turn it off,
        // not only the first one.
        dialog->SetSelectSeveral(true);
        toolbar->Button(c.button)->click();
        EXPECT_EQ(control->GetMode(), c.mode) << c.button;
        EXPECT_FALSE(dialog->IsSelectSeveral());
        for (int id : {IDC_TB_ZOOMIN, IDC_TB_ZOOMOUT, IDC_TB_PAN_SEL})
            EXPECT_EQ(toolbar->IsChecked(id), id == c.button) << c.button << " / " << id;
    }
    // The layers button shows and hides the layer panel and keeps the tool.
    toolbar->Button(IDC_TB_LAYERS)->click();
    EXPECT_TRUE(toolbar->IsChecked(IDC_TB_LAYERS));
    EXPECT_TRUE(dialog->IsPanelVisible(MapPanel::Layers));
    toolbar->Button(IDC_TB_LAYERS)->click();
    EXPECT_FALSE(toolbar->IsChecked(IDC_TB_LAYERS));
    EXPECT_FALSE(dialog->IsPanelVisible(MapPanel::Layers));
    // The loop ends on the pan button, so pan must survive both clicks of the layers button.
    EXPECT_EQ(control->GetMode(), MODE_PAN);
}

TEST_F(ProgramTest, GpsCentreButtonStartsTheGpsOrTogglesTheCentringWhileItRuns)
{
    CToolbar* toolbar = frame->GetToolbar();
    CDialogMap* dialog = frame->GetMapDialog();
    ASSERT_NE(toolbar, nullptr);
    ASSERT_NE(dialog, nullptr);
    // A pseudo-terminal as the receiver's port.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    std::vector<std::string> boxes;
    // Message boxes are recorded instead of shown, so a failing port cannot block the test on a
    // modal box; the previous handler is put back at the end.
    const MessageBoxHandler previousBoxes =
        SetMessageBoxHandler([&](HWND, const std::string& text, const std::string&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
    CAppData& s = TheAppData();
    struct Step {
        const char* port;  // null: the pseudo-terminal
        bool running;      // afterwards
        int centring;
        bool checked;
        size_t boxes;
    };
    // The first click fails on a missing port, yet it still turns centring on without checking the
    // button. Later clicks reuse the pseudo-terminal, so the box count stays at one.
    const Step steps[] = {
        {"/nonexistent/ttyGPS", false, 1, false, 1},  // the port fails: the box, centring on
        {nullptr, true, 1, true, 1},                  // started, centring on
        {nullptr, true, 0, false, 1},                 // running: centring off
        {nullptr, true, 1, true, 1},                  // and on again
    };
    // Centring starts off, so the first step shows that even a failed start sets it to 1.
    s.gpsAutocenter = 0;
    for (const Step& step : steps) {
        // The index of the step comes from the pointer difference, so a failure names which step
        // broke.
        SCOPED_TRACE(static_cast<int>(&step - steps));
        s.GpsComPort = CStrW((step.port ? std::string(step.port) : terminal).c_str());
        toolbar->Button(IDC_TB_GPS_CENTER)->click();
        EXPECT_EQ(dialog->GetGps().IsRunning(), step.running);
        EXPECT_EQ(s.gpsAutocenter, step.centring);
        EXPECT_EQ(toolbar->IsChecked(IDC_TB_GPS_CENTER), step.checked);
        EXPECT_EQ(boxes.size(), step.boxes);
    }
    EXPECT_EQ(dialog->GetPanel(MapPanel::Gps), nullptr);  // no panel was needed
    // The session is stopped while the master end is still open and before the test's handler is
    // removed.
    dialog->GetGps().Stop();
    SetMessageBoxHandler(previousBoxes);
    ::close(master);
}

TEST_F(ProgramTest, ExitButtonClosesTheFrameAndStoresTheView)
{
    CAppData& s = TheAppData();
    MapControl* control = frame->GetMapDialog()->GetMapControl();
    // The first argument is the extent, as the stored mapZ of 3000 shows; the centre is given as x
    // 678100, y 6457500.
    control->SetView(3000, 678100, 6457500);
    frame->GetToolbar()->Button(IDC_TB_EXIT)->click();
    // Gives the close a chance to finish before visibility and the stored view are checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_NEAR(s.mapX, 678100, 1e-6);
    EXPECT_NEAR(s.mapY, 6457500, 1e-6);
    EXPECT_NEAR(s.mapZ, 3000, 1e-6);
}

// The view a close stores comes back at the next start, over two starts and closes, in map units
// whatever the distance unit.
TEST_F(ProgramTest, StoredViewIsInMapUnitsWhateverTheDistanceUnit)
{
    const struct {
        const char* name;
        int unit;
    } units[] = {{"metres", UNIT_METRE}, {"kilometres", UNIT_KILOMETRE}, {"miles", UNIT_MILE}};
    // Each unit gets two start and close rounds. Any conversion by the distance unit on load or on
    // store would show as 1898 or the centre drifting by the second round.
    for (const auto& u : units) {
        store->ints["distUnit"] = u.unit;
        store->ints["mapX"] = 678100;
        store->ints["mapY"] = 6457500;
        store->ints["mapZ"] = 1898;
        for (int start = 1; start <= 2; ++start) {
            // Destroys the fixture's frame, or the previous round's frame, before a new one is
            // built from the store.
            frame.reset();
            StartFromStore();
            MapControl* control = frame->GetMapDialog()->GetMapControl();
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->GetDistanceUnit(), u.unit);
            EXPECT_NEAR(control->GetExtentWidth(), 1898, 1e-6) << u.name << ", start " << start;
            EXPECT_NEAR(control->GetCenter().x, 678100, 1e-6) << u.name << ", start " << start;
            EXPECT_NEAR(control->GetCenter().y, 6457500, 1e-6) << u.name << ", start " << start;
            // Close writes the view back into the store, which the next round reads again.
            frame->close();
            EXPECT_EQ(store->ints["mapX"], 678100) << u.name << ", close " << start;
            EXPECT_EQ(store->ints["mapY"], 6457500) << u.name << ", close " << start;
            EXPECT_EQ(store->ints["mapZ"], 1898) << u.name << ", close " << start;
        }
    }
}

TEST_F(ProgramTest, ExitButtonOfTheFloatingPaneClosesTheFrame)
{
    // The exit button must still close the frame when the pane holding the tool panel floats in a
    // window of its own.
    frame->GetPane()->setFloating(true);
    QCoreApplication::processEvents();
    frame->GetToolbar()->Button(IDC_TB_EXIT)->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->isVisible());
}

// The frame gives the map dialog the hook through which a language chosen in the settings
// panel re-texts the side tool panel too.
TEST_F(ProgramTest, ChoosingALanguageReTextsTheToolPanel)
{
    QTemporaryDir lang;
    QFile file(lang.path() + "/English.lang");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBF"
               "BT_EXIT=Exit\nBT_LAYERS=Layers\n");
    file.close();
    CAppData& s = TheAppData();
    const CTextTableKeeper keep(s);
    // The folder path needs its trailing separator, because the file name is appended to it.
    s.ListLanguages(CStrW((lang.path().toStdString() + "/").c_str()));
    CDialogMap* dialog = frame->GetMapDialog();
    dialog->ShowSettingsDialog(true);
    auto* settings = static_cast<CDialogSettings*>(dialog->GetPanel(MapPanel::Settings));
    ASSERT_NE(settings, nullptr);
    auto* list = settings->GetDlgItem<CStrComboBox>(IDC_SETTINGS_LANGUAGE);
    ASSERT_NE(list, nullptr);
    // The list is refilled with only the test's language, and the handler is called directly,
    // without any signal from the combo box.
    list->ResetContent();
    list->AddString(CStrW(u"English"));
    list->setCurrentIndex(0);
    settings->OnLanguageChanged();
    EXPECT_EQ(frame->GetToolbar()->Button(IDC_TB_EXIT)->text().toStdString(), "Exit");
    EXPECT_EQ(frame->GetToolbar()->Button(IDC_TB_LAYERS)->text().toStdString(), "Layers");
    dialog->ShowSettingsDialog(false);
}

// Each OnWorkClock adds one minute: 0 becomes 2 after two calls. INT_MAX-1 reaches INT_MAX on the
// first call and stays there on the second instead of wrapping.
TEST_F(ProgramTest, WorkClockWritesTheMinutesAtOnceAndHoldsAtTheLargestCount)
{
    struct Case {
        int minutes, distance;  // before two minutes of the clock
        int minutesAfter;
    };
    for (const Case c : {Case{0, 7, 2}, Case{INT_MAX - 1, INT_MAX, INT_MAX}}) {
        auto store = std::make_unique<CMemorySettingsStore>();
        CMemorySettingsStore* written = store.get();
        // A new store for each case, so written holds only what these two clock calls wrote.
        SetAppSettingsStore(std::move(store));
        TheAppData().trackTime = c.minutes;
        TheAppData().trackDist = c.distance;
        frame->GetChildView()->OnWorkClock();
        frame->GetChildView()->OnWorkClock();
        EXPECT_EQ(TheAppData().trackTime, c.minutesAfter);
        EXPECT_EQ(written->ints["trackTime"], c.minutesAfter);
        // The clock writes trackDist back unchanged beside the minutes.
        EXPECT_EQ(written->ints["trackDist"], c.distance);
    }
    // TheAppData is shared by all tests, so the counters are reset after the loop.
    TheAppData().trackTime = 0;
    TheAppData().trackDist = 0;
}

TEST(ToolPanel, CoordinatesButtonOnlyAbove900PixelsAndExitAtTheBottom)
{
    TheAppData().colorScheme = 217;
    // 900 and 901 straddle the rule: only a screen height above 900 gets the scale (coordinates)
    // button, which gives 13 visible buttons instead of 12.
    for (const int screen : {900, 901}) {
        QWidget parent;
        // Owned by parent, so it is deleted with the parent at the end of each round.
        auto* toolbar = new CToolbar(&parent, screen);
        toolbar->Create();
        toolbar->setGeometry(0, 0, 120, 820);
        parent.show();
        QCoreApplication::processEvents();
        const QList<CColorButton*> shown = toolbar->VisibleButtons();
        EXPECT_EQ(shown.size(), screen > 900 ? 13 : 12) << screen;
        EXPECT_EQ(toolbar->Button(IDC_TB_SCALE)->isHidden(), screen <= 900);
        CColorButton* exit = toolbar->Button(IDC_TB_EXIT);
        // QRect::bottom is top plus height minus one. With a height of 820 the exit button ends at
        // 818, leaving row 819 free.
        EXPECT_EQ(exit->geometry().bottom(), toolbar->height() - 2)
            << "1-pixel margin at the bottom";
        EXPECT_EQ(toolbar->Button(IDC_TB_OPEN_WORK)->geometry().top(), 1);
    }
}

// Unchecks the check boxes of the ids in the customisation dialog, then answers OK or Cancel.
ModalRunHook AnswerCustomize(std::vector<int> uncheck, bool ok, int* runs)
{
    // The id list is captured by value and the counter by pointer. Ids without a check box are
    // skipped, and the dialog's result is returned as exec would return it.
    return [uncheck, ok, runs](QDialog* d) {
        ++*runs;
        // The customisation dialog is recognised by its object name, which holds the command id.
        EXPECT_EQ(d->objectName(), QString::number(ID_VIEW_CUSTOMIZE));
        for (int id : uncheck)
            if (auto* check = FindControl<CColorCheck>(d, id))
                check->SetCheck(false);
        ok ? d->accept() : d->reject();
        return d->result();
    };
}

QList<int> ShownIds(const CToolbar* toolbar)
{
    QList<int> ids;
    // Each button's object name holds its command id as a number.
    for (const CColorButton* b : toolbar->VisibleButtons())
        ids.append(b->objectName().toInt());
    return ids;
}

TEST_F(ProgramTest, CustomisedToolPanelIsKeptOverARestart)
{
    const QList<int> before = ShownIds(frame->GetToolbar());
    ASSERT_EQ(before.size(), 12) << "the 800-pixel screen has no coordinates button";
    int runs = 0;
    // A Cancel answer must leave both the shown buttons and the store untouched.
    SetModalRunHook(AnswerCustomize({IDC_TB_SEARCH, IDC_TB_PRINT}, false, &runs));
    frame->OnCommand(ID_VIEW_CUSTOMIZE);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ShownIds(frame->GetToolbar()), before) << "Cancel changes nothing";
    EXPECT_FALSE(store->Has("ToolPanelHidden"));

    // The pane's menu item "Muuda" sends the command.
    std::unique_ptr<QMenu> menu(frame->createPopupMenu());
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Muuda");
    SetModalRunHook(AnswerCustomize({IDC_TB_SEARCH, IDC_TB_PRINT}, true, &runs));
    // Triggering the action runs the same customisation command, so the hook answers again and the
    // run count reaches two.
    menu->actions()[0]->trigger();
    menu.reset();
    EXPECT_EQ(runs, 2);
    QList<int> expected = before;
    expected.removeAll(IDC_TB_SEARCH);
    expected.removeAll(IDC_TB_PRINT);
    EXPECT_EQ(ShownIds(frame->GetToolbar()), expected);
    // Hidden ids are stored as a comma-separated list in ascending order; 1109 and 1114 are the
    // search and print buttons, as ReadHiddenToolButtons maps them.
    EXPECT_EQ(QString::fromStdU16String(store->strings["ToolPanelHidden"]), "1109,1114");
    // The others share the panel; the exit button stays at the bottom.
    CToolbar* toolbar = frame->GetToolbar();
    // The remaining buttons are laid out again, and exit keeps its 1-pixel bottom margin.
    EXPECT_EQ(toolbar->Button(IDC_TB_EXIT)->geometry().bottom(), toolbar->height() - 2);
    EXPECT_GT(toolbar->Button(IDC_TB_OPEN_WORK)->height(), 0);

    Restart();
    EXPECT_EQ(ShownIds(frame->GetToolbar()), expected) << "the choice outlives the program";
    // The dialog opens with the stored choice: OK without a change keeps it.
    SetModalRunHook(AnswerCustomize({}, true, &runs));
    frame->OnCommand(ID_VIEW_CUSTOMIZE);
    EXPECT_EQ(ShownIds(frame->GetToolbar()), expected);
}

TEST(ToolPanelChoice, StoredIdsOfNoButtonAreLeftOut)
{
    CMemorySettingsStore memory;
    // Surrounding spaces are ignored, the text entry and the empty entry are dropped, and 99999 is
    // dropped because no button has that id.
    memory.strings["ToolPanelHidden"] = u" 1109,x,,99999,1114 ";
    EXPECT_EQ(ReadHiddenToolButtons(memory), (std::set<int>{IDC_TB_SEARCH, IDC_TB_PRINT}));
    // Writing an empty set must read back as empty, not as the old list.
    WriteHiddenToolButtons(memory, {});
    EXPECT_TRUE(ReadHiddenToolButtons(memory).empty());
}

TEST_F(ProgramTest, PaneLayoutIsStoredAtCloseAndRestoredAtStart)
{
    CShortcutView* pane = frame->GetPane();
    EXPECT_EQ(frame->dockWidgetArea(pane), Qt::LeftDockWidgetArea);
    frame->addDockWidget(Qt::RightDockWidgetArea, pane);
    // The pane is moved to the right and made 230 pixels wide, so the restored layout differs from
    // the default left dock.
    frame->resizeDocks({pane}, {230}, Qt::Horizontal);
    QCoreApplication::processEvents();
    const int width = frame->GetPane()->width();
    Restart();
    ASSERT_TRUE(store->Has("FrameLayout"));
    pane = frame->GetPane();
    EXPECT_EQ(frame->dockWidgetArea(pane), Qt::RightDockWidgetArea);
    EXPECT_FALSE(pane->isFloating());
    // Allows 2 pixels of difference in the restored width.
    EXPECT_NEAR(pane->width(), width, 2);

    pane->setFloating(true);
    pane->setGeometry(100, 120, 160, 400);
    QCoreApplication::processEvents();
    Restart();
    pane = frame->GetPane();
    EXPECT_TRUE(pane->isFloating());
    EXPECT_TRUE(pane->isVisible());
    // The floating pane starts at x 100 and is 160 wide, so its centre is at 180; 20 pixels allow
    // for window decorations.
    EXPECT_NEAR(pane->geometry().center().x(), 180, 20);
}

// A state of the layout as the store holds it.
QByteArray StateOf(QMainWindow& window, int version)
{
    // saveState tags the state with the version, and base64 is the form kept in the string
    // setting.
    return window.saveState(version).toBase64();
}

// A state of a window with a dock of that name in that area.
QByteArray StateWithDock(const char* name, Qt::DockWidgetArea area)
{
    // A separate window with one named dock, standing for a layout written by another program or
    // with the pane misplaced.
    QMainWindow other;
    auto* dock = new QDockWidget(QStringLiteral("Muu"), &other);
    dock->setObjectName(QString::fromLatin1(name));
    other.addDockWidget(area, dock);
    return StateOf(other, 1);
}

TEST_F(ProgramTest, DamagedOrForeignLayoutGivesTheDefaultAndThePaneStaysReachable)
{
    // States made by this frame: the pane hidden, and floating far off the screen.
    CShortcutView* pane = frame->GetPane();
    // The states are taken in order: hidden, then floating off screen, then docked again for the
    // other-version and valid states.
    pane->hide();
    const QByteArray hidden = StateOf(*frame, 1);
    pane->show();
    pane->setFloating(true);
    pane->setGeometry(9000, 9000, 160, 400);
    const QByteArray offScreen = StateOf(*frame, 1);
    pane->setFloating(false);
    const QByteArray otherVersion = StateOf(*frame, 7);
    const QByteArray valid = StateOf(*frame, 1);

    struct Case {
        const char* what;
        QByteArray state;
        FrameLayoutResult result;
        bool floating;
    };
    // Unreadable, truncated or other-version states give Default. A state whose docks are foreign
    // applies as Restored. A state that puts the dock named 126, the pane's name here, at the top
    // or hides it gives Mended, with the pane back on the left.
    const Case cases[] = {
        {"nothing stored", QByteArray(), FrameLayoutResult::Default, false},
        {"not base64 of a state", "bm8gc3RhdGUgYXQgYWxs", FrameLayoutResult::Default, false},
        {"cut short", QByteArray::fromBase64(valid).left(40).toBase64(), FrameLayoutResult::Default,
         false},
        {"another version", otherVersion, FrameLayoutResult::Default, false},
        {"another program", StateWithDock("other", Qt::TopDockWidgetArea),
         FrameLayoutResult::Restored, false},
        {"the pane at the top", StateWithDock("126", Qt::TopDockWidgetArea),
         FrameLayoutResult::Mended, false},
        {"pane hidden", hidden, FrameLayoutResult::Mended, false},
        // The toolkit itself puts a floating pane back on the screen.
        {"pane off the screen", offScreen, FrameLayoutResult::Restored, true},
    };
    for (const Case& c : cases) {
        CMemorySettingsStore memory;
        // Base64 is plain ASCII, so Latin-1 turns it into the string the store keeps.
        memory.strings["FrameLayout"] = QString::fromLatin1(c.state).toStdU16String();
        QMainWindow window;
        window.setCentralWidget(new QWidget(&window));
        // A new window and pane for each case, so no case sees the layout of the one before.
        auto* p = new CShortcutView(QStringLiteral("Menüü"), &window, 800);
        window.resize(1000, 700);
        // The layout is restored before the window is shown, as at a program start.
        EXPECT_EQ(RestoreFrameLayout(window, *p, memory), c.result) << c.what;
        window.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(p->isVisible()) << c.what;
        EXPECT_EQ(p->isFloating(), c.floating) << c.what;
        if (c.floating) {
            EXPECT_TRUE(p->screen()->availableGeometry().contains(p->geometry())) << c.what;
        } else {
            EXPECT_EQ(window.dockWidgetArea(p), Qt::LeftDockWidgetArea) << c.what;
        }
        // Whatever the stored state, the pane keeps a width of at least 120 pixels.
        EXPECT_GE(p->width(), 120) << c.what;
    }
}

TEST_F(ProgramTest, PaneHandsItsFocusToThePanel)
{
    frame->activateWindow();
    // Focus only moves within an active window, so the test waits for activation before setting
    // focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    frame->GetPane()->setFocus();
    // Focus given to the pane must end on the tool panel inside it.
    EXPECT_EQ(QApplication::focusWidget(), frame->GetToolbar());
}

TEST(FrameToolTips, BoldLabelSeparatorAndDescription)
{
    struct Case {
        const char* label;
        const char* description;
        const char* body;  // what stands in the block
    };
    // The label is bold with a rule before the description, and the description is HTML-escaped. A
    // literal backslash-n becomes a line break. An empty label gives no bold part, and an empty
    // description gives no rule.
    for (const Case c :
         {Case{"Otsi", "Otsitakse <aadressi>", "<b>Otsi</b><hr>Otsitakse &lt;aadressi&gt;"},
          Case{"", "a\\nb", "a<br>b"}, Case{"Välju", "", "<b>Välju</b>"}}) {
        const QString tip =
            FrameToolTip(QString::fromUtf8(c.label), QString::fromUtf8(c.description));
        EXPECT_TRUE(tip.startsWith("<table width=\"200\"")) << c.body;
        EXPECT_TRUE(tip.contains(QString::fromUtf8(c.body))) << tip.toStdString();
    }
    // Both parts empty gives an empty string, so no tooltip is shown.
    EXPECT_TRUE(FrameToolTip({}, {}).isEmpty());
}

TEST_F(ProgramTest, ToolPanelTooltipIsShownInABlockOf200Pixels)
{
    CColorButton* edit = frame->GetToolbar()->Button(IDC_TB_EDITTOOL);
    EXPECT_TRUE(edit->toolTip().contains("<b>Muuda</b>"));
    EXPECT_TRUE(edit->toolTip().contains("Avatakse tööriistariba"));
    QToolTip::showText(edit->mapToGlobal(QPoint(5, 5)), edit->toolTip(), edit);
    QCoreApplication::processEvents();
    QLabel* tip = nullptr;
    // The shown tooltip is found among the top-level widgets by its class name.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            tip = qobject_cast<QLabel*>(w);
    ASSERT_NE(tip, nullptr);
    // The block and the label's own margins; the long description wraps inside it.
    EXPECT_GE(tip->width(), kToolTipWidth);
    // The 24 pixels allow for the label's own margins around the fixed-width block.
    EXPECT_LE(tip->width(), kToolTipWidth + 24);
    EXPECT_GT(tip->height(), 3 * tip->fontMetrics().height()) << "label, line and two lines";
    QToolTip::hideText();
}

TEST(Help, NoProgramForThePageShowsTheBoxOfTheDocuments)
{
    std::vector<std::string> opened, boxes;
    // Returning 31 makes the opener report a failure, so the box is expected; the later 42 is an
    // opened page.
    const DocumentOpener previousOpener = SetDocumentOpener([&](const CStrW& path) {
        opened.push_back(path.Utf8());
        return 31;
    });
    const MessageBoxHandler previousBoxes =
        SetMessageBoxHandler([&](HWND, const std::string& text, const std::string&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
    CQuesselApp app;
    app.OnHelp();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("Help/"), std::string::npos) << opened[0];
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("pole avamiseks vajalikku programmi!"), std::string::npos) << boxes[0];
    // The box must name the page path that the opener was given.
    EXPECT_NE(boxes[0].find(opened[0]), std::string::npos) << boxes[0];

    SetDocumentOpener([&](const CStrW&) { return 42; });
    app.OnHelp();
    EXPECT_EQ(boxes.size(), 1u) << "an opened page needs no box";
    SetDocumentOpener(previousOpener);
    SetMessageBoxHandler(previousBoxes);
}

TEST(NewVersionPrompt, VersionNumbers)
{
    struct Case {
        const char16_t* text;
        int number;
    };
    // Each dotted part takes two decimal digits: 1.2.10 is 10000 + 200 + 10 = 10210. Missing parts
    // count as zero, so 2 is 20000 and 3.1 is 30100. An empty text gives 0.
    for (const Case c : {Case{u"1.2.3", 10203}, Case{u"1.2.10", 10210}, Case{u"2", 20000},
                         Case{u"", 0}, Case{u"3.1", 30100}}) {
        EXPECT_EQ(VersionNumber(CStrW(c.text)), c.number) << CStrW(c.text).Utf8();
    }
    // This is the reason for the numbers: as text, 1.2.10 would sort before 1.2.3.
    EXPECT_LT(VersionNumber(CStrW(u"1.2.3")), VersionNumber(CStrW(u"1.2.10")));
}

TEST(Help, LanguagePageWhenItExistsElseTheCommonOne)
{
    const QString root = QDir::tempPath() + "/tv-help-" + QString::number(::getpid()) + "/";
    // Leftovers from an earlier run are removed first, so the English folder is surely absent.
    QDir(root).removeRecursively();
    QDir().mkpath(root + "Help/Eesti");
    // Opening the file write-only creates it empty, which is enough for it to exist.
    QFile(root + "Help/Eesti/index.html").open(QIODevice::WriteOnly);
    const CStrW folder(root.toUtf8().constData());
    EXPECT_EQ(HelpPagePath(folder, CStrW(u"Eesti")).Utf8(),
              (root + "Help/Eesti/index.html").toStdString());
    // English has no folder, so the common page in Help is chosen.
    EXPECT_EQ(HelpPagePath(folder, CStrW(u"English")).Utf8(),
              (root + "Help/index.html").toStdString());
    QDir(root).removeRecursively();
}

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstIsGone)
{
    const std::string name = "tv-lock-test-" + std::to_string(::getpid());
    {
        // The first holder must stay alive while the second one tries.
        CInstanceLock first(name);
        ASSERT_TRUE(first.Acquire());
        CInstanceLock second(name);
        EXPECT_FALSE(second.Acquire());
    }
    // Both locks have been destroyed at the end of the block, so a new holder gets the lock.
    CInstanceLock again(name);
    EXPECT_TRUE(again.Acquire());
    ::unlink(again.Path().c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    // The platform is chosen when QApplication is constructed, so it must be set before.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication sets the locale from the environment on Unix; LC_NUMERIC is put back to C so
    // numbers use a decimal point.
    std::setlocale(LC_NUMERIC, "C");
    InstallQtMessageLayer();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// A map of hundreds of layers keeps more files open than the usual soft limit allows: the
// program raises its soft limit to the hard one.
TEST(OpenFileLimit, TheSoftLimitIsRaisedToTheHardOne)
{
    // The child process keeps the changed limits out of the test process. Each failing step
    // returns its own code: 10, 11 or 12.
    EXPECT_EQ(RunInChild(10,
                         [] {
                             rlimit limit{};
                             getrlimit(RLIMIT_NOFILE, &limit);
                             // With a hard limit of 256 or less there is nothing above the lowered
                             // soft limit to raise.
                             if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= 256)
                                 return 0;  // nothing to raise
                             // The soft limit is lowered to 256, below the hard one, so the raise
                             // has something to do.
                             limit.rlim_cur = 256;
                             if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
                                 return 10;
                             const long raised = RaiseOpenFileLimit();
                             getrlimit(RLIMIT_NOFILE, &limit);
                             if (limit.rlim_cur != limit.rlim_max)
                                 return 11;
                             // The returned value must equal the hard limit unless the hard limit
                             // is unlimited.
                             return limit.rlim_max == RLIM_INFINITY ||
                                            raised == static_cast<long>(limit.rlim_max)
                                        ? 0
                                        : 12;
                         }),
              0);
}

// A termination request that comes once the request object is gone (the application being torn
// down after the loop, its layers closing and its settings stored) does not end the process by
// the signal: the teardown goes on and the program ends with its own result.
TEST(TerminationRequest, ARequestAfterTheLoopLetsTheProgramEndItself)
{
    // This runs in a child, so the raised signals cannot end the test process itself.
    const int result = RunInChild(30, [] {
        {
            // The request object is built and destroyed before any signal arrives.
            TerminationRequest request([] {});
        }
        std::raise(SIGTERM);
        std::raise(SIGINT);
        // Only a child that survives both signals returns 7; an end by the signal gives a
        // different result.
        return 7;
    });
    EXPECT_EQ(result, 7);
}
