// The map object: defaults, title, styles, debug, placeholders, the map lock and the owner
// notification of mode changes.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "MapMessages.h"
#include "MapTestUtil.h"
#include "Units.h"
#include "platform/messages.h"

using namespace std::chrono_literals;

// A new map's version, colours, mode, projection, view, switches, units and empty collections,
// read straight after creation.
TEST_F(MapTest, NewMapHasItsDefaults)
{
    EXPECT_EQ(map->GetVersion(), 26);
    EXPECT_EQ(map->GetBackColor(), 0xFFFFFFu);
    EXPECT_EQ(map->GetMode(), 1003);
    EXPECT_STREQ(map->GetProjection(), "EPSG:3301");
    CGeoRect v;
    // The default view is left 0, top 1, right 1, bottom 0, so its width is 1.
    map->GetViewExtent(&v);
    EXPECT_EQ(v[0], 0.0);
    EXPECT_EQ(v[1], 1.0);
    EXPECT_EQ(v[2], 1.0);
    EXPECT_EQ(v[3], 0.0);
    EXPECT_EQ(map->GetWindowWidth(), 0);
    EXPECT_EQ(map->GetWindowHeight(), 0);
    EXPECT_TRUE(map->fullExtent.IsNull());
    EXPECT_EQ(map->reloadAll, 1);
    EXPECT_EQ(map->drawingEnabled, 1);
    EXPECT_EQ(map->scaleBarShown, 1);
    EXPECT_EQ(map->IsTitleShown(), 0);
    EXPECT_EQ(map->titleStyle.placement, 2);
    EXPECT_EQ(map->IsSnapBufferOn(), 0);
    EXPECT_EQ(map->GetAreaUnit(), UNIT_SQ_METRE);
    EXPECT_EQ(map->GetDistanceUnit(), UNIT_METRE);
    EXPECT_EQ(map->GetLayers()->GetLayerCount(), 0);
    EXPECT_EQ(map->GetSelection()->GetSelCount(), 0);
    // The selection and the work selection are separate objects from the start.
    EXPECT_NE(map->GetSelection(), map->GetWorkSelection());
    // The geometry tools handed out are the map's own geoTools member.
    EXPECT_EQ(map->GetGeometryTools(), static_cast<CGeoTools*>(&map->geoTools));
    EXPECT_EQ(map->GetSketch(), nullptr);
    EXPECT_EQ(map->GetEditLayer(), nullptr);
}

TEST_F(MapTest, DefaultStyleAndMarkBrushes)
{
    const CLayerStyle* s = map->GetDefaultStyle();
    EXPECT_EQ(s->symbol.kind, 0);
    EXPECT_EQ(s->symbol.code, 36);
    EXPECT_STREQ(s->symbol.name, "Brenvolt Map");
    EXPECT_EQ(s->symbol.colour, 0u);
    EXPECT_EQ(s->symbol.halo, 0);
    EXPECT_EQ(s->symbol.haloColour, 0xFFFFFFu);
    EXPECT_EQ(s->symbol.size, 8);
    // The line pen and the area outline pen start with the same colour, width and style.
    EXPECT_EQ(s->line.colour, 0x010101u);
    EXPECT_EQ(s->line.width, 1);
    EXPECT_EQ(s->line.style, 2);
    EXPECT_EQ(s->line.dashText, nullptr);
    EXPECT_EQ(s->area.mode, 0);
    EXPECT_EQ(s->area.backColour, 0x7F7F7Fu);
    EXPECT_EQ(s->area.fillColour, 0xFFFFFFu);
    EXPECT_EQ(s->area.hatch, 2);
    EXPECT_EQ(s->area.outline, 1);
    EXPECT_EQ(s->area.outlinePen.colour, 0x010101u);
    EXPECT_EQ(s->area.outlinePen.width, 1);
    EXPECT_EQ(s->area.outlinePen.style, 2);
    EXPECT_STREQ(s->text.face, "Arial");
    EXPECT_EQ(s->text.size, 10);
    EXPECT_EQ(s->text.halo, 1);
    EXPECT_EQ(s->text.haloColour, 0xFFFFFFu);
    EXPECT_EQ(s->text.colour, 0u);
    EXPECT_EQ(s->text.placement, 0);
    EXPECT_EQ(s->image.colourKey, 0);
    EXPECT_EQ(s->image.keyColour, 0xFFFFFFu);

    // One row per brush the map owns; hatch 2 and mode 0 are common to all and checked in the
    // loop.
    struct Row {
        const CBrushStyle* brush;
        uint32_t fill;
        int transparency, outline;
        uint32_t penColour;
        int penWidth, penStyle;
    };
    const Row rows[] = {
        {&map->backgroundBrush, 0xFFFFFF, 0, 0, 0, 0, 0},
        {&map->vertexMarkBrush, 0x000000, 50, 1, 0xFFFFFF, 1, 2},
        {&map->cornerMarkBrush, 0x286928, 20, 1, 0x64FF64, 1, 2},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.brush->fillColour, r.fill);
        EXPECT_EQ(r.brush->transparency, r.transparency);
        EXPECT_EQ(r.brush->hatch, 2);
        EXPECT_EQ(r.brush->outline, r.outline);
        EXPECT_EQ(r.brush->outlinePen.colour, r.penColour);
        EXPECT_EQ(r.brush->outlinePen.width, r.penWidth);
        EXPECT_EQ(r.brush->outlinePen.style, r.penStyle);
        EXPECT_EQ(r.brush->mode, 0);
    }
}

