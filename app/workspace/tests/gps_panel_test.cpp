// The GPS panel and its tick over the real map control, map model and drivers, on the sample
// map (L-EST97): the position layer, the track with its time stamps, the distance counter (up
// to its largest value), the jump rule, the work-area alarm, the autocentre, the panel reading a
// pseudo-terminal with a monitor that can be read, and the track the sample's own track layer
// records from the first fixes.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <memory>
#include <thread>
#include <tuple>

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include "testing/GdalFeatures.h"
#include "FieldList.h"
#include "Units.h"
#include "map_fixture.h"
#include "support/FileReplacement.h"
#include "support/ProcessIdentity.h"
#include "testing/ChildRun.h"
#include "testing/DeadAndLiveProcess.h"
#include "testing/Nmea.h"
#include "testing/SmallDisk.h"
#include "platform/msgbox.h"
#include "shell/FileRefusal.h"
#include "shell/WindowText.h"
#include "workspace/gps/Coords.h"
#include "workspace/panels/DialogGps.h"
#include "workspace/gps/GpsTrack.h"
#include "workspace/gps/TrackFiles.h"
#include "workspace/map/MapHost.h"
#include "workspace/map/LayerNames.h"

namespace {

// The sample map's centre.
constexpr double kBaseX = 678100, kBaseY = 6457500;

class GpsTickTest : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        CAppData& s = TheAppData();
        CStrW map = s.programFolder;
        map.AppendText(u"Maps/default.gst");
        dialog->OpenMapFile(map);
        dialog->GetHost()->SetLayerEditable(CStrW(USER_DRAW_LAYER));
        // The track in memory: the sample's own track file stays as the build made it.
        layers->RemoveLayerByName(GPS_TRACK_LAYER);
        const int index = layers->AddTempLayer(GPS_TRACK_LAYER, 1, nullptr);
        track = layers->GetLayer(index);
        ASSERT_NE(track, nullptr);
        track->CreateField("ID", 4, 256, 0);
        s.gpsSamm = 2;
        s.gpsAutocenter = 0;
        s.trackDist = 0;
        control->SetView(1000, kBaseX, kBaseY);
        baseLon = kBaseX;
        baseLat = kBaseY;
        Lest97ToGeo(baseLon, baseLat);
        const double away = GeodesicDistance(baseLat, baseLon, baseLat + 0.001, baseLon);
        degreesPerMetre = 0.001 / away;
        sounds.clear();
    }
    // A valid fix metres north of the sample's centre.
    GpsFix FixNorth(double metres) const
    {
        GpsFix fix{};
        fix.valid = true;
        fix.latitude = baseLat + metres * degreesPerMetre;
        fix.longitude = baseLon;
        fix.x = fix.longitude;
        fix.y = fix.latitude;
        ConvertCoords(fix.x, fix.y, "WGS84", "EST97");
        return fix;
    }
    GpsFixResult Tick(double metresNorth)
    {
        return ProcessGpsFix(dialog->GetHost(), FixNorth(metresNorth), dialog->GetWorkAreaZone(),
                             state);
    }
    // The track's segments: their vertices and "ID" values, copied while the layer reads them.
    struct Segment {
        std::vector<CGeoPoint> points;
        std::string id;
    };
    std::vector<Segment> Segments()
    {
        std::vector<Segment> list;
        for (CFeature* f = track->GetFirstFeature(); f; f = track->GetNextFeature()) {
            Segment segment;
            segment.points.assign(f->points, f->points + f->pointCount);
            FieldList* fields = track->GetAttributes(f);
            if (fields && fields->GetValue("ID"))
                segment.id = fields->GetValue("ID");
            list.push_back(segment);
        }
        return list;
    }
    CFeature* Location() { return layers->GetLayerByName(GPS_LOCATION_LAYER)->GetFirstFeature(); }

    CGisLayer* track = nullptr;
    GpsTrackState state;
    double baseLon = 0, baseLat = 0, degreesPerMetre = 0;
};

TEST_F(GpsTickTest, FirstFixSeedsThenStepsBelowTheTrackStepAddNothingAndALongerOneASegment)
{
    CAppData& s = TheAppData();
    struct Step {
        double north;  // metres from the centre
        GpsFixResult result;
        size_t segments;  // on the track afterwards
        int trackDist;
        double trackPoint;  // metres north of the last track point
    };
    const Step steps[] = {
        {0, GpsFixResult::Seeded, 0, 0, 0},
        {1.5, GpsFixResult::Moved, 0, 0, 0},  // 1.5 m from the track point: below gpsSamm 2
        {3, GpsFixResult::Moved, 1, 3, 3},    // 3 m from the track point: one segment of 3 m
        {4.5, GpsFixResult::Moved, 1, 3, 3},
        {153, GpsFixResult::Jumped, 1, 3, 153},  // 150 m: the track starts again, no segment
        {155, GpsFixResult::Moved, 2, 5, 155},   // measured from the new start
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.north);
        EXPECT_EQ(Tick(step.north), step.result);
        EXPECT_EQ(Segments().size(), step.segments);
        EXPECT_EQ(s.trackDist, step.trackDist);
        // The position is the stored point of the position layer (GPS_LOCATION_LAYER), in the map's
        // grid.
        CFeature* location = Location();
        ASSERT_NE(location, nullptr);
        EXPECT_EQ(state.x, location->points[0].x);
        EXPECT_EQ(state.y, location->points[0].y);
        // Where the fix lies in the grid (grid north is not true north here).
        EXPECT_NEAR(state.x, FixNorth(step.north).x, 0.05);
        EXPECT_NEAR(state.y, FixNorth(step.north).y, 0.05);
        EXPECT_NEAR(state.lastLat, FixNorth(step.trackPoint).latitude, 1e-12);
    }
    // The segments in the map's grid with their time stamps.
    const std::vector<Segment> segments = Segments();
    ASSERT_EQ(segments.size(), 2u);
    const double expected[2][2] = {{0, 3}, {153, 155}};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(segments[i].points.size(), 2u);
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(segments[i].points[k].x, FixNorth(expected[i][k]).x, 0.05);
            EXPECT_NEAR(segments[i].points[k].y, FixNorth(expected[i][k]).y, 0.05);
        }
        const std::string& id = segments[i].id;
        EXPECT_EQ(id.size(), 14u) << id;
        EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
    }
    // The track is written through the edit layer, which is the drawing layer (USER_DRAW_LAYER)
    // again afterwards.
    ASSERT_NE(control->GetEditLayer(), nullptr);
    EXPECT_STREQ(control->GetEditLayer()->GetLayerName(), USER_DRAW_LAYER);
}

TEST_F(GpsTickTest, UnusableFixesLeaveTheMapAlone)
{
    GpsFix invalid = FixNorth(0);
    invalid.valid = false;
    GpsFix south = FixNorth(0);
    south.latitude = 34.9;
    GpsFix west = FixNorth(0);
    west.longitude = 4.9;
    for (const GpsFix& fix : {invalid, south, west}) {
        EXPECT_EQ(ProcessGpsFix(dialog->GetHost(), fix, nullptr, state), GpsFixResult::Ignored);
        EXPECT_EQ(Location(), nullptr);
        EXPECT_EQ(state.lastLat, 0);
    }
    // Without the location layer nothing is stored either.
    layers->RemoveLayerByName(GPS_LOCATION_LAYER);
    EXPECT_EQ(Tick(0), GpsFixResult::NoLocationLayer);
    EXPECT_EQ(state.lastLat, 0);
}

TEST_F(GpsTickTest, MissingTrackLayerStillCountsTheDistance)
{
    layers->RemoveLayerByName(GPS_TRACK_LAYER);
    Tick(0);
    EXPECT_EQ(Tick(10), GpsFixResult::Moved);
    EXPECT_EQ(TheAppData().trackDist, 10);
}

TEST_F(GpsTickTest, TheDistanceCounterHoldsAtItsLargestValue)
{
    CAppData& s = TheAppData();
    s.trackDist = INT_MAX - 1;
    Tick(0);
    struct Step {
        double north;
        size_t segments;
    };
    for (const Step step : {Step{3, 1}, Step{6, 2}}) {
        EXPECT_EQ(Tick(step.north), GpsFixResult::Moved);
        EXPECT_EQ(Segments().size(), step.segments);  // the track still grows
        EXPECT_EQ(s.trackDist, INT_MAX);
    }
    s.trackDist = 0;
}

TEST_F(GpsTickTest, RingsOncePerProcessedTickInsideTheWorkZoneAndNeverOutside)
{
    CAppData& s = TheAppData();
    s.alarmWkt = CStrW(u"LINESTRING (678000 6457500, 678200 6457500)");
    s.alarmBuffer = 5;
    dialog->RebuildWorkArea();
    ASSERT_NE(dialog->GetWorkAreaZone(), nullptr);
    sounds.clear();
    struct Case {
        double north;
        size_t rings;  // in all, after this tick
    };
    for (const Case c :
         {Case{0, 1}, Case{3, 2}, Case{4.5, 3}, Case{20, 3}, Case{60, 3}, Case{-4, 4}}) {
        Tick(c.north);
        EXPECT_EQ(sounds.size(), c.rings) << c.north;
    }
    for (const std::string& path : sounds)
        EXPECT_EQ(path, BinDir() + "ding.wav");
}

TEST(GpsMiddleHalf, TheEdgeIsInsideAndJustBeyondIsOutside)
{
    // A view 200 wide and 100 high centred on (100, 50): the middle half is 50..150 x 25..75.
    const double extent[4] = {0, 100, 200, 0};
    struct Case {
        double x, y;
        bool outside;
    };
    for (const Case c :
         {Case{100, 50, false}, Case{150, 50, false}, Case{50, 50, false}, Case{100, 75, false},
          Case{100, 25, false}, Case{150, 75, false}, Case{150.001, 50, true},
          Case{49.999, 50, true}, Case{100, 75.001, true}, Case{100, 24.999, true}}) {
        EXPECT_EQ(OutsideMiddleHalf(extent, 100, 50, c.x, c.y), c.outside) << c.x << ", " << c.y;
    }
}

