// The real program under a real X server (run by xvfb-run): it starts maximised with the tool
// panel and the sample map drawn once, refuses a second instance, and the view it closes with is
// the view of the next start; a termination request during a box of the start ends it as its
// close does; the tool panel the user customised and the pane's place come back
// at the next start; a map document whose layers have named pipes for companion files does not
// hold the start.
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "ScreenCheck.h"
#include "testing/SmallDisk.h"

namespace {

class ProgramX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        run = std::make_unique<ProgramRun>(QDir::tempPath() + "/tv-program-x11-" +
                                           QString::number(::getpid()));
        run->WriteSetting("LogLevel", 3);
    }
    std::unique_ptr<ProgramRun> run;
};

TEST_F(ProgramX11Test, StartsMaximisedWithPanelAndMapAndKeepsTheViewAcrossStarts)
{
    const std::vector<MapPoint> points = SamplePoints();
    ASSERT_GE(points.size(), 3u);
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (const MapPoint& p : points) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    const int cx = int((minX + maxX) / 2), cy = int((minY + maxY) / 2);
    const int width = int((maxX - minX) * 1.6) + 100;
    run->WriteSetting("mapX", cx);
    run->WriteSetting("mapY", cy);
    run->WriteSetting("mapZ", width);

    run->MarkLog();
    Running first{std::unique_ptr<QProcess>(run->Start())};
    ASSERT_TRUE(run->WaitForLog("Map drawn", 60000)) << run->LogSinceMark().toStdString();
    QThread::msleep(2500);  // the splash window stays at least 2 s
    const QImage screen = GrabStableScreen();
    SavePicture(screen, "program-start.png");
    // The map is drawn once at start: in the shown window, never before.
    EXPECT_EQ(run->LogSinceMark().count("Map drawn"), 1) << run->LogSinceMark().toStdString();

    // Maximised: the map reaches the right and bottom edges of the screen.
    const QRect map = MapArea(screen);
    ASSERT_FALSE(map.isEmpty());
    EXPECT_GE(map.right(), screen.width() - 4);
    EXPECT_GE(map.bottom(), screen.height() - 4);
    EXPECT_GT(map.width(), screen.width() / 2);

    // The tool panel left of the map: black, with its buttons.
    ASSERT_GT(map.left(), 60);
    const int expectedButtons = screen.height() > 900 ? 13 : 12;
    EXPECT_EQ(CountPanelButtons(screen, 6), expectedButtons);

    // The points of the sample map where the stored view puts them.
    const double scale = map.width() / double(width);
    int inside = 0;
    for (const MapPoint& p : points) {
        const QPoint pixel(map.left() + int(std::lround((p.x - cx) * scale + map.width() / 2.0)),
                           map.top() + int(std::lround(map.height() / 2.0 - (p.y - cy) * scale)));
        if (!map.adjusted(10, 10, -10, -10).contains(pixel))
            continue;
        ++inside;
        EXPECT_TRUE(SymbolNear(screen, pixel)) << "point " << p.x << ", " << p.y;
    }
    EXPECT_GE(inside, 3);

    // A second instance is refused with its box and ends.
    Running second{std::unique_ptr<QProcess>(run->Start())};
    EXPECT_TRUE(WaitForWindow("^Viga$", 30000)) << "no box of the second instance";
    ::kill(pid_t(second.process->processId()), SIGTERM);
    ASSERT_TRUE(second.process->waitForFinished(20000));
    EXPECT_NE(second.process->exitCode(), 0);
    EXPECT_EQ(first.process->state(), QProcess::Running);

    // Closing with the exit button stores the view.
    RunTool("xdotool", {"mousemove", "10", QString::number(screen.height() - 20), "click", "1"});
    ASSERT_TRUE(first.process->waitForFinished(30000));
    EXPECT_EQ(first.process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run->ReadSetting("mapX").toInt(), cx);
    EXPECT_EQ(run->ReadSetting("mapY").toInt(), cy);
    EXPECT_EQ(run->ReadSetting("mapZ").toInt(), width);

    // The next start shows the same map.
    run->MarkLog();
    Running next{std::unique_ptr<QProcess>(run->Start())};
    ASSERT_TRUE(run->WaitForLog("Map drawn", 60000));
    QThread::msleep(2500);
    const QImage again = GrabStableScreen();
    SavePicture(again, "program-restart.png");
    EXPECT_EQ(run->LogSinceMark().count("Map drawn"), 1) << run->LogSinceMark().toStdString();
    EXPECT_EQ(again.copy(map), screen.copy(map));
    ::kill(pid_t(next.process->processId()), SIGTERM);
    EXPECT_TRUE(next.process->waitForFinished(30000));
}

