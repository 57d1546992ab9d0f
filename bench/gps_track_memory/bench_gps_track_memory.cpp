// The memory of a long GPS session: a receiver sending 10 fixes a second (RMC and GGA) through a
// pseudo-terminal, read by the map dialog's GPS session once a simulated second as its timer
// would, on a copy of the sample map whose track shapefile records a segment every processed
// tick (20 m at 10 m/s, round a circle about the sample's centre), with the position marker,
// the autocentre and the redraw of every processed tick. The heap in use (all malloc arenas) and
// the resident size are taken after a warm-up and every simulated half hour; the bytes per
// segment are the heap's growth after the warm-up divided by the segments recorded since. The
// peer is GDAL alone appending the same segments to a shapefile of its own, flushed after each as
// the track is.
//
//   bench_gps_track_memory [--hours H] [--warmup-minutes M] [--line 1] [--panel 1]
//   (defaults: 8 hours, 10 minutes, the circle, the panel hidden)
//
// Run from the build's program folder or set TV_BIN_DIR.
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "testing/BinDir.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "MapControl.h"
#include "platform/qt/MessageLayer.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "testing/Nmea.h"
#include "workspace/gps/Coords.h"
#include "workspace/gps/GpsSession.h"
#include "workspace/map/LayerNames.h"
#include "workspace/map/Sound.h"
#include "bench/SampleMapCopy.h"
#include "workspace/mapdialog/DialogMap.h"

namespace {

constexpr double kBaseX = 678100, kBaseY = 6457500;  // the sample map's centre
constexpr double kRadius = 500;                      // of the driven circle, metres
constexpr double kSpeed = 10;                        // metres a second
constexpr int kFixesPerSecond = 10;

// The heap in use, bytes, over all arenas (small blocks and mapped ones).
double HeapBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks) + double(m.hblkhd);
}

double ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// The position (grid) after t seconds on the circle.
// The route: a circle about the centre, or a straight line north (--line 1).
bool g_line = false;
bool g_panel = false;  // the GPS panel shown (--panel 1)
void PositionAt(double t, double& x, double& y)
{
    if (g_line) {
        x = kBaseX;
        y = kBaseY + kSpeed * t;
        return;
    }
    const double a = kSpeed * t / kRadius;
    x = kBaseX + kRadius * std::cos(a);
    y = kBaseY + kRadius * std::sin(a);
}

// An RMC and a GGA sentence of a grid position.
std::string Sentences(double x, double y)
{
    double lon = x, lat = y;
    Lest97ToGeo(lon, lat);
    const double latMin = (lat - std::floor(lat)) * 60, lonMin = (lon - std::floor(lon)) * 60;
    char rmc[160], gga[160];
    std::snprintf(rmc, sizeof rmc,
                  "GPRMC,101530.00,A,%02d%010.7f,N,%03d%010.7f,E,19.4,12.0,141226,,,A", int(lat),
                  latMin, int(lon), lonMin);
    std::snprintf(gga, sizeof gga,
                  "GPGGA,101530.00,%02d%010.7f,N,%03d%010.7f,E,1,09,0.9,52.0,M,18.0,M,,", int(lat),
                  latMin, int(lon), lonMin);
    return Nmea(rmc) + Nmea(gga);
}

// The receiver's end of a pseudo-terminal; the session opens the other end as its port.
class Receiver {
public:
    Receiver()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            port = ptsname(master);
    }
    ~Receiver()
    {
        if (master >= 0)
            ::close(master);
    }
    bool Write(const std::string& text) const
    {
        return ::write(master, text.data(), text.size()) == ssize_t(text.size());
    }
    std::string port;

private:
    int master = -1;
};

struct Sample {
    double seconds, heap, resident;
    int segments;
};

void Print(const char* what, const Sample& s)
{
    std::printf("%-24s %7.2f h  %7d segments  heap %8.2f MB  resident %8.2f MB\n", what,
                s.seconds / 3600, s.segments, s.heap / 1e6, s.resident / 1e6);
    std::fflush(stdout);
}

// One simulated second: the receiver's ten fixes, then the session's timer tick reading them.
bool SimulateSecond(GpsSession& gps, const Receiver& receiver, double second)
{
    std::string burst;
    for (int i = 0; i < kFixesPerSecond; ++i) {
        double x, y;
        PositionAt(second + double(i + 1) / kFixesPerSecond, x, y);
        burst += Sentences(x, y);
    }
    if (!receiver.Write(burst))
        return false;
    // The terminal hands the bytes on a moment later; a tick that reads nothing counts for
    // nothing, so the tick is repeated until one has read them.
    const int before = gps.GetTickCounter();
    for (int wait = 0; wait < 2000; ++wait) {
        gps.OnTimer(GPS_TIMER_ID);
        if (gps.GetTickCounter() != before) {
            // The drawing the tick asked for, as the program's event loop would do it.
            QCoreApplication::processEvents();
            return true;
        }
        usleep(100);
    }
    return false;
}

struct Session {
    Sample warm{}, end{};
    double maxHeap = 0, seconds = 0;
    int processed = 0;
};