TEST_F(GpsTickTest, AutocentreMovesTheViewOnlyWhenThePositionLeavesTheMiddleHalf)
{
    TheAppData().gpsAutocenter = 1;
    Tick(0);
    const double width = control->GetViewWidth();
    // 240 m of a 1000 m wide view from the centre: inside the middle half.
    control->SetView(width, kBaseX + 240, kBaseY);
    Tick(3);
    EXPECT_NEAR(control->GetCenter().x, kBaseX + 240, 1e-6);
    // 260 m: outside; the view keeps its width and is centred on the position.
    control->SetView(width, kBaseX + 260, kBaseY);
    Tick(6);
    EXPECT_NEAR(control->GetCenter().x, state.x, 1e-6);
    EXPECT_NEAR(control->GetCenter().y, state.y, 1e-6);
    EXPECT_NEAR(control->GetViewWidth(), width, 1e-6);
    // The map button's request: centred at the next processed tick even without autocentre.
    TheAppData().gpsAutocenter = 0;
    control->SetView(width, kBaseX - 400, kBaseY);
    state.recenter = true;
    Tick(9);
    EXPECT_NEAR(control->GetCenter().x, state.x, 1e-6);
    EXPECT_NEAR(control->GetCenter().y, state.y, 1e-6);
    EXPECT_FALSE(state.recenter);
}

// Centring on the position keeps the view's width in map units, whatever the distance unit.
TEST_F(GpsTickTest, CentringKeepsTheViewWidthWhateverTheDistanceUnit)
{
    const struct {
        const char* name;
        int unit;
    } units[] = {{"metres", UNIT_METRE}, {"kilometres", UNIT_KILOMETRE}, {"miles", UNIT_MILE}};
    Tick(0);
    for (const auto& u : units) {
        control->SetDistanceUnit(u.unit);
        control->SetView(1000, kBaseX - 400, kBaseY);
        state.recenter = true;
        Tick(3 * (&u - units + 1));
        EXPECT_NEAR(control->GetCenter().x, state.x, 1e-6) << u.name;
        EXPECT_NEAR(control->GetCenter().y, state.y, 1e-6) << u.name;
        EXPECT_NEAR(control->GetExtentWidth(), 1000, 1e-6) << u.name;
    }
    control->SetDistanceUnit(UNIT_METRE);
}

// A pseudo-terminal pair: the session reads the far end as its port, the test writes into the
// near end as a receiver would.
class Pty {
public:
    Pty()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            name = ptsname(master);
    }
    ~Pty()
    {
        if (master >= 0)
            ::close(master);
    }
    void Write(const std::string& text)
    {
        EXPECT_EQ(::write(master, text.data(), text.size()), ssize_t(text.size()));
    }
    std::string name;
    int master = -1;
};

// A GGA sentence with fix quality 1 at the position (degrees).
std::string Gga(double lat, double lon)
{
    char body[160];
    const double latMin = (lat - std::floor(lat)) * 60, lonMin = (lon - std::floor(lon)) * 60;
    std::snprintf(body, sizeof body,
                  "GPGGA,101530.00,%02d%09.6f,N,%03d%09.6f,E,1,08,1.0,45.0,M,20.0,M,,", int(lat),
                  latMin, int(lon), lonMin);
    return Nmea(body);
}

// The map dialog's GPS session reading a pseudo-terminal; no panel is made.
class GpsSessionTest : public GpsTickTest {
protected:
    void SetUp() override
    {
        GpsTickTest::SetUp();
        session = &dialog->GetGps();
        ASSERT_FALSE(pty.name.empty());
        TheAppData().GpsComPort = CStrW(pty.name.c_str());
        TheAppData().GpsComBaud = CStrW(u"9600");
    }
    void TearDown() override
    {
        session->Stop();
        GpsTickTest::TearDown();
    }
    // Waits until the bytes written have reached the far end.
    static void Settle() { usleep(20000); }
    // Ticks the session until one tick has read what was written: the pseudo-terminal hands
    // the bytes on a moment later, and ticks that read nothing count for nothing. A notice the
    // tick leaves to show after it is shown then.
    static void TickUntilRead(GpsSession& gps)
    {
        const int before = gps.GetTickCounter();
        for (int wait = 0; wait < 200 && gps.GetTickCounter() == before; ++wait) {
            Settle();
            gps.OnTimer(GPS_TIMER_ID);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        }
        ASSERT_NE(gps.GetTickCounter(), before) << "no tick read the fix written";
    }
    // Two reading ticks of the session with the fix: the second hands it to the map.
    void Feed(GpsSession& gps, double metresNorth)
    {
        for (int tick = 0; tick < 2; ++tick) {
            pty.Write(Gga(FixNorth(metresNorth).latitude, baseLon));
            TickUntilRead(gps);
        }
    }
    void Feed(double metresNorth) { Feed(*session, metresNorth); }
    // A recording of three fixes 5 m apart, two segments: started, fed and stopped.
    void RecordTwoSegments()
    {
        ASSERT_EQ(session->Start(), GpsStartResult::Started);
        for (const double north : {0.0, 5.0, 10.0})
            Feed(north);
        session->Stop();
    }
    Pty pty;
    GpsSession* session = nullptr;
};

// The session with its panel made (hidden).
class GpsPanelTest : public GpsSessionTest {
protected:
    void SetUp() override
    {
        GpsSessionTest::SetUp();
        dialog->ShowGpsPanel(true);  // made on first show
        dialog->ShowGpsPanel(false);
        gps = static_cast<CDialogGps*>(dialog->GetPanel(MapPanel::Gps));
        ASSERT_NE(gps, nullptr);
    }
    CDialogGps* gps = nullptr;  // the panel that shows the session
};

TEST_F(GpsSessionTest, StartAndStopStepByStep)
{
    enum class Do { Start, Stop };
    struct Step {
        Do action;
        const char* port;  // null: the pseudo-terminal
        GpsStartResult result;
        bool running;
        size_t boxes;  // error boxes in all, after this step
    };
    const Step steps[] = {
        {Do::Start, nullptr, GpsStartResult::Started, true, 0},
        {Do::Start, nullptr, GpsStartResult::AlreadyRunning, true, 0},
        {Do::Stop, nullptr, GpsStartResult::Started, false, 0},
        {Do::Start, "/nonexistent/ttyGPS", GpsStartResult::PortFailed, false, 1},
        {Do::Start, nullptr, GpsStartResult::Started, true, 1},
    };
    BoxRecorder boxes(IDOK);
    for (const Step& step : steps) {
        SCOPED_TRACE(static_cast<int>(&step - steps));
        TheAppData().GpsComPort = CStrW(step.port ? step.port : pty.name.c_str());
        if (step.action == Do::Start)
            EXPECT_EQ(session->Start(), step.result);
        else
            session->Stop();
        EXPECT_EQ(session->IsRunning(), step.running);
        EXPECT_EQ(session->IsTimerActive(), step.running);
        EXPECT_EQ(boxes.boxes.size(), step.boxes);
        EXPECT_FALSE(session->UsesLocationService());
    }
    // The tool panel's centring button shows the running GPS: after a change of the setting
    // behind the dialog's back is noticed, and after a stop at once.
    TheAppData().gpsAutocenter = 1;
    dialog->ToolState().Notice();
    EXPECT_TRUE(checked[IDC_TB_GPS_CENTER]);
    session->Stop();
    EXPECT_FALSE(checked[IDC_TB_GPS_CENTER]);
}

TEST_F(GpsSessionTest, TheMapStartsTheGpsWithoutMakingItsPanel)
{
    EXPECT_EQ(dialog->GetPanel(MapPanel::Gps), nullptr);
    // A map dialog started with automatic start runs the GPS; the fixes reach its map.
    TheAppData().gpsAutostart = 1;
    RecordingMapDialog other;
    other.resize(800, 600);
    other.show();
    const bool made = other.CreateMap();
    TheAppData().gpsAutostart = 0;  // also when the map was not made
    ASSERT_TRUE(made);
    EXPECT_EQ(other.GetPanel(MapPanel::Gps), nullptr);
    ASSERT_TRUE(other.GetGps().IsRunning());
    EXPECT_FALSE(session->IsRunning());
    Feed(other.GetGps(), 0);
    EXPECT_EQ(other.GetGps().GetLastResult(), GpsFixResult::Seeded);
    CGisLayer* location = other.GetMapControl()->GetLayers()->GetLayerByName(GPS_LOCATION_LAYER);
    ASSERT_NE(location, nullptr);
    EXPECT_NE(location->GetFirstFeature(), nullptr);
    EXPECT_EQ(Location(), nullptr);  // not this dialog's map
}

TEST_F(GpsSessionTest, APanelMadeWhileTheGpsRunsShowsItsFixAndTheTrackGoesOn)
{
    ASSERT_EQ(session->Start(), GpsStartResult::Started);
    Feed(0);
    ASSERT_EQ(session->GetLastResult(), GpsFixResult::Seeded);
    dialog->ShowGpsPanel(true);
    auto* panel = static_cast<CDialogGps*>(dialog->GetPanel(MapPanel::Gps));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(GetWindowStr(FindControlWidget(panel, IDC_GPS_VALID)).Utf8(), "Jah");
    EXPECT_EQ(GetWindowStr(FindControlWidget(panel, IDC_GPS_SATELLITES)).Utf8(), "8");
    EXPECT_NE(session->GetTrack().lastLat, 0);
    Feed(5);
    EXPECT_EQ(session->GetLastResult(), GpsFixResult::Moved);
    EXPECT_EQ(Segments().size(), 1u);
    // The panel's map button asks the session to centre the map at the next processed tick.
    control->SetView(control->GetViewWidth(), kBaseX - 400, kBaseY);
    panel->GetDlgItem<QPushButton>(IDC_GPS_MAP)->click();
    EXPECT_TRUE(session->GetTrack().recenter);
    Feed(7);
    EXPECT_NEAR(control->GetCenter().x, session->GetTrack().x, 1e-6);
    EXPECT_NEAR(control->GetCenter().y, session->GetTrack().y, 1e-6);
    EXPECT_FALSE(session->GetTrack().recenter);
    // The panel closed: the GPS goes on.
    panel->GetDlgItem<QPushButton>(IDCANCEL)->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(session->IsRunning());
}

