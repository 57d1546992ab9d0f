// The real module: exports, creation through CreatePentrel, the interface table.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "TestCanvas.h"
#include "testing/ModuleLibrary.h"
#include "platform/module.h"
#include "platform/wintypes.h"

namespace pentrel::test {
namespace {

TEST(ModuleTest, ExportsCreateDrawAndFree)
{
    // Loads the built module through the test library helper; lib.error explains a failed load.
    const PentrelLibrary& lib = Pentrel();
    ASSERT_TRUE(lib.Ok()) << lib.error;
    auto create = lib.create;
    auto release = lib.free;
    auto owner = lib.setOwnerWnd;
    ASSERT_NE(owner, nullptr);
    // Only the three exports are visible.
    EXPECT_EQ(lib.Symbol<void*>("_ZN7pentrel10BlendPixelEjj"), nullptr);
    EXPECT_EQ(lib.Symbol<void*>("WriteLog"), nullptr);

    owner(nullptr);
    RenderEngine* engine = create(0);
    ASSERT_NE(engine, nullptr);
    // The module's log folder is made ("Log" beside the module, or the test's own).
    Dl_info info{};
    // dladdr maps the create function's address back to the module file; cutting after the last
    // '/' leaves its folder with a trailing slash.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(create), &info), 0);
    std::string folder = info.dli_fname;
    folder = LogFolderOf(folder.substr(0, folder.rfind('/') + 1));
    struct stat st { };
    EXPECT_EQ(stat(folder.c_str(), &st), 0) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    EXPECT_EQ(engine->GetPixels(), nullptr);
    // CreateCanvas returns 1 on success; before it, GetPixels gives null.
    ASSERT_EQ(engine->CreateCanvas(16, 8), 1);
    EXPECT_EQ(engine->GetWidth(), 16);
    EXPECT_EQ(engine->GetHeight(), 8);
    const CPenStyle pen = Pen(kRed, 1);
    engine->DrawLine(1, 1, 14, 1, &pen);
    engine->Flush();
    const uint32_t* px = engine->GetPixels();
    // Pixels are stored bottom row first: canvas row 1 of 8 is buffer row 6, so column 5 is index
    // 5 + 6 * 16 = 101. The read comes after Flush.
    EXPECT_EQ(px[5 + (8 - 1 - 1) * 16], 0x00FF0000u);
    int dx = 0, dy = 0;
    engine->GetDpi(&dx, &dy);
    EXPECT_EQ(dx, 96);
    EXPECT_EQ(engine->GetFontInfo(-1).family[0], '\0');
    engine->FreeCanvas();
    EXPECT_EQ(engine->GetPixels(), nullptr);
    release(engine);
    // Releasing a null engine is accepted.
    release(nullptr);
}

TEST(ModuleTest, InterfaceHasTwentyEightSlots)
{
    // The interface table must hold exactly 28 slots.
    EXPECT_EQ(RENDER_ENGINE_SLOTS, 28);
}

}  // namespace
}  // namespace pentrel::test
