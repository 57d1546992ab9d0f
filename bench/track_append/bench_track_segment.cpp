// The cost of one GPS track segment through the program's own segment path: the GPS tick of the
// map dialog (UpdateGpsMap: the position marker, the segment handed to the track layer through
// the edit layer and back, the edit layer restored), on a copy of the sample map whose track
// holds 2 000 or 100 000 segments and its spatial index (".qix", as the sample's track ships
// with one). Each size runs in a process of its own; per segment it prints the main thread's CPU
// time (user + system, getrusage RUSAGE_THREAD), the process's, the bytes handed to write calls
// and the bytes read by read calls (/proc/self/io wchar, rchar), then the ratio of 100 000 to
// 2 000: the bytes read a segment must not grow with the track (within 2x; the run ends with
// status 1 when they do). With --redraw 1 the tick is the whole tick with its redraw
// (ProcessGpsFix), the map at 2 km around the driven line. After the run the track is closed and
// its index must be there again, holding every segment. With --no-index the track has no index
// (as one the program makes anew has none), and none must be there after.
//
//   bench_track_segment [--segments N] [--redraw 1] [--no-index] [--size S]
//   (defaults: 300 segments; both sizes, each in a child; --size runs one size here)
//
// Run from the build's program folder or set TV_BIN_DIR.
#include <sys/resource.h>
#include <sys/wait.h>
#include <cerrno>
#include <unistd.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QApplication>
#include <QTemporaryDir>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GisLayer.h"
#include "GisLayers.h"
#include "MapControl.h"
#include "platform/qt/MessageLayer.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "testing/BinDir.h"
#include "workspace/gps/Coords.h"
#include "workspace/gps/GpsTrack.h"
#include "workspace/map/LayerNames.h"
#include "workspace/map/MapHost.h"
#include "workspace/map/Sound.h"
#include "bench/SampleMapCopy.h"
#include "workspace/mapdialog/DialogMap.h"

namespace fs = std::filesystem;