Session RunSession(CDialogMap& dialog, double warmupSeconds, double totalSeconds)
{
    Session result;
    Receiver receiver;
    GpsSession& gps = dialog.GetGps();
    TheAppData().GpsComPort = CStrW(receiver.port.c_str());
    TheAppData().GpsComBaud = CStrW(u"115200");
    if (receiver.port.empty() || gps.Start() != GpsStartResult::Started) {
        std::printf("the GPS did not start on a pseudo-terminal\n");
        return result;
    }
    CGisLayer* track = dialog.GetMapControl()->GetLayers()->GetLayerByName(GPS_TRACK_LAYER);
    const auto segments = [&] { return track ? track->GetFeatureCount() : 0; };
    const auto started = std::chrono::steady_clock::now();
    for (double second = 0; second < totalSeconds; ++second) {
        if (!SimulateSecond(gps, receiver, second)) {
            std::printf("the session read nothing at %.0f s\n", second);
            break;
        }
        result.processed += gps.GetTickCounter() == 0;
        const double done = second + 1;
        if (done == warmupSeconds) {
            result.warm = {done, HeapBytes(), ResidentBytes(), segments()};
            Print("after the warm-up", result.warm);
        } else if (done > warmupSeconds && std::fmod(done, 1800) == 0) {
            const Sample s{done, HeapBytes(), ResidentBytes(), segments()};
            result.maxHeap = std::max(result.maxHeap, s.heap);
            Print("", s);
        }
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.end = {totalSeconds, HeapBytes(), ResidentBytes(), segments()};
    result.maxHeap = std::max(result.maxHeap, result.end.heap);
    gps.Stop();
    return result;
}

// GDAL alone: the same segments appended to a line shapefile with a text field "ID", flushed
// after each. Answers the heap's growth per segment after the first warmSegments.
double GdalAlonePerSegment(const std::string& folder, int warmSegments, int segments)
{
    GDALDriverH driver = GDALGetDriverByName("ESRI Shapefile");
    const std::string path = folder + "/peer.shp";
    GDALDatasetH ds = GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!ds)
        return 0;
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 3301);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "peer", srs, wkbLineString, nullptr);
    OSRDestroySpatialReference(srs);
    OGRFieldDefnH id = OGR_Fld_Create("ID", OFTString);
    OGR_Fld_SetWidth(id, 20);
    OGR_L_CreateField(layer, id, 1);
    OGR_Fld_Destroy(id);
    double warmHeap = 0;
    for (int i = 0; i < segments; ++i) {
        if (i == warmSegments)
            warmHeap = HeapBytes();
        double x0, y0, x1, y1;
        PositionAt(2.0 * i, x0, y0);
        PositionAt(2.0 * i + 2, x1, y1);
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetFieldString(f, 0, "20261214101530");
        OGRGeometryH line = OGR_G_CreateGeometry(wkbLineString);
        OGR_G_AddPoint_2D(line, x0, y0);
        OGR_G_AddPoint_2D(line, x1, y1);
        OGR_F_SetGeometryDirectly(f, line);
        const bool made = OGR_L_CreateFeature(layer, f) == OGRERR_NONE;
        OGR_F_Destroy(f);
        if (!made || OGR_L_SyncToDisk(layer) != OGRERR_NONE) {
            GDALClose(ds);
            return 0;
        }
    }
    const double growth = HeapBytes() - warmHeap;
    GDALClose(ds);
    return growth / double(segments - warmSegments);
}

}  // namespace

int main(int argc, char** argv)
{
    double hours = 8, warmupMinutes = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--hours") == 0)
            hours = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--line") == 0)
            g_line = std::atoi(argv[i + 1]) != 0;
        else if (std::strcmp(argv[i], "--panel") == 0)
            g_panel = std::atoi(argv[i + 1]) != 0;
        else if (std::strcmp(argv[i], "--warmup-minutes") == 0)
            warmupMinutes = std::atof(argv[i + 1]);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    InstallQtMessageLayer();
    SetSoundHook([](const CStrW&) {});

    // The sample map copied, so that its own track file stays as the build made it.
    QTemporaryDir folder;
    const std::filesystem::path copy = folder.path().toStdString();
    CopySampleMap(copy);
    UseSampleCopy(copy, true);
    auto dialog = std::make_unique<CDialogMap>();
    dialog->resize(1200, 800);
    dialog->show();
    if (!dialog->CreateMap() ||
        !dialog->GetMapControl()->GetLayers()->GetLayerByName(GPS_TRACK_LAYER)) {
        std::printf("the sample map or its track layer did not open\n");
        return 1;
    }
    dialog->GetMapControl()->SetView(2000, kBaseX, kBaseY);
    if (g_panel)
        dialog->ShowGpsPanel(true);

    const double warmup = warmupMinutes * 60, total = hours * 3600;
    std::printf("GPS session of %.2f h at %d fixes a second, %.0f m/s, a segment each processed "
                "tick\n",
                hours, kFixesPerSecond, kSpeed);
    const Session run = RunSession(*dialog, warmup, total);
    if (run.end.segments <= run.warm.segments) {
        std::printf("no segments recorded after the warm-up\n");
        return 1;
    }
    Print("at the end", run.end);
    const int recorded = run.end.segments - run.warm.segments;
    const double perSegment = (run.end.heap - run.warm.heap) / recorded;
    const double peerPerSegment =
        GdalAlonePerSegment(folder.path().toStdString(), run.warm.segments, run.end.segments);
    std::printf("\nsegments recorded after the warm-up: %d in %d processed ticks\n", recorded,
                run.processed);
    std::printf("heap growth after the warm-up: %.2f MB (highest %.2f MB above the plateau)\n",
                (run.end.heap - run.warm.heap) / 1e6, (run.maxHeap - run.warm.heap) / 1e6);
    std::printf("bytes per segment: %.0f (GDAL alone appending the same segments: %.0f)\n",
                perSegment, peerPerSegment);
    std::printf("time per simulated second: %.3f ms\n", run.seconds * 1e3 / total);
    dialog.reset();
    return 0;
}
