// The map-control host over stand-in libraries: the version notice, a missing export, a missing
// library, and the layer helpers' error texts over the real map control.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "GisLayer.h"
#include "GisLayers.h"
#include "MapControl.h"
#include "gui_test_util.h"
#include "shell/AppData.h"
#include "workspace/mapdialog/DialogMap.h"
#include "workspace/map/MapHost.h"
#include "workspace/map/LayerNames.h"

namespace {

// The trailing slash matters, as FakeCalls appends the library's file name straight after it.
std::string FakeFolder(const char* name)
{
    return std::string(FAKE_SORVIK_DIR) + "/" + name + "/";
}

std::string FakeCalls(const std::string& folder)
{
    // RTLD_NOLOAD only finds a library the host already loaded from that folder and never loads
    // one. So the answer is empty if the host never loaded it, or if the library has no
    // FakeCallLog.
    void* lib = dlopen((folder + "libSorvik.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    auto log = lib ? reinterpret_cast<const char* (*)()>(dlsym(lib, "FakeCallLog")) : nullptr;
    return log ? log() : "";
}

// The version notice is shown once, is also kept as the last error, and Create still succeeds.
TEST(MapHost, OlderInterfaceVersionGivesTheNoticeAndAWorkingHost)
{
    BoxRecorder boxes;
    CMapHost host;
    host.SetLibraryFolder(FakeFolder("version25"));
    ASSERT_TRUE(host.Create(nullptr, CStrW()));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text,
              "Kaardikomponendi versioon on 25. Tõrgeteta tööks peaks kasutama versiooni 26");
    EXPECT_EQ(host.GetLastError().Utf8(), boxes.boxes[0].text);
    ASSERT_NE(host.GetMapControl(), nullptr);
    // The set-up went on after the notice, in its order.
    EXPECT_EQ(
        FakeCalls(FakeFolder("version25")),
        "CreateMapControl(1009,0)\nGetVersion\nEnableDrawing(0)\nSetMode(1001)\n"
        "SetWindowSize(5000500)\nSetBackColor(12632256)\nGetDefaultStyle\nSetSelectionStyle(33)\n"
        "EnableDrawing(0)\nSetDistanceUnit(7)\nSetAreaUnit(29)\n");
    // Freeing clears the map control without any further box.
    host.Free();
    EXPECT_EQ(host.GetMapControl(), nullptr);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    // The module is forgotten only once; a second call finds nothing.
    EXPECT_TRUE(host.ForgetModule());
    EXPECT_FALSE(host.ForgetModule());
}

// With FreeMapControl absent, Create succeeds; the box comes only when Free tries to call the
// missing export.
TEST(MapHost, MissingExportGivesOneBoxAndTheCallAnswersNothing)
{
    BoxRecorder boxes;
    CMapHost host;
    host.SetLibraryFolder(FakeFolder("nofree"));
    ASSERT_TRUE(host.Create(nullptr, CStrW()));
    EXPECT_TRUE(boxes.boxes.empty()) << "version 26 shows no notice";
    host.Free();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Function 'FreeMapControl' missing in libSorvik.so");
    EXPECT_EQ(boxes.boxes[0].title, "Viga");  // the program's own box, in its language
    EXPECT_EQ(boxes.boxes[0].type & MB_TYPEMASK, MB_OK);
    EXPECT_EQ(host.GetMapControl(), nullptr);
    // After the first Free there is no control left, so a second Free shows nothing.
    host.Free();
    EXPECT_EQ(boxes.boxes.size(), 1u) << "nothing left to free";
}

// The host's boxes take their texts from the UI text table, as every text the program shows.
TEST(MapHost, TheBoxesSpeakTheLanguageOfTheTextTable)
{
    CAppData& texts = TheAppData();
    const CTextTableKeeper keep(texts);
    // Both texts are replaced in the table, so the boxes' formats come from here: %d gets the
    // found and wanted versions, %s the function and library names.
    texts.SetText(CStrW(u"MSG_MAPCTRL_VERSION"), CStrW(u"Map control version %d, wanted %d"));
    texts.SetText(CStrW(u"ERR_MISSING_EXPORT"), CStrW(u"No function %s in %s"));
    BoxRecorder boxes;
    {
        CMapHost older;
        older.SetLibraryFolder(FakeFolder("version25"));
        ASSERT_TRUE(older.Create(nullptr, CStrW()));
        CMapHost withoutFree;
        withoutFree.SetLibraryFolder(FakeFolder("nofree"));
        ASSERT_TRUE(withoutFree.Create(nullptr, CStrW()));
        withoutFree.Free();
        EXPECT_EQ(older.GetLastError().Utf8(), "Map control version 25, wanted 26");
    }
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].text, "Map control version 25, wanted 26");
    EXPECT_EQ(boxes.boxes[1].text, "No function FreeMapControl in libSorvik.so");
}