namespace {

constexpr double kBaseX = 678100, kBaseY = 6457500;  // the sample map's centre
constexpr double kStep = 3;                          // metres between fixes

struct Cost {
    double cpu = 0, process = 0, wchar = 0, rchar = 0;
};

double Seconds(int who)
{
    struct rusage u;
    if (getrusage(who, &u) != 0)
        return 0;
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

Cost Now()
{
    Cost c;
    c.cpu = Seconds(RUSAGE_THREAD);
    c.process = Seconds(RUSAGE_SELF);
    if (FILE* f = std::fopen("/proc/self/io", "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "wchar:", 6) == 0)
                c.wchar = std::atof(line + 6);
            else if (std::strncmp(line, "rchar:", 6) == 0)
                c.rchar = std::atof(line + 6);
        std::fclose(f);
    }
    return c;
}

bool g_redraw = false;   // the whole tick with its redraw (ProcessGpsFix), --redraw 1
bool g_noIndex = false;  // the track without its index, --no-index

// Adds count segments 20 km and more from the centre (a day's track elsewhere, out of the view)
// with GDAL and builds their index as GDAL does ("CREATE SPATIAL INDEX"), unless the track is
// run without one.
bool GrowTrack(const std::string& file, int count)
{
    GDALDataset* ds =
        GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr);
    if (!ds)
        return false;
    OGRLayer* layer = ds->GetLayer(0);
    bool ok = layer != nullptr;
    for (int i = 0; ok && i < count; ++i) {
        OGRFeature f(layer->GetLayerDefn());
        f.SetField("ID", "20261214101530");
        const double x = kBaseX - 20000 + 3 * (i % 5000), y = kBaseY - 20000 + 3 * (i / 5000);
        OGRLineString line;
        line.addPoint(x, y);
        line.addPoint(x + 3, y + 1);
        f.SetGeometry(&line);
        ok = layer->CreateFeature(&f) == OGRERR_NONE;
    }
    // The sample's own index stands for an empty track.
    if (ok && count > 0 && !g_noIndex) {
        const std::string sql = std::string("CREATE SPATIAL INDEX ON ") + layer->GetName();
        if (OGRLayer* r = ds->ExecuteSQL(sql.c_str(), nullptr, nullptr))
            ds->ReleaseResultSet(r);
    }
    GDALClose(ds);
    return ok;
}

GpsFix FixAt(int i)
{
    GpsFix fix{};
    double lon = kBaseX, lat = kBaseY + kStep * i;
    Lest97ToGeo(lon, lat);
    fix.valid = true;
    fix.latitude = lat;
    fix.longitude = lon;
    return fix;
}

// The shapes the index file says it holds; -1 when there is none.
long IndexTotal(const std::string& qix)
{
    FILE* f = std::fopen(qix.c_str(), "rb");
    if (!f)
        return -1;
    unsigned char head[16] = {};
    const bool read = std::fread(head, 1, sizeof head, f) == sizeof head;
    std::fclose(f);
    return read ? long(head[8]) | long(head[9]) << 8 | long(head[10]) << 16 | long(head[11]) << 24
                : -1;
}

// One tick with the fix: the segment path alone, or with the tick's redraw.
void Tick(CDialogMap& dialog, const GpsFix& fix, GpsTrackState& state)
{
    if (g_redraw) {
        ProcessGpsFix(dialog.GetHost(), fix, nullptr, state);
        QCoreApplication::processEvents();
        return;
    }
    UpdateGpsMap(dialog.GetHost(), fix, nullptr, state);
    dialog.GetMapControl()->EnableDrawing(1);
}

// One size in this process: prints "cpu-ms process-ms kB" per segment on the last line.
int RunSize(int argc, char** argv, int size, int segments)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    InstallQtMessageLayer();
    SetSoundHook([](const CStrW&) {});
    QTemporaryDir folder;
    const fs::path copy = folder.path().toStdString();
    CopySampleMap(copy);
    const std::string track = (copy / "GPS-Track.shp").string();
    const std::string qix = (copy / "GPS-Track.qix").string();
    GDALAllRegister();
    if (g_noIndex)
        fs::remove(qix);
    if (!GrowTrack(track, size) || IndexTotal(qix) != (g_noIndex ? -1 : size)) {
        std::printf("the track of %d segments could not be made\n", size);
        return 1;
    }
    UseSampleCopy(copy, false);
    auto dialog = std::make_unique<CDialogMap>();
    dialog->resize(1200, 800);
    if (!dialog->CreateMap()) {
        std::printf("the sample map did not open\n");
        return 1;
    }
    CMapHost* host = dialog->GetHost();
    host->SetLayerEditable(CStrW(USER_DRAW_LAYER));
    CGisLayer* layer = dialog->GetMapControl()->GetLayers()->GetLayerByName(GPS_TRACK_LAYER);
    GpsTrackState state;
    // The view as given: 2 km about the driven line, away from the earlier segments.
    dialog->GetMapControl()->RestoreView(2000, kBaseX, kBaseY);
    Tick(*dialog, FixAt(0), state);  // the seed, then one segment before measuring
    Tick(*dialog, FixAt(1), state);
    const Cost before = Now();
    int failed = 0;
    for (int i = 2; i < segments + 2; ++i) {
        Tick(*dialog, FixAt(i), state);
        failed += state.trackFailed;
    }
    const Cost after = Now();
    const long recorded = layer ? layer->GetFeatureCount() : -1;
    dialog.reset();
    const long indexed = IndexTotal(qix);
    std::printf(
        "track of %d: %ld records, %d segments not taken, index after the close holds %ld\n", size,
        recorded, failed, indexed);
    if (failed || indexed != (g_noIndex ? -1 : recorded))
        return 1;
    std::printf("%.4f %.4f %.3f %.3f\n", (after.cpu - before.cpu) * 1e3 / segments,
                (after.process - before.process) * 1e3 / segments,
                (after.wchar - before.wchar) / 1e3 / segments,
                (after.rchar - before.rchar) / 1e3 / segments);
    return 0;
}

// Runs one size in a child (this program with an argument list, no shell) and reads its last
// line.
bool InChild(const char* self, int size, int segments, Cost* cost)
{
    const std::string sizeText = std::to_string(size), segmentText = std::to_string(segments);
    std::vector<const char*> args = {self,
                                     "--size",
                                     sizeText.c_str(),
                                     "--segments",
                                     segmentText.c_str(),
                                     "--redraw",
                                     g_redraw ? "1" : "0"};
    if (g_noIndex)
        args.push_back("--no-index");
    args.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        execv(self, const_cast<char* const*>(args.data()));
        _exit(127);
    }
    ::close(out[1]);
    FILE* in = child > 0 ? fdopen(out[0], "r") : nullptr;
    if (!in) {
        ::close(out[0]);
        return false;
    }
    char line[512];
    std::string last;
    while (std::fgets(line, sizeof line, in)) {
        std::fputs(line, stdout);
        last = line;
    }
    std::fclose(in);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           std::sscanf(last.c_str(), "%lf %lf %lf %lf", &cost->cpu, &cost->process, &cost->wchar,
                       &cost->rchar) == 4;
}

}  // namespace

int main(int argc, char** argv)
{
    int segments = 300, size = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-index") == 0)
            g_noIndex = true;
        else if (i + 1 == argc)
            break;
        else if (std::strcmp(argv[i], "--segments") == 0)
            segments = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--size") == 0)
            size = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--redraw") == 0)
            g_redraw = std::atoi(argv[++i]) != 0;
    }
    if (size >= 0)
        return RunSize(argc, argv, size, segments);
    Cost cost[2];
    const int sizes[2] = {2000, 100000};
    for (int k = 0; k < 2; ++k)
        if (!InChild("/proc/self/exe", sizes[k], segments, &cost[k])) {
            std::printf("the run on a track of %d segments failed\n", sizes[k]);
            return 1;
        }
    std::printf("\nper segment%s%s:\n%-10s %16s %16s %16s %16s\n",
                g_redraw ? ", with the redraw" : "", g_noIndex ? ", no index" : "", "track",
                "main thread ms", "process CPU ms", "kB written", "kB read");
    for (int k = 0; k < 2; ++k)
        std::printf("%-10d %16.3f %16.3f %16.2f %16.2f\n", sizes[k], cost[k].cpu, cost[k].process,
                    cost[k].wchar, cost[k].rchar);
    const double readGrowth = cost[1].rchar / cost[0].rchar;
    std::printf("%-10s %15.2fx %15.2fx %15.2fx %15.2fx\n", "100k / 2k", cost[1].cpu / cost[0].cpu,
                cost[1].process / cost[0].process, cost[1].wchar / cost[0].wchar, readGrowth);
    if (readGrowth > 2) {
        std::printf("the bytes read a segment grow with the track (%.2fx)\n", readGrowth);
        return 1;
    }
    return 0;
}
