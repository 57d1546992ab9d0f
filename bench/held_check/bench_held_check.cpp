// The cost of the check every write makes against the files the program holds for the user,
// at 6 and at 600 open layers: each layer a shapefile set (.shp, .shx, .dbf, .prj) held as the
// map publishes its open layers, with the map document and the settings file. Per size, in a
// process of its own, it prints the CPU time (user + system, getrusage) of
//   - a GPS track segment appended through the vector driver Ormidal as the program appends it
//     (the track open for writing and held as an open layer, its own writer appending);
//   - a line of the library log (WriteLog);
//   - the check alone (RefuseHeldFile of the track's table as its own writer names it);
// then the ratio of 600 to 6, which should stay near 1 (the segment within 1.2x). The held
// layers lie in a folder beside the track's; with --same-folder they lie beside the track.
//
//   bench_held_check [--segments N] [--same-folder]
//   (defaults: 300 segments, 20 000 log lines and checks; a folder under /var/tmp)
//
// Run from the build's program folder or set TV_BIN_DIR.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "Feature.h"
#include "VectorSource.h"
#include "bench/OrmidalLibrary.h"
#include "platform/heldfiles.h"
#include "support/CFieldList.h"
#include "support/CLogger.h"
#include "support/WriteTarget.h"

namespace fs = std::filesystem;

namespace {

constexpr int kChecks = 20000;

struct Cost {
    double segment = -1, logLine = -1, check = -1;  // ms each; negative: failed
};

double CpuSeconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void PositionAt(int i, double& x, double& y)
{
    const double a = 2.0 * i / 500;
    x = 678100 + 500 * std::cos(a);
    y = 6457500 + 500 * std::sin(a);
}

// An empty line track with its "ID" field, made by GDAL.
bool MakeTrack(const std::string& path)
{
    GDALDriver* drv = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    GDALDataset* ds = drv ? drv->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr) : nullptr;
    if (!ds)
        return false;
    OGRSpatialReference srs;
    srs.importFromEPSG(3301);
    OGRLayer* layer = ds->CreateLayer("GPS-Track", &srs, wkbLineString, nullptr);
    OGRFieldDefn id("ID", OFTString);
    id.SetWidth(14);
    const bool ok = layer && layer->CreateField(&id) == OGRERR_NONE;
    GDALClose(ds);
    return ok;
}

// count layers' sets in folder, held with the track, the document and the settings file.
bool HoldLayers(const std::string& folder, int count, const std::string& track)
{
    fs::create_directories(folder);
    std::vector<HeldFile> layers{{HeldKind::Layer, "GPS-Track", track}};
    for (int i = 0; i < count; ++i) {
        const std::string stem = folder + "/kiht" + std::to_string(i);
        for (const char* ending : {".shp", ".shx", ".dbf", ".prj"})
            std::ofstream(stem + ending) << "the bytes of a layer's file";
        layers.push_back({HeldKind::Layer, "kiht" + std::to_string(i), stem + ".shp"});
    }
    std::ofstream(folder + "/default.gst") << "the document";
    std::ofstream(folder + "/Tarnavel-Druin.ini") << "the settings";
    SetHeldFiles(HeldKind::Layer, layers);
    SetHeldFiles(HeldKind::Document, {{HeldKind::Document, "", folder + "/default.gst"}});
    SetHeldFiles(HeldKind::Settings, {{HeldKind::Settings, "", folder + "/Tarnavel-Druin.ini"}});
    return fs::exists(folder + "/default.gst");
}

// The segments appended through the driver, ms each; negative when one is refused.
double AppendSegments(const std::string& track, int segments)
{
    OrmidalLibrary lib;
    if (!lib.Bind())
        return -1;
    VectorSource* d = lib.create();
    d->SetMapSRS("EPSG:3301");
    if (!d->OpenEx(track.c_str(), 1))
        return -1;
    bool ok = true;
    const auto add = [&](int i) {
        double x0, y0, x1, y1;
        PositionAt(i, x0, y0);
        PositionAt(i + 1, x1, y1);
        CGeoPoint pts[2] = {{x0, y0}, {x1, y1}};
        int32_t parts[1] = {2};
        CFeature rec{};
        rec.type = FT_LINE;
        rec.points = pts;
        rec.pointCount = 2;
        rec.partCounts = parts;
        rec.partCount = 1;
        CFieldList values(1);
        values.SetItem(0, "20261214101530", 4);
        ok = ok && d->AddFeature(&rec, &values, nullptr);
    };
    add(0);  // the first segment finds the held files' identities
    const double start = CpuSeconds();
    for (int i = 1; ok && i <= segments; ++i)
        add(i);
    const double spent = CpuSeconds() - start;
    lib.free(d);
    return ok ? spent * 1e3 / segments : -1;
}

