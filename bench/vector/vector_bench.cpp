// Streaming polygons through the vector driver Ormidal against a plain OGR loop doing the same
// work (open, filter, read every feature's vertices into an array, reproject them when the map
// is in another system), in one run. Prints the time of each and their ratio.
//
// Usage: vector_bench [polygon count] [repetitions]   (defaults 200000 and 5; best time kept)
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include "Exports.h"
#include "bench/OrmidalLibrary.h"
#include "Feature.h"
#include "VectorSource.h"

namespace fs = std::filesystem;

namespace {

// Octagon centres sit 100 m apart with a 40 m radius, so neighbours never touch; feature i is
// centred at (500000 + 100·(i % side), 6400000 + 100·(i / side)).
constexpr double kOriginX = 500000, kOriginY = 6400000, kCell = 100, kRadius = 40;
// Eight corners plus the copy of the first that closeRings appends, so every ring Ormidal or OGR
// reads back holds nine points.
constexpr int kVertices = 9;  // closed octagons

// The smallest side whose square holds count cells, e.g. 200 000 gives sqrt 447.2, so 448, and the
// last row is only partly filled.
int gridSide(int count)
{
    return static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
}

// count octagons on a square grid in EPSG:3301, with a name and a number, and GDAL's index.
bool writeFixture(const std::string& path, int count)
{
    GDALDriver* drv = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    GDALDataset* ds = drv->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!ds)
        return false;
    OGRSpatialReference srs;
    srs.importFromEPSG(3301);
    OGRLayer* layer = ds->CreateLayer("polys", &srs, wkbPolygon, nullptr);
    OGRFieldDefn name("NAME", OFTString);
    name.SetWidth(20);
    OGRFieldDefn code("CODE", OFTInteger);
    if (!layer || layer->CreateField(&name) != OGRERR_NONE ||
        layer->CreateField(&code) != OGRERR_NONE)
        return false;
    // With side 448, feature 449 lands in column 1, row 1, centred at (500100, 6400100).
    const int side = gridSide(count);
    for (int i = 0; i < count; ++i) {
        const double cx = kOriginX + kCell * (i % side), cy = kOriginY + kCell * (i / side);
        OGRLinearRing ring;
        // The angle steps by 45 degrees for k = 0..7, giving the eight corners counter-clockwise
        // from due east.
        for (int k = 0; k < kVertices - 1; ++k) {
            const double a = k * M_PI / 4;
            ring.addPoint(cx + kRadius * std::cos(a), cy + kRadius * std::sin(a));
        }
        ring.closeRings();
        OGRPolygon poly;
        poly.addRing(&ring);
        OGRFeature f(layer->GetLayerDefn());
        f.SetField(0, ("stand " + std::to_string(i)).c_str());
        f.SetField(1, i);
        f.SetGeometry(&poly);
        if (layer->CreateFeature(&f) != OGRERR_NONE)
            return false;
    }
    // The index is built through GDAL's SQL so the view cases can read through it; a result set,
    // when one comes back, must be released before the dataset closes.
    OGRLayer* r = ds->ExecuteSQL("CREATE SPATIAL INDEX ON polys", nullptr, nullptr);
    if (r)
        ds->ReleaseResultSet(r);
    GDALClose(ds);
    return true;
}

// The figures both readers fill in for the same case; they are compared after the timing to check
// that both did the same work.
struct Result {
    long features = 0;
    long vertices = 0;
    // Sums each feature's first x and last y, so coordinates that come out reprojected differently
    // change it.
    double checksum = 0;
    double boxes = 0;  // sum of the boxes' widths
};

// One measured configuration: the map system both readers are asked to deliver coordinates in, and
// whether only the middle tenth is read.
struct Case {
    const char* name;
    const char* mapSrs;  // the map's system
    bool view;           // a tenth of the area, read through the index
};

// The view rectangle in the map's system: a tenth of the data's area, in the middle.
void viewRect(int count, const char* mapSrs, double r[4])
{
    // w squared is a tenth of span squared, e.g. count 200 000: span 44 800 m, w about 14 167 m,
    // so the rectangle starts about 15 316 m in from the origin on each axis.
    const double span = gridSide(count) * kCell;
    const double w = span * std::sqrt(0.1);
    r[0] = kOriginX + (span - w) / 2;
    r[1] = kOriginY + (span - w) / 2;
    r[2] = r[0] + w;
    r[3] = r[1] + w;
    // The test is an exact string match, so only the literal "EPSG:3301" skips the reprojection.
    if (std::string(mapSrs) != "EPSG:3301") {
        OGRSpatialReference grid, map;
        grid.importFromEPSG(3301);
        // Traditional GIS order keeps x as easting or longitude and y as northing or latitude;
        // without it EPSG:4326 would hand back latitude first.
        grid.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        map.SetFromUserInput(mapSrs);
        map.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        OGRCoordinateTransformation* t = OGRCreateCoordinateTransformation(&grid, &map);
        double x[2] = {r[0], r[2]}, y[2] = {r[1], r[3]};
        t->Transform(2, x, y);
        // The rectangle of the two corners in the map system, as a view would be.
        r[0] = std::min(x[0], x[1]);
        r[2] = std::max(x[0], x[1]);
        r[1] = std::min(y[0], y[1]);
        r[3] = std::max(y[0], y[1]);
        OGRCoordinateTransformation::DestroyCT(t);
    }
}

