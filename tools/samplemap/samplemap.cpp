// samplemap: makes the bundled sample map, a forest area in L-EST97 (EPSG:3301) in south-east
// Estonia, and the same kind of data at benchmark size.
//
//   samplemap --out DIR [--stands N] [--name NAME] [--seed S] [--no-zoom-ranges]
//             [--ortho-pixels P] [--mapfile SYMBOLFONT] [--voronoi]
//
// Writes into DIR:
//   eraldised.shp     forest stands: irregular polygons that share their edges exactly, with
//                     ID, KVARTAL (compartment), ERALDIS (stand number), PEAPUULIIK (main
//                     species), VANUS (age, years) and PINDALA (area, ha)
//   kataster.shp      cadastral units made of the same edges, with TUNNUS (cadastral
//                     identifier), NIMI (name) and PINDALA (ha)
//   teedekaart.shp    roads: forest roads along stand edges and one highway, KLASS and NIMI
//   huviobjektid.shp  points of interest with NIMI and TYYP
//                     (each shapefile with its spatial index, .qix)
//   ortofoto.tif      a generated aerial image (RGB GeoTIFF, tiled, with overviews)
//   GPS-Track.shp     the GPS track: an empty line shapefile with the text field ID (the
//                     bundled sample only, not with --stands or --voronoi)
//   NAME.gst          the map document ("default" unless --name), text form
// With --mapfile also NAME.map and NAME_nolabels.map (MapServer mapfiles of the same layers
// and styles) and fonts.txt, for the rendering benchmark.
//
// With --voronoi the data is of another kind, for benchmarks: vector only, no spatial index,
// stands as the Voronoi cells of jittered points (many small polygons of five to eight
// vertices), straight-ish roads and points; the document and mapfiles then hold only those
// three layers.
//
// Without --stands the sample area is a fixed grid; with it, the grid is sized for N stands
// and exactly N are written (row by row). Everything comes from integer hashes of the seed and
// the grid position, so the same arguments always give the same files.
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SampleStyles.h"

namespace fs = std::filesystem;