// A library that cannot be loaded makes Create fail with an error text but no box. Every later
// call answers false, -1, a null extent or an empty name.
TEST(MapHost, MissingLibraryIsAnUnshownErrorAndEveryOperationFindsNoMap)
{
    BoxRecorder boxes;
    CMapHost host;
    host.SetLibraryFolder(FakeFolder("none"));
    EXPECT_FALSE(host.Create(nullptr, CStrW(u"/no/such.gst")));
    EXPECT_EQ(host.GetLastError().Utf8(), "libSorvik.so laadimine ei õnnestunud");
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_FALSE(host.SetLayerVisible(CStrW(STANDS_LAYER), false));
    EXPECT_FALSE(host.IsLayerVisible(CStrW(STANDS_LAYER)));
    EXPECT_EQ(host.CreatePointLayer(CStrW(u"Punktid"), 0), -1);
    EXPECT_TRUE(host.GetViewExtent().IsNull());
    EXPECT_TRUE(host.GetDistanceUnitName().IsEmpty());
    EXPECT_FALSE(host.ForgetModule());
}

// The layer helpers over the real map control, inside a map dialog.
TEST(MapHost, LayerHelpersOverTheRealMapControl)
{
    BoxRecorder boxes;
    CDialogMap dialog;
    CMapHost* host = dialog.GetHost();
    host->SetLibraryFolder(BinDir());
    // The dialog's own host loads the library from the program's binary folder and creates the map
    // in the dialog's window.
    ASSERT_TRUE(host->Create(dialog.Hwnd(), CStrW()));

    struct Case {
        const char16_t* name;
        const char* error;
    };
    // No layers yet.
    EXPECT_FALSE(host->SetLayerEditable(CStrW(USER_DRAW_LAYER)));
    // Asked before any layer exists, the helper fails with the no-layers error.
    EXPECT_EQ(host->GetLastError().Utf8(), "Ühtegi kihti pole avatud!");
    EXPECT_FALSE(host->InitGeoset(CStrW()));
    EXPECT_EQ(host->GetLastError().Utf8(), "InitGeoset parameter is null");

    // The answered index is the one the control's layer list uses.
    const int index = host->CreatePointLayer(CStrW(u"Punktid"), 0);
    ASSERT_GE(index, 0);
    CGisLayer* layer = host->GetMapControl()->GetLayers()->GetLayer(index);
    EXPECT_EQ(layer->IsSelectable(), 0);
    EXPECT_EQ(layer->IsEditable(), 0);
    EXPECT_EQ(layer->GetFieldCount(), 1);
    for (const Case& c :
         {Case{u"", "Kihi nimi on määratamta!"}, Case{u"Puudub", "Kiht Puudub pole avatud!"}}) {
        // Clearing first makes the checked error come from this call alone.
        host->ClearLastError();
        EXPECT_FALSE(host->IsLayerVisible(CStrW(c.name)));
        EXPECT_EQ(host->GetLastError().Utf8(), c.error);
    }
    EXPECT_TRUE(host->IsLayerVisible(CStrW(u"Punktid")));
    EXPECT_TRUE(host->SetLayerVisible(CStrW(u"Punktid"), false));
    EXPECT_FALSE(host->IsLayerVisible(CStrW(u"Punktid")))
        << "a hidden layer is open but not visible";
    EXPECT_EQ(host->GetDistanceUnitName().Utf8(), "m");
    // None of these layer errors was shown as a box.
    EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
