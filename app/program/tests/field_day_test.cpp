// A field day in the real program under a real X server (run by xvfb-run), with real input
// events on its windows: the sample map with a track layer, panned and zoomed with the wheel,
// a triangle measured, a walk of NMEA sentences through a pseudo-terminal that grows the track
// and rings inside the 20 m work-area zone, the program closed with its exit button and started
// again at the same view with the track. Every step writes a picture of the screen into the
// folder TV_PICTURES names.
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <signal.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cmath>
#include <memory>
#include <set>

#include "GpsFeed.h"
#include "ScreenCheck.h"
#include "testing/TestHttpServer.h"

namespace {

// The tool panel's buttons on a screen 900 pixels high (the scale button is hidden there).
enum PanelButton {
    kOpenWork,
    kGpsCentre,
    kZoomIn,
    kZoomOut,
    kPan,
    kSearch,
    kRuler,
    kPrint,
    kEdit,
    kLayers,
    kSettings,
    kExit
};

// Where the day starts, and the work line the walk comes to: east-west through the walk's end.
constexpr double kStartX = 678400, kStartY = 6457700, kStartWidth = 3000;
constexpr double kWalkX = 678250, kWalkY = 6457850;

// The stand information service: a page per stand ID.
TestHttpReply StandPage(const TestHttpRequest& r)
{
    TestHttpReply reply;
    if (r.path == "/request/eraldis_info.php") {
        reply.contentType = "text/html; charset=utf-8";
        reply.body = "<html><body><h2>Eraldis " + QueryParam(r.query, "id") +
                     "</h2><p>Peapuuliik: kuusk</p><p>Vanus: 45 aastat</p></body></html>";
    } else {
        reply.body = "ERROR";
    }
    return reply;
}

// The IDs of the sample's stands.
std::set<std::string> StandIds()
{
    std::set<std::string> ids;
    const QString file = BinFolder() + "/Maps/eraldised.shp";
    GDALDatasetH ds =
        GDALOpenEx(file.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    if (!ds)
        return ids;
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    OGR_L_ResetReading(layer);
    while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
        if (const char* id = OGR_F_GetFieldAsString(f, OGR_F_GetFieldIndex(f, "ID")); id && *id)
            ids.insert(id);
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
    return ids;
}

// The view as the test expects it: centre and width in map units.
struct View {
    double cx, cy, width;
};

int Xdo(const QStringList& args)
{
    return RunTool("xdotool", args);
}

void Click(QPoint p, int button = 1)
{
    Xdo({"mousemove", QString::number(p.x()), QString::number(p.y()), "click",
         QString::number(button)});
}

// A drag with the left button in small steps, as a hand moves the mouse.
void Drag(QPoint from, QPoint to)
{
    Xdo({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
    for (int i = 1; i <= 8; ++i) {
        const QPoint p = from + (to - from) * i / 8;
        Xdo({"mousemove", QString::number(p.x()), QString::number(p.y())});
    }
    Xdo({"mouseup", "1"});
}

class FieldDayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        GDALAllRegister();
        root = QDir::tempPath() + "/tv-field-day-" + QString::number(::getpid());
        run = std::make_unique<ProgramRun>(root);
        QDir().mkpath(root + "/data");
        ASSERT_TRUE(terminal.IsOpen());
    }
    void TearDown() override { QDir(root).removeRecursively(); }

    // Where a map point lies on the screen in the expected view.
    QPoint Pixel(double x, double y) const
    {
        const double scale = map.width() / view.width;
        return {map.left() + int(std::lround((x - view.cx) * scale + map.width() / 2.0)),
                map.top() + int(std::lround(map.height() / 2.0 - (y - view.cy) * scale))};
    }
    // Grabs the screen, saves it as the step's picture and checks that the sample's points show
    // their symbols where the expected view puts them.
    QImage CheckStep(const QString& picture, int leastInside)
    {
        const QImage screen = GrabStableScreen();
        SavePicture(screen, picture);
        int inside = 0, found = 0;
        for (const MapPoint& p : SamplePoints()) {
            const QPoint pixel = Pixel(p.x, p.y);
            if (!map.adjusted(10, 10, -10, -10).contains(pixel))
                continue;
            ++inside;
            found += SymbolNear(screen, pixel) ? 1 : 0;
        }
        EXPECT_GE(inside, leastInside) << picture.toStdString();
        EXPECT_GE(found, inside - 1) << picture.toStdString();
        return screen;
    }
    QPoint Button(PanelButton b) const { return {40, buttons.at(size_t(b))}; }
    QPoint MapCentre() const { return map.center(); }
    // Writes the position until the program logs a processed tick at it (in the map's grid).
    bool Feed(Geo g, QPointF at)
    {
        for (int i = 0; i < 100; ++i) {
            EXPECT_TRUE(terminal.Write(Sentences(g)));
            run->WaitForLog("\x01", 100);
            const QStringList lines = run->LogSinceMark().split('\n').filter("GPS fix ");
            if (lines.isEmpty())
                continue;
            const QStringList parts = lines.back().section(": ", -1).split(' ');
            if (parts.size() == 2 && std::abs(parts[0].toDouble() - at.x()) < 0.5 &&
                std::abs(parts[1].toDouble() - at.y()) < 0.5)
                return true;
        }
        return false;
    }
    // Whether the screen shows a dark line (the track) along the segment between two map points.
    bool LineShown(const QImage& screen, QPointF from, QPointF to) const
    {
        const QPoint a = Pixel(from.x(), from.y()), b = Pixel(to.x(), to.y());
        for (int i = 1; i < 8; ++i) {
            const QPoint p = a + (b - a) * i / 8;
            bool dark = false;
            for (int dx = -2; dx <= 2 && !dark; ++dx)
                dark = qGray(screen.pixel(p + QPoint(dx, 0))) < 80;
            if (!dark)
                return false;
        }
        return true;
    }
    int Sounds() const { return int(run->LogSinceMark().count("Play sound ")); }

    QString root;
    std::unique_ptr<ProgramRun> run;
    PseudoTerminal terminal;
    QRect map;
    std::vector<int> buttons;
    View view{};
};

TEST_F(FieldDayTest, ADayInTheField)
{
    QElapsedTimer day;
    day.start();
    const Grid grid;
    const Geo base = grid.ToGeo(kWalkX, kWalkY);
    auto north = [&](double metres) { return Geo{base.lat + metres / 111300.0, base.lon}; };

    TestHttpServer server(StandPage);
    ASSERT_TRUE(server.Ok());
    const QString track = root + "/data/GPS-Track.shp";
    MakeTrackFile(track);
    WriteMapDocument(root + "/data/day.gst", track);
    view = {kStartX, kStartY, kStartWidth};
    run->WriteSetting("LogLevel", 3);
    run->WriteSetting("serviceUrl", QString::fromStdString(server.BaseUrl() + "/"));
    run->WriteSetting("LastMapFile", root + "/data/day.gst");
    run->WriteSetting("GpsComPort", terminal.Port());
    run->WriteSetting("GpsComBaud", "9600");
    run->WriteSetting("gpsAutostart", 1);
    run->WriteSetting("gpsAutocenter", 0);
    run->WriteSetting("gpsSamm", 2);
    run->WriteSetting("trackDist", 0);
    run->WriteSetting("measureDist", 0);
    // The work area: an east-west line through the map's centre, with a 20 m alarm distance.
    run->WriteSetting(
        "alarmWkt",
        QString("LINESTRING (%1 %2, %3 %2)").arg(kWalkX - 100).arg(kWalkY).arg(kWalkX + 100));
    run->WriteSetting("alarmBuffer", 200);  // tenths of a metre
    run->WriteSetting("mapX", int(view.cx));
    run->WriteSetting("mapY", int(view.cy));
    run->WriteSetting("mapZ", int(view.width));

    // Morning: the program starts maximised on the map, its tool panel on the left.
    run->MarkLog();
    Running program{std::unique_ptr<QProcess>(run->Start())};
    ASSERT_TRUE(run->WaitForLog("Map drawn", 30000)) << run->LogSinceMark().toStdString();
    QThread::msleep(2200);  // the splash window stays at least 2 s
    QImage screen = GrabStableScreen();
    map = MapArea(screen);
    ASSERT_FALSE(map.isEmpty());
    EXPECT_GE(map.right(), screen.width() - 4);
    EXPECT_GE(map.bottom(), screen.height() - 4);
    buttons = PanelButtonMiddles(screen, 6);
    ASSERT_EQ(buttons.size(), size_t(kExit + 1));
    CheckStep("day-01-start.png", 4);

    // The layer panel's first theme shows the forest stands; the panel closes again.
    Click(Button(kLayers));
    const QRect layers = WindowGeometry("^Kihtide haldus$");
    ASSERT_FALSE(layers.isEmpty());
    Click(layers.topLeft() + QPoint(layers.width() / 2, 12));
    run->WaitForLog("\x01", 1000);
    SavePicture(GrabStableScreen(), "day-02-layers.png");
    Click(Button(kLayers));

    // Pan: the map follows a drag of the hand tool.
    Click(Button(kPan));
    const QPoint shift(200, 100);
    Drag(MapCentre(), MapCentre() + shift);
    const double scale = map.width() / view.width;
    view.cx -= shift.x() / scale;
    view.cy += shift.y() / scale;
    CheckStep("day-03-pan.png", 4);

    // Wheel zoom: two notches forward at a point of interest quarter the width about it.
    const QPoint cursor = Pixel(678163.3, 6457955.3);
    Xdo({"mousemove", QString::number(cursor.x()), QString::number(cursor.y()), "click", "--repeat",
         "2", "4"});
    const double px =
        view.cx + (cursor.x() - map.left() - map.width() / 2.0) * view.width / map.width();
    const double py =
        view.cy - (cursor.y() - map.top() - map.height() / 2.0) * view.width / map.width();
    view = {px + (view.cx - px) / 4, py + (view.cy - py) / 4, view.width / 4};
    CheckStep("day-04-wheel-zoom.png", 1);

    // Measure a triangle: the ruler's panel, three corners clicked, the last one twice.
    Click(Button(kRuler));
    const QPoint a = MapCentre() + QPoint(-150, 100), b = MapCentre() + QPoint(150, 100),
                 c = MapCentre() + QPoint(0, -150);
    const QImage before = GrabStableScreen();
    Click(a);
    Click(b);
    Xdo({"mousemove", QString::number(c.x()), QString::number(c.y()), "click", "--repeat", "2",
         "1"});
    screen = GrabStableScreen();
    SavePicture(screen, "day-05-measure.png");
    EXPECT_NE(screen.copy(map), before.copy(map)) << "the triangle is not drawn";
    Click(Button(kRuler));
    Click(Button(kPan));

    // Pick a stand: a click selects what lies on top (the cadastral unit), the selection bar's
    // "Vali järgmine" takes the stand below it and its "Info" shows the stand's page from the
    // service.
    Click(MapCentre() + QPoint(120, -200));
    run->WaitForLog("\x01", 1000);
    QRect bar;
    for (int i = 0; i < 3 && bar.isEmpty(); ++i) {
        const QRect any = WindowGeometry("^Objekt on valitud kihilt");
        ASSERT_FALSE(any.isEmpty()) << "no selection bar";
        bar = WindowGeometry("kihilt +eraldised$", 5);
        if (bar.isEmpty()) {
            Click(any.topLeft() +
                  QPoint(any.width() * 5 / 12, any.height() / 2));  // "Vali järgmine"
            run->WaitForLog("\x01", 1000);
        }
    }
    ASSERT_FALSE(bar.isEmpty()) << "the stand was not selected";
    Click(bar.topLeft() + QPoint(bar.width() * 7 / 12, bar.height() / 2));  // "Info"
    std::string asked;
    for (int i = 0; i < 100 && asked.empty(); ++i) {
        for (const TestHttpRequest& r : server.Requests())
            if (r.path == "/request/eraldis_info.php")
                asked = QueryParam(r.query, "id");
        run->WaitForLog("\x01", 100);
    }
    EXPECT_EQ(StandIds().count(asked), 1u) << "asked for \"" << asked << "\"";
    const QRect info = WindowGeometry("^Info$");
    ASSERT_FALSE(info.isEmpty());
    const QImage page = GrabStableScreen();
    SavePicture(page, "day-06-stand.png");
    // The page's "Loobu" closes it, the bar's "Eemalda valik" takes the selection away.
    Click(QPoint(info.center().x(), info.bottom() - 22));
    Click(bar.topLeft() + QPoint(bar.width() / 12, bar.height() / 2));
    run->WaitForLog("\x01", 500);
    EXPECT_NE(GrabStableScreen().copy(info), page.copy(info)) << "the stand's page is still shown";

    // The walk: from 60 m south of the work line into its 20 m zone; the track grows, the
    // alarm is silent outside the zone and rings inside it.
    const double walk[] = {-60, -45, -30, -15, -5, 0};
    for (double metres : walk) {
        SCOPED_TRACE(metres);
        const int sounds = Sounds();
        const QPointF at = grid.ToGrid(north(metres));
        ASSERT_TRUE(Feed(north(metres), at)) << run->LogSinceMark().toStdString();
        if (metres < -20)
            EXPECT_EQ(Sounds(), sounds);
        else
            EXPECT_GT(Sounds(), sounds);
    }
    const QImage walked = CheckStep("day-07-gps-walk.png", 1);
    const QPointF walkStart = grid.ToGrid(north(-60)), walkEnd = grid.ToGrid(north(-5));
    EXPECT_TRUE(LineShown(walked, walkStart, walkEnd));

    // Evening: the exit button closes the program, which stores its view.
    Click(Button(kExit));
    ASSERT_TRUE(program.process->waitForFinished(30000));
    EXPECT_EQ(program.process->exitCode(), 0);
    EXPECT_NEAR(run->ReadSetting("mapX").toDouble(), view.cx, 2);
    EXPECT_NEAR(run->ReadSetting("mapY").toDouble(), view.cy, 2);
    EXPECT_NEAR(run->ReadSetting("mapZ").toDouble(), view.width, 2);
    EXPECT_EQ(run->ReadSetting("trackDist").toInt(), 60);

    // The track file read back with GDAL: the walk's segments.
    GDALDatasetH ds =
        GDALOpenEx(track.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(OGR_L_GetFeatureCount(GDALDatasetGetLayer(ds, 0), 1), 5);
    GDALClose(ds);

    // The next start: the same view, with the track.
    QString log = run->LogSinceMark();
    run->MarkLog();
    Running next{std::unique_ptr<QProcess>(run->Start())};
    ASSERT_TRUE(run->WaitForLog("Map drawn", 30000));
    QThread::msleep(2200);
    const QImage again = CheckStep("day-08-restart.png", 1);
    EXPECT_TRUE(LineShown(again, walkStart, walkEnd));
    ::kill(pid_t(next.process->processId()), SIGTERM);
    EXPECT_TRUE(next.process->waitForFinished(30000));

    log += run->LogSinceMark();
    EXPECT_FALSE(log.contains("error", Qt::CaseInsensitive)) << log.toStdString();
    EXPECT_LT(day.elapsed(), 60000);
    server.Stop();
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
