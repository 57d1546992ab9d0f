// The bundled sample map, end to end: the map document "Maps/default.gst" of the program folder
// is opened by the map model (libLumbra.so, over the real vector and raster drivers), drawn by
// the drawing engine (libPentrel.so) and written through the raster driver (libQuintrel.so).
// The picture is checked against the data: each layer shows its colour where its features
// are, labels appear, and the written image reads back pixel for pixel.
#include <dlfcn.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Exports.h"
#include "testing/ModuleLibrary.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "GisMap.h"
#include "RasterSource.h"
#include "RenderEngine.h"
#include "SampleStyles.h"

namespace fs = std::filesystem;

namespace {

// Colour channels compared exactly by the defaulted ==. Tolerant checks go through Diff instead.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Takes red from the low byte, then green, then blue. For example, 0x00FF8040 gives (64,128,255).
Rgb FromColorref(uint32_t c)
{
    return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
            static_cast<int>((c >> 16) & 0xFF)};
}

// Gives the largest single-channel difference. For example, (10,20,30) against (12,25,29) gives 5.
// Every tolerance in these tests is measured this way.
int Diff(const Rgb& a, const Rgb& b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Lets gtest print an Rgb in failure messages.
std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// Finds a sample layer by name. An unknown name throws, and gtest reports the throw as a failure
// of the running test.
const SampleLayer& Layer(const char* name)
{
    for (const SampleLayer& l : SampleLayers())
        if (std::strcmp(l.name, name) == 0)
            return l;
    throw std::runtime_error(name);
}

// A picture of the map: the engine's pixels (0xTTRRGGBB, rows bottom-up) copied out.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // Stored rows run bottom-up, so screen row y maps to row height − 1 − y. With height 900, row
    // 0 is stored as row 899.
    uint32_t Raw(int x, int y) const
    {
        return pixels[x + static_cast<size_t>(height - 1 - y) * width];
    }
    Rgb At(int x, int y) const
    {
        // Pixels are 0xTTRRGGBB, the reverse channel order of FromColorref. Both are turned into
        // Rgb before any comparison.
        uint32_t p = Raw(x, y);
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                static_cast<int>(p & 0xFF)};
    }
    bool Inside(int x, int y, int margin = 0) const
    {
        // margin shrinks the accepted area on every side. With width 1200 and margin 2, x must lie
        // from 2 to 1197.
        return x >= margin && y >= margin && x < width - margin && y < height - margin;
    }
    // Pixels in the (2r+1)^2 window round (x, y) within tolerance of the colour.
    int CountNear(int x, int y, int r, const Rgb& c, int tolerance = 0) const
    {
        // Window pixels outside the picture are skipped, so a window near the edge can count fewer
        // than (2r+1)² pixels.
        int n = 0;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (Inside(x + dx, y + dy) && Diff(At(x + dx, y + dy), c) <= tolerance)
                    ++n;
        return n;
    }
};

// The features of one layer of the sample, read with OGR.
struct Features {
    std::vector<std::unique_ptr<OGRGeometry>> geoms;
    std::vector<std::string> labels;
};

// Clones every geometry because each feature is released as the loop moves on. labels stays
// index-parallel to geoms and is empty text when no label field is given. A file that cannot be
// opened records a non-fatal failure and answers no features.
Features Read(const std::string& file, const char* labelField)
{
    Features out;
    std::unique_ptr<GDALDataset> ds(static_cast<GDALDataset*>(
        GDALOpenEx(file.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr)));
    if (!ds) {
        ADD_FAILURE() << "cannot open " << file;
        return out;
    }
    OGRLayer* layer = ds->GetLayer(0);
    for (auto& f : layer) {
        out.geoms.emplace_back(f->GetGeometryRef()->clone());
        out.labels.emplace_back(labelField && *labelField ? f->GetFieldAsString(labelField) : "");
    }
    return out;
}