TEST_F(GpsPanelTest, TicksThatReadNothingDoNotCountAndEverySecondReadingTickMovesThePosition)
{
    session->Start();
    ASSERT_TRUE(session->IsRunning());
    EXPECT_TRUE(session->IsTimerActive());
    gps->ShowPanel(SW_SHOW);
    session->OnTimer(GPS_TIMER_ID);  // nothing to read
    EXPECT_EQ(session->GetTickCounter(), 0);
    pty.Write(Gga(baseLat, baseLon));
    Settle();
    session->OnTimer(GPS_TIMER_ID);
    EXPECT_EQ(session->GetTickCounter(), 1);
    EXPECT_TRUE(session->GetFix().valid);
    EXPECT_EQ(Location(), nullptr);  // the map waits for the second tick
    session->OnTimer(GPS_TIMER_ID);  // nothing again: still one
    EXPECT_EQ(session->GetTickCounter(), 1);
    pty.Write(Gga(baseLat, baseLon));
    Settle();
    session->OnTimer(GPS_TIMER_ID);
    EXPECT_EQ(session->GetTickCounter(), 0);
    EXPECT_EQ(session->GetLastResult(), GpsFixResult::Seeded);
    ASSERT_NE(Location(), nullptr);
    EXPECT_NEAR(Location()->points[0].x, kBaseX, 0.5);
    EXPECT_NEAR(Location()->points[0].y, kBaseY, 0.5);
    // The fields show the fix with decimal commas, the monitor the raw input.
    EXPECT_EQ(GetWindowStr(FindControlWidget(gps, 1054)).Utf8(), "8");
    EXPECT_EQ(GetWindowStr(FindControlWidget(gps, 1051)).Utf8(), "45");
    EXPECT_EQ(GetWindowStr(FindControlWidget(gps, 1049)).Utf8(), "10:15:30");
    EXPECT_EQ(GetWindowStr(FindControlWidget(gps, 1056)).Utf8(), "Jah");
    const std::string lat = GetWindowStr(FindControlWidget(gps, 1046)).Utf8();
    EXPECT_NE(lat.find(','), std::string::npos) << lat;
    EXPECT_EQ(GetWindowStr(FindControlWidget(gps, 1055)).Utf8().rfind("$GPGGA", 0), 0u);
    if (const char* dir = std::getenv("TV_WINDOW_PICTURES")) {
        QDir().mkpath(dir);
        gps->SetColorScheme(COLOR_SCHEME_LIGHT);  // the program's scheme
        gps->grab().save(QString::fromLocal8Bit(dir) + "/gps-panel.png");
    }

    session->Stop();
    EXPECT_FALSE(session->IsRunning());
    EXPECT_FALSE(session->IsTimerActive());
    EXPECT_EQ(GetWindowStr(FindControlWidget(gps, 1054)).Utf8(), "8");  // the fields stay
}

TEST_F(GpsPanelTest, ATickTakesInAllThatWaitsSoThePositionIsTheLatest)
{
    // Ticks came late (a busy machine): 3 KB of sentences wait in the port, the newest position
    // last. The second tick's map position is that newest one, not one from the queue.
    session->Start();
    const double newLat = baseLat + 100 * degreesPerMetre;
    std::string queued;
    while (queued.size() < 3000)
        queued += Gga(baseLat, baseLon);
    pty.Write(queued + Gga(newLat, baseLon));
    Settle();
    session->OnTimer(GPS_TIMER_ID);
    pty.Write(Gga(newLat, baseLon));
    Settle();
    session->OnTimer(GPS_TIMER_ID);
    EXPECT_EQ(session->GetTickCounter(), 0);
    ASSERT_NE(Location(), nullptr);
    EXPECT_NEAR(Location()->points[0].y, kBaseY + 100, 2);
    // The monitor shows the latest input.
    const std::string monitor = GetWindowStr(FindControlWidget(gps, 1055)).Utf8();
    EXPECT_LE(monitor.size(), 1020u);
}

// The contrast ratio of two colours as the web's accessibility guidelines define it (1 to 21).
double Contrast(const QColor& a, const QColor& b)
{
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(GpsPanelTest, TheMonitorReadsAsDarkTextOnItsLightFieldInEveryScheme)
{
    session->Start();
    gps->ShowPanel(SW_SHOW);
    pty.Write(Gga(baseLat, baseLon));
    Settle();
    session->OnTimer(GPS_TIMER_ID);
    auto* monitor = gps->GetDlgItem<QPlainTextEdit>(1055);
    ASSERT_NE(monitor, nullptr);
    ASSERT_FALSE(monitor->toPlainText().isEmpty());
    for (int scheme : {COLOR_SCHEME_LIGHT, COLOR_SCHEME_DARK, COLOR_SCHEME_BLUE}) {
        SCOPED_TRACE(scheme);
        gps->SetColorScheme(scheme);
        const QPalette p = monitor->palette();
        EXPECT_GE(Contrast(p.color(QPalette::Active, QPalette::Text),
                           p.color(QPalette::Active, QPalette::Base)),
                  7.0);
        EXPECT_LT(p.color(QPalette::Active, QPalette::Text).lightness(), 80);
    }
    // In the picture: the text's darkest pixels are dark.
    gps->SetColorScheme(COLOR_SCHEME_LIGHT);
    const QImage picture = monitor->viewport()->grab().toImage();
    int darkest = 255;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            darkest = std::min(darkest, qGray(picture.pixel(x, y)));
    EXPECT_LT(darkest, 80);
}

TEST_F(GpsPanelTest, APortThatCannotBeOpenedGivesTheErrorBoxAndNoTimer)
{
    BoxRecorder boxes(IDOK);
    TheAppData().GpsComPort = CStrW(u"/nonexistent/ttyGPS");
    session->Start();
    EXPECT_FALSE(session->IsRunning());
    EXPECT_FALSE(session->IsTimerActive());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Viga");
    EXPECT_EQ(boxes.boxes[0].text.rfind("COM pordi avamine ei õnnestunud!", 0), 0u);
}

TEST_F(GpsPanelTest, StartingAgainClearsThePositionAndTheTrackStartsAnew)
{
    session->Start();
    for (int i = 0; i < 2; ++i) {
        pty.Write(Gga(baseLat, baseLon));
        Settle();
        session->OnTimer(GPS_TIMER_ID);
    }
    EXPECT_NE(session->GetTrack().lastLat, 0);
    session->Start();  // running: nothing happens
    EXPECT_NE(session->GetTrack().lastLat, 0);
    session->Stop();
    session->Start();
    EXPECT_EQ(session->GetTrack().lastLat, 0);
    EXPECT_EQ(session->GetTrack().x, 0);
    EXPECT_FALSE(session->GetFix().valid);
}

}  // namespace

namespace {

TEST_F(GpsTickTest, AfterAJumpThePositionStaysInTheMapsOwnCoordinates)
{
    // A map in the web Mercator, not in the national grid the fix also carries.
    QTemporaryDir folder;
    const QString document = folder.path() + "/mercator.gst";
    QFile file(document);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QString points = QString::fromStdString(BinDir()) + "Maps/huviobjektid.shp";
    file.write(
        ("!GEOSET\n!VERSION 500\nbegin_metadata\n\"\\GEOSET\" = \"\"\n"
         "\"\\GEOSET\\PROJECTION\" = \"EPSG:3857\"\n\"\\TABLE\" = \"\"\n\"\\TABLE\\1\" = \"\"\n"
         "\"\\TABLE\\1\\FILE\" = \"" +
         points +
         "\"\n\"\\TABLE\\1\\DESCRIPTION\" = \"huviobjektid\"\n"
         "end_metadata\n")
            .toUtf8());
    file.close();
    dialog->OpenMapFile(CStrW(document.toStdU16String()));
    ASSERT_NE(layers->GetLayerByName("huviobjektid"), nullptr);
    EXPECT_EQ(Tick(0), GpsFixResult::Seeded);
    EXPECT_EQ(Tick(150), GpsFixResult::Jumped);
    CFeature* location = Location();
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(state.x, location->points[0].x);
    EXPECT_EQ(state.y, location->points[0].y);
    // The Mercator position, far from the grid's numbers for the same place.
    EXPECT_GT(std::fabs(state.y - FixNorth(150).y), 1e5);
    EXPECT_NEAR(state.x, baseLon * 6378137.0 * M_PI / 180, 1.0);
}

}  // namespace

