// The layer collection: names, positions, the first layer's view, moves and removals.
#include <cstring>
#include <string>
#include <vector>

#include "MapTestUtil.h"

namespace {

// Joins the layer names from index 0, the top, down to the last, separated by bare commas, so a
// whole order is compared as one string such as "roads,roads_2,roads_3"; an empty collection gives
// "".
std::string Names(CGisLayers& layers)
{
    std::string s;
    for (int i = 0; i < layers.GetLayerCount(); ++i)
        s += std::string(i ? "," : "") + layers.GetLayer(i)->GetLayerName();
    return s;
}

}  // namespace

// With a null name the layer is named after its file, so three adds of one path must number the
// later two; the temporary "ROADS" then shows that the clash check ignores letter case and that
// numbering goes on to the first free number, 4.
TEST_F(MapTest, AddingOneFileThriceGivesUniqueNames)
{
    std::string path = File("roads.shp");
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Layers().AddLayer(nullptr, path.c_str(), -1, nullptr), i);
    EXPECT_EQ(Names(Layers()), "roads,roads_2,roads_3");
    EXPECT_EQ(Layers().AddTempLayer("ROADS", 0, nullptr), 0);
    EXPECT_STREQ(Layers().GetLayer(0)->GetLayerName(), "ROADS_4");
}

// The unique names after removals, renames, names that already carry a number, letter case
// and adds that failed: always the first free "%s_%d" from 2, in the order the layers came.
TEST_F(MapTest, UniqueNamesAfterRemovalsRenamesAndFailedAdds)
{
    // One action of a case; which fields are read depends on op.
    struct Step {
        char op;  // 'a' add a file layer of that name, 'm' add a missing file of that name,
                  // 'r' remove the layer at index, 'n' rename the layer at index
        const char* name;
        // Read only by 'r' and 'n'; 'a' and 'm' always add at -1, so their 0 is unused.
        int index;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        const char* names;  // from the top, the bottom last
    };
    // Traced: in the first case "roads", "roads_2", "roads_3" are appended, removing index 1 frees
    // 2, and the next add takes it at the bottom. In the third, renaming "s" to "S_2" frees "s"
    // and takes 2 regardless of case, so the two adds give "s" and "s_3". In the fourth, "a_2" is
    // kept as given since it is free, and later clashes on "a_2" and "a_3" add a further "_2".
    const Case cases[] = {
        {"a freed number is given again",
         {{'a', "roads", 0}, {'a', "roads", 0}, {'a', "roads", 0}, {'r', "", 1}, {'a', "roads", 0}},
         "roads,roads_3,roads_2"},
        {"a layer renamed away frees its name",
         {{'a', "s", 0}, {'a', "s", 0}, {'a', "s", 0}, {'n', "other", 1}, {'a', "s", 0}},
         "s,other,s_3,s_2"},
        {"a layer renamed onto a number takes it",
         {{'a', "s", 0}, {'n', "S_2", 0}, {'a', "s", 0}, {'a', "s", 0}},
         "S_2,s,s_3"},
        {"names that carry a number already",
         {{'a', "a", 0}, {'a', "a_2", 0}, {'a', "a", 0}, {'a', "a_2", 0}, {'a', "a_3", 0}},
         "a,a_2,a_3,a_2_2,a_3_2"},
        {"letter case",
         {{'a', "Roads", 0}, {'a', "ROADS", 0}, {'a', "roads", 0}},
         "Roads,ROADS_2,roads_3"},
        {"a failed add takes no number",
         {{'a', "x", 0}, {'m', "x", 0}, {'a', "x", 0}, {'m', "x", 0}, {'a', "x", 0}},
         "x,x_2,x_3"},
        {"after removing every layer",
         {{'a', "x", 0}, {'a', "x", 0}, {'r', "", 0}, {'r', "", 0}, {'a', "x", 0}, {'a', "x", 0}},
         "x,x_2"},
    };
    // Every add opens this one file; the layer name comes from Step.name, not from this path.
    const std::string file = File("layer.shp");
    // Never created, so each 'm' step must fail with -1 and, per its case, take no number.
    const std::string missing = (dir / "missing.shp").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptying the collection between cases keeps numbers from leaking across them; the last
        // case shows that removing every layer frees "x" and "x_2" again.
        Layers().RemoveAllLayers();
        for (const Step& s : c.steps) {
            // Adds only check for a non-negative index, since appending makes its value follow
            // from the count; renames change the name in place without moving the layer.
            if (s.op == 'a')
                ASSERT_GE(Layers().AddLayer(s.name, file.c_str(), -1, nullptr), 0);
            else if (s.op == 'm')
                ASSERT_EQ(Layers().AddLayer(s.name, missing.c_str(), -1, nullptr), -1);
            else if (s.op == 'r')
                ASSERT_TRUE(Layers().RemoveLayer(s.index));
            else
                Layers().GetLayer(s.index)->SetLayerName(s.name);
        }
        // Names read top to bottom, so each appended layer shows at the right end.
        EXPECT_EQ(Names(Layers()), c.names);
    }
}

