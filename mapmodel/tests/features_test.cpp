// Layer features and attributes: reading, adding, rewriting and deleting through a layer, the
// extent, the selections kept in step, fields and attribute lists.
#include <cstring>
#include <string>

#include "MapTestUtil.h"

namespace {

// A point record of the map's toolkit; the caller frees it.
CFeature* NewPoint(CGisMap* map, double x, double y)
{
    return map->geoTools.CreatePoint(x, y);
}

}  // namespace

class FeatureTest : public MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        // The fake driver's fields as name, type, width and precision, in the order CreateField
        // takes them: NIMI of type 4 and width 50, and ALA of type 2.
        VectorFake()->fields = {{"NIMI", 4, 50, 0}, {"ALA", 2, 10, 2}};
        // Three records with ids 1 to 3 at x 100, 300 and 500, each with a NIMI and an ALA value.
        // The tests below find them by these ids and coordinates.
        VectorFake()->seed = {Point(1, 100, 200, {"yks", "1.5"}), Point(2, 300, 400, {"kaks", "2"}),
                              Point(3, 500, 600, {"kolm", "3"})};
        // Position -1 puts the new layer first, so after every add in these tests the layer just
        // added is Layer(0).
        ASSERT_EQ(Layers().AddLayer(nullptr, File("stands.shp").c_str(), -1, nullptr), 0);
        layer = Layer(0);
    }

    CGisLayerImpl* layer = nullptr;
};

TEST_F(FeatureTest, ReadingHandsOutCopiesOfTheWholeLayer)
{
    layer->SetViewFilter(0, 1, 1, 0);  // a drawing left a small filter behind
    CFeature* f = layer->GetFirstFeature();
    ASSERT_NE(f, nullptr);
    // The read sets the filter to a rectangle of four zeros just before its last driver call, so
    // all three records come back, not only those inside the small leftover filter.
    EXPECT_EQ(VectorFake()->calls[VectorFake()->calls.size() - 2],
              "SetSpatialFilterRect 0.000000 0.000000 0.000000 0.000000");
    EXPECT_EQ(f->id, 1);
    ASSERT_NE(f->fields, nullptr);
    EXPECT_STREQ(f->fields->GetValueAt(0), "yks");
    int ids = f->id;
    int n = 1;
    while ((f = layer->GetNextFeature()) != nullptr) {
        // Appending each id as a decimal digit checks the order: ids 1, 2 and 3 give 123.
        ids = ids * 10 + f->id;
        ++n;
    }
    EXPECT_EQ(n, 3);
    EXPECT_EQ(ids, 123);
    // Past the last record the cursor is null and stays null, so another GetNextFeature still
    // returns null.
    EXPECT_EQ(layer->currentFeature, nullptr);
    EXPECT_EQ(layer->GetNextFeature(), nullptr);
    EXPECT_EQ(layer->GetFeatureCount(), 3);
    // The layer keeps its last copy and frees it itself.
    EXPECT_NE(layer->GetFirstFeature(), nullptr);
}

TEST_F(FeatureTest, AddFeatureSetsIdAndWidensTheExtent)
{
    ASSERT_EQ(Layers().AddTempLayer("T", -1, nullptr), 0);
    CGisLayerImpl* temp = Layer(0);
    CGeoRect e;
    temp->GetLayerExtent(&e);
    EXPECT_TRUE(e.IsNull());
    CFeature* p = NewPoint(map, 10, 20);
    // Cleared first, so the 1 checked below can only come from the add.
    temp->redrawPending = 0;
    ASSERT_TRUE(temp->AddFeature(p, nullptr, nullptr));
    EXPECT_EQ(p->id, 1);
    EXPECT_EQ(temp->redrawPending, 1);
    temp->GetLayerExtent(&e);
    EXPECT_EQ(e[0], 10);  // the point's degenerate box
    EXPECT_EQ(e[1], 20);
    EXPECT_EQ(e[2], 10);
    EXPECT_EQ(e[3], 20);
    // The same record is moved and added again. The layer rewrites its id to the next one, 2, and
    // the extent, read as least x, greatest y, greatest x, least y, becomes 10, 20, 30, 5.
    p->points[0] = CGeoPoint{30, 5};
    ASSERT_TRUE(temp->AddFeature(p, nullptr, nullptr));
    EXPECT_EQ(p->id, 2);
    temp->GetLayerExtent(&e);
    EXPECT_EQ(e[0], 10);
    EXPECT_EQ(e[1], 20);
    EXPECT_EQ(e[2], 30);
    EXPECT_EQ(e[3], 5);
    EXPECT_EQ(map->fullExtent[2], 30) << "the map's full extent follows the layer";
    EXPECT_EQ(temp->GetFeatureCount(), 2);
    map->geoTools.FreeObject(p);
}