// The libraries are loaded once per suite. Each test gets a new engine with a 1200×900 canvas at
// 96 dpi and a map model opened on the sample document. The engine is attached to the map only
// after the document has opened.
class SampleMapTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 1200;
    static constexpr int kHeight = 900;

    static void SetUpTestSuite()
    {
        GDALAllRegister();
        // Load errors of the three libraries are reported once here. SetUp then stops on their
        // null create functions.
        for (const std::string* error : {&Lumbra().error, &Pentrel().error, &Quintrel().error})
            if (!error->empty())
                ADD_FAILURE() << *error;
        mapsDir = TestProgramFolder() + "Maps/";
    }

    void SetUp() override
    {
        auto createMap = Lumbra().create;
        auto createEngine = Pentrel().create;
        ASSERT_NE(createMap, nullptr);
        ASSERT_NE(createEngine, nullptr);
        ASSERT_TRUE(fs::exists(mapsDir + "default.gst")) << "the build makes the sample map";
        engine = createEngine(0);
        ASSERT_NE(engine, nullptr);
        engine->SetFontDir(nullptr);
        engine->InitSymbols();
        ASSERT_EQ(engine->CreateCanvas(kWidth, kHeight), 1);
        engine->SetDpi(96, 96);
        map = createMap(0);
        ASSERT_NE(map, nullptr);
        // The window size is kept equal to the canvas size, so MapToScreen results can be used
        // directly as Picture coordinates.
        map->SetWindowSize(kWidth, kHeight);
        ASSERT_EQ(map->OpenGeoset((mapsDir + "default.gst").c_str()), 1);
        map->SetPentrel(engine);
    }

    void TearDown() override
    {
        // Both frees are guarded because an assertion in SetUp can return before the map or the
        // engine exists.
        if (map)
            Lumbra().free(map);
        if (engine) {
            engine->FreeCanvas();
            Pentrel().free(engine);
        }
    }

    void SetLabels(bool on)
    {
        // Applies to every layer, raster and track included.
        CGisLayers* layers = map->GetLayers();
        for (int i = 0; i < layers->GetLayerCount(); ++i)
            layers->GetLayer(i)->SetAutoLabel(on ? 1 : 0);
    }

    Picture Draw(double width, double cx, double cy)
    {
        // Sets the view as a width in map units around a centre, then draws. The pixels are then
        // copied so that each Picture keeps its own image after later draws on the same canvas.
        map->SetView(width, cx, cy);
        int drawn = map->DrawMap(1);
        EXPECT_GT(drawn, 0);
        Picture p;
        p.width = engine->GetWidth();
        p.height = engine->GetHeight();
        const uint32_t* px = engine->GetPixels();
        p.pixels.assign(px, px + static_cast<size_t>(p.width) * p.height);
        return p;
    }

    void ToPixel(double x, double y, int& px, int& py)
    {
        int out[2] = {0, 0};
        map->MapToScreen(x, y, out);
        px = out[0];
        py = out[1];
    }

    // Gives map units per pixel. A view 4800 wide on 1200 pixels gives 4.
    double Resolution() { return map->GetExtentWidth() / kWidth; }

    // With TV_SAMPLE_PICTURES set to a folder, the pictures are also written there to be
    // looked at.
    void KeepPicture(const Picture& pic, const char* name)
    {
        const char* dir = std::getenv("TV_SAMPLE_PICTURES");
        if (!dir || !*dir)
            return;
        RasterSource* raster = Quintrel().create();
        ASSERT_NE(raster, nullptr);
        const std::string file = std::string(dir) + "/" + name;
        EXPECT_EQ(raster->SaveImage(file.c_str(), pic.width, pic.height, pic.pixels.data(), 0), 1);
        Quintrel().free(raster);
    }

    static std::string mapsDir;
    GisMap* map = nullptr;
    RenderEngine* engine = nullptr;
};

// Set once in SetUpTestSuite and read by every test.
std::string SampleMapTest::mapsDir;

// The view that shows the whole forest with the fields round it: stands and parcels are drawn
// (within their zoom ranges), their labels are not.
constexpr double kWholeWidth = 4800;
// With kWholeWidth of 4800 on the 1200-pixel canvas, one pixel covers 4 map units in the
// whole-forest picture.
constexpr double kCentreX = 678100, kCentreY = 6457500;

