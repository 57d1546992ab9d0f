// The map dialog's keys and double click as the map window gets them: Delete (deleting the
// selected objects after a question, or left to the map control in the vertex tool), F5 (the map
// image) and the double click of the pan tool (the information panel).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>

#include "MapModes.h"
#include "testing/SmallDisk.h"
#include "map_fixture.h"
#include "platform/qt/Window.h"
#include "workspace/map/MapHost.h"
#include "workspace/fieldwork/WorkFiles.h"
#include "workspace/mapdialog/WorkFileChooser.h"
#include "shell/AppLog.h"
#include "support/FileReplacement.h"

namespace {

constexpr const char* kSquare = "POLYGON ((1400 1400, 1600 1400, 1600 1600, 1400 1600, 1400 1400))";

class MapKeysTest : public MapFixture {
protected:
    void TearDown() override
    {
        SetWorkFileChooser(previousChooser);
        MapFixture::TearDown();
    }
    QWidget* MapWidget() { return WidgetFromHwnd(control->GetHwnd()); }
    // Presses and releases the key on the map window.
    void KeyOnMap(Qt::Key key)
    {
        QWidget* map = MapWidget();
        ASSERT_NE(map, nullptr);
        map->setFocus();
        QTest::keyClick(map, key);
        Pump();
    }
    const CFeature* Stored(CGisLayer* layer, int id)
    {
        for (CFeature* f = layer->GetFirstFeature(); f; f = layer->GetNextFeature())
            if (f->id == id)
                return f;
        return nullptr;
    }
    WorkFileChooser previousChooser;
};

TEST_F(MapKeysTest, DeleteAsksInTheToolsAndLeavesPickedVerticesToTheMapControl)
{
    struct Case {
        const char* what;
        bool editable;
        int mode;
        bool pickVertex;
        int answer;
        size_t boxes;
        bool featureLeft;
        int points;  // of the feature left; 0: not checked
    };
    const Case cases[] = {
        {"pan tool, Yes", true, MODE_PAN, false, IDYES, 1, false, 0},
        {"pan tool, No", true, MODE_PAN, false, IDNO, 1, true, 5},
        {"read-only layer", false, MODE_PAN, false, IDYES, 0, true, 5},
        {"vertex tool, picked vertex", true, MODE_MOVE_VERTEX, true, IDYES, 0, true, 4},
        {"vertex tool, nothing picked", true, MODE_MOVE_VERTEX, false, IDYES, 0, true, 5},
    };
    for (const Case& c : cases) {
        CGisLayer* layer = c.editable ? userDraw : areas;
        userDraw->DeleteAllFeatures();
        areas->DeleteAllFeatures();
        const int id = Add(layer, kSquare);
        Select(layer, {id});
        control->SetMode(c.mode);
        if (c.pickVertex) {
            CGisSelection* sel = control->GetSelection();
            sel->vertexFirst = sel->vertexLast = 1;
            sel->vertexPart = 0;
        }
        BoxRecorder boxes(c.answer);
        KeyOnMap(Qt::Key_Delete);
        EXPECT_EQ(boxes.boxes.size(), c.boxes) << c.what;
        if (!boxes.boxes.empty()) {
            EXPECT_EQ(boxes.boxes[0].title, "Hoiatus") << c.what;
        }
        const CFeature* left = Stored(layer, id);
        EXPECT_EQ(left != nullptr, c.featureLeft) << c.what;
        if (left && c.points) {
            EXPECT_EQ(left->pointCount, c.points) << c.what;
        }
        EXPECT_EQ(control->GetMode(), c.mode) << c.what;
    }
}

TEST_F(MapKeysTest, DeleteWithoutSelectionDoesNothing)
{
    const int id = Add(userDraw, kSquare);
    control->GetSelection()->ClearSelection();
    BoxRecorder boxes(IDYES);
    KeyOnMap(Qt::Key_Delete);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_NE(Stored(userDraw, id), nullptr);
}

TEST_F(MapKeysTest, F5AsksForTheImageFileAndWritesItWithItsWorldFile)
{
    QTemporaryDir dir;
    struct Case {
        const char* what;
        bool chosen;
        int files;
    };
    for (const Case c : {Case{"cancelled", false, 0}, Case{"chosen", true, 2}}) {
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        std::vector<WorkFileDialog> asked;
        const QString path = dir.path() + QStringLiteral("/Kaart.jpgw");
        previousChooser = SetWorkFileChooser([&](const WorkFileDialog& d) {
            asked.push_back(d);
            return c.chosen ? CStrW(path.toStdU16String()) : CStrW();
        });
        KeyOnMap(Qt::Key_F5);
        ASSERT_EQ(asked.size(), 1u) << c.what;
        EXPECT_TRUE(asked[0].save);
        EXPECT_EQ(asked[0].defaultExtension.Utf8(), "jpgw");
        EXPECT_EQ(asked[0].fileName.Utf8(), "Kaart.jpgw");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), c.files) << c.what;
        if (c.chosen) {
            EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/Kaart.jpg")));
            EXPECT_TRUE(QFile::exists(path));
        }
    }
}