TEST_F(FeatureTest, PointAddedInWgs84WidensTheExtentInMapUnits)
{
    CFeature* p = map->geoTools.CreateSegment(24.5, 58.75, 25.0, 59.0);
    // The segment is given in degrees. The extent expected below is in map units as the test
    // driver transforms them, so 24.5 becomes 24500 and 58.75 becomes 58750, while p keeps its
    // degrees.
    ASSERT_TRUE(layer->AddFeature(p, nullptr, "EPSG:4326"));
    EXPECT_DOUBLE_EQ(p->points[0].x, 24.5) << "the caller's vertices stay";
    CGeoRect e;
    layer->GetLayerExtent(&e);
    EXPECT_DOUBLE_EQ(e[0], 24500);
    EXPECT_DOUBLE_EQ(e[1], 59000);
    EXPECT_DOUBLE_EQ(e[2], 25000);
    EXPECT_DOUBLE_EQ(e[3], 58750);
    EXPECT_DOUBLE_EQ(map->fullExtent[2], 25000);
    // In the map's own system nothing is transformed.
    int before = VectorFake()->Count("TransformPoints");
    // The map's code in lower case still counts as the map's own system.
    ASSERT_TRUE(layer->AddFeature(p, nullptr, "epsg:3301"));
    EXPECT_EQ(VectorFake()->Count("TransformPoints"), before);
    map->geoTools.FreeObject(p);
}

TEST_F(FeatureTest, EditLockStopsAddAndDeleteButNotUpdate)
{
    CFeature* p = NewPoint(map, 1, 1);
    // While locked, the layer refuses adding, deleting, emptying and new fields, and none of these
    // asks for a redraw. An update of an existing record still goes through and asks for one.
    layer->LockEdits();
    layer->redrawPending = 0;
    EXPECT_FALSE(layer->AddFeature(p, nullptr, nullptr));
    EXPECT_FALSE(layer->DeleteFeature(p));
    EXPECT_FALSE(layer->DeleteAllFeatures());
    EXPECT_FALSE(layer->CreateField("X", 4, 1, 0));
    EXPECT_EQ(layer->redrawPending, 0);
    p->id = 2;
    EXPECT_TRUE(layer->UpdateFeature(p, nullptr, nullptr, 1));
    EXPECT_EQ(layer->redrawPending, 1);
    layer->UnlockEdits();
    // Once unlocked, a null record is still refused by add, update and delete.
    EXPECT_FALSE(layer->AddFeature(nullptr, nullptr, nullptr));
    EXPECT_FALSE(layer->UpdateFeature(nullptr, nullptr, nullptr, 0));
    EXPECT_FALSE(layer->DeleteFeature(nullptr));
    map->geoTools.FreeObject(p);
}

TEST_F(FeatureTest, UpdateWithoutListWritesTheStoredAttributesBack)
{
    CFeature* p = NewPoint(map, 7, 8);
    p->id = 2;
    // No list is given, so the stored attributes of id 2 are read once, attached to p as a
    // CFieldList of this layer and written back with the new geometry. The logged 1 is
    // UpdateFeature's last argument.
    ASSERT_TRUE(layer->UpdateFeature(p, nullptr, nullptr, 1));
    EXPECT_EQ(VectorFake()->Count("ReadAttributes"), 1);
    ASSERT_NE(p->fields, nullptr);
    EXPECT_EQ(static_cast<CFieldList*>(p->fields)->GetLayer(), layer);
    // The lower-case name finds the field NIMI.
    EXPECT_STREQ(p->fields->GetValue("nimi"), "kaks");
    EXPECT_EQ(VectorFake()->Count("UpdateFeature 2 1"), 1);
    CFeature* f = layer->GetFirstFeature();
    // Walks the layer's copies to find id 2 and check that the new point was written.
    while (f && f->id != 2)
        f = layer->GetNextFeature();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->points[0].x, 7);
    EXPECT_STREQ(f->fields->GetValueAt(0), "kaks");
    map->geoTools.FreeObject(p);
}