// Answers the smallest distance to any feature, or 1e300 when there are none. With boundary set,
// polygons are measured to their outline, so a point inside a parcel is not at distance 0.
double DistanceToAny(const OGRPoint& p, const Features& f, bool boundary)
{
    double best = 1e300;
    for (const auto& g : f.geoms) {
        std::unique_ptr<OGRGeometry> b;
        const OGRGeometry* target = g.get();
        if (boundary && wkbFlatten(g->getGeometryType()) == wkbPolygon) {
            b.reset(g->Boundary());
            target = b.get();
        }
        best = std::min(best, target->Distance(&p));
    }
    return best;
}

// The document's layers must follow SampleDocumentLayers in order, name and type, with 2 for
// raster and 1 for vector, and all must be visible. Vector layers need features, while raster
// layers and the empty last track only need a count above −1. The view width and centre must be
// those of the document.
TEST_F(SampleMapTest, DocumentGivesTheLayersInOrderAndTheView)
{
    CGisLayers* layers = map->GetLayers();
    const std::vector<SampleLayer> sample = SampleDocumentLayers();
    ASSERT_EQ(layers->GetLayerCount(), static_cast<int>(sample.size()));
    for (size_t i = 0; i < sample.size(); ++i) {
        CGisLayer* l = layers->GetLayer(static_cast<int>(i));
        ASSERT_NE(l, nullptr);
        EXPECT_STREQ(l->GetLayerName(), sample[i].name);
        EXPECT_EQ(l->GetLayerType(), sample[i].raster ? 2 : 1) << sample[i].name;
        EXPECT_EQ(l->IsVisible(), 1) << sample[i].name;
        // Compares addresses, so only the final entry counts as the track.
        const bool track = &sample[i] == &sample.back();  // the track, last, is empty
        EXPECT_GT(l->GetFeatureCount(), sample[i].raster || track ? -1 : 0) << sample[i].name;
    }
    EXPECT_NEAR(map->GetExtentWidth(), kSampleViewWidth, 1e-6);
    CGeoPoint c{};
    map->GetCenter(&c);
    EXPECT_NEAR(c.x, kCentreX, 1e-6);
    EXPECT_NEAR(c.y, kCentreY, 1e-6);
}

TEST_F(SampleMapTest, TheDocumentCarriesAnEmptyTrackLayerDrawnApartFromTheOthers)
{
    // The last layer is "GPS-Track", an empty line shapefile with the time-stamp field.
    CGisLayers* layers = map->GetLayers();
    ASSERT_GT(layers->GetLayerCount(), 0);
    CGisLayer* track = layers->GetLayer(layers->GetLayerCount() - 1);
    ASSERT_STREQ(track->GetLayerName(), "GPS-Track");
    EXPECT_EQ(track->GetLayerType(), 1);
    EXPECT_EQ(track->GetFeatureCount(), 0);
    std::unique_ptr<GDALDataset> file(static_cast<GDALDataset*>(GDALOpenEx(
        (mapsDir + "GPS-Track.shp").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr)));
    ASSERT_NE(file, nullptr);
    OGRLayer* lines = file->GetLayer(0);
    EXPECT_EQ(wkbFlatten(lines->GetGeomType()), wkbLineString);
    EXPECT_EQ(lines->GetFeatureCount(), 0);
    EXPECT_GE(lines->GetLayerDefn()->GetFieldIndex(kTrackIdField), 0);
    EXPECT_EQ(lines->GetSpatialRef()->GetAuthorityCode(nullptr), std::string("3301"));

    // Its line as the table gives it: a colour of its own, wider than the stands' edges.
    const CLayerStyle* style = track->GetStyle();
    ASSERT_NE(style, nullptr);
    // The track's pen must equal the one in the sample table in colour, width and style.
    const CPenStyle& want = SampleTrackLayer().style.line;
    EXPECT_EQ(style->line.colour, want.colour);
    EXPECT_EQ(style->line.width, want.width);
    EXPECT_EQ(style->line.style, want.style);
    // Every other vector layer's line pen and outline pen must differ from the track colour by
    // more than 100 in some channel.
    for (const SampleLayer& other : SampleLayers()) {
        if (other.raster)
            continue;
        for (const CPenStyle* pen : {&other.style.line, &other.style.area.outlinePen})
            EXPECT_GT(Diff(FromColorref(pen->colour), FromColorref(want.colour)), 100)
                << other.name;
    }
    EXPECT_GT(want.width, Layer("eraldised").style.area.outlinePen.width);
}