// The last argument 1 to InsertLayer defers opening, as the view test below shows, so these files
// need only exist at their paths.
TEST_F(MapTest, NameFromThePath)
{
    std::filesystem::create_directories(dir / "data");
    File("data/stands.2015.tab");
    File("data/parcels");
    struct Case {
        std::string path;
        const char* name;
    };
    // Backslash paths are split like slash paths; only the last extension is dropped, so
    // "stands.2015.tab" becomes "stands.2015", and a name without one is kept. The third path
    // names the same file as the second, and since nothing is removed between cases its name
    // clashes and becomes "parcels_2".
    const Case cases[] = {
        {(dir / "data").string() + "\\stands.2015.tab", "stands.2015"},
        {(dir / "data").string() + "\\parcels", "parcels"},
        {(dir / "data" / "parcels").string(), "parcels_2"},
    };
    for (const Case& c : cases) {
        int index = Layers().InsertLayer(nullptr, c.path.c_str(), -1, nullptr, 1);
        ASSERT_GE(index, 0) << c.path;
        EXPECT_STREQ(Layers().GetLayer(index)->GetLayerName(), c.name);
    }
    // A bare file name in the current folder.
    std::filesystem::path cwd = std::filesystem::current_path();
    // The bare name "roads.shp" is found through the current folder, which is switched here and
    // set back before any assertion, so a failing ASSERT cannot leave the process in "data".
    std::filesystem::current_path(dir / "data");
    File("data/roads.shp");
    // The fourth argument is the layer's user text, read back unchanged below.
    int index = Layers().InsertLayer(nullptr, "roads.shp", -1, "user", 1);
    std::filesystem::current_path(cwd);
    ASSERT_GE(index, 0);
    EXPECT_STREQ(Layers().GetLayer(index)->GetLayerName(), "roads");
    EXPECT_STREQ(Layers().GetLayer(index)->GetUserText(), "user");
}

// AddTempLayer at -1 puts each layer on top, so the newest is index 0 and its name is read there.
TEST_F(MapTest, UniqueNamesOfLongNamesEndAndFit)
{
    std::string longName(300, 'n');
    std::string last;
    for (int i = 0; i < 12; ++i) {
        // The same 300-character name each time, so every add after the first clashes and needs a
        // number.
        ASSERT_EQ(Layers().AddTempLayer(longName.c_str(), -1, nullptr), 0);
        std::string got = Layers().GetLayer(0)->GetLayerName();
        if (i > 0) {
            // Only numbered names are checked: each must fit in 255 bytes and differ from the one
            // before.
            EXPECT_LE(got.size(), 255u);
            EXPECT_NE(got, last);
        }
        last = got;
    }
    // The twelfth layer carries "_12", so a number keeps all its digits when the base is cut.
    EXPECT_EQ(last.substr(last.size() - 3), "_12");
    // Pairwise over all twelve layers: cutting the base must not make two numbered names equal.
    for (int i = 0; i < Layers().GetLayerCount(); ++i)
        for (int j = i + 1; j < Layers().GetLayerCount(); ++j)
            EXPECT_STRNE(Layers().GetLayer(i)->GetLayerName(),
                         Layers().GetLayer(j)->GetLayerName());

    // A cut never splits a UTF-8 character.
    std::string wide;
    // 200 two-byte characters make a 400-byte name, so its numbered copy has to be cut.
    for (int i = 0; i < 200; ++i)
        wide += "\xC3\xB5";  // õ
    ASSERT_EQ(Layers().AddTempLayer(wide.c_str(), -1, nullptr), 0);
    // The second add clashes with the first and gets the number.
    ASSERT_EQ(Layers().AddTempLayer(wide.c_str(), -1, nullptr), 0);
    std::string cut = Layers().GetLayer(0)->GetLayerName();
    EXPECT_EQ(cut.substr(cut.size() - 2), "_2");
    // With every character two bytes, the part before "_2" must have an even length; an odd one
    // would mean half a character was kept.
    EXPECT_EQ((cut.size() - 2) % 2, 0u);
}