TEST_F(FeatureTest, UpdateReplacesTheMainSelectionsCopyOnly)
{
    // The same record is in both selections, and only the main selection's copy follows the
    // update.
    ASSERT_EQ(map->GetSelection()->SelectId(layer, 2, 0), 1);
    ASSERT_EQ(map->GetWorkSelection()->SelectId(layer, 2, 0), 1);
    CFeature* p = NewPoint(map, 1000, 2000);
    p->id = 2;
    ASSERT_TRUE(layer->UpdateFeature(p, nullptr, nullptr, 0));
    CFeature* main = map->GetSelection()->GetSelFeature(0);
    CFeature* work = map->GetWorkSelection()->GetSelFeature(0);
    // The main selection holds a fresh copy of p, not p itself, and its bounds move with it to
    // 1000. The work selection keeps the old x of 300.
    EXPECT_NE(main, p);
    EXPECT_EQ(main->points[0].x, 1000);
    EXPECT_EQ(work->points[0].x, 300);
    CGeoRect b;
    map->GetSelection()->GetSelBounds(&b);
    EXPECT_EQ(b[0], 1000);
    map->geoTools.FreeObject(p);
}

TEST_F(FeatureTest, RefusedUpdateOfTheSelectionsCopyIsNotKeptAsSaved)
{
    CGisSelection* sel = map->GetSelection();
    ASSERT_EQ(sel->SelectId(layer, 3, 0), 1);
    CFeature* copy = sel->GetSelFeature(0);
    copy->points[0].x += 50;  // the move tool edits the copy in place and writes it back
    VectorFake()->failUpdate = true;
    // The driver refuses the write, so the copy is set back to what the source holds. The pointer
    // stays the same while x goes from 550 back to 500, and the selection's bounds go with it.
    EXPECT_FALSE(layer->UpdateFeature(copy, nullptr, nullptr, 1));
    EXPECT_EQ(sel->GetSelFeature(0), copy) << "the caller's pointer stays valid";
    EXPECT_EQ(copy->points[0].x, 500) << "the copy shows what the source holds";
    CGeoRect b;
    sel->GetSelBounds(&b);
    EXPECT_EQ(b[0], 500);

    // A refused write of the caller's own record leaves the selection alone.
    CFeature* p = NewPoint(map, 9, 9);
    p->id = 3;
    // failUpdate is still set, so this write is refused too, and the selection's copy keeps x 500.
    EXPECT_FALSE(layer->UpdateFeature(p, nullptr, nullptr, 1));
    EXPECT_EQ(sel->GetSelFeature(0)->points[0].x, 500);
    map->geoTools.FreeObject(p);
}

TEST_F(FeatureTest, DeletingTheSelectionsOwnCopy)
{
    CGisSelection* sel = map->GetSelection();
    CGisSelection* work = map->GetWorkSelection();
    ASSERT_EQ(sel->SelectId(layer, 1, 0), 1);
    // The third argument 1 adds id 2 next to id 1 instead of replacing it, which gives two copies.
    ASSERT_EQ(sel->SelectId(layer, 2, 1), 1);
    ASSERT_EQ(work->SelectId(layer, 2, 0), 1);
    // The record is the main selection's copy: it is freed on the way, the work selection's
    // copy of the same id goes too.
    EXPECT_TRUE(layer->DeleteFeature(sel->GetSelFeature(1)));
    EXPECT_EQ(sel->GetSelCount(), 1);
    EXPECT_EQ(sel->GetSelFeature(0)->id, 1);
    EXPECT_EQ(work->GetSelCount(), 0);
    EXPECT_EQ(layer->GetFeatureCount(), 2);
    CGeoRect b;
    sel->GetSelBounds(&b);
    // Only id 1 at (100, 200) is left selected, so both x edges of the bounds are 100.
    EXPECT_EQ(b[0], 100);
    EXPECT_EQ(b[2], 100);
}

TEST_F(FeatureTest, RefusedDeleteIsNotReportedAsSuccess)
{
    CGisSelection* sel = map->GetSelection();
    ASSERT_EQ(sel->SelectId(layer, 1, 0), 1);
    VectorFake()->failDelete = true;
    CFeature* p = NewPoint(map, 0, 0);
    p->id = 1;
    EXPECT_FALSE(layer->DeleteFeature(p));
    EXPECT_EQ(sel->GetSelCount(), 0);  // the copy leaves the selection whatever the driver said
    // The driver refused, so the layer still counts three records, and emptying the whole layer is
    // refused the same way.
    EXPECT_EQ(layer->GetFeatureCount(), 3);
    EXPECT_FALSE(layer->DeleteAllFeatures());
    EXPECT_EQ(layer->GetFeatureCount(), 3);
    map->geoTools.FreeObject(p);
}