// What the whole-forest picture is checked against: the sample's vector layers read back from
// their files, and the picture's map units per pixel.
struct Placement {
    // Holds a reference to the picture, so a Placement must not outlive the Picture it checks.
    const Picture& pic;
    GisMap* map;
    double res;
    Features stands, parcels, roads, pois;

    void ToPixel(const OGRPoint& p, int& x, int& y) const
    {
        int out[2] = {0, 0};
        map->MapToScreen(p.getX(), p.getY(), out);
        x = out[0];
        y = out[1];
    }
    // Clear of every other layer's features, by pixels.
    bool Clear(const OGRPoint& p, double roadsPx, double parcelsPx, double poisPx) const
    {
        // Pixel thresholds become map units through res. At res 4, a 6-pixel road margin is 24 map
        // units. Parcels are measured to their outlines.
        return DistanceToAny(p, roads, false) > roadsPx * res &&
               DistanceToAny(p, parcels, true) > parcelsPx * res &&
               DistanceToAny(p, pois, false) > poisPx * res;
    }
};

// Stands: the fill colour well inside a stand, away from its edge and other features. Answers
// how many stands were checked.
int CheckStands(const Placement& s, Rgb fill)
{
    int checks = 0;
    // Visits every 37th stand until 12 have been checked. The centroid must lie inside the stand,
    // because a concave stand's centroid can fall outside it.
    for (size_t k = 0; k < s.stands.geoms.size() && checks < 12; k += 37) {
        OGRPoint p;
        if (s.stands.geoms[k]->Centroid(&p) != OGRERR_NONE || !s.stands.geoms[k]->Contains(&p))
            continue;
        std::unique_ptr<OGRGeometry> edge(s.stands.geoms[k]->Boundary());
        // Skips points within 4 pixels of the stand's own edge or near roads (6 px), parcel
        // outlines (5 px) or points (16 px), where other drawing could cover the fill.
        if (edge->Distance(&p) < 4 * s.res || !s.Clear(p, 6, 5, 16))
            continue;
        int x, y;
        s.ToPixel(p, x, y);
        if (!s.pic.Inside(x, y, 2))
            continue;
        // Requires the exact fill colour, with no tolerance.
        EXPECT_EQ(s.pic.At(x, y), fill) << "stand " << k << " at pixel " << x << "," << y;
        ++checks;
    }
    return checks;
}

// Parcels: the outline pen on the parcel's boundary, away from roads and points.
int CheckParcels(const Placement& s, Rgb pen)
{
    int checks = 0;
    // Visits every third parcel, up to 10 checks.
    for (size_t k = 0; k < s.parcels.geoms.size() && checks < 10; k += 3) {
        auto* poly = s.parcels.geoms[k]->toPolygon();
        const OGRLinearRing* ring = poly->getExteriorRing();
        int n = ring->getNumPoints();
        // A ring vertex lies on the outline by construction. Index n/3 picks vertex 3 of a
        // 10-point ring.
        OGRPoint p(ring->getX(n / 3), ring->getY(n / 3));
        if (DistanceToAny(p, s.roads, false) < 8 * s.res ||
            DistanceToAny(p, s.pois, false) < 16 * s.res)
            continue;
        int x, y;
        s.ToPixel(p, x, y);
        if (!s.pic.Inside(x, y, 3))
            continue;
        // The 5×5 window round the vertex needs at least one pixel exactly in the pen colour.
        EXPECT_GT(s.pic.CountNear(x, y, 2, pen), 0) << "parcel " << k << " at " << x << "," << y;
        ++checks;
    }
    return checks;
}

