// Counting the features of a shapefile through the vector driver Ormidal against OGR's own
// count of the same open layer. Two layers of 20 000 features: the polygons of the streaming
// benchmark with a narrow table, and points in degrees with a wide table (30 text fields)
// whose every tenth record is deleted. Prints, for each, the time of one count on an open
// layer (the mean of many calls) against OGR's bare call, whose 2x is the goal, and OGR's
// call under a recursive lock (what any locked driver call costs at least); then the first
// count after opening, and open, count and close. Every figure is the median of the runs.
//
// Usage: vector_count_bench [feature count] [calls] [runs]   (defaults 20000, 2000 and 7)
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include "Exports.h"
#include "bench/OrmidalLibrary.h"
#include "VectorSource.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Fixture {
    const char* name;
    const char* srs;
    int textFields;
    int deleteEvery;  // 0: none deleted
    bool polygons;
};

OGRGeometry* makeGeometry(const Fixture& fx, int i, int side)
{
    if (!fx.polygons)
        return new OGRPoint(-170 + 340.0 * (i % side) / side, -80 + 160.0 * (i / side) / side);
    const double cx = 500000 + 100.0 * (i % side), cy = 6400000 + 100.0 * (i / side);
    auto* ring = new OGRLinearRing();
    for (int k = 0; k < 8; ++k)
        ring->addPoint(cx + 40 * std::cos(k * M_PI / 4), cy + 40 * std::sin(k * M_PI / 4));
    ring->closeRings();
    auto* poly = new OGRPolygon();
    poly->addRingDirectly(ring);
    return poly;
}

bool writeFixture(const Fixture& fx, const std::string& path, int count)
{
    GDALDriver* drv = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    GDALDataset* ds = drv->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!ds)
        return false;
    OGRSpatialReference srs;
    srs.SetFromUserInput(fx.srs);
    OGRLayer* layer = ds->CreateLayer("layer", &srs, fx.polygons ? wkbPolygon : wkbPoint, nullptr);
    OGRFieldDefn code("CODE", OFTInteger);
    bool ok = layer && layer->CreateField(&code) == OGRERR_NONE;
    for (int k = 0; ok && k < fx.textFields; ++k) {
        OGRFieldDefn text(("T" + std::to_string(k)).c_str(), OFTString);
        text.SetWidth(30);
        ok = layer->CreateField(&text) == OGRERR_NONE;
    }
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    for (int i = 0; ok && i < count; ++i) {
        OGRFeature f(layer->GetLayerDefn());
        f.SetField(0, i);
        for (int k = 0; k < fx.textFields; ++k)
            f.SetField(k + 1, ("value " + std::to_string(i * 31 + k)).c_str());
        f.SetGeometryDirectly(makeGeometry(fx, i, side));
        ok = layer->CreateFeature(&f) == OGRERR_NONE;
    }
    GDALClose(ds);
    if (!ok || fx.deleteEvery <= 0)
        return ok;
    // Deleted records stay in the file (no repack), as the driver's own deletions leave them.
    const char* const open[] = {"AUTO_REPACK=NO", nullptr};
    ds = static_cast<GDALDataset*>(
        GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, open, nullptr));
    if (!ds)
        return false;
    for (int i = 0; i < count; i += fx.deleteEvery)
        ok = ok && ds->GetLayer(0)->DeleteFeature(i) == OGRERR_NONE;
    GDALClose(ds);
    return ok;
}

