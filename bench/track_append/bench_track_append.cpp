// The cost of one segment appended to a GPS track as the program appends it: through the
// vector driver Ormidal (the shapefile opened for writing, each segment added in WGS84 with
// its "ID" and flushed), against GDAL alone appending the same segments to a copy of the same
// files (CreateFeature and SyncToDisk). Each side runs in a process of its own, on a track of
// 0 and of 50 000 segments with a spatial index beside it (as the sample's track has), and on
// a point layer of the same sizes with a wider table (data unlike the track). Prints, per
// segment: the bytes handed to write calls (/proc/self/io wchar), the bytes the process
// caused to be written to storage (write_bytes; 0 on a memory file system), the CPU time
// (user + system, getrusage) and the instructions run in user space (perf_event_open; "n/a"
// where the kernel does not count them), which do not vary with the machine's load; then the
// ratio of 50 000 to 0. Where no counter is there (a virtual machine), run the bench under
// `valgrind --tool=callgrind --collect-atstart=no`: only the appends are collected, one file a
// side and size, in the order of the table. With --read, each side also reads the features in a 200
// m box around the new segment after each append, as the map's redraw after a GPS tick does.
//
//   bench_track_append [--segments N] [--folder F] [--read]
//   (defaults: 300 segments, a folder under /var/tmp)
//
// Run from the build's program folder or set TV_BIN_DIR.
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "Feature.h"
#include "bench/OrmidalLibrary.h"
#include "support/CFieldList.h"
#include "VectorSource.h"

namespace fs = std::filesystem;

namespace {

struct Cost {
    double wchar = 0, storage = 0, cpu = 0, instructions = -1;
};

// Counts the instructions this process runs in user space; -1 where the kernel refuses.
class InstructionCounter {
public:
    InstructionCounter()
    {
        perf_event_attr a{};
        a.type = PERF_TYPE_HARDWARE;
        a.size = sizeof a;
        a.config = PERF_COUNT_HW_INSTRUCTIONS;
        a.disabled = 1;
        a.exclude_kernel = 1;
        a.exclude_hv = 1;
        fd = static_cast<int>(syscall(SYS_perf_event_open, &a, 0, -1, -1, 0));
        if (fd >= 0)
            ioctl(fd, PERF_EVENT_IOC_ENABLE, 0);
    }
    ~InstructionCounter()
    {
        if (fd >= 0)
            close(fd);
    }
    InstructionCounter(const InstructionCounter&) = delete;
    InstructionCounter& operator=(const InstructionCounter&) = delete;
    double Read() const
    {
        long long n = 0;
        return fd >= 0 && read(fd, &n, sizeof n) == ssize_t(sizeof n) ? double(n) : -1;
    }

private:
    int fd = -1;
};

bool g_readView = false;  // --read

Cost Now()
{
    Cost c;
    if (FILE* f = std::fopen("/proc/self/io", "r")) {
        char key[64];
        double v;
        while (std::fscanf(f, "%63s %lf", key, &v) == 2) {
            if (std::strcmp(key, "wchar:") == 0)
                c.wchar = v;
            else if (std::strcmp(key, "write_bytes:") == 0)
                c.storage = v;
        }
        std::fclose(f);
    }
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    c.cpu = double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
            double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    return c;
}

struct Layer {
    const char* name;
    bool points;
    int textFields;  // besides "ID"
};

// The i-th position of the route in the national grid: round a circle of 500 m, 2 m a step.
void PositionAt(int i, double& x, double& y)
{
    const double a = 2.0 * i / 500;
    x = 678100 + 500 * std::cos(a);
    y = 6457500 + 500 * std::sin(a);
}

// A shapefile of n records made by GDAL, with its spatial index.
bool MakeLayer(const Layer& l, const std::string& path, int n)
{
    GDALDriver* drv = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    GDALDataset* ds = drv->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!ds)
        return false;
    OGRSpatialReference srs;
    srs.importFromEPSG(3301);
    const char* const options[] = {"ENCODING=UTF-8", nullptr};
    OGRLayer* layer =
        ds->CreateLayer(fs::path(path).stem().c_str(), &srs, l.points ? wkbPoint : wkbLineString,
                        const_cast<char**>(options));
    OGRFieldDefn id("ID", OFTString);
    id.SetWidth(14);
    bool ok = layer && layer->CreateField(&id) == OGRERR_NONE;
    for (int k = 0; ok && k < l.textFields; ++k) {
        OGRFieldDefn text(("T" + std::to_string(k)).c_str(), OFTString);
        text.SetWidth(40);
        ok = layer->CreateField(&text) == OGRERR_NONE;
    }
    for (int i = 0; ok && i < n; ++i) {
        OGRFeature f(layer->GetLayerDefn());
        f.SetField(0, "20261214101530");
        double x0, y0, x1, y1;
        PositionAt(i, x0, y0);
        PositionAt(i + 1, x1, y1);
        if (l.points) {
            OGRPoint p(x0, y0);
            f.SetGeometry(&p);
        } else {
            OGRLineString line;
            line.addPoint(x0, y0);
            line.addPoint(x1, y1);
            f.SetGeometry(&line);
        }
        ok = layer->CreateFeature(&f) == OGRERR_NONE;
    }
    if (ok) {
        const std::string sql = "CREATE SPATIAL INDEX ON " + fs::path(path).stem().string();
        ds->ExecuteSQL(sql.c_str(), nullptr, nullptr);
    }
    GDALClose(ds);
    return ok;
}

