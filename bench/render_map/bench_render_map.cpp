// Map rendering benchmark: the benchmark-size sample map (200 000 forest stands with their
// cadastre, roads, points and aerial image) opened from its map document by the map model
// (libLumbra.so), drawn by the drawing engine (libPentrel.so) at 1920 x 1080 with a full redraw
// and written as PNG through the raster driver (libQuintrel.so); the same data with the same
// styles drawn by MapServer's map2img from a generated mapfile, in the same run. Rows: the
// full extent and a zoomed view, labels off and on. Each row prints the median times and the
// ratio of our time to MapServer's (the goal is at most 0.5), by wall-clock time and, since a
// shared machine makes the wall clock noisy, by processor time (user + system) as well.
//
//   bench_render_map [--data DIR] [--stands N] [--runs R] [--keep] [--breakdown]
//
// --breakdown adds the draw time of each layer alone (the others hidden) at the full extent.
//
// DIR defaults to bench-data/render_map in the build folder; the data is generated there by
// the sample map generator when its document is missing.
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// Processor time of this process, milliseconds.
double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs a program with an argument list (no shell), its output discarded; the exit status,
// and the child's processor time in milliseconds when cpu is given.
int Run(const std::vector<std::string>& args, double* cpu = nullptr)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) < 0) return -1;
    if (cpu)
        *cpu = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
               (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool OnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

std::string ExeDir()
{
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

// The full extent of the document (MBR), read from its text form.
bool ReadExtent(const std::string& gst, double e[4])
{
    std::ifstream in(gst);
    std::string line;
    int found = 0;
    while (std::getline(in, line)) {
        double a, b;
        if (std::sscanf(line.c_str(), "\"\\GEOSET\\MBR\\LOWERLEFT\" = \"%lf,%lf\"", &a, &b) == 2) {
            e[0] = a;
            e[1] = b;
            ++found;
        } else if (std::sscanf(line.c_str(), "\"\\GEOSET\\MBR\\UPPERRIGHT\" = \"%lf,%lf\"", &a, &b) == 2) {
            e[2] = a;
            e[3] = b;
            ++found;
        }
    }
    return found == 2;
}

struct Libraries {
    void* lumbra = nullptr;
    void* pentrel = nullptr;
    void* quintrel = nullptr;
    CreateGisMapFn createMap = nullptr;
    FreeGisMapFn freeMap = nullptr;
    CreatePentrelFn createEngine = nullptr;
    FreePentrelFn freeEngine = nullptr;
    CreateQuintrelFn createRaster = nullptr;
    FreeQuintrelFn freeRaster = nullptr;

    bool Load(const std::string& bin)
    {
        auto open = [&](const char* file) {
            void* h = dlopen((bin + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!h) std::fprintf(stderr, "bench_render_map: %s\n", dlerror());
            return h;
        };
        lumbra = open("libLumbra.so");
        pentrel = open("libPentrel.so");
        quintrel = open("libQuintrel.so");
        if (!lumbra || !pentrel || !quintrel) return false;
        createMap = reinterpret_cast<CreateGisMapFn>(dlsym(lumbra, EXPORT_CREATE_GIS_MAP));
        freeMap = reinterpret_cast<FreeGisMapFn>(dlsym(lumbra, EXPORT_FREE_GIS_MAP));
        createEngine = reinterpret_cast<CreatePentrelFn>(dlsym(pentrel, EXPORT_CREATE_PENTREL));
        freeEngine = reinterpret_cast<FreePentrelFn>(dlsym(pentrel, EXPORT_FREE_PENTREL));
        createRaster = reinterpret_cast<CreateQuintrelFn>(dlsym(quintrel, EXPORT_CREATE_QUINTREL));
        freeRaster = reinterpret_cast<FreeQuintrelFn>(dlsym(quintrel, EXPORT_FREE_QUINTREL));
        return createMap && freeMap && createEngine && freeEngine && createRaster && freeRaster;
    }
};

struct View {
    const char* name;
    double cx, cy, width;   // width in map units; the height follows the picture's shape
    bool labels;
};

struct OurTimes {
    double open = 0, draw = 0, write = 0, total = 0, cpu = 0;
    int elements = 0;
};

// One full round as the program does it: a new map opens the document, draws once with
// everything read from the sources, and the picture is written. With onlyLayer set, every
// other layer is hidden.
OurTimes RenderOurs(Libraries& lib, RenderEngine* engine, RasterSource* writer, const std::string& gst,
                    const View& v, const std::string& out, const char* onlyLayer = nullptr)
{
    OurTimes t;
    const double cpu0 = CpuMs();
    auto t0 = Clock::now();
    GisMap* map = lib.createMap(0);
    map->SetWindowSize(kWidth, kHeight);
    if (map->OpenGeoset(gst.c_str()) != 1) {
        std::fprintf(stderr, "bench_render_map: cannot open %s\n", gst.c_str());
        std::exit(1);
    }
    CGisLayers* layers = map->GetLayers();
    if (!v.labels)
        for (int i = 0; i < layers->GetLayerCount(); ++i) layers->GetLayer(i)->SetAutoLabel(0);
    if (onlyLayer)
        for (int i = 0; i < layers->GetLayerCount(); ++i)
            layers->GetLayer(i)->SetVisible(std::strcmp(layers->GetLayer(i)->GetLayerName(), onlyLayer) == 0);
    map->SetPentrel(engine);
    map->SetView(v.width, v.cx, v.cy);
    auto t1 = Clock::now();
    t.elements = map->DrawMap(1);
    auto t2 = Clock::now();
    if (writer->SaveImage(out.c_str(), kWidth, kHeight, engine->GetPixels(), 0) != 1) {
        std::fprintf(stderr, "bench_render_map: cannot write %s\n", out.c_str());
        std::exit(1);
    }
    auto t3 = Clock::now();
    lib.freeMap(map);
    auto t4 = Clock::now();
    t.open = Ms(t0, t1);
    t.draw = Ms(t1, t2);
    t.write = Ms(t2, t3);
    t.total = Ms(t0, t4);
    t.cpu = CpuMs() - cpu0;
    return t;
}

// Wall-clock and processor time of one map2img run; wall < 0 when it failed.
struct PeerTimes {
    double wall = -1, cpu = 0;
};

PeerTimes RenderMapServer(const std::string& dir, const View& v, const std::string& out)
{
    const double height = v.width * kHeight / kWidth;
    char e[4][64];
    std::snprintf(e[0], sizeof e[0], "%.6f", v.cx - v.width / 2);
    std::snprintf(e[1], sizeof e[1], "%.6f", v.cy - height / 2);
    std::snprintf(e[2], sizeof e[2], "%.6f", v.cx + v.width / 2);
    std::snprintf(e[3], sizeof e[3], "%.6f", v.cy + height / 2);
    std::string mapfile = dir + (v.labels ? "/bench.map" : "/bench_nolabels.map");
    PeerTimes p;
    auto t0 = Clock::now();
    int rc = Run({"map2img", "-m", mapfile, "-o", out, "-s", std::to_string(kWidth), std::to_string(kHeight),
                  "-e", e[0], e[1], e[2], e[3]},
                 &p.cpu);
    auto t1 = Clock::now();
    if (rc != 0 || !fs::exists(out)) {
        std::fprintf(stderr, "bench_render_map: map2img failed (%d)\n", rc);
        return p;
    }
    p.wall = Ms(t0, t1);
    return p;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string bin = ExeDir();
    std::string dir = (fs::path(bin).parent_path() / "bench-data" / "render_map").string();
    long stands = 200000;
    int runs = 3;
    bool keep = false, breakdown = false;
    for (int k = 1; k < argc; ++k) {
        std::string a = argv[k];
        if (a == "--data" && k + 1 < argc) dir = argv[++k];
        else if (a == "--stands" && k + 1 < argc) stands = std::strtol(argv[++k], nullptr, 10);
        else if (a == "--runs" && k + 1 < argc) runs = std::max(1, std::atoi(argv[++k]));
        else if (a == "--keep") keep = true;
        else if (a == "--breakdown") breakdown = true;
        else {
            std::fprintf(stderr, "usage: bench_render_map [--data DIR] [--stands N] [--runs R] [--keep] [--breakdown]\n");
            return 2;
        }
    }

    const std::string gst = dir + "/bench.gst";
    const std::string stamp = dir + "/stands.txt";
    std::string made;
    if (std::ifstream s(stamp); s) std::getline(s, made);
    if (!fs::exists(gst) || made != std::to_string(stands)) {
        std::printf("generating %ld stands in %s ...\n", stands, dir.c_str());
        std::fflush(stdout);
        int rc = Run({bin + "/samplemap", "--out", dir, "--stands", std::to_string(stands), "--name", "bench",
                      "--no-zoom-ranges", "--mapfile", bin + "/Fonts/BrenvoltMap.ttf"});
        if (rc != 0) {
            std::fprintf(stderr, "bench_render_map: the generator failed (%d)\n", rc);
            return 1;
        }
        std::ofstream(stamp) << stands << "\n";
    }
    double ext[4] = {0, 0, 0, 0};
    if (!ReadExtent(gst, ext)) {
        std::fprintf(stderr, "bench_render_map: no extent in %s\n", gst.c_str());
        return 1;
    }

    Libraries lib;
    if (!lib.Load(bin)) return 1;
    auto c0 = Clock::now();
    RenderEngine* engine = lib.createEngine(0);
    engine->SetFontDir(nullptr);
    engine->InitSymbols();
    if (engine->CreateCanvas(kWidth, kHeight) != 1) {
        std::fprintf(stderr, "bench_render_map: no canvas\n");
        return 1;
    }
    engine->SetDpi(96, 96);
    auto c1 = Clock::now();
    RasterSource* writer = lib.createRaster();

    const bool peer = OnPath("map2img");
    const double cx = (ext[0] + ext[2]) / 2, cy = (ext[1] + ext[3]) / 2;
    const double fullWidth = std::max(ext[2] - ext[0], (ext[3] - ext[1]) * kWidth / kHeight);
    const View views[] = {{"full extent, no labels", cx, cy, fullWidth, false},
                          {"full extent, labels", cx, cy, fullWidth, true},
                          {"zoom 3 km, no labels", cx, cy, 3000, false},
                          {"zoom 3 km, labels", cx, cy, 3000, true}};

    std::printf("map: %s (%ld stands), picture %dx%d, %d runs per row (medians)\n", gst.c_str(), stands, kWidth,
                kHeight, runs);
    std::printf("engine set-up (fonts, symbols, canvas), once: %.1f ms\n", Ms(c0, c1));
    if (!peer) std::printf("map2img not found (Debian package mapserver-bin): no comparison\n");
    std::printf("%-24s %8s %8s %8s %8s %8s %9s %9s %9s %7s %9s\n", "view", "elements", "open ms", "draw ms",
                "write ms", "ours ms", "ours cpu", "map2img", "m2i cpu", "ratio", "cpu ratio");
    bool allWithinGoal = true;
    for (const View& v : views) {
        std::vector<double> open, draw, write, total, cpu, ms, msCpu;
        int elements = 0;
        for (int r = 0; r < runs; ++r) {
            OurTimes t = RenderOurs(lib, engine, writer, gst, v, dir + "/ours.png");
            open.push_back(t.open);
            draw.push_back(t.draw);
            write.push_back(t.write);
            total.push_back(t.total);
            cpu.push_back(t.cpu);
            elements = t.elements;
            if (peer) {
                PeerTimes m = RenderMapServer(dir, v, dir + "/mapserver.png");
                if (m.wall >= 0) {
                    ms.push_back(m.wall);
                    msCpu.push_back(m.cpu);
                }
            }
        }
        double ours = Median(total);
        std::printf("%-24s %8d %8.1f %8.1f %8.1f %8.1f %9.1f", v.name, elements, Median(open), Median(draw),
                    Median(write), ours, Median(cpu));
        if (!ms.empty()) {
            double ratio = ours / Median(ms);
            double cpuRatio = Median(cpu) / Median(msCpu);
            allWithinGoal = allWithinGoal && ratio <= 0.5;
            std::printf(" %9.1f %9.1f %7.3f %9.3f\n", Median(ms), Median(msCpu), ratio, cpuRatio);
        } else {
            std::printf(" %9s %9s %7s %9s\n", "-", "-", "-", "-");
        }
        std::fflush(stdout);
        if (keep) {
            std::string tag = std::string(v.labels ? "labels" : "plain") + (v.width == 3000 ? "_zoom" : "_full");
            fs::rename(dir + "/ours.png", dir + "/ours_" + tag + ".png");
            if (peer) fs::rename(dir + "/mapserver.png", dir + "/mapserver_" + tag + ".png");
        }
    }
    if (peer) {
        // What a map2img run costs without data: a view far away from the map (start-up,
        // mapfile, fonts, an empty picture written). Our rows exclude the engine set-up above.
        std::vector<double> empty;
        const View nowhere{"empty view", cx + 10 * fullWidth, cy, 1000, true};
        for (int r = 0; r < runs; ++r) {
            PeerTimes m = RenderMapServer(dir, nowhere, dir + "/mapserver.png");
            if (m.wall >= 0) empty.push_back(m.wall);
        }
        std::printf("map2img on an empty view (its fixed cost): %.1f ms\n", Median(empty));
    }
    if (peer) std::printf("goal (ours at most half of MapServer's wall-clock time in every row): %s\n",
                          allWithinGoal ? "met" : "NOT met");

    if (breakdown) {
        std::printf("draw time of each layer alone, full extent, no labels:\n");
        for (const char* name : {"ortofoto", "eraldised", "kataster", "teedekaart", "huviobjektid"}) {
            std::vector<double> draw;
            int elements = 0;
            for (int r = 0; r < runs; ++r) {
                OurTimes t = RenderOurs(lib, engine, writer, gst, views[0], dir + "/ours.png", name);
                draw.push_back(t.draw);
                elements = t.elements;
            }
            std::printf("  %-14s %9.1f ms %9d elements\n", name, Median(draw), elements);
        }
    }

    lib.freeRaster(writer);
    engine->FreeCanvas();
    lib.freeEngine(engine);
    return 0;
}
