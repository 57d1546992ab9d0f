// The layer object: how a source is opened and through which driver, driver lifetime, raster
// tables and query files, flags, editability and the view filter.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "testing/ChildRun.h"
#include "testing/OpenFileLimit.h"
#include "MapTestUtil.h"
#include "SourceKinds.h"
#include "platform/msgbox.h"

// Exercises the layer model through the MapTest fixture: each test adds layers through Layers(),
// then checks Layer(i) and the call logs of VectorFake and RasterFake, which record each driver
// call as a string and can be told to fail. A layer inserted with a last argument of 1 stays
// unopened until a call such as GetFeatureCount or EnsureOpen needs its source, so several tests
// count "Open" calls to see when opening happens. Tests that lower the open-file limit or make
// named pipes run their body in a child through RunInChild, and each step returns its own code, so
// a failure names the step.
TEST_F(MapTest, DriverCallOrderAtOpen)
{
    // Two fields make the driver answer two GetFieldInfo calls in the expected order, and the
    // first field, NIMI, becomes the default label expression checked below.
    VectorFake()->fields = {{"NIMI", 4}, {"PINDALA", 2}};
    VectorFake()->geometryTypes = FT_POLYGON;
    std::string shp = File("stands.shp");
    // The query file holds the source path on its first line and the driver's layer name on its
    // second, each ended by CR LF.
    std::string qry = File("stands.qry", shp + "\r\nstands\r\n");
    // Turning debug on adds the SetDebugLog call, the second entry in the expected order.
    map->EnableDebug(1);
    ASSERT_EQ(Layers().AddLayer(nullptr, qry.c_str(), -1, nullptr), 0);
    const std::vector<std::string> expected = {
        "CreateOrmidal", "SetDebugLog",   "SetMapSRS",    "Open",
        "SelectLayer",   "GetSourceKind", "GetExtent",    "GetGeometryTypes",
        "GetFieldCount", "GetFieldInfo",  "GetFieldInfo",
    };
    // The order matters: the SRS is set before Open, and the layer is selected before its kind,
    // extent, geometry and fields are read.
    EXPECT_EQ(VectorFake()->Ops(), expected);
    // A Windows-made query file: the line ends are not part of the names.
    EXPECT_EQ(VectorFake()->calls[2], "SetMapSRS EPSG:3301");
    EXPECT_EQ(VectorFake()->calls[3], "Open " + shp);
    EXPECT_EQ(VectorFake()->calls[4], "SelectLayer stands");
    CGisLayerImpl* layer = Layer(0);
    EXPECT_EQ(layer->GetLayerType(), LAYER_VECTOR);
    EXPECT_EQ(layer->GetSourceKind(), SRC_SHAPE);
    EXPECT_EQ(layer->GetGeometryTypes(), FT_POLYGON);
    EXPECT_STREQ(layer->GetLabelExpression(), "NIMI");
    EXPECT_STREQ(layer->GetFieldName(1), "PINDALA");
    // sourceText keeps the path read from the query file, not the path of the query file itself.
    EXPECT_STREQ(layer->sourceText, shp.c_str());
    EXPECT_EQ(layer->IsReadOnly(), 0);
}

TEST_F(MapTest, RasterTableOpensItsImageThroughTheRasterDriver)
{
    File("ortho.tif");
    std::string tab =
        File("ortho.tab", "!table\r\n!version 300\r\n!charset WindowsLatin1\r\n\r\n"
                          "Definition Table\r\n  File \"ortho.tif\"\r\n  Type \"RASTER\"\r\n"
                          "  (500000,6500000) (0,0) Label \"Pt 1\",\r\n"
                          "  RasterStyle 1 75\r\n  RasterStyle 2 60\r\n  RasterStyle 4 1\r\n"
                          "  RasterStyle 7 255\r\n  RasterStyle 8 51\r\n");
    // The raster extent's right edge, 501000, is what the map's full extent is checked against at
    // the end.
    RasterFake()->extent.Set(500000, 6500000, 501000, 6501000);
    ASSERT_EQ(Layers().AddLayer(nullptr, tab.c_str(), -1, nullptr), 0);
    CGisLayerImpl* layer = Layer(0);
    // The header is read in upper case and the file found without regard to case.
    EXPECT_EQ(RasterFake()->Count("Open " + (dir / "ortho.tif").string()), 1);
    std::string file = layer->GetFileName();
    // The name handed back ends in upper case although the table names the file in lower case.
    EXPECT_EQ(file.substr(file.size() - 3), "TIF");
    EXPECT_EQ(layer->GetLayerType(), LAYER_RASTER);
    EXPECT_EQ(layer->IsReadOnly(), 1);
    // These style values are the model's reading of the RasterStyle lines; they are not the raw
    // numbers written after each RasterStyle.
    EXPECT_EQ(layer->style.image.brightness, 50);
    EXPECT_EQ(layer->style.image.contrast, 20);
    EXPECT_EQ(layer->style.image.colourKey, 1);
    EXPECT_EQ(layer->style.image.keyColour, 0xFF0000u);  // 0xRRGGBB in the table
    EXPECT_EQ(layer->style.image.transparency, 80);
    // A raster table never creates a vector driver, and a raster layer reports no features.
    EXPECT_EQ(VectorFake()->Count("CreateOrmidal"), 0);
    EXPECT_EQ(layer->GetFeatureCount(), 0);
    // Adding the layer widens the map's full extent to the raster's right edge.
    EXPECT_EQ(map->fullExtent[2], 501000);
}