// Appends the segments from `from` through the driver, as the GPS session does; false when
// one is refused.
bool AppendThroughDriver(const Layer& l, const std::string& path, int from, int count, Cost& cost)
{
    OrmidalLibrary lib;
    if (!lib.Bind())
        return false;
    VectorSource* d = lib.create();
    d->SetMapSRS("EPSG:3301");
    if (!d->OpenEx(path.c_str(), 1))
        return false;
    InstructionCounter counter;
    const double startInstructions = counter.Read();
    const Cost start = Now();
    CALLGRIND_TOGGLE_COLLECT;
    bool ok = true;
    for (int i = from; ok && i < from + count; ++i) {
        double x0, y0, x1, y1;
        PositionAt(i, x0, y0);
        PositionAt(i + 1, x1, y1);
        // In WGS84 as the receiver gives it.
        double xy[4] = {x0, y0, x1, y1};
        d->TransformPoints(xy, 2, "EPSG:4326", "EPSG:3301");
        CGeoPoint pts[2] = {{xy[0], xy[1]}, {xy[2], xy[3]}};
        int32_t parts[1] = {2};
        CFeature rec{};
        rec.type = l.points ? FT_POINT : FT_LINE;
        rec.points = pts;
        rec.pointCount = l.points ? 1 : 2;
        rec.partCounts = l.points ? nullptr : parts;
        rec.partCount = l.points ? 0 : 1;
        CFieldList values(1);
        values.SetItem(0, "20261214101530", 4);
        ok = d->AddFeature(&rec, &values, "EPSG:4326");
        if (ok && g_readView) {
            d->SetSpatialFilterRect(x1 - 100, y1 - 100, x1 + 100, y1 + 100);
            for (CFeature* f = d->GetFirstFeature(1); f; f = d->GetNextFeature(1))
                d->FreeFeature(f);
            d->SetSpatialFilterRect(0, 0, 0, 0);
        }
    }
    CALLGRIND_TOGGLE_COLLECT;
    const Cost end = Now();
    const double instructions = counter.Read();
    cost = {end.wchar - start.wchar, end.storage - start.storage, end.cpu - start.cpu,
            startInstructions < 0 ? -1 : instructions - startInstructions};
    lib.free(d);
    return ok;
}

bool AppendThroughGdal(const Layer& l, const std::string& path, int from, int count, Cost& cost)
{
    GDALAllRegister();
    GDALDataset* ds =
        GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr);
    if (!ds)
        return false;
    OGRLayer* layer = ds->GetLayer(0);
    OGRSpatialReference wgs;
    wgs.SetFromUserInput("EPSG:4326");
    wgs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    OGRSpatialReference grid;
    grid.importFromEPSG(3301);
    OGRCoordinateTransformation* toWgs = OGRCreateCoordinateTransformation(&grid, &wgs);
    OGRCoordinateTransformation* toGrid = OGRCreateCoordinateTransformation(&wgs, &grid);
    InstructionCounter counter;
    const double startInstructions = counter.Read();
    const Cost start = Now();
    CALLGRIND_TOGGLE_COLLECT;
    bool ok = toWgs && toGrid;
    for (int i = from; ok && i < from + count; ++i) {
        double x[2], y[2];
        PositionAt(i, x[0], y[0]);
        PositionAt(i + 1, x[1], y[1]);
        toWgs->Transform(2, x, y);
        toGrid->Transform(2, x, y);
        OGRFeature f(layer->GetLayerDefn());
        f.SetField(0, "20261214101530");
        if (l.points) {
            OGRPoint p(x[0], y[0]);
            f.SetGeometry(&p);
        } else {
            OGRLineString line;
            line.addPoint(x[0], y[0]);
            line.addPoint(x[1], y[1]);
            f.SetGeometry(&line);
        }
        ok = layer->CreateFeature(&f) == OGRERR_NONE && layer->SyncToDisk() == OGRERR_NONE;
        if (ok && g_readView) {
            layer->SetSpatialFilterRect(x[1] - 100, y[1] - 100, x[1] + 100, y[1] + 100);
            for (auto& read : *layer)
                (void)read;
            layer->SetSpatialFilter(nullptr);
        }
    }
    CALLGRIND_TOGGLE_COLLECT;
    const Cost end = Now();
    const double instructions = counter.Read();
    cost = {end.wchar - start.wchar, end.storage - start.storage, end.cpu - start.cpu,
            startInstructions < 0 ? -1 : instructions - startInstructions};
    OGRCoordinateTransformation::DestroyCT(toWgs);
    OGRCoordinateTransformation::DestroyCT(toGrid);
    GDALClose(ds);
    return ok;
}

