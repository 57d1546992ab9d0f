// Map rendering benchmark: the whole job of drawing a map document into a 1920 x 1080 PNG,
// ours against MapServer's map2img, each side a process of its own that starts, binds its
// libraries, opens the document, draws, writes the PNG and exits. The two sides run in turn
// (ours, map2img, ours, ...) after one warm-up run each; every figure is a median.
//
//   bench_render_map [--data DIR] [--stands N] [--voronoi-stands N] [--sets LIST] [--runs R]
//                    [--keep]
//
// Data sets (LIST is a comma list of their names, all by default):
//   sample    the sample map at benchmark size (N stands, 200 000 by default: stands, cadastre,
//             roads, points, aerial image, each shapefile with its spatial index)
//   voronoi   vector only, no spatial index: Voronoi stands (many small polygons), roads and
//             points, N stands (200 000 by default)
//   voronoi20 the same kind with a tenth of the stands
// Rows per data set: the full extent and a 3 km view, labels off and on, and a 400 m view at
// the corner of the data (little to draw: what start-up, the document and the PNG cost by
// themselves). map2img draws the rectangle that our map showed (a map keeps its view on the
// data), and the floor reads that rectangle too.
//
// Our job runs as this program with --job (below), which prints its in-process breakdown:
// binding the libraries (the map model, the drawing engine and both drivers, with GDAL), the
// engine's set-up (fonts, symbols, canvas), opening the document, drawing, writing the PNG and
// freeing it all; "outside" is the rest of the process's wall-clock time (starting up to the
// first timer, and the exit after the last one with the libraries' finalisers). Probe runs per row,
// as many as the timed ones (not timed as jobs), add the drawing time of each layer alone, a fresh
// full drawing and right after it the floor: a plain OGR loop, in the same process, reading the
// same layers' features with their geometries over the same view, and a plain GDAL read of each
// image layer's part in the view at the size it shows in the picture (as a drawing reads it).
// "draw/flr" is the median of those pairs' ratios of wall-clock time; "cpu" the same of processor
// time (the drawing's over all its threads, since it reads ahead on a second one), "thread" of the
// drawing thread's alone against the floor's. On a busy machine the wall-clock ratio mostly tells
// how the scheduler treated the drawing's two threads.
//
// DIR defaults to bench-data in the build folder; each data set is generated there by the
// sample map generator when its document is missing.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Exports.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "GisMap.h"
#include "RasterSource.h"
#include "RenderEngine.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Processor time of this process (all its threads), milliseconds.
double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Processor time of the calling thread, milliseconds.
double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string ExeDir()
{
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

// ---- the document's text form: extent and layer files ----

struct Document {
    double extent[4] = {0, 0, 0, 0};
    std::vector<std::string> vectorFiles;  // full paths of the shapefiles, top layer first
    std::vector<std::string> imageFiles;   // full paths of the images
};

bool ReadDocument(const std::string& gst, Document& doc)
{
    std::ifstream in(gst);
    std::string line;
    int found = 0;
    const fs::path dir = fs::path(gst).parent_path();
    while (std::getline(in, line)) {
        double a, b;
        char file[512];
        if (std::sscanf(line.c_str(), "\"\\GEOSET\\MBR\\LOWERLEFT\" = \"%lf,%lf\"", &a, &b) == 2) {
            doc.extent[0] = a;
            doc.extent[1] = b;
            ++found;
        } else if (std::sscanf(line.c_str(), "\"\\GEOSET\\MBR\\UPPERRIGHT\" = \"%lf,%lf\"", &a,
                               &b) == 2) {
            doc.extent[2] = a;
            doc.extent[3] = b;
            ++found;
        } else if (std::sscanf(line.c_str(), "\"\\TABLE\\%*d\\FILE\" = \"%511[^\"]\"", file) == 1) {
            if (fs::path(file).extension() == ".shp")
                doc.vectorFiles.push_back((dir / file).string());
            else if (fs::path(file).extension() == ".tif")
                doc.imageFiles.push_back((dir / file).string());
        }
    }
    return found == 2;
}

// ---- the job: one whole drawing in this process ----

struct Job {
    std::string gst, out;
    double cx = 0, cy = 0, width = 0;
    bool labels = false;
    bool probe = false;
};

struct Bound {
    void* handles[4] = {};
    CreateGisMapFn createMap = nullptr;
    FreeGisMapFn freeMap = nullptr;
    CreatePentrelFn createEngine = nullptr;
    FreePentrelFn freeEngine = nullptr;
    CreateQuintrelFn createRaster = nullptr;
    FreeQuintrelFn freeRaster = nullptr;
};

// Binds the map model, the engine and both drivers as the program does (the map model finds
// the vector driver already bound when it opens the first layer).
bool Bind(const std::string& bin, Bound& b)
{
    const char* files[4] = {"libLumbra.so", "libPentrel.so", "libQuintrel.so", "libOrmidal.so"};
    for (int k = 0; k < 4; ++k) {
        b.handles[k] = dlopen((bin + "/" + files[k]).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!b.handles[k]) {
            std::fprintf(stderr, "bench_render_map: %s\n", dlerror());
            return false;
        }
    }
    b.createMap = reinterpret_cast<CreateGisMapFn>(dlsym(b.handles[0], EXPORT_CREATE_GIS_MAP));
    b.freeMap = reinterpret_cast<FreeGisMapFn>(dlsym(b.handles[0], EXPORT_FREE_GIS_MAP));
    b.createEngine = reinterpret_cast<CreatePentrelFn>(dlsym(b.handles[1], EXPORT_CREATE_PENTREL));
    b.freeEngine = reinterpret_cast<FreePentrelFn>(dlsym(b.handles[1], EXPORT_FREE_PENTREL));
    b.createRaster =
        reinterpret_cast<CreateQuintrelFn>(dlsym(b.handles[2], EXPORT_CREATE_QUINTREL));
    b.freeRaster = reinterpret_cast<FreeQuintrelFn>(dlsym(b.handles[2], EXPORT_FREE_QUINTREL));
    return b.createMap && b.freeMap && b.createEngine && b.freeEngine && b.createRaster &&
           b.freeRaster;
}

// A new map with the document open and the job's view; with onlyLayer set, every other layer
// is hidden. Null when the document does not open.
GisMap* OpenMap(const Bound& b, RenderEngine* engine, const Job& job,
                const char* onlyLayer = nullptr)
{
    GisMap* map = b.createMap(0);
    map->SetWindowSize(kWidth, kHeight);
    if (map->OpenGeoset(job.gst.c_str()) != 1) {
        b.freeMap(map);
        return nullptr;
    }
    CGisLayers* layers = map->GetLayers();
    for (int i = 0; i < layers->GetLayerCount(); ++i) {
        CGisLayer* layer = layers->GetLayer(i);
        if (!job.labels)
            layer->SetAutoLabel(0);
        if (onlyLayer)
            layer->SetVisible(std::strcmp(layer->GetLayerName(), onlyLayer) == 0);
    }
    map->SetPentrel(engine);
    map->SetView(job.width, job.cx, job.cy);
    return map;
}

// The floor: a plain OGR loop over the same layers and view and a plain read of the images'
// part in the view, through GDAL's C interface as the drivers have loaded it. Milliseconds, or
// -1 when GDAL is not found.
double Floor(const Document& doc, const CGeoRect& view, long& features);

// Each layer drawn alone on a new map, in this process.
void ProbeLayers(const Bound& b, RenderEngine* engine, const Job& job)
{
    GisMap* map = OpenMap(b, engine, job);
    if (!map)
        return;
    std::vector<std::string> names;
    CGisLayers* layers = map->GetLayers();
    for (int i = layers->GetLayerCount() - 1; i >= 0; --i)
        names.push_back(layers->GetLayer(i)->GetLayerName());
    b.freeMap(map);
    for (const std::string& name : names) {
        map = OpenMap(b, engine, job, name.c_str());
        auto t0 = Clock::now();
        int elements = map ? map->DrawMap(1) : 0;
        auto t1 = Clock::now();
        if (map)
            b.freeMap(map);
        std::printf("layer %s %.3f %d\n", name.c_str(), Ms(t0, t1), elements);
    }
}

int RunJob(const Job& job)
{
    double cpu[7];
    cpu[0] = CpuMs();
    const auto t0 = Clock::now();
    Bound b;
    if (!Bind(ExeDir(), b))
        return 1;
    const auto t1 = Clock::now();
    cpu[1] = CpuMs();
    RenderEngine* engine = b.createEngine(0);
    engine->SetFontDir(nullptr);
    engine->InitSymbols();
    if (engine->CreateCanvas(kWidth, kHeight) != 1)
        return 1;
    engine->SetDpi(96, 96);
    const auto t2 = Clock::now();
    cpu[2] = CpuMs();
    GisMap* map = OpenMap(b, engine, job);
    if (!map) {
        std::fprintf(stderr, "bench_render_map: cannot open %s\n", job.gst.c_str());
        return 1;
    }
    const auto t3 = Clock::now();
    cpu[3] = CpuMs();
    const int elements = map->DrawMap(1);
    const auto t4 = Clock::now();
    cpu[4] = CpuMs();
    RasterSource* writer = b.createRaster();
    if (writer->SaveImage(job.out.c_str(), kWidth, kHeight, engine->GetPixels(), 0) != 1) {
        std::fprintf(stderr, "bench_render_map: cannot write %s\n", job.out.c_str());
        return 1;
    }
    const auto t5 = Clock::now();
    cpu[5] = CpuMs();
    b.freeRaster(writer);
    CGeoRect view;
    map->GetViewExtent(&view);
    b.freeMap(map);
    std::printf("view %.6f %.6f %.6f %.6f\n", view[0], view[1], view[2], view[3]);
    if (job.probe) {
        ProbeLayers(b, engine, job);
        // A fresh full drawing and the floor right after it, a pair from one moment.
        GisMap* again = OpenMap(b, engine, job);
        const auto d0 = Clock::now();
        const double c0 = CpuMs(), t0 = ThreadCpuMs();
        if (again)
            again->DrawMap(1);
        const double drawn = Ms(d0, Clock::now());
        const double drawnCpu = CpuMs() - c0, drawnThread = ThreadCpuMs() - t0;
        if (again)
            b.freeMap(again);
        Document doc;
        long features = 0;
        ReadDocument(job.gst, doc);
        const double f0 = CpuMs();
        const double floor = Floor(doc, view, features);
        const double floorCpu = CpuMs() - f0;
        std::printf("floor %.3f %ld %.3f %.3f %.3f %.3f\n", floor, features, drawn, floorCpu,
                    drawnCpu, drawnThread);
    }
    engine->FreeCanvas();
    b.freeEngine(engine);
    const auto t6 = Clock::now();
    cpu[6] = CpuMs();
    std::printf("job %.3f %.3f %.3f %.3f %.3f %.3f %d\n", Ms(t0, t1), Ms(t1, t2), Ms(t2, t3),
                Ms(t3, t4), Ms(t4, t5), Ms(t5, t6), elements);
    if (!job.probe)
        std::printf("cpu %.3f %.3f %.3f %.3f %.3f %.3f\n", cpu[1] - cpu[0], cpu[2] - cpu[1],
                    cpu[3] - cpu[2], cpu[4] - cpu[3], cpu[5] - cpu[4], cpu[6] - cpu[5]);
    std::fflush(stdout);
    return 0;
}

// ---- the floor through GDAL's C interface ----

std::string GdalLibraryPath()
{
    std::string found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/libgdal.so"))
                *static_cast<std::string*>(data) = info->dlpi_name;
            return 0;
        },
        &found);
    return found;
}