// SetTitle treats null and empty text alike as removing the title; a given style replaces
// titleStyle even when the text is null, and a null style keeps it.
TEST_F(MapTest, TitleTextAndStyle)
{
    CTextStyle style{};
    style.size = 14;
    style.placement = 7;
    map->SetTitle("Kaart", &style);
    EXPECT_STREQ(map->titleText, "Kaart");
    EXPECT_EQ(map->titleStyle.placement, 7);

    map->SetTitle("", nullptr);  // empty text removes the title, the style stays
    EXPECT_EQ(map->titleText, nullptr);
    EXPECT_EQ(map->titleStyle.size, 14);

    map->SetTitle("Uus", nullptr);
    CTextStyle other{};
    other.placement = 3;
    map->SetTitle(nullptr, &other);  // null text removes it and sets the style
    EXPECT_EQ(map->titleText, nullptr);
    EXPECT_EQ(map->titleStyle.placement, 3);

    // ShowTitle stores its argument as given, so IsTitleShown returns 5, not just 0 or 1.
    map->ShowTitle(5);
    EXPECT_EQ(map->IsTitleShown(), 5);
}

TEST_F(MapTest, BackColourAndSwitchesAreStored)
{
    map->SetBackColor(0x123456);
    EXPECT_EQ(map->GetBackColor(), 0x123456u);
    map->EnableDrawing(0);
    EXPECT_EQ(map->drawingEnabled, 0);
    map->ShowScaleBar(0);
    EXPECT_EQ(map->scaleBarShown, 0);
    // CancelDraw only sets a flag, read back here.
    map->CancelDraw();
    EXPECT_EQ(map->drawCancelled, 1);
    map->SetAreaUnit(UNIT_HECTARE);
    map->SetDistanceUnit(UNIT_KILOMETRE);
    EXPECT_EQ(map->GetAreaUnit(), UNIT_HECTARE);
    EXPECT_EQ(map->GetDistanceUnit(), UNIT_KILOMETRE);
    map->SetDistanceUnit(999);  // not validated
    EXPECT_EQ(map->GetDistanceUnit(), 999);
}

// SetDefaultStyle copies the style into the map; layers made before keep their style and only
// later ones take the new line and label settings.
TEST_F(MapTest, DefaultStyleReachesOnlyLaterLayers)
{
    ASSERT_EQ(Layers().AddTempLayer("A", -1, nullptr), 0);
    // A copy of the current default, so only the two changed fields differ.
    CLayerStyle s = *map->GetDefaultStyle();
    s.line.colour = 0x00FF00;
    s.text.size = 22;
    map->SetDefaultStyle(&s);
    map->SetDefaultStyle(nullptr);  // ignored
    EXPECT_EQ(map->GetDefaultStyle()->line.colour, 0x00FF00u);
    ASSERT_EQ(Layers().AddTempLayer("B", -1, nullptr), 0);
    // A was made before the change and keeps the old line colour.
    EXPECT_EQ(Layers().GetLayerByName("A")->GetStyle()->line.colour, 0x010101u);
    EXPECT_EQ(Layers().GetLayerByName("B")->GetStyle()->line.colour, 0x00FF00u);
    EXPECT_EQ(Layers().GetLayerByName("B")->GetLabelStyle()->size, 22);
}

// Selecting first derives the selection style from the layer's own; a style set with
// SetSelectionStyle then survives the selection moving to another layer.
TEST_F(MapTest, SelectionStyleStaysWhenTheSelectionChangesLayer)
{
    VectorFake()->seed = {Point(1, 10, 10)};
    std::string a = File("a.shp"), b = File("b.shp");
    ASSERT_GE(Layers().AddLayer(nullptr, a.c_str(), -1, nullptr), 0);
    ASSERT_GE(Layers().AddLayer(nullptr, b.c_str(), -1, nullptr), 0);
    CGisSelection* sel = map->GetSelection();
    ASSERT_EQ(sel->SelectId(Layers().GetLayer(0), 1, 0), 1);
    // Automatic highlighting made the style from the layer's.
    EXPECT_EQ(map->GetSelectionStyle()->area.hatch, 8);

    CLayerStyle mine{};
    mine.line.colour = 0xABCDEF;
    mine.area.hatch = 5;
    map->SetSelectionStyle(&mine);
    map->SetSelectionStyle(nullptr);  // ignored
    // Selecting in layer 1 keeps the set style instead of deriving a new one.
    ASSERT_EQ(sel->SelectId(Layers().GetLayer(1), 1, 0), 1);
    EXPECT_EQ(map->GetSelectionStyle()->line.colour, 0xABCDEFu);
    EXPECT_EQ(map->GetSelectionStyle()->area.hatch, 5);
}