// The start draws the map once, in the shown window, whether or not a work area is stored: the
// work area is on that one drawing.
TEST_F(ProgramX11Test, TheStartDrawsTheMapOnceWithOrWithoutAWorkArea)
{
    const std::vector<MapPoint> points = SamplePoints();
    ASSERT_FALSE(points.empty());
    const MapPoint p = points.front();
    for (const char* workArea : {"", "LINESTRING (%1 %2, %3 %2)"}) {
        SCOPED_TRACE(*workArea ? "a work area" : "no work area");
        run->WriteSetting("alarmWkt", *workArea
                                          ? QString(workArea).arg(p.x - 200).arg(p.y).arg(p.x + 200)
                                          : QString());
        run->WriteSetting("mapX", int(p.x));
        run->WriteSetting("mapY", int(p.y));
        run->WriteSetting("mapZ", 2000);
        run->MarkLog();
        Running program{std::unique_ptr<QProcess>(run->Start())};
        ASSERT_TRUE(run->WaitForLog("Map drawn", 60000)) << run->LogSinceMark().toStdString();
        QThread::msleep(2500);  // the splash window stays at least 2 s
        ASSERT_FALSE(MapArea(GrabStableScreen()).isEmpty());
        QThread::msleep(1000);
        EXPECT_EQ(run->LogSinceMark().count("Map drawn"), 1) << run->LogSinceMark().toStdString();
        ::kill(pid_t(program.process->processId()), SIGTERM);
        EXPECT_TRUE(program.process->waitForFinished(30000));
    }
}

// A termination request while a box of the start waits for an answer ends the program as its
// close button does: the box goes, the settings are written (the view, the pane's layout) and
// the program ends at once, whether the box came while the main window was being made (the GPS
// port's) or after it was made (the new-version question).
TEST_F(ProgramX11Test, TerminationDuringABoxOfTheStartEndsTheProgramAsItsClose)
{
    const struct {
        const char* box;
        QString title;
        std::vector<std::pair<QString, QVariant>> settings;
    } cases[] = {
        {"the GPS port's box",
         "^Viga$",
         {{"GpsComPort", "/dev/nonexistent-gps"}, {"gpsAutostart", 1}}},
        {"the new-version question", "^Teade!$", {{"lastVersion", "999.0.0"}}},
    };
    for (const auto& c : cases) {
        run = std::make_unique<ProgramRun>(QDir::tempPath() + "/tv-program-x11-" +
                                           QString::number(::getpid()));
        // In the sanitizer build the exit code stays the program's own; leaks are read from the
        // reports, where one held wholly inside Qt's D-Bus thread is not the program's.
        run->KeepSanitizerReports();
        for (const auto& [key, value] : c.settings)
            run->WriteSetting(key, value);
        run->WriteSetting("mapX", 678100);
        run->WriteSetting("mapY", 6457500);
        run->WriteSetting("mapZ", 2500);
        Running program{std::unique_ptr<QProcess>(run->Start())};
        ASSERT_TRUE(WaitForWindow(c.title, 30000)) << c.box;
        SavePicture(GrabStableScreen(), QString("program-term-box-%1.png").arg(&c - cases));
        // The view in the file is changed behind the program's back: only the settings it
        // writes at its end bring its own view back.
        run->WriteSetting("mapX", 1);
        run->WriteSetting("mapZ", 1);
        QElapsedTimer ended;
        ended.start();
        ::kill(pid_t(program.process->processId()), SIGTERM);
        ASSERT_TRUE(program.process->waitForFinished(10000)) << c.box;
        EXPECT_LT(ended.elapsed(), 5000) << c.box;
        EXPECT_EQ(program.process->exitStatus(), QProcess::NormalExit) << c.box;
        EXPECT_EQ(program.process->exitCode(), 0) << c.box;
        EXPECT_FALSE(run->ReadSetting("FrameLayout").toString().isEmpty()) << c.box;
        EXPECT_EQ(run->ReadSetting("mapX").toInt(), 678100) << c.box << ": the view not written";
        EXPECT_EQ(run->ReadSetting("mapZ").toInt(), 2500) << c.box << ": the view not written";
        EXPECT_EQ(run->SanitizerFaults().toStdString(), "") << c.box;
    }
}