// Roads: the road pen along the line, away from the points.
int CheckRoads(const Placement& s, Rgb pen)
{
    int checks = 0;
    for (size_t k = 0; k < s.roads.geoms.size() && checks < 10; k += 2) {
        auto* line = s.roads.geoms[k]->toLineString();
        int n = line->getNumPoints();
        // The middle vertex, index n/2, lies on the drawn line.
        OGRPoint p(line->getX(n / 2), line->getY(n / 2));
        if (DistanceToAny(p, s.pois, false) < 16 * s.res)
            continue;
        int x, y;
        s.ToPixel(p, x, y);
        if (!s.pic.Inside(x, y, 3))
            continue;
        // At least 3 of the 25 window pixels must be exactly the road pen colour.
        EXPECT_GE(s.pic.CountNear(x, y, 2, pen), 3) << "road " << k << " at " << x << "," << y;
        ++checks;
    }
    return checks;
}

// Points of interest: the symbol's colour fills the glyph's core round the point.
int CheckPoints(const Placement& s, Rgb symbol)
{
    int checks = 0;
    for (size_t k = 0; k < s.pois.geoms.size(); ++k) {
        const OGRPoint& p = *s.pois.geoms[k]->toPoint();
        int x, y;
        s.ToPixel(p, x, y);
        // Only points at least 12 pixels inside the picture are checked, so the 21×21 window fits.
        if (!s.pic.Inside(x, y, 12))
            continue;
        // At least 20 of the 441 window pixels must lie within 8 of the symbol colour.
        EXPECT_GE(s.pic.CountNear(x, y, 10, symbol, 8), 20)
            << "point " << k << " at " << x << "," << y;
        ++checks;
    }
    return checks;
}

// The aerial image where no stand covers it: the colours of the image file itself.
void CheckAerialImage(const Placement& s, const std::string& file)
{
    std::unique_ptr<GDALDataset> ortho(
        static_cast<GDALDataset*>(GDALOpen(file.c_str(), GA_ReadOnly)));
    ASSERT_NE(ortho, nullptr);
    double gt[6];
    ASSERT_EQ(ortho->GetGeoTransform(gt), CE_None);
    int orthoChecks = 0, orthoMatches = 0;
    // Samples screen points every 53 px across and every 47 px down, within a 20-pixel border.
    // That gives 22 × 19 = 418 candidates before filtering.
    for (int y = 20; y < s.pic.height - 20; y += 47) {
        for (int x = 20; x < s.pic.width - 20; x += 53) {
            double pt[2];
            s.map->ScreenToMap(x, y, pt);
            const double mx = pt[0], my = pt[1];
            OGRPoint p(mx, my);
            // Keeps only points at least 8 pixels from any stand and clear of roads, parcel
            // outlines and points, where only the image shows.
            if (DistanceToAny(p, s.stands, false) < 8 * s.res || !s.Clear(p, 8, 8, 20))
                continue;
            // Uses only the origin and pixel-size terms of the geotransform. gt[5] is the row
            // step, so a negative value makes rows grow as y falls. For example, with gt[0] 677000
            // and gt[1] 0.5, mx 677010 gives column 20.
            int col = static_cast<int>((mx - gt[0]) / gt[1]);
            int row = static_cast<int>((my - gt[3]) / gt[5]);
            // Pixels on the image's outer border are skipped along with those outside it.
            if (col < 1 || row < 1 || col >= ortho->GetRasterXSize() - 1 ||
                row >= ortho->GetRasterYSize() - 1)
                continue;
            uint8_t rgb[3];
            int bands[3] = {1, 2, 3};
            // Reads bands 1 to 3 of one pixel, with pixel spacing 3 and band spacing 1, giving
            // interleaved R, G, B.
            ASSERT_EQ(ortho->RasterIO(GF_Read, col, row, 1, 1, rgb, 1, 1, GDT_Byte, 3, bands, 3, 3,
                                      1, nullptr),
                      CE_None);
            ++orthoChecks;
            // The fields vary slowly, so a pixel's neighbour in the image is all but the same.
            if (Diff(s.pic.At(x, y), Rgb{rgb[0], rgb[1], rgb[2]}) <= 12)
                ++orthoMatches;
        }
    }
    EXPECT_GE(orthoChecks, 20);
    // Integer arithmetic: 30 checks need 27 matches.
    EXPECT_GE(orthoMatches, orthoChecks * 9 / 10) << orthoMatches << " of " << orthoChecks;
}