// EnableDebug writes the flag to the global logger, to existing layers and to the collection; a
// layer added while it is on passes it to its driver.
TEST_F(MapTest, DebugFlagReachesLaterLayersAndTheirDrivers)
{
    map->EnableDebug(1);
    EXPECT_EQ(g_logger.debug, 1);
    std::string path = File("roads.shp");
    ASSERT_EQ(Layers().AddLayer(nullptr, path.c_str(), -1, nullptr), 0);
    EXPECT_EQ(Layer(0)->debug, 1);
    // The driver got the flag once, when its layer was added.
    EXPECT_EQ(VectorFake()->Count("SetDebugLog 1"), 1);
    map->EnableDebug(0);
    EXPECT_EQ(Layer(0)->debug, 0);
    EXPECT_EQ(Layers().debug, 0);
    EXPECT_EQ(g_logger.debug, 0);
}

// Scale, export, print, style editing, previews and raster pixel reads return 0, false or null and
// write nothing.
TEST_F(MapTest, PlaceholdersAnswerZeroAndChangeNothing)
{
    map->SetScale(5000);
    EXPECT_EQ(map->GetScale(), 0);
    EXPECT_EQ(map->ExportMap("x.png", 10, 10, 96, 96, 0), 0);
    EXPECT_EQ(map->PrintMap(nullptr, 0, 0, 10, 10, 0), 0);
    CSymbolStyle sym{};
    CPenStyle pen{};
    CBrushStyle brush{};
    CTextStyle text{};
    CImageStyle image{};
    EXPECT_FALSE(map->EditSymbolStyle(&sym));
    EXPECT_FALSE(map->EditLineStyle(&pen));
    EXPECT_FALSE(map->EditAreaStyle(&brush));
    EXPECT_FALSE(map->EditTextStyle(&text));
    EXPECT_FALSE(map->EditRasterStyle(&image, "a.tif"));
    // Sentinel values that DrawRasterPreview must leave untouched.
    int out[4] = {7, 7, 7, 7};
    map->DrawSymbolPreview(&sym, nullptr, 0, 0, 1, 1);
    map->DrawLinePreview(&pen, nullptr, 0, 0, 1, 1);
    map->DrawAreaPreview(&brush, nullptr, 0, 0, 1, 1);
    map->DrawTextPreview(&text, nullptr, 0, 0, 1, 1, "t");
    map->DrawRasterPreview(&image, nullptr, 0, 0, 1, 1, 0, 0, "a.tif", 100, out);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(map->GetRasterPixel(1, 1), 0u);
    EXPECT_EQ(map->GetHwnd(), nullptr);
    EXPECT_EQ(sym.code, 0);
}

// SetOwnerWnd stores the window in the global logger, and creating another map resets it to null.
TEST_F(MapTest, OwnerWindowGivenBeforeCreateIsLost)
{
    HWND owner = reinterpret_cast<HWND>(0x1234);
    SetOwnerWnd(owner);
    EXPECT_EQ(g_logger.GetOwnerWnd(), owner);
    GisMap* other = CreateGisMap(0);
    // Set back after each CreateGisMap, as in the lock test below, so later adds keep using the
    // fake folder.
    g_moduleFolder = LUMBRA_FAKE_DIR;
    EXPECT_EQ(g_logger.GetOwnerWnd(), nullptr);
    FreeGisMap(other);
    FreeGisMap(nullptr);  // ignored
}

// A window given to SetOwnerWnd reaches a driver library that is already loaded.
TEST_F(MapTest, OwnerWindowReachesDriverLibraries)
{
    ASSERT_EQ(Layers().AddTempLayer("T", -1, nullptr), 0);  // loads the vector library
    HWND owner = reinterpret_cast<HWND>(0x4321);
    SetOwnerWnd(owner);
    EXPECT_EQ(VectorFake()->owner, owner);
    // Reset so the global owner does not reach later tests.
    SetOwnerWnd(nullptr);
}

// ---- The map lock ----

