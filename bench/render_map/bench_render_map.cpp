// Map rendering benchmark: the whole job of drawing a map document into a 1920 x 1080 PNG,
// ours against MapServer's map2img, each side a process of its own that starts, binds its
// libraries, opens the document, draws, writes the PNG and exits. The two sides run in turn
// (ours, map2img, the plain OGR read, ours, ...) after one warm-up run each; every figure is a
// median.
//
//   bench_render_map [--data DIR] [--stands N] [--voronoi-stands N] [--sets LIST] [--runs R]
//                    [--keep] [--profile]
//
// Data sets (LIST is a comma list of their names; sample,voronoi20,voronoi by default):
//   sample    the sample map at benchmark size (N stands, 200 000 by default: stands, cadastre,
//             roads, points, aerial image, each shapefile with its spatial index)
//   voronoi20 vector only, no spatial index: Voronoi stands (many small polygons), roads and
//             points, a tenth of M stands (M is 200 000 by default: 20 000)
//   voronoi   the same kind with M stands (200 000)
//   voronoi2m the same kind with ten times M stands (2 000 000). Run only when named: making
//             it takes half a minute and 430 MB on disk, and its five views take about half an
//             hour on a busy 8-core machine (the default sets together a quarter of an hour),
//             two thirds of it map2img placing the labels of the full view (three minutes and
//             3.3 GB a run).
// Rows per data set: the full extent and a 3 km view, labels off and on, and a 400 m view at
// the corner of the data (little to draw: what start-up, the document and the PNG cost by
// themselves). map2img draws the rectangle that our map showed (a map keeps its view on the
// data), and the floor reads that rectangle too.
//
// Tables per data set:
// - whole job: each side's process wall-clock and processor time and their ratio;
// - ours in process: our job (this program with --job, below) prints its in-process breakdown:
//   binding the libraries (the map model, the drawing engine and both drivers, with GDAL), the
//   engine's set-up (fonts, symbols, canvas), opening the document, drawing, writing the PNG
//   and freeing it all; "outside" is the rest of the process's wall-clock time (starting up to
//   the first timer, and the exit after the last one with the libraries' finalisers). Probe
//   runs per row, as many as the timed ones (not timed as jobs), add the drawing time of each
//   layer alone, a fresh full drawing and right after it the floor: a plain OGR loop, in the
//   same process, reading the same layers' features with their geometries over the same view,
//   and a plain GDAL read of each image layer's part in the view at the size it shows in the
//   picture (as a drawing reads it). "draw/flr" is the median of those pairs' ratios of
//   wall-clock time; "cpu" the same of processor time (the drawing's over all its threads,
//   since it reads ahead on a second one), "thread" of the drawing thread's alone against the
//   floor's. On a busy machine the wall-clock ratio mostly tells how the scheduler treated the
//   drawing's two threads;
// - profile: per process (ours, map2img and the same plain read as a process of its own,
//   --floor, which loads GDAL alone), its own peak resident memory, minor page faults and
//   voluntary/involuntary context switches, each from wait4's usage of that child alone (the
//   children's getrusage would give the largest peak of all of them). Then where our timed
//   draw goes: its wall-clock time, the drawing thread's processor time, "reading" the other
//   threads' (the read-ahead), the plain read's wall-clock time in its own process and
//   "rd/OGR" reading against that read's processor time, the page faults and switches while
//   drawing, and the peak memory after opening the document and after drawing;
// - with --profile and perf on the machine, perf's samples of one job on the full view
//   without labels by shared object (the kernel's share is mostly page faults, thread
//   switches and reading the files).
// After the sets, the scaling figures of the full view without labels: per set the draw, the
// peaks, whole job and memory ours/map2img and draw/plain read, and from each Voronoi set to
// the next larger one how draw time, memory and whole jobs grew against the stands.
//
// DIR defaults to bench-data in the build folder; each data set is generated there by the
// sample map generator when its document is missing or was made with another stand count (a
// new folder is made under a temporary name and renamed when complete, so that runs of other
// builds can share DIR). The symbol font the mapfiles name is copied into DIR.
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