TEST_F(FeatureTest, DeleteAllFeaturesEmptiesLayerSelectionAndExtent)
{
    ASSERT_EQ(map->GetSelection()->SelectId(layer, 1, 0), 1);
    ASSERT_EQ(map->GetWorkSelection()->SelectId(layer, 3, 0), 1);
    // Emptying clears both selections, whatever records they held, and leaves the extent null.
    ASSERT_TRUE(layer->DeleteAllFeatures());
    EXPECT_EQ(layer->GetFeatureCount(), 0);
    EXPECT_EQ(map->GetSelection()->GetSelCount(), 0);
    EXPECT_EQ(map->GetWorkSelection()->GetSelCount(), 0);
    CGeoRect e;
    layer->GetLayerExtent(&e);
    EXPECT_TRUE(e.IsNull());
    CFeature* p = NewPoint(map, 5, 6);
    // The first add after emptying sets the extent from this point alone, with nothing kept from
    // the old records.
    ASSERT_TRUE(layer->AddFeature(p, nullptr, nullptr));
    layer->GetLayerExtent(&e);
    EXPECT_EQ(e[0], 5);
    EXPECT_EQ(e[1], 6);
    map->geoTools.FreeObject(p);
}

TEST_F(FeatureTest, FieldsOfATemporaryLayer)
{
    ASSERT_EQ(Layers().AddTempLayer("T", -1, nullptr), 0);
    CGisLayerImpl* temp = Layer(0);
    // Empty and null names are refused before anything is created.
    EXPECT_FALSE(temp->CreateField("", 4, 10, 0));
    EXPECT_FALSE(temp->CreateField(nullptr, 4, 10, 0));
    ASSERT_TRUE(temp->CreateField("NIMI", 4, 50, 0));
    EXPECT_EQ(temp->GetFieldCount(), 1);
    EXPECT_STREQ(temp->GetFieldName(0), "NIMI");
    EXPECT_EQ(temp->GetFieldType(0), 4);
    // The first field of a layer that had none becomes its label expression.
    EXPECT_STREQ(temp->GetLabelExpression(), "NIMI");
    char name[256];
    int type = -1, width = -1, precision = -1;
    ASSERT_TRUE(temp->GetFieldInfo(0, name, &type, &width, &precision));
    EXPECT_STREQ(name, "NIMI");
    EXPECT_EQ(width, 50);
    // An index below zero, one equal to the count (1) and one far past it all give the failure
    // values: a null name, type -1 and false.
    for (int bad : {-1, 1, 100}) {
        EXPECT_EQ(temp->GetFieldName(bad), nullptr) << bad;
        EXPECT_EQ(temp->GetFieldType(bad), -1) << bad;
        EXPECT_FALSE(temp->GetFieldInfo(bad, name, nullptr, nullptr, nullptr)) << bad;
    }
    VectorFake()->failCreateField = true;
    // When the driver refuses a field, the layer's count stays at 1.
    EXPECT_FALSE(temp->CreateField("MUU", 0, 5, 0));
    EXPECT_EQ(temp->GetFieldCount(), 1);
}

TEST_F(FeatureTest, NewFieldListIsOneListRefilledEachTime)
{
    FieldList* list = layer->NewFieldList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetTypeAt(1), 2);
    // Values are set by name in any letter case and read back by index.
    list->SetValue("nimi", "uus");
    EXPECT_STREQ(list->GetValueAt(0), "uus");
    CFeature* p = NewPoint(map, 1, 2);
    ASSERT_TRUE(layer->AddFeature(p, list, nullptr));
    // After the add, the next call gives back the same list with its values cleared.
    EXPECT_EQ(layer->NewFieldList(), list);
    EXPECT_EQ(list->GetValueAt(0), nullptr);
    // What was written came from the list.
    CFeature* f = layer->GetFirstFeature();
    while (f && f->id != p->id)
        f = layer->GetNextFeature();
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->fields->GetValueAt(0), "uus");
    map->geoTools.FreeObject(p);

    ASSERT_EQ(Layers().AddRasterLayer(File("a.png").c_str(), "r", -1, nullptr), 0);
    // A raster layer has no fields, yet it gets an empty list rather than null.
    FieldList* none = Layer(0)->NewFieldList();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetItemCount(), 0);
}

