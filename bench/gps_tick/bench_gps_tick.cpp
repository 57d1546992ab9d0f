// The GPS tick without its redraw, on the sample map (L-EST97) with a work zone made of a line of
// 10 000 vertices, and the zone test alone against GEOS's prepared point-in-polygon on the same
// zone and points. Two kinds of work area: a wavy ring round the sample's centre (a stand
// boundary) and a random walk of short steps (a driven road), unlike the sample's own data.
// After the run a table gives our time per test divided by GEOS's.
//
//   gps_tick_bench [benchmark options]    (run from the build's program folder or set TV_BIN_DIR)
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <QApplication>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "testing/BinDir.h"
#include "Feature.h"
#include "GeoTools.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "MapControl.h"
#include "platform/qt/MessageLayer.h"
#include "shell/AppData.h"
#include "workspace/gps/Coords.h"
#include "workspace/mapdialog/DialogMap.h"
#include "workspace/gps/GpsTrack.h"
#include "workspace/map/MapHost.h"
#include "workspace/map/Sound.h"

namespace {

constexpr double kBaseX = 678100, kBaseY = 6457500;
constexpr int kVertices = 10000;

// The work area's WKT: a ring of radius 300 m with 40 waves, or a random walk of 2 m steps.
std::string WorkAreaWkt(const std::string& kind)
{
    std::string wkt = "LINESTRING (";
    std::mt19937 random(7);
    std::uniform_real_distribution<double> turn(-0.6, 0.6);
    double x = kBaseX - 8000, y = kBaseY, heading = 0;
    for (int i = 0; i < kVertices; ++i) {
        if (kind == "ring") {
            const double a = 2 * M_PI * i / (kVertices - 1);
            const double r = 300 + 15 * std::sin(40 * a);
            x = kBaseX + r * std::cos(a);
            y = kBaseY + r * std::sin(a);
        } else if (i > 0) {
            heading += turn(random);
            x += 2 * std::cos(heading * 0.2);
            y += 2 * std::sin(heading * 0.2);
        }
        char pair[64];
        std::snprintf(pair, sizeof pair, "%s%.3f %.3f", i ? ", " : "", x, y);
        wkt += pair;
    }
    return wkt + ")";
}

// One map dialog on the sample map with the work area of one kind.
struct Scene {
    std::unique_ptr<CDialogMap> dialog;
    CFeature* zone = nullptr;
    CGeoTools* tools = nullptr;
    std::vector<CFeature*> points;  // test points in map coordinates
    std::vector<GpsFix> fixes;      // fixes along a line through the zone, 3 m apart
};

std::map<std::string, Scene>& Scenes()
{
    static std::map<std::string, Scene> scenes;
    return scenes;
}

Scene& SceneOf(const std::string& kind)
{
    Scene& scene = Scenes()[kind];
    if (scene.dialog)
        return scene;
    CAppData& s = TheAppData();
    s.programFolder = CStrW(BinDir(".").c_str());
    s.LastMapFile = CStrW((BinDir(".") + "Maps/default.gst").c_str());
    s.alarmWkt = CStrW(WorkAreaWkt(kind).c_str());
    s.alarmBuffer = 5;
    s.gpsSamm = 2;
    s.gpsAutocenter = 1;
    s.distUnit = 7;
    s.areaUnit = 29;
    scene.dialog = std::make_unique<CDialogMap>();
    scene.dialog->resize(1200, 800);
    scene.dialog->CreateMap();
    MapControl* control = scene.dialog->GetMapControl();
    if (!control)
        return scene;
    CGisLayers* layers = control->GetLayers();
    // The track in memory: the sample's own track file is left as it is.
    layers->RemoveLayerByName("GPS-Track");
    layers->GetLayer(layers->AddTempLayer("GPS-Track", 1, nullptr))->CreateField("ID", 4, 256, 0);
    control->SetView(1000, kBaseX, kBaseY);
    scene.zone = scene.dialog->GetWorkAreaZone();
    scene.tools = control->GetGeometryTools();
    // Points over the zone's extent, some in the band and most outside it.
    std::mt19937 random(11);
    const CGeoRect& box = scene.zone->bbox;
    std::uniform_real_distribution<double> px(box[0], box[2]), py(box[3], box[1]);
    for (int i = 0; i < 1000; ++i)
        scene.points.push_back(scene.tools->CreatePoint(px(random), py(random)));
    // Fixes walking east through the centre, 3 m a step, back and forth.
    double lon = kBaseX - 1500, lat = kBaseY;
    for (int i = 0; i < 1000; ++i) {
        double x = kBaseX - 1500 + 3 * (i < 500 ? i : 1000 - i), y = kBaseY;
        lon = x, lat = y;
        Lest97ToGeo(lon, lat);
        GpsFix fix{};
        fix.valid = true;
        fix.latitude = lat;
        fix.longitude = lon;
        fix.x = x;
        fix.y = y;
        scene.fixes.push_back(fix);
    }
    return scene;
}

void BM_TickWithoutRedraw(benchmark::State& state, const std::string& kind)
{
    Scene& scene = SceneOf(kind);
    if (!scene.zone) {
        state.SkipWithError("no map or no zone");
        return;
    }
    GpsTrackState track;
    size_t i = 0;
    long moved = 0;
    for (auto _ : state) {
        moved += UpdateGpsMap(scene.dialog->GetHost(), scene.fixes[i], scene.zone, track) ==
                 GpsFixResult::Moved;
        i = (i + 1) % scene.fixes.size();
    }
    scene.dialog->GetMapControl()->EnableDrawing(1);
    state.counters["moved"] = double(moved) / double(state.iterations());
}

// GEOS's view of the zone: its rings as polygons (a ring inside another is its hole).
GEOSGeometry* GeosZone(GEOSContextHandle_t h, const CFeature* zone)
{
    std::vector<GEOSGeometry*> rings;
    int start = 0;
    for (int p = 0; p < zone->partCount; ++p) {
        const int n = zone->partCounts[p];
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, unsigned(n), 2);
        for (int k = 0; k < n; ++k)
            GEOSCoordSeq_setXY_r(h, seq, unsigned(k), zone->points[start + k].x,
                                 zone->points[start + k].y);
        rings.push_back(GEOSGeom_createLinearRing_r(h, seq));
        start += n;
    }
    // The first ring is the outer one; the rest lie inside it as holes.
    GEOSGeometry* shell = rings[0];
    return GEOSGeom_createPolygon_r(h, shell, rings.data() + 1, unsigned(rings.size() - 1));
}