TEST_F(MapTest, ImageWithATableBesideItOpensAsTheTable)
{
    std::string jpg = File("photo.jpg");
    std::string plain = File("plain.JPG");
    // The table is named in upper case beside a lower-case image, so finding it must not depend on
    // case.
    File("PHOTO.TAB", "!table\nDefinition Table\n  File \"photo.jpg\"\n  Type \"RASTER\"\n");
    ASSERT_EQ(Layers().AddLayer(nullptr, jpg.c_str(), -1, nullptr), 0);
    // The table's name with the image's extension.
    EXPECT_STREQ(Layer(0)->GetFileName(), (dir / "PHOTO.JPG").string().c_str());
    // An image with no table beside it is opened under its own name.
    ASSERT_EQ(Layers().AddLayer(nullptr, plain.c_str(), -1, nullptr), 1);
    EXPECT_STREQ(Layer(1)->GetFileName(), plain.c_str());
    EXPECT_EQ(RasterFake()->Count("Open " + plain), 1);
    // The image behind the table is opened once under its real name, although the layer reports
    // the table's name.
    EXPECT_EQ(RasterFake()->Count("Open " + jpg), 1);
}

TEST_F(MapTest, OdbcTableIsNotOpened)
{
    std::string tab = File("odbc.tab", "!table\n!version 300\nDefinition Table\n  Type ODBC\n");
    // An ODBC table is refused before either driver is created, so AddLayer returns -1.
    EXPECT_EQ(Layers().AddLayer(nullptr, tab.c_str(), -1, nullptr), -1);
    EXPECT_EQ(VectorFake()->Count("CreateOrmidal"), 0);
    EXPECT_EQ(RasterFake()->Count("CreateQuintrel"), 0);
    // A table with no Type line is handed to the vector driver as the .tab file itself.
    std::string vectorTab = File("stands.tab", "!table\n!version 300\nDefinition Table\n");
    ASSERT_EQ(Layers().AddLayer(nullptr, vectorTab.c_str(), -1, nullptr), 0);
    EXPECT_EQ(VectorFake()->Count("Open " + vectorTab), 1);
}

TEST_F(MapTest, WmsQueryFileGoesWholeToTheRasterDriver)
{
    // Text that begins with the WMS tag goes whole to the raster driver as its Open argument, line
    // breaks included.
    std::string text = "<WMS>\n<url>http://127.0.0.1/wms</url>\n</wms>\n";
    std::string qry = File("ortho.qry", text);
    ASSERT_EQ(Layers().AddLayer(nullptr, qry.c_str(), -1, nullptr), 0);
    EXPECT_EQ(RasterFake()->Count("Open " + text), 1);
    EXPECT_EQ(Layer(0)->GetLayerType(), LAYER_RASTER);
    EXPECT_STREQ(Layer(0)->sourceText, text.c_str());

    // AddRasterLayer: a text of several lines must be a WMS description.
    EXPECT_EQ(Layers().AddRasterLayer("a.tif\nb", "r", -1, nullptr), -1);
    // AddRasterLayer puts the new layer at index 0, so a second raster layer gets 0 again.
    EXPECT_EQ(Layers().AddRasterLayer(text.c_str(), "w", -1, nullptr), 0);
    // The same WMS text reaches Open once through the query file and once through AddRasterLayer.
    EXPECT_EQ(RasterFake()->Count("Open " + text), 2);
}