// The first start, without settings: the bundled sample map, drawn where the view that the
// program then stores at its close puts the sample's points.
TEST_F(ProgramX11Test, FirstStartOpensTheBundledSampleMap)
{
    QFile::remove(run->SettingsFile());
    Running first{std::unique_ptr<QProcess>(run->Start())};
    // The log threshold is 0 without settings: the first picture is waited for on the screen.
    QImage screen;
    QRect map;
    for (int i = 0; i < 60 && map.isEmpty(); ++i) {
        QThread::msleep(500);
        screen = GrabStableScreen();
        map = MapArea(screen);
    }
    SavePicture(screen, "program-first-start.png");
    ASSERT_FALSE(map.isEmpty());
    ::kill(pid_t(first.process->processId()), SIGTERM);
    ASSERT_TRUE(first.process->waitForFinished(30000));
    EXPECT_EQ(first.process->exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(run->ReadSetting("LastMapFile").toString().endsWith("Maps/default.gst"));
    const double cx = run->ReadSetting("mapX").toDouble(), cy = run->ReadSetting("mapY").toDouble();
    const double width = run->ReadSetting("mapZ").toDouble();
    ASSERT_GT(width, 0);
    const double scale = map.width() / width;
    int inside = 0, found = 0;
    for (const MapPoint& p : SamplePoints()) {
        const QPoint pixel(map.left() + int(std::lround((p.x - cx) * scale + map.width() / 2.0)),
                           map.top() + int(std::lround(map.height() / 2.0 - (p.y - cy) * scale)));
        if (!map.adjusted(10, 10, -10, -10).contains(pixel))
            continue;
        ++inside;
        found += SymbolNear(screen, pixel) ? 1 : 0;
    }
    EXPECT_GE(inside, 3);
    // The stored view is cut to whole map units: a point may sit a pixel off its symbol.
    EXPECT_GE(found, inside - 1);
}

// The customisation dialog: a check box per button, 12 dialog units high and 14 apart from 6
// down, 8 from the left, in a dialog of 136 x 216 units; the click goes to its caption.
QPoint CustomizeCheck(const QRect& dialog, int row)
{
    return dialog.topLeft() +
           QPoint(dialog.width() * 30 / 136, dialog.height() * (12 + 14 * row) / 216);
}

// The user hides "Otsi" and "Salvesta kaart" with the pane menu's "Muuda"; the panel comes back
// so at the next start.
TEST_F(ProgramX11Test, CustomisedPanelComesBackAtTheNextStart)
{
    run->MarkLog();
    Running first{std::unique_ptr<QProcess>(run->Start())};
    ASSERT_TRUE(run->WaitForLog("Map drawn", 60000)) << run->LogSinceMark().toStdString();
    QThread::msleep(2500);
    const QImage before = GrabStableScreen();
    const int shown = CountPanelButtons(before, 6);
    ASSERT_GE(shown, 12);

    // The pane's title bar holds the menu with "Muuda".
    ClickAt({60, 8}, 3);
    QThread::msleep(500);
    SavePicture(GrabStableScreen(), "program-pane-menu.png");
    ClickAt({60 + 30, 8 + 12});
    const QRect dialog = WindowGeometry("^Menüü$");
    ASSERT_FALSE(dialog.isEmpty());
    SavePicture(GrabStableScreen(), "program-customise.png");
    ClickAt(CustomizeCheck(dialog, 5));  // "Otsi"
    ClickAt(CustomizeCheck(dialog, 8));  // "Salvesta kaart"
    QThread::msleep(300);
    SavePicture(GrabStableScreen(), "program-customise-chosen.png");
    RunTool("xdotool", {"key", "Return"});
    QThread::msleep(500);
    EXPECT_EQ(CountPanelButtons(GrabStableScreen(), 6), shown - 2);

    // The exit button at the bottom of the panel closes and stores.
    ClickAt({10, before.height() - 20});
    ASSERT_TRUE(first.process->waitForFinished(30000));
    EXPECT_EQ(run->ReadSetting("ToolPanelHidden").toString(), "1109,1114");
    EXPECT_FALSE(run->ReadSetting("FrameLayout").toString().isEmpty());

    run->MarkLog();
    Running next{std::unique_ptr<QProcess>(run->Start())};
    ASSERT_TRUE(run->WaitForLog("Map drawn", 60000));
    QThread::msleep(2500);
    const QImage again = GrabStableScreen();
    SavePicture(again, "program-customised-restart.png");
    const std::vector<int> middles = PanelButtonMiddles(again, 6);
    EXPECT_EQ(int(middles.size()), shown - 2);
    // The tooltip of "Muuda" (the seventh button now): its caption in bold over the description.
    if (middles.size() > 6) {
        // Tooltips show in the active window: a click on the pane's title makes it so.
        ClickAt({60, 8});
        RunTool("xdotool", {"mousemove", "70", QString::number(middles[6])});
        RunTool("xdotool", {"mousemove", "72", QString::number(middles[6] + 2)});
        QThread::msleep(1500);
        SavePicture(GrabStableScreen(), "program-tooltip.png");
    }
    ::kill(pid_t(next.process->processId()), SIGTERM);
    EXPECT_TRUE(next.process->waitForFinished(30000));
}

// A double click on the pane's title floats it; it floats at the same place after the next start,
// and the map takes the whole width.
TEST_F(ProgramX11Test, FloatingPaneFloatsAgainAtTheNextStart)
{
    run->MarkLog();
    Running first{std::unique_ptr<QProcess>(run->Start())};
    ASSERT_TRUE(run->WaitForLog("Map drawn", 60000)) << run->LogSinceMark().toStdString();
    QThread::msleep(2500);
    RunTool("xdotool", {"mousemove", "60", "8", "click", "--repeat", "2", "1"});
    ASSERT_TRUE(WaitForWindow("^Menüü$", 10000));
    QThread::msleep(500);
    RunTool("xdotool", {"search", "--name", "^Menüü$", "windowmove", "300", "60"});
    RunTool("xdotool", {"search", "--name", "^Menüü$", "windowsize", "150", "700"});
    QThread::msleep(1000);
    const QRect floating = WindowGeometry("^Menüü$");
    ASSERT_EQ(floating, QRect(300, 60, 150, 700));
    const QImage before = GrabStableScreen();
    SavePicture(before, "program-pane-floating.png");
    EXPECT_LT(MapArea(before).left(), 4) << "the map takes the pane's place";

    // The floating panel's exit button, at its bottom, closes the program.
    ClickAt(floating.bottomLeft() + QPoint(floating.width() / 2, -20));
    ASSERT_TRUE(first.process->waitForFinished(30000));

    run->MarkLog();
    Running next{std::unique_ptr<QProcess>(run->Start())};
    ASSERT_TRUE(run->WaitForLog("Map drawn", 60000));
    QThread::msleep(2500);
    const QImage again = GrabStableScreen();
    SavePicture(again, "program-pane-floating-restart.png");
    EXPECT_EQ(WindowGeometry("^Menüü$"), floating);
    EXPECT_LT(MapArea(again).left(), 4);
    ::kill(pid_t(next.process->processId()), SIGTERM);
    EXPECT_TRUE(next.process->waitForFinished(30000));
}

// A shapefile of one stand, made with GDAL.
void MakeStandFile(const QString& path)
{
    GDALAllRegister();
    GDALDriverH driver = GDALGetDriverByName("ESRI Shapefile");
    GDALDatasetH ds = GDALCreate(driver, path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(ds, nullptr);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 3301);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "stands", srs, wkbPolygon, nullptr);
    OSRDestroySpatialReference(srs);
    OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
    char wkt[] = "POLYGON ((678000 6457400,678200 6457400,678200 6457600,678000 6457400))";
    char* at = wkt;
    OGRGeometryH g = nullptr;
    OGR_G_CreateFromWkt(&at, nullptr, &g);
    OGR_F_SetGeometryDirectly(f, g);
    EXPECT_EQ(OGR_L_CreateFeature(layer, f), OGRERR_NONE);
    OGR_F_Destroy(f);
    GDALClose(ds);
}

