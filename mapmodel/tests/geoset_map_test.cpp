// Geoset documents through the map: loading the fixtures into layers, styles and view,
// saving and loading again in both forms, damaged documents and missing layer files, and a
// save that runs out of disk space.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>
#include <sstream>

#include "testing/ChildRun.h"
#include "documents/GeosetDocument.h"
#include "MapTestUtil.h"
#include "SourceKinds.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary mode, so CRLF line ends and the zero bytes of the binary form
// come back byte for byte; a file that cannot be opened yields an empty string.
std::string Slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// What the library log received while an action ran.
template <typename Action> std::string LogOf(Action action)
{
    // Writes a mark first so the logger has a current file, and lastFile is read only after the
    // mark so it names the file the action's lines will go to.
    WriteLog(&g_logger, "geoset test mark");
    const std::string file = g_logger.lastFile;
    // The length before the action; everything past it was appended while the action ran.
    const size_t before = Slurp(file).size();
    action();
    std::string all = Slurp(file);
    // Only a file that grew yields text; if the file is not longer than before, substr is never
    // called with a start beyond the end, so it cannot throw.
    return all.size() > before ? all.substr(before) : std::string();
}

class GeosetMapTest : public MapTest {
protected:
    // Every test of this fixture gets the same 800 x 600 window, and the view checks (centre,
    // extent width) are made against it.
    void SetUp() override
    {
        MapTest::SetUp();
        map->SetWindowSize(800, 600);
    }
    // Copies a fixture into the temporary folder.
    std::string Fixture(const char* name, const char* as = nullptr)
    {
        // The copy keeps the fixture's own name unless as is given; overwrite_existing lets one
        // test copy the same fixture twice, as the damaged-document test does with
        // truncated_record.bgs.
        std::string target = (dir / (as ? as : name)).string();
        fs::copy_file(std::string(GEOSET_DATA_DIR) + "/" + name, target,
                      fs::copy_options::overwrite_existing);
        return target;
    }
    std::string Doc(const char* name, const std::string& text) { return File(name, text); }
    std::string Name(int i) { return Layer(i)->GetLayerName(); }
    // Returns a reference so a test can change a layer's style in place before saving, as the
    // binary round trip does.
    CLayerStyle& Style(int i) { return *Layer(i)->GetStyle(); }
};

// A text document: the directive lines and the table lines as given.
std::string TextDoc(const std::string& lines)
{
    // Each of the given lines must end in "\n", since they are pasted directly before
    // end_metadata; an empty string gives a document with no tables.
    return "!GEOSET\n!VERSION 500\nbegin_metadata\n" + lines + "end_metadata\n";
}

}  // namespace

TEST_F(GeosetMapTest, TextFixtureLoadsIntoLayersStylesAndView)
{
    fs::create_directories(dir / "data");
    File("data/roads.shp");
    File("ortho.tif");
    File("punktid.shp");
    // The same fixture with LF and with CRLF line ends must load to identical layers, styles and
    // view.
    for (const char* name : {"full.gst", "full_crlf.gst"}) {
        SCOPED_TRACE(name);
        // Clears the fake's call record so the call counts below belong to this fixture alone.
        VectorFake()->calls.clear();
        const std::string path = Fixture(name);
        // OpenGeoset returns 1 on success and sets documentPath to the path it was given.
        ASSERT_EQ(map->OpenGeoset(path.c_str()), 1);
        EXPECT_STREQ(map->documentPath.GetText(), path.c_str());
        EXPECT_STREQ(map->GetProjection(), "CoordSys Earth Projection 8,104,7");
        // Three tables in the document give three layers, in table order.
        ASSERT_EQ(Layers().GetLayerCount(), 3);
        EXPECT_EQ(Name(0), "Teed ja rajad");
        EXPECT_EQ(Name(1), "Ortofoto");
        EXPECT_EQ(Name(2), "punktid");
        // "Data\ROADS.shp" below the document's folder, found without regard to case.
        EXPECT_EQ(std::string(Layer(0)->GetFileName()), (dir / "data" / "roads.shp").string());
        EXPECT_EQ(Layer(1)->GetLayerType(), LAYER_RASTER);

        const CLayerStyle& a = Style(0);
        EXPECT_EQ(a.line.colour, 0x445566u);
        EXPECT_EQ(a.line.style, 7);
        EXPECT_EQ(a.line.width, 1);  // 12 in the document
        EXPECT_EQ(a.area.backColour, 0x00FF00u);
        EXPECT_EQ(a.area.mode, 1);
        EXPECT_EQ(a.area.fillColour, 0x0000FFu);
        EXPECT_EQ(a.area.hatch, 5);
        EXPECT_EQ(a.area.transparency, 30);
        EXPECT_EQ(a.area.outlinePen.transparency, 30);
        EXPECT_EQ(a.area.outlinePen.colour, 0x112233u);
        EXPECT_EQ(a.area.outlinePen.style, 4);
        EXPECT_EQ(a.area.outlinePen.width, 13);
        EXPECT_EQ(a.area.outline, 1);  // not in the document: the map's default
        EXPECT_EQ(a.symbol.kind, 0);
        EXPECT_EQ(a.symbol.colour, 0x0000FFu);
        EXPECT_EQ(a.symbol.code, 40);
        EXPECT_EQ(a.symbol.haloColour, 0xFFFFFFu);
        EXPECT_EQ(a.symbol.halo, 1);
        EXPECT_EQ(a.symbol.angle, 45u);
        EXPECT_EQ(a.symbol.size, 12);
        EXPECT_STREQ(a.symbol.name, "Brenvolt Map");
        EXPECT_EQ(a.text.bold, 1);
        EXPECT_EQ(a.text.italic, 1);
        EXPECT_EQ(a.text.colour, 0xFF0000u);
        EXPECT_STREQ(a.text.face, "Arial");
        EXPECT_EQ(a.text.halo, 1);
        EXPECT_EQ(a.text.size, 14);

        CGisLayerImpl* roads = Layer(0);
        EXPECT_EQ(roads->IsZoomRangeOn(), 1);
        EXPECT_DOUBLE_EQ(roads->GetZoomMin(), 100.0);
        EXPECT_DOUBLE_EQ(roads->GetZoomMax(), 5000.0);
        EXPECT_EQ(roads->IsSelectable(), 1);
        EXPECT_EQ(roads->IsAutoLabel(), 1);
        EXPECT_EQ(roads->IsVisible(), 1);
        EXPECT_EQ(roads->IsEditable(), 0);
        EXPECT_STREQ(roads->GetLabelExpression(), "NIMI");
        // The label expression reaches the vector source exactly once per load.
        EXPECT_EQ(VectorFake()->Count("SetLabelExpression NIMI"), 1);
        EXPECT_EQ(roads->GetLabelDuplicates(), 1);
        // INT_MIN is the value expected when the document gives this layer no user value.
        EXPECT_EQ(roads->GetUserValue(), INT_MIN);
        EXPECT_EQ(roads->IsLabelZoomOn(), 1);
        EXPECT_DOUBLE_EQ(roads->GetLabelZoomMin(), 10.5);
        EXPECT_DOUBLE_EQ(roads->GetLabelZoomMax(), 2000.25);
        const CTextStyle* label = roads->GetLabelStyle();
        EXPECT_EQ(label->placement, 7);
        EXPECT_EQ(label->haloColour, 0xFFFF00u);
        EXPECT_EQ(label->colour, 0x000080u);
        EXPECT_EQ(label->size, 9);
        EXPECT_STREQ(label->face, "Tahoma");
        // At least once rather than exactly, since the map's coordinate system may be passed more
        // than once during a load.
        EXPECT_GE(VectorFake()->Count("SetMapSRS CoordSys Earth Projection 8,104,7"), 1);

        // The second table is a raster, so its image part of the style carries the colour key,
        // transparency, brightness, contrast and greyscale values.
        const CImageStyle& image = Style(1).image;
        EXPECT_EQ(image.colourKey, 1);
        EXPECT_EQ(image.keyColour, 0xFFFFFFu);
        EXPECT_EQ(image.transparency, 40);
        EXPECT_EQ(image.brightness, -10);
        EXPECT_EQ(image.contrast, 25);
        EXPECT_EQ(image.greyscale, 1);
        EXPECT_STREQ(Layer(1)->GetLabelStyle()->face, "Verdana");
        EXPECT_EQ(Layer(1)->IsZoomRangeOn(), 0);

        // A table without ISVISIBLE loads hidden, one without a label face gets an empty one.
        EXPECT_EQ(Layer(2)->IsVisible(), 0);
        EXPECT_EQ(Layer(2)->IsSelectable(), 1);
        EXPECT_STREQ(Layer(2)->GetLabelStyle()->face, "");
        EXPECT_EQ(Style(2).symbol.code, 35);
        EXPECT_EQ(Style(2).symbol.colour, 0xFF0000u);

        // Centre and extent width come from the view stored in the fixture, fitted to the 800 x
        // 600 window.
        CGeoPoint c;
        map->GetCenter(&c);
        EXPECT_NEAR(c.x, 551000.5, 1e-6);
        EXPECT_NEAR(c.y, 6501000.25, 1e-6);
        EXPECT_NEAR(map->GetExtentWidth(), 2500.0, 1e-6);
    }
}