TEST_F(MapTest, LayerTypeBeforeOpening)
{
    struct Case {
        const char* file;
        int type;
    };
    // The type is taken from the extension alone, with no regard to case: ecw, JPEG and TIF expect
    // one value, and dat, shp and gpx the other.
    const Case cases[] = {{"map.ecw", 2}, {"grid.dat", 1}, {"photo.JPEG", 2},
                          {"a.shp", 1},   {"b.TIF", 2},    {"c.gpx", 1}};
    for (const Case& c : cases) {
        int index = Layers().InsertLayer(nullptr, File(c.file).c_str(), -1, nullptr, 1);
        ASSERT_GE(index, 0);
        EXPECT_EQ(Layers().GetLayer(index)->GetLayerType(), c.type) << c.file;
    }
    // Neither driver is created, because an unopened layer decides its type without opening its
    // source.
    EXPECT_EQ(VectorFake()->Count("CreateOrmidal") + RasterFake()->Count("CreateQuintrel"), 0);
}

TEST_F(MapTest, FailedOpenIsRetriedAndAClosedLayerIsNot)
{
    std::string shp = File("a.shp");
    ASSERT_EQ(Layers().InsertLayer(nullptr, shp.c_str(), -1, nullptr, 1), 0);
    CGisLayerImpl* layer = Layer(0);
    VectorFake()->failOpen = true;
    // Each call on an unopened layer tries to open it; with Open failing, the count stays 0 and
    // the layer stays unopened.
    EXPECT_EQ(layer->GetFeatureCount(), 0);
    EXPECT_EQ(layer->GetFeatureCount(), 0);
    // Two failed calls give two Open attempts, so a failure is not remembered as final.
    EXPECT_EQ(VectorFake()->Count("Open"), 2);
    EXPECT_EQ(VectorFake()->Count("CreateOrmidal"), 1);  // the same driver is tried again
    VectorFake()->failOpen = false;
    VectorFake()->seed = {Point(1, 0, 0), Point(2, 1, 1)};
    // The third attempt succeeds, and the two seeded points are counted.
    EXPECT_EQ(layer->GetFeatureCount(), 2);
    layer->Close();
    // Close frees the driver; later calls neither reopen the layer nor reach the driver, so Open
    // stays at three.
    EXPECT_EQ(VectorFake()->liveDrivers, 0);
    EXPECT_EQ(layer->GetFeatureCount(), 0);
    EXPECT_EQ(layer->GetFirstFeature(), nullptr);
    EXPECT_EQ(VectorFake()->Count("Open"), 3);
}

TEST_F(MapTest, NewTemporaryLayerFreesTheDriverItReplaces)
{
    ASSERT_EQ(Layers().AddTempLayer("T", -1, nullptr), 0);
    CGisLayerImpl* layer = Layer(0);
    EXPECT_EQ(layer->GetSourceKind(), SRC_MEMORY);
    EXPECT_EQ(layer->GetFieldCount(), 0);
    // Making the memory layer again on a live layer frees the old driver first, so one driver
    // stays alive and one FreeOrmidal is logged.
    EXPECT_TRUE(layer->CreateTempLayer("T"));
    EXPECT_EQ(VectorFake()->liveDrivers, 1);
    EXPECT_EQ(VectorFake()->Count("FreeOrmidal"), 1);
    EXPECT_EQ(VectorFake()->calls.back(), "CreateMemoryLayer T");
}

TEST_F(MapTest, RasterLayerGoesBackToTheRasterLibrary)
{
    ASSERT_EQ(Layers().AddRasterLayer(File("a.png").c_str(), "r", -1, nullptr), 0);
    EXPECT_EQ(Layer(0)->GetLayerType(), LAYER_RASTER);
    // A raster layer has no releaser for drawn features, so its cache is cleared without the
    // vector driver.
    EXPECT_EQ(Layer(0)->drawnFeatures.GetReleaser(), nullptr);
    Layer(0)->ClearFeatureCache();
    ASSERT_TRUE(Layers().RemoveLayer(0));
    // Removal frees the layer's driver through the raster library only, and never through the
    // vector driver.
    EXPECT_EQ(RasterFake()->Count("FreeQuintrel"), 1);
    EXPECT_EQ(VectorFake()->Count("FreeOrmidal"), 0);
}

TEST_F(MapTest, WindowsMadePathsAreFound)
{
    std::filesystem::create_directories(dir / "Data" / "Maps");
    File("Data/Maps/Roads.SHP");
    // The given path differs from the real one in case and uses backslashes; the layer must still
    // find Data/Maps/Roads.SHP.
    std::string windows = (dir / "data").string() + "\\maps\\roads.shp";
    ASSERT_EQ(Layers().AddLayer(nullptr, windows.c_str(), -1, nullptr), 0);
    EXPECT_EQ(std::string(Layer(0)->GetFileName()), (dir / "Data/Maps/Roads.SHP").string());
    // The layer name comes from the path as given, in lower case, not from the name found on disk.
    EXPECT_STREQ(Layer(0)->GetLayerName(), "roads");
}