// Reads each image's part in the view x0..x1, y0..y1 (a north-up image), every band as bytes,
// at the size that part shows in the picture, nearest neighbour (GDAL's default).
bool ReadImages(void* gdal, const Document& doc, double x0, double y0, double x1, double y1)
{
    using OpenFn = void* (*)(const char*, unsigned, const char* const*, const char* const*,
                             const char* const*);
    using IoFn =
        int (*)(void*, int, int, int, int, int, void*, int, int, int, int, int*, int, int, int);
    auto open = reinterpret_cast<OpenFn>(dlsym(gdal, "GDALOpenEx"));
    auto close = reinterpret_cast<void (*)(void*)>(dlsym(gdal, "GDALClose"));
    auto transform = reinterpret_cast<int (*)(void*, double*)>(dlsym(gdal, "GDALGetGeoTransform"));
    auto sizeX = reinterpret_cast<int (*)(void*)>(dlsym(gdal, "GDALGetRasterXSize"));
    auto sizeY = reinterpret_cast<int (*)(void*)>(dlsym(gdal, "GDALGetRasterYSize"));
    auto bands = reinterpret_cast<int (*)(void*)>(dlsym(gdal, "GDALGetRasterCount"));
    auto io = reinterpret_cast<IoFn>(dlsym(gdal, "GDALDatasetRasterIO"));
    if (!open || !close || !transform || !sizeX || !sizeY || !bands || !io)
        return false;
    const double perPixel = (x1 - x0) / kWidth;
    for (const std::string& file : doc.imageFiles) {
        void* ds = open(file.c_str(), 0x02 /* GDAL_OF_RASTER */, nullptr, nullptr, nullptr);
        double gt[6];
        if (!ds || transform(ds, gt) != 0 || gt[1] <= 0 || gt[5] >= 0) {
            if (ds)
                close(ds);
            continue;
        }
        const int width = sizeX(ds), height = sizeY(ds);
        const int c0 = std::max(0, static_cast<int>((x0 - gt[0]) / gt[1]));
        const int c1 = std::min(width, static_cast<int>(std::ceil((x1 - gt[0]) / gt[1])));
        const int r0 = std::max(0, static_cast<int>((gt[3] - y1) / -gt[5]));
        const int r1 = std::min(height, static_cast<int>(std::ceil((gt[3] - y0) / -gt[5])));
        const int outW = static_cast<int>((c1 - c0) * gt[1] / perPixel + 0.5);
        const int outH = static_cast<int>((r1 - r0) * -gt[5] / perPixel + 0.5);
        const int count = bands(ds);
        if (c1 > c0 && r1 > r0 && outW > 0 && outH > 0 && count > 0) {
            std::vector<unsigned char> pixels(static_cast<size_t>(outW) * outH * count);
            io(ds, 0 /* GF_Read */, c0, r0, c1 - c0, r1 - r0, pixels.data(), outW, outH,
               1 /* GDT_Byte */, count, nullptr, 0, 0, 0);
        }
        close(ds);
    }
    return true;
}