// File layers at -1 append and past the end land at the bottom; temporary, vector-source and
// raster layers at -1 go to the top. Traced: c at 0 pushes a down, d lands after b, then temp, vec
// and ras are each put above the rest, and last goes under d.
TEST_F(MapTest, PositionsOfTheAddingOperations)
{
    std::string a = File("a.shp"), b = File("b.shp"), t = File("t.tif");
    EXPECT_EQ(Layers().AddLayer(nullptr, a.c_str(), -1, nullptr), 0);
    EXPECT_EQ(Layers().AddLayer(nullptr, b.c_str(), -1, nullptr), 1);  // appended at the bottom
    EXPECT_EQ(Layers().AddLayer("c", a.c_str(), 0, nullptr), 0);       // inserted at the top
    // 99 is past the three layers, so d becomes index 3, the bottom.
    EXPECT_EQ(Layers().AddLayer("d", a.c_str(), 99, nullptr), 3);
    EXPECT_EQ(Layers().AddTempLayer("temp", -1, nullptr), 0);  // negative: the top
    EXPECT_EQ(Layers().AddVectorLayer(b.c_str(), "vec", -1, nullptr), 0);
    EXPECT_EQ(Layers().AddRasterLayer(t.c_str(), "ras", -1, nullptr), 0);
    // After seven layers, 99 again means the bottom, index 7.
    EXPECT_EQ(Layers().AddTempLayer("last", 99, nullptr), 7);
    EXPECT_EQ(Names(Layers()), "ras,vec,temp,c,a,b,d,last");
}

TEST_F(MapTest, OnlyTheFirstOpenedFileLayerSetsTheView)
{
    map->SetWindowSize(100, 100);
    std::string a = File("a.shp"), b = File("b.shp");

    // Temporary, vector-source and raster layers never set the view.
    VectorFake()->extent.Set(0, 0, 50, 50);
    ASSERT_EQ(Layers().AddVectorLayer(a.c_str(), "v", -1, nullptr), 0);
    // 1.0 is a new map's view width (0 to 1), so the 50-unit extent of the vector-source layer was
    // not applied.
    EXPECT_NEAR(map->GetExtentWidth(), 1.0, 1e-12);
    ASSERT_EQ(Layers().RemoveLayer(0), true);

    // A deferred first layer neither.
    ASSERT_EQ(Layers().InsertLayer(nullptr, a.c_str(), -1, nullptr, 1), 0);
    EXPECT_NEAR(map->GetExtentWidth(), 1.0, 1e-12);
    // The count still includes the earlier vector-source add, so the deferred insert opened
    // nothing.
    EXPECT_EQ(VectorFake()->Count("Open"), 1);  // only the vector-source layer opened
    Layers().RemoveAllLayers();

    // With the collection emptied, this is again the first file layer opened, and it sets the
    // view.
    VectorFake()->extent.Set(1000, 2000, 1100, 2100);
    ASSERT_EQ(Layers().AddLayer(nullptr, a.c_str(), -1, nullptr), 0);
    CGeoRect v;
    map->GetViewExtent(&v);
    // The view reads back as left, top, right, bottom with top the larger y: the extent 1000, 2000
    // to 1100, 2100 gives 1000, 2100, 1100, 2000.
    EXPECT_NEAR(v[0], 1000, 1e-9);
    EXPECT_NEAR(v[1], 2100, 1e-9);
    EXPECT_NEAR(v[2], 1100, 1e-9);
    EXPECT_NEAR(v[3], 2000, 1e-9);
    VectorFake()->extent.Set(5000, 5000, 6000, 6000);
    ASSERT_EQ(Layers().AddLayer(nullptr, b.c_str(), -1, nullptr), 1);
    map->GetViewExtent(&v);
    // The second layer's extent at 5000 leaves the view's left at 1000.
    EXPECT_NEAR(v[0], 1000, 1e-9);
    // Both widened the full extent.
    EXPECT_EQ(map->fullExtent[0], 1000);
    EXPECT_EQ(map->fullExtent[3], 6000);
}