TEST_F(FeatureTest, AttributesOfARecord)
{
    CFeature* p = NewPoint(map, 0, 0);
    p->id = 3;
    // The attributes of id 3 are read from the driver and kept on the record as its fields list.
    FieldList* list = layer->GetAttributes(p);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list, p->fields);
    EXPECT_STREQ(list->GetValue("ALA"), "3");
    EXPECT_EQ(layer->GetAttributes(p), list);  // read once
    EXPECT_EQ(VectorFake()->Count("ReadAttributes"), 1);
    EXPECT_EQ(layer->GetAttributes(nullptr), nullptr);
    CFeature* q = NewPoint(map, 0, 0);
    q->id = 99;
    // An id the layer does not hold, such as 99, gives null.
    EXPECT_EQ(layer->GetAttributes(q), nullptr);
    map->geoTools.FreeObject(q);
    map->geoTools.FreeObject(p);
}

TEST_F(FeatureTest, RasterAndClosedLayersAnswerFailureValues)
{
    ASSERT_EQ(Layers().AddRasterLayer(File("a.png").c_str(), "r", -1, nullptr), 0);
    CGisLayerImpl* raster = Layer(0);
    CFeature* p = NewPoint(map, 0, 0);
    // A raster layer answers every feature call with its failure value: 0, null, false, or -1 for
    // a field type.
    EXPECT_EQ(raster->GetFeatureCount(), 0);
    EXPECT_EQ(raster->GetFirstFeature(), nullptr);
    EXPECT_FALSE(raster->AddFeature(p, nullptr, nullptr));
    EXPECT_FALSE(raster->UpdateFeature(p, nullptr, nullptr, 0));
    EXPECT_FALSE(raster->DeleteFeature(p));
    EXPECT_FALSE(raster->DeleteAllFeatures());
    EXPECT_EQ(raster->ExportLayer("x.shp"), 0);
    EXPECT_EQ(raster->GetFieldCount(), 0);
    EXPECT_EQ(raster->GetFieldType(0), -1);
    EXPECT_EQ(raster->GetAttributes(p), nullptr);
    map->geoTools.FreeObject(p);
}

TEST_F(FeatureTest, ExportSetsTheViewFilterAgain)
{
    // A 10 by 10 window over 0..10, so the view filter set after the export is 0, 0, 10, 10.
    map->SetWindowSize(10, 10);
    map->SetViewExtent(0, 0, 10, 10);
    EXPECT_EQ(layer->ExportLayer("out.shp"), 1);
    // In the logged order the export comes first, then the spatial filter is set back to the
    // view's rectangle.
    EXPECT_EQ(VectorFake()->calls[VectorFake()->calls.size() - 2], "ExportLayer out.shp");
    EXPECT_EQ(VectorFake()->calls.back(),
              "SetSpatialFilterRect 0.000000 0.000000 10.000000 10.000000");
}

TEST_F(FeatureTest, DrawnFeaturesGoBackToTheDriverWhenTheLayerGoes)
{
    // A drawing keeps what it read; the layer frees it through its driver before the driver.
    VectorSource* source = layer->GetOpenDriver();
    ASSERT_NE(source, nullptr);
    // These records come straight from the driver, not as layer copies, so the driver must free
    // them, and the count of live records shows whether it did.
    for (CFeature* f = source->GetFirstFeature(1); f; f = source->GetNextFeature(1))
        layer->GetDrawnFeatures()->Add(f);
    EXPECT_EQ(VectorFake()->liveRecords, 3);
    layer->LockEdits();  // a locked layer keeps its cache until it goes
    layer->ClearFeatureCache();
    EXPECT_EQ(VectorFake()->liveRecords, 3);
    ASSERT_TRUE(Layers().RemoveLayer(0));
    EXPECT_EQ(VectorFake()->liveRecords, 0);
}

