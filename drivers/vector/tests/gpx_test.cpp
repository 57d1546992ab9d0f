// The GPX reader: waypoints, routes and track segments in order, their extent, in the map's
// coordinate system, and broken files as logged failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include "TestSupport.h"
#include "GpxReader.h"

using namespace testsupport;

namespace {

void WriteText(const std::string& path, const std::string& text)
{
    // Binary mode keeps the bytes exactly as given; the stream is a temporary, so the file is
    // flushed and closed at the end of the statement.
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path)
{
    // The whole file as bytes, used to show that the driver left the GPX untouched; a missing file
    // gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Gpx(const std::string& body)
{
    // The body is pasted as is inside a GPX 1.1 root, so it may be empty or hold any mix of
    // elements.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n" +
           body + "</gpx>\n";
}

// Two waypoints, a route of three points and a track of two segments.
const char* kFull =
    "  <metadata><name>field day</name></metadata>\n"
    "  <wpt lat=\"58.3\" lon=\"24.5\"><name>Stand 12</name><desc>pine</desc><src>GPS</src>"
    "<cmt>check</cmt><ele>30</ele></wpt>\n"
    "  <!-- a comment between waypoints -->\n"
    "  <wpt lat=\"58.31\" lon=\"24.52\"><name>Stand 13</name></wpt>\n"
    "  <rte><name>Road</name><desc>gravel</desc>\n"
    "    <rtept lat=\"58.30\" lon=\"24.50\"/><rtept lat=\"58.32\" lon=\"24.55\"/>"
    "<rtept lat=\"58.33\" lon=\"24.56\"/></rte>\n"
    "  <trk><name>Drive</name><desc>morning</desc><src>logger</src><cmt>slow</cmt>\n"
    "    <trkseg><trkpt lat=\"58.28\" lon=\"24.40\"/><trkpt lat=\"58.29\" "
    "lon=\"24.41\"/></trkseg>\n"
    "    <trkseg><trkpt lat=\"58.27\" lon=\"24.38\"><time>2026-01-01T10:00:00Z</time></trkpt>"
    "<trkpt lat=\"58.26\" lon=\"24.37\"/><extensions><speed>3</speed></extensions></trkseg>\n"
    "  </trk>\n";

// A memory layer for the reader, as the driver makes it.
struct MemoryLayer {
    GDALDataset* ds = nullptr;
    OGRLayer* layer = nullptr;
    // Each step yields null if the one before failed, so a missing Memory driver leaves layer null
    // for the tests' checks; the layer has no spatial reference and an unknown geometry type,
    // leaving fields and geometry to the reader.
    MemoryLayer()
    {
        Library();  // registers the drivers
        GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("Memory");
        ds = mem ? mem->Create("", 0, 0, 0, GDT_Unknown, nullptr) : nullptr;
        layer = ds ? ds->CreateLayer("gpx", nullptr, wkbUnknown, nullptr) : nullptr;
    }
    // Closing the dataset also ends its layer; features taken from Features() belong to the caller
    // and must be freed with DestroyAll first.
    ~MemoryLayer() { GDALClose(ds); }
    std::vector<OGRFeature*> Features()
    {
        // Reading is restarted each time, so every call returns all features in the layer's
        // reading order.
        std::vector<OGRFeature*> out;
        layer->ResetReading();
        while (OGRFeature* f = layer->GetNextFeature())
            out.push_back(f);
        return out;
    }
};

void DestroyAll(std::vector<OGRFeature*>& features)
{
    // Frees with GDAL's own deallocator, then clears the vector so no freed pointers remain.
    for (OGRFeature* f : features)
        OGRFeature::DestroyFeature(f);
    features.clear();
}

TEST(GpxReader, WaypointsRoutesAndTrackSegmentsInOrder)
{
    // The full file gives five features: two waypoints, the route, then one line for each track
    // segment, each carrying its track's fields; metadata, comments, time and extensions add none.
    TempDir dir;
    std::string file = dir.file("day.gpx");
    WriteText(file, Gpx(kFull));
    MemoryLayer mem;
    ASSERT_NE(mem.layer, nullptr);
    CGpxReader reader;
    ASSERT_TRUE(reader.LoadGpx(file.c_str(), 0, mem.layer));
    // A load with the update flag 0 leaves the reader's update member at 0.
    EXPECT_EQ(reader.update, 0);

    OGRFeatureDefn* defn = mem.layer->GetLayerDefn();
    // The reader creates four text fields, each 254 wide, in this order.
    ASSERT_EQ(defn->GetFieldCount(), 4);
    const char* names[] = {"Name", "Description", "Source", "Comment"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(defn->GetFieldDefn(i)->GetNameRef(), names[i]);
        EXPECT_EQ(defn->GetFieldDefn(i)->GetType(), OFTString);
        EXPECT_EQ(defn->GetFieldDefn(i)->GetWidth(), 254);
    }

    struct Expect {
        OGRwkbGeometryType type;
        int points;
        const char* values[4];
    } expect[] = {
        {wkbPoint, 1, {"Stand 12", "pine", "GPS", "check"}},
        {wkbPoint, 1, {"Stand 13", "", "", ""}},
        {wkbLineString, 3, {"Road", "gravel", "", ""}},
        {wkbLineString, 2, {"Drive", "morning", "logger", "slow"}},
        {wkbLineString, 2, {"Drive", "morning", "logger", "slow"}},
    };
    std::vector<OGRFeature*> features = mem.Features();
    ASSERT_EQ(features.size(), 5u);
    for (size_t i = 0; i < features.size(); ++i) {
        SCOPED_TRACE(i);
        OGRFeature* f = features[i];
        // FIDs count from 0 in the order the elements appear in the file.
        EXPECT_EQ(f->GetFID(), static_cast<GIntBig>(i));
        OGRGeometry* g = f->GetGeometryRef();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(wkbFlatten(g->getGeometryType()), expect[i].type);
        if (expect[i].type == wkbLineString) {
            EXPECT_EQ(g->toLineString()->getNumPoints(), expect[i].points);
        }
        for (int k = 0; k < 4; ++k)
            EXPECT_STREQ(f->GetFieldAsString(k), expect[i].values[k]);
    }
    // x is the longitude.
    EXPECT_DOUBLE_EQ(features[0]->GetGeometryRef()->toPoint()->getX(), 24.5);
    EXPECT_DOUBLE_EQ(features[0]->GetGeometryRef()->toPoint()->getY(), 58.3);
    // Vertex 1 of the last segment is the point at 58.26 N, 24.37 E.
    EXPECT_DOUBLE_EQ(features[4]->GetGeometryRef()->toLineString()->getX(1), 24.37);
    DestroyAll(features);

    // The extent is left, top, right, bottom over every vertex: 24.37 and 58.26 come from the
    // second track segment's last point, 24.56 and 58.33 from the route's last point.
    CGeoRect e;
    reader.GetExtent(&e);
    EXPECT_DOUBLE_EQ(e[0], 24.37);
    EXPECT_DOUBLE_EQ(e[1], 58.33);
    EXPECT_DOUBLE_EQ(e[2], 24.56);
    EXPECT_DOUBLE_EQ(e[3], 58.26);
}

TEST(GpxReader, EdgeCases)
{
    struct Case {
        const char* name;
        std::string body;
        int features;
        double extent[4];  // all 0: none
    } cases[] = {
        {"one waypoint gives a point extent",
         "<wpt lat=\"58.3\" lon=\"24.5\"/>",
         1,
         {24.5, 58.3, 24.5, 58.3}},
        {"a waypoint at latitude 0 is dropped",
         "<wpt lat=\"0\" lon=\"24.5\"/><wpt lat=\"58.3\" lon=\"24.5\"/>",
         1,
         {24.5, 58.3, 24.5, 58.3}},
        {"a waypoint without coordinates is dropped", "<wpt><name>x</name></wpt>", 0, {0, 0, 0, 0}},
        {"a route whose points all have longitude 0 gives nothing",
         "<rte><rtept lat=\"58\" lon=\"0\"/><rtept lat=\"59\" lon=\"0\"/></rte>",
         0,
         {0, 0, 0, 0}},
        {"waypoints after a route are not read",
         "<wpt lat=\"58\" lon=\"24\"/><rte><rtept lat=\"58.5\" lon=\"24.5\"/></rte>"
         "<wpt lat=\"59\" lon=\"25\"/>",
         2,
         {24, 58.5, 24.5, 58}},
        {"a track element without a position adds no vertex",
         "<trk><trkseg><trkpt lat=\"58\" lon=\"24\"/><trkpt lat=\"58.1\" lon=\"24.1\"/>"
         "<extensions/></trkseg></trk>",
         1,
         {24, 58.1, 24.1, 58}},
        {"an empty segment gives no line",
         "<trk><trkseg/><trkseg><trkpt lat=\"58\" lon=\"24\"/></trkseg></trk>",
         1,
         {24, 58, 24, 58}},
        {"nothing to read is still a success", "", 0, {0, 0, 0, 0}},
    };
    // One folder for all cases; each case overwrites the same file and uses a fresh layer and
    // reader, so nothing carries over between cases.
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = dir.file("edge.gpx");
        WriteText(file, Gpx(c.body));
        MemoryLayer mem;
        CGpxReader reader;
        // Every case loads successfully, even those that yield nothing; the cases differ only in
        // feature count and extent. In the case of waypoints after a route, 58/24 and 58.5/24.5
        // give left 24, top 58.5, right 24.5, bottom 58, and the waypoint at 59/25 is never
        // reached.
        ASSERT_TRUE(reader.LoadGpx(file.c_str(), 0, mem.layer));
        std::vector<OGRFeature*> features = mem.Features();
        EXPECT_EQ(static_cast<int>(features.size()), c.features);
        DestroyAll(features);
        CGeoRect e;
        // An extent with nothing in it reads as four zeros.
        reader.GetExtent(&e);
        for (int k = 0; k < 4; ++k)
            EXPECT_DOUBLE_EQ(e[k], c.extent[k]) << k;
    }
}

TEST(GpxReader, RefusedLoads)
{
    TempDir dir;
    std::string good = dir.file("good.gpx");
    WriteText(good, Gpx("<wpt lat=\"58\" lon=\"24\"/>"));
    std::string broken = dir.file("broken.gpx");
    WriteText(broken, "<?xml version=\"1.0\"?>\n<gpx><wpt lat=\"58\" lon=\"24\"></gpx");
    std::string other = dir.file("other.gpx");
    WriteText(other, "<?xml version=\"1.0\"?>\n<kml><Placemark/></kml>\n");
    MemoryLayer mem;
    // One reader serves every refused load: update requested, null path, null layer, unclosed XML,
    // a root other than gpx, and a file that does not exist.
    CGpxReader reader;
    EXPECT_FALSE(reader.LoadGpx(good.c_str(), 1, mem.layer));  // never for update
    EXPECT_FALSE(reader.LoadGpx(nullptr, 0, mem.layer));
    EXPECT_FALSE(reader.LoadGpx(good.c_str(), 0, nullptr));
    EXPECT_FALSE(reader.LoadGpx(broken.c_str(), 0, mem.layer));
    EXPECT_FALSE(reader.LoadGpx(other.c_str(), 0, mem.layer));
    EXPECT_FALSE(reader.LoadGpx(dir.file("missing.gpx").c_str(), 0, mem.layer));
    // After failed loads alone, the reader's extent is still null.
    EXPECT_TRUE(reader.extent.IsNull());
}

// ---- through the driver library, as the map model opens a GPX layer ----

TEST(GpxSource, OpensInTheMapsCoordinateSystem)
{
    TempDir dir;
    std::string file = dir.file("day.gpx");
    WriteText(file, Gpx(kFull));
    // The file's bytes before opening, compared at the end to show the driver never writes the GPX
    // back.
    std::string before = ReadText(file);

    Driver driver;
    ASSERT_TRUE(driver->SetMapSRS("EPSG:3301"));
    ASSERT_NE(driver->Open(file.c_str()), 0);
    // The driver reports a GPX source, in geographic coordinates, even though its extent and
    // features come out in the map's grid.
    EXPECT_EQ(driver->GetSourceKind(), SRC_GPX);
    EXPECT_TRUE(driver->IsGeographic());

    // An independent transformation from WGS84 degrees to the national grid, with x taken as the
    // longitude as in the GPX coordinates, gives the expected values.
    OGRSpatialReference wgs, lest;
    wgs.SetWellKnownGeogCS("WGS84");
    lest.importFromEPSG(3301);
    wgs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    lest.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> ct(OGRCreateCoordinateTransformation(&wgs, &lest));
    ASSERT_TRUE(ct);
    // The box of the four corners of the extent in degrees.
    double x[4] = {24.37, 24.56, 24.37, 24.56}, y[4] = {58.26, 58.26, 58.33, 58.33};
    // All four corners are transformed because a rectangle in degrees is not a rectangle in the
    // national grid; the expected box is the min and max over them, within 1 map unit.
    ASSERT_TRUE(ct->Transform(4, x, y));
    CGeoRect e = driver->GetExtent();
    EXPECT_NEAR(e[0], std::min({x[0], x[1], x[2], x[3]}), 1.0);
    EXPECT_NEAR(e[1], std::max({y[0], y[1], y[2], y[3]}), 1.0);
    EXPECT_NEAR(e[2], std::max({x[0], x[1], x[2], x[3]}), 1.0);
    EXPECT_NEAR(e[3], std::min({y[0], y[1], y[2], y[3]}), 1.0);

    // Features in order, in map coordinates, with their fields.
    std::vector<RecordInfo> records = ReadAll(driver.get(), true);
    ASSERT_EQ(records.size(), 5u);
    // Ids follow the reader's order, and the route and both track segments come out as lines.
    int types[] = {FT_POINT, FT_POINT, FT_LINE, FT_LINE, FT_LINE};
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].id, static_cast<int>(i));
        EXPECT_EQ(records[i].type, types[i]);
    }
    double px = 24.5, py = 58.3;
    ASSERT_TRUE(ct->Transform(1, &px, &py));
    ASSERT_EQ(records[0].points.size(), 1u);
    EXPECT_NEAR(records[0].points[0].x, px, 0.01);
    EXPECT_NEAR(records[0].points[0].y, py, 0.01);
    // Fields are read only because ReadAll was asked for them; record 3 is the first track
    // segment.
    ASSERT_GE(records[3].values.size(), 4u);
    EXPECT_EQ(records[3].values[0], "Drive");
    EXPECT_EQ(records[3].values[3], "slow");
    EXPECT_EQ(driver->GetFieldCount(), 4);

    // A feature added goes to the memory layer only; the file stays as it was.
    CFeature* added = MakeTestRecord(FT_POINT, {{px + 100, py + 100}}, {1});
    // Adding goes to the memory layer the driver loaded the file into, so the count rises from
    // five to six.
    EXPECT_TRUE(driver->AddFeature(added, nullptr, nullptr));
    FreeTestRecord(added);
    EXPECT_EQ(driver->GetFeatureCount(), 6);
    EXPECT_EQ(ReadAll(driver.get()).size(), 6u);
    driver->Close();
    EXPECT_EQ(ReadText(file), before);
}