double Floor(const Document& doc, const CGeoRect& view, long& features)
{
    void* gdal = dlopen(GdalLibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!gdal)
        return -1;
    using OpenFn = void* (*)(const char*, unsigned, const char* const*, const char* const*,
                             const char* const*);
    auto open = reinterpret_cast<OpenFn>(dlsym(gdal, "GDALOpenEx"));
    auto close = reinterpret_cast<void (*)(void*)>(dlsym(gdal, "GDALClose"));
    auto layerOf = reinterpret_cast<void* (*)(void*, int)>(dlsym(gdal, "GDALDatasetGetLayer"));
    auto filter = reinterpret_cast<void (*)(void*, double, double, double, double)>(
        dlsym(gdal, "OGR_L_SetSpatialFilterRect"));
    auto next = reinterpret_cast<void* (*)(void*)>(dlsym(gdal, "OGR_L_GetNextFeature"));
    auto geometry = reinterpret_cast<void* (*)(void*)>(dlsym(gdal, "OGR_F_GetGeometryRef"));
    auto destroy = reinterpret_cast<void (*)(void*)>(dlsym(gdal, "OGR_F_Destroy"));
    if (!open || !close || !layerOf || !filter || !next || !geometry || !destroy) {
        dlclose(gdal);
        return -1;
    }
    const double x0 = std::min(view[0], view[2]), x1 = std::max(view[0], view[2]);
    const double y0 = std::min(view[1], view[3]), y1 = std::max(view[1], view[3]);
    const auto t0 = Clock::now();
    for (const std::string& file : doc.vectorFiles) {
        void* ds = open(file.c_str(), 0x04 /* GDAL_OF_VECTOR */, nullptr, nullptr, nullptr);
        void* layer = ds ? layerOf(ds, 0) : nullptr;
        if (!layer)
            continue;
        filter(layer, x0, y0, x1, y1);
        while (void* f = next(layer)) {
            features += geometry(f) != nullptr;
            destroy(f);
        }
        close(ds);
    }
    const bool images = ReadImages(gdal, doc, x0, y0, x1, y1);
    const auto t1 = Clock::now();
    dlclose(gdal);  // GDAL stays, the drivers hold it
    return images ? Ms(t0, t1) : -1;
}