TEST_F(MapTest, CanSelectAndZoomRanges)
{
    ASSERT_EQ(Layers().AddTempLayer("T", -1, nullptr), 0);
    CGisLayerImpl* layer = Layer(0);
    map->SetWindowSize(100, 100);
    // A temporary layer is not selectable until SetSelectable is called.
    EXPECT_FALSE(layer->CanSelect());
    layer->SetSelectable(1);
    EXPECT_TRUE(layer->CanSelect());
    layer->SetZoomRange(100, 1000);
    EXPECT_EQ(layer->IsZoomRangeOn(), 1);
    struct Case {
        double width;
        bool can;
    };
    // Both ends of the zoom range count as inside: 100 and 1000 pass, while 99.9 and 1000.1 fail.
    for (const Case& c : {Case{100, true}, Case{1000, true}, Case{99.9, false}, Case{1000.1, false},
                          Case{500, true}}) {
        map->SetView(c.width, 5000, 5000);
        EXPECT_EQ(layer->CanSelect(), c.can) << c.width;
    }
    // The range is in map units, as the drawing reads it, whatever the distance unit.
    map->SetDistanceUnit(UNIT_KILOMETRE);
    // In kilometres the same 500 still passes and 1000.1 still fails, so the range is compared
    // without conversion.
    map->SetView(500, 5000, 5000);
    EXPECT_TRUE(layer->CanSelect());
    map->SetView(1000.1, 5000, 5000);
    EXPECT_FALSE(layer->CanSelect());
    layer->SetVisible(0);
    layer->EnableZoomRange(0);
    // A hidden layer cannot be selected even with its zoom range off.
    EXPECT_FALSE(layer->CanSelect());
    layer->SetZoomRange(500, 500);
    // A range whose minimum equals its maximum switches zoom ranges off, but the minimum is still
    // stored.
    EXPECT_EQ(layer->IsZoomRangeOn(), 0);
    EXPECT_EQ(layer->GetZoomMin(), 500);
}

TEST_F(MapTest, PlainSettings)
{
    ASSERT_EQ(Layers().AddTempLayer("T", -1, "host"), 0);
    CGisLayerImpl* layer = Layer(0);
    // The user text comes from the last argument of AddTempLayer; a null text reads back as an
    // empty string.
    EXPECT_STREQ(layer->GetUserText(), "host");
    layer->SetUserText(nullptr);
    EXPECT_STREQ(layer->GetUserText(), "");
    EXPECT_EQ(layer->GetUserValue(), INT_MIN);
    // Values of zero or below are stored as INT_MIN, so 0 and -5 read back alike and only positive
    // values are kept.
    for (auto [in, out] : {std::pair{0, INT_MIN}, {-5, INT_MIN}, {30, 30}, {1, 1}}) {
        layer->SetUserValue(in);
        EXPECT_EQ(layer->GetUserValue(), out) << in;
    }
    layer->redrawPending = 0;
    layer->SetVisible(0);
    // Hiding leaves redrawPending at 0, and showing sets it to 1.
    EXPECT_EQ(layer->redrawPending, 0);
    layer->SetVisible(1);
    EXPECT_EQ(layer->redrawPending, 1);
    layer->SetOverlay(true);
    EXPECT_EQ(layer->IsOverlay(), 1);
    layer->SetLayerName(nullptr);
    EXPECT_STREQ(layer->GetLayerName(), "");
    EXPECT_STREQ(layer->GetFileName(), "");
    layer->SetLabelOverlap(1);
    layer->SetLabelDuplicates(1);
    layer->SetLabelPartial(1);
    layer->EnableLabelZoom(1);
    layer->SetLabelZoomMin(10);
    layer->SetLabelZoomMax(20);
    // Each label flag reads back as 1, so their sum is 4.
    EXPECT_EQ(layer->GetLabelOverlap() + layer->GetLabelDuplicates() + layer->GetLabelPartial() +
                  layer->IsLabelZoomOn(),
              4);
    EXPECT_EQ(layer->GetLabelZoomMin(), 10);
    EXPECT_EQ(layer->GetLabelZoomMax(), 20);

    ASSERT_EQ(Layers().AddRasterLayer(File("a.png").c_str(), "r", -1, nullptr), 0);
    Layer(0)->SetOverlay(true);  // a raster layer keeps its value
    // SetOverlay is ignored on a raster layer, which stays at 0.
    EXPECT_EQ(Layer(0)->IsOverlay(), 0);
}

