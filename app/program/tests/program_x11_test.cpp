// The real program under a real X server (run by xvfb-run): it starts maximised with the tool
// panel and the sample map drawn, refuses a second instance, and the view it closes with is
// the view of the next start.
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <signal.h>

#include <QApplication>
#include <cmath>
#include <memory>
#include <vector>

#include "ProgramRun.h"

namespace {

struct MapPoint {
    double x, y;
};

std::vector<MapPoint> SamplePoints()
{
    GDALAllRegister();
    std::vector<MapPoint> points;
    const QString file = BinFolder() + "/Maps/huviobjektid.shp";
    GDALDatasetH ds = GDALOpenEx(file.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    if (!ds)
        return points;
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    OGR_L_ResetReading(layer);
    while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
        if (OGRGeometryH g = OGR_F_GetGeometryRef(f))
            points.push_back({OGR_G_GetX(g, 0), OGR_G_GetY(g, 0)});
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
    return points;
}

bool Near(QRgb c, int r, int g, int b, int tolerance)
{
    return std::abs(qRed(c) - r) <= tolerance && std::abs(qGreen(c) - g) <= tolerance &&
           std::abs(qBlue(c) - b) <= tolerance;
}

// The map window's area on the screen: the map background (0xC0C0C0) fills it where no layer
// draws; it starts right of the tool panel and reaches the screen's right and bottom edges.
QRect MapArea(const QImage& screen)
{
    const int row = screen.height() / 2;
    int left = -1;
    for (int x = 0; x < screen.width() && left < 0; ++x)
        if (Near(screen.pixel(x, row), 192, 192, 192, 0))
            left = x;
    if (left < 0)
        return {};
    int top = -1;
    for (int y = 0; y < screen.height() && top < 0; ++y)
        if (Near(screen.pixel(left + 8, y), 192, 192, 192, 0))
            top = y;
    int right = screen.width() - 1;
    while (right > left && !Near(screen.pixel(right, row), 192, 192, 192, 0))
        --right;
    int bottom = screen.height() - 1;
    while (bottom > top && !Near(screen.pixel(left + 8, bottom), 192, 192, 192, 0))
        --bottom;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Whether the symbol colour of the sample's points (200, 30, 30) lies within 8 pixels.
bool SymbolNear(const QImage& screen, QPoint p)
{
    for (int dy = -8; dy <= 8; ++dy)
        for (int dx = -8; dx <= 8; ++dx) {
            const QPoint q = p + QPoint(dx, dy);
            if (screen.rect().contains(q) && Near(screen.pixel(q), 200, 30, 30, 40))
                return true;
        }
    return false;
}

// The tool panel's buttons: each ends in a 3-pixel line of RGB 51, 51, 51; counted down the
// panel's column a few pixels from its left edge.
int CountPanelButtons(const QImage& screen, int column)
{
    int count = 0;
    bool inLine = false;
    for (int y = 0; y < screen.height(); ++y) {
        const bool line = Near(screen.pixel(column, y), 51, 51, 51, 2);
        if (line && !inLine)
            ++count;
        inLine = line;
    }
    return count;
}

// Waits until a window of that title (a regular expression) exists on the display.
bool WaitForWindow(const QString& title, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 200) {
        QProcess search;
        search.start("xdotool", {"search", "--name", title});
        search.waitForFinished(10000);
        if (search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty())
            return true;
        QThread::msleep(200);
    }
    return false;
}

void SavePicture(const QImage& image, const QString& name)
{
    if (const char* dir = std::getenv("TV_PICTURES")) {
        QDir().mkpath(dir);
        image.save(QString::fromLocal8Bit(dir) + "/" + name);
    }
}

struct Running {
    std::unique_ptr<QProcess> process;
    ~Running()
    {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
};

class ProgramX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        run = std::make_unique<ProgramRun>(QDir::tempPath() + "/tv-program-x11-" + QString::number(::getpid()));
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
    EXPECT_TRUE(WaitForWindow("^Error$", 30000)) << "no box of the second instance";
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
    EXPECT_EQ(again.copy(map), screen.copy(map));
    ::kill(pid_t(next.process->processId()), SIGTERM);
    EXPECT_TRUE(next.process->waitForFinished(30000));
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

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