Result runOrmidal(VectorSource* d, const std::string& path, const Case& c, int count)
{
    Result res;
    // The map system is set before Open, and the filter rectangle below is given in that system.
    d->SetMapSRS(c.mapSrs);
    if (!d->Open(path.c_str())) {
        std::fprintf(stderr, "Ormidal cannot open %s\n", path.c_str());
        std::exit(1);
    }
    if (c.view) {
        double r[4];
        viewRect(count, c.mapSrs, r);
        d->SetSpatialFilterRect(r[0], r[1], r[2], r[3]);
    }
    // Each feature is given back with FreeFeature before the next one is fetched.
    for (CFeature* f = d->GetFirstFeature(0); f; f = d->GetNextFeature(0)) {
        ++res.features;
        res.vertices += f->pointCount;
        // Guards the index pointCount - 1 against a feature with no points.
        if (f->pointCount > 0)
            res.checksum += f->points[0].x + f->points[f->pointCount - 1].y;
        res.boxes += f->bbox[2] - f->bbox[0];
        d->FreeFeature(f);
    }
    d->Close();
    return res;
}

// The same work with OGR directly: open with the same drivers, the view rectangle taken to the
// layer's system, every feature's vertices copied out ring by ring into one array, reprojected
// in one call per feature, and the feature's box in the map's system.
Result runOgr(const std::string& path, const Case& c, int count)
{
    Result res;
    static const char* const drivers[] = {"ESRI Shapefile", nullptr};
    GDALDataset* ds = GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR, drivers, nullptr, nullptr);
    OGRLayer* layer = ds->GetLayer(0);
    OGRSpatialReference map;
    map.SetFromUserInput(c.mapSrs);
    map.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    // A clone, so changing the axis order never touches the layer's own system; it is released
    // after the loop.
    OGRSpatialReference* layerSrs = layer->GetSpatialRef()->Clone();
    layerSrs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformation* toMap = nullptr;
    OGRCoordinateTransformation* toLayer = nullptr;
    // Transforms exist only when the systems differ, so the same-system cases copy vertices
    // without reprojecting.
    if (!layerSrs->IsSame(&map)) {
        toMap = OGRCreateCoordinateTransformation(layerSrs, &map);
        toLayer = OGRCreateCoordinateTransformation(&map, layerSrs);
    }
    if (c.view) {
        double r[4];
        viewRect(count, c.mapSrs, r);
        if (toLayer) {
            double out[4];
            // The map rectangle is taken back to the layer's system, with 3 extra points per edge,
            // since OGR's filter works in layer coordinates.
            toLayer->TransformBounds(r[0], r[1], r[2], r[3], &out[0], &out[1], &out[2], &out[3], 3);
            std::copy(out, out + 4, r);
        }
        layer->SetSpatialFilterRect(r[0], r[1], r[2], r[3]);
    }
    std::vector<OGRRawPoint> pts;
    std::vector<double> xs, ys;
    std::vector<int> ok;
    for (auto& f : *layer) {
        const OGRGeometry* g = f->GetGeometryRef();
        // Only polygons are measured; anything else is passed over without being counted.
        if (!g || wkbFlatten(g->getGeometryType()) != wkbPolygon)
            continue;
        const OGRPolygon* poly = g->toPolygon();
        pts.clear();
        // Index 0 is the exterior ring; interior ring i - 1 follows for each later i.
        for (int i = 0; i <= poly->getNumInteriorRings(); ++i) {
            const OGRLinearRing* ring =
                i == 0 ? poly->getExteriorRing() : poly->getInteriorRing(i - 1);
            const size_t at = pts.size();
            // The vector grows first so getPoints can write straight into its new tail.
            pts.resize(at + ring->getNumPoints());
            ring->getPoints(pts.data() + at);
        }
        if (toMap) {
            const size_t n = pts.size();
            xs.resize(n);
            ys.resize(n);
            ok.resize(n);
            for (size_t i = 0; i < n; ++i) {
                xs[i] = pts[i].x;
                ys[i] = pts[i].y;
            }
            // A feature whose transform fails is left out of every figure, which the feature and
            // vertex check in main would show.
            if (!toMap->Transform(n, xs.data(), ys.data(), nullptr, nullptr, ok.data()))
                continue;
            for (size_t i = 0; i < n; ++i) {
                pts[i].x = xs[i];
                pts[i].y = ys[i];
            }
        }
        OGREnvelope box;
        // The envelope starts empty and each Merge widens it to take in the point.
        for (const auto& p : pts)
            box.Merge(p.x, p.y);
        ++res.features;
        res.vertices += static_cast<long>(pts.size());
        if (!pts.empty())
            res.checksum += pts.front().x + pts.back().y;
        res.boxes += box.MaxX - box.MinX;
    }
    OGRCoordinateTransformation::DestroyCT(toMap);
    OGRCoordinateTransformation::DestroyCT(toLayer);
    layerSrs->Release();
    GDALClose(ds);
    return res;
}