TEST_F(GeosetMapTest, BinaryFixtureFromTheScriptLoads)
{
    // Here the folder is created as "Data", matching the case written in the binary fixture.
    fs::create_directories(dir / "Data");
    File("Data/roads.shp");
    File("ortho.tif");
    const std::string path = Fixture("two_layers.bgs");
    ASSERT_EQ(map->OpenGeoset(path.c_str()), 1);
    ASSERT_EQ(Layers().GetLayerCount(), 2);
    EXPECT_EQ(Name(0), "Teed");
    EXPECT_EQ(Name(1), "Ortofoto");
    EXPECT_STREQ(map->GetProjection(), "EPSG:3301");
    EXPECT_EQ(Style(0).line.width, 12);  // the binary form keeps it
    EXPECT_EQ(Style(0).line.colour, 0x445566u);
    EXPECT_EQ(Style(0).area.outlinePen.colour, 0x112233u);
    EXPECT_EQ(Style(1).image.brightness, -10);
    EXPECT_DOUBLE_EQ(Layer(0)->GetLabelZoomMax(), 2000.25);
    // The view of the binary form gives the same 2500 m width as the text fixture.
    EXPECT_NEAR(map->GetExtentWidth(), 2500.0, 1e-6);
}

TEST_F(GeosetMapTest, ZoomRangesOfOldDocumentsAreInMiles)
{
    File("a.shp");
    struct Case {
        const char* head;
        double min;
    };
    // Each case sets ZOOM MIN to 1 and expects the range as read: 1 mile = 1609.344 m for version
    // 450, 1 x 1000 with MAPUNIT 1, and 1 unchanged when a version-500 document names no unit.
    const Case cases[] = {
        {"!VERSION 450\n", 1609.344},
        {"!VERSION 500\n\"\\GEOSET\\MAPUNIT\" = \"1\"\n", 1000.0},
        {"!VERSION 500\n", 1.0},
    };
    for (const Case& c : cases) {
        // Doc rewrites zoom.gst on each pass, so every case starts from its own document.
        std::string path = Doc("zoom.gst", std::string("!GEOSET\n") + c.head +
                                               "\"\\TABLE\\1\\FILE\" = \"a.shp\"\n"
                                               "\"\\TABLE\\1\\ZOOM\\MIN\" = \"1\"\n"
                                               "\"\\TABLE\\1\\ZOOM\\MAX\" = \"2\"\n"
                                               "\"\\TABLE\\1\\LABEL\\ZOOM\\MIN\" = \"3\"\n");
        ASSERT_EQ(map->OpenGeoset(path.c_str()), 1);
        EXPECT_NEAR(Layer(0)->GetZoomMin(), c.min, 1e-9) << c.head;
        EXPECT_EQ(Layer(0)->IsZoomRangeOn(), 1);
        EXPECT_DOUBLE_EQ(Layer(0)->GetLabelZoomMin(), 3.0);  // never converted
    }
}

