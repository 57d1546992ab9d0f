// A field day in the real program under a real X server (run by xvfb-run), with real input
// events on its windows: a first start on the bundled sample centred on its data, the sample map
// with a track layer, an address typed into "Otsi", panned and zoomed with the wheel (the stand
// numbers drawn from the start), a triangle measured, a stand's page from the service, a work line
// drawn in the drawing layer (USER_DRAW_LAYER) and marked as the work area with 20 m typed in, an
// area drawn and one of its corners moved, a work-order archive made of it, a walk of NMEA
// sentences through a pseudo-terminal that grows the track and rings inside the zone, the track's
// colour changed and the map saved, a 1:10000 PDF printed and read back with poppler, the program
// closed with its exit button and started again at the same view with the saved style and the track
// (and once more: the stored view comes back exactly), and the work order opened again; the print
// folder goes with each run, and a killed run's at the next end. Every step writes a picture of
// the screen into the folder TV_PICTURES names.
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <signal.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QUrl>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "GpsFeed.h"
#include "SampleStands.h"
#include "ScreenCheck.h"
#include "support/ProcessIdentity.h"
#include "testing/DeadAndLiveProcess.h"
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

// The view as the test expects it: centre and width in map units.
struct View {
    double cx, cy, width;
};

int Xdo(const QStringList& args)
{
    return RunTool("xdotool", args);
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

void DoubleClick(QPoint p)
{
    Xdo({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "--repeat", "2",
         "1"});
}

// Keys go to the window under the pointer (there is no window manager): the pointer moves into
// the window first.
void Keys(const QRect& window, const QStringList& keys)
{
    const QPoint p = window.center();
    Xdo({"mousemove", QString::number(p.x()), QString::number(p.y())});
    Xdo(QStringList{"key", "--delay", "20"} + keys);
}

void Type(const QRect& window, const QString& text)
{
    const QPoint p = window.center();
    Xdo({"mousemove", QString::number(p.x()), QString::number(p.y())});
    Xdo({"type", "--delay", "10", text});
}

// A point of a window given as parts of its width and height.
QPoint At(const QRect& window, double fx, double fy)
{
    return window.topLeft() + QPoint(int(window.width() * fx), int(window.height() * fy));
}

// The middle of a button of the edit strip (two rows of seven, 54 x 36 dialog units in a
// strip of 379 x 73).
QPoint StripButton(const QRect& strip, int row, int column)
{
    return At(strip, (1 + (column - 1) * 54 + 27) / 379.0, (1 + (row - 1) * 36 + 18) / 73.0);
}

// The middle of the selection bar's button of that place (six in a row).
QPoint BarButton(const QRect& bar, int index)
{
    return At(bar, (2 * index + 1) / 12.0, 0.5);
}

// Whether a mapped window of that title (a regular expression) shows within the given tries
// 200 ms apart.
bool Shown(const QString& title, int tries = 10)
{
    for (int i = 0; i < tries; ++i) {
        if (Xdo({"search", "--onlyvisible", "--name", title}) == 0)
            return true;
        QThread::msleep(200);
    }
    return false;
}

bool WaitForFile(const QString& path, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        if (QFileInfo(path).size() > 0)
            return true;
        QThread::msleep(100);
    }
    return false;
}

