// Set-up failures: copies of the map control library in a folder of their own, where a
// neighbour library is missing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include <fstream>
#include <sstream>

#include "MapControl.h"
#include "MapFixture.h"
#include "MapMessages.h"
#include "platform/qt/Window.h"
#include "testing/ScopedEnv.h"

namespace {

// Each test has its own folder, removed with everything in it at the end.
class Setup : public ::testing::Test {
protected:
    void SetUp() override { dir = TestFolder("sorvik-setup-"); }
    void TearDown() override { fs::remove_all(dir); }

    // A folder holding copies of the named libraries of the program folder; the control
    // library of that folder, bound as the main program binds it.
    SorvikLibrary& FolderWith(std::initializer_list<const char*> libraries,
                              const char* engine = nullptr)
    {
        for (const char* name : libraries)
            fs::copy_file(TestProgramFolder() + name, dir / name,
                          fs::copy_options::overwrite_existing);
        if (engine)
            fs::copy_file(std::string(FAKE_ENGINE_DIR) + "/pentrel-" + engine + "/libPentrel.so",
                          dir / "libPentrel.so", fs::copy_options::overwrite_existing);
        library = std::make_unique<SorvikLibrary>(BindSorvik(dir.string() + "/"));
        // The copies stay loaded to the end, as the program folder's libraries do: the control
        // unloads its neighbours only with itself, at the end of the process.
        for (const char* name : libraries)
            dlopen((dir / name).c_str(), RTLD_NOW | RTLD_LOCAL);
        return *library;
    }

    // Joins every file in the folder's Log directory; the order of a directory listing is
    // unspecified, so callers only search it.
    std::string Log()
    {
        std::string all;
        if (!fs::exists(dir / "Log"))
            return all;
        for (const auto& f : fs::directory_iterator(dir / "Log")) {
            std::ifstream in(f.path());
            std::stringstream s;
            s << in.rdbuf();
            all += s.str();
        }
        return all;
    }

    fs::path dir;
    std::unique_ptr<SorvikLibrary> library;
    OwnerWindow owner;
    BoxRecorder boxes;
    // TV_LOG_DIR is cleared while the fixture lives; the tests then find the log under the
    // folder's Log directory.
    ScopedEnv logBesideTheCopies{"TV_LOG_DIR", nullptr};
};

// With libQuintrel.so missing, create returns null after one error box owned by the owner window.
TEST_F(Setup, WithoutTheRasterDriverNoControlIsMade)
{
    SorvikLibrary& lib = FolderWith({"libSorvik.so", "libLumbra.so"});
    ASSERT_NE(lib.create, nullptr) << lib.error;
    EXPECT_EQ(lib.create(owner.hwnd, MAP_CONTROL_ID, 0), nullptr);
    auto shown = boxes.Take();
    ASSERT_EQ(shown.size(), 1u);
    // For this library the message names the file alone.
    EXPECT_EQ(shown[0].text, "libQuintrel.so laadimine ei õnnestunud");
    EXPECT_EQ(shown[0].title, "Error");
    EXPECT_EQ(shown[0].owner, owner.hwnd);
    EXPECT_NE(Log().find("ErrorBox: libQuintrel.so laadimine ei õnnestunud"), std::string::npos);
    // No window was made, so the owner gets no creation notice.
    EXPECT_EQ(owner.Count(WM_MAPCTRL_CREATED), 0u) << "no window was made";
}

// With libLumbra.so missing, creation fails the same way, but this message carries the library's
// full path in the folder.
TEST_F(Setup, WithoutTheMapModelNoControlIsMade)
{
    SorvikLibrary& lib = FolderWith({"libSorvik.so", "libQuintrel.so"});
    ASSERT_NE(lib.create, nullptr) << lib.error;
    EXPECT_EQ(lib.create(owner.hwnd, MAP_CONTROL_ID, 0), nullptr);
    auto shown = boxes.Take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, (dir / "libLumbra.so").string() + " laadimine ei õnnestunud");
    EXPECT_EQ(shown[0].title, "Error");
}