// A document of every zoom unit, the operator's new zoom range of 100..5000 m on its first
// layer, saved (text and binary) and loaded again: whatever unit was read (a length, an area,
// an unknown number, the miles of an old document), the save declares metres (MAPUNIT 7) and
// writes both layers' ranges in metres, the second layer's unchanged one as it was loaded, not
// as its old numbers; loaded again, both come back as the same metres.
TEST_F(GeosetMapTest, EveryZoomUnitSavesTheSameZoomRangeInMetres)
{
    File("a.shp");
    File("b.shp");
    struct Case {
        int32_t unit;
        int32_t version;
    };
    std::vector<Case> cases;
    // Units 0 to 13 and 30 to 32, each in a version-500 document; 29 and 99 follow below.
    for (int32_t unit : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 30, 31, 32})
        cases.push_back({unit, 500});
    cases.push_back({29, 500});  // hectares: an area
    cases.push_back({99, 500});  // no unit at all
    cases.push_back({1, 450});   // before version 500 the ranges are in miles
    for (const char* name : {"units.gst", "units.bgs"}) {
        // The form is chosen by the name's extension.
        const bool binary = CGeoset::IsBinaryName(name);
        for (const Case& c : cases) {
            if (binary && c.version != 500)
                continue;  // the binary form has no version
            SCOPED_TRACE(std::string(name) + " unit " + std::to_string(c.unit) + " version " +
                         std::to_string(c.version));
            const std::string path = (dir / name).string();
            // The document is written straight through CGeoset, not through the map, so the unit
            // and version are stored exactly as set here.
            CGeoset written;
            written.version = c.version;
            written.mapUnit = c.unit;
            for (const char* file : {"a.shp", "b.shp"}) {
                CGeosetTable* t = written.NewTable(1);
                std::strcpy(t->file, file);
                // Both tables get the same range of 1..3 in the document's unit, and each unit
                // converts it differently on load.
                t->hasZoom = 1;
                t->zoomMin = 1;
                t->zoomMax = 3;
                t->isVisible = 1;
            }
            ASSERT_TRUE(written.WriteGeoset(path.c_str()));
            ASSERT_EQ(map->OpenGeoset(path.c_str()), 1);
            ASSERT_EQ(Layers().GetLayerCount(), 2);
            // The second layer's range is recorded as loaded, in metres after whatever conversion
            // the unit called for; the save must reproduce these numbers, not the 1..3 of the
            // document.
            const double secondMin = Layer(1)->GetZoomMin(), secondMax = Layer(1)->GetZoomMax();
            const int secondOn = Layer(1)->IsZoomRangeOn();
            // Only the first layer's range is changed by the operator.
            Layer(0)->SetZoomRange(100, 5000);
            // A null path saves to the document that was opened last.
            ASSERT_EQ(map->SaveGeoset(nullptr), 1);

            CGeoset saved;
            ASSERT_TRUE(saved.ReadGeoset(path.c_str()));
            // Whatever unit was read, the saved document declares MAPUNIT 7.
            EXPECT_EQ(saved.mapUnit, 7);
            ASSERT_EQ(saved.GetTableCount(), 2);
            const struct {
                double min, max;
            } inMetres[] = {{100, 5000}, {secondMin, secondMax}};
            for (int i = 0; i < 2; ++i) {
                const CGeosetTable& t = *saved.GetTable(i);
                // The tolerance grows with the value, 1e-6 of it but never below 1e-6, so large
                // converted values such as 3 miles = 4828.032 m are compared relatively.
                EXPECT_NEAR(t.zoomMin, inMetres[i].min, 1e-6 * std::max(1.0, inMetres[i].min));
                EXPECT_NEAR(t.zoomMax, inMetres[i].max, 1e-6 * std::max(1.0, inMetres[i].max));
            }

            // Loading the saved document again must give the same metres for both layers, and the
            // second layer's zoom switch as it was.
            ASSERT_EQ(map->OpenGeoset(path.c_str()), 1);
            ASSERT_EQ(Layers().GetLayerCount(), 2);
            EXPECT_EQ(Layer(0)->IsZoomRangeOn(), 1);
            EXPECT_NEAR(Layer(0)->GetZoomMin(), 100.0, 1e-6);
            EXPECT_NEAR(Layer(0)->GetZoomMax(), 5000.0, 1e-6);
            EXPECT_EQ(Layer(1)->IsZoomRangeOn(), secondOn);
            EXPECT_NEAR(Layer(1)->GetZoomMin(), secondMin, 1e-6 * std::max(1.0, secondMin));
            EXPECT_NEAR(Layer(1)->GetZoomMax(), secondMax, 1e-6 * std::max(1.0, secondMax));
        }
    }
}