// One size in a process of its own.
Cost Measure(const std::string& folder, int layers, int segments, bool sameFolder)
{
    Cost cost;
    const std::string trackFolder = folder + "/rada";
    fs::create_directories(trackFolder);
    const std::string track = trackFolder + "/GPS-Track.shp";
    if (!MakeTrack(track) ||
        !HoldLayers(sameFolder ? trackFolder : folder + "/kihid", layers, track))
        return cost;
    cost.segment = AppendSegments(track, segments);
    CLogger logger;
    logger.SetLogDir((folder + "/Log").c_str(), nullptr);
    WriteLog(&logger, "the first line");
    double start = CpuSeconds();
    for (int i = 0; i < kChecks; ++i)
        WriteLog(&logger, "a line of the log");
    cost.logLine = (CpuSeconds() - start) * 1e3 / kChecks;
    struct stat st { };
    const std::string table = trackFolder + "/GPS-Track.dbf";
    if (::stat(table.c_str(), &st) != 0)
        return cost;
    bool refused = false;
    start = CpuSeconds();
    for (int i = 0; i < kChecks; ++i)
        refused = refused || RefuseHeldFile(st, table, {track});
    cost.check = refused ? -1 : (CpuSeconds() - start) * 1e3 / kChecks;
    return cost;
}

Cost InChild(const std::string& folder, int layers, int segments, bool sameFolder)
{
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFd[0]);
        GDALAllRegister();
        const Cost c = Measure(folder, layers, segments, sameFolder);
        const ssize_t put = write(pipeFd[1], &c, sizeof c);
        _exit(put == ssize_t(sizeof c) ? 0 : 1);
    }
    close(pipeFd[1]);
    Cost c;
    if (read(pipeFd[0], &c, sizeof c) != ssize_t(sizeof c))
        c = Cost();
    close(pipeFd[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return c;
}

}  // namespace

int main(int argc, char** argv)
{
    int segments = 300;
    bool sameFolder = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--segments") == 0 && i + 1 < argc)
            segments = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--same-folder") == 0)
            sameFolder = true;
    }
    const std::string base = "/var/tmp/bench_held_check." + std::to_string(getpid());
    const int sizes[2] = {6, 600};
    Cost cost[2];
    for (int k = 0; k < 2; ++k)
        cost[k] = InChild(base + "/" + std::to_string(sizes[k]), sizes[k], segments, sameFolder);
    fs::remove_all(base);
    std::printf("CPU ms each (%d segments, %d log lines and checks), held layers %s the track:\n",
                segments, kChecks, sameFolder ? "beside" : "in a folder apart from");
    std::printf("%-12s %14s %14s %14s\n", "open layers", "track segment", "log line", "held check");
    for (int k = 0; k < 2; ++k)
        std::printf("%-12d %14.4f %14.5f %14.5f\n", sizes[k], cost[k].segment, cost[k].logLine,
                    cost[k].check);
    if (cost[0].segment <= 0 || cost[1].segment < 0 || cost[0].check < 0 || cost[1].check < 0) {
        std::printf("a run failed\n");
        return 1;
    }
    const double ratio = cost[1].segment / cost[0].segment;
    std::printf("%-12s %13.2fx %13.2fx %13.2fx\n", "600 / 6", ratio,
                cost[1].logLine / cost[0].logLine, cost[1].check / cost[0].check);
    std::printf("track segment at 600 layers %s 1.2x of 6\n",
                ratio <= 1.2 ? "within" : "NOT within");
    return 0;
}