TEST_F(MapTest, LabelExpressionAndKeyField)
{
    ASSERT_EQ(Layers().AddTempLayer("T", -1, nullptr), 0);
    CGisLayerImpl* layer = Layer(0);
    // A key field must name an existing field, so it fails while the layer has none.
    EXPECT_FALSE(layer->SetKeyField("STIIL"));  // no fields yet
    ASSERT_TRUE(layer->CreateField("NIMI", 4, 50, 0));
    ASSERT_TRUE(layer->CreateField("Stiil", 4, 80, 0));
    // The name is matched without regard to case against the field Stiil, and it is stored as
    // given, STIIL.
    EXPECT_TRUE(layer->SetKeyField("STIIL"));
    EXPECT_STREQ(layer->GetKeyField(), "STIIL");
    EXPECT_FALSE(layer->SetKeyField("other"));
    // A failed SetKeyField keeps the previous key field.
    EXPECT_STREQ(layer->GetKeyField(), "STIIL");
    EXPECT_TRUE(layer->SetKeyField(nullptr));
    // A null name clears the key field and succeeds, and the getter then returns null, not an
    // empty string.
    EXPECT_EQ(layer->GetKeyField(), nullptr);

    layer->redrawPending = 0;
    layer->SetLabelExpression("NIMI + ' ha'");
    EXPECT_STREQ(layer->GetLabelExpression(), "NIMI + ' ha'");
    // A new label expression marks the layer for redraw and goes to the driver as well.
    EXPECT_EQ(layer->redrawPending, 1);
    EXPECT_EQ(VectorFake()->calls.back(), "SetLabelExpression NIMI + ' ha'");
    layer->SetLabelExpression(nullptr);
    EXPECT_STREQ(layer->GetLabelExpression(), "");
    // A null expression is stored and sent to the driver as an empty string.
    EXPECT_EQ(VectorFake()->calls.back(), "SetLabelExpression ");

    ASSERT_EQ(Layers().AddRasterLayer(File("a.png").c_str(), "r", -1, nullptr), 0);
    Layer(0)->SetLabelExpression("x");  // not a vector layer: unchanged
    // Only a vector layer takes a label expression; a raster layer keeps its empty one.
    EXPECT_STREQ(Layer(0)->GetLabelExpression(), "");
}