// ---- running the two sides as processes ----

struct Process {
    int rc = -1;
    double wall = 0, cpu = 0;  // milliseconds
    std::string out;           // what it printed (ours only)
};

// Runs a program with an argument list (no shell); its standard output is kept when capture
// is set, else discarded with its errors.
Process Spawn(const std::vector<std::string>& args, bool capture)
{
    Process p;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    if (capture && pipe(pipeFds) != 0)
        return p;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (capture) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    const auto t0 = Clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (capture)
        close(pipeFds[1]);
    if (rc == 0 && capture) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
            p.out.append(buffer, static_cast<size_t>(n));
    }
    if (capture)
        close(pipeFds[0]);
    if (rc != 0)
        return p;
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) < 0)
        return p;
    p.wall = Ms(t0, Clock::now());
    p.cpu = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
            (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
    p.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return p;
}

bool OnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

std::string Num(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.6f", v);
    return b;
}

struct DataSet {
    std::string name, title, dir;
    long stands = 0;
    bool voronoi = false;
};

struct View {
    const char* name;
    double cx, cy, width;  // width in map units; the height follows the picture's shape
    bool labels;
};

std::vector<std::string> OursArgs(const std::string& bin, const DataSet& set, const View& v,
                                  bool probe)
{
    std::vector<std::string> a = {bin + "/bench_render_map",
                                  "--job",
                                  set.dir + "/bench.gst",
                                  set.dir + "/ours.png",
                                  Num(v.cx),
                                  Num(v.cy),
                                  Num(v.width),
                                  v.labels ? "1" : "0"};
    if (probe)
        a.push_back("--probe");
    return a;
}