// One moment of the job: wall clock, processor time of the process (all its threads) and of
// the calling thread, and the process's resource usage (page faults, switches, peak memory).
struct Mark {
    Clock::time_point wall;
    double cpu = 0, thread = 0;
    rusage ru{};
};

Mark Now()
{
    Mark m;
    m.wall = Clock::now();
    m.cpu = CpuMs();
    m.thread = ThreadCpuMs();
    getrusage(RUSAGE_SELF, &m.ru);
    return m;
}

// The timed job's lines: wall-clock and processor time per part, the drawing thread's own
// processor time while drawing, minor page faults per part, the peak resident memory after each
// part and the context switches while drawing.
void PrintJob(const Mark (&m)[7], int elements, bool probe)
{
    std::printf("job %.3f %.3f %.3f %.3f %.3f %.3f %d\n", Ms(m[0].wall, m[1].wall),
                Ms(m[1].wall, m[2].wall), Ms(m[2].wall, m[3].wall), Ms(m[3].wall, m[4].wall),
                Ms(m[4].wall, m[5].wall), Ms(m[5].wall, m[6].wall), elements);
    if (probe)
        return;
    std::printf("cpu %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", m[1].cpu - m[0].cpu,
                m[2].cpu - m[1].cpu, m[3].cpu - m[2].cpu, m[4].cpu - m[3].cpu, m[5].cpu - m[4].cpu,
                m[6].cpu - m[5].cpu, m[4].thread - m[3].thread);
    std::printf("faults");
    for (int k = 1; k < 7; ++k)
        std::printf(" %ld", m[k].ru.ru_minflt - m[k - 1].ru.ru_minflt);
    std::printf("\npeak");
    for (int k = 1; k < 7; ++k)
        std::printf(" %ld", m[k].ru.ru_maxrss);
    std::printf("\nswitches %ld %ld\n", m[4].ru.ru_nvcsw - m[3].ru.ru_nvcsw,
                m[4].ru.ru_nivcsw - m[3].ru.ru_nivcsw);
}

double Floor(void* gdal, const Document& doc, const CGeoRect& view, long& features);
std::string GdalLibraryPath();