TEST_F(MapKeysTest, F5AsksBeforeAnImageAlreadyBesideTheWorldFileIsOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Kaart.jpgw");
    const QString image = dir.path() + QStringLiteral("/Kaart.jpg");
    previousChooser =
        SetWorkFileChooser([&](const WorkFileDialog&) { return CStrW(path.toStdU16String()); });
    struct Case {
        const char* what;
        int answer;
        bool overwritten;
    };
    for (const Case c : {Case{"No", IDNO, false}, Case{"Yes", IDYES, true}}) {
        QFile::remove(path);
        QFile own(image);
        ASSERT_TRUE(own.open(QIODevice::WriteOnly | QIODevice::Truncate));
        own.write("the operator's own picture");
        own.close();
        BoxRecorder boxes(c.answer);
        KeyOnMap(Qt::Key_F5);
        ASSERT_EQ(boxes.boxes.size(), 1u) << c.what;
        EXPECT_NE(boxes.boxes[0].text.find("Kaart.jpg"), std::string::npos) << c.what;
        QFile read(image);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        EXPECT_EQ(read.readAll() != "the operator's own picture", c.overwritten) << c.what;
        EXPECT_EQ(QFile::exists(path), c.overwritten) << c.what;
    }
}

// F5 that cannot write: a read-only file system, a full disk and a disk that fills partway
// through the image, each as the system gives it (a file system mounted for the test; those
// rows are skipped, with the reason, where none can be mounted) and at each of the steps
// of the write (the test hook giving the system's error number). One box, in the program's
// words, names the operator's file (the image, or the world file whose step failed) with the
// system's reason; the step and the temporary it acted on are in the log only, and no
// temporary stays in the folder.
TEST_F(MapKeysTest, F5ThatCannotWriteSaysWhichFileAndWhy)
{
    QTemporaryDir dir;
    const std::string logFolder = dir.path().toStdString() + "/log/";
    QDir().mkpath(QString::fromStdString(logFolder));
    CAppLog& log = TheAppLog();
    const CStrW previousLog = log.GetFolder();
    log.SetFolder(CStrW(logFolder.c_str()));
    struct Case {
        const char* what;
        bool mount;           // a file system of its own
        unsigned long flags;  // its mount flags
        int fill;             // filled up before F5: 0 not, 1 full, 2 to kRoomForPart
        const char* step;     // failed by the hook; nullptr: none
        int code;             // the reason told
        const char* file;     // the file told
        const char* logged;   // the step in the log
    };
    const Case cases[] = {
        {"read-only file system", true, MS_RDONLY, 0, nullptr, EROFS, "Kaart.jpg", "create"},
        {"full disk", true, 0, 1, nullptr, ENOSPC, "Kaart.jpg", "write"},
        {"disk that fills partway through the image", true, 0, 2, nullptr, ENOSPC, "Kaart.jpg",
         "write"},
        {"image refused as read-only", false, 0, 0, "create", EROFS, "Kaart.jpg", "create"},
        {"world file on a full disk", false, 0, 0, "write", ENOSPC, "Kaart.jpgw", "write"},
        {"world file not flushed", false, 0, 0, "sync", ENOSPC, "Kaart.jpgw", "sync"},
    };
    // The image must be larger than the room the partway row leaves.
    {
        const std::string roomy = dir.path().toStdString() + "/roomy";
        QDir().mkpath(QString::fromStdString(roomy));
        previousChooser = SetWorkFileChooser(
            [&](const WorkFileDialog&) { return CStrW((roomy + "/Kaart.jpgw").c_str()); });
        BoxRecorder boxes(IDOK);
        KeyOnMap(Qt::Key_F5);
        ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
        ASSERT_GT(std::filesystem::file_size(roomy + "/Kaart.jpg"), kRoomForPart);
    }
    int run = 0;
    std::string skipped;  // the rows that need a file system of their own, where none mounts
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir.path().toStdString() + "/" + std::to_string(++run);
        QDir().mkpath(QString::fromStdString(folder));
        std::optional<TestMount> mount;
        if (c.mount) {
            mount.emplace(folder, c.flags);
            if (!mount->mounted) {
                skipped += std::string(skipped.empty() ? "" : "; ") + c.what + ": " + mount->reason;
                continue;
            }
            if (c.fill)
                FillUp(folder, c.fill == 2 ? kRoomForPart : 0);
        }
        const QString path = QString::fromStdString(folder + "/Kaart.jpgw");
        // previousChooser keeps the chooser of before the test.
        SetWorkFileChooser([&](const WorkFileDialog&) { return CStrW(path.toStdU16String()); });
        bool failed = false;
        SetFileReplacementHook([&](const char* step, const std::string&) {
            if (!c.step || failed || std::string(step) != c.step)
                return true;
            failed = true;
            errno = c.code;
            return false;
        });
        BoxRecorder boxes(IDOK);
        KeyOnMap(Qt::Key_F5);
        SetFileReplacementHook({});
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Viga");
        EXPECT_EQ(
            boxes.boxes[0].text,
            "Kaardipildi " + folder + "/" + c.file + " salvestamine ei õnnestunud\r\n" +
                (c.code == EROFS ? "failisüsteem on ainult lugemiseks" : "kettal pole vaba ruumi"));
        std::set<std::string> left;
        for (const QString& name : QDir(QString::fromStdString(folder))
                                       .entryList(QDir::Files | QDir::Hidden | QDir::System))
            left.insert(name.toStdString());
        left.erase("filler");
        EXPECT_TRUE(left.empty()) << *left.begin();
        std::ifstream in(log.GetLastFile().Utf8(), std::ios::binary);
        const std::string logged((std::istreambuf_iterator<char>(in)), {});
        const std::string stepOn = std::string(c.logged) + " " + folder + "/";
        const size_t at = logged.find(stepOn + "Kaart");
        EXPECT_NE(at, std::string::npos) << logged;
        // The step names the temporary: its file name, not the folder's path, holds ".tmp".
        const size_t name = at == std::string::npos ? logged.size() : at + stepOn.size();
        const std::string named = logged.substr(name, logged.find(':', name) - name);
        EXPECT_NE(named.find(".tmp"), std::string::npos) << named;
    }
    log.SetFolder(previousLog);
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