std::map<std::string, double>& Times()
{
    static std::map<std::string, double> times;
    return times;
}

void BM_ZoneTestOurs(benchmark::State& state, const std::string& kind)
{
    Scene& scene = SceneOf(kind);
    if (!scene.zone) {
        state.SkipWithError("no map or no zone");
        return;
    }
    size_t i = 0, inside = 0;
    for (auto _ : state) {
        inside += IsInWorkZone(scene.tools, scene.zone, scene.points[i]);
        i = (i + 1) % scene.points.size();
    }
    state.counters["inside"] = double(inside) / double(state.iterations());
}

void BM_ZoneTestGeos(benchmark::State& state, const std::string& kind)
{
    Scene& scene = SceneOf(kind);
    if (!scene.zone) {
        state.SkipWithError("no map or no zone");
        return;
    }
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSGeometry* zone = GeosZone(h, scene.zone);
    const GEOSPreparedGeometry* prepared = GEOSPrepare_r(h, zone);
    std::vector<GEOSGeometry*> points;
    for (CFeature* p : scene.points)
        points.push_back(GEOSGeom_createPointFromXY_r(h, p->points[0].x, p->points[0].y));
    GEOSPreparedIntersects_r(h, prepared, points[0]);  // the index is built at the first test
    size_t i = 0, inside = 0;
    for (auto _ : state) {
        inside += GEOSPreparedIntersects_r(h, prepared, points[i]) == 1;
        i = (i + 1) % points.size();
    }
    state.counters["inside"] = double(inside) / double(state.iterations());
    for (GEOSGeometry* p : points)
        GEOSGeom_destroy_r(h, p);
    GEOSPreparedGeom_destroy_r(h, prepared);
    GEOSGeom_destroy_r(h, zone);
    GEOS_finish_r(h);
}

// Collects the times per iteration and prints our time over GEOS's per zone kind.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) { }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.iterations > 0)
                Times()[run.benchmark_name()] =
                    run.real_accumulated_time / double(run.iterations);  // seconds
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nzone test, ours / GEOS prepared (same zone, same points):\n");
        for (const char* kind : {"ring", "walk"}) {
            const double ours = Times()[std::string("ZoneTest/ours/") + kind];
            const double geos = Times()[std::string("ZoneTest/geos/") + kind];
            if (geos > 0)
                std::printf("  %-5s %8.3f us / %8.3f us = %.2f\n", kind, ours * 1e6, geos * 1e6,
                            ours / geos);
        }
        for (const char* kind : {"ring", "walk"}) {
            const double tick = Times()[std::string("Tick/no-redraw/") + kind];
            std::printf("tick without redraw, %s zone: %.3f ms (goal: under 5 ms)\n", kind,
                        tick * 1e3);
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    InstallQtMessageLayer();
    SetSoundHook([](const CStrW&) {});
    for (const std::string kind : {"ring", "walk"}) {
        benchmark::RegisterBenchmark(("Tick/no-redraw/" + kind).c_str(), BM_TickWithoutRedraw, kind)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ZoneTest/ours/" + kind).c_str(), BM_ZoneTestOurs, kind)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("ZoneTest/geos/" + kind).c_str(), BM_ZoneTestGeos, kind)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    Scenes().clear();
    return 0;
}