// The document's extent (MBR): widened by the layers opened so far while some are not opened
// yet; once every layer of the map has been opened, the map's full extent, so that a layer
// removed before it opened and a wrong extent written by another tool leave the document.
TEST_F(GeosetMapTest, TheSavedExtentIsTheDataOnceEveryLayerIsOpened)
{
    File("a.shp");
    File("b.shp");
    const std::string path =
        Doc("map.gst", TextDoc("\"\\GEOSET\\MBR\\LOWERLEFT\" = \"0.000000,0.000000\"\n"
                               "\"\\GEOSET\\MBR\\UPPERRIGHT\" = \"9000000.000000,9000000.000000\"\n"
                               "\"\\GEOSET\\CENTER\" = \"1.000000,2.000000\"\n"
                               "\"\\TABLE\\1\\FILE\" = \"a.shp\"\n"
                               "\"\\TABLE\\2\\FILE\" = \"b.shp\"\n"));
    // The second argument 1 defers opening the layers: none is opened by the load itself.
    ASSERT_EQ(map->LoadGeoset(path.c_str(), 1), 1);
    // Stored as left, top, right, bottom, this is the rectangle x 500000..501000, y
    // 6500000..6500500 that every vector layer will report once opened.
    VectorFake()->extent.Set(500000, 6500500, 501000, 6500000);  // left, top, right, bottom
    CGeoRect e;
    // Asking for a layer's extent opens that layer.
    Layer(0)->GetLayerExtent(&e);  // opens the first layer
    ASSERT_TRUE(Layer(0)->isOpen);
    ASSERT_FALSE(Layer(1)->isOpen);

    const auto savedMbr = [&] {
        EXPECT_EQ(map->SaveGeoset(nullptr), 1);
        CGeoset saved;
        EXPECT_TRUE(saved.ReadGeoset(path.c_str()));
        return saved;
    };
    // With the second layer still unopened, the save keeps the extent and centre as read from the
    // document.
    CGeoset saved = savedMbr();
    EXPECT_DOUBLE_EQ(saved.mbr[0], 0.0);
    EXPECT_DOUBLE_EQ(saved.mbr[2], 9000000.0);
    EXPECT_DOUBLE_EQ(saved.center.x, 1.0);  // the extent as read keeps its centre

    // The second layer is removed before it opened: every layer left has been opened.
    ASSERT_TRUE(Layers().RemoveLayer(1));
    saved = savedMbr();
    EXPECT_DOUBLE_EQ(saved.mbr[0], 500000.0);
    EXPECT_DOUBLE_EQ(saved.mbr[1], 6500000.0);
    EXPECT_DOUBLE_EQ(saved.mbr[2], 501000.0);
    EXPECT_DOUBLE_EQ(saved.mbr[3], 6500500.0);
    // The centre is the middle of the saved extent: (500000 + 501000) / 2 = 500500 and (6500000 +
    // 6500500) / 2 = 6500250.
    EXPECT_DOUBLE_EQ(saved.center.x, 500500.0);
    EXPECT_DOUBLE_EQ(saved.center.y, 6500250.0);
}

// A new coordinate system leaves the extent read from the document behind (it is in the old
// one), also while a layer cannot be opened: the save stores the opened layers' new extent
// alone.
TEST_F(GeosetMapTest, ANewProjectionDropsTheExtentOfTheDocumentRead)
{
    File("a.shp");
    File("b.shp");
    const std::string path =
        Doc("map.gst", TextDoc("\"\\GEOSET\\MBR\\LOWERLEFT\" = \"500000.000000,6500000.000000\"\n"
                               "\"\\GEOSET\\MBR\\UPPERRIGHT\" = \"501000.000000,6500500.000000\"\n"
                               "\"\\TABLE\\1\\FILE\" = \"a.shp\"\n"
                               "\"\\TABLE\\2\\FILE\" = \"b.shp\"\n"));
    ASSERT_EQ(map->LoadGeoset(path.c_str(), 1), 1);
    ASSERT_EQ(Layers().GetLayerCount(), 2);
    // Degrees in the new system: x 24.1..24.2, y 59.4..59.5.
    VectorFake()->extent.Set(24.1, 59.5, 24.2, 59.4);  // left, top, right, bottom
    CGeoRect e;
    Layer(0)->GetLayerExtent(&e);   // opens the first layer
    // From here on the fake refuses to open, so the second layer stays closed through the change
    // of projection.
    VectorFake()->failOpen = true;  // the second one cannot be opened
    // The change of projection is expected to report failure, since not every layer could be
    // opened under it.
    EXPECT_FALSE(map->SetProjection("EPSG:4326"));
    ASSERT_TRUE(Layer(0)->isOpen);
    ASSERT_FALSE(Layer(1)->isOpen);
    ASSERT_EQ(map->SaveGeoset(nullptr), 1);
    CGeoset saved;
    ASSERT_TRUE(saved.ReadGeoset(path.c_str()));
    // Unlike the previous test, the document's extent is not kept although a layer is still
    // unopened: only the first layer's new extent is saved.
    EXPECT_NEAR(saved.mbr[0], 24.1, 1e-6);
    EXPECT_NEAR(saved.mbr[1], 59.4, 1e-6);
    EXPECT_NEAR(saved.mbr[2], 24.2, 1e-6);
    EXPECT_NEAR(saved.mbr[3], 59.5, 1e-6);
}

// "maps/default.gst" is a link to "../real/default.gst": a save through it writes the file in
// "real" with every layer, found from both, when the document is opened as itself and through
// the link (text and binary). A link within the document's own folder keeps relative names.
TEST_F(GeosetMapTest, ASaveThroughALinkKeepsEveryLayer)
{
    fs::create_directories(dir / "maps");
    fs::create_directories(dir / "real");
    const std::string a = File("maps/a.shp");
    const std::string b = File("maps/b.tif");
    const std::string c = File("real/c.shp");
    // The same checks in the text form and the binary form; the layers are removed first so each
    // form starts from an empty map.
    for (const char* name : {"default.gst", "default.bgs"}) {
        SCOPED_TRACE(name);
        Layers().RemoveAllLayers();
        const fs::path real = dir / "real" / name;
        const fs::path link = dir / "maps" / name;
        // The real file must exist, holding "old", so the link points at a document.
        File(std::string("real/") + name, "old");
        // The link's target is relative, so it resolves from the "maps" folder to "../real".
        fs::create_symlink(fs::path("..") / "real" / name, link);
        // AddLayer returns the index of the new layer: 0, 1, 2 in the order added.
        ASSERT_EQ(Layers().AddLayer("a", a.c_str(), -1, nullptr), 0);
        ASSERT_EQ(Layers().AddLayer("b", b.c_str(), -1, nullptr), 1);
        ASSERT_EQ(Layers().AddLayer("c", c.c_str(), -1, nullptr), 2);
        ASSERT_EQ(map->SaveGeoset(link.c_str()), 1);
        // The link itself must survive the save; it is the target file that gets rewritten.
        ASSERT_TRUE(fs::is_symlink(link));
        // Layer names stored relative to the document must resolve to the same absolute files
        // whether the document is opened through its real path or through the link; a and b live
        // in "maps", c in "real".
        for (const fs::path& doc : {real, link}) {
            SCOPED_TRACE(doc.string());
            ASSERT_EQ(map->OpenGeoset(doc.c_str()), 1);
            ASSERT_EQ(Layers().GetLayerCount(), 3);
            EXPECT_EQ(std::string(Layer(0)->GetFileName()), a);
            EXPECT_EQ(std::string(Layer(1)->GetFileName()), b);
            EXPECT_EQ(std::string(Layer(2)->GetFileName()), c);
        }
    }

    // A link beside its file: the names stay relative to the one folder.
    Layers().RemoveAllLayers();
    File("maps/own.gst", "old");
    // Link and target share the "maps" folder.
    fs::create_symlink("own.gst", dir / "maps" / "alias.gst");
    ASSERT_EQ(Layers().AddLayer("a", a.c_str(), -1, nullptr), 0);
    ASSERT_EQ(map->SaveGeoset((dir / "maps" / "alias.gst").c_str()), 1);
    // The document behind the link holds the name relative to that shared folder, "a.shp".
    EXPECT_NE(Slurp((dir / "maps" / "own.gst").string()).find("\"\\TABLE\\1\\FILE\" = \"a.shp\""),
              std::string::npos);
}