// map2img draws the rectangle that our map showed (a map keeps its view near the data and
// fits it to the picture's shape), given as extent[4] = left, top, right, bottom.
std::vector<std::string> PeerArgs(const DataSet& set, const View& v, const double extent[4])
{
    return {"map2img",
            "-m",
            set.dir + (v.labels ? "/bench.map" : "/bench_nolabels.map"),
            "-o",
            set.dir + "/mapserver.png",
            "-s",
            std::to_string(kWidth),
            std::to_string(kHeight),
            "-e",
            Num(extent[0]),
            Num(std::min(extent[1], extent[3])),
            Num(extent[2]),
            Num(std::max(extent[1], extent[3]))};
}

// The view our job drew, from its output; false when it printed none.
bool ViewOf(const std::string& out, double extent[4])
{
    const size_t at = out.find("view ");
    return at != std::string::npos &&
           std::sscanf(out.c_str() + at, "view %lf %lf %lf %lf", &extent[0], &extent[1], &extent[2],
                       &extent[3]) == 4;
}

// One row's figures.
struct Row {
    std::vector<double> ours, oursCpu, peer, peerCpu, pairs, floor, floorPairs;
    std::vector<double> floorCpuPairs, floorThreadPairs;  // processor-time ratios
    std::vector<double> parts[6];                         // bind, engine, document, draw, png, exit
    std::vector<double> cpuParts[6];
    // The whole process's wall-clock time outside the parts: starting the program up to its
    // first timer, and after the last one, the exit (library finalisers, unmapping).
    std::vector<double> outside, outsideCpu;
    std::map<std::string, std::vector<double>> layers;
    std::map<std::string, int> layerElements;
    int elements = 0;
    bool failed = false;
};

