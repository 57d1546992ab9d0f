// The program's parts on the offscreen platform: the side tool panel's buttons over the real
// map dialog, the coordinates button's screen rule, the version numbers of the new-version
// prompt, the help page and the single-instance lock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <unistd.h>

#include <clocale>
#include <memory>

#include "AppInfo.h"
#include "InstanceLock.h"
#include "MainFrame.h"
#include "MapControl.h"
#include "MapModes.h"
#include "Toolbar.h"
#include "platform/qt/MessageLayer.h"
#include "shell/AppData.h"
#include "shell/Settings.h"
#include "shell/gui/ThemedControls.h"
#include "workspace/DialogMap.h"

namespace {

std::string BinDir()
{
    const char* env = std::getenv("TV_BIN_DIR");
    std::string dir = env ? env : "../bin";
    return dir.back() == '/' ? dir : dir + "/";
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings in memory: the test never writes the user's file.
        SetAppSettingsStore(std::make_unique<CMemorySettingsStore>());
        CAppData& s = TheAppData();
        s.programFolder = CStrW(BinDir().c_str());
        s.LastMapFile.Empty();
        s.mapX = s.mapY = s.mapZ = 0;
        s.colorScheme = 217;
        s.distUnit = 7;
        s.areaUnit = 29;
        frame = std::make_unique<CMainFrame>();
        frame->resize(1000, 800);
        frame->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        frame.reset();
        TheAppData().mapHost = nullptr;
    }
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(ProgramTest, ToolButtonsSetTheMapToolAndTheirCheckedState)
{
    CToolbar* toolbar = frame->GetToolbar();
    CDialogMap* dialog = frame->GetMapDialog();
    ASSERT_NE(toolbar, nullptr);
    ASSERT_NE(dialog, nullptr);
    MapControl* control = dialog->GetMapControl();
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(toolbar->IsChecked(IDC_TB_PAN_SEL));

    struct Case {
        int button;
        int mode;
    };
    for (const Case c : {Case{IDC_TB_ZOOMIN, MODE_ZOOM_IN}, Case{IDC_TB_ZOOMOUT, MODE_ZOOM_OUT},
                         Case{IDC_TB_PAN_SEL, MODE_PAN}}) {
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
    EXPECT_EQ(control->GetMode(), MODE_PAN);
}

TEST_F(ProgramTest, ExitButtonClosesTheFrameAndStoresTheView)
{
    CAppData& s = TheAppData();
    MapControl* control = frame->GetMapDialog()->GetMapControl();
    control->SetView(3000, 678100, 6457500);
    frame->GetToolbar()->Button(IDC_TB_EXIT)->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_NEAR(s.mapX, 678100, 1e-6);
    EXPECT_NEAR(s.mapY, 6457500, 1e-6);
    EXPECT_NEAR(s.mapZ, 3000, 1e-6);
}

TEST_F(ProgramTest, WorkClockWritesTheMinutesAtOnce)
{
    auto store = std::make_unique<CMemorySettingsStore>();
    CMemorySettingsStore* written = store.get();
    SetAppSettingsStore(std::move(store));
    TheAppData().trackTime = 0;
    TheAppData().trackDist = 7;
    frame->GetChildView()->OnWorkClock();
    frame->GetChildView()->OnWorkClock();
    EXPECT_EQ(written->ints["trackTime"], 2);
    EXPECT_EQ(written->ints["trackDist"], 7);
}

TEST(ToolPanel, CoordinatesButtonOnlyAbove900PixelsAndExitAtTheBottom)
{
    TheAppData().colorScheme = 217;
    for (const int screen : {900, 901}) {
        QWidget parent;
        auto* toolbar = new CToolbar(&parent, screen);
        toolbar->Create();
        toolbar->setGeometry(0, 0, 120, 820);
        parent.show();
        QCoreApplication::processEvents();
        const QList<CColorButton*> shown = toolbar->VisibleButtons();
        EXPECT_EQ(shown.size(), screen > 900 ? 13 : 12) << screen;
        EXPECT_EQ(toolbar->Button(IDC_TB_SCALE)->isHidden(), screen <= 900);
        CColorButton* exit = toolbar->Button(IDC_TB_EXIT);
        EXPECT_EQ(exit->geometry().bottom(), toolbar->height() - 2)
            << "1-pixel margin at the bottom";
        EXPECT_EQ(toolbar->Button(IDC_TB_OPEN_WORK)->geometry().top(), 1);
    }
}

TEST(NewVersionPrompt, VersionNumbers)
{
    struct Case {
        const char16_t* text;
        int number;
    };
    for (const Case c : {Case{u"1.2.3", 10203}, Case{u"1.2.10", 10210}, Case{u"2", 20000},
                         Case{u"", 0}, Case{u"3.1", 30100}}) {
        EXPECT_EQ(VersionNumber(CStrW(c.text)), c.number) << CStrW(c.text).Utf8();
    }
    EXPECT_LT(VersionNumber(CStrW(u"1.2.3")), VersionNumber(CStrW(u"1.2.10")));
}

TEST(Help, LanguagePageWhenItExistsElseTheCommonOne)
{
    const QString root = QDir::tempPath() + "/tv-help-" + QString::number(::getpid()) + "/";
    QDir(root).removeRecursively();
    QDir().mkpath(root + "Help/Eesti");
    QFile(root + "Help/Eesti/index.html").open(QIODevice::WriteOnly);
    const CStrW folder(root.toUtf8().constData());
    EXPECT_EQ(HelpPagePath(folder, CStrW(u"Eesti")).Utf8(),
              (root + "Help/Eesti/index.html").toStdString());
    EXPECT_EQ(HelpPagePath(folder, CStrW(u"English")).Utf8(),
              (root + "Help/index.html").toStdString());
    QDir(root).removeRecursively();
}

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstIsGone)
{
    const std::string name = "tv-lock-test-" + std::to_string(::getpid());
    {
        CInstanceLock first(name);
        ASSERT_TRUE(first.Acquire());
        CInstanceLock second(name);
        EXPECT_FALSE(second.Acquire());
    }
    CInstanceLock again(name);
    EXPECT_TRUE(again.Acquire());
    ::unlink(again.Path().c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    InstallQtMessageLayer();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