// The map's extent, and with it the zoom-out limit, is that of the layers holding data: an
// empty layer, a layer emptied of its features (the emptied track's made-up line from (0, 0) to
// (1, 1) among them) and a file layer whose header box is all zero widen nothing, and a layer of
// one point or of one line along an axis widens it by what it holds. What a removed layer held
// stays.
TEST_F(MapTest, TheMapsExtentAndZoomOutLimitAreThoseOfTheLayersHoldingData)
{
    // The file layer covers 1000..2000 by 5000..6000. A point at (3000, 5500) widens x to 3000,
    // and a line at x 2500 reaching down to y 4000 gives tall.
    const CGeoRect data(1000, 5000, 2000, 6000), point(1000, 5000, 3000, 6000),
        tall(1000, 4000, 2500, 6000);
    // What follows the new in-memory layer's feature.
    enum class Then {
        Kept,
        Emptied,
        DeletedOneByOne,
        // RemovedOtherEmptied removes the layer together with its feature, then fills and empties
        // a second temporary layer.
        EmptiedRemoved,
        RemovedOtherEmptied,
        EmptyFileAdded
    };
    struct Row {
        const char* what;
        std::vector<double> feature;  // x, y of a point or x1, y1, x2, y2 of a line; or none
        Then then;
        CGeoRect full;  // corner order
        double limit;   // the widest view
    } rows[] = {
        {"an empty layer", {}, Then::Kept, data, 2000},
        {"an empty file layer", {}, Then::EmptyFileAdded, data, 2000},
        {"an emptied layer", {0, 0, 1, 1}, Then::Emptied, data, 2000},
        {"a layer emptied one by one", {0, 0, 1, 1}, Then::DeletedOneByOne, data, 2000},
        {"an emptied layer removed", {0, 0, 1, 1}, Then::EmptiedRemoved, data, 2000},
        {"one point", {3000, 5500}, Then::Kept, point, 4000},
        // Taller than wide: twice the height in the window's shape.
        {"one line north", {2500, 4000, 2500, 5800}, Then::Kept, tall, 16e3 / 3},
        {"a removed layer's point", {3000, 5500}, Then::RemovedOtherEmptied, point, 4000},
    };
    // In a 400 by 300 window the widest view is twice the data's width: 2000 for the 1000-wide
    // data and 4000 for the point row. When the data are taller than wide, it is twice their
    // height in the window's shape instead: 2 × 2000 × 400 / 300 = 16000 / 3.
    map->SetWindowSize(400, 300);
    // Adds a point when given two numbers and a segment when given four, then frees the caller's
    // record, since the layer keeps its own copy.
    auto add = [this](CGisLayerImpl* layer, const std::vector<double>& xy) {
        CFeature* f = xy.size() == 2 ? map->geoTools.CreatePoint(xy[0], xy[1])
                                     : map->geoTools.CreateSegment(xy[0], xy[1], xy[2], xy[3]);
        EXPECT_TRUE(layer->AddFeature(f, nullptr, nullptr));
        map->geoTools.FreeObject(f);
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row starts with no layers and with the file extent set again, because the
        // empty-file row replaces it with an empty rectangle.
        Layers().RemoveAllLayers();
        VectorFake()->extent.Set(1000, 5000, 2000, 6000);
        ASSERT_EQ(Layers().AddLayer(nullptr, File("data.shp").c_str(), -1, nullptr), 0);
        // The in-memory layer goes first as Layer(0), above data.shp.
        ASSERT_EQ(Layers().AddTempLayer("T", -1, nullptr), 0);
        if (!r.feature.empty())
            add(Layer(0), r.feature);
        if (r.then == Then::Emptied || r.then == Then::EmptiedRemoved) {
            ASSERT_TRUE(Layer(0)->DeleteAllFeatures());
        }
        if (r.then == Then::DeletedOneByOne) {
            // The layer holds one feature, so deleting the first one empties it.
            ASSERT_TRUE(Layer(0)->DeleteFeature(Layer(0)->GetFirstFeature()));
        }
        if (r.then == Then::EmptiedRemoved || r.then == Then::RemovedOtherEmptied) {
            ASSERT_TRUE(Layers().RemoveLayer(0));
        }
        if (r.then == Then::RemovedOtherEmptied) {
            ASSERT_EQ(Layers().AddTempLayer("U", -1, nullptr), 0);
            // A second layer gets the made-up line and is emptied after the first was removed, so
            // the point counts only as what a removed layer held.
            add(Layer(0), {0, 0, 1, 1});
            ASSERT_TRUE(Layer(0)->DeleteAllFeatures());
        }
        if (r.then == Then::EmptyFileAdded) {
            VectorFake()->extent = CGeoRect();
            // The empty file's header box comes from the driver's extent, which is now an empty
            // rectangle.
            ASSERT_GE(Layers().AddLayer(nullptr, File("empty.shp").c_str(), -1, nullptr), 0);
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(map->fullExtent[i], r.full[i]) << i;
        // Zoomed far out about the data's middle, the view stops at the limit.
        map->SetView(1e7, 1500, 5500);
        EXPECT_DOUBLE_EQ(map->GetExtentWidth(), r.limit);
    }
}