// Reads the lines our job printed into the row.
void Collect(const std::string& out, Row& row, bool timed)
{
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        double v[6];
        int elements = 0;
        char name[128];
        double ms = 0;
        long count = 0;
        if (timed && std::sscanf(line.c_str(), "job %lf %lf %lf %lf %lf %lf %d", &v[0], &v[1],
                                 &v[2], &v[3], &v[4], &v[5], &elements) == 7) {
            for (int k = 0; k < 6; ++k)
                row.parts[k].push_back(v[k]);
            row.elements = elements;
        } else if (timed && std::sscanf(line.c_str(), "cpu %lf %lf %lf %lf %lf %lf", &v[0], &v[1],
                                        &v[2], &v[3], &v[4], &v[5]) == 6) {
            for (int k = 0; k < 6; ++k)
                row.cpuParts[k].push_back(v[k]);
        } else if (std::sscanf(line.c_str(), "layer %127s %lf %d", name, &ms, &elements) == 3) {
            row.layers[name].push_back(ms);
            row.layerElements[name] = elements;
        } else if (double drawn = 0, cpu[3] = {0, 0, 0};
                   std::sscanf(line.c_str(), "floor %lf %ld %lf %lf %lf %lf", &ms, &count, &drawn,
                               &cpu[0], &cpu[1], &cpu[2]) >= 3) {
            row.floor.push_back(ms);
            if (ms > 0)
                row.floorPairs.push_back(drawn / ms);
            if (cpu[0] > 0) {
                row.floorCpuPairs.push_back(cpu[1] / cpu[0]);
                row.floorThreadPairs.push_back(cpu[2] / cpu[0]);
            }
        }
    }
}

Row MeasureRow(const std::string& bin, const DataSet& set, const View& v, int runs, bool peer)
{
    Row row;
    double extent[4];
    // Warm-up, with the files into the page cache; it also tells the view drawn.
    if (!ViewOf(Spawn(OursArgs(bin, set, v, false), true).out, extent)) {
        row.failed = true;
        return row;
    }
    if (peer)
        Spawn(PeerArgs(set, v, extent), false);
    for (int r = 0; r < runs && !row.failed; ++r) {
        Process ours = Spawn(OursArgs(bin, set, v, false), true);
        row.failed = ours.rc != 0;
        row.ours.push_back(ours.wall);
        row.oursCpu.push_back(ours.cpu);
        const size_t before = row.parts[0].size();
        Collect(ours.out, row, true);
        if (row.parts[0].size() > before) {
            double inside = 0;
            for (const auto& part : row.parts)
                inside += part.back();
            row.outside.push_back(ours.wall - inside);
        }
        if (!row.cpuParts[0].empty() && row.cpuParts[0].size() == row.outside.size()) {
            double inside = 0;
            for (const auto& part : row.cpuParts)
                inside += part.back();
            row.outsideCpu.push_back(ours.cpu - inside);
        }
        if (!peer)
            continue;
        Process m = Spawn(PeerArgs(set, v, extent), false);
        if (m.rc != 0) {
            std::fprintf(stderr, "bench_render_map: map2img failed (%d)\n", m.rc);
            row.failed = true;
        }
        row.peer.push_back(m.wall);
        row.peerCpu.push_back(m.cpu);
        row.pairs.push_back(ours.wall / m.wall);
    }
    for (int r = 0; r < runs && !row.failed; ++r)
        Collect(Spawn(OursArgs(bin, set, v, true), true).out, row, false);
    return row;
}

bool EnsureData(const std::string& bin, const DataSet& set)
{
    const std::string stamp = set.dir + "/stands.txt";
    std::string made;
    if (std::ifstream s(stamp); s)
        std::getline(s, made);
    if (fs::exists(set.dir + "/bench.gst") && made == std::to_string(set.stands))
        return true;
    std::printf("generating %s (%ld stands) in %s ...\n", set.title.c_str(), set.stands,
                set.dir.c_str());
    std::fflush(stdout);
    std::vector<std::string> args = {bin + "/samplemap",
                                     "--out",
                                     set.dir,
                                     "--stands",
                                     std::to_string(set.stands),
                                     "--name",
                                     "bench",
                                     "--no-zoom-ranges",
                                     "--mapfile",
                                     bin + "/Fonts/BrenvoltMap.ttf"};
    if (set.voronoi)
        args.push_back("--voronoi");
    Process p = Spawn(args, false);
    if (p.rc != 0) {
        std::fprintf(stderr, "bench_render_map: the generator failed (%d)\n", p.rc);
        return false;
    }
    std::ofstream(stamp) << set.stands << "\n";
    return true;
}