// A grey GeoTIFF image placed by a world file beside it.
void MakeImageFile(const QString& path)
{
    GDALAllRegister();
    GDALDriverH driver = GDALGetDriverByName("GTiff");
    char* options[] = {const_cast<char*>("TFW=YES"), nullptr};
    GDALDatasetH ds = GDALCreate(driver, path.toUtf8().constData(), 20, 20, 1, GDT_Byte, options);
    ASSERT_NE(ds, nullptr);
    double gt[6] = {678000, 10, 0, 6457600, 0, -10};
    GDALSetGeoTransform(ds, gt);
    GDALClose(ds);
}

// The sample map document with its files named by full path and the given files as tables
// after its own.
void WriteMapDocumentWith(const QString& path, const QStringList& files)
{
    QFile in(BinFolder() + "/Maps/default.gst");
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QRegularExpression file(R"re(("\\TABLE\\(\d+)\\FILE" = ")([^"]+)")re");
    int tables = 0;
    QString out;
    for (const QString& line : QString::fromUtf8(in.readAll()).split('\n')) {
        const QRegularExpressionMatch m = file.match(line);
        if (m.hasMatch()) {
            tables = std::max(tables, m.captured(2).toInt());
            out += m.captured(1) + BinFolder() + "/Maps/" + m.captured(3) + "\"\n";
        } else if (line.trimmed() != "end_metadata" && !line.isEmpty()) {
            out += line + '\n';
        }
    }
    for (const QString& name : files) {
        const QString t = QString("\"\\TABLE\\%1").arg(++tables);
        out += t + "\" = \"\"\n";
        out += t + "\\FILE\" = \"" + name + "\"\n";
        out += t + "\\DESCRIPTION\" = \"" + QFileInfo(name).baseName() + "\"\n";
        out += t + "\\ISVISIBLE\" = \"TRUE\"\n";
    }
    out += "end_metadata\n";
    QFile o(path);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(o.write(out.toUtf8()), out.toUtf8().size());
}

// The last map document holds a shapefile whose table is a named pipe and an image whose world
// file is one: the program reaches its window and draws the map, and the log names both pipes.
TEST_F(ProgramX11Test, LayersWithPipesForCompanionFilesDoNotHoldTheStart)
{
    const QString folder = QDir::tempPath() + "/tv-program-pipes-" + QString::number(::getpid());
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    MakeStandFile(folder + "/stands.shp");
    MakeImageFile(folder + "/ortho.tif");
    for (const QString& pipe : {folder + "/stands.dbf", folder + "/ortho.tfw"}) {
        QFile::remove(pipe);
        ASSERT_EQ(::mkfifo(pipe.toUtf8().constData(), 0600), 0);
    }
    WriteMapDocumentWith(folder + "/pipes.gst", {"stands.shp", "ortho.tif"});
    run->WriteSetting("LastMapFile", folder + "/pipes.gst");

    run->MarkLog();
    Running first{std::unique_ptr<QProcess>(run->Start())};
    const bool drawn = run->WaitForLog("Map drawn", 60000);
    const QString log = run->LogSinceMark();
    EXPECT_TRUE(drawn) << log.toStdString();
    EXPECT_TRUE(log.contains(folder + "/stands.dbf is not a regular file")) << log.toStdString();
    EXPECT_TRUE(log.contains(folder + "/ortho.tfw is not a regular file")) << log.toStdString();
    if (drawn) {
        QThread::msleep(2500);  // the splash window stays at least 2 s
        const QImage screen = GrabStableScreen();
        SavePicture(screen, "program-pipes.png");
        EXPECT_FALSE(MapArea(screen).isEmpty());
        ::kill(pid_t(first.process->processId()), SIGTERM);
        EXPECT_TRUE(first.process->waitForFinished(30000));
        EXPECT_EQ(first.process->exitStatus(), QProcess::NormalExit);
    }
    QDir(folder).removeRecursively();
}

// The settings file is a named pipe, or a link to a device node (on a file system of the test's
// own, root only): the program does not wait on it; it shows one box that names the file and
// why its settings were not read, and at its close the node is as it was.
TEST_F(ProgramX11Test, ASettingsFileThatIsNoRegularFileDoesNotHoldTheStartAndIsKept)
{
    const QString nodes = QDir::tempPath() + "/tv-program-nodes-" + QString::number(::getpid());
    QDir(nodes).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(nodes));
    std::optional<TestMount> mount;
    std::vector<QString> targets{nodes + "/toru"};
    ASSERT_EQ(::mkfifo(targets[0].toUtf8().constData(), 0600), 0);
    if (::geteuid() == 0) {
        mount.emplace((nodes + "/seadmed").toStdString(), 0, "1m");
        const QString device = nodes + "/seadmed/null";
        if (mount->mounted &&
            ::mknod(device.toUtf8().constData(), S_IFCHR | 0600, makedev(1, 3)) == 0)
            targets.push_back(device);
    }
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        run = std::make_unique<ProgramRun>(QDir::tempPath() + "/tv-program-x11-" +
                                           QString::number(::getpid()));
        ASSERT_TRUE(QFile::link(target, run->SettingsFile()));
        struct stat before { };
        ASSERT_EQ(::stat(target.toUtf8().constData(), &before), 0);
        run->MarkLog();
        Running program{std::unique_ptr<QProcess>(run->Start())};
        ASSERT_TRUE(WaitForWindow("^Hoiatus$", 30000)) << run->LogSinceMark().toStdString();
        SavePicture(GrabStableScreen(),
                    QString("program-settings-node-%1.png").arg(&target - targets.data()));
        EXPECT_TRUE(run->LogSinceMark().contains(
            "Settings not read: " + run->SettingsFile() +
            ": see ei ole tavaline fail (toru, seade, sokkel või kaust)"))
            << run->LogSinceMark().toStdString();
        ::kill(pid_t(program.process->processId()), SIGTERM);
        ASSERT_TRUE(program.process->waitForFinished(10000));
        struct stat after { };
        ASSERT_EQ(::stat(target.toUtf8().constData(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        EXPECT_TRUE(QFileInfo(run->SettingsFile()).isSymLink());
    }
    mount.reset();
    QDir(nodes).removeRecursively();
}

}  // namespace