// Keeps the lowest wall time over reps runs; result holds what the last run returned.
template <typename F> double bestSeconds(int reps, F&& run, Result& result)
{
    // Any real run is shorter, so the first one always sets best.
    double best = 1e30;
    for (int i = 0; i < reps; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        result = run();
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    // A non-numeric argument reads as 0 and is raised to the floor: 100 polygons, 1 repetition.
    const int count = argc > 1 ? std::max(100, std::atoi(argv[1])) : 200000;
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    OrmidalLibrary ormidal;
    if (!ormidal.Bind())
        return 1;
    const auto create = ormidal.create;
    const auto destroy = ormidal.free;

    // mkdtemp replaces the XXXXXX in place, so templ then names the new folder.
    char templ[] = "/tmp/ormidal-bench-XXXXXX";
    if (!mkdtemp(templ))
        return 1;
    const std::string dir = templ;
    const std::string path = dir + "/polys.shp";
    std::printf("Writing %d polygons of %d vertices with a spatial index...\n", count, kVertices);
    if (!writeFixture(path, count)) {
        std::fprintf(stderr, "cannot write the fixture\n");
        return 1;
    }

    const Case cases[] = {
        {"full layer, same system", "EPSG:3301", false},
        {"10% view via index, same system", "EPSG:3301", true},
        {"full layer, reprojected to WGS84", "EPSG:4326", false},
        {"10% view via index, reprojected", "EPSG:4326", true},
    };
    std::printf("\n%-34s %10s %10s %10s %8s %8s\n", "case", "features", "Ormidal s", "OGR s",
                "ratio", "goal");
    VectorSource* d = create();
    bool allMet = true;
    for (const auto& c : cases) {
        Result a, b;
        // Warm both once (file cache, PROJ set-up), then take the best of the repetitions.
        runOrmidal(d, path, c, count);
        runOgr(path, c, count);
        double ts = bestSeconds(
            reps, [&] { return runOrmidal(d, path, c, count); }, a);
        double tb = bestSeconds(
            reps, [&] { return runOgr(path, c, count); }, b);
        // Above 1 means Ormidal took longer than the plain OGR loop; up to 1.2 counts as met.
        const double ratio = ts / tb;
        const bool met = ratio <= 1.2;
        allMet = allMet && met;
        std::printf("%-34s %10ld %10.3f %10.3f %7.2fx %8s\n", c.name, a.features, ts, tb, ratio,
                    met ? "<=1.2x" : "MISSED");
        // A mismatch is only printed; it does not change whether the goal counts as met.
        if (a.features != b.features || a.vertices != b.vertices)
            std::printf("  note: Ormidal read %ld features / %ld vertices, OGR %ld / %ld\n",
                        a.features, a.vertices, b.features, b.vertices);
        // Only full-layer cases are compared, since in the view cases Ormidal filters on the map
        // rectangle and OGR on its transformed bounds, so edge features can differ.
        if (!c.view && std::fabs(a.checksum - b.checksum) > 1e-6 * std::fabs(b.checksum))
            std::printf("  note: coordinates differ (checksums %.6f and %.6f)\n", a.checksum,
                        b.checksum);
    }
    destroy(d);
    // The error_code form keeps a failed removal from throwing.
    std::error_code ec;
    fs::remove_all(dir, ec);
    std::printf("\n%s\n", allMet ? "All cases within 1.2x of the plain OGR loop."
                                 : "Some cases are slower than 1.2x of the plain OGR loop.");
    // The exit status is 0 whether or not the goal was met; the verdict is only printed.
    return 0;
}