TEST_F(GeosetMapTest, TextRoundTrip)
{
    const std::string shp = File("roads.shp");
    ASSERT_EQ(Layers().AddLayer("Teed", shp.c_str(), -1, nullptr), 0);
    CGisLayerImpl* l = Layer(0);
    CLayerStyle& s = *l->GetStyle();
    s.line.colour = 0x0000FF;
    s.line.width = 12;
    s.line.style = 5;
    s.area.fillColour = 0x123456;
    s.area.hatch = 7;
    s.area.transparency = 20;
    s.area.outlinePen.colour = 0x654321;
    s.area.outlinePen.width = 2;
    s.symbol.code = 41;
    s.symbol.size = 9;
    s.symbol.angle = 90;
    std::strcpy(s.symbol.name, "Brenvolt Map");
    std::strcpy(s.text.face, "Liberation Sans");
    s.text.bold = 1;
    l->SetZoomRange(10, 20000);
    l->SetSelectable(1);
    l->SetAutoLabel(1);
    l->SetLabelExpression("NIMI");
    l->SetLabelDuplicates(1);
    l->EnableLabelZoom(1);
    l->SetLabelZoomMin(5);
    l->SetLabelZoomMax(500.5);
    CTextStyle* label = l->GetLabelStyle();
    std::strcpy(label->face, "DejaVu Sans");
    label->placement = 3;
    label->colour = 0x00FF00;
    label->haloColour = 0x0000FF;
    label->size = 11;
    // SetView takes the extent width, then the centre's x and y, as the checks at the end show.
    map->SetView(3000, 550000, 6500000);

    const std::string path = (dir / "map.gst").string();
    ASSERT_EQ(map->SaveGeoset(path.c_str()), 1);
    const std::string text = Slurp(path);
    // rfind with position 0 finds the header only at the very start, so this asserts the file
    // begins with it.
    EXPECT_EQ(text.rfind("!GEOSET\n!VERSION 500\nbegin_metadata\n", 0), 0u);
    EXPECT_NE(text.find("\"\\TABLE\\1\\FILE\" = \"roads.shp\"\n"), std::string::npos);
    EXPECT_NE(text.find("\"\\GEOSET\\MAPUNIT\" = \"7\"\n"), std::string::npos);
    EXPECT_TRUE(map->documentPath.IsEmpty());  // saving does not change it

    // A second map reads the saved document, so nothing carried over in the first map's state can
    // make the round trip pass.
    GisMap* other = CreateGisMap(0);
    // The cast reaches the layer list, which the GisMap interface does not show.
    CGisMap* m = static_cast<CGisMap*>(other);
    m->SetWindowSize(800, 600);
    ASSERT_EQ(m->OpenGeoset(path.c_str()), 1);
    ASSERT_EQ(m->layers.GetLayerCount(), 1);
    CGisLayerImpl* b = m->layers.LayerAt(0);
    EXPECT_STREQ(b->GetLayerName(), "Teed");
    EXPECT_EQ(std::string(b->GetFileName()), shp);
    const CLayerStyle& t = *b->GetStyle();
    EXPECT_EQ(t.line.colour, 0x0000FFu);
    EXPECT_EQ(t.line.width, 1);  // 12 comes back as 1 from the text form
    EXPECT_EQ(t.line.style, 5);
    EXPECT_EQ(t.area.fillColour, 0x123456u);
    EXPECT_EQ(t.area.hatch, 7);
    EXPECT_EQ(t.area.transparency, 20);
    EXPECT_EQ(t.area.outlinePen.transparency, 20);  // the brush's
    EXPECT_EQ(t.area.outlinePen.colour, 0x654321u);
    EXPECT_EQ(t.area.outlinePen.width, 2);
    EXPECT_EQ(t.symbol.code, 41);
    EXPECT_EQ(t.symbol.size, 9);
    EXPECT_EQ(t.symbol.angle, 90u);
    EXPECT_STREQ(t.text.face, "Liberation Sans");
    EXPECT_EQ(t.text.bold, 1);
    EXPECT_DOUBLE_EQ(b->GetZoomMin(), 10.0);
    EXPECT_DOUBLE_EQ(b->GetZoomMax(), 20000.0);
    EXPECT_EQ(b->IsSelectable(), 1);
    EXPECT_EQ(b->IsAutoLabel(), 1);
    EXPECT_STREQ(b->GetLabelExpression(), "NIMI");
    EXPECT_EQ(b->GetLabelDuplicates(), 1);
    EXPECT_EQ(b->IsLabelZoomOn(), 1);
    EXPECT_DOUBLE_EQ(b->GetLabelZoomMin(), 5.0);
    EXPECT_DOUBLE_EQ(b->GetLabelZoomMax(), 500.5);
    const CTextStyle* bl = b->GetLabelStyle();
    EXPECT_STREQ(bl->face, "DejaVu Sans");
    EXPECT_EQ(bl->placement, 3);
    EXPECT_EQ(bl->colour, 0x00FF00u);
    EXPECT_EQ(bl->haloColour, 0x0000FFu);
    EXPECT_EQ(bl->size, 11);
    CGeoPoint c;
    m->GetCenter(&c);
    EXPECT_NEAR(c.x, 550000, 1e-6);
    EXPECT_NEAR(c.y, 6500000, 1e-6);
    EXPECT_NEAR(m->GetExtentWidth(), 3000, 1e-6);
    // The map from CreateGisMap is released with FreeGisMap.
    FreeGisMap(other);
}