struct Goals {
    bool whole = true, floor = true, bind = true, measured = false;
};

void PrintRow(const View& v, const Row& row, bool peer, Goals& goals)
{
    const double ours = Median(row.ours);
    std::printf("%-24s %8d %9.1f %9.1f", v.name, row.elements, ours, Median(row.oursCpu));
    if (peer && !row.peer.empty()) {
        const double ratio = ours / Median(row.peer);
        std::printf(" %9.1f %9.1f %7.3f %7.3f %7.3f\n", Median(row.peer), Median(row.peerCpu),
                    ratio, Median(row.pairs), Median(row.oursCpu) / Median(row.peerCpu));
        goals.whole = goals.whole && ratio <= 0.5;
        goals.measured = true;
    } else {
        std::printf(" %9s %9s %7s %7s %7s\n", "-", "-", "-", "-", "-");
    }
}

void PrintBreakdown(const View& v, const Row& row, Goals& goals)
{
    std::printf("%-24s", v.name);
    for (const auto& part : row.parts)
        std::printf(" %8.1f", Median(part));
    std::printf(" %8.1f  |", Median(row.outside));
    for (const auto& part : row.cpuParts)
        std::printf(" %6.1f", Median(part));
    std::printf(" %7.1f", Median(row.outsideCpu));
    // The drawing against the floor: pairs measured one after the other in one process.
    const double ratio = Median(row.floorPairs);
    std::printf("  | %7.1f %8.2f %6.2f %6.2f\n", Median(row.floor), ratio,
                Median(row.floorCpuPairs), Median(row.floorThreadPairs));
    goals.bind = goals.bind && Median(row.parts[0]) < 50;
    if (std::strncmp(v.name, "full extent, no labels", 22) == 0)
        goals.floor = goals.floor && ratio <= 1.5;
}

void RunDataSet(const std::string& bin, const DataSet& set, int runs, bool peer, bool keep,
                Goals& goals)
{
    Document doc;
    if (!EnsureData(bin, set) || !ReadDocument(set.dir + "/bench.gst", doc)) {
        std::fprintf(stderr, "bench_render_map: no usable document in %s\n", set.dir.c_str());
        goals.whole = false;
        return;
    }
    const double* e = doc.extent;
    const double cx = (e[0] + e[2]) / 2, cy = (e[1] + e[3]) / 2;
    const double full = std::max(e[2] - e[0], (e[3] - e[1]) * kWidth / kHeight);
    const View views[] = {{"full extent, no labels", cx, cy, full, false},
                          {"full extent, labels", cx, cy, full, true},
                          {"zoom 3 km, no labels", cx, cy, 3000, false},
                          {"zoom 3 km, labels", cx, cy, 3000, true},
                          {"corner view 400 m", e[2], e[3], 400, true}};
    std::printf("\n%s: %s, %ld stands; %d runs a side, alternated, medians\n", set.name.c_str(),
                set.title.c_str(), set.stands, runs);
    std::printf("%-24s %8s %9s %9s %9s %9s %7s %7s %7s\n", "whole job", "elements", "ours ms",
                "ours cpu", "map2img", "m2i cpu", "ratio", "pairs", "cpu");
    std::vector<Row> rows;
    for (const View& v : views) {
        rows.push_back(MeasureRow(bin, set, v, runs, peer));
        PrintRow(v, rows.back(), peer, goals);
        std::fflush(stdout);
        if (keep) {
            const std::string tag = std::string(v.name).substr(0, std::string(v.name).find(',')) +
                                    (v.labels ? " labels" : "");
            fs::rename(set.dir + "/ours.png", set.dir + "/ours " + tag + ".png");
            if (peer)
                fs::rename(set.dir + "/mapserver.png", set.dir + "/mapserver " + tag + ".png");
        }
    }
    std::printf(
        "%-24s %8s %8s %8s %8s %8s %8s %8s  | %6s %6s %6s %6s %6s %6s %7s  | %7s %8s %6s %6s\n",
        "ours in process, ms", "bind", "engine", "document", "draw", "png", "exit", "outside",
        "bind", "engine", "doc", "draw", "png", "exit", "outside", "floor", "draw/flr", "cpu",
        "thread");
    std::printf("%-24s %62s  | %49s\n", "", "wall-clock (outside: process start and end)",
                "processor (all threads)");
    for (size_t k = 0; k < rows.size(); ++k)
        PrintBreakdown(views[k], rows[k], goals);
    std::printf("drawing by layer (each alone, ms / elements):");
    for (size_t k = 0; k < rows.size(); k += 1) {
        if (k != 0 && k != 1)
            continue;
        std::printf("\n  %s:", views[k].name);
        for (const auto& [name, times] : rows[k].layers)
            std::printf("  %s %.1f/%d", name.c_str(), Median(times),
                        rows[k].layerElements.at(name));
    }
    std::printf("\n");
}