namespace {

// The bundled sample as the program opens it (a copy, so that the build's track file stays
// empty), with the GPS reading a pseudo-terminal.
class GpsOnTheSampleTest : public GpsPanelTest {
protected:
    void SetUp() override
    {
        GpsPanelTest::SetUp();
        ASSERT_TRUE(copy.isValid());
        const std::filesystem::path to = copy.path().toStdString();
        for (const auto& e : std::filesystem::directory_iterator(BinDir() + "Maps"))
            if (e.is_regular_file())
                std::filesystem::copy_file(e.path(), to / e.path().filename());
        dialog->OpenMapFile(CStrW((to / "default.gst").c_str()));
        dialog->GetHost()->SetLayerEditable(CStrW(USER_DRAW_LAYER));
        track = layers->GetLayerByName(GPS_TRACK_LAYER);
    }
    QTemporaryDir copy;
};

TEST_F(GpsOnTheSampleTest, StartingTheGpsRecordsATrackFromTheFirstFixes)
{
    ASSERT_NE(track, nullptr) << "the sample has no track layer";
    EXPECT_TRUE(track->IsOverlay());
    EXPECT_EQ(track->GetFeatureCount(), 0);
    session->Start();
    ASSERT_TRUE(session->IsRunning());
    struct Step {
        double north;
        GpsFixResult result;
        int segments;
    };
    for (const Step step : {Step{0, GpsFixResult::Seeded, 0}, Step{5, GpsFixResult::Moved, 1},
                            Step{10, GpsFixResult::Moved, 2}}) {
        SCOPED_TRACE(step.north);
        Feed(step.north);
        EXPECT_EQ(session->GetLastResult(), step.result);
        EXPECT_EQ(track->GetFeatureCount(), step.segments);
    }
    EXPECT_EQ(TheAppData().trackDist, 10);
    ASSERT_NE(control->GetEditLayer(), nullptr);
    EXPECT_STREQ(control->GetEditLayer()->GetLayerName(), USER_DRAW_LAYER);
    session->Stop();
    // The segments are in the track file beside the document, with their time stamps.
    const std::string file = copy.path().toStdString() + "/GPS-Track.shp";
    int segments = 0;
    ASSERT_TRUE(ForEachFeature(file, [&](OGRFeatureH f) {
        ++segments;
        EXPECT_EQ(std::string(OGR_F_GetFieldAsString(f, 0)).size(), 14u);
        EXPECT_EQ(wkbFlatten(OGR_G_GetGeometryType(OGR_F_GetGeometryRef(f))), wkbLineString);
    }));
    EXPECT_EQ(segments, 2);
}

}  // namespace

namespace {

// The sample map copied into a folder of its own and opened; the GPS then runs four fixes. The
// operator must be told once that the track is not recorded, with the cause that applies, and
// the log say which once.
class TrackNoticeTest : public GpsPanelTest {
protected:
    std::filesystem::path CopySample(bool withTrack)
    {
        const std::filesystem::path to = copy.path().toStdString();
        for (const auto& e : std::filesystem::directory_iterator(BinDir() + "Maps"))
            if (e.is_regular_file() && (withTrack || e.path().stem() != "GPS-Track"))
                std::filesystem::copy_file(e.path(), to / e.path().filename());
        return to;
    }
    void Open(const std::filesystem::path& to)
    {
        dialog->OpenMapFile(CStrW((to / "default.gst").c_str()));
        dialog->GetHost()->SetLayerEditable(CStrW(USER_DRAW_LAYER));
    }
    // Runs four fixes: the notice boxText once and the log line once, or, with boxText empty,
    // no notice and no log line of a track not recorded.
    void Run(const std::string& boxText, const std::string& logLine)
    {
        LogFolder log;
        BoxRecorder boxes(IDOK);
        ASSERT_EQ(session->Start(), GpsStartResult::Started);
        for (const double north : {0.0, 5.0, 10.0, 15.0})
            Feed(north);
        EXPECT_EQ(session->GetLastResult(), GpsFixResult::Moved);
        EXPECT_NE(Location(), nullptr);
        const std::string text = log.Text();
        if (boxText.empty()) {
            EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
            EXPECT_EQ(text.find("GPS track not recorded"), std::string::npos) << text;
            EXPECT_EQ(text.find("could not be opened"), std::string::npos) << text;
        } else {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].title, "Hoiatus");
            EXPECT_EQ(boxes.boxes[0].text, boxText);
            EXPECT_NE(text.find(logLine), std::string::npos) << text;
            EXPECT_EQ(text.find("GPS track not recorded", text.find(logLine) + 1),
                      std::string::npos)
                << text;
        }
        EXPECT_TRUE(session->IsRunning());
        session->Stop();
    }
    // Saves the opened document without its track layer (the track's files stay beside it).
    void SaveWithoutTrack(const std::filesystem::path& to)
    {
        Open(to);
        ASSERT_TRUE(layers->RemoveLayerByName(GPS_TRACK_LAYER));
        ASSERT_TRUE(dialog->GetHost()->SaveDocument());
    }
    // Saves the opened document with its track layer on a copy of the track's files named
    // stem, then removes that copy: the document names a track layer whose file is missing.
    void SaveWithTrackOnMissingFile(const std::filesystem::path& to, const std::string& stem)
    {
        for (const char* ending : {".shp", ".shx", ".dbf", ".prj"})
            std::filesystem::copy_file(to / (std::string("GPS-Track") + ending),
                                       to / (stem + ending));
        Open(to);
        const int index = layers->IndexOfLayer(layers->GetLayerByName(GPS_TRACK_LAYER));
        ASSERT_TRUE(layers->RemoveLayerByName(GPS_TRACK_LAYER));
        ASSERT_GE(layers->AddLayer(GPS_TRACK_LAYER, (to / (stem + ".shp")).c_str(), index, nullptr),
                  0);
        ASSERT_TRUE(dialog->GetHost()->SaveDocument());
        for (const char* ending : {".shp", ".shx", ".dbf", ".prj"})
            ASSERT_TRUE(std::filesystem::remove(to / (stem + ending)));
    }
    QTemporaryDir copy;
};

// Replaces the shapefile by an empty shapefile of the geometry type in L-EST97 with these fields
// (name, type, width, precision).
void MakeEmptyTrack(const std::string& file, OGRwkbGeometryType geometry,
                    const std::vector<std::tuple<const char*, OGRFieldType, int, int>>& fields)
{
    GDALDriverH driver = GDALGetDriverByName("ESRI Shapefile");
    GDALDeleteDataset(driver, file.c_str());
    GDALDatasetH ds = GDALCreate(driver, file.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(ds, nullptr);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 3301);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "GPS-Track", srs, geometry, nullptr);
    OSRDestroySpatialReference(srs);
    for (const auto& [name, type, width, precision] : fields) {
        OGRFieldDefnH f = OGR_Fld_Create(name, type);
        OGR_Fld_SetWidth(f, width);
        OGR_Fld_SetPrecision(f, precision);
        EXPECT_EQ(OGR_L_CreateField(layer, f, 1), OGRERR_NONE);
        OGR_Fld_Destroy(f);
    }
    GDALClose(ds);
}

TEST_F(TrackNoticeTest, EachCauseOfATrackNotRecordedIsToldOnceWithItsOwnText)
{
    const std::string notOpened = "GPS rada ei salvestata: raja kihti ei õnnestunud avada.";
    const std::string notWritten = "GPS rada ei salvestata: raja lõiku ei õnnestunud kirjutada.";
    enum class Make {
        NoTrackFile,
        OtherFileMissing,
        NotAShapefile,
        PointFile,
        NoTrackLayer,
        NoTrackLayerNoRoads
    };
    struct Case {
        Make make;
        std::string box;  // empty: no notice
        std::string log;
        bool layer;  // the track layer is in the map
    };
    const Case cases[] = {
        // The document's track file is missing: the map leaves the layer out.
        {Make::NoTrackFile, notOpened,
         "GPS track not recorded: the layer GPS-Track could not be opened (file ", false},
        // A track file that cannot be read: the layer is in the list but not open.
        {Make::NotAShapefile, notOpened,
         "GPS track not recorded: the layer GPS-Track could not be opened (file ", true},
        // The layer is open and its file refuses the segment (a point shapefile takes no line):
        // the segment is not written.
        {Make::PointFile, notWritten,
         "GPS track not recorded: the layer GPS-Track is open but did not take the segment", true},
        // The document's track layer on a file of another name, missing: told as the first
        // (after another cause, as each cause is told once).
        {Make::OtherFileMissing, notOpened,
         "GPS track not recorded: the layer GPS-Track could not be opened (file ", false},
        // A document without a track layer records no track, and that is no fault.
        {Make::NoTrackLayer, "", "", false},
        // Nor when another of its layers did not open.
        {Make::NoTrackLayerNoRoads, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.make));
        QTemporaryDir folder;
        copy.swap(folder);
        const std::filesystem::path to = CopySample(c.make != Make::NoTrackFile);
        if (c.make == Make::NotAShapefile)
            std::ofstream(to / "GPS-Track.shp", std::ios::trunc) << "not a shapefile";
        if (c.make == Make::PointFile)
            MakeEmptyTrack((to / "GPS-Track.shp").string(), wkbPoint, {{"ID", OFTString, 20, 0}});
        if (c.make == Make::NoTrackLayer || c.make == Make::NoTrackLayerNoRoads)
            SaveWithoutTrack(to);
        if (c.make == Make::OtherFileMissing) {
            ASSERT_NO_FATAL_FAILURE(SaveWithTrackOnMissingFile(to, "rada"));
        }
        if (c.make == Make::NoTrackLayerNoRoads) {
            ASSERT_TRUE(std::filesystem::remove(to / "teedekaart.shp"));
        }
        Open(to);
        if (c.make == Make::NoTrackLayerNoRoads) {
            ASSERT_NE(dialog->GetMapControl()->GetUnopenedLayerFile(0), nullptr);
        }
        const bool unopened = c.box == notOpened;
        const std::string file = c.make == Make::OtherFileMissing ? "rada.shp" : "GPS-Track.shp";
        // A refused segment is told with the file, and its reason or where to find it.
        const std::string box = c.box == notWritten ? c.box + "\r\n" + (to / file).string() +
                                                          ": põhjus on kirjas kaardi logis"
                                                    : c.box;
        Run(box, unopened ? c.log + (to / file).string() + ")" : c.log);
        EXPECT_EQ(layers->GetLayerByName(GPS_TRACK_LAYER) != nullptr, c.layer);
        if (!c.box.empty()) {
            EXPECT_TRUE(session->GetTrack().trackFailed);
        }
    }
}