TEST_F(GeosetMapTest, BinaryRoundTripAndEmptyBinaryDocument)
{
    fs::create_directories(dir / "sub");
    const std::string shp = File("sub/roads.shp");
    const std::string tif = File("ortho.tif");
    ASSERT_EQ(Layers().AddLayer("Teed", shp.c_str(), -1, nullptr), 0);
    ASSERT_EQ(Layers().AddLayer("Foto", tif.c_str(), -1, nullptr), 1);
    // A line width of 12 comes back as 1 from the text form; the binary form must keep it.
    Style(0).line.width = 12;
    Style(1).image.transparency = 35;
    Layer(1)->SetVisible(0);

    // The upper-case extension still selects the binary form.
    const std::string path = (dir / "MAP.BGS").string();
    ASSERT_EQ(map->SaveGeoset(path.c_str()), 1);
    const std::string bytes = Slurp(path);
    // The binary form is a fixed header followed by one fixed-size record per layer, so two layers
    // give exactly header + 2 records.
    ASSERT_EQ(bytes.size(), size_t(GEOSET_HEADER_SIZE + 2 * GEOSET_TABLE_SIZE));
    // Within the first record, at offset 312, the file name is stored relative to the document
    // with forward slashes and a terminating zero byte: 13 characters + 1 = 14 bytes.
    EXPECT_EQ(bytes.substr(GEOSET_HEADER_SIZE + 312, 14), std::string("sub/roads.shp\0", 14));

    ASSERT_EQ(map->OpenGeoset(path.c_str()), 1);
    ASSERT_EQ(Layers().GetLayerCount(), 2);
    EXPECT_EQ(Name(0), "Teed");
    EXPECT_EQ(std::string(Layer(0)->GetFileName()), shp);
    EXPECT_EQ(Style(0).line.width, 12);
    EXPECT_EQ(Style(1).image.transparency, 35);
    // The layer's hidden state survives the binary round trip.
    EXPECT_EQ(Layer(1)->IsVisible(), 0);

    // A binary document without records loads and leaves the map without layers.
    ASSERT_EQ(map->OpenGeoset(Fixture("empty.bgs").c_str()), 1);
    EXPECT_EQ(Layers().GetLayerCount(), 0);
}

TEST_F(GeosetMapTest, SavingToTheLoadedDocumentAndElsewhere)
{
    File("a.shp");
    const std::string path = Doc("map.gst", TextDoc("\"\\TABLE\\1\\FILE\" = \"a.shp\"\n"));
    // With no path given and no document loaded there is nowhere to save, and the result is 0.
    EXPECT_EQ(map->SaveGeoset(nullptr), 0);  // no path and no document yet
    ASSERT_EQ(map->OpenGeoset(path.c_str()), 1);
    Layer(0)->SetLayerName("renamed");
    // A null path writes to the loaded document, carrying the new name into its DESCRIPTION line.
    ASSERT_EQ(map->SaveGeoset(nullptr), 1);
    EXPECT_NE(Slurp(path).find("\"\\TABLE\\1\\DESCRIPTION\" = \"renamed\""), std::string::npos);
    const std::string other = (dir / "other.gst").string();
    ASSERT_EQ(map->SaveGeoset(other.c_str()), 1);
    // Saving to another path writes that file but leaves documentPath on the loaded document.
    EXPECT_STREQ(map->documentPath.GetText(), path.c_str());
    EXPECT_TRUE(fs::exists(other));
}

TEST_F(GeosetMapTest, FailedLoadsKeepTheMapButClearTheSelection)
{
    // Seeds the fake with one feature so the selection below has something to select.
    VectorFake()->seed = {Point(1, 10, 10)};
    const std::string shp = File("a.shp");
    ASSERT_EQ(Layers().AddLayer("a", shp.c_str(), -1, nullptr), 0);
    ASSERT_EQ(map->selection.SelectId(Layer(0), 1, 0), 1);
    ASSERT_EQ(map->selection.GetSelCount(), 1);
    // A missing document fails and clears the selection, but keeps the map's layers and leaves
    // documentPath empty.
    EXPECT_EQ(map->OpenGeoset((dir / "missing.gst").string().c_str()), 0);
    EXPECT_EQ(map->selection.GetSelCount(), 0);
    EXPECT_EQ(Layers().GetLayerCount(), 1);
    EXPECT_TRUE(map->documentPath.IsEmpty());
    // A text document without tables cannot be read.
    EXPECT_EQ(map->OpenGeoset(Doc("none.gst", TextDoc("")).c_str()), 0);
    // A binary document whose header is cut short is refused as well, still keeping the one layer.
    EXPECT_EQ(map->OpenGeoset(Fixture("short_header.bgs").c_str()), 0);
    EXPECT_EQ(Layers().GetLayerCount(), 1);
    // A null path is refused.
    EXPECT_EQ(map->OpenGeoset(nullptr), 0);
}