TEST_F(MapKeysTest, F5AsksOnlyADialogThatHasMadeItsMap)
{
    int asked = 0;
    previousChooser = SetWorkFileChooser([&](const WorkFileDialog&) {
        ++asked;
        return CStrW();
    });
    CDialogMap withoutMap;
    EXPECT_TRUE(withoutMap.HandleKeyUp(VK_F5));
    EXPECT_EQ(asked, 0);
    KeyOnMap(Qt::Key_F5);
    EXPECT_EQ(asked, 1);
}

TEST_F(MapKeysTest, DoubleClickInThePanToolOpensTheInformationOfTheSelection)
{
    struct Case {
        const char* what;
        int mode;
        bool selected;
        bool infoShown;
    };
    const Case cases[] = {
        {"pan tool, selection", MODE_PAN, true, true},
        {"pan tool, nothing selected", MODE_PAN, false, false},
        {"zoom tool, selection", MODE_ZOOM_IN, true, false},
    };
    const int id = Add(areas, kSquare);
    for (const Case& c : cases) {
        if (CFormTemplate* info = dialog->GetPanel(MapPanel::Info))
            info->ShowPanel(SW_HIDE);
        control->SetView(1000, 1500, 1500);
        if (c.selected)
            Select(areas, {id});
        else
            control->GetSelection()->ClearSelection();
        control->SetMode(c.mode);
        const double width = control->GetViewWidth();
        const double centreX = control->GetCenter().x;
        int p[2];
        control->MapToScreen(1500, 1500, p);
        SendMessage(control->GetHwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p[0], p[1]));
        Pump();
        EXPECT_EQ(dialog->IsPanelVisible(MapPanel::Info), c.infoShown) << c.what;
        EXPECT_EQ(control->GetMode(), c.mode) << c.what;
        EXPECT_EQ(control->GetSelection()->GetSelCount(), c.selected ? 1 : 0) << c.what;
        EXPECT_EQ(control->GetCenter().x, centreX) << c.what << ": the view stays";
        EXPECT_EQ(control->GetViewWidth(), width) << c.what;
    }
    if (CFormTemplate* info = dialog->GetPanel(MapPanel::Info))
        info->ShowPanel(SW_HIDE);
}

}  // namespace