// Adds that fail return -1 and leave no layer and no live driver behind.
TEST_F(MapTest, AddingFailsCleanly)
{
    std::string shp = File("a.shp");
    // A missing file and a ".txt" file are both refused before any vector driver is created.
    EXPECT_EQ(Layers().AddLayer(nullptr, (dir / "missing.shp").string().c_str(), -1, nullptr), -1);
    EXPECT_EQ(Layers().AddLayer(nullptr, File("notes.txt").c_str(), -1, nullptr), -1);
    EXPECT_EQ(VectorFake()->Count("CreateOrmidal"), 0);

    // A driver whose open failed is freed with the layer.
    VectorFake()->failOpen = true;
    // With failOpen each add makes a driver whose open fails; both are freed with their layers.
    EXPECT_EQ(Layers().AddLayer(nullptr, shp.c_str(), -1, nullptr), -1);
    EXPECT_EQ(Layers().AddVectorLayer(shp.c_str(), "v", -1, nullptr), -1);
    RasterFake()->failOpen = true;
    EXPECT_EQ(Layers().AddRasterLayer(File("x.png").c_str(), "r", -1, nullptr), -1);
    // Every driver made by the three failed adds is gone: two vector frees and one raster free.
    EXPECT_EQ(VectorFake()->liveDrivers, 0);
    EXPECT_EQ(RasterFake()->liveDrivers, 0);
    EXPECT_EQ(VectorFake()->Count("FreeOrmidal"), 2);
    EXPECT_EQ(RasterFake()->Count("FreeQuintrel"), 1);

    // A temporary layer fails when its memory layer can't be made and again when its driver can't
    // be created; neither leaves a layer or driver.
    VectorFake()->failCreateMemoryLayer = true;
    EXPECT_EQ(Layers().AddTempLayer("t", -1, nullptr), -1);
    VectorFake()->failCreate = true;
    VectorFake()->failCreateMemoryLayer = false;
    EXPECT_EQ(Layers().AddTempLayer("t", -1, nullptr), -1);
    EXPECT_EQ(Layers().GetLayerCount(), 0);
    EXPECT_EQ(VectorFake()->liveDrivers, 0);
}

// MoveLayer takes the layer out at from and puts it in at to; a from or to outside 0..2 leaves the
// order alone, as does from equal to to.
TEST_F(MapTest, MoveTable)
{
    struct Case {
        int from, to;
        const char* result;
    };
    // Traced: 0 to 2 lifts A out and places it last, giving B,C,A; 1 to 2 and 2 to 1 both swap the
    // neighbours B and C.
    const Case cases[] = {
        {0, 2, "B,C,A"}, {2, 0, "C,A,B"}, {0, 3, "A,B,C"}, {-1, 0, "A,B,C"},
        {1, 1, "A,B,C"}, {1, 2, "A,C,B"}, {2, 1, "A,C,B"},
    };
    for (const Case& c : cases) {
        Layers().RemoveAllLayers();
        // Each add at 0 pushes the earlier ones down, so adding C, B, A yields A,B,C.
        for (const char* n : {"C", "B", "A"})
            ASSERT_EQ(Layers().AddTempLayer(n, 0, nullptr), 0);
        ASSERT_EQ(Names(Layers()), "A,B,C");
        Layers().MoveLayer(c.from, c.to);
        EXPECT_EQ(Names(Layers()), c.result) << c.from << "->" << c.to;
    }
}

// Name lookups ignore letter case and accept null; index lookups return null or false outside
// 0..count-1.
TEST_F(MapTest, SearchesIgnoreCaseAndRangesAreChecked)
{
    ASSERT_EQ(Layers().AddTempLayer("User-Draw", -1, nullptr), 0);
    ASSERT_EQ(Layers().AddTempLayer("GPS-Track", -1, nullptr), 0);
    // GPS-Track went on top afterwards, pushing User-Draw to index 1.
    EXPECT_EQ(Layers().IndexOfLayerName("user-draw"), 1);
    EXPECT_EQ(Layers().IndexOfLayerName("nothing"), -1);
    EXPECT_EQ(Layers().IndexOfLayerName(nullptr), -1);
    EXPECT_EQ(Layers().GetLayerByName("gps-track"), Layers().GetLayer(0));
    EXPECT_EQ(Layers().GetLayerByName("x"), nullptr);
    EXPECT_TRUE(map->HasLayer("USER-DRAW"));
    EXPECT_FALSE(map->HasLayer("Work-Area"));
    EXPECT_EQ(Layers().IndexOfLayer(Layers().GetLayer(1)), 1);
    EXPECT_EQ(Layers().IndexOfLayer(nullptr), -1);
    // -1, the count itself and a far index all give null.
    for (int bad : {-1, 2, 1000})
        EXPECT_EQ(Layers().GetLayer(bad), nullptr);
    EXPECT_FALSE(Layers().RemoveLayer(-1));
    EXPECT_FALSE(Layers().RemoveLayer(2));
    EXPECT_FALSE(Layers().RemoveLayerByName("nothing"));
    // Removal by name matches regardless of case, like the lookups.
    EXPECT_TRUE(Layers().RemoveLayerByName("USER-DRAW"));
    EXPECT_EQ(Names(Layers()), "GPS-Track");
}