TEST_F(SampleMapTest, EachLayerShowsWhereItsFeaturesAre)
{
    // Labels are switched off, so every colour checked comes from layer drawing alone.
    SetLabels(false);
    Picture pic = Draw(kWholeWidth, kCentreX, kCentreY);
    const double res = Resolution();
    ASSERT_GT(res, 0);

    const SampleLayer& standL = Layer("eraldised");
    const SampleLayer& parcelL = Layer("kataster");
    const SampleLayer& roadL = Layer("teedekaart");
    const SampleLayer& poiL = Layer("huviobjektid");
    const Placement s{pic,
                      map,
                      res,
                      Read(mapsDir + standL.file, ""),
                      Read(mapsDir + parcelL.file, ""),
                      Read(mapsDir + roadL.file, ""),
                      Read(mapsDir + poiL.file, "")};
    ASSERT_FALSE(s.stands.geoms.empty());
    ASSERT_FALSE(s.parcels.geoms.empty());
    ASSERT_FALSE(s.roads.geoms.empty());
    ASSERT_FALSE(s.pois.geoms.empty());

    // Each minimum is below the corresponding Check function's cap, leaving room for features
    // skipped by its distance rules.
    EXPECT_GE(CheckStands(s, FromColorref(standL.style.area.fillColour)), 6);
    EXPECT_GE(CheckParcels(s, FromColorref(parcelL.style.area.outlinePen.colour)), 5);
    EXPECT_GE(CheckRoads(s, FromColorref(roadL.style.line.colour)), 5);
    EXPECT_GE(CheckPoints(s, FromColorref(poiL.style.symbol.colour)), 4);
    KeepPicture(pic, "whole.png");
    CheckAerialImage(s, mapsDir + "ortofoto.tif");
}

TEST_F(SampleMapTest, LabelsAppearOnTheirFeatures)
{
    // Close enough for the stand and parcel labels.
    const double width = 1200;
    // A width of 1200 on 1200 pixels gives one map unit per pixel.
    const double cx = kCentreX - 300, cy = kCentreY + 200;
    SetLabels(false);
    // Both pictures share one view, so any pixel that differs between them was drawn by labels.
    Picture plain = Draw(width, cx, cy);
    SetLabels(true);
    Picture labelled = Draw(width, cx, cy);

    const SampleLayer& standL = Layer("eraldised");
    Features stands = Read(mapsDir + standL.file, standL.labelField);
    const Rgb fill = FromColorref(standL.style.area.fillColour);
    const Rgb text = FromColorref(standL.label.colour);

    // Every stand fully in the view gets its number written inside it, unless another label
    // was already there: most of them show label pixels in their interior.
    int inView = 0, withLabel = 0;
    for (size_t k = 0; k < stands.geoms.size(); ++k) {
        OGREnvelope e;
        stands.geoms[k]->getEnvelope(&e);
        int x0, y0, x1, y1;
        // The envelope's MinX/MaxY corner is the top-left on screen, since screen rows count
        // downward. This gives x0 ≤ x1 and y0 ≤ y1 for the loops.
        ToPixel(e.MinX, e.MaxY, x0, y0);
        ToPixel(e.MaxX, e.MinY, x1, y1);
        if (!plain.Inside(x0, y0, 1) || !plain.Inside(x1, y1, 1))
            continue;
        ++inView;
        int textPixels = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                // Counts only changed pixels that were plain fill before and, below, lie inside
                // this stand and within 40 of the label colour.
                if (labelled.Raw(x, y) == plain.Raw(x, y) || plain.At(x, y) != fill)
                    continue;
                double pt[2];
                map->ScreenToMap(x, y, pt);
                OGRPoint p(pt[0], pt[1]);
                if (stands.geoms[k]->Contains(&p) && Diff(labelled.At(x, y), text) <= 40)
                    ++textPixels;
            }
        // Four such pixels count as a label. At least 20 stands must lie fully in view, and 60% of
        // them need a label.
        if (textPixels >= 4)
            ++withLabel;
    }
    ASSERT_GE(inView, 20);
    EXPECT_GE(withLabel, inView * 6 / 10) << withLabel << " of " << inView;

    // The other labelled layers put their text colours into the picture too.
    for (const char* name : {"kataster", "teedekaart", "huviobjektid"}) {
        // Each other layer needs more than 10 changed pixels anywhere within 24 of its label
        // colour.
        const Rgb c = FromColorref(Layer(name).label.colour);
        int changed = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (labelled.Raw(x, y) != plain.Raw(x, y) && Diff(labelled.At(x, y), c) <= 24)
                    ++changed;
        EXPECT_GT(changed, 10) << name;
    }
    KeepPicture(labelled, "labels.png");
    KeepPicture(plain, "plain.png");
}