TEST_F(GpsSessionTest, DeletingTheTrackWithoutAMapLeavesTheGpsAsItWas)
{
    // No map: nothing to delete, and the running GPS is neither stopped nor started again
    // (which would close its port and forget the tick it is in).
    GpsSession alone([] { return GpsMapTarget{}; });
    ASSERT_EQ(alone.Start(), GpsStartResult::Started);
    pty.Write(Gga(FixNorth(0).latitude, baseLon));
    TickUntilRead(alone);
    ASSERT_EQ(alone.GetTickCounter(), 1);
    alone.DeleteTrack();
    EXPECT_TRUE(alone.IsRunning());
    EXPECT_EQ(alone.GetTickCounter(), 1);
    alone.Stop();
}

TEST_F(GpsOnTheSampleTest, DeletingTheTrackWhileTheGpsRunsEmptiesItsFileAndTheTrackStartsAnew)
{
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(session->Start(), GpsStartResult::Started);
    Feed(0);
    Feed(5);
    ASSERT_EQ(track->GetFeatureCount(), 1);
    const std::filesystem::path file = copy.path().toStdString() + "/GPS-Track.shp";
    session->DeleteTrack();
    EXPECT_TRUE(session->IsRunning());
    EXPECT_EQ(session->GetTrack().lastLat, 0);
    track = layers->GetLayerByName(GPS_TRACK_LAYER);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetFeatureCount(), 0);
    EXPECT_TRUE(track->IsOverlay());
    EXPECT_EQ(std::filesystem::path(track->GetFileName()), file);
    // The new track records from the next fixes.
    Feed(10);
    EXPECT_EQ(session->GetLastResult(), GpsFixResult::Seeded);
    Feed(15);
    EXPECT_EQ(track->GetFeatureCount(), 1);
    ASSERT_NE(control->GetEditLayer(), nullptr);
    EXPECT_STREQ(control->GetEditLayer()->GetLayerName(), USER_DRAW_LAYER);
}

}  // namespace

namespace {

// The fields of a shapefile's table as GDAL reads them: "name type width precision".
std::vector<std::string> TableFields(const std::string& file)
{
    std::vector<std::string> fields;
    GDALDatasetH ds = GDALOpenEx(file.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    if (!ds)
        return {"not opened"};
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(GDALDatasetGetLayer(ds, 0));
    for (int i = 0; i < OGR_FD_GetFieldCount(defn); ++i) {
        OGRFieldDefnH f = OGR_FD_GetFieldDefn(defn, i);
        fields.push_back(
            std::string(OGR_Fld_GetNameRef(f)) + " " + std::to_string(OGR_Fld_GetType(f)) + " " +
            std::to_string(OGR_Fld_GetWidth(f)) + " " + std::to_string(OGR_Fld_GetPrecision(f)));
    }
    GDALClose(ds);
    return fields;
}

}  // namespace

// "Kustuta rada" writes the new track's table with the fields of the track it replaces, as they
// were: the sample's "ID" of 20, and a table of several fields of other types and widths.
TEST_F(GpsOnTheSampleTest, DeletingTheTrackKeepsTheFieldsOfItsTable)
{
    const std::string file = copy.path().toStdString() + "/GPS-Track.shp";
    for (const bool ownTable : {false, true}) {
        SCOPED_TRACE(ownTable);
        if (ownTable) {
            ASSERT_NO_FATAL_FAILURE(MakeEmptyTrack(file, wkbLineString,
                                                   {{"ID", OFTString, 14, 0},
                                                    {"NR", OFTInteger, 6, 0},
                                                    {"PIKKUS", OFTReal, 10, 2},
                                                    {"MARKUS", OFTString, 40, 0}}));
            dialog->OpenMapFile(CStrW((copy.path().toStdString() + "/default.gst").c_str()));
        }
        const std::vector<std::string> before = TableFields(file);
        ASSERT_EQ(before.size(), ownTable ? 4u : 1u);
        if (!ownTable) {
            EXPECT_EQ(before[0], "ID 4 20 0");
        }
        session->DeleteTrack();
        EXPECT_EQ(TableFields(file), before);
        ASSERT_NE(layers->GetLayerByName(GPS_TRACK_LAYER), nullptr);
        EXPECT_EQ(layers->GetLayerByName(GPS_TRACK_LAYER)->GetFeatureCount(), 0);
    }
}

namespace {

// Appends segments far south of the centre to a line shapefile with GDAL, each with the "ID".
void AppendSegments(const std::string& file, int count, const char* id)
{
    GDALDatasetH ds =
        GDALOpenEx(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr);
    ASSERT_NE(ds, nullptr);
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    for (int i = 0; i < count; ++i) {
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetFieldString(f, 0, id);
        OGRGeometryH line = OGR_G_CreateGeometry(wkbLineString);
        OGR_G_AddPoint_2D(line, kBaseX + 3 * i, kBaseY - 500);
        OGR_G_AddPoint_2D(line, kBaseX + 3 * i + 3, kBaseY - 500);
        OGR_F_SetGeometryDirectly(f, line);
        EXPECT_EQ(OGR_L_CreateFeature(layer, f), OGRERR_NONE);
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
}

// A track set as OGR and the files' own counts see it.
struct TrackRead {
    int read = 0;     // features OGR reads, each with a line
    int entries = 0;  // index entries (.shx)
    int rows = 0;     // table rows the .dbf header counts
    struct Segment {
        double x, y;  // its first point
        std::string id;
    };
    std::vector<Segment> segments;
};

TrackRead ReadTrack(const std::string& base)
{
    TrackRead r;
    r.entries = int((std::filesystem::file_size(base + "shx") - 100) / 8);
    std::ifstream dbf(base + "dbf", std::ios::binary);
    unsigned char head[8] = {};
    dbf.read(reinterpret_cast<char*>(head), 8);
    r.rows = head[4] | head[5] << 8 | head[6] << 16 | head[7] << 24;
    ForEachFeature(base + "shp", [&](OGRFeatureH f) {
        OGRGeometryH g = OGR_F_GetGeometryRef(f);
        if (g && OGR_G_GetPointCount(g) == 2) {
            ++r.read;
            r.segments.push_back(
                {OGR_G_GetX(g, 0), OGR_G_GetY(g, 0), OGR_F_GetFieldAsString(f, 0)});
        }
    });
    return r;
}

// "Kustuta rada" killed at each rename of the track's set in turn: the folder as the kill left
// it (the renames before it done, the temporaries of a process that has ended beside them) is
// opened as the next start opens it, and the GPS records on.
class TrackKillTest : public GpsPanelTest {
protected:
    void CopyFolder(const std::filesystem::path& from, const std::filesystem::path& to,
                    const std::string& pid, const std::string& deadPid)
    {
        for (const auto& e : std::filesystem::directory_iterator(from)) {
            if (!e.is_regular_file())
                continue;
            std::string name = e.path().filename().string();
            const size_t at = name.find("." + pid + "-");
            if (at != std::string::npos)
                name.replace(at + 1, pid.size(), deadPid);
            std::filesystem::copy_file(e.path(), to / name);
        }
    }
};

TEST_F(TrackKillTest, ASetLeftMixedByAKillIsMendedOnceAtTheNextOpenAndRecordsOnWhole)
{
    const DeadAndLiveProcess processes;
    const std::string pid = OwnProcessTag(),
                      dead = ProcessTagOf(processes.dead, processes.deadStart);
    const std::string oldId = "19990101000000";
    struct Case {
        int killAt;   // the rename the kill comes before (shp, shx, dbf, prj, cpg)
        bool mended;  // the next open mends the set and says so
        int kept;     // old segments left
    };
    for (const Case c : {Case{1, false, 3}, Case{2, true, 0}, Case{3, true, 0}, Case{4, false, 0},
                         Case{5, false, 0}}) {
        SCOPED_TRACE(c.killAt);
        QTemporaryDir before, after;
        const std::filesystem::path from = before.path().toStdString();
        const std::filesystem::path to = after.path().toStdString();
        for (const auto& e : std::filesystem::directory_iterator(BinDir() + "Maps"))
            if (e.is_regular_file())
                std::filesystem::copy_file(e.path(), from / e.path().filename());
        AppendSegments((from / "GPS-Track.shp").string(), 3, oldId.c_str());
        dialog->OpenMapFile(CStrW((from / "default.gst").c_str()));
        int renames = 0;
        SetFileReplacementHook([&](const char* step, const std::string&) {
            if (std::string(step) != "rename" || ++renames != c.killAt)
                return true;
            CopyFolder(from, to, pid, dead);  // what a kill right now leaves
            return false;
        });
        {
            BoxRecorder boxes(IDOK);
            session->DeleteTrack();
        }
        SetFileReplacementHook({});
        ASSERT_GE(renames, c.killAt);

        // The next start.
        BoxRecorder boxes(IDOK);
        dialog->OpenMapFile(CStrW((to / "default.gst").c_str()));
        dialog->GetHost()->SetLayerEditable(CStrW(USER_DRAW_LAYER));
        ASSERT_EQ(boxes.boxes.size(), c.mended ? 1u : 0u);
        if (c.mended) {
            EXPECT_EQ(boxes.boxes[0].text,
                      "GPS raja failid olid pärast katkenud salvestamist omavahel vastuolus ja "
                      "parandati: rajale jäi 0 lõiku.");
        }
        for (const auto& e : std::filesystem::directory_iterator(to))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
        track = layers->GetLayerByName(GPS_TRACK_LAYER);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->GetFeatureCount(), c.kept);

        // Recording goes on: two new segments.
        ASSERT_NO_FATAL_FAILURE(RecordTwoSegments());
        EXPECT_EQ(track->GetFeatureCount(), c.kept + 2);
        EXPECT_EQ(boxes.boxes.size(), c.mended ? 1u : 0u);  // nothing told again

        const TrackRead r = ReadTrack((to / "GPS-Track.").string());
        EXPECT_EQ(r.read, c.kept + 2);
        EXPECT_EQ(r.entries, r.read);
        EXPECT_EQ(r.rows, r.read);
        // Each segment carries its own time: the old ones lie south, the new ones at the centre.
        std::set<std::pair<double, double>> starts;
        for (const TrackRead::Segment& s : r.segments) {
            EXPECT_EQ(s.id == oldId, s.y < kBaseY - 400) << s.y << " " << s.id;
            EXPECT_TRUE(starts.insert({s.x, s.y}).second) << "a segment twice: " << s.y;
        }
        layers->RemoveLayerByName(GPS_TRACK_LAYER);
    }
}

}  // namespace

// A named pipe among the track's files is not read (a read would wait for a writer for good):
// a track set GDAL made, whose table is then a pipe, is no shapefile to check or mend.
TEST(TrackFiles, APipeAmongTheTracksFilesIsNotRead)
{
    GDALAllRegister();
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString() + "/GPS-Track.";
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("ESRI Shapefile"), (base + "shp").c_str(), 0,
                                 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(ds, nullptr);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "GPS-Track", nullptr, wkbLineString, nullptr);
    OGRFieldDefnH id = OGR_Fld_Create("ID", OFTString);
    EXPECT_EQ(OGR_L_CreateField(layer, id, 1), OGRERR_NONE);
    OGR_Fld_Destroy(id);
    GDALClose(ds);
    AppendSegments(base + "shp", 2, "20240101000000");
    const TrackSetState whole = InspectTrackSet(base + "shp");
    ASSERT_TRUE(whole.shapefile && whole.agree && whole.common == 2) << "the set to start from";
    ASSERT_EQ(::unlink((base + "dbf").c_str()), 0);
    ASSERT_EQ(mkfifo((base + "dbf").c_str(), 0600), 0);
    const int result = RunInChild(10, [&] {
        const TrackSetState state = InspectTrackSet(base + "shp");
        return state.shapefile ? 1 : 0;
    });
    EXPECT_EQ(result, 0) << "-1: the look at the set waited on the pipe";
}