int Usage()
{
    std::fprintf(
        stderr,
        "usage: bench_render_map [--data DIR] [--stands N] [--voronoi-stands N] [--sets LIST] "
        "[--runs R] [--keep]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 8 && std::strcmp(argv[1], "--job") == 0) {
        Job job{argv[2],
                argv[3],
                std::atof(argv[4]),
                std::atof(argv[5]),
                std::atof(argv[6]),
                std::strcmp(argv[7], "1") == 0,
                argc > 8 && std::strcmp(argv[8], "--probe") == 0};
        return RunJob(job);
    }
    const std::string bin = ExeDir();
    std::string dir = (fs::path(bin).parent_path() / "bench-data").string();
    long stands = 200000, voronoiStands = 200000;
    std::string sets = "sample,voronoi,voronoi20";
    int runs = 5;
    bool keep = false;
    for (int k = 1; k < argc; ++k) {
        std::string a = argv[k];
        if (a == "--data" && k + 1 < argc)
            dir = argv[++k];
        else if (a == "--stands" && k + 1 < argc)
            stands = std::strtol(argv[++k], nullptr, 10);
        else if (a == "--voronoi-stands" && k + 1 < argc)
            voronoiStands = std::strtol(argv[++k], nullptr, 10);
        else if (a == "--sets" && k + 1 < argc)
            sets = argv[++k];
        else if (a == "--runs" && k + 1 < argc)
            runs = std::max(1, std::atoi(argv[++k]));
        else if (a == "--keep")
            keep = true;
        else
            return Usage();
    }
    const DataSet all[] = {
        {"sample", "the sample map (stands, cadastre, roads, points, aerial image; spatial index)",
         dir + "/render_map", stands, false},
        {"voronoi", "Voronoi stands, roads, points (vector only, no spatial index)",
         dir + "/render_map_voronoi", voronoiStands, true},
        {"voronoi20", "Voronoi stands, roads, points (vector only, no spatial index)",
         dir + "/render_map_voronoi20", voronoiStands / 10, true}};
    const bool peer = OnPath("map2img");
    std::printf(
        "picture %dx%d; whole jobs as processes (start, bind, open, draw, write the PNG, exit)\n",
        kWidth, kHeight);
    if (!peer)
        std::printf("map2img not found (Debian package mapserver-bin): no comparison\n");
    Goals goals;
    for (const DataSet& set : all)
        if (("," + sets + ",").find("," + set.name + ",") != std::string::npos)
            RunDataSet(bin, set, runs, peer, keep, goals);
    std::printf("\ngoals: whole job at most 0.5 x map2img in every row: %s; full drawing within "
                "1.5 x the floor: "
                "%s; binding under 50 ms: %s\n",
                goals.measured ? (goals.whole ? "met" : "NOT met") : "not measured",
                goals.floor ? "met" : "NOT met", goals.bind ? "met" : "NOT met");
    return 0;
}