TEST_F(SampleMapTest, PictureWrittenThroughQuintrelReadsBackTheSame)
{
    // The picture is written as PNG and as BMP, then read back twice: by GDAL, and by the raster
    // driver as the program reads images. Both readings must match every pixel exactly.
    Picture pic = Draw(kSampleViewWidth, kCentreX, kCentreY);
    auto createRaster = Quintrel().create;
    auto freeRaster = Quintrel().free;
    ASSERT_NE(createRaster, nullptr);
    RasterSource* raster = createRaster();
    ASSERT_NE(raster, nullptr);

    char pattern[] = "/tmp/samplemap-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    for (const char* ext : {".png", ".bmp"}) {
        const std::string file = dir + "/kaart" + ext;
        ASSERT_EQ(raster->SaveImage(file.c_str(), pic.width, pic.height, pic.pixels.data(), 0), 1)
            << ext;

        std::unique_ptr<GDALDataset> ds(
            static_cast<GDALDataset*>(GDALOpen(file.c_str(), GA_ReadOnly)));
        ASSERT_NE(ds, nullptr) << ext;
        ASSERT_EQ(ds->GetRasterXSize(), pic.width);
        ASSERT_EQ(ds->GetRasterYSize(), pic.height);
        ASSERT_GE(ds->GetRasterCount(), 3);
        std::vector<uint8_t> rgb(static_cast<size_t>(pic.width) * pic.height * 3);
        int bands[3] = {1, 2, 3};
        // Interleaved read: pixel spacing 3, line spacing width × 3, band spacing 1.
        ASSERT_EQ(ds->RasterIO(GF_Read, 0, 0, pic.width, pic.height, rgb.data(), pic.width,
                               pic.height, GDT_Byte, 3, bands, 3,
                               static_cast<GSpacing>(pic.width) * 3, 1, nullptr),
                  CE_None);
        size_t mismatches = 0;
        for (int y = 0; y < pic.height; ++y)
            for (int x = 0; x < pic.width; ++x) {
                const uint8_t* p = &rgb[(static_cast<size_t>(y) * pic.width + x) * 3];
                if (!(pic.At(x, y) == Rgb{p[0], p[1], p[2]}))
                    ++mismatches;
            }
        EXPECT_EQ(mismatches, 0u) << ext;

        // And through the raster driver itself, as the program reads images.
        ASSERT_NE(raster->Open(file.c_str()), 0) << ext;
        ASSERT_EQ(raster->GetImageWidth(), pic.width);
        ASSERT_EQ(raster->GetImageHeight(), pic.height);
        // Planar buffer with room for four planes. Only the first three, red, green and blue, are
        // compared.
        std::vector<uint8_t> planes(static_cast<size_t>(pic.width) * pic.height * 4);
        ASSERT_NE(
            raster->ReadImage(planes.data(), 0, 0, pic.width, pic.height, pic.width, pic.height),
            0);
        const size_t plane = static_cast<size_t>(pic.width) * pic.height;
        mismatches = 0;
        for (int y = 0; y < pic.height; ++y)
            for (int x = 0; x < pic.width; ++x) {
                size_t i = static_cast<size_t>(y) * pic.width + x;
                // Plane offsets 0, plane and 2 × plane give red, green and blue for pixel i, with
                // rows counted top-down.
                if (!(pic.At(x, y) == Rgb{planes[i], planes[plane + i], planes[2 * plane + i]}))
                    ++mismatches;
            }
        EXPECT_EQ(mismatches, 0u) << ext;
        raster->Close();
    }
    freeRaster(raster);
    fs::remove_all(dir);
}

}  // namespace