namespace {

// The names in the folder that begin with start.
std::set<std::string> NamesStarting(const std::filesystem::path& folder, const std::string& start)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(start, 0) == 0)
            names.insert(name);
    }
    return names;
}

}  // namespace

// "Kustuta rada" on a track named in capitals replaces that set under its own names: one set
// is left, the layer is on it, and the old index in capitals is gone.
TEST_F(GpsOnTheSampleTest, DeletingATrackNamedInCapitalsLeavesOneSetUnderItsNames)
{
    const std::filesystem::path dir = copy.path().toStdString();
    layers->RemoveLayerByName(GPS_TRACK_LAYER);
    for (const char* e : {"shp", "shx", "dbf", "prj", "cpg"}) {
        std::string upper = e;
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(ch));
        std::error_code ec;
        std::filesystem::rename(dir / (std::string("GPS-Track.") + e), dir / ("RADA." + upper), ec);
    }
    const std::string file = (dir / "RADA.SHP").string();
    AppendSegments(file, 3, "19990101000000");
    std::ofstream(dir / "RADA.QIX", std::ios::binary) << "an index of the old shapes";
    ASSERT_GE(layers->AddLayer(GPS_TRACK_LAYER, file.c_str(), 1, nullptr), 0);
    ASSERT_EQ(layers->GetLayerByName(GPS_TRACK_LAYER)->GetFeatureCount(), 3);
    BoxRecorder boxes(IDOK);
    session->DeleteTrack();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(NamesStarting(dir, "RADA."),
              (std::set<std::string>{"RADA.CPG", "RADA.DBF", "RADA.PRJ", "RADA.SHP", "RADA.SHX"}));
    track = layers->GetLayerByName(GPS_TRACK_LAYER);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(std::string(track->GetFileName()), file);
    EXPECT_EQ(track->GetFeatureCount(), 0);
}

// "Kustuta rada" killed at each rename of its set in turn (a child process that ends there),
// with the temporaries a kill inside the export and the old indexes an export keeps left by a
// process that has ended: after the next start the folder holds only the track's set.
TEST_F(GpsOnTheSampleTest, AKillAtEachRenameOfDeletingTheTrackLeavesOnlyTheTracksSet)
{
    const std::filesystem::path dir = copy.path().toStdString();
    const std::set<std::string> set{"GPS-Track.cpg", "GPS-Track.dbf", "GPS-Track.prj",
                                    "GPS-Track.shp", "GPS-Track.shx"};
    // The sample's index of the old shapes goes before the first rename.
    std::set<std::string> indexed = set;
    indexed.insert("GPS-Track.qix");
    ASSERT_EQ(NamesStarting(dir, "GPS-Track."), indexed);
    for (int killAt = 1; killAt <= 5; ++killAt) {
        SCOPED_TRACE(killAt);
        AppendSegments((dir / "GPS-Track.shp").string(), 2, "19990101000000");
        const int ended = RunInChild(60, [&] {
            int renames = 0;
            SetFileReplacementHook([&](const char* step, const std::string&) {
                if (std::string(step) == "rename" && ++renames == killAt)
                    _exit(0);
                return true;
            });
            BoxRecorder boxes(IDOK);
            session->DeleteTrack();
            return 1;
        });
        ASSERT_EQ(ended, 0) << "1: the child was not killed at that rename";
        const DeadAndLiveProcess processes;
        const std::string dead = ProcessTagOf(processes.dead, processes.deadStart);
        for (const char* e : {"shp", "shx", "dbf", "prj", "cpg"})
            std::ofstream(dir / ("GPS-Track." + dead + "-0.tmp." + dead + "-1.tmp." + e)) << "x";
        for (const char* e : {"qix", "sbn", "sbx"})
            std::ofstream(dir / ("GPS-Track." + dead + "-2.tmp." + e)) << "x";

        // The next start.
        BoxRecorder boxes(IDOK);
        dialog->OpenMapFile(CStrW((dir / "default.gst").c_str()));
        EXPECT_EQ(NamesStarting(dir, "GPS-Track."), set);
        track = layers->GetLayerByName(GPS_TRACK_LAYER);
        ASSERT_NE(track, nullptr);
        const TrackSetState state = InspectTrackSet((dir / "GPS-Track.shp").string());
        EXPECT_TRUE(state.agree);
    }
}

// A mend reads the files it mends: a set changed since it was looked at is mended to what its
// files share now, never to what the earlier look found.
TEST_F(GpsOnTheSampleTest, AMendKeepsWhatTheFilesShareWhenItRuns)
{
    const std::filesystem::path dir = copy.path().toStdString();
    layers->RemoveLayerByName(GPS_TRACK_LAYER);
    const std::string file = (dir / "GPS-Track.shp").string();
    AppendSegments(file, 3, "19990101000000");
    ASSERT_EQ(InspectTrackSet(file).common, 3);
    // The index loses two entries after the look (a kill of another writer).
    std::filesystem::resize_file(dir / "GPS-Track.shx", 100 + 8);
    int kept = -1;
    std::string error;
    ASSERT_TRUE(MendTrackSet(file, &kept, &error)) << error;
    EXPECT_EQ(kept, 1);
    const TrackSetState after = InspectTrackSet(file);
    EXPECT_TRUE(after.agree);
    EXPECT_EQ(after.rows, 1);
}

// A process that takes the lock of a shapefile set and holds it until it is killed: another
// program's append under way.
class SetLockHolder {
public:
    explicit SetLockHolder(const std::string& shp)
    {
        int ready[2];
        if (shp.empty() || pipe(ready) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            const int fd = ::open(shp.c_str(), O_RDONLY);
            const char taken = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &taken, 1);
            for (;;)
                pause();
        }
        char taken = 'n';
        if (pid > 0)
            (void)!::read(ready[0], &taken, 1);
        holds = taken == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~SetLockHolder() { End(); }
    void End()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = 0;
        }
    }
    bool holds = false;

private:
    pid_t pid = 0;
};

// A track set that another process appends to disagrees while the append is under way (its
// shape written after the .shp's end, the headers not yet): a map opened meanwhile leaves the
// three files to that write and reads the records their headers count. A set left so by a
// process killed during its append, or with no process at it, is mended.
TEST_F(GpsOnTheSampleTest, ASetAnotherProcessAppendsToIsLeftToThatWriteAndAKilledOnesIsMended)
{
    const std::filesystem::path dir = copy.path().toStdString();
    const std::string file = (dir / "GPS-Track.shp").string();
    enum class Writer { None, Killed, Running };
    struct Case {
        const char* what;
        Writer writer;
        bool mended;
    };
    const Case cases[] = {
        {"no process at the set", Writer::None, true},
        {"a process killed during its append", Writer::Killed, true},
        {"a process whose append is under way", Writer::Running, false},
    };
    const auto bytes = [&dir](const char* name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layers->RemoveLayerByName(GPS_TRACK_LAYER);
        for (const char* ending : {"shp", "shx", "dbf"})
            std::filesystem::copy_file(BinDir() + "Maps/GPS-Track." + ending,
                                       dir / (std::string("GPS-Track.") + ending),
                                       std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(dir / "GPS-Track.qix");
        AppendSegments(file, 3, "19990101000000");
        // The first write of a fourth append: the last record again, numbered 4.
        const std::string shx = bytes("GPS-Track.shx");
        const auto big32 = [&shx](size_t at) {
            return uint32_t(uint8_t(shx[at])) << 24 | uint32_t(uint8_t(shx[at + 1])) << 16 |
                   uint32_t(uint8_t(shx[at + 2])) << 8 | uint32_t(uint8_t(shx[at + 3]));
        };
        std::string record = bytes("GPS-Track.shp").substr(size_t(big32(100 + 2 * 8)) * 2);
        record[3] = 4;
        {
            std::ofstream out(dir / "GPS-Track.shp", std::ios::binary | std::ios::app);
            out << record;
        }
        SetLockHolder writer(c.writer == Writer::None ? std::string() : file);
        ASSERT_EQ(writer.holds, c.writer != Writer::None);
        if (c.writer == Writer::Killed)
            writer.End();
        const std::string before =
            bytes("GPS-Track.shp") + bytes("GPS-Track.shx") + bytes("GPS-Track.dbf");
        ASSERT_FALSE(InspectTrackSet(file).agree);

        BoxRecorder boxes(IDOK);
        dialog->OpenMapFile(CStrW((dir / "default.gst").c_str()));
        EXPECT_EQ(boxes.boxes.size(), c.mended ? 1u : 0u);
        const std::string after =
            bytes("GPS-Track.shp") + bytes("GPS-Track.shx") + bytes("GPS-Track.dbf");
        EXPECT_EQ(after == before, !c.mended);
        EXPECT_EQ(InspectTrackSet(file).agree, c.mended);
        track = layers->GetLayerByName(GPS_TRACK_LAYER);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->GetFeatureCount(), 3);
    }
}