// The map has two selections, and removing a layer empties whichever of them refers to it.
TEST_F(MapTest, RemovingALayerDropsItFromBothSelections)
{
    VectorFake()->seed = {Point(1, 10, 10), Point(2, 20, 20)};
    std::string a = File("a.shp"), b = File("b.shp");
    ASSERT_EQ(Layers().AddLayer(nullptr, a.c_str(), -1, nullptr), 0);
    ASSERT_EQ(Layers().AddLayer(nullptr, b.c_str(), -1, nullptr), 1);
    CGisSelection* sel = map->GetSelection();
    CGisSelection* work = map->GetWorkSelection();
    // Both selections pick in layer 0, ids 1 and 2 from the seeded points.
    ASSERT_EQ(sel->SelectId(Layer(0), 1, 0), 1);
    ASSERT_EQ(work->SelectId(Layer(0), 2, 0), 1);

    // Layer 0 keeps its index when layer 1 is removed, so both selections still refer to it.
    ASSERT_TRUE(Layers().RemoveLayer(1));  // another layer: both stay
    EXPECT_EQ(sel->GetSelCount(), 1);
    EXPECT_EQ(work->GetSelCount(), 1);

    // Now the selections' own layer goes, so both are emptied and keep no layer or name.
    ASSERT_TRUE(Layers().RemoveLayer(0));
    EXPECT_EQ(sel->GetSelCount(), 0);
    EXPECT_EQ(sel->GetSelLayer(), nullptr);
    EXPECT_EQ(work->GetSelCount(), 0);
    EXPECT_EQ(work->GetSelLayer(), nullptr);
    EXPECT_EQ(work->GetSelLayerName(), nullptr);
    // fullExtent keeps what the removed layers had.
}

// RemoveAllLayers nulls fullExtent, drops the work selection's layer and frees every driver.
TEST_F(MapTest, RemoveAllLayersEmptiesTheFullExtent)
{
    VectorFake()->extent.Set(0, 0, 100, 100);
    VectorFake()->seed = {Point(1, 10, 10)};
    map->SetWindowSize(100, 100);
    ASSERT_EQ(Layers().AddLayer(nullptr, File("a.shp").c_str(), -1, nullptr), 0);
    ASSERT_EQ(map->GetWorkSelection()->SelectId(Layer(0), 1, 0), 1);
    EXPECT_FALSE(map->fullExtent.IsNull());
    Layers().RemoveAllLayers();
    EXPECT_EQ(Layers().GetLayerCount(), 0);
    EXPECT_TRUE(map->fullExtent.IsNull());
    EXPECT_EQ(map->GetWorkSelection()->GetSelLayer(), nullptr);
    EXPECT_EQ(VectorFake()->liveDrivers, 0);
    CGeoRect before;
    map->GetViewExtent(&before);
    // With a null full extent ZoomToAll leaves the view's left and right as they were.
    map->ZoomToAll();
    CGeoRect after;
    map->GetViewExtent(&after);
    EXPECT_EQ(before[0], after[0]);
    EXPECT_EQ(before[2], after[2]);
}

// Only one layer is editable at a time: making one editable clears the flag on the other,
// SetEditLayer moves it, and null clears it.
TEST_F(MapTest, EditLayerIsTheFirstEditable)
{
    ASSERT_EQ(Layers().AddTempLayer("A", -1, nullptr), 0);
    ASSERT_EQ(Layers().AddTempLayer("B", 99, nullptr), 1);
    EXPECT_EQ(map->GetEditLayer(), nullptr);
    Layers().GetLayer(1)->SetEditable(1);
    EXPECT_EQ(map->GetEditLayer(), Layers().GetLayer(1));
    Layers().GetLayer(0)->SetEditable(1);  // one editable layer per map
    EXPECT_EQ(map->GetEditLayer(), Layers().GetLayer(0));
    EXPECT_EQ(Layers().GetLayer(1)->IsEditable(), 0);
    map->SetEditLayer(Layers().GetLayer(1));
    EXPECT_EQ(Layers().GetLayer(0)->IsEditable(), 0);
    EXPECT_EQ(Layers().GetLayer(1)->IsEditable(), 1);
    map->SetEditLayer(nullptr);
    EXPECT_EQ(map->GetEditLayer(), nullptr);
}