struct Timing {
    long count = 0;
    double whole = 0;   // open, first count, close
    double first = 0;   // the first count after opening
    double call = 0;    // one count on the open layer, the mean of `calls`
    double locked = 0;  // the same under a recursive lock, as every driver call is (OGR only)
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each figure the median of the runs (taken figure by figure).
Timing medianOf(const std::vector<Timing>& runs)
{
    Timing m;
    m.count = runs.back().count;
    auto field = [&](double Timing::*f) {
        std::vector<double> v;
        for (const Timing& t : runs)
            v.push_back(t.*f);
        return median(v);
    };
    m.whole = field(&Timing::whole);
    m.first = field(&Timing::first);
    m.call = field(&Timing::call);
    m.locked = field(&Timing::locked);
    return m;
}

Timing timeOrmidal(VectorSource* d, const Fixture& fx, const std::string& path, int calls)
{
    Timing t;
    d->SetMapSRS(fx.srs);
    auto t0 = Clock::now();
    d->Open(path.c_str());
    t.count = d->GetFeatureCount();
    d->Close();
    t.whole = since(t0);
    d->Open(path.c_str());
    t0 = Clock::now();
    long sum = d->GetFeatureCount();
    t.first = since(t0);
    t0 = Clock::now();
    for (int i = 0; i < calls; ++i)
        sum += d->GetFeatureCount();
    t.call = since(t0) / calls;
    d->Close();
    if (sum != t.count * (calls + 1))
        std::printf("  note: Ormidal's count changed between calls\n");
    return t;
}

Timing timeOgr(const std::string& path, int calls)
{
    static const char* const drivers[] = {"ESRI Shapefile", nullptr};
    const char* const open[] = {"AUTO_REPACK=NO", nullptr};
    Timing t;
    auto t0 = Clock::now();
    GDALDataset* ds = GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR, drivers, open, nullptr);
    t.count = static_cast<long>(ds->GetLayer(0)->GetFeatureCount(TRUE));
    GDALClose(ds);
    t.whole = since(t0);
    ds = GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR, drivers, open, nullptr);
    OGRLayer* layer = ds->GetLayer(0);
    t0 = Clock::now();
    long sum = static_cast<long>(layer->GetFeatureCount(TRUE));
    t.first = since(t0);
    t0 = Clock::now();
    for (int i = 0; i < calls; ++i)
        sum += static_cast<long>(layer->GetFeatureCount(TRUE));
    t.call = since(t0) / calls;
    static std::recursive_mutex lock;
    t0 = Clock::now();
    for (int i = 0; i < calls; ++i) {
        std::lock_guard<std::recursive_mutex> hold(lock);
        sum += static_cast<long>(layer->GetFeatureCount(TRUE));
    }
    t.locked = since(t0) / calls;
    GDALClose(ds);
    if (sum != t.count * (2 * calls + 1))
        std::printf("  note: OGR's count changed between calls\n");
    return t;
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::max(100, std::atoi(argv[1])) : 20000;
    const int calls = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    OrmidalLibrary ormidal;
    if (!ormidal.Bind())
        return 1;
    const auto create = ormidal.create;
    const auto destroy = ormidal.free;

    char templ[] = "/tmp/ormidal-count-bench-XXXXXX";
    if (!mkdtemp(templ))
        return 1;
    const std::string dir = templ;
    const Fixture fixtures[] = {
        {"polygons, narrow table", "EPSG:3301", 1, 0, true},
        {"points, 30 text fields, 10% deleted", "EPSG:4326", 30, 10, false},
    };
    std::printf("%d features; a count on an open layer is the mean of %d calls; every figure "
                "the median of %d runs\n",
                count, calls, runs);
    VectorSource* d = create();
    bool allMet = true;
    for (const Fixture& fx : fixtures) {
        const std::string path = dir + "/layer" + std::to_string(&fx - fixtures) + ".shp";
        if (!writeFixture(fx, path, count)) {
            std::fprintf(stderr, "cannot write the fixture\n");
            return 1;
        }
        // Warm both once (file cache), then the runs, the two taking turns.
        timeOrmidal(d, fx, path, calls);
        timeOgr(path, calls);
        std::vector<Timing> ours, ogr;
        for (int r = 0; r < runs; ++r) {
            ours.push_back(timeOrmidal(d, fx, path, calls));
            ogr.push_back(timeOgr(path, calls));
        }
        const Timing a = medianOf(ours), b = medianOf(ogr);
        const double ratio = a.call / b.call;
        const bool met = ratio <= 2.0;
        allMet = allMet && met;
        std::printf("\n%s: Ormidal counts %ld, OGR %ld\n", fx.name, a.count, b.count);
        std::printf("  count on the open layer: Ormidal %.2f ns, OGR's own count %.2f ns: %.2fx "
                    "(goal: within 2x of OGR's own count: %s)\n",
                    a.call * 1e9, b.call * 1e9, ratio, met ? "met" : "MISSED");
        std::printf("  (OGR's count under a recursive lock, as a locked call would be: %.2f ns)\n",
                    b.locked * 1e9);
        std::printf("  first count after opening: Ormidal %.1f us (reads the table's marks), OGR "
                    "%.1f us\n",
                    a.first * 1e6, b.first * 1e6);
        std::printf("  open, count, close: Ormidal %.2f ms, OGR %.2f ms (Ormidal's open also reads "
                    "the extent and the coordinate system)\n",
                    a.whole * 1e3, b.whole * 1e3);
    }
    destroy(d);
    std::error_code ec;
    fs::remove_all(dir, ec);
    std::printf("\nOGR counts deleted records too; Ormidal leaves them out.\n");
    std::printf("%s\n", allMet ? "Goal met: every count within 2x of OGR's own count."
                               : "Goal MISSED: some counts slower than 2x of OGR's own count.");
    return 0;
}