// A fresh full drawing and the floor right after it, a pair from one moment, in this process.
void ProbeFloor(const Bound& b, RenderEngine* engine, const Job& job, const CGeoRect& view)
{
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
    // GDAL as the drivers have loaded it: the floor reads with the same library and settings.
    void* gdal = dlopen(GdalLibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    const double f0 = CpuMs();
    const double floor = gdal ? Floor(gdal, doc, view, features) : -1;
    const double floorCpu = CpuMs() - f0;
    if (gdal)
        dlclose(gdal);  // GDAL stays, the drivers hold it
    std::printf("floor %.3f %ld %.3f %.3f %.3f %.3f\n", floor, features, drawn, floorCpu, drawnCpu,
                drawnThread);
}

int RunJob(const Job& job)
{
    Mark m[7];
    m[0] = Now();
    Bound b;
    if (!Bind(ExeDir(), b))
        return 1;
    m[1] = Now();
    RenderEngine* engine = b.createEngine(0);
    engine->SetFontDir(nullptr);
    engine->InitSymbols();
    if (engine->CreateCanvas(kWidth, kHeight) != 1)
        return 1;
    engine->SetDpi(96, 96);
    m[2] = Now();
    GisMap* map = OpenMap(b, engine, job);
    if (!map) {
        std::fprintf(stderr, "bench_render_map: cannot open %s\n", job.gst.c_str());
        return 1;
    }
    m[3] = Now();
    const int elements = map->DrawMap(1);
    m[4] = Now();
    RasterSource* writer = b.createRaster();
    if (writer->SaveImage(job.out.c_str(), kWidth, kHeight, engine->GetPixels(), 0) != 1) {
        std::fprintf(stderr, "bench_render_map: cannot write %s\n", job.out.c_str());
        return 1;
    }
    m[5] = Now();
    b.freeRaster(writer);
    CGeoRect view;
    map->GetViewExtent(&view);
    b.freeMap(map);
    std::printf("view %.6f %.6f %.6f %.6f\n", view[0], view[1], view[2], view[3]);
    if (job.probe) {
        ProbeLayers(b, engine, job);
        ProbeFloor(b, engine, job, view);
    }
    engine->FreeCanvas();
    b.freeEngine(engine);
    m[6] = Now();
    PrintJob(m, elements, job.probe);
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

// The floor: a plain OGR loop over the same layers and view and a plain read of the images'
// part in the view, through GDAL's C interface (the library handle given). Milliseconds, or -1
// when GDAL lacks a function.
double Floor(void* gdal, const Document& doc, const CGeoRect& view, long& features)
{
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
    if (!open || !close || !layerOf || !filter || !next || !geometry || !destroy)
        return -1;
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
    return images ? Ms(t0, t1) : -1;
}

// The floor as a process of its own (--floor), so that its peak memory, page faults and
// switches are its own: it loads GDAL alone (none of our libraries), registers its drivers and
// reads the view. Prints the read's wall-clock and processor time and the features read.
int RunFloor(const std::string& gst, const CGeoRect& view)
{
    Document doc;
    if (!ReadDocument(gst, doc)) {
        std::fprintf(stderr, "bench_render_map: cannot read %s\n", gst.c_str());
        return 1;
    }
    void* gdal = dlopen(TV_GDAL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    auto registerAll =
        gdal ? reinterpret_cast<void (*)()>(dlsym(gdal, "GDALAllRegister")) : nullptr;
    if (!registerAll) {
        std::fprintf(stderr, "bench_render_map: cannot load %s\n", TV_GDAL_LIBRARY);
        return 1;
    }
    registerAll();
    long features = 0;
    const double c0 = CpuMs();
    const double ms = Floor(gdal, doc, view, features);
    std::printf("read %.3f %.3f %ld\n", ms, CpuMs() - c0, features);
    std::fflush(stdout);
    return ms < 0;
}

// ---- running the two sides as processes ----

struct Process {
    int rc = -1;
    double wall = 0, cpu = 0;  // milliseconds
    std::string out;           // what it printed (when captured)
    // The process's own resource usage, from wait4: peak resident memory (kB), minor page
    // faults, voluntary and involuntary context switches.
    long maxrss = 0, minflt = 0, nvcsw = 0, nivcsw = 0;
};

enum class Output { Discard, Capture, CaptureQuiet };

// Runs a program with an argument list (no shell); its standard output is kept when asked (its
// errors too are discarded with CaptureQuiet), else discarded with its errors.
Process Spawn(const std::vector<std::string>& args, Output output)
{
    const bool capture = output != Output::Discard;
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
    }
    if (output != Output::Capture)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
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
    p.maxrss = ru.ru_maxrss;
    p.minflt = ru.ru_minflt;
    p.nvcsw = ru.ru_nvcsw;
    p.nivcsw = ru.ru_nivcsw;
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

// The plain OGR read of the rectangle our map showed, as a process of its own.
std::vector<std::string> FloorArgs(const std::string& bin, const DataSet& set,
                                   const double extent[4])
{
    return {bin + "/bench_render_map",
            "--floor",
            set.dir + "/bench.gst",
            Num(extent[0]),
            Num(extent[1]),
            Num(extent[2]),
            Num(extent[3])};
}

// The view our job drew, from its output; false when it printed none.
bool ViewOf(const std::string& out, double extent[4])
{
    const size_t at = out.find("view ");
    return at != std::string::npos &&
           std::sscanf(out.c_str() + at, "view %lf %lf %lf %lf", &extent[0], &extent[1], &extent[2],
                       &extent[3]) == 4;
}

// A process's own resource usage over the timed runs.
struct Usage {
    std::vector<double> peakMb, faults, voluntary, involuntary;

    void Add(const Process& p)
    {
        peakMb.push_back(p.maxrss / 1024.0);
        faults.push_back(static_cast<double>(p.minflt));
        voluntary.push_back(static_cast<double>(p.nvcsw));
        involuntary.push_back(static_cast<double>(p.nivcsw));
    }
};

// One row's figures.
struct Row {
    std::vector<double> ours, oursCpu, peer, peerCpu, pairs, floor, floorPairs;
    std::vector<double> floorCpuPairs, floorThreadPairs;  // processor-time ratios
    std::vector<double> parts[6];                         // bind, engine, document, draw, png, exit
    std::vector<double> cpuParts[6];
    // The whole process's wall-clock time outside the parts: starting the program up to its
    // first timer, and after the last one, the exit (library finalisers, unmapping).
    std::vector<double> outside, outsideCpu;
    // The timed draw: the drawing thread's own processor time and the rest (the other threads,
    // reading ahead), minor page faults per part, peak memory after each part (MB), switches.
    std::vector<double> drawThread, drawOthers, faults[6], peakMb[6];
    std::vector<double> drawVoluntary, drawInvoluntary;
    Usage oursUse, peerUse, floorUse;
    // The OGR read as its own process: the read's wall-clock and processor time, the whole
    // process's wall-clock time.
    std::vector<double> floorRead, floorReadCpu, floorWhole;
    std::map<std::string, std::vector<double>> layers;
    std::map<std::string, int> layerElements;
    int elements = 0;
    bool failed = false;
};

// Reads the lines of resource usage our timed job printed into the row.
void CollectUsage(const std::string& line, Row& row)
{
    long n[6];
    if (std::sscanf(line.c_str(), "faults %ld %ld %ld %ld %ld %ld", &n[0], &n[1], &n[2], &n[3],
                    &n[4], &n[5]) == 6) {
        for (int k = 0; k < 6; ++k)
            row.faults[k].push_back(static_cast<double>(n[k]));
    } else if (std::sscanf(line.c_str(), "peak %ld %ld %ld %ld %ld %ld", &n[0], &n[1], &n[2], &n[3],
                           &n[4], &n[5]) == 6) {
        for (int k = 0; k < 6; ++k)
            row.peakMb[k].push_back(n[k] / 1024.0);
    } else if (std::sscanf(line.c_str(), "switches %ld %ld", &n[0], &n[1]) == 2) {
        row.drawVoluntary.push_back(static_cast<double>(n[0]));
        row.drawInvoluntary.push_back(static_cast<double>(n[1]));
    }
}

// Reads the lines our job printed into the row.
void Collect(const std::string& out, Row& row, bool timed)
{
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        double v[7];
        int elements = 0;
        char name[128];
        double ms = 0;
        long count = 0;
        if (timed && std::sscanf(line.c_str(), "job %lf %lf %lf %lf %lf %lf %d", &v[0], &v[1],
                                 &v[2], &v[3], &v[4], &v[5], &elements) == 7) {
            for (int k = 0; k < 6; ++k)
                row.parts[k].push_back(v[k]);
            row.elements = elements;
        } else if (timed && std::sscanf(line.c_str(), "cpu %lf %lf %lf %lf %lf %lf %lf", &v[0],
                                        &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) == 7) {
            for (int k = 0; k < 6; ++k)
                row.cpuParts[k].push_back(v[k]);
            row.drawThread.push_back(v[6]);
            row.drawOthers.push_back(v[3] - v[6]);
        } else if (timed) {
            CollectUsage(line, row);
        }
        if (std::sscanf(line.c_str(), "layer %127s %lf %d", name, &ms, &elements) == 3) {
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

// One timed run of our job into the row.
void TimeOurs(const std::string& bin, const DataSet& set, const View& v, Row& row)
{
    Process ours = Spawn(OursArgs(bin, set, v, false), Output::Capture);
    row.failed = ours.rc != 0;
    row.ours.push_back(ours.wall);
    row.oursCpu.push_back(ours.cpu);
    row.oursUse.Add(ours);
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
}

// One timed run of the plain OGR read as its own process into the row.
void TimeFloor(const std::string& bin, const DataSet& set, const double extent[4], Row& row)
{
    Process floor = Spawn(FloorArgs(bin, set, extent), Output::Capture);
    double read = 0, cpu = 0;
    long features = 0;
    const size_t at = floor.out.find("read ");
    if (floor.rc != 0 || at == std::string::npos ||
        std::sscanf(floor.out.c_str() + at, "read %lf %lf %ld", &read, &cpu, &features) != 3) {
        std::fprintf(stderr, "bench_render_map: the plain OGR read failed (%d)\n", floor.rc);
        return;
    }
    row.floorUse.Add(floor);
    row.floorRead.push_back(read);
    row.floorReadCpu.push_back(cpu);
    row.floorWhole.push_back(floor.wall);
}

Row MeasureRow(const std::string& bin, const DataSet& set, const View& v, int runs, bool peer)
{
    Row row;
    double extent[4];
    // Warm-up, with the files into the page cache; it also tells the view drawn.
    if (!ViewOf(Spawn(OursArgs(bin, set, v, false), Output::Capture).out, extent)) {
        row.failed = true;
        return row;
    }
    if (peer)
        Spawn(PeerArgs(set, v, extent), Output::Discard);
    for (int r = 0; r < runs && !row.failed; ++r) {
        TimeOurs(bin, set, v, row);
        if (peer) {
            Process m = Spawn(PeerArgs(set, v, extent), Output::Discard);
            if (m.rc != 0) {
                std::fprintf(stderr, "bench_render_map: map2img failed (%d)\n", m.rc);
                row.failed = true;
            }
            row.peer.push_back(m.wall);
            row.peerCpu.push_back(m.cpu);
            row.peerUse.Add(m);
            row.pairs.push_back(row.ours.back() / m.wall);
        }
        TimeFloor(bin, set, extent, row);
    }
    for (int r = 0; r < runs && !row.failed; ++r)
        Collect(Spawn(OursArgs(bin, set, v, true), Output::Capture).out, row, false);
    return row;
}

// The stand count a data set's folder was made with, 0 when unknown.
long StandsMade(const std::string& dir)
{
    long made = 0;
    if (std::ifstream s(dir + "/stands.txt"); !(s >> made) || !fs::exists(dir + "/bench.gst"))
        return 0;
    return made;
}

// The symbol font the mapfiles name, copied beside the data sets so that they keep working for
// every run that shares the folder (whichever build made them).
std::string SharedSymbolFont(const std::string& bin, const fs::path& root)
{
    const fs::path font = root / "BrenvoltMap.ttf";
    std::error_code ec;
    if (!fs::exists(font)) {
        const fs::path part = root / ("BrenvoltMap.ttf.part-" + std::to_string(getpid()));
        fs::copy_file(bin + "/Fonts/BrenvoltMap.ttf", part, fs::copy_options::overwrite_existing,
                      ec);
        if (!ec)
            fs::rename(part, font, ec);
        if (ec) {
            fs::remove(part, ec);
            return bin + "/Fonts/BrenvoltMap.ttf";
        }
    }
    return font.string();
}

// Generates a data set when its folder lacks one of the wanted size. A new folder is made
// under a temporary name and renamed when complete, since the data folder may be shared by
// runs of other builds; a set of another size is made again in place, its stand count removed
// first so that a broken run is never taken for a complete set.
bool EnsureData(const std::string& bin, const DataSet& set)
{
    if (StandsMade(set.dir) == set.stands)
        return true;
    std::printf("generating %s (%ld stands) in %s ...\n", set.title.c_str(), set.stands,
                set.dir.c_str());
    std::fflush(stdout);
    std::error_code ec;
    const fs::path root = fs::path(set.dir).parent_path();
    fs::create_directories(root, ec);
    const bool inPlace = fs::exists(set.dir);
    const std::string out = inPlace ? set.dir : set.dir + ".part-" + std::to_string(getpid());
    fs::remove(set.dir + "/stands.txt", ec);
    std::vector<std::string> args = {bin + "/samplemap",
                                     "--out",
                                     out,
                                     "--stands",
                                     std::to_string(set.stands),
                                     "--name",
                                     "bench",
                                     "--no-zoom-ranges",
                                     "--mapfile",
                                     SharedSymbolFont(bin, root)};
    if (set.voronoi)
        args.push_back("--voronoi");
    Process p = Spawn(args, Output::Discard);
    bool done = p.rc == 0;
    if (!done)
        std::fprintf(stderr, "bench_render_map: the generator failed (%d)\n", p.rc);
    if (done) {
        std::ofstream stamp(out + "/stands.txt");
        done = static_cast<bool>(stamp << set.stands << "\n");
    }
    if (done && !inPlace) {
        fs::rename(out, set.dir, ec);
        // Another run may have made the same set meanwhile: then its folder stands.
        done = !ec || StandsMade(set.dir) == set.stands;
    }
    if (!inPlace)
        fs::remove_all(out, ec);
    if (!done)
        std::fprintf(stderr, "bench_render_map: cannot make the data set in %s\n", set.dir.c_str());
    return done;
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

// "voluntary/involuntary" context switches, medians.
std::string Switches(const std::vector<double>& voluntary, const std::vector<double>& involuntary)
{
    if (voluntary.empty())
        return "-";
    char b[64];
    std::snprintf(b, sizeof b, "%.0f/%.0f", Median(voluntary), Median(involuntary));
    return b;
}

// A ratio, or "-" when its divisor was not measured.
std::string Ratio(double a, double b, const char* format = "%.2f")
{
    if (!(b > 0))
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, a / b);
    return text;
}

void PrintProfileHeader()
{
    std::printf("%-24s %-28s | %-20s | %-34s | %s\n", "profile, medians", "peak memory MB",
                "page faults k", "switches vol/invol", "our timed draw");
    std::printf("%-24s %7s %6s %6s %6s | %6s %6s %6s | %11s %10s %10s | %8s %8s %8s %7s %6s "
                "%7s %11s %7s %7s\n",
                "", "ours", "m2i", "OGR", "o/m", "ours", "m2i", "OGR", "ours", "m2i", "OGR",
                "draw ms", "drawing", "reading", "OGR rd", "rd/OGR", "flt k", "switches", "MB open",
                "MB draw");
}

// Where our draw's time and memory go, beside map2img's and the plain OGR read's processes.
void PrintProfile(const View& v, const Row& row)
{
    const double ours = Median(row.oursUse.peakMb), peer = Median(row.peerUse.peakMb);
    std::printf("%-24s %7.1f %6.1f %6.1f %6s | %6.1f %6.1f %6.1f | %11s %10s %10s |", v.name, ours,
                peer, Median(row.floorUse.peakMb), Ratio(ours, peer).c_str(),
                Median(row.oursUse.faults) / 1e3, Median(row.peerUse.faults) / 1e3,
                Median(row.floorUse.faults) / 1e3,
                Switches(row.oursUse.voluntary, row.oursUse.involuntary).c_str(),
                Switches(row.peerUse.voluntary, row.peerUse.involuntary).c_str(),
                Switches(row.floorUse.voluntary, row.floorUse.involuntary).c_str());
    const double reading = Median(row.drawOthers);
    std::printf(" %8.1f %8.1f %8.1f %7.1f %6s %7.1f %11s %7.1f %7.1f\n", Median(row.parts[3]),
                Median(row.drawThread), reading, Median(row.floorRead),
                Ratio(reading, Median(row.floorReadCpu)).c_str(), Median(row.faults[3]) / 1e3,
                Switches(row.drawVoluntary, row.drawInvoluntary).c_str(), Median(row.peakMb[2]),
                Median(row.peakMb[3]));
}

// With --profile: where our job's samples fall by shared object, from perf, for one view.
void PrintPerfTop(const std::string& bin, const DataSet& set, const View& v)
{
    const std::string data =
        (fs::temp_directory_path() / ("bench_render_map-" + std::to_string(getpid()) + ".perf"))
            .string();
    std::vector<std::string> record = {"perf", "record", "-q", "-o", data, "--"};
    for (const std::string& a : OursArgs(bin, set, v, false))
        record.push_back(a);
    Process p = Spawn(record, Output::CaptureQuiet);
    const Process report =
        p.rc == 0 ? Spawn({"perf", "report", "-i", data, "--sort", "dso", "--stdio", "-q"},
                          Output::CaptureQuiet)
                  : Process{};
    std::error_code ec;
    fs::remove(data, ec);
    std::printf("perf, our job on %s, samples by shared object:", v.name);
    if (report.rc != 0) {
        std::printf(" perf failed (%d)\n", p.rc != 0 ? p.rc : report.rc);
        return;
    }
    std::istringstream in(report.out);
    std::string line;
    for (int shown = 0; shown < 12 && std::getline(in, line);) {
        double share = 0;
        char dso[256];
        if (std::sscanf(line.c_str(), " %lf%% %255s", &share, dso) == 2 && share >= 0.5) {
            std::printf("%s%5.1f%% %s", shown % 4 == 0 ? "\n  " : "   ", share, dso);
            ++shown;
        }
    }
    std::printf("\n");
}

// The full view without labels of a data set, for the scaling figures.
struct Summary {
    std::string name;
    long stands = 0;
    bool voronoi = false;
    double draw = 0, ours = 0, peer = 0, oursMb = 0, peerMb = 0, floorRead = 0;
};

Summary Summarise(const DataSet& set, const Row& row)
{
    return {set.name,
            set.stands,
            set.voronoi,
            Median(row.parts[3]),
            Median(row.ours),
            Median(row.peer),
            Median(row.oursUse.peakMb),
            Median(row.peerUse.peakMb),
            Median(row.floorRead)};
}

void PrintTables(const View (&views)[5], const std::vector<Row>& rows, Goals& goals)
{
    std::printf(
        "%-24s %8s %8s %8s %8s %8s %8s %8s  | %6s %6s %6s %6s %6s %6s %7s  | %7s %8s %6s %6s\n",
        "ours in process, ms", "bind", "engine", "document", "draw", "png", "exit", "outside",
        "bind", "engine", "doc", "draw", "png", "exit", "outside", "floor", "draw/flr", "cpu",
        "thread");
    std::printf("%-24s %62s  | %49s\n", "", "wall-clock (outside: process start and end)",
                "processor (all threads)");
    for (size_t k = 0; k < rows.size(); ++k)
        PrintBreakdown(views[k], rows[k], goals);
    PrintProfileHeader();
    for (size_t k = 0; k < rows.size(); ++k)
        PrintProfile(views[k], rows[k]);
    std::printf("drawing by layer (each alone, ms / elements):");
    for (size_t k = 0; k < 2 && k < rows.size(); ++k) {
        std::printf("\n  %s:", views[k].name);
        for (const auto& [name, times] : rows[k].layers)
            std::printf("  %s %.1f/%d", name.c_str(), Median(times),
                        rows[k].layerElements.at(name));
    }
    std::printf("\n");
}

bool RunDataSet(const std::string& bin, const DataSet& set, int runs, bool peer, bool keep,
                bool profile, Goals& goals, Summary& summary)
{
    Document doc;
    if (!EnsureData(bin, set) || !ReadDocument(set.dir + "/bench.gst", doc)) {
        std::fprintf(stderr, "bench_render_map: no usable document in %s\n", set.dir.c_str());
        goals.whole = false;
        return false;
    }
    const double* e = doc.extent;
    const double cx = (e[0] + e[2]) / 2, cy = (e[1] + e[3]) / 2;
    const double full = std::max(e[2] - e[0], (e[3] - e[1]) * kWidth / kHeight);
    const View views[5] = {{"full extent, no labels", cx, cy, full, false},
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
            std::error_code ec;
            fs::rename(set.dir + "/ours.png", set.dir + "/ours " + tag + ".png", ec);
            if (peer)
                fs::rename(set.dir + "/mapserver.png", set.dir + "/mapserver " + tag + ".png", ec);
        }
    }
    PrintTables(views, rows, goals);
    if (profile)
        PrintPerfTop(bin, set, views[0]);
    std::fflush(stdout);
    summary = Summarise(set, rows[0]);
    return !rows[0].failed;
}

// The figures that tell how the drawing scales: per data set the full view without labels, and
// from one Voronoi set to the next larger one, how time and memory grew against the stands.
void PrintScaling(std::vector<Summary> sets)
{
    if (sets.empty())
        return;
    std::printf("\nscaling, full extent without labels (medians)\n");
    std::printf("%-10s %8s %9s %8s %8s %8s %8s %9s %8s\n", "set", "stands", "draw ms", "ours MB",
                "m2i MB", "MB o/m", "job o/m", "OGR rd ms", "draw/OGR");
    for (const Summary& s : sets)
        std::printf("%-10s %8ld %9.1f %8.1f %8.1f %8s %8s %9.1f %8s\n", s.name.c_str(), s.stands,
                    s.draw, s.oursMb, s.peerMb, Ratio(s.oursMb, s.peerMb).c_str(),
                    Ratio(s.ours, s.peer).c_str(), s.floorRead, Ratio(s.draw, s.floorRead).c_str());
    std::erase_if(sets, [](const Summary& s) { return !s.voronoi; });
    std::sort(sets.begin(), sets.end(),
              [](const Summary& a, const Summary& b) { return a.stands < b.stands; });
    for (size_t k = 1; k < sets.size(); ++k) {
        const Summary &a = sets[k - 1], &b = sets[k];
        std::printf("%s -> %s (stands x%.1f): draw time x%s, our peak memory x%s, map2img's "
                    "x%s; whole job ours x%s, map2img x%s\n",
                    a.name.c_str(), b.name.c_str(), static_cast<double>(b.stands) / a.stands,
                    Ratio(b.draw, a.draw).c_str(), Ratio(b.oursMb, a.oursMb).c_str(),
                    Ratio(b.peerMb, a.peerMb).c_str(), Ratio(b.ours, a.ours).c_str(),
                    Ratio(b.peer, a.peer).c_str());
    }
}

int Usage()
{
    std::fprintf(
        stderr,
        "usage: bench_render_map [--data DIR] [--stands N] [--voronoi-stands N] [--sets LIST] "
        "[--runs R] [--keep] [--profile]\n");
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
    if (argc == 7 && std::strcmp(argv[1], "--floor") == 0)
        return RunFloor(argv[2], CGeoRect(std::atof(argv[3]), std::atof(argv[4]),
                                          std::atof(argv[5]), std::atof(argv[6])));
    const std::string bin = ExeDir();
    std::string dir = (fs::path(bin).parent_path() / "bench-data").string();
    long stands = 200000, voronoiStands = 200000;
    std::string sets = "sample,voronoi20,voronoi";
    int runs = 5;
    bool keep = false, profile = false;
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
        else if (a == "--profile")
            profile = true;
        else
            return Usage();
    }
    const std::string voronoiTitle =
        "Voronoi stands, roads, points (vector only, no spatial index)";
    const DataSet all[] = {
        {"sample", "the sample map (stands, cadastre, roads, points, aerial image; spatial index)",
         dir + "/render_map", stands, false},
        {"voronoi20", voronoiTitle, dir + "/render_map_voronoi20", voronoiStands / 10, true},
        {"voronoi", voronoiTitle, dir + "/render_map_voronoi", voronoiStands, true},
        {"voronoi2m", voronoiTitle, dir + "/render_map_voronoi2m", voronoiStands * 10, true}};
    const bool peer = OnPath("map2img");
    if (profile && !OnPath("perf")) {
        std::printf("perf not found (Debian package linux-perf): no perf profile\n");
        profile = false;
    }
    std::printf(
        "picture %dx%d; whole jobs as processes (start, bind, open, draw, write the PNG, exit)\n",
        kWidth, kHeight);
    if (!peer)
        std::printf("map2img not found (Debian package mapserver-bin): no comparison\n");
    Goals goals;
    std::vector<Summary> summaries;
    for (const DataSet& set : all) {
        Summary summary;
        if (("," + sets + ",").find("," + set.name + ",") != std::string::npos &&
            RunDataSet(bin, set, runs, peer, keep, profile, goals, summary))
            summaries.push_back(summary);
    }
    PrintScaling(summaries);
    std::printf("\ngoals: whole job at most 0.5 x map2img in every row: %s; full drawing within "
                "1.5 x the floor: "
                "%s; binding under 50 ms: %s\n",
                goals.measured ? (goals.whole ? "met" : "NOT met") : "not measured",
                goals.floor ? "met" : "NOT met", goals.bind ? "met" : "NOT met");
    return 0;
}