// How many pixels of the rectangle are near that colour.
int CountColour(const QImage& screen, const QRect& r, int red, int green, int blue, int tolerance)
{
    int n = 0;
    const QRect box = r.normalized().intersected(screen.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += Near(screen.pixel(x, y), red, green, blue, tolerance) ? 1 : 0;
    return n;
}

// Whether the file dialog's name field ("Faili nimi", the row above the type's at the bottom)
// shows its focus frame. Keys the field takes before then are typed with the field unfocused,
// and the dialog replaces an unfocused field's text with the name of the file that text selects
// in the list: a half-typed ".../data/Too" with the default ".zip" selects "Too.zip", and the rest
// of the typing makes it "Too.zip.zip".
bool NameFieldFocused(const QImage& screen, const QRect& dialog)
{
    const QRect field(dialog.left() + dialog.width() * 15 / 100, dialog.bottom() - 75,
                      dialog.width() * 65 / 100, 40);
    return CountColour(screen, field, 65, 170, 255, 40) > 300;
}

// Types a file name into a file dialog's name field once the field is focused, and waits for
// the dialog to settle again after it, as a user looks before pressing Return: the dialog
// fills its lists from the typed folders as they load.
bool TypeFileName(const QRect& dialog, const QString& path)
{
    QElapsedTimer waited;
    waited.start();
    while (!NameFieldFocused(GrabStableScreen(), dialog)) {
        if (waited.elapsed() > 30000)
            return false;
        QThread::msleep(200);
    }
    Keys(dialog, {"ctrl+a"});
    Type(dialog, path);
    GrabStableScreen();
    return true;
}

class FieldDayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        GDALAllRegister();
        root = QDir::tempPath() + "/tv-field-day-" + QString::number(::getpid());
        run = std::make_unique<ProgramRun>(root);
        run->KeepSanitizerReports();
        QDir().mkpath(root + "/data");
        ASSERT_TRUE(terminal.IsOpen());
    }
    void TearDown() override
    {
        // A program that a failed step left running ends before its folder goes.
        for (Running* r : {&next, &program})
            const Running ended{std::move(r->process)};
        QDir(root).removeRecursively();
    }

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
    // Writes the position four times a second, as a receiver repeats its sentences, until the
    // program logs a processed tick at it (in the map's grid). The program reads at most 1020
    // bytes a second: writing much faster would pile old positions up in the port.
    bool Feed(Geo g, QPointF at)
    {
        // The fix lines seen so far: a line that comes while the sentences are written counts
        // as new too.
        int seen = int(run->LogSinceMark().count("GPS fix "));
        for (int i = 0; i < 40; ++i) {
            EXPECT_TRUE(terminal.Write(Sentences(g)));
            if (!WaitForMore("GPS fix ", seen, 250))
                continue;
            const QStringList lines = run->LogSinceMark().split('\n').filter("GPS fix ");
            seen = int(lines.size());
            const QStringList parts = lines.back().section(": ", -1).split(' ');
            if (parts.size() == 2 && std::abs(parts[0].toDouble() - at.x()) < 0.5 &&
                std::abs(parts[1].toDouble() - at.y()) < 0.5)
                return true;
        }
        return false;
    }
    // Whether the screen shows the track along the segment between two map points: a pixel of
    // the track's look within 2 pixels across at each of 7 places.
    template <class Look>
    bool LineShown(const QImage& screen, QPointF from, QPointF to, Look look) const
    {
        const QPoint a = Pixel(from.x(), from.y()), b = Pixel(to.x(), to.y());
        for (int i = 1; i < 8; ++i) {
            const QPoint p = a + (b - a) * i / 8;
            bool shown = false;
            for (int dx = -2; dx <= 2 && !shown; ++dx)
                shown = look(screen.pixel(p + QPoint(dx, 0)));
            if (!shown)
                return false;
        }
        return true;
    }
    bool LineShown(const QImage& screen, QPointF from, QPointF to) const
    {
        return LineShown(screen, from, to, [](QRgb c) { return qGray(c) < 80; });
    }
    bool MagentaLineShown(const QImage& screen, QPointF from, QPointF to) const
    {
        return LineShown(screen, from, to, [](QRgb c) { return Near(c, 255, 0, 255, 60); });
    }
    int Sounds() const { return int(run->LogSinceMark().count("Play sound ")); }
    // Waits until the log holds the text more often than it did.
    bool WaitForMore(const QString& text, int before, int timeoutMs) const
    {
        for (int waited = 0; waited < timeoutMs; waited += 50) {
            if (run->LogSinceMark().count(text) > before)
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    QPoint Pixel(QPointF p) const { return Pixel(p.x(), p.y()); }

    void FirstStartOnTheSample();
    void PrepareTheDay();
    void InstallViewer();
    void StartInTheMorning();
    void LookAtLayers();
    void SearchAddress();
    void Pan();
    void WheelZoom();
    void MeasureTriangle();
    void ReadStandPage();
    void MarkWorkArea();
    void DrawAndEditArea();
    void MakeWorkOrder();
    void Walk();
    void ChangeTrackStyle();
    void PrintMap();
    void CloseInTheEvening();
    void StartNextMorning();
    void RestartKeepsTheStoredView();
    void OpenWorkOrder();
    void EndTheDay();

    QElapsedTimer day;
    QString root;
    std::unique_ptr<TestHttpServer> server;
    QString track;  // the GPS track layer's file
    std::unique_ptr<ProgramRun> run;
    Running program, next;  // the day's run and the next morning's
    QString dayLog;         // the log of both runs, kept over the restart
    PseudoTerminal terminal;
    QRect map, strip;
    QPointF walkStart, walkEnd;
    std::vector<int> buttons;
    View view{};
};

TEST_F(FieldDayTest, ADayInTheField)
{
    day.start();
    ASSERT_NO_FATAL_FAILURE(FirstStartOnTheSample());
    ASSERT_NO_FATAL_FAILURE(PrepareTheDay());
    ASSERT_NO_FATAL_FAILURE(StartInTheMorning());
    ASSERT_NO_FATAL_FAILURE(LookAtLayers());
    ASSERT_NO_FATAL_FAILURE(SearchAddress());
    ASSERT_NO_FATAL_FAILURE(Pan());
    ASSERT_NO_FATAL_FAILURE(WheelZoom());
    ASSERT_NO_FATAL_FAILURE(MeasureTriangle());
    ASSERT_NO_FATAL_FAILURE(ReadStandPage());
    ASSERT_NO_FATAL_FAILURE(MarkWorkArea());
    ASSERT_NO_FATAL_FAILURE(DrawAndEditArea());
    ASSERT_NO_FATAL_FAILURE(MakeWorkOrder());
    ASSERT_NO_FATAL_FAILURE(Walk());
    ASSERT_NO_FATAL_FAILURE(ChangeTrackStyle());
    ASSERT_NO_FATAL_FAILURE(PrintMap());
    ASSERT_NO_FATAL_FAILURE(CloseInTheEvening());
    ASSERT_NO_FATAL_FAILURE(StartNextMorning());
    ASSERT_NO_FATAL_FAILURE(RestartKeepsTheStoredView());
    ASSERT_NO_FATAL_FAILURE(OpenWorkOrder());
    ASSERT_NO_FATAL_FAILURE(EndTheDay());
}

// A newcomer's first start, without settings, on the bundled sample: the view it closes with is
// the sample document's own, centred on the sample's data (675700-680500 x 6455700-6459300).
void FieldDayTest::FirstStartOnTheSample()
{
    ProgramRun first(root + "/first");
    Running newcomer{std::unique_ptr<QProcess>(first.Start())};
    QImage screen;
    QRect shown;
    for (int i = 0; i < 60 && shown.isEmpty(); ++i) {
        QThread::msleep(500);
        screen = GrabStableScreen();
        shown = MapArea(screen);
    }
    SavePicture(screen, "day-00-first-start.png");
    ASSERT_FALSE(shown.isEmpty());
    ::kill(pid_t(newcomer.process->processId()), SIGTERM);
    ASSERT_TRUE(newcomer.process->waitForFinished(30000));
    EXPECT_NEAR(first.ReadSetting("mapX").toDouble(), 678100, 50);
    EXPECT_NEAR(first.ReadSetting("mapY").toDouble(), 6457500, 50);
    EXPECT_NEAR(first.ReadSetting("mapZ").toDouble(), 3000, 1) << "the sample document's own view";
}

// The stand service, the track layer and the map document, the document viewer, and the
// program's settings: its service, map, GPS port and the view the day starts at.
void FieldDayTest::PrepareTheDay()
{
    server = std::make_unique<TestHttpServer>(StandPage);
    ASSERT_TRUE(server->Ok());
    track = root + "/data/GPS-Track.shp";
    MakeTrackFile(track);
    WriteMapDocument(root + "/data/day.gst", track);
    view = {kStartX, kStartY, kStartWidth};
    ASSERT_NO_FATAL_FAILURE(InstallViewer());
    run->WriteSetting("LogLevel", 3);
    run->WriteSetting("serviceUrl", QString::fromStdString(server->BaseUrl() + "/"));
    run->WriteSetting("LastMapFile", root + "/data/day.gst");
    run->WriteSetting("GpsComPort", terminal.Port());
    run->WriteSetting("GpsComBaud", "9600");
    run->WriteSetting("gpsAutostart", 1);
    run->WriteSetting("gpsAutocenter", 0);
    run->WriteSetting("gpsSamm", 2);
    run->WriteSetting("trackDist", 0);
    run->WriteSetting("measureDist", 0);
    run->WriteSetting("mapX", int(view.cx));
    run->WriteSetting("mapY", int(view.cy));
    run->WriteSetting("mapZ", int(view.width));
}

// The document viewer: a stand-in for xdg-open that notes what it was given.
void FieldDayTest::InstallViewer()
{
    QDir().mkpath(root + "/bin");
    QDir().mkpath(root + "/tmp");
    QFile viewer(root + "/bin/xdg-open");
    ASSERT_TRUE(viewer.open(QIODevice::WriteOnly));
    viewer.write(("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + root + "/opened.txt'\n").toUtf8());
    viewer.close();
    viewer.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    run->SetEnvironment("PATH", root + "/bin:" + qEnvironmentVariable("PATH"));
    run->SetEnvironment("TMPDIR", root + "/tmp");
}

// Morning: the program starts maximised on the map, its tool panel on the left.
void FieldDayTest::StartInTheMorning()
{
    run->MarkLog();
    program.process.reset(run->Start());
    ASSERT_TRUE(run->WaitForLog("Map drawn", 30000)) << run->LogSinceMark().toStdString();
    QThread::msleep(2200);  // the splash window stays at least 2 s
    const QImage screen = GrabStableScreen();
    map = MapArea(screen);
    ASSERT_FALSE(map.isEmpty());
    EXPECT_GE(map.right(), screen.width() - 4);
    EXPECT_GE(map.bottom(), screen.height() - 4);
    buttons = PanelButtonMiddles(screen, 6);
    ASSERT_EQ(buttons.size(), size_t(kExit + 1));
    CheckStep("day-01-start.png", 4);
}

// The layer panel's first theme shows the forest stands; the panel closes again.
void FieldDayTest::LookAtLayers()
{
    ClickAt(Button(kLayers));
    const QRect layers = WindowGeometry("^Kihtide haldus$");
    ASSERT_FALSE(layers.isEmpty());
    ClickAt(layers.topLeft() + QPoint(layers.width() / 2, 12));
    run->WaitForLog("\x01", 1000);
    SavePicture(GrabStableScreen(), "day-02-layers.png");
    ClickAt(Button(kLayers));
}

// "Otsi": the text typed goes into the search panel's field (not to the map), and its search
// asks the service for it; the panel closes again.
void FieldDayTest::SearchAddress()
{
    ClickAt(Button(kSearch));
    const QRect search = WindowGeometry("^Otsing$");
    ASSERT_FALSE(search.isEmpty());
    server->ClearRequests();
    Type(search, "Kase tee");
    Keys(search, {"Return"});
    bool asked = false;
    for (int i = 0; i < 50 && !asked; ++i) {
        for (const TestHttpRequest& r : server->Requests())
            asked =
                asked ||
                (r.path == "/request/searchaddress.php" &&
                 QUrl::fromPercentEncoding(QByteArray::fromStdString(r.query)).contains("Kase"));
        if (!asked)
            QThread::msleep(100);
    }
    SavePicture(GrabStableScreen(), "day-02b-search.png");
    EXPECT_TRUE(asked) << "the typed text did not reach the search field";
    ClickAt(Button(kSearch));
}

// Pan: the map follows a drag of the hand tool.
void FieldDayTest::Pan()
{
    ClickAt(Button(kPan));
    const QPoint shift(200, 100);
    Drag(MapCentre(), MapCentre() + shift);
    const double scale = map.width() / view.width;
    view.cx -= shift.x() / scale;
    view.cy += shift.y() / scale;
    CheckStep("day-03-pan.png", 4);
}

// Wheel zoom: two notches forward at a point of interest quarter the width about it.
void FieldDayTest::WheelZoom()
{
    const QPoint cursor = Pixel(678163.3, 6457955.3);
    Xdo({"mousemove", QString::number(cursor.x()), QString::number(cursor.y()), "click", "--repeat",
         "2", "4"});
    const double px =
        view.cx + (cursor.x() - map.left() - map.width() / 2.0) * view.width / map.width();
    const double py =
        view.cy - (cursor.y() - map.top() - map.height() / 2.0) * view.width / map.width();
    view = {px + (view.cx - px) / 4, py + (view.cy - py) / 4, view.width / 4};
    const QImage screen = CheckStep("day-04-wheel-zoom.png", 1);
    // The stands the first theme showed carry their numbers (drawn up to a width of 3000 m) from
    // this first run on, without a visit to a style panel.
    EXPECT_GT(CountColour(screen, map, 20, 70, 20, 20), 30) << "no stand numbers drawn";
}

// Measure a triangle: the ruler's panel, three corners clicked, the last one twice.
void FieldDayTest::MeasureTriangle()
{
    ClickAt(Button(kRuler));
    const QPoint a = MapCentre() + QPoint(-150, 100), b = MapCentre() + QPoint(150, 100),
                 c = MapCentre() + QPoint(0, -150);
    const QImage before = GrabStableScreen();
    ClickAt(a);
    ClickAt(b);
    Xdo({"mousemove", QString::number(c.x()), QString::number(c.y()), "click", "--repeat", "2",
         "1"});
    const QImage screen = GrabStableScreen();
    SavePicture(screen, "day-05-measure.png");
    EXPECT_NE(screen.copy(map), before.copy(map)) << "the triangle is not drawn";
    ClickAt(Button(kRuler));
    ClickAt(Button(kPan));
}

// Pick a stand: a click selects what lies on top (the cadastral unit), the selection bar's
// "Vali järgmine" takes the stand below it and its "Info" shows the stand's page from the
// service.
void FieldDayTest::ReadStandPage()
{
    ClickAt(MapCentre() + QPoint(120, -200));
    run->WaitForLog("\x01", 1000);
    QRect bar;
    for (int i = 0; i < 3 && bar.isEmpty(); ++i) {
        const QRect any = WindowGeometry("^Objekt on valitud kihilt");
        ASSERT_FALSE(any.isEmpty()) << "no selection bar";
        bar = WindowGeometry("kihilt +eraldised$", 5);
        if (bar.isEmpty()) {
            ClickAt(any.topLeft() +
                    QPoint(any.width() * 5 / 12, any.height() / 2));  // "Vali järgmine"
            run->WaitForLog("\x01", 1000);
        }
    }
    ASSERT_FALSE(bar.isEmpty()) << "the stand was not selected";
    ClickAt(bar.topLeft() + QPoint(bar.width() * 7 / 12, bar.height() / 2));  // "Info"
    std::string asked;
    for (int i = 0; i < 100 && asked.empty(); ++i) {
        for (const TestHttpRequest& r : server->Requests())
            if (r.path == "/request/eraldis_info.php")
                asked = QueryParam(r.query, "id");
        run->WaitForLog("\x01", 100);
    }
    EXPECT_EQ(SampleStand().allIds.count(asked), 1u) << "asked for \"" << asked << "\"";
    const QRect info = WindowGeometry("^Info$");
    ASSERT_FALSE(info.isEmpty());
    const QImage page = GrabStableScreen();
    SavePicture(page, "day-06-stand.png");
    // The page's "Loobu" closes it, the bar's "Eemalda valik" takes the selection away.
    ClickAt(QPoint(info.center().x(), info.bottom() - 22));
    ClickAt(bar.topLeft() + QPoint(bar.width() / 12, bar.height() / 2));
    // The clicks wait in the queue while the browser engine starts its first page.
    bool gone = false;
    for (int i = 0; i < 60 && !gone; ++i) {
        run->WaitForLog("\x01", 250);
        gone = GrabStableScreen().copy(info) != page.copy(info);
    }
    EXPECT_TRUE(gone) << "the stand's page is still shown";
}

// Draws the work line in the drawing layer with the edit strip: east-west through the walk's end.
// The selection bar's "Töö ala" makes it the work area, with 20 m typed as its alarm distance.
void FieldDayTest::MarkWorkArea()
{
    ClickAt(Button(kEdit));
    strip = WindowGeometry("^Muutmise vahendid$");
    ASSERT_FALSE(strip.isEmpty());
    const QPoint west = Pixel(kWalkX - 100, kWalkY), east = Pixel(kWalkX + 100, kWalkY);
    ASSERT_TRUE(map.contains(west) && map.contains(east));
    ClickAt(StripButton(strip, 1, 4));  // "Lisa joon"
    ClickAt(west);
    ClickAt(Pixel(kWalkX, kWalkY));
    DoubleClick(east);
    const QRect bar = WindowGeometry("kihilt +User-Draw$", 10);
    ASSERT_FALSE(bar.isEmpty()) << "the new line is not selected";
    SavePicture(GrabStableScreen(), "day-07-work-line.png");
    const int rings = Sounds();
    ClickAt(BarButton(bar, 5));  // "Töö ala"
    const QRect input = WindowGeometry("^Töö tsoon$");
    ASSERT_FALSE(input.isEmpty());
    Keys(input, {"ctrl+a"});
    Type(input, "20");
    SavePicture(GrabStableScreen(), "day-08-work-distance.png");
    Keys(input, {"Return"});
    ASSERT_TRUE(WaitForMore("Play sound ", rings, 5000));
    const QImage zone = GrabStableScreen();
    SavePicture(zone, "day-09-work-area.png");

    // The stored work line lies where it was drawn.
    OGRGeometryH line = nullptr;
    QByteArray wkt = run->ReadSetting("alarmWkt").toString().toUtf8();
    char* text = wkt.data();
    ASSERT_EQ(OGR_G_CreateFromWkt(&text, nullptr, &line), OGRERR_NONE) << wkt.constData();
    OGREnvelope box;
    OGR_G_GetEnvelope(line, &box);
    OGR_G_DestroyGeometry(line);
    EXPECT_NEAR(box.MinX, kWalkX - 100, 2);
    EXPECT_NEAR(box.MaxX, kWalkX + 100, 2);
    EXPECT_NEAR(box.MinY, kWalkY, 2);
    EXPECT_NEAR(box.MaxY, kWalkY, 2);
    // The zone's red hatch covers the 20 m south of the line, and nothing beyond 25 m.
    const QRect inside(Pixel(kWalkX - 80, kWalkY - 4), Pixel(kWalkX + 80, kWalkY - 17));
    const QRect beyond(Pixel(kWalkX - 80, kWalkY - 26), Pixel(kWalkX + 80, kWalkY - 40));
    EXPECT_GT(CountColour(zone, inside, 255, 0, 0, 40), 100);
    EXPECT_EQ(CountColour(zone, beyond, 255, 0, 0, 40), 0);
}

// An area drawn in the drawing layer, then one of its corners dragged with "Muuda tippe".
void FieldDayTest::DrawAndEditArea()
{
    const double x = kWalkX - 330, y = kWalkY + 40;
    const QPointF corners[] = {{x, y}, {x + 100, y}, {x + 100, y + 100}, {x, y + 100}};
    const QPointF moved(x + 140, y + 140);
    for (QPointF c : corners)
        ASSERT_TRUE(map.contains(Pixel(c)));
    ClickAt(StripButton(strip, 1, 5));  // "Lisa ala"
    for (int i = 0; i < 3; ++i)
        ClickAt(Pixel(corners[i]));
    DoubleClick(Pixel(corners[3]));
    ASSERT_TRUE(Shown("kihilt +User-Draw$")) << "the area is not selected";
    const QImage drawn = GrabStableScreen();
    SavePicture(drawn, "day-10-area.png");
    ClickAt(StripButton(strip, 2, 1));  // "Muuda tippe"
    Drag(Pixel(corners[2]), Pixel(moved));
    const QImage edited = GrabStableScreen();
    SavePicture(edited, "day-11-vertex.png");
    const QRect around(Pixel(moved) - QPoint(6, 6), QSize(13, 13));
    EXPECT_NE(edited.copy(around), drawn.copy(around)) << "the corner did not move";
}

// The selected area and a picture of the view packed into a work-order archive by the strip's
// "Tööde kaart", read back with GDAL.
void FieldDayTest::MakeWorkOrder()
{
    const QString archive = root + "/data/Too.zip";
    ClickAt(StripButton(strip, 2, 7));  // "Tööde kaart"
    const QRect save = WindowGeometry("^Salvesta nimega$");
    ASSERT_FALSE(save.isEmpty());
    ASSERT_TRUE(TypeFileName(save, archive)) << "the name field was never focused";
    SavePicture(GrabStableScreen(), "day-12-work-order.png");
    Keys(save, {"Return"});
    const QRect done = WindowGeometry("^Teade$");
    ASSERT_FALSE(done.isEmpty());
    SavePicture(GrabStableScreen(), "day-13-work-order-done.png");
    Keys(done, {"Return"});
    ASSERT_TRUE(QFileInfo::exists(archive));
    EXPECT_FALSE(Shown("^Objekt on valitud kihilt", 1)) << "the selection bar stays, empty";
    const QString shp = "/vsizip/" + archive + "/Too.shp";
    GDALDatasetH ds =
        GDALOpenEx(shp.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    ASSERT_NE(ds, nullptr);
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    EXPECT_EQ(OGR_L_GetFeatureCount(layer, 1), 1);
    OGREnvelope box{};
    OGR_L_GetExtent(layer, &box, 1);
    GDALClose(ds);
    EXPECT_NEAR(box.MaxX, kWalkX - 330 + 140, 3);
    EXPECT_NEAR(box.MaxY, kWalkY + 40 + 140, 3);
    ClickAt(StripButton(strip, 1, 1));  // "Nihuta/Vali"
    ClickAt(Button(kEdit));
}

// The walk: from 60 m south of the work line into its 20 m zone; the track grows, the alarm is
// silent outside the zone and rings inside it.
void FieldDayTest::Walk()
{
    const Grid grid;
    const Geo base = grid.ToGeo(kWalkX, kWalkY);
    auto north = [&](double metres) { return Geo{base.lat + metres / 111300.0, base.lon}; };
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
    const QImage walked = CheckStep("day-14-gps-walk.png", 1);
    walkStart = grid.ToGrid(north(-60));
    walkEnd = grid.ToGrid(north(-5));
    EXPECT_TRUE(LineShown(walked, walkStart, walkEnd));
}

// The track layer's line colour changed to magenta in the layer manager's style panel, and the map
// saved with the manager's "Salvesta".
void FieldDayTest::ChangeTrackStyle()
{
    ClickAt(Button(kLayers));
    QRect panel = WindowGeometry("^Kihtide haldus$");
    ASSERT_FALSE(panel.isEmpty());
    ClickAt(QPoint(panel.left() + panel.width() * 3 / 4, panel.bottom() - 30));  // "Kihid"
    panel = WindowGeometry("^Kihtide haldus$");
    ClickAt(panel.topLeft() + QPoint(198, 299));  // the track's row, the last one
    ClickAt(panel.topLeft() + QPoint(59, 313));   // "Stiil"
    const QRect style = WindowGeometry("^Kihi stiil : GPS-Track$");
    ASSERT_FALSE(style.isEmpty());
    ClickAt(At(style, 100 / 260.0, 32 / 220.0));  // "Joon"
    const QRect line = WindowGeometry("^Joone stiil$");
    ASSERT_FALSE(line.isEmpty());
    ClickAt(At(line, 153 / 192.0, 25 / 146.0));  // the colour
    const QRect chooser = WindowGeometry("^Vali värv$");
    ASSERT_FALSE(chooser.isEmpty());
    ClickAt(chooser.bottomRight() - QPoint(110, 59));  // "HTML:"
    Keys(chooser, {"ctrl+a"});
    Type(chooser, "#ff00ff");
    SavePicture(GrabStableScreen(), "day-16-colour.png");
    Keys(chooser, {"Return"});
    SavePicture(GrabStableScreen(), "day-17-line-style.png");
    Keys(line, {"Return"});                        // "OK"
    ClickAt(At(style, 225 / 260.0, 207 / 220.0));  // "Sulge"
    const QString document = root + "/data/day.gst";
    const QDateTime saved = QFileInfo(document).lastModified();
    ClickAt(panel.topLeft() + QPoint(59, 428));  // "Salvesta"
    for (int i = 0; i < 50 && QFileInfo(document).lastModified() == saved; ++i)
        QThread::msleep(100);
    EXPECT_NE(QFileInfo(document).lastModified(), saved) << "the map was not saved";
    ClickAt(Button(kLayers));
    const QImage screen = GrabStableScreen();
    SavePicture(screen, "day-18-style-saved.png");
    EXPECT_TRUE(MagentaLineShown(screen, walkStart, walkEnd)) << "the track is not magenta";
}

// Runs a tool of poppler and answers its output.
QString Poppler(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A 1:10000 PDF from the print panel, handed to the document viewer (the test's stand-in for
// xdg-open) and read back with poppler: one A4 page, the map 177 mm wide at the left margin with
// the sample's points where the scale puts them, and the scale written under it.
void FieldDayTest::PrintMap()
{
    ClickAt(Button(kPrint));
    const QRect panel = WindowGeometry("^Trükkimine$");
    ASSERT_FALSE(panel.isEmpty());
    ClickAt(At(panel, 51 / 228.0, 61.5 / 156.0));  // "1 : 10 000"
    SavePicture(GrabStableScreen(), "day-19-print.png");
    ClickAt(At(panel, 59 / 228.0, 141 / 156.0));  // "Trüki"
    const QString opened = root + "/opened.txt";
    ASSERT_TRUE(WaitForFile(opened, 20000)) << "no document was handed to the viewer";
    QFile list(opened);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    QString pdf = QString::fromUtf8(list.readLine()).trimmed();
    if (pdf.startsWith("file:"))
        pdf = QUrl(pdf).toLocalFile();
    ASSERT_TRUE(pdf.endsWith(".pdf") && QFileInfo::exists(pdf)) << pdf.toStdString();
    EXPECT_TRUE(pdf.startsWith(root + "/tmp/Tarnavel-print-")) << pdf.toStdString();
    const QString info = Poppler("pdfinfo", {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages: +1\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains("(A4)")) << info.toStdString();
    EXPECT_TRUE(Poppler("pdftotext", {pdf, "-"}).contains("1 : 10000"));
    Poppler("pdftoppm", {"-r", "100", "-png", "-singlefile", pdf, root + "/page"});
    const QImage page = QImage(root + "/page.png").convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());
    SavePicture(page, "day-20-print-pdf.png");

    // The map image: 650 page pixels of 177 mm, 847 high, below a top margin of 12.7 mm and right
    // of a left one of 22.86 mm.
    const double dots = 100 / 25.4, left = 22.86, top = 12.7, width = 177,
                 height = 847 * 177 / 650.0;
    const int row = int((top + height / 2) * dots);
    int first = -1, last = -1;
    for (int x = 0; x < page.width(); ++x)
        if (qGray(page.pixel(x, row)) < 250) {
            first = first < 0 ? x : first;
            last = x;
        }
    EXPECT_NEAR(first / dots, left, 1);
    EXPECT_NEAR((last - first) / dots, width, 1.5);
    int inside = 0, found = 0;
    for (const MapPoint& p : SamplePoints()) {
        // 1:10000: a metre of ground is a tenth of a millimetre on paper.
        const QPointF mm(left + width / 2 + (p.x - view.cx) / 10,
                         top + height / 2 - (p.y - view.cy) / 10);
        if (mm.x() < left + 3 || mm.x() > left + width - 3 || mm.y() < top + 3 ||
            mm.y() > top + height - 3)
            continue;
        ++inside;
        found += SymbolNear(page, (mm * dots).toPoint()) ? 1 : 0;
    }
    EXPECT_GE(inside, 3);
    EXPECT_GE(found, inside - 1);
    // The scale under the map is printed dark enough to read.
    int darkest = 255;
    for (int y = int((top + height + 1) * dots); y < int((top + height + 8) * dots); ++y)
        for (int x = int(left * dots); x < int((left + 60) * dots); ++x)
            darkest = std::min(darkest, qGray(page.pixel(x, y)));
    EXPECT_LT(darkest, 80) << "the scale under the map is too light to read";
}

// Evening: the exit button closes the program, which stores its view; the track file read back
// with GDAL holds the walk's segments.
void FieldDayTest::CloseInTheEvening()
{
    ClickAt(Button(kExit));
    ASSERT_TRUE(program.process->waitForFinished(30000));
    EXPECT_EQ(program.process->exitCode(), 0);
    EXPECT_NEAR(run->ReadSetting("mapX").toDouble(), view.cx, 2);
    EXPECT_NEAR(run->ReadSetting("mapY").toDouble(), view.cy, 2);
    EXPECT_NEAR(run->ReadSetting("mapZ").toDouble(), view.width, 2);
    EXPECT_EQ(run->ReadSetting("trackDist").toInt(), 60);
    EXPECT_EQ(QDir(root + "/tmp").entryList({"Tarnavel-print-*"}, QDir::Dirs), QStringList())
        << "the print folder outlives the program";

    GDALDatasetH ds =
        GDALOpenEx(track.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(OGR_L_GetFeatureCount(GDALDatasetGetLayer(ds, 0), 1), 5);
    GDALClose(ds);
}

// The next start: the same view, with the track in its saved style.
void FieldDayTest::StartNextMorning()
{
    dayLog = run->LogSinceMark();
    run->MarkLog();
    next.process.reset(run->Start());
    ASSERT_TRUE(run->WaitForLog("Map drawn", 30000));
    QThread::msleep(2200);
    const QImage again = CheckStep("day-22-restart.png", 1);
    EXPECT_TRUE(MagentaLineShown(again, walkStart, walkEnd)) << "the saved track style is lost";
}

// Once more, closed and started again with a stored view of 9000 m about the same centre (the
// whole sample with some land around it): with the recorded track in the map, the start shows
// that view to the map unit, and the next close stores it unchanged.
void FieldDayTest::RestartKeepsTheStoredView()
{
    ClickAt(Button(kExit));
    ASSERT_TRUE(next.process->waitForFinished(30000));
    const int x = run->ReadSetting("mapX").toInt(), y = run->ReadSetting("mapY").toInt();
    run->WriteSetting("mapZ", 9000);
    for (int start = 0; start < 2; ++start) {
        dayLog += run->LogSinceMark();
        run->MarkLog();
        next.process.reset(run->Start());
        ASSERT_TRUE(run->WaitForLog("Map drawn", 30000));
        QThread::msleep(2200);
        if (start == 1)
            break;
        SavePicture(GrabStableScreen(), "day-22b-restart-9000.png");
        ClickAt(Button(kExit));
        ASSERT_TRUE(next.process->waitForFinished(30000));
        EXPECT_EQ(run->ReadSetting("mapX").toInt(), x);
        EXPECT_EQ(run->ReadSetting("mapY").toInt(), y);
        EXPECT_EQ(run->ReadSetting("mapZ").toInt(), 9000) << "the stored view was not restored";
    }
}

// The next morning the work-order archive is opened again with "Ava töö": its files unpacked
// beside it, its area shown with the view on it.
void FieldDayTest::OpenWorkOrder()
{
    const int unpacked = int(run->LogSinceMark().count("Unzip OK"));
    ClickAt(Button(kOpenWork));
    const QRect open = WindowGeometry("^Ava$");
    ASSERT_FALSE(open.isEmpty());
    ASSERT_TRUE(TypeFileName(open, root + "/data/Too.zip")) << "the name field was never focused";
    Keys(open, {"Return"});
    ASSERT_TRUE(WaitForMore("Unzip OK", unpacked, 10000)) << run->LogSinceMark().toStdString();
    const QImage screen = GrabStableScreen();
    SavePicture(screen, "day-23-work-opened.png");
    for (const char* file : {"Too.shp", "Too.dbf", "Too.jpg", "Too.jpgw"})
        EXPECT_TRUE(QFileInfo::exists(root + "/data/Too/" + file)) << file;
    // The view holds the order's area: its outline (50, 50, 255) shows in the map.
    EXPECT_GT(CountColour(screen, map, 50, 50, 255, 30), 200);
}

// The exit button again: a clean end, so that the sanitizer build checks this run for leaks.
// Neither run logged an error. The print folder a killed run left goes at this end.
void FieldDayTest::EndTheDay()
{
    const DeadAndLiveProcess killed;
    const QString left = root + "/tmp/Tarnavel-print-" +
                         QString::fromStdString(ProcessTagOf(killed.dead, killed.deadStart)) +
                         "-Ab12Cd";
    ASSERT_TRUE(QDir().mkpath(left));
    ASSERT_TRUE(QFile::copy(root + "/page.png", left + "/1-mapPrint.png"));
    ClickAt(Button(kExit));
    ASSERT_TRUE(next.process->waitForFinished(30000));
    EXPECT_EQ(next.process->exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(left)) << "a killed run's print folder stays";
    EXPECT_EQ(run->SanitizerFaults().toStdString(), "");

    dayLog += run->LogSinceMark();
    EXPECT_FALSE(dayLog.contains("error", Qt::CaseInsensitive)) << dayLog.toStdString();
    // The day's length is a figure to read, not a check: under a loaded machine it stretches.
    const double seconds = day.elapsed() / 1000.0;
    RecordProperty("day_seconds", std::to_string(seconds));
    std::printf("the field day took %.1f s\n", seconds);
    server->Stop();
}

}  // namespace