namespace {

struct Pt {
    double x, y;
};

struct Options {
    std::string out;
    std::string name = "default";
    long stands = 0;  // 0: the fixed sample grid
    uint64_t seed = 1994;
    bool zoomRanges = true;
    int orthoPixels = 0;     // width of the aerial image; 0 = from the area
    std::string symbolFont;  // set with --mapfile
    bool mapfile = false;
    bool voronoi = false;  // the vector-only kind without spatial index
};

// Whether the shapefiles get a spatial index (.qix); the Voronoi kind has none.
bool g_spatialIndex = true;

// ---- deterministic randomness ----

uint64_t Mix(uint64_t z)
{
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t g_seed = 1994;

// Uniform in [0, 1) from a salt and up to three integers.
double Rand(uint64_t salt, int64_t a, int64_t b = 0, int64_t c = 0)
{
    uint64_t h = Mix(g_seed ^ Mix(salt));
    h = Mix(h ^ static_cast<uint64_t>(a));
    h = Mix(h ^ static_cast<uint64_t>(b) * 0x100000001B3ull);
    h = Mix(h ^ static_cast<uint64_t>(c) * 0xC2B2AE3D27D4EB4Full);
    return static_cast<double>(h >> 11) * (1.0 / 9007199254740992.0);
}

// Smooth value noise over a lattice of the given cell size (map units), in [0, 1).
double Noise(uint64_t salt, double x, double y, double cell)
{
    double fx = x / cell, fy = y / cell;
    double ix = std::floor(fx), iy = std::floor(fy);
    double tx = fx - ix, ty = fy - iy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto v = [&](double dx, double dy) {
        return Rand(salt, static_cast<int64_t>(ix + dx), static_cast<int64_t>(iy + dy));
    };
    double a = v(0, 0) + (v(1, 0) - v(0, 0)) * tx;
    double b = v(0, 1) + (v(1, 1) - v(0, 1)) * tx;
    return a + (b - a) * ty;
}

enum Salt : uint64_t {
    S_NODE_X = 1,
    S_NODE_Y,
    S_EDGE_H,
    S_EDGE_V,
    S_MERGE,
    S_SPECIES,
    S_AGE,
    S_BAND,
    S_COLUMN,
    S_PARCEL,
    S_CROWN,
    S_STAND_TONE,
    S_FIELD,
    S_FIELD2,
    S_POI,
    S_OUTLINE,
    S_SEED_X,
    S_SEED_Y,
    S_ROAD
};

// ---- the stand grid ----
// Nodes (i, j), 0 <= i <= nx, 0 <= j <= ny, are jittered grid points; every grid edge is a
// polyline with three inner vertices bent sideways. A cell's ring walks its four edges, so
// neighbouring polygons share their edge vertices exactly.

struct Grid {
    double x0 = 0, y0 = 0, cell = 100;
    int nx = 0, ny = 0;

    Pt Node(int i, int j) const
    {
        double jx = (Rand(S_NODE_X, i, j) - 0.5) * 0.6;
        double jy = (Rand(S_NODE_Y, i, j) - 0.5) * 0.6;
        if (i == 0 || i == nx)
            jx = 0;
        if (j == 0 || j == ny)
            jy = 0;
        return {x0 + (i + jx) * cell, y0 + (j + jy) * cell};
    }

    // The five vertices of an edge from node (i, j) to (i + 1, j) (horizontal) or (i, j + 1).
    void Edge(bool horizontal, int i, int j, Pt out[5]) const
    {
        Pt a = Node(i, j);
        Pt b = horizontal ? Node(i + 1, j) : Node(i, j + 1);
        double dx = b.x - a.x, dy = b.y - a.y;
        double len = std::hypot(dx, dy);
        double nxv = -dy / len, nyv = dx / len;
        bool border = horizontal ? (j == 0 || j == ny) : (i == 0 || i == nx);
        out[0] = a;
        out[4] = b;
        for (int k = 1; k <= 3; ++k) {
            double t = k / 4.0;
            double off = (Rand(horizontal ? S_EDGE_H : S_EDGE_V, i, j, k) - 0.5) * 0.12 * cell;
            if (border)
                off = 0;
            out[k] = {a.x + dx * t + nxv * off, a.y + dy * t + nyv * off};
        }
    }

    // Appends the edge without its last vertex, forward or backward.
    void Append(std::vector<Pt>& ring, bool horizontal, int i, int j, bool forward) const
    {
        Pt e[5];
        Edge(horizontal, i, j, e);
        if (forward)
            for (int k = 0; k < 4; ++k)
                ring.push_back(e[k]);
        else
            for (int k = 4; k > 0; --k)
                ring.push_back(e[k]);
    }

    // Clockwise ring of the block of cells [i0, i1) x [j0, j1), closed.
    std::vector<Pt> Block(int i0, int j0, int i1, int j1) const
    {
        std::vector<Pt> ring;
        for (int j = j0; j < j1; ++j)
            Append(ring, false, i0, j, true);
        for (int i = i0; i < i1; ++i)
            Append(ring, true, i, j1, true);
        for (int j = j1 - 1; j >= j0; --j)
            Append(ring, false, i1, j, false);
        for (int i = i1 - 1; i >= i0; --i)
            Append(ring, true, i, j0, false);
        ring.push_back(ring.front());
        return ring;
    }

    Pt Min() const { return {x0, y0}; }
    Pt Max() const { return {x0 + nx * cell, y0 + ny * cell}; }
};

// The forest's outline: a lobed oval over the grid; cells whose centre lies inside are stands.
bool InForest(const Grid& g, double x, double y)
{
    double cx = g.x0 + g.nx * g.cell / 2, cy = g.y0 + g.ny * g.cell / 2;
    double u = (x - cx) / (g.nx * g.cell / 2), v = (y - cy) / (g.ny * g.cell / 2);
    double r = std::hypot(u, v), a = std::atan2(v, u);
    double limit = 0.86 + 0.08 * std::sin(3 * a + 0.7) + 0.05 * std::sin(7 * a + 2.1);
    return r < limit;
}

double RingArea(const std::vector<Pt>& ring)
{
    double s = 0;
    for (size_t k = 0; k + 1 < ring.size(); ++k)
        s += ring[k].x * ring[k + 1].y - ring[k + 1].x * ring[k].y;
    return std::fabs(s) / 2;
}

// ---- OGR output ----

struct Writer {
    GDALDataset* ds = nullptr;
    OGRLayer* layer = nullptr;

    Writer(const fs::path& path, OGRwkbGeometryType type, const OGRSpatialReference& srs)
    {
        GDALDriver* drv = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
        fs::remove(path);
        for (const char* ext : {".shx", ".dbf", ".prj", ".cpg", ".qix"}) {
            fs::path p = path;
            fs::remove(p.replace_extension(ext));
        }
        ds = drv->Create(path.string().c_str(), 0, 0, 0, GDT_Unknown, nullptr);
        if (!ds) {
            std::fprintf(stderr, "samplemap: cannot create %s\n", path.string().c_str());
            std::exit(1);
        }
        char** opts = nullptr;
        opts = CSLSetNameValue(opts, "ENCODING", "UTF-8");
        // A fixed date in the table header keeps the output the same from day to day.
        opts = CSLSetNameValue(opts, "DBF_DATE_LAST_UPDATE", "2024-05-01");
        // A spatial index (.qix) beside each shapefile, as maintained data has: views of a
        // part of the map read only the shapes there.
        if (g_spatialIndex)
            opts = CSLSetNameValue(opts, "SPATIAL_INDEX", "YES");
        OGRSpatialReference layerSrs(srs);
        layer = ds->CreateLayer(path.stem().string().c_str(), &layerSrs, type, opts);
        CSLDestroy(opts);
        if (!layer) {
            std::fprintf(stderr, "samplemap: cannot create the layer of %s\n",
                         path.string().c_str());
            std::exit(1);
        }
    }
    ~Writer() { GDALClose(ds); }

    void Field(const char* name, OGRFieldType type, int width, int precision = 0)
    {
        OGRFieldDefn f(name, type);
        f.SetWidth(width);
        f.SetPrecision(precision);
        layer->CreateField(&f);
    }

    void Put(OGRFeature* f)
    {
        if (layer->CreateFeature(f) != OGRERR_NONE) {
            std::fprintf(stderr, "samplemap: writing a feature failed\n");
            std::exit(1);
        }
    }
};

OGRPolygon* MakePolygon(const std::vector<Pt>& ring)
{
    auto* r = new OGRLinearRing();
    r->setNumPoints(static_cast<int>(ring.size()), FALSE);
    for (size_t k = 0; k < ring.size(); ++k)
        r->setPoint(static_cast<int>(k), ring[k].x, ring[k].y);
    auto* poly = new OGRPolygon();
    poly->addRingDirectly(r);
    return poly;
}

OGRLineString* MakeLine(const std::vector<Pt>& pts)
{
    auto* l = new OGRLineString();
    l->setNumPoints(static_cast<int>(pts.size()), FALSE);
    for (size_t k = 0; k < pts.size(); ++k)
        l->setPoint(static_cast<int>(k), pts[k].x, pts[k].y);
    return l;
}

// ---- the layers ----

struct Species {
    const char* code;
    double weight;
    int minAge, maxAge;
};
// Pine, spruce, birch, aspen, black alder, grey alder, ash.
constexpr Species kSpecies[] = {{"MA", 0.33, 10, 140}, {"KU", 0.25, 5, 100}, {"KS", 0.22, 5, 90},
                                {"HB", 0.07, 5, 60},   {"LM", 0.06, 10, 90}, {"HL", 0.05, 5, 45},
                                {"SA", 0.02, 20, 110}};

void StandFields(Writer& w)
{
    w.Field("ID", OFTInteger, 9);
    w.Field("KVARTAL", OFTInteger, 6);
    w.Field("ERALDIS", OFTInteger, 4);
    w.Field("PEAPUULIIK", OFTString, 2);
    w.Field("VANUS", OFTInteger, 3);
    w.Field("PINDALA", OFTReal, 9, 2);
}

// A stand's attributes: its number, compartment and stand number, and the main species and
// age drawn for grid position (i, j).
void SetStandFields(OGRFeature& f, long id, int kv, int nr, int i, int j, double area)
{
    double s = Rand(S_SPECIES, i, j), acc = 0;
    const Species* sp = &kSpecies[0];
    for (const Species& c : kSpecies) {
        acc += c.weight;
        sp = &c;
        if (s < acc)
            break;
    }
    int age = sp->minAge + static_cast<int>(Rand(S_AGE, i, j) * (sp->maxAge - sp->minAge + 1));
    age = age / 5 * 5 + (age < 10 ? 5 : 0);
    f.SetField(0, static_cast<int>(id));
    f.SetField(1, kv);
    f.SetField(2, nr);
    f.SetField(3, sp->code);
    f.SetField(4, age);
    f.SetField(5, std::round(area / 100.0) / 100.0);
}

long WriteStands(const fs::path& dir, const Grid& g, long limit, const OGRSpatialReference& srs)
{
    Writer w(dir / "eraldised.shp", wkbPolygon, srs);
    StandFields(w);

    const int kvCols = (g.nx + 5) / 6;
    std::vector<uint8_t> taken(static_cast<size_t>(g.nx) * g.ny, 0);
    auto inside = [&](int i, int j) {
        if (i < 0 || j < 0 || i >= g.nx || j >= g.ny)
            return false;
        return InForest(g, g.x0 + (i + 0.5) * g.cell, g.y0 + (j + 0.5) * g.cell);
    };
    std::map<int, int> perCompartment;
    long count = 0;
    for (int j = 0; j < g.ny && (limit == 0 || count < limit); ++j) {
        for (int i = 0; i < g.nx && (limit == 0 || count < limit); ++i) {
            size_t at = static_cast<size_t>(j) * g.nx + i;
            if (taken[at] || !inside(i, j))
                continue;
            taken[at] = 1;
            // Some stands take in their right or upper neighbour, so the shapes vary.
            double r = Rand(S_MERGE, i, j);
            int i1 = i + 1, j1 = j + 1;
            if (r < 0.22 && inside(i + 1, j) && !taken[at + 1]) {
                taken[at + 1] = 1;
                i1 = i + 2;
            } else if (r < 0.38 && inside(i, j + 1)) {
                taken[at + g.nx] = 1;
                j1 = j + 2;
            }
            std::vector<Pt> ring = g.Block(i, j, i1, j1);
            int kv = (j / 6) * kvCols + i / 6 + 1;
            int nr = ++perCompartment[kv];

            OGRFeature f(w.layer->GetLayerDefn());
            SetStandFields(f, count + 1, kv, nr, i, j, RingArea(ring));
            f.SetGeometryDirectly(MakePolygon(ring));
            w.Put(&f);
            ++count;
        }
    }
    return count;
}

long WriteParcels(const fs::path& dir, const Grid& g, const OGRSpatialReference& srs)
{
    Writer w(dir / "kataster.shp", wkbPolygon, srs);
    w.Field("TUNNUS", OFTString, 14);
    w.Field("NIMI", OFTString, 40);
    w.Field("PINDALA", OFTReal, 10, 2);
    static const char* kNames[] = {"Metsa",     "Kuusiku", "Männiku", "Kase",  "Soo",  "Jõe",
                                   "Raja",      "Nõmme",   "Sarapuu", "Laane", "Palu", "Tammiku",
                                   "Haavasalu", "Kõrve",   "Põllu",   "Oja"};
    long count = 0;
    int band = 0;
    for (int j0 = 0; j0 < g.ny; ++band) {
        int j1 = std::min(g.ny, j0 + 4 + static_cast<int>(Rand(S_BAND, band) * 3));
        int col = 0;
        for (int i0 = 0; i0 < g.nx; ++col) {
            int i1 = std::min(g.nx, i0 + 3 + static_cast<int>(Rand(S_COLUMN, band, col) * 5));
            if (g.nx - i1 < 2)
                i1 = g.nx;
            std::vector<Pt> ring = g.Block(i0, j0, i1, j1);
            char id[32];
            std::snprintf(id, sizeof id, "%05d:%03d:%04d", 79401 + band / 100 * 3, band % 1000 + 1,
                          static_cast<int>(col * 10 + Rand(S_PARCEL, band, col) * 9) % 10000);
            int n = static_cast<int>(Rand(S_PARCEL, band, col, 1) * std::size(kNames));
            OGRFeature f(w.layer->GetLayerDefn());
            f.SetField(0, id);
            f.SetField(1, kNames[n]);
            f.SetField(2, std::round(RingArea(ring) / 100.0) / 100.0);
            f.SetGeometryDirectly(MakePolygon(ring));
            w.Put(&f);
            ++count;
            i0 = i1;
        }
        j0 = j1;
    }
    return count;
}

long WriteRoads(const fs::path& dir, const Grid& g, const OGRSpatialReference& srs)
{
    Writer w(dir / "teedekaart.shp", wkbLineString, srs);
    w.Field("KLASS", OFTInteger, 2);
    w.Field("NIMI", OFTString, 40);
    static const char* kNames[] = {"Järvselja tee",  "Kuusiku tee",    "Sooääre tee",
                                   "Kõrveküla tee",  "Haavametsa tee", "Vana postitee",
                                   "Karuraja tee",   "Laane tee",      "Pedaspää tee",
                                   "Kastolatsi tee", "Rahinge tee",    "Meerapalu tee"};
    long count = 0;
    auto put = [&](int cls, const std::string& name, const std::vector<Pt>& pts) {
        OGRFeature f(w.layer->GetLayerDefn());
        f.SetField(0, cls);
        f.SetField(1, name.c_str());
        f.SetGeometryDirectly(MakeLine(pts));
        w.Put(&f);
        ++count;
    };
    // Forest roads (class 3) along stand edges: every ninth row and every eleventh column,
    // one feature per six cells.
    int roadNo = 0;
    for (int j = 4; j < g.ny; j += 9, ++roadNo) {
        std::string name = kNames[roadNo % std::size(kNames)];
        for (int i0 = 0; i0 < g.nx; i0 += 6) {
            std::vector<Pt> pts;
            int i1 = std::min(g.nx, i0 + 6);
            for (int i = i0; i < i1; ++i)
                g.Append(pts, true, i, j, true);
            pts.push_back(g.Node(i1, j));
            put(3, name, pts);
        }
    }
    for (int i = 5; i < g.nx; i += 11, ++roadNo) {
        std::string name = kNames[roadNo % std::size(kNames)];
        for (int j0 = 0; j0 < g.ny; j0 += 6) {
            std::vector<Pt> pts;
            int j1 = std::min(g.ny, j0 + 6);
            for (int j = j0; j < j1; ++j)
                g.Append(pts, false, i, j, true);
            pts.push_back(g.Node(i, j1));
            put(3, name, pts);
        }
    }
    // The highway (class 1): a gentle curve from west to east, a feature per kilometre.
    Pt lo = g.Min(), hi = g.Max();
    double midY = lo.y + (hi.y - lo.y) * 0.37, amp = std::min(600.0, (hi.y - lo.y) * 0.12);
    std::vector<Pt> pts;
    for (double x = lo.x; x <= hi.x + 1e-6; x += 50.0) {
        double t = (x - lo.x) / 4000.0;
        pts.push_back({x, midY + amp * std::sin(t * 2.1) + amp * 0.35 * std::sin(t * 5.3 + 1)});
        if (pts.size() == 21) {
            put(1, "Tartu–Räpina maantee", pts);
            pts = {pts.back()};
        }
    }
    if (pts.size() > 1)
        put(1, "Tartu–Räpina maantee", pts);
    return count;
}

// The empty track the program's GPS extends, in the map's system.
void WriteTrack(const fs::path& dir, const OGRSpatialReference& srs)
{
    Writer w(dir / SampleTrackLayer().file, wkbLineString, srs);
    w.Field(kTrackIdField, OFTString, kTrackIdWidth);
}

long WritePois(const fs::path& dir, const Grid& g, long stands, const OGRSpatialReference& srs)
{
    Writer w(dir / "huviobjektid.shp", wkbPoint, srs);
    w.Field("NIMI", OFTString, 40);
    w.Field("TYYP", OFTString, 20);
    struct Poi {
        const char* name;
        const char* type;
    };
    static const Poi kPois[] = {{"Metskonna maja", "hoone"},      {"Vaatetorn", "torn"},
                                {"Lõkkeplats", "puhkekoht"},      {"Pühaallikas", "allikas"},
                                {"Matkaraja algus", "matkarada"}, {"Parkla", "parkla"},
                                {"Metsavahi talu", "hoone"},      {"Linnuvaatlustorn", "torn"}};
    long n = std::max<long>(static_cast<long>(std::size(kPois)), stands / 400);
    long count = 0;
    for (long k = 0; k < n; ++k) {
        // Away from the grid edges: near a cell's middle, inside the forest where possible.
        int i = 0, j = 0;
        for (int tries = 0; tries < 20; ++tries) {
            i = 1 + static_cast<int>(Rand(S_POI, k, tries, 0) * (g.nx - 2));
            j = 1 + static_cast<int>(Rand(S_POI, k, tries, 1) * (g.ny - 2));
            if (InForest(g, g.x0 + (i + 0.5) * g.cell, g.y0 + (j + 0.5) * g.cell))
                break;
        }
        double x = g.x0 + (i + 0.35 + 0.3 * Rand(S_POI, k, 0, 2)) * g.cell;
        double y = g.y0 + (j + 0.35 + 0.3 * Rand(S_POI, k, 0, 3)) * g.cell;
        const Poi& p = kPois[k % std::size(kPois)];
        std::string name = p.name;
        if (k >= static_cast<long>(std::size(kPois)))
            name += " " + std::to_string(k / std::size(kPois) + 1);
        OGRFeature f(w.layer->GetLayerDefn());
        f.SetField(0, name.c_str());
        f.SetField(1, p.type);
        f.SetGeometryDirectly(new OGRPoint(x, y));
        w.Put(&f);
        ++count;
    }
    return count;
}

// ---- Voronoi stands (the vector-only kind) ----
// One seed per grid cell, jittered inside it; a stand is the seed's Voronoi cell, cut from the
// half-planes of the seeds in the 5 x 5 cells around it and from the grid's outline. Both sides
// of a shared edge are computed alike and rounded to centimetres.

Pt Seed(const Grid& g, int i, int j)
{
    return {g.x0 + (i + 0.1 + 0.8 * Rand(S_SEED_X, i, j)) * g.cell,
            g.y0 + (j + 0.1 + 0.8 * Rand(S_SEED_Y, i, j)) * g.cell};
}

// Keeps the part of the convex ring (open) on p's side of the bisector of p and q.
void CutByBisector(std::vector<Pt>& ring, const Pt& p, const Pt& q)
{
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double mx = (p.x + q.x) / 2, my = (p.y + q.y) / 2;
    auto side = [&](const Pt& a) { return (a.x - mx) * dx + (a.y - my) * dy; };
    std::vector<Pt> out;
    const size_t n = ring.size();
    for (size_t k = 0; k < n; ++k) {
        const Pt& a = ring[k];
        const Pt& b = ring[(k + 1) % n];
        const double sa = side(a), sb = side(b);
        if (sa <= 0)
            out.push_back(a);
        if ((sa < 0 && sb > 0) || (sa > 0 && sb < 0)) {
            const double t = sa / (sa - sb);
            out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    ring.swap(out);
}

// The closed, clockwise ring of the stand of cell (i, j).
std::vector<Pt> VoronoiCell(const Grid& g, int i, int j)
{
    const Pt p = Seed(g, i, j);
    const Pt lo = g.Min(), hi = g.Max();
    const double reach = 2.5 * g.cell;
    const double x0 = std::max(lo.x, p.x - reach), x1 = std::min(hi.x, p.x + reach);
    const double y0 = std::max(lo.y, p.y - reach), y1 = std::min(hi.y, p.y + reach);
    std::vector<Pt> ring = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int dj = -2; dj <= 2; ++dj)
        for (int di = -2; di <= 2; ++di) {
            const int ni = i + di, nj = j + dj;
            if ((di == 0 && dj == 0) || ni < 0 || nj < 0 || ni >= g.nx || nj >= g.ny)
                continue;
            CutByBisector(ring, p, Seed(g, ni, nj));
        }
    for (Pt& v : ring)
        v = {std::round(v.x * 100) / 100, std::round(v.y * 100) / 100};
    std::reverse(ring.begin(), ring.end());
    ring.push_back(ring.front());
    return ring;
}

long WriteVoronoiStands(const fs::path& dir, const Grid& g, long limit,
                        const OGRSpatialReference& srs)
{
    Writer w(dir / "eraldised.shp", wkbPolygon, srs);
    StandFields(w);
    const int kvCols = (g.nx + 7) / 8;
    std::map<int, int> perCompartment;
    long count = 0;
    for (int j = 0; j < g.ny && count < limit; ++j)
        for (int i = 0; i < g.nx && count < limit; ++i) {
            std::vector<Pt> ring = VoronoiCell(g, i, j);
            const int kv = (j / 8) * kvCols + i / 8 + 1;
            OGRFeature f(w.layer->GetLayerDefn());
            SetStandFields(f, count + 1, kv, ++perCompartment[kv], i, j, RingArea(ring));
            f.SetGeometryDirectly(MakePolygon(ring));
            w.Put(&f);
            ++count;
        }
    return count;
}

// The aerial image: dark mottled forest inside the outline, fields in stripes outside.
struct Ortho {
    double minX, minY, maxX, maxY, pixel;
    int width, height;
};

void OrthoColour(const Grid& g, double x, double y, uint8_t rgb[3])
{
    if (InForest(g, x, y)) {
        double crown = Noise(S_CROWN, x, y, 9.0);
        double tone = Noise(S_STAND_TONE, x, y, 140.0);
        double v = 0.55 * crown + 0.45 * tone;
        rgb[0] = static_cast<uint8_t>(28 + 40 * v);
        rgb[1] = static_cast<uint8_t>(58 + 60 * v);
        rgb[2] = static_cast<uint8_t>(26 + 30 * v);
    } else {
        // Fields: broad plots of two crops, slowly varying.
        double plot = Noise(S_FIELD, x, y, 420.0);
        double shade = Noise(S_FIELD2, x, y, 160.0);
        if (plot < 0.5) {
            rgb[0] = static_cast<uint8_t>(176 + 30 * shade);
            rgb[1] = static_cast<uint8_t>(168 + 24 * shade);
            rgb[2] = static_cast<uint8_t>(96 + 20 * shade);
        } else {
            rgb[0] = static_cast<uint8_t>(112 + 26 * shade);
            rgb[1] = static_cast<uint8_t>(150 + 26 * shade);
            rgb[2] = static_cast<uint8_t>(70 + 18 * shade);
        }
    }
}

Ortho WriteOrtho(const fs::path& dir, const Grid& g, int widthPixels,
                 const OGRSpatialReference& srs)
{
    Pt lo = g.Min(), hi = g.Max();
    double margin = 3 * g.cell;
    Ortho o{};
    o.minX = lo.x - margin;
    o.maxX = hi.x + margin;
    double span = o.maxX - o.minX;
    // 3 m pixels, or coarser for large areas so that the image stays within 4000 pixels.
    o.pixel = std::ceil(span / (widthPixels > 0 ? widthPixels : 4000) * 100.0) / 100.0;
    if (widthPixels <= 0)
        o.pixel = std::max(3.0, o.pixel);
    o.width = static_cast<int>(std::ceil(span / o.pixel));
    o.maxX = o.minX + o.width * o.pixel;
    o.minY = lo.y - margin;
    o.height = static_cast<int>(std::ceil((hi.y + margin - o.minY) / o.pixel));
    o.maxY = o.minY + o.height * o.pixel;

    fs::path path = dir / "ortofoto.tif";
    fs::remove(path);
    GDALDriver* drv = GetGDALDriverManager()->GetDriverByName("GTiff");
    char** opts = nullptr;
    opts = CSLSetNameValue(opts, "TILED", "YES");
    opts = CSLSetNameValue(opts, "COMPRESS", "DEFLATE");
    opts = CSLSetNameValue(opts, "PREDICTOR", "2");
    opts = CSLSetNameValue(opts, "INTERLEAVE", "PIXEL");
    GDALDataset* ds = drv->Create(path.string().c_str(), o.width, o.height, 3, GDT_Byte, opts);
    CSLDestroy(opts);
    if (!ds) {
        std::fprintf(stderr, "samplemap: cannot create %s\n", path.string().c_str());
        std::exit(1);
    }
    double gt[6] = {o.minX, o.pixel, 0, o.maxY, 0, -o.pixel};
    ds->SetGeoTransform(gt);
    ds->SetSpatialRef(&srs);
    // No time stamp in the file, so that the same arguments give the same bytes.
    ds->SetMetadataItem("TIFFTAG_DATETIME", nullptr);
    std::vector<uint8_t> row(static_cast<size_t>(o.width) * 3);
    for (int r = 0; r < o.height; ++r) {
        double y = o.maxY - (r + 0.5) * o.pixel;
        for (int c = 0; c < o.width; ++c)
            OrthoColour(g, o.minX + (c + 0.5) * o.pixel, y, &row[c * 3]);
        int bands[3] = {1, 2, 3};
        if (ds->RasterIO(GF_Write, 0, r, o.width, 1, row.data(), o.width, 1, GDT_Byte, 3, bands, 3,
                         static_cast<GSpacing>(o.width) * 3, 1, nullptr) != CE_None) {
            std::fprintf(stderr, "samplemap: writing %s failed\n", path.string().c_str());
            std::exit(1);
        }
    }
    int levels[4] = {2, 4, 8, 16};
    int nLevels = 0;
    while (nLevels < 4 && std::max(o.width, o.height) / levels[nLevels] >= 256)
        ++nLevels;
    if (nLevels > 0)
        ds->BuildOverviews("AVERAGE", nLevels, levels, 0, nullptr, nullptr, nullptr);
    GDALClose(ds);
    return o;
}

// ---- the map document, text form ----

// Colours are stored as 0xRRGGBB decimals: the COLORREF with its first and third bytes swapped.
unsigned DocColour(uint32_t colorref)
{
    return ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
}

struct DocWriter {
    FILE* f;
    std::string table;
    void Line(const std::string& key, const std::string& value)
    {
        std::fprintf(f, "\"%s\" = \"%s\"\n", key.c_str(), value.c_str());
    }
    void T(const std::string& key, const std::string& value) { Line(table + key, value); }
    void B(const std::string& key, bool v) { T(key, v ? "TRUE" : "FALSE"); }
    void I(const std::string& key, long v) { T(key, std::to_string(v)); }
    void C(const std::string& key, uint32_t colorref)
    {
        T(key, std::to_string(DocColour(colorref)));
    }
    void D(const std::string& key, double v, const char* fmt = "%f")
    {
        char b[64];
        std::snprintf(b, sizeof b, fmt, v);
        T(key, b);
    }
};

std::string Pair(double x, double y)
{
    char b[96];
    std::snprintf(b, sizeof b, "%f,%f", x, y);
    return b;
}

void WriteDocument(const fs::path& path, const std::vector<SampleLayer>& layers, const Pt& lo,
                   const Pt& hi, const Pt& centre, double viewWidth, bool zoomRanges)
{
    FILE* f = std::fopen(path.string().c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "samplemap: cannot create %s\n", path.string().c_str());
        std::exit(1);
    }
    DocWriter w{f, ""};
    std::fputs("!GEOSET\n!VERSION 500\nbegin_metadata\n", f);
    w.Line("\\GEOSET", "");
    w.Line("\\GEOSET\\PROJECTION", "EPSG:3301");
    w.Line("\\GEOSET\\CENTER", Pair((lo.x + hi.x) / 2, (lo.y + hi.y) / 2));
    w.Line("\\GEOSET\\CENTER_USER", Pair(centre.x, centre.y));
    w.Line("\\GEOSET\\MBR", "");
    w.Line("\\GEOSET\\MBR\\LOWERLEFT", Pair(lo.x, lo.y));
    w.Line("\\GEOSET\\MBR\\UPPERRIGHT", Pair(hi.x, hi.y));
    char zl[64];
    std::snprintf(zl, sizeof zl, "%f", viewWidth);
    w.Line("\\GEOSET\\ZOOMLEVEL", zl);
    w.Line("\\GEOSET\\AUTOLAYER", "FALSE");
    w.Line("\\GEOSET\\MAPUNIT", "7");
    w.Line("\\GEOSET\\ROTATION", "0");
    w.Line("\\TABLE", "");
    int n = 0;
    for (const SampleLayer& l : layers) {
        w.table = "\\TABLE\\" + std::to_string(++n);
        w.T("", "");
        w.T("\\FILE", l.file);
        w.T("\\DESCRIPTION", l.name);
        w.B("\\ISVISIBLE", true);
        w.B("\\AUTOLABEL", l.labelField[0] != 0);
        w.B("\\DRAWLABELSAFTER", false);
        w.B("\\SHOWLINEDIRECTION", false);
        w.B("\\SHOWNODES", false);
        w.B("\\SHOWCENTROIDS", false);
        w.B("\\EDITABLE", false);
        w.B("\\SELECTABLE", l.selectable);
        w.B("\\REGISTERINGEOODICT", false);
        if (zoomRanges && l.zoomMax > 0) {
            w.T("\\ZOOM", "");
            w.D("\\ZOOM\\MIN", l.zoomMin);
            w.D("\\ZOOM\\MAX", l.zoomMax);
            w.I("\\ZOOM\\UNIT", 7);
        }
        if (l.raster)
            continue;  // an image layer: no display or label groups
        const CLayerStyle& s = l.style;
        w.T("\\DISPLAY", "");
        w.T("\\DISPLAY\\BRUSH", "");
        w.I("\\DISPLAY\\BRUSH\\Pattern", s.area.hatch);
        w.C("\\DISPLAY\\BRUSH\\Forecolor", s.area.fillColour);
        w.C("\\DISPLAY\\BRUSH\\Backcolor", s.area.backColour);
        w.B("\\DISPLAY\\BRUSH\\Transparent", s.area.mode == 1);
        w.I("\\DISPLAY\\BRUSH\\Alpha", s.area.transparency);
        w.T("\\DISPLAY\\PEN", "");
        w.I("\\DISPLAY\\PEN\\LineWidth", s.area.outlinePen.width);
        w.I("\\DISPLAY\\PEN\\LineStyle", 0);
        w.I("\\DISPLAY\\PEN\\Pattern", s.area.outlinePen.style);
        w.C("\\DISPLAY\\PEN\\Color", s.area.outlinePen.colour);
        w.T("\\DISPLAY\\LINEPEN", "");
        w.I("\\DISPLAY\\LINEPEN\\LineWidth", s.line.width);
        w.I("\\DISPLAY\\LINEPEN\\LineStyle", 0);
        w.I("\\DISPLAY\\LINEPEN\\Pattern", s.line.style);
        w.C("\\DISPLAY\\LINEPEN\\Color", s.line.colour);
        w.T("\\DISPLAY\\FONT", "");
        w.I("\\DISPLAY\\FONT\\Style", 0);
        w.I("\\DISPLAY\\FONT\\ExtStyle", 0);
        w.T("\\DISPLAY\\FONT\\Description", l.label.face);
        w.I("\\DISPLAY\\FONT\\Size", l.label.size);
        w.C("\\DISPLAY\\FONT\\Forecolor", 0);
        w.C("\\DISPLAY\\FONT\\Backcolor", 0xFFFFFF);
        w.B("\\DISPLAY\\FONT\\Opaque", false);
        w.T("\\DISPLAY\\SYMBOL", "");
        w.I("\\DISPLAY\\SYMBOL\\Type", s.symbol.kind);
        w.I("\\DISPLAY\\SYMBOL\\Code", s.symbol.code);
        w.C("\\DISPLAY\\SYMBOL\\Color", s.symbol.colour);
        w.I("\\DISPLAY\\SYMBOL\\Pointsize", s.symbol.size);
        w.T("\\DISPLAY\\SYMBOL\\Font", "");
        w.I("\\DISPLAY\\SYMBOL\\Font\\Style", 0);
        w.I("\\DISPLAY\\SYMBOL\\Font\\ExtStyle", 0);
        w.T("\\DISPLAY\\SYMBOL\\Font\\Description", s.symbol.name);
        w.I("\\DISPLAY\\SYMBOL\\Font\\Size", s.symbol.size);
        w.C("\\DISPLAY\\SYMBOL\\Font\\Forecolor", s.symbol.haloColour);
        w.C("\\DISPLAY\\SYMBOL\\Font\\Backcolor", 0);
        w.B("\\DISPLAY\\SYMBOL\\Font\\Opaque", s.symbol.halo != 0);
        w.I("\\DISPLAY\\SYMBOL\\Font\\Rotation", s.symbol.angle);
        if (zoomRanges && l.labelZoomMax > 0) {
            w.T("\\LABEL\\ZOOM", "");
            w.D("\\LABEL\\ZOOM\\MIN", l.labelZoomMin, "%.5f");
            w.D("\\LABEL\\ZOOM\\MAX", l.labelZoomMax, "%.5f");
        }
        w.T("\\LABEL\\FONT", "");
        w.I("\\LABEL\\FONT\\Style", 0);
        w.I("\\LABEL\\FONT\\ExtStyle", 0);
        w.T("\\LABEL\\FONT\\Description", l.label.face);
        w.I("\\LABEL\\FONT\\Size", l.label.size);
        w.C("\\LABEL\\FONT\\Forecolor", l.label.colour);
        w.C("\\LABEL\\FONT\\Backcolor", l.label.haloColour);
        w.B("\\LABEL\\FONT\\Opaque", false);
        w.B("\\LABEL\\DUPLICATE", l.labelDuplicates);
        w.I("\\LABEL\\ALONG", 0);
        w.B("\\LABEL\\OVERLAP", false);
        w.B("\\LABEL\\PARTIALOBJECTS", false);
        w.I("\\LABEL\\LINETYPE", 0);
        w.I("\\LABEL\\OFFSET", 0);
        w.I("\\LABEL\\POSITION", l.label.placement);
        w.T("\\LABEL\\FIELD", l.labelField);
    }
    std::fputs("end_metadata\n", f);
    std::fclose(f);
}

// ---- MapServer mapfiles of the same layers and styles, for the benchmark ----

std::string Rgb(uint32_t colorref)
{
    char b[32];
    std::snprintf(b, sizeof b, "%u %u %u", colorref & 0xFF, (colorref >> 8) & 0xFF,
                  (colorref >> 16) & 0xFF);
    return b;
}

std::string FindFont(const char* file)
{
    for (const char* d :
         {"/usr/share/fonts/truetype/liberation2/", "/usr/share/fonts/truetype/liberation/",
          "/usr/share/fonts/truetype/dejavu/"}) {
        std::string p = std::string(d) + file;
        if (fs::exists(p))
            return p;
    }
    return file;
}

// MapServer's label positions by the placement: which side of the anchor the text goes.
const char* MsPosition(int placement)
{
    // The placement names the point of the text box on the anchor, so the text lies on the
    // opposite side: placement 5 (left middle on the anchor) is MapServer's "cr".
    static const char* kPos[] = {"cc", "ul", "uc", "ur", "cl", "cr", "ll", "lc", "lr"};
    return placement >= 0 && placement <= 8 ? kPos[placement] : "cc";
}

void WriteMapfile(const fs::path& path, const std::vector<SampleLayer>& layers, const Pt& lo,
                  const Pt& hi, bool labels, bool zoomRanges)
{
    FILE* f = std::fopen(path.string().c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "samplemap: cannot create %s\n", path.string().c_str());
        std::exit(1);
    }
    std::fprintf(
        f,
        "MAP\n  NAME \"%s\"\n  SIZE 1920 1080\n  EXTENT %f %f %f %f\n  UNITS METERS\n"
        "  IMAGECOLOR 255 255 255\n  FONTSET \"fonts.txt\"\n"
        "  PROJECTION\n    \"init=epsg:3301\"\n  END\n"
        "  OUTPUTFORMAT\n    NAME \"png\"\n    DRIVER AGG/PNG\n    MIMETYPE \"image/png\"\n"
        "    IMAGEMODE RGB\n    EXTENSION \"png\"\n  END\n"
        "  SYMBOL\n    NAME \"poi\"\n    TYPE TRUETYPE\n    FONT \"BrenvoltMap\"\n"
        "    CHARACTER \"&#%d;\"\n  END\n",
        path.stem().string().c_str(), lo.x, lo.y, hi.x, hi.y, kPoiSymbolCode);
    // Layers from the bottom up: the document lists the top layer first.
    for (size_t k = layers.size(); k-- > 0;) {
        const SampleLayer& l = layers[k];
        const CLayerStyle& s = l.style;
        std::string data = fs::path(l.file).stem().string();
        std::fprintf(f, "  LAYER\n    NAME \"%s\"\n    STATUS ON\n", l.name);
        if (zoomRanges && l.zoomMax > 0)
            // A view width in metres over 1920 pixels at MapServer's 72 dpi gives its scale.
            std::fprintf(f, "    MAXSCALEDENOM %f\n", l.zoomMax / (1920 * 0.0254 / 72));
        if (l.raster) {
            std::fprintf(
                f, "    TYPE RASTER\n    DATA \"%s\"\n    PROCESSING \"RESAMPLE=NEAREST\"\n  END\n",
                l.file);
            continue;
        }
        std::fprintf(f, "    TYPE %s\n    DATA \"%s\"\n",
                     l.kind == 1   ? "POINT"
                     : l.kind == 2 ? "LINE"
                                   : "POLYGON",
                     data.c_str());
        if (labels && l.labelField[0]) {
            std::fprintf(f, "    LABELITEM \"%s\"\n", l.labelField);
            if (zoomRanges && l.labelZoomMax > 0)
                std::fprintf(f, "    LABELMAXSCALEDENOM %f\n",
                             l.labelZoomMax / (1920 * 0.0254 / 72));
        }
        std::fprintf(f, "    CLASS\n      STYLE\n");
        if (l.kind == 1)
            std::fprintf(f,
                         "        SYMBOL \"poi\"\n        SIZE %d\n        COLOR %s\n"
                         "        OUTLINECOLOR %s\n        OUTLINEWIDTH 1\n",
                         s.symbol.size * 96 / 72, Rgb(s.symbol.colour).c_str(),
                         Rgb(s.symbol.haloColour).c_str());
        else if (l.kind == 2)
            std::fprintf(f, "        COLOR %s\n        WIDTH %d\n", Rgb(s.line.colour).c_str(),
                         s.line.width);
        else {
            if (s.area.hatch >= 2)
                std::fprintf(f, "        COLOR %s\n", Rgb(s.area.fillColour).c_str());
            std::fprintf(f, "        OUTLINECOLOR %s\n        WIDTH %d\n",
                         Rgb(s.area.outlinePen.colour).c_str(), s.area.outlinePen.width);
        }
        std::fprintf(f, "      END\n");
        if (labels && l.labelField[0])
            std::fprintf(
                f,
                "      LABEL\n        TYPE TRUETYPE\n        FONT \"Arial\"\n        SIZE %d\n"
                "        COLOR %s\n        POSITION %s\n        PARTIALS FALSE\n%s"
                "      END\n",
                l.label.size, Rgb(l.label.colour).c_str(), MsPosition(l.label.placement),
                l.kind == 2 ? "        ANGLE FOLLOW\n" : "");
        std::fprintf(f, "    END\n  END\n");
    }
    std::fprintf(f, "END\n");
    std::fclose(f);
}

void WriteFontset(const fs::path& path, const std::string& symbolFont)
{
    FILE* f = std::fopen(path.string().c_str(), "w");
    if (!f)
        return;
    std::fprintf(f, "Arial %s\nBrenvoltMap %s\n", FindFont("LiberationSans-Regular.ttf").c_str(),
                 symbolFont.c_str());
    std::fclose(f);
}

// The map document (with the track layer last when asked) and, with --mapfile, the mapfiles
// and font list.
void WriteMapDocuments(const Options& opt, const fs::path& dir,
                       const std::vector<SampleLayer>& layers, const Pt& lo, const Pt& hi,
                       const Pt& centre, double viewWidth, bool track = false)
{
    std::vector<SampleLayer> document = layers;
    if (track)
        document.push_back(SampleTrackLayer());
    WriteDocument(dir / (opt.name + ".gst"), document, lo, hi, centre, viewWidth, opt.zoomRanges);
    if (opt.mapfile) {
        WriteMapfile(dir / (opt.name + ".map"), layers, lo, hi, true, opt.zoomRanges);
        WriteMapfile(dir / (opt.name + "_nolabels.map"), layers, lo, hi, false, opt.zoomRanges);
        WriteFontset(dir / "fonts.txt", opt.symbolFont);
    }
}

// The vector-only kind: Voronoi stands on 60 m cells, the roads and points of the same grid,
// no spatial index, no image and no cadastre.
int WriteVoronoiMap(const Options& opt, const fs::path& dir, const OGRSpatialReference& srs)
{
    g_spatialIndex = false;
    const long want = opt.stands > 0 ? opt.stands : 20000;
    Grid g;
    g.x0 = 676000;
    g.y0 = 6456000;
    g.cell = 60;
    g.nx = static_cast<int>(std::ceil(std::sqrt(want * 4.0 / 3.0)));
    g.ny = static_cast<int>((want + g.nx - 1) / g.nx);
    for (const char* stale : {"kataster", "ortofoto"})
        for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg", ".qix", ".tif"})
            fs::remove(dir / (std::string(stale) + ext));
    long stands = WriteVoronoiStands(dir, g, want, srs);
    long roads = WriteRoads(dir, g, srs);
    long pois = WritePois(dir, g, stands, srs);
    std::vector<SampleLayer> layers;
    for (const SampleLayer& l : SampleLayers())
        if (!l.raster && std::strcmp(l.name, "kataster") != 0)
            layers.push_back(l);
    const Pt lo = g.Min(), hi = g.Max();
    const Pt centre{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2};
    WriteMapDocuments(opt, dir, layers, lo, hi, centre, hi.x - lo.x);
    std::printf("samplemap: %s: %ld Voronoi stands, %ld roads, %ld points\n", dir.string().c_str(),
                stands, roads, pois);
    return 0;
}

[[noreturn]] void Usage()
{
    std::fprintf(stderr,
                 "usage: samplemap --out DIR [--stands N] [--name NAME] [--seed S] "
                 "[--no-zoom-ranges] [--ortho-pixels P] [--mapfile SYMBOLFONT] [--voronoi]\n");
    std::exit(2);
}

Options Parse(int argc, char** argv)
{
    Options o;
    for (int k = 1; k < argc; ++k) {
        std::string a = argv[k];
        auto next = [&]() -> std::string {
            if (k + 1 >= argc)
                Usage();
            return argv[++k];
        };
        if (a == "--out")
            o.out = next();
        else if (a == "--stands")
            o.stands = std::strtol(next().c_str(), nullptr, 10);
        else if (a == "--name")
            o.name = next();
        else if (a == "--seed")
            o.seed = std::strtoull(next().c_str(), nullptr, 10);
        else if (a == "--no-zoom-ranges")
            o.zoomRanges = false;
        else if (a == "--ortho-pixels")
            o.orthoPixels = std::atoi(next().c_str());
        else if (a == "--voronoi")
            o.voronoi = true;
        else if (a == "--mapfile") {
            o.mapfile = true;
            o.symbolFont = next();
        } else
            Usage();
    }
    if (o.out.empty() || o.stands < 0 || o.name.empty() ||
        o.name.find_first_of("/\\") != std::string::npos)
        Usage();
    return o;
}

}  // namespace

