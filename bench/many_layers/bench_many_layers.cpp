// Map documents of many layers, each layer its own small shapefile and all of a document's in
// one folder: the time of LoadGeoset without opening (as the program loads its document at start),
// of the first drawing (which opens every layer in the view) and of a second drawing, for
// 1 000 and for 10 000 layers, through libLumbra.so over the real drivers and the drawing
// engine. The whole must grow linearly with the layers: the last lines give the time for
// 10 000 against 1 000 (10 is linear). Then the same for documents whose layer files are all
// missing: their load, which keeps every table for the next save.
//
// Every open shapefile layer keeps its files open: the benchmark raises its limit of open
// files as the program does (to the hard limit, and past it where it may); a layer that finds
// too few descriptors left stays unopened and is counted.
//
//   bench_many_layers [runs]    (run from the build's program folder or set TV_BIN_DIR)
#include <gdal.h>
#include <ogr_api.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GisLayer.h"
#include "GisLayers.h"
#include "GisMap.h"
#include "RenderEngine.h"
#include "testing/ModuleLibrary.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

bool MakeShapefile(const std::string& path, int i)
{
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("ESRI Shapefile"), path.c_str(), 0, 0, 0,
                                 GDT_Unknown, nullptr);
    if (!ds)
        return false;
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "stands", nullptr, wkbPoint, nullptr);
    OGRFieldDefnH field = OGR_Fld_Create("TUNNUS", OFTString);
    OGR_L_CreateField(layer, field, 1);
    OGR_Fld_Destroy(field);
    OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
    OGR_F_SetFieldString(f, 0, std::to_string(i).c_str());
    OGRGeometryH g = OGR_G_CreateGeometry(wkbPoint);
    OGR_G_SetPoint_2D(g, 0, 500000 + (i % 100) * 10, 6500000 + (i / 100) * 10);
    OGR_F_SetGeometryDirectly(f, g);
    const bool written = OGR_L_CreateFeature(layer, f) == OGRERR_NONE;
    OGR_F_Destroy(f);
    GDALClose(ds);
    return written;
}

void MakeDocument(const std::string& path, const std::string& folder, int tables)
{
    std::ofstream out(path, std::ios::binary);
    out << "!GEOSET\n!VERSION 500\nbegin_metadata\n"
           "\"\\GEOSET\\PROJECTION\" = \"EPSG:3301\"\n"
           "\"\\GEOSET\\CENTER_USER\" = \"500500.000000,6500500.000000\"\n"
           "\"\\GEOSET\\ZOOMLEVEL\" = \"2000.000000\"\n";
    for (int i = 1; i <= tables; ++i) {
        const std::string key = "\"\\TABLE\\" + std::to_string(i) + "\\";
        out << key << "FILE\" = \"" << folder << "/k" << i << ".shp\"\n"
            << key << "ISVISIBLE\" = \"TRUE\"\n";
    }
    out << "end_metadata\n";
}

// The open-file limit as the program sets it, raised past the hard limit where the process may
// (enough for every layer's files): the limit reached.
rlim_t RaiseLimit(rlim_t wanted)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max < wanted) {
        rlimit more{wanted, wanted};
        if (setrlimit(RLIMIT_NOFILE, &more) == 0)
            return wanted;
    }
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur;
}

struct Times {
    double load = 0, firstDraw = 0, secondDraw = 0;
    int opened = 0;
};

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// One load and two drawings of the document into a fresh map; false when the load failed or
// gave another number of layers.
bool TimeOnce(const LumbraLibrary& lumbra, RenderEngine* engine, const std::string& doc, int tables,
              Times& t)
{
    GisMap* map = lumbra.create(0);
    map->SetPentrel(engine);
    map->SetWindowSize(kWidth, kHeight);
    auto start = std::chrono::steady_clock::now();
    const int ok = map->LoadGeoset(doc.c_str(), 1);
    t.load = Seconds(start);
    CGisLayers* layers = map->GetLayers();
    const int count = layers->GetLayerCount();
    start = std::chrono::steady_clock::now();
    map->DrawMap(1);
    t.firstDraw = Seconds(start);
    start = std::chrono::steady_clock::now();
    map->DrawMap(1);
    t.secondDraw = Seconds(start);
    t.opened = 0;
    for (int i = 0; i < count; ++i)
        t.opened += layers->GetLayer(i)->GetFeatureCount() > 0 ? 1 : 0;
    map->SetPentrel(nullptr);
    lumbra.free(map);
    return ok && count == tables;
}