// One side in a process of its own: the cost per segment, or a negative cpu when it failed.
Cost InChild(bool driver, const Layer& l, const std::string& path, int from, int count)
{
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return {0, 0, -1};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFd[0]);
        Cost c;
        const bool ok = driver ? AppendThroughDriver(l, path, from, count, c)
                               : AppendThroughGdal(l, path, from, count, c);
        if (!ok)
            c.cpu = -1;
        const ssize_t put = write(pipeFd[1], &c, sizeof c);
        _exit(put == ssize_t(sizeof c) ? 0 : 1);
    }
    close(pipeFd[1]);
    Cost c{0, 0, -1};
    if (read(pipeFd[0], &c, sizeof c) != ssize_t(sizeof c))
        c.cpu = -1;
    close(pipeFd[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (c.cpu >= 0)
        c = {c.wchar / count, c.storage / count, c.cpu / count,
             c.instructions < 0 ? -1 : c.instructions / count};
    return c;
}

std::string Thousands(double instructions)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", instructions / 1e3);
    return instructions < 0 ? "n/a" : text;
}

std::string Ratio(double a, double b)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", a / b);
    return a < 0 || b <= 0 ? "n/a" : text;
}

void CopySet(const std::string& from, const std::string& to)
{
    for (const char* e : {".shp", ".shx", ".dbf", ".prj", ".cpg", ".qix"}) {
        const fs::path source = fs::path(from).replace_extension(e);
        if (fs::exists(source))
            fs::copy_file(source, fs::path(to).replace_extension(e),
                          fs::copy_options::overwrite_existing);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int segments = 300;
    std::string folder = "/var/tmp/bench_track_append." + std::to_string(getpid());
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--segments") == 0 && i + 1 < argc)
            segments = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc)
            folder = argv[++i];
        else if (std::strcmp(argv[i], "--read") == 0)
            g_readView = true;
    }
    GDALAllRegister();
    fs::create_directories(folder);
    const Layer layers[] = {{"track (lines, ID)", false, 0}, {"points, 6 text fields", true, 5}};
    std::printf("%d segments appended at each size%s, per segment (kinstr: thousands of user-space "
                "instructions):\n",
                segments, g_readView ? ", each followed by a read of the view" : "");
    std::printf("%-22s %7s | %10s %10s %8s %9s | %10s %10s %8s %9s\n", "layer", "size",
                "ours wchar", "storage", "ms", "kinstr", "GDAL wchar", "storage", "ms", "kinstr");
    int failed = 0;
    for (const Layer& l : layers) {
        Cost ours[2], peer[2];
        int row = 0;
        for (int size : {0, 50000}) {
            const std::string base = folder + "/base.shp", a = folder + "/ours.shp",
                              b = folder + "/peer.shp";
            if (!MakeLayer(l, base, size)) {
                std::printf("the layer could not be made\n");
                return 1;
            }
            CopySet(base, a);
            CopySet(base, b);
            ours[row] = InChild(true, l, a, size, segments);
            peer[row] = InChild(false, l, b, size, segments);
            failed += ours[row].cpu < 0 || peer[row].cpu < 0;
            std::printf("%-22s %7d | %10.0f %10.0f %8.3f %9s | %10.0f %10.0f %8.3f %9s\n", l.name,
                        size, ours[row].wchar, ours[row].storage, ours[row].cpu * 1e3,
                        Thousands(ours[row].instructions).c_str(), peer[row].wchar,
                        peer[row].storage, peer[row].cpu * 1e3,
                        Thousands(peer[row].instructions).c_str());
            ++row;
        }
        std::printf("%-22s %7s | %10.2f %10s %8.2f %9s | %10.2f %10s %8.2f %9s\n", "", "ratio",
                    ours[1].wchar / ours[0].wchar, "", ours[1].cpu / ours[0].cpu,
                    Ratio(ours[1].instructions, ours[0].instructions).c_str(),
                    peer[1].wchar / peer[0].wchar, "", peer[1].cpu / peer[0].cpu,
                    Ratio(peer[1].instructions, peer[0].instructions).c_str());
    }
    fs::remove_all(folder);
    return failed ? 1 : 0;
}
