// Map documents of many tables that all carry the same layer name ("Eraldised"), each table
// naming one small shapefile: the time of LoadGeoset without opening (as the program loads its
// document at start) and of OpenGeoset (every layer opened), for 500 and for 5 000 tables,
// through libLumbra.so over the real drivers. Opening must grow linearly with the tables: the
// last lines give the time for 5 000 against 500 (10 is linear).
//
//   bench_layer_names [runs]    (run from the build's program folder or set TV_BIN_DIR)
#include <gdal.h>
#include <ogr_api.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GisLayers.h"
#include "GisMap.h"
#include "testing/ModuleLibrary.h"

namespace fs = std::filesystem;

namespace {

bool MakeShapefile(const std::string& path)
{
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("ESRI Shapefile"), path.c_str(), 0, 0, 0,
                                 GDT_Unknown, nullptr);
    if (!ds)
        return false;
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "stands", nullptr, wkbPoint, nullptr);
    for (int i = 0; i < 3; ++i) {
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGRGeometryH g = OGR_G_CreateGeometry(wkbPoint);
        OGR_G_SetPoint_2D(g, 0, 500000 + 100 * i, 6500000 + 50 * i);
        OGR_F_SetGeometryDirectly(f, g);
        const bool written = OGR_L_CreateFeature(layer, f) == OGRERR_NONE;
        OGR_F_Destroy(f);
        if (!written) {
            GDALClose(ds);
            return false;
        }
    }
    GDALClose(ds);
    return true;
}

void MakeDocument(const std::string& path, int tables)
{
    std::ofstream out(path, std::ios::binary);
    out << "!GEOSET\n!VERSION 500\nbegin_metadata\n"
           "\"\\GEOSET\\PROJECTION\" = \"EPSG:3301\"\n"
           "\"\\GEOSET\\CENTER_USER\" = \"500100.000000,6500050.000000\"\n"
           "\"\\GEOSET\\ZOOMLEVEL\" = \"400.000000\"\n";
    for (int i = 1; i <= tables; ++i) {
        const std::string key = "\"\\TABLE\\" + std::to_string(i) + "\\";
        out << key << "FILE\" = \"stands.shp\"\n"
            << key << "DESCRIPTION\" = \"Eraldised\"\n"
            << key << "ISVISIBLE\" = \"TRUE\"\n";
    }
    out << "end_metadata\n";
}

// Median seconds of runs loads of the document into a fresh map; false when a load failed or
// gave another number of layers.
bool TimeLoad(const LumbraLibrary& lumbra, const std::string& doc, int tables, bool open, int runs,
              double& seconds)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        GisMap* map = lumbra.create(0);
        map->SetWindowSize(800, 600);
        const auto start = std::chrono::steady_clock::now();
        const int ok = open ? map->OpenGeoset(doc.c_str()) : map->LoadGeoset(doc.c_str(), 1);
        const auto end = std::chrono::steady_clock::now();
        const int count = map->GetLayers()->GetLayerCount();
        lumbra.free(map);
        if (!ok || count != tables)
            return false;
        times.push_back(std::chrono::duration<double>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    seconds = times[times.size() / 2];
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    GDALAllRegister();
    const LumbraLibrary& lumbra = Lumbra();
    if (!lumbra.Ok()) {
        std::fprintf(stderr, "%s\n", lumbra.error.c_str());
        return 1;
    }
    const fs::path dir =
        fs::temp_directory_path() / ("bench-layer-names-" + std::to_string(getpid()));
    fs::create_directories(dir);
    if (!MakeShapefile((dir / "stands.shp").string())) {
        std::fprintf(stderr, "cannot make the shapefile in %s\n", dir.c_str());
        return 1;
    }
    const int sizes[] = {500, 5000};
    double times[2][2] = {};  // [open][size]
    int status = 0;
    std::printf("%-28s %8s %12s\n", "document", "tables", "seconds");
    for (int open = 0; open < 2 && status == 0; ++open) {
        for (int s = 0; s < 2; ++s) {
            const std::string doc = (dir / ("doc" + std::to_string(sizes[s]) + ".gst")).string();
            MakeDocument(doc, sizes[s]);
            if (!TimeLoad(lumbra, doc, sizes[s], open != 0, runs, times[open][s])) {
                std::fprintf(stderr, "loading %s failed\n", doc.c_str());
                status = 1;
                break;
            }
            std::printf("%-28s %8d %12.4f\n",
                        open ? "opened (OpenGeoset)" : "loaded (LoadGeoset, 1)", sizes[s],
                        times[open][s]);
        }
    }
    if (status == 0) {
        std::printf("\n5000 against 500 tables (10 is linear):\n");
        std::printf("  loaded without opening  %6.1f\n", times[0][1] / times[0][0]);
        std::printf("  opened                  %6.1f\n", times[1][1] / times[1][0]);
    }
    fs::remove_all(dir);
    return status;
}
