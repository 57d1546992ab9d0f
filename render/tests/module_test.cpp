// The real module: exports, creation through CreatePentrel, the interface table.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "TestCanvas.h"
#include "platform/wintypes.h"

namespace pentrel::test {
namespace {

std::string BinDir()
{
    const char* dir = std::getenv("TV_BIN_DIR");
    return dir ? std::string(dir) + "/" : std::string();
}

TEST(ModuleTest, ExportsCreateDrawAndFree)
{
    void* lib = dlopen((BinDir() + "libPentrel.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using Create = RenderEngine* (*)(int);
    using Free = void (*)(RenderEngine*);
    using Owner = void (*)(HWND);
    auto create = reinterpret_cast<Create>(dlsym(lib, "CreatePentrel"));
    auto release = reinterpret_cast<Free>(dlsym(lib, "FreePentrel"));
    auto owner = reinterpret_cast<Owner>(dlsym(lib, "SetOwnerWnd"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(release, nullptr);
    ASSERT_NE(owner, nullptr);
    // Only the three exports are visible.
    EXPECT_EQ(dlsym(lib, "_ZN7pentrel10BlendPixelEjj"), nullptr);
    EXPECT_EQ(dlsym(lib, "WriteLog"), nullptr);

    owner(nullptr);
    RenderEngine* engine = create(0);
    ASSERT_NE(engine, nullptr);
    // The "Log" folder is made beside the module.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(create), &info), 0);
    std::string folder = info.dli_fname;
    folder = folder.substr(0, folder.rfind('/') + 1);
    struct stat st {};
    EXPECT_EQ(stat((folder + "Log").c_str(), &st), 0) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    EXPECT_EQ(engine->GetPixels(), nullptr);
    ASSERT_EQ(engine->CreateCanvas(16, 8), 1);
    EXPECT_EQ(engine->GetWidth(), 16);
    EXPECT_EQ(engine->GetHeight(), 8);
    const CPenStyle pen = Pen(kRed, 1);
    engine->DrawLine(1, 1, 14, 1, &pen);
    engine->Flush();
    const uint32_t* px = engine->GetPixels();
    EXPECT_EQ(px[5 + (8 - 1 - 1) * 16], 0x00FF0000u);
    int dx = 0, dy = 0;
    engine->GetDpi(&dx, &dy);
    EXPECT_EQ(dx, 96);
    EXPECT_EQ(engine->GetFontInfo(-1).family[0], '\0');
    engine->FreeCanvas();
    EXPECT_EQ(engine->GetPixels(), nullptr);
    release(engine);
    release(nullptr);
    dlclose(lib);
}

TEST(ModuleTest, InterfaceHasTwentyEightSlots)
{
    EXPECT_EQ(RENDER_ENGINE_SLOTS, 28);
}

}  // namespace
}  // namespace pentrel::test