TEST_F(MapTest, LockIsRecursiveAndHeldAgainstOtherThreads)
{
    // Lock returns 0 when taken; Unlock returns nonzero when it released one hold and 0 when the
    // caller held none.
    ASSERT_EQ(map->Lock(), 0);
    ASSERT_EQ(map->Lock(), 0);  // the holder takes it again at once

    // step shows how far the other thread got; otherUnlock keeps its first Unlock result for this
    // thread to check.
    std::atomic<int> step{0};
    std::atomic<int> otherUnlock{-1};
    // An Unlock it does not hold, then a Lock that must block until both holds of this thread are
    // released.
    std::thread other([&] {
        otherUnlock = map->Unlock();  // not the holder: fails
        step = 1;
        EXPECT_EQ(map->Lock(), 0);  // waits for the last Unlock of the holder
        step = 2;
        EXPECT_NE(map->Unlock(), 0);
    });
    // Polled so the other thread has tried its Unlock before this one releases anything.
    while (step.load() < 1)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(otherUnlock.load(), 0);
    EXPECT_NE(map->Unlock(), 0);
    // Time for the other thread to get the lock if one Unlock had freed it.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(step.load(), 1) << "one Unlock of two must not free the lock";
    // The second release frees the lock, so the other thread's Lock returns and it reaches step 2.
    EXPECT_NE(map->Unlock(), 0);
    other.join();
    EXPECT_EQ(step.load(), 2);
    EXPECT_EQ(map->Unlock(), 0);  // nobody holds it now
}

// The lock is one for all maps: a thread that ends while holding it through the second map leaves
// it to this one, whose Lock then returns 0x80 instead of 0.
TEST_F(MapTest, LockIsSharedByEveryMapAndAbandonedLockIsObtained)
{
    GisMap* second = CreateGisMap(0);
    g_moduleFolder = LUMBRA_FAKE_DIR;
    std::thread holder([&] { EXPECT_EQ(second->Lock(), 0); });  // ends while holding it
    holder.join();
    EXPECT_EQ(map->Lock(), 0x80);  // one lock for all maps; its holder is gone
    // The lock is now held by this thread, so releasing it through the other map succeeds.
    EXPECT_NE(second->Unlock(), 0);
    FreeGisMap(second);
}

// ---- Owner notification of mode changes ----

namespace {

// Collects each mode-change wParam with the thread the window procedure ran on.
struct ModeRecorder {
    std::vector<std::pair<WPARAM, std::thread::id>> got;
};

// The recorder comes from the window's user data, given as the second argument to
// CreatePlatformWindow; other messages are ignored.
LRESULT RecordMode(HWND hwnd, UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_MAPCTRL_MODECHANGED)
        static_cast<ModeRecorder*>(GetWindowUserData(hwnd))
            ->got.emplace_back(wParam, std::this_thread::get_id());
    return 0;
}

}  // namespace

// From the owner's own thread the message is sent, so it is recorded before SetMode returns.
TEST_F(MapTest, ModeChangeIsSentOnTheOwnersThread)
{
    ModeRecorder rec;
    HWND owner = CreatePlatformWindow(RecordMode, &rec);
    map->ownerWnd = owner;
    map->SetMode(1001);
    ASSERT_EQ(rec.got.size(), 1u);  // sent: already delivered
    // The new mode is in the high 16 bits and the old one in the low: 1001 << 16 | 1003.
    EXPECT_EQ(rec.got[0].first, (static_cast<WPARAM>(1001) << 16) | 1003);
    EXPECT_EQ(map->GetMode(), 1001);
    // The owner is detached before its window goes.
    map->ownerWnd = nullptr;
    DestroyPlatformWindow(owner);
}

// From another thread the message is posted, so SetMode returns without waiting for the owner or
// for the lock.
TEST_F(MapTest, ModeChangeFromAnotherThreadIsPostedAndDoesNotWait)
{
    ModeRecorder rec;
    HWND owner = CreatePlatformWindow(RecordMode, &rec);
    map->ownerWnd = owner;
    // Drains earlier posted messages, so the one counted below is this change's alone.
    ProcessPostedMessages();
    // The owner's thread holds the map lock meanwhile: a worker that waited for it would hang.
    ASSERT_EQ(map->Lock(), 0);
    std::thread worker([&] { map->SetMode(1005); });
    worker.join();
    // Posted and not yet processed, while the mode has already changed.
    EXPECT_TRUE(rec.got.empty());
    EXPECT_EQ(map->GetMode(), 1005);
    EXPECT_NE(map->Unlock(), 0);
    // Delivered on this thread, the owner's, as a single message.
    EXPECT_EQ(ProcessPostedMessages(), 1);
    ASSERT_EQ(rec.got.size(), 1u);
    EXPECT_EQ(rec.got[0].first, (static_cast<WPARAM>(1005) << 16) | 1003);
    EXPECT_EQ(rec.got[0].second, std::this_thread::get_id());
    map->ownerWnd = nullptr;
    DestroyPlatformWindow(owner);
}