TEST(GpxSource, BrokenFilesAreLoggedFailures)
{
    TempDir dir;
    std::string good = dir.file("good.gpx");
    WriteText(good, Gpx("<wpt lat=\"58\" lon=\"24\"/>"));
    std::string broken = dir.file("broken-track.gpx");
    WriteText(broken, "<?xml version=\"1.0\"?>\n<gpx><trk><trkseg><trkpt lat=\"58\" lon=\"24\">");
    std::string empty = dir.file("empty.gpx");
    WriteText(empty, "");

    Driver driver;
    ASSERT_TRUE(driver->SetMapSRS("EPSG:3301"));
    EXPECT_EQ(driver->OpenEx(good.c_str(), 1), 0);  // GPX sources are never opened for update
    // The refused open closes its memory layer again: nothing to read or write, the kind stays.
    EXPECT_EQ(driver->GetSourceKind(), SRC_GPX);
    EXPECT_EQ(driver->GetFirstFeature(0), nullptr);
    // -1 is the count with no layer, which differs from an open layer with no features.
    EXPECT_EQ(driver->GetFeatureCount(), -1);
    CFeature* refused = MakeTestRecord(FT_POINT, {{500000, 6500000}}, {1});
    EXPECT_FALSE(driver->AddFeature(refused, nullptr, nullptr));
    FreeTestRecord(refused);
    // A truncated track, an empty file and a missing file each fail to open and leave nothing to
    // read.
    for (const std::string& file : {broken, empty, dir.file("missing.gpx")}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(driver->Open(file.c_str()), 0);
        EXPECT_EQ(driver->GetFirstFeature(0), nullptr);
        EXPECT_EQ(driver->GetFeatureCount(), -1);
    }
    // The failed opens name their files in the library's log.
    std::string log = ReadLibraryLog();
    EXPECT_NE(log.find("broken-track.gpx"), std::string::npos);
    EXPECT_NE(log.find("missing.gpx"), std::string::npos);
    // The driver still opens a good file afterwards.
    EXPECT_NE(driver->Open(good.c_str()), 0);
    // The good file holds a single waypoint.
    EXPECT_EQ(ReadAll(driver.get()).size(), 1u);
}

}  // namespace