// The label expression handed out stays readable across every other call on the layer: a
// layer kept unopened by the document opens inside the call, and a new field makes its own
// first field the expression; the text read before is still there (the sanitizer build
// reports a freed one).
TEST_F(MapTest, AHandedOutLabelExpressionOutlivesTheLayersOwnChanges)
{
    VectorFake()->fields = {{"NIMI", 4}, {"PINDALA", 2}};
    const std::string file = File("kataster.shp");
    // Each call opens the unopened layer, and CreateField also adds a field, which changes the
    // label expression.
    const std::vector<std::pair<const char*, std::function<void(CGisLayerImpl*)>>> calls = {
        {"GetFeatureCount", [](CGisLayerImpl* l) { l->GetFeatureCount(); }},
        {"GetFieldCount", [](CGisLayerImpl* l) { l->GetFieldCount(); }},
        {"GetSourceKind", [](CGisLayerImpl* l) { l->GetSourceKind(); }},
        {"GetLayerExtent",
         [](CGisLayerImpl* l) {
             CGeoRect r;
             l->GetLayerExtent(&r);
         }},
        {"CreateField", [](CGisLayerImpl* l) { l->CreateField("UUS", 4, 10, 0); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        // Each case starts from an empty map, so the layer is always index 0.
        Layers().RemoveAllLayers();
        ASSERT_EQ(Layers().InsertLayer(nullptr, file.c_str(), -1, nullptr, 1), 0);
        CGisLayerImpl* layer = Layer(0);
        // The expression waits until the layer opens; until then GetLabelExpression already hands
        // out this text.
        layer->SetLabelExpressionWhenOpen("TUNNUS");
        const char* held = layer->GetLabelExpression();
        call(layer);
        EXPECT_TRUE(layer->isOpen);
        // The pointer taken before opening must still read TUNNUS, so opening may not free the
        // text it pointed at.
        EXPECT_STREQ(held, "TUNNUS");
        // The layer's own change (the new field's first field) is what it hands out next.
        held = layer->GetLabelExpression();
        layer->CreateField("TEINE", 4, 10, 0);
        // In the CreateField case the first call has already set the expression to NIMI, the first
        // field; otherwise the TUNNUS read before is still held. In both cases the second
        // CreateField leaves the held text readable.
        EXPECT_STREQ(held, std::string(name) == "CreateField" ? "NIMI" : "TUNNUS");
        EXPECT_STREQ(layer->GetLabelExpression(), "NIMI");
    }
}

// Near the process's limit of open files a layer is not opened (it is tried again later), so
// that the log, a save and the windows keep the descriptors they need; the operator is told
// once, naming a layer.
TEST_F(MapTest, LayersPastTheDescriptorsLeftStayClosedAndAreToldOnce)
{
    const std::string a = File("a.shp");
    const std::string b = File("b.shp");
    // The child runs under a 20 timer, and the codes 10 to 15 name the step that failed.
    EXPECT_EQ(RunInChild(20,
                         [&] {
                             std::vector<std::string> boxes;
                             // Message boxes are captured instead of shown, so the test can count
                             // them and read their text.
                             SetMessageBoxHandler(
                                 [&](HWND, const std::string& text, const std::string&, UINT) {
                                     boxes.push_back(text);
                                     return IDOK;
                                 });
                             // Leaves only 40 descriptors above the lowest free one, which is too
                             // few for a layer to be opened.
                             if (!LimitOpenFilesAboveLowestFree(40))
                                 return 10;
                             if (Layers().InsertLayer(nullptr, a.c_str(), -1, nullptr, 1) != 0 ||
                                 Layers().InsertLayer(nullptr, b.c_str(), -1, nullptr, 1) != 1)
                                 return 11;
                             const std::string first = Layer(0)->GetFileName();
                             // Both layers must be refused while the limit is low.
                             if (Layer(0)->EnsureOpen() || Layer(1)->EnsureOpen())
                                 return 12;
                             map->ShowPendingNotices();
                             // A second ShowPendingNotices must not show the notice again, so one
                             // box names the first layer's file.
                             map->ShowPendingNotices();
                             if (boxes.size() != 1 || boxes[0].find(first) == std::string::npos)
                                 return 13;
                             if (!LimitOpenFilesAboveLowestFree(200))
                                 return 14;
                             // After the limit is raised, the refused layers open on the next try.
                             return Layer(0)->EnsureOpen() && Layer(1)->EnsureOpen() ? 0 : 15;
                         }),
              0);
}

// Layers refused for want of descriptors are told by name: layers of one file by their names
// with the file, a layer named after its file by its file.
TEST_F(MapTest, LayersRefusedForWantOfDescriptorsAreToldByNameAndFile)
{
    const std::string shared = File("eraldised.shp"), own = File("teed.shp");
    const struct {
        // With a null name the layer takes its file's name and is reported by its file alone.
        const char* name;  // null: named after its file
        std::string file;
        std::string told;
    } rows[] = {{"kiht1", shared, "\nkiht1 (" + shared + ")"},
                {"kiht2", shared, "\nkiht2 (" + shared + ")"},
                {nullptr, own, "\n" + own}};
    EXPECT_EQ(RunInChild(20,
                         [&] {
                             std::vector<std::string> boxes;
                             SetMessageBoxHandler(
                                 [&](HWND, const std::string& text, const std::string&, UINT) {
                                     boxes.push_back(text);
                                     return IDOK;
                                 });
                             if (!LimitOpenFilesAboveLowestFree(40))
                                 return 10;
                             // Layers are appended in order, so row i must land at index i.
                             for (int i = 0; i < int(std::size(rows)); ++i)
                                 if (Layers().InsertLayer(rows[i].name, rows[i].file.c_str(), -1,
                                                          nullptr, 1) != i)
                                     return 11;
                             for (int i = 0; i < int(std::size(rows)); ++i)
                                 if (Layer(i)->EnsureOpen())
                                     return 12;
                             map->ShowPendingNotices();
                             if (boxes.size() != 1)
                                 return 13;
                             // The names close the box, in the map's order.
                             std::string told;
                             for (const auto& row : rows)
                                 told += row.told;
                             const std::string& box = boxes[0];
                             // The layer list must end the box, one line per layer, in map order:
                             // a name with its file in brackets, or the file alone.
                             if (box.size() < told.size() ||
                                 box.compare(box.size() - told.size(), told.size(), told) != 0) {
                                 std::fprintf(stderr, "told: %s\n", box.c_str());
                                 return 14;
                             }
                             return 0;
                         }),
              0);
}

// Every layer refused for want of descriptors is told in the one box, with that reason and the
// count, and answers that it was refused (the host shows it as not opened and tells no other
// reason) until an open succeeds.
TEST_F(MapTest, LayersRefusedForWantOfDescriptorsAreAllToldWithTheReason)
{
    std::vector<std::string> files;
    for (const char* name : {"a.shp", "b.shp", "c.shp"})
        files.push_back(File(name));
    EXPECT_EQ(
        RunInChild(20,
                   [&] {
                       std::vector<std::string> boxes;
                       SetMessageBoxHandler(
                           [&](HWND, const std::string& text, const std::string&, UINT) {
                               boxes.push_back(text);
                               return IDOK;
                           });
                       if (!LimitOpenFilesAboveLowestFree(40))
                           return 10;
                       for (int i = 0; i < 3; ++i)
                           if (Layers().InsertLayer(nullptr, files[i].c_str(), -1, nullptr, 1) != i)
                               return 11;
                       // A layer that has not been tried yet is not marked as refused.
                       if (Layer(0)->IsRefusedForOpenFileLimit())
                           return 12;  // not tried yet
                       // Two rounds of refusals still give only one box, and every layer keeps its
                       // refused mark.
                       for (int round = 0; round < 2; ++round)
                           for (int i = 0; i < 3; ++i)
                               if (Layer(i)->EnsureOpen() || !Layer(i)->IsRefusedForOpenFileLimit())
                                   return 13;
                       map->ShowPendingNotices();
                       map->ShowPendingNotices();
                       // The single box must hold both fixed texts, the reason and the count of
                       // three layers.
                       if (boxes.size() != 1 ||
                           boxes[0].find("liiga palju avatud faile") == std::string::npos ||
                           boxes[0].find("Avamata jäi 3 kihti") == std::string::npos)
                           return 14;
                       for (int i = 0; i < 3; ++i)
                           if (boxes[0].find(Layer(i)->GetFileName()) == std::string::npos)
                               return 15;
                       if (!LimitOpenFilesAboveLowestFree(200))
                           return 16;
                       // After the limit is raised, a successful open clears the refused mark.
                       if (!Layer(1)->EnsureOpen() || Layer(1)->IsRefusedForOpenFileLimit())
                           return 17;
                       // Layer 2 was not tried again, so it is still marked as refused.
                       return Layer(2)->IsRefusedForOpenFileLimit() ? 0 : 18;
                   }),
        0);
}

TEST_F(MapTest, EditabilityReopensTheSourceForWriting)
{
    std::string shp = File("a.shp");
    ASSERT_EQ(Layers().AddLayer(nullptr, shp.c_str(), -1, nullptr), 0);
    CGisLayerImpl* layer = Layer(0);
    layer->SetEditable(1);
    EXPECT_EQ(layer->IsEditable(), 1);
    // Switching editing on reopens the source with the update flag set to 1.
    EXPECT_EQ(VectorFake()->Count("OpenEx " + shp + " 1"), 1);

    // A source that cannot be written is opened again read-only and stays not editable.
    ASSERT_EQ(Layers().AddLayer(nullptr, shp.c_str(), -1, nullptr), 1);
    // With an update open failing, the model opens the source again with the flag at 0.
    VectorFake()->failOpenExUpdate = true;
    Layer(1)->SetEditable(1);
    EXPECT_EQ(Layer(1)->IsEditable(), 0);
    EXPECT_EQ(Layer(1)->IsReadOnly(), 1);
    EXPECT_EQ(VectorFake()->Count("OpenEx " + shp + " 0"), 1);
    // Switching editing on for the second layer turned it off on the first, even though the second
    // layer's own attempt failed.
    EXPECT_EQ(layer->IsEditable(), 0) << "switching one on switches the others off";

    // Read-only and raster layers are refused; nothing changes.
    Layer(1)->SetEditable(1);
    EXPECT_EQ(Layer(1)->IsEditable(), 0);
    ASSERT_EQ(Layers().AddLayer(nullptr, File("r.png").c_str(), -1, nullptr), 2);
    Layer(2)->SetEditable(1);
    EXPECT_EQ(Layer(2)->IsEditable(), 0);
    // Switching off never reopens.
    int openEx = VectorFake()->Count("OpenEx");
    layer->SetEditable(0);
    EXPECT_EQ(VectorFake()->Count("OpenEx"), openEx);
}

TEST_F(MapTest, ViewFilterReachesTheDriverInItsOrder)
{
    map->SetWindowSize(640, 480);
    ASSERT_EQ(Layers().AddTempLayer("T", -1, nullptr), 0);
    // The raster layer goes in at index 0 and pushes the temporary layer to index 1.
    ASSERT_EQ(Layers().AddRasterLayer(File("a.png").c_str(), "r", -1, nullptr), 0);
    Layer(1)->SetViewFilter(1, 4, 3, 2);  // left, top, right, bottom
    EXPECT_EQ(VectorFake()->calls.back(),
              "SetSpatialFilterRect 1.000000 2.000000 3.000000 4.000000");
    Layer(0)->SetViewFilter(1, 4, 3, 2);
    EXPECT_EQ(RasterFake()->calls.back(),
              "SetImageExtent 1.000000 2.000000 3.000000 4.000000 640 480");
    Layer(1)->LockEdits();
    size_t before = VectorFake()->calls.size();
    Layer(1)->SetViewFilter(0, 0, 1, 1);
    // While edits are locked, the view filter never reaches the driver.
    EXPECT_EQ(VectorFake()->calls.size(), before);
}

TEST_F(MapTest, LockedLayerCannotBeOpened)
{
    ASSERT_EQ(Layers().InsertLayer(nullptr, File("a.shp").c_str(), -1, nullptr, 1), 0);
    Layer(0)->LockEdits();
    EXPECT_EQ(Layer(0)->IsEditLocked(), 1);
    // A locked layer is not opened, so it has no driver and reports no features.
    EXPECT_EQ(Layer(0)->GetFeatureCount(), 0);
    // SetPath is refused while the layer is locked.
    EXPECT_FALSE(Layer(0)->SetPath(File("b.shp").c_str(), 1));
    EXPECT_EQ(VectorFake()->Count("CreateOrmidal"), 0);
    Layer(0)->UnlockEdits();
    EXPECT_EQ(Layer(0)->GetFeatureCount(), 0);
    // Once unlocked, the next call opens the layer once; with nothing seeded it still counts 0
    // features.
    EXPECT_EQ(VectorFake()->Count("Open"), 1);
}

TEST_F(MapTest, SetMapProjectionRereadsTheExtent)
{
    VectorFake()->extent.Set(1, 2, 3, 4);
    ASSERT_EQ(Layers().AddLayer(nullptr, File("a.shp").c_str(), -1, nullptr), 0);
    // The extent is changed after the layer was added, so the values read below show that
    // SetMapProjection read it again.
    VectorFake()->extent.Set(10, 20, 30, 40);
    EXPECT_TRUE(Layer(0)->SetMapProjection("EPSG:4326"));
    CGeoRect e;
    // GetLayerExtent fills the rectangle it is given and returns that same pointer.
    EXPECT_EQ(Layer(0)->GetLayerExtent(&e), &e);
    EXPECT_EQ(e[0], 10);
    EXPECT_EQ(e[1], 40);
    VectorFake()->refusedSrs = "bad";
    // An SRS the driver refuses makes SetMapProjection return false.
    EXPECT_FALSE(Layer(0)->SetMapProjection("bad"));
}

// Devices and named pipes are no layers: the model refuses them before a driver sees them,
// whether named as a file, recorded first and swapped for a pipe later, or given as a source
// text. Each check runs in a child under a timer, so that a read that waits fails.
TEST_F(MapTest, DevicesAndPipesAreNoLayers)
{
    // Each pipe is a FIFO named with a layer extension, so the extension alone would send it to a
    // driver.
    auto pipe = [&](const char* name) {
        const std::string path = (dir / name).string();
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
        return path;
    };
    const std::string shp = pipe("pipe.shp"), tab = pipe("pipe.tab"), qry = pipe("pipe.qry"),
                      tif = pipe("pipe.tif");
    // This table starts as a regular file and is replaced by a FIFO after the layer has been
    // recorded.
    const std::string swapped = File("swapped.tab", "!table\n");
    struct Row {
        const char* what;
        std::function<bool()> added;  // true when the layer was made or opened
    } rows[] = {
        {"file", [&] { return Layers().AddLayer(nullptr, shp.c_str(), -1, nullptr) >= 0; }},
        {"table", [&] { return Layers().AddLayer(nullptr, tab.c_str(), -1, nullptr) >= 0; }},
        {"query", [&] { return Layers().InsertLayer(nullptr, qry.c_str(), -1, nullptr, 1) >= 0; }},
        {"image", [&] { return Layers().AddRasterLayer(tif.c_str(), nullptr, -1, nullptr) >= 0; }},
        {"device", [&] { return Layers().AddVectorLayer("/dev/zero", nullptr, -1, nullptr) >= 0; }},
        {"pipe source",
         [&] { return Layers().AddVectorLayer(shp.c_str(), nullptr, -1, nullptr) >= 0; }},
        {"swapped",
         [&] {
             if (Layers().InsertLayer(nullptr, swapped.c_str(), -1, nullptr, 1) < 0)
                 return false;
             // The layer was inserted unopened, so the swap happens before its first open.
             std::filesystem::remove(swapped);
             mkfifo(swapped.c_str(), 0600);
             // The swapped source must give no features and leave the layer unopened.
             return Layer(0)->GetFeatureCount() > 0 || Layer(0)->isOpen;
         }},
    };
    for (const Row& row : rows) {
        // A 10 timer kills a child that blocks on a read, and the child returns 1 if the layer was
        // taken and 2 if any driver saw an Open.
        const int result = RunInChild(10, [&] {
            if (row.added())
                return 1;
            return VectorFake()->Count("Open") + RasterFake()->Count("Open") > 0 ? 2 : 0;
        });
        EXPECT_EQ(result, 0) << row.what << " (1: accepted, 2: handed to a driver, -1: hung)";
    }
}