// A track whose mixed set cannot be mended (the folder takes no file) stays in the document,
// neither opened nor recorded on: the operator is told it is not recorded, a save keeps its
// record, and the next start with a folder that takes files mends it and records on.
TEST_F(GpsOnTheSampleTest, ATrackThatCannotBeMendedStaysInTheDocument)
{
    const std::filesystem::path dir = copy.path().toStdString();
    layers->RemoveLayerByName(GPS_TRACK_LAYER);
    const std::string file = (dir / "GPS-Track.shp").string();
    AppendSegments(file, 3, "19990101000000");
    std::filesystem::resize_file(dir / "GPS-Track.shx", 100 + 8);
    SetFileReplacementHook([](const char*, const std::string&) {
        errno = EROFS;
        return false;
    });
    {
        BoxRecorder boxes(IDOK);
        dialog->OpenMapFile(CStrW((dir / "default.gst").c_str()));
        SetFileReplacementHook({});
        track = layers->GetLayerByName(GPS_TRACK_LAYER);
        ASSERT_NE(track, nullptr) << "the track left the document";
        ASSERT_NO_FATAL_FAILURE(RecordTwoSegments());
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, "GPS rada ei salvestata: raja kihti ei õnnestunud avada.");
        EXPECT_EQ(InspectTrackSet(file).entries, 1) << "nothing recorded on the mixed set";
        ASSERT_TRUE(dialog->GetHost()->SaveDocument());
    }
    BoxRecorder boxes(IDOK);
    dialog->OpenMapFile(CStrW((dir / "default.gst").c_str()));
    track = layers->GetLayerByName(GPS_TRACK_LAYER);
    ASSERT_NE(track, nullptr) << "the saved document lost the track";
    EXPECT_EQ(track->GetFeatureCount(), 1);
    EXPECT_TRUE(InspectTrackSet(file).agree);
}

// The mend's notice counts the segments the track kept: one "lõik", any other number "lõiku".
TEST_F(GpsOnTheSampleTest, TheMendsNoticeCountsTheKeptSegmentsInEstonian)
{
    const std::filesystem::path dir = copy.path().toStdString();
    const std::string file = (dir / "GPS-Track.shp").string();
    const std::string told = "GPS raja failid olid pärast katkenud salvestamist omavahel "
                             "vastuolus ja parandati: rajale jäi ";
    const struct {
        int kept;
        const char* count;
    } cases[] = {{0, "0 lõiku."}, {1, "1 lõik."}, {2, "2 lõiku."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        layers->RemoveLayerByName(GPS_TRACK_LAYER);
        const std::string id = "1999010100000" + std::to_string(c.kept);
        AppendSegments(file, 3, id.c_str());
        // The index keeps the first c.kept entries (a kill of another writer).
        std::filesystem::resize_file(dir / "GPS-Track.shx", 100 + 8 * c.kept);
        BoxRecorder boxes(IDOK);
        dialog->OpenMapFile(CStrW((dir / "default.gst").c_str()));
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, told + c.count);
        track = layers->GetLayerByName(GPS_TRACK_LAYER);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->GetFeatureCount(), c.kept);
    }
}

// "Kustuta rada" stopped between two renames (a failure, not a kill) in a folder that then takes
// no file: the mixed set cannot be mended. The track stays in the document, not recorded on:
// the deletion is told as failed, the GPS tells the track is not recorded, a save keeps its
// record, and the next start with a folder that takes files mends it.
TEST_F(GpsOnTheSampleTest, ADeletionStoppedBetweenRenamesThatCannotBeMendedKeepsTheTrack)
{
    const std::filesystem::path dir = copy.path().toStdString();
    const std::string file = (dir / "GPS-Track.shp").string();
    AppendSegments(file, 3, "19990101000000");
    {
        BoxRecorder boxes(IDOK);
        dialog->OpenMapFile(CStrW((dir / "default.gst").c_str()));
        ASSERT_TRUE(boxes.boxes.empty());
    }
    int renames = 0;
    SetFileReplacementHook([&](const char* step, const std::string&) {
        if (std::string(step) == "rename")
            ++renames;
        if (renames < 2)
            return true;
        errno = EROFS;
        return false;
    });
    {
        BoxRecorder boxes(IDOK);
        session->DeleteTrack();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_NE(boxes.boxes[0].text.find("kihi salvestamine ei õnnestunud"), std::string::npos)
            << boxes.boxes[0].text;
        SetFileReplacementHook({});
        EXPECT_FALSE(InspectTrackSet(file).agree) << "the set was left mixed";
        track = layers->GetLayerByName(GPS_TRACK_LAYER);
        ASSERT_NE(track, nullptr) << "the track left the document";
        ASSERT_NO_FATAL_FAILURE(RecordTwoSegments());
        // The layer is open on the mixed set and takes no segment.
        ASSERT_EQ(boxes.boxes.size(), 2u);
        EXPECT_EQ(boxes.boxes[1].text,
                  "GPS rada ei salvestata: raja lõiku ei õnnestunud kirjutada.\r\n" + file +
                      ": põhjus on kirjas kaardi logis");
        EXPECT_FALSE(InspectTrackSet(file).agree) << "nothing recorded on the mixed set";
        ASSERT_TRUE(dialog->GetHost()->SaveDocument());
    }
    BoxRecorder boxes(IDOK);
    dialog->OpenMapFile(CStrW((dir / "default.gst").c_str()));
    track = layers->GetLayerByName(GPS_TRACK_LAYER);
    ASSERT_NE(track, nullptr) << "the saved document lost the track";
    EXPECT_TRUE(InspectTrackSet(file).agree);
}

// "Kustuta rada" with the track's table a link to a named pipe beside it (made without root):
// refused before anything is written, the box names the file and the reason, the pipe stays.
TEST_F(GpsOnTheSampleTest, DeletingATrackWithItsTableLinkedToAPipeTellsTheFileAndTheReason)
{
    const std::filesystem::path dir = copy.path().toStdString();
    const std::string pipe = (dir / "toru").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::filesystem::path file = dir / "GPS-Track.dbf";
    std::filesystem::rename(file, dir / "kept");
    std::filesystem::create_symlink(pipe, file);
    BoxRecorder boxes(IDOK);
    alarm(30);  // a wait on the pipe ends the test program
    session->DeleteTrack();
    alarm(0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, std::string(GPS_TRACK_LAYER) +
                                       " - kihi salvestamine ei õnnestunud!\r\nFaili " +
                                       file.string() +
                                       " ei saa kirjutada, sest see ei ole tavaline fail (toru, "
                                       "seade, sokkel või kaust).");
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_NE(layers->GetLayerByName(GPS_TRACK_LAYER), nullptr);
}

// "Kustuta rada" with the track's table or index a link to a pipe or a device (stand-ins made
// on a tmpfs of their own, another file system than the track's) is refused before anything is
// written: no wait, the node stays what it was, the failure is told with the file and the
// reason, and the track stays.
TEST_F(GpsOnTheSampleTest, DeletingATrackWithACompanionLinkedToANodeLeavesTheNode)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "device stand-ins need mknod and a mount, which need root";
    const std::filesystem::path dir = copy.path().toStdString();
    const std::string nodes = (dir / "nodes").string();
    const TestMount mount(nodes, 0, "1m");
    if (!mount.mounted)
        GTEST_SKIP() << mount.reason;
    for (const char* kind : {"pipe", "null"})
        for (const char* ending : {"dbf", "shx"}) {
            SCOPED_TRACE(std::string(kind) + " behind ." + ending);
            const std::string node = nodes + "/" + kind + ending;
            ASSERT_EQ(std::string(kind) == "pipe"
                          ? mkfifo(node.c_str(), 0600)
                          : mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)),
                      0);
            const std::filesystem::path file = dir / (std::string("GPS-Track.") + ending);
            const std::filesystem::path kept = dir / "kept";
            std::filesystem::rename(file, kept);
            std::filesystem::create_symlink(node, file);
            struct stat before { };
            ASSERT_EQ(lstat(node.c_str(), &before), 0);
            BoxRecorder boxes(IDOK);
            alarm(30);  // a wait on the node ends the test program
            session->DeleteTrack();
            alarm(0);
            struct stat after { };
            ASSERT_EQ(lstat(node.c_str(), &after), 0);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_rdev, before.st_rdev);
            EXPECT_TRUE(std::filesystem::is_symlink(file));
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].text,
                      std::string(GPS_TRACK_LAYER) +
                          " - kihi salvestamine ei õnnestunud!\r\nFaili " + file.string() +
                          " ei saa kirjutada, sest see ei ole tavaline fail (toru, seade, sokkel "
                          "või kaust).");
            EXPECT_NE(layers->GetLayerByName(GPS_TRACK_LAYER), nullptr);
            std::filesystem::remove(file);
            std::filesystem::rename(kept, file);
        }
}