TEST_F(GeosetMapTest, MapsWithoutFileLayers)
{
    // A map without layers refuses the save and creates no file.
    EXPECT_EQ(map->SaveGeoset((dir / "x.gst").string().c_str()), 0);  // no layers at all
    EXPECT_FALSE(fs::exists(dir / "x.gst"));
    // A temporary layer has no file behind it.
    ASSERT_EQ(Layers().AddTempLayer("User-Draw", 0, nullptr), 0);
    // The binary form refuses a map whose only layer has no file, and writes nothing.
    EXPECT_EQ(map->SaveGeoset((dir / "mem.bgs").string().c_str()), 0);
    EXPECT_FALSE(fs::exists(dir / "mem.bgs"));
    // The text form saves such a map, but with no TABLE lines.
    ASSERT_EQ(map->SaveGeoset((dir / "mem.gst").string().c_str()), 1);
    EXPECT_EQ(Slurp((dir / "mem.gst").string()).find("TABLE"), std::string::npos);
    // A text document without tables cannot be read, so the map keeps its temporary layer.
    EXPECT_EQ(map->OpenGeoset((dir / "mem.gst").string().c_str()), 0);
    EXPECT_EQ(Layers().GetLayerCount(), 1);
}

TEST_F(GeosetMapTest, DeferredLoadOpensNoLayer)
{
    File("a.shp");
    File("b.shp");
    const std::string path =
        Doc("map.gst", TextDoc("\"\\GEOSET\\CENTER_USER\" = \"1000.0,2000.0\"\n"
                               "\"\\GEOSET\\ZOOMLEVEL\" = \"500\"\n"
                               "\"\\TABLE\\1\\FILE\" = \"a.shp\"\n"
                               "\"\\TABLE\\1\\LABEL\\FIELD\" = \"NIMI\"\n"
                               "\"\\TABLE\\2\\FILE\" = \"b.shp\"\n"));
    ASSERT_EQ(map->LoadGeoset(path.c_str(), 1), 1);
    ASSERT_EQ(Layers().GetLayerCount(), 2);
    // The deferred load calls neither Open nor CreateOrmidal on the vector source.
    EXPECT_EQ(VectorFake()->Count("Open"), 0);
    EXPECT_EQ(VectorFake()->Count("CreateOrmidal"), 0);
    // Settings such as the label field are still applied to the layer although it is not open.
    EXPECT_STREQ(Layer(0)->GetLabelExpression(), "NIMI");
    CGeoPoint c;
    map->GetCenter(&c);
    // The view comes from CENTER_USER for the centre and ZOOMLEVEL for the extent width.
    EXPECT_NEAR(c.x, 1000.0, 1e-9);
    EXPECT_NEAR(c.y, 2000.0, 1e-9);
    EXPECT_NEAR(map->GetExtentWidth(), 500.0, 1e-9);
}

TEST_F(GeosetMapTest, DamagedDocumentsLoadWhatCanBeLoaded)
{
    File("roads.shp");
    const std::string text = Fixture("damaged.gst");
    // damaged.gst still loads and returns 1; the layers it cannot add are only logged.
    std::string log = LogOf([&] { EXPECT_EQ(map->OpenGeoset(text.c_str()), 1); });
    // Only roads.shp exists, so one of the document's tables becomes a layer.
    ASSERT_EQ(Layers().GetLayerCount(), 1);
    EXPECT_EQ(Name(0), "roads");
    // A layer that cannot be added is logged with its full path as resolved against the document's
    // folder.
    EXPECT_NE(log.find("Add layer " + (dir / "missing.shp").string() + " error"),
              std::string::npos);
    EXPECT_NE(log.find("Add layer " + (dir / "unterminated quote").string() + " error"),
              std::string::npos);
    // The log also reports a line without a line end.
    EXPECT_NE(log.find("no line end"), std::string::npos);

    File("ortho.tif");
    fs::create_directories(dir / "Data");
    File("Data/roads.shp");
    struct Case {
        const char* file;
        int result;
        int layers;
    };
    // Each damaged binary document still returns 1, with as many layers as its readable records
    // name; count_negative and no_terminator give none.
    const Case cases[] = {
        {"truncated_record.bgs", 1, 2}, {"count_too_large.bgs", 1, 1}, {"count_negative.bgs", 1, 0},
        {"no_terminator.bgs", 1, 0},    {"not_a_number.bgs", 1, 1},
    };
    for (const Case& c : cases) {
        const std::string path = Fixture(c.file);
        log = LogOf([&] { EXPECT_EQ(map->OpenGeoset(path.c_str()), c.result) << c.file; });
        EXPECT_EQ(Layers().GetLayerCount(), c.layers) << c.file;
        // Every one of them logs a line beginning "Geoset " and the document's path.
        EXPECT_NE(log.find("Geoset " + path + ": "), std::string::npos) << c.file;
    }
    // The truncated record's layer is named after its file.
    map->OpenGeoset(Fixture("truncated_record.bgs").c_str());
    // A layer without a stored name is named after its file's stem: "ortho" from ortho.tif.
    EXPECT_EQ(Name(1), "ortho");
}

// A layer file at a path of exactly length characters (from the root), below base, ending in
// tail ("/name"): folders of at most 200 characters fill the length.
std::string PathOfLength(const std::string& base, size_t length, const std::string& tail)
{
    // The length must be at least base plus tail; otherwise the unsigned differences below would
    // wrap around.
    std::string path = base;
    // Adds "k" folders while more than one folder (200) plus the tail still remain; e.g. base 30,
    // length 1000, tail 10: four folders of 200 bring the path to 834, leaving 166.
    while (length - path.size() > 200 + tail.size()) {
        // The 2 reserves the slash and at least one "f" for the last folder: with 211 left and a
        // 10-character tail, the folder gets 199 characters, leaving 11, so the last folder is one
        // "f".
        path += std::string(std::min<size_t>(200, length - path.size() - tail.size() - 2), 'k');
        path += "/";
    }
    // The last folder gets the rest in "f"s and never passes 200 characters; in the example above
    // 1000 - 834 - 10 = 156 of them.
    path += std::string(length - path.size() - tail.size(), 'f') + tail;
    fs::create_directories(fs::path(path).parent_path());
    // Writing one character makes the file exist, so AddLayer can find it.
    std::ofstream(path) << "x";
    return path;
}