bool TimeMedian(const LumbraLibrary& lumbra, RenderEngine* engine, const std::string& doc,
                int tables, int runs, Times& median)
{
    std::vector<Times> all;
    for (int r = 0; r < runs; ++r) {
        Times t;
        if (!TimeOnce(lumbra, engine, doc, tables, t))
            return false;
        all.push_back(t);
    }
    std::sort(all.begin(), all.end(), [](const Times& a, const Times& b) {
        return a.load + a.firstDraw < b.load + b.firstDraw;
    });
    median = all[all.size() / 2];
    return true;
}

// Median seconds of runs loads of a document whose layer files are all missing; false when a
// table was not kept.
bool TimeMissing(const LumbraLibrary& lumbra, const std::string& doc, int tables, int runs,
                 double& seconds)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        GisMap* map = lumbra.create(0);
        const auto start = std::chrono::steady_clock::now();
        const int ok = map->LoadGeoset(doc.c_str(), 1);
        times.push_back(Seconds(start));
        const bool kept = map->GetUnopenedLayerFile(tables - 1) != nullptr &&
                          map->GetUnopenedLayerFile(tables) == nullptr;
        lumbra.free(map);
        if (!ok || !kept)
            return false;
    }
    std::sort(times.begin(), times.end());
    seconds = times[times.size() / 2];
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int sizes[] = {1000, 10000};
    const rlim_t limit = RaiseLimit(static_cast<rlim_t>(sizes[1]) * 4 + 1024);
    GDALAllRegister();
    const std::string bin = TestProgramFolder();
    const LumbraLibrary& lumbra = Lumbra();
    const PentrelLibrary& pentrel = Pentrel();
    if (!lumbra.Ok() || !pentrel.Ok()) {
        std::fprintf(stderr, "%s%s\n", lumbra.error.c_str(), pentrel.error.c_str());
        return 1;
    }
    RenderEngine* engine = pentrel.create(0);
    engine->SetFontDir((bin + "Fonts").c_str());
    engine->InitSymbols();
    engine->CreateCanvas(kWidth, kHeight);
    engine->SetDpi(96, 96);

    const fs::path dir =
        fs::temp_directory_path() / ("bench-many-layers-" + std::to_string(getpid()));
    for (int size : sizes) {
        const fs::path folder = dir / ("layers" + std::to_string(size));
        fs::create_directories(folder);
        for (int i = 1; i <= size; ++i)
            if (!MakeShapefile((folder / ("k" + std::to_string(i) + ".shp")).string(), i)) {
                std::fprintf(stderr, "cannot make the shapefiles in %s\n", folder.c_str());
                return 1;
            }
    }
    // A folder changed in the last moments is listed again at every open (its time of change
    // may not yet show a change made right after): the documents' folder has long been made.
    sleep(2);
    std::printf("open files allowed: %llu\n\n", static_cast<unsigned long long>(limit));
    std::printf("%8s %10s %12s %12s %12s %10s\n", "layers", "load s", "1st draw s", "2nd draw s",
                "total s", "opened");
    Times times[2];
    int status = 0;
    for (int s = 0; s < 2 && status == 0; ++s) {
        const std::string doc = (dir / ("doc" + std::to_string(sizes[s]) + ".gst")).string();
        MakeDocument(doc, "layers" + std::to_string(sizes[s]), sizes[s]);
        if (!TimeMedian(lumbra, engine, doc, sizes[s], runs, times[s])) {
            std::fprintf(stderr, "loading %s failed\n", doc.c_str());
            status = 1;
            break;
        }
        const Times& t = times[s];
        std::printf("%8d %10.3f %12.3f %12.3f %12.3f %10d\n", sizes[s], t.load, t.firstDraw,
                    t.secondDraw, t.load + t.firstDraw, t.opened);
    }
    if (status == 0) {
        auto total = [](const Times& t) { return t.load + t.firstDraw; };
        std::printf("\n10000 against 1000 layers (10 is linear):\n");
        std::printf("  load                 %6.1f\n", times[1].load / times[0].load);
        std::printf("  first drawing        %6.1f\n", times[1].firstDraw / times[0].firstDraw);
        std::printf("  load + first drawing %6.1f\n", total(times[1]) / total(times[0]));
    }
    double missing[2] = {};
    fs::create_directories(dir / "missing");
    for (int s = 0; s < 2 && status == 0; ++s) {
        const std::string doc = (dir / ("missing" + std::to_string(sizes[s]) + ".gst")).string();
        MakeDocument(doc, "missing", sizes[s]);
        if (!TimeMissing(lumbra, doc, sizes[s], runs, missing[s])) {
            std::fprintf(stderr, "loading %s failed\n", doc.c_str());
            status = 1;
        }
    }
    if (status == 0) {
        std::printf("\nlayers all missing: load of 1000 %.3f s, of 10000 %.3f s (%.1f)\n",
                    missing[0], missing[1], missing[1] / missing[0]);
    }
    pentrel.free(engine);
    fs::remove_all(dir);
    return status;
}