namespace {

// The segments of a track file as GDAL reads them: each one's ends (grid northings).
struct StoredSegment {
    double y0, y1;
};
std::vector<StoredSegment> StoredSegments(const std::string& file)
{
    std::vector<StoredSegment> segments;
    ForEachFeature(file, [&](OGRFeatureH f) {
        OGRGeometryH g = OGR_F_GetGeometryRef(f);
        if (g && OGR_G_GetPointCount(g) == 2)
            segments.push_back({OGR_G_GetY(g, 0), OGR_G_GetY(g, 1)});
    });
    return segments;
}

}  // namespace

// Another process holds the track's lock (another instance appending to the same track): the
// segments of the fixes meanwhile wait in memory, nothing is written, nothing is told; once the
// lock is free the next fix writes them in order, then its own, and the track runs on unbroken.
TEST_F(GpsOnTheSampleTest, SegmentsThatFindTheTrackLockedWaitInOrderAndGoOnceItIsFree)
{
    ASSERT_NE(track, nullptr);
    const std::string file = copy.path().toStdString() + "/GPS-Track.shp";
    BoxRecorder boxes(IDOK);
    ASSERT_EQ(session->Start(), GpsStartResult::Started);
    Feed(0);
    Feed(5);
    ASSERT_EQ(StoredSegments(file).size(), 1u);
    {
        SetLockHolder other(file);
        ASSERT_TRUE(other.holds);
        for (const double north : {10.0, 15.0, 20.0})
            Feed(north);
        EXPECT_EQ(session->GetTrack().pending.size(), 3u);
        EXPECT_FALSE(session->GetTrack().trackFailed);
        EXPECT_EQ(StoredSegments(file).size(), 1u) << "nothing written under another's lock";
    }
    Feed(25);
    EXPECT_TRUE(session->GetTrack().pending.empty());
    session->Stop();
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
    // Each segment once, in the order of the fixes: one written twice fails as one missing.
    // (Every fix carries the same time, so the stamps cannot tell the order.)
    const double fed[] = {0, 5, 10, 15, 20, 25};
    const std::vector<StoredSegment> stored = StoredSegments(file);
    ASSERT_EQ(stored.size(), std::size(fed) - 1);
    for (size_t i = 0; i < stored.size(); ++i) {
        EXPECT_NEAR(stored[i].y0, FixNorth(fed[i]).y, 0.05) << i;
        EXPECT_NEAR(stored[i].y1, FixNorth(fed[i + 1]).y, 0.05) << i;
    }
    EXPECT_TRUE(InspectTrackSet(file).agree);
}

// At the end ("Välju", or another document opened) the segments that wait for the lock are
// written while it comes free within the wait; those still locked out after it are told in one
// box, with their count, the file and why, and are no longer kept.
TEST_F(GpsOnTheSampleTest, SegmentsStillLockedAtTheEndAreToldInOneBoxWithTheirCountAndWhy)
{
    ASSERT_NE(track, nullptr);
    const std::string file = copy.path().toStdString() + "/GPS-Track.shp";
    for (const bool freed : {true, false}) {
        SCOPED_TRACE(freed ? "the lock freed during the wait" : "the lock held past the wait");
        const size_t before = StoredSegments(file).size();
        BoxRecorder boxes(IDOK);
        SetLockHolder other(file);
        ASSERT_TRUE(other.holds);
        ASSERT_EQ(session->Start(), GpsStartResult::Started);
        for (const double north : {0.0, 5.0, 10.0})
            Feed(north);
        session->Stop();
        ASSERT_EQ(session->GetTrack().pending.size(), 2u);
        std::thread release;
        if (freed)
            release = std::thread([&other] {
                std::this_thread::sleep_for(std::chrono::milliseconds(800));
                other.End();
            });
        session->FinishTrack();
        if (release.joinable())
            release.join();
        EXPECT_TRUE(session->GetTrack().pending.empty());
        other.End();
        EXPECT_EQ(StoredSegments(file).size(), before + (freed ? 2 : 0));
        if (freed) {
            EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
            continue;
        }
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Hoiatus");
        FileReplacementError locked;
        locked.file = file;
        locked.code = FileReplacementError::kLocked;
        EXPECT_EQ(boxes.boxes[0].text, "GPS raja 2 lõiku jäi kirjutamata: " + file + ": " +
                                           ReplacementReasonText(locked).Utf8());
    }
}

// The track's table swapped, between fixes, for a link onto another layer's table and back: the
// segments the link refuses are not written through it, and the operator is told once, while
// that cause lasts, with the file and the reason; the segments between them are written.
TEST_F(GpsOnTheSampleTest, ARefusedSegmentIsToldOnceWithItsFileAndReasonWhileTheCauseLasts)
{
    ASSERT_NE(track, nullptr);
    const std::filesystem::path dir = copy.path().toStdString();
    const std::string table = (dir / "GPS-Track.dbf").string(), aside = table + ".aside";
    const std::string other = (dir / "kataster.dbf").string();
    const auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string otherBytes = bytes(other);
    BoxRecorder boxes(IDOK);
    ASSERT_EQ(session->Start(), GpsStartResult::Started);
    Feed(0);
    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        const bool linked = i % 2 == 1;
        if (linked) {
            ASSERT_EQ(std::rename(table.c_str(), aside.c_str()), 0);
            ASSERT_EQ(::symlink(other.c_str(), table.c_str()), 0);
        }
        Feed(5.0 * i);
        EXPECT_EQ(session->GetTrack().trackFailed, linked);
        if (linked) {
            ASSERT_EQ(::unlink(table.c_str()), 0);
            ASSERT_EQ(std::rename(aside.c_str(), table.c_str()), 0);
        }
    }
    session->Stop();
    EXPECT_EQ(bytes(other), otherBytes) << "nothing written through the link";
    EXPECT_EQ(StoredSegments((dir / "GPS-Track.shp").string()).size(), 3u);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    FileReplacementError link;
    link.file = table;
    link.code = FileReplacementError::kNotRegular;
    EXPECT_EQ(boxes.boxes[0].text,
              "GPS rada ei salvestata: raja lõiku ei õnnestunud kirjutada.\r\n" + table + ": " +
                  ReplacementReasonText(link).Utf8());
}

// The notice of a refused segment waits for the operator's answer while the GPS goes on: its box
// is shown once the tick that found the refusal has ended (Qt fires no timer again while its own
// call runs), so the fixes that come while the box is up are recorded. Run by the session's own
// timer, as in the program.
TEST_F(GpsOnTheSampleTest, FixesAreRecordedWhileANoticeWaitsForItsAnswer)
{
    ASSERT_NE(track, nullptr);
    const std::filesystem::path dir = copy.path().toStdString();
    const std::string file = (dir / "GPS-Track.shp").string();
    const std::string table = (dir / "GPS-Track.dbf").string(), aside = table + ".aside";
    int written = 0;
    QTimer feeder;
    QObject::connect(&feeder, &QTimer::timeout,
                     [&] { pty.Write(Gga(FixNorth(3.0 * written++).latitude, baseLon)); });
    feeder.start(400);
    int boxes = 0;
    size_t before = 0, after = 0;
    const MessageBoxHandler previous =
        SetMessageBoxHandler([&](HWND, const std::string&, const std::string&, UINT) {
            ++boxes;
            // The link goes; the operator answers 5 s later.
            std::filesystem::remove(table);
            std::filesystem::rename(aside, table);
            before = StoredSegments(file).size();
            QEventLoop wait;
            QTimer::singleShot(5000, &wait, &QEventLoop::quit);
            wait.exec();
            after = StoredSegments(file).size();
            return IDOK;
        });
    ASSERT_EQ(session->Start(), GpsStartResult::Started);
    const auto runFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    runFor(5000);
    ASSERT_GT(StoredSegments(file).size(), 0u) << "recorded by the timer";
    std::filesystem::rename(table, aside);
    std::filesystem::create_symlink(dir / "kataster.dbf", table);
    for (int i = 0; i < 40 && boxes == 0; ++i)
        runFor(250);
    session->Stop();
    feeder.stop();
    SetMessageBoxHandler(previous);
    ASSERT_EQ(boxes, 1);
    EXPECT_GE(after, before + 1) << "segments recorded while the box was up";
}

// "Kustuta rada" while another program holds the track's lock (appending to it) replaces
// nothing under that write: the box says the track was not saved, with the file and why, and the
// track keeps its segments and records on.
TEST_F(GpsOnTheSampleTest, DeletingATrackAnotherProgramHoldsLockedReplacesNothing)
{
    ASSERT_NE(track, nullptr);
    const std::string file = copy.path().toStdString() + "/GPS-Track.shp";
    RecordTwoSegments();
    ASSERT_EQ(StoredSegments(file).size(), 2u);
    BoxRecorder boxes(IDOK);
    {
        SetLockHolder other(file);
        ASSERT_TRUE(other.holds);
        session->DeleteTrack();
    }
    ASSERT_EQ(boxes.boxes.size(), 1u);
    FileReplacementError locked;
    locked.file = file;
    locked.code = FileReplacementError::kLocked;
    EXPECT_NE(boxes.boxes[0].text.find(file + ": " + ReplacementReasonText(locked).Utf8()),
              std::string::npos)
        << boxes.boxes[0].text;
    EXPECT_EQ(StoredSegments(file).size(), 2u);
    track = layers->GetLayerByName(GPS_TRACK_LAYER);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetFeatureCount(), 2);
    RecordTwoSegments();
    EXPECT_EQ(StoredSegments(file).size(), 4u);
}