TEST_F(GeosetMapTest, LayerFilesOfEveryLengthAndCharacterAreKeptOrTheSaveIsRefused)
{
    // The text form holds a path of any length; the binary form 149 characters. Neither
    // keeps a quotation mark or a line break of a text: no such save writes anything.
    struct Case {
        size_t length;     // 0: a short path
        const char* tail;  // "/" and the file's name
        int textRefusal;
        int binaryRefusal;
    };
    // Paths of 149, 150, 180 and 1000 characters probe the binary limit; the short cases probe a
    // quotation mark, a line break, a semicolon and a non-ASCII letter.
    const Case cases[] = {
        {149, "/roads.shp", 0, 0},
        {150, "/roads.shp", 0, SAVE_REFUSED_LONG_FILE},
        {180, "/roads.shp", 0, SAVE_REFUSED_LONG_FILE},
        {1000, "/roads.shp", 0, SAVE_REFUSED_LONG_FILE},
        {0, "/Kvartal \"A\".shp", SAVE_REFUSED_CHARACTER, 0},
        {0, "/kaks\nrida.shp", SAVE_REFUSED_CHARACTER, 0},
        {0, "/a;b.shp", 0, 0},
        {0, "/Küla.shp", 0, 0},
    };
    const std::string other = File("other.shp");
    fs::create_directories(dir / "doc");
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own folder, p1, p2 and so on, so files of different cases never
        // collide.
        const std::string base = (dir / ("p" + std::to_string(++n))).string() + "/";
        const std::string file =
            c.length ? PathOfLength(base, c.length, c.tail)
                     : PathOfLength(base, base.size() + 8 + std::strlen(c.tail), c.tail);
        // The stem is the name the layer gets, since AddLayer is given no name.
        const std::string name = fs::path(file).stem().string();
        for (const char* form : {"map.gst", "map.bgs"}) {
            SCOPED_TRACE(std::to_string(file.size()) + " " + c.tail + " " + form);
            // The fifth character is 'g' in "map.gst" and 'b' in "map.bgs", which picks the
            // refusal expected for the form.
            const int refusal = form[4] == 'g' ? c.textRefusal : c.binaryRefusal;
            Layers().RemoveAllLayers();
            // A harmless layer comes first, so a refusal must name the second layer, not simply
            // the first one.
            ASSERT_EQ(Layers().AddLayer(nullptr, other.c_str(), -1, nullptr), 0);
            ASSERT_EQ(Layers().AddLayer(nullptr, file.c_str(), -1, nullptr), 1);
            ASSERT_EQ(std::string(Layer(1)->GetFileName()), file);
            const std::string path = (dir / "doc" / form).string();
            // The document file already holds "before", so a refused save can be shown to have
            // left it untouched.
            std::ofstream(path) << "before";
            EXPECT_EQ(map->SaveGeoset(path.c_str()), refusal ? 0 : 1);
            const char* refused = nullptr;
            // GetSaveRefusal returns the refusal code (0 after a save that succeeded) and points
            // refused at the offending layer's name.
            EXPECT_EQ(map->GetSaveRefusal(&refused), refusal);
            if (refusal) {
                EXPECT_STREQ(refused, name.c_str());
                EXPECT_EQ(Slurp(path), "before");  // nothing written
                continue;
            }
            ASSERT_EQ(map->OpenGeoset(path.c_str()), 1);
            ASSERT_EQ(Layers().GetLayerCount(), 2);
            // A saved path, whatever its length or characters, comes back unchanged on load and
            // gives the same layer name.
            EXPECT_EQ(std::string(Layer(1)->GetFileName()), file);
            EXPECT_EQ(Name(1), name);
        }
    }
}

TEST_F(GeosetMapTest, ASaveThatRunsOutOfSpaceReportsFailureAndKeepsTheDocument)
{
    File("a.shp");
    for (const char* name : {"map.gst", "map.bgs"}) {
        std::string path = (dir / name).string();
        // One layer is saved first, giving the document the later save must not damage.
        ASSERT_EQ(Layers().AddLayer(nullptr, (dir / "a.shp").c_str(), -1, nullptr) >= 0, true);
        ASSERT_EQ(map->SaveGeoset(path.c_str()), 1);
        const std::string before = Slurp(path);
        // Five more layers make the new document larger than the old one, so it cannot fit under
        // the limit set below.
        for (int i = 0; i < 5; ++i)
            Layers().AddLayer(nullptr, (dir / "a.shp").c_str(), -1, nullptr);
        // The limit is set in a child process so the test process itself keeps unlimited file
        // sizes.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The log, past the limit, falls back to the current folder: the test's own here.
            if (chdir(dir.c_str()) != 0)
                _exit(2);
            // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing
            // the process, so the save itself must notice the failure.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            // Files may grow no larger than the existing document.
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(before.size());
            setrlimit(RLIMIT_FSIZE, &limit);
            // The child's exit status is the save's result, and the parent expects 0.
            _exit(map->SaveGeoset(path.c_str()));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << name;
        // The failed save must leave the earlier document byte for byte as it was.
        EXPECT_EQ(Slurp(path), before) << name;
        // Clears the layers so the next form starts again from one layer.
        Layers().RemoveAllLayers();
    }
}

// The last map file of the settings may name a device or a named pipe: the load is refused at
// once and the map keeps its layers.
TEST_F(MapTest, ADeviceOrAPipeIsNoMapDocument)
{
    // One temporary layer whose survival shows the map was left alone.
    ASSERT_EQ(Layers().AddTempLayer("kept", -1, nullptr), 0);
    const std::string pipe = (dir / "default.gst").string();
    // A named pipe under the default document's name, with no writer behind it.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), pipe}) {
        // Both immediate and deferred loads must refuse each path.
        for (int deferOpen = 0; deferOpen <= 1; ++deferOpen) {
            // Each load runs through RunInChild, so a load blocking on the pipe or reading the
            // endless zeros of /dev/zero would not hang the test process itself.
            EXPECT_EQ(RunInChild(10,
                                 [&] {
                                     const int loaded = map->LoadGeoset(path.c_str(), deferOpen);
                                     // The child reports 0 only when the load was refused and the
                                     // single layer is still there.
                                     return loaded != 0 || Layers().GetLayerCount() != 1 ? 1 : 0;
                                 }),
                      0)
                << path << " deferOpen " << deferOpen;
        }
    }
}