int main(int argc, char** argv)
{
    Options opt = Parse(argc, argv);
    g_seed = opt.seed;
    GDALAllRegister();
    CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");  // no .aux.xml files beside the data

    fs::path dir = opt.out;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir)) {
        std::fprintf(stderr, "samplemap: cannot create the folder %s\n", dir.string().c_str());
        return 1;
    }

    OGRSpatialReference srs;
    srs.importFromEPSG(3301);
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);

    // South-east of Tartu, by Järvselja: L-EST97 easting 676 km, northing 6456 km.
    Grid g;
    g.x0 = 676000;
    g.y0 = 6456000;
    g.cell = 100;
    if (opt.stands == 0) {
        g.nx = 42;
        g.ny = 30;
    } else {
        // About 1.4 cells a stand and three fifths of the grid inside the outline, with
        // room to spare: the last rows are cut off once N stands are written.
        double cells = opt.stands * 2.7 + 64;
        g.nx = static_cast<int>(std::ceil(std::sqrt(cells * 4.0 / 3.0)));
        g.ny = static_cast<int>(std::ceil(cells / g.nx));
    }

    if (opt.voronoi)
        return WriteVoronoiMap(opt, dir, srs);
    long stands = WriteStands(dir, g, opt.stands, srs);
    long parcels = WriteParcels(dir, g, srs);
    long roads = WriteRoads(dir, g, srs);
    long pois = WritePois(dir, g, stands, srs);
    Ortho o = WriteOrtho(dir, g, opt.orthoPixels, srs);

    Pt lo{o.minX, o.minY}, hi{o.maxX, o.maxY};
    Pt centre{g.x0 + g.nx * g.cell * 0.5, g.y0 + g.ny * g.cell * 0.5};
    double viewWidth = opt.stands == 0 ? kSampleViewWidth : hi.x - lo.x;
    // The bundled sample carries the GPS track; the benchmark's data does not.
    const bool track = opt.stands == 0;
    if (track)
        WriteTrack(dir, srs);
    WriteMapDocuments(opt, dir, SampleLayers(), lo, hi, centre, viewWidth, track);
    std::printf(
        "samplemap: %s: %ld stands, %ld parcels, %ld roads, %ld points, image %dx%d (%.2f m)\n",
        dir.string().c_str(), stands, parcels, roads, pois, o.width, o.height, o.pixel);
    return 0;
}