// Without libPentrel.so the control is still made; the engine is only looked for when the view is
// first drawn.
TEST_F(Setup, WithoutTheDrawingEngineTheControlRunsWithAnEmptyWindow)
{
    SorvikLibrary& lib = FolderWith({"libSorvik.so", "libLumbra.so", "libQuintrel.so"});
    ASSERT_NE(lib.create, nullptr) << lib.error;
    MapControl* control = lib.create(owner.hwnd, MAP_CONTROL_ID, 0);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(boxes.Take().empty()) << "the engine is bound at the first redraw";
    control->SetWindowSize(120, 80);
    control->SetViewExtent(540000, 6580000, 541000, 6581000);
    auto shown = boxes.Take();
    // The first box carries the loader's own error text and the second the control's message.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "Error");
    EXPECT_NE(shown[0].text.find("libPentrel.so"), std::string::npos)
        << "the system's reason: " << shown[0].text;
    EXPECT_EQ(shown[1].text, "libPentrel.so laadimine ei õnnestunud");
    EXPECT_EQ(shown[1].title, "Error");
    // Every operation still works on the map; the window shows nothing.
    // The window's first size at its creation, the resize and the view.
    EXPECT_EQ(owner.Count(WM_MAPCTRL_VIEWCHANGED), 3u);
    EXPECT_GT(control->GetViewWidth(), 0.0);
    // Redraw returns 0 and the notices arrive later, so the test spins until the second one is in.
    EXPECT_EQ(control->Redraw(), 0);
    ASSERT_TRUE(SpinUntil([&] { return owner.Count(WM_MAPCTRL_REDRAWN) == 2; }));
    Settle();
    auto* w = dynamic_cast<MessageWidget*>(WidgetFromHwnd(control->GetHwnd()));
    ASSERT_NE(w, nullptr);
    const QImage img = w->SurfaceCopy();
    // The centre of the 120 x 80 window is still white.
    EXPECT_EQ(img.pixel(60, 40) & 0xFFFFFF, 0xFFFFFFu) << "nothing drawn";
    // Freed through the library that made it.
    lib.free(control);
}

TEST_F(Setup, AnEngineLibraryThatMakesNoEngineIsToldAtEveryNewCanvas)
{
    // The "null" fake engine library makes no engine.
    SorvikLibrary& lib = FolderWith({"libSorvik.so", "libLumbra.so", "libQuintrel.so"}, "null");
    ASSERT_NE(lib.create, nullptr) << lib.error;
    MapControl* control = lib.create(owner.hwnd, MAP_CONTROL_ID, 0);
    ASSERT_NE(control, nullptr);
    control->SetWindowSize(100, 80);
    // Earlier messages are dropped so that only this test's redraw notices are counted.
    owner.Take();
    EXPECT_EQ(control->Redraw(), 0);
    auto shown = boxes.Take();
    ASSERT_EQ(shown.size(), 1u);
    // One box per new canvas: a second redraw at the same size shows none, and a resize makes a
    // new canvas and shows one again.
    EXPECT_EQ(shown[0].text, "CreatePentrel ei õnnestunud");
    EXPECT_EQ(shown[0].title, "Error");
    control->Redraw();
    EXPECT_TRUE(boxes.Take().empty()) << "the same canvas";
    control->SetWindowSize(120, 80);
    control->Redraw();
    EXPECT_EQ(boxes.Take().size(), 1u) << "a new canvas, a new try";
    // Every redraw still sends its notice despite the missing engine.
    ASSERT_TRUE(SpinUntil([&] { return owner.Count(WM_MAPCTRL_REDRAWN) == 3; }))
        << "the redraws go on";
    EXPECT_TRUE(MapLockFree());
    lib.free(control);
}

TEST_F(Setup, AnEngineThatRefusesTheCanvasEndsTheRedrawWithoutNotice)
{
    // The "refusing" fake engine refuses the canvas.
    SorvikLibrary& lib = FolderWith({"libSorvik.so", "libLumbra.so", "libQuintrel.so"}, "refusing");
    ASSERT_NE(lib.create, nullptr) << lib.error;
    MapControl* control = lib.create(owner.hwnd, MAP_CONTROL_ID, 0);
    ASSERT_NE(control, nullptr);
    control->SetWindowSize(100, 80);
    owner.Take();
    // Both redraws return 0, and the canvas is tried again on the second.
    EXPECT_EQ(control->Redraw(), 0);
    EXPECT_EQ(control->Redraw(), 0) << "the canvas is tried again";
    Settle();
    // No notice and no box, yet the lock and the wait cursor are both released.
    EXPECT_EQ(owner.Count(WM_MAPCTRL_REDRAWN), 0u);
    EXPECT_TRUE(boxes.Take().empty());
    EXPECT_TRUE(MapLockFree());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor is gone";
    lib.free(control);
}

}  // namespace
