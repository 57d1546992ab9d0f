// Shared set-up of the map model's unit tests: a map object whose library folder is the folder
// of the fake driver libraries, the fakes' controls, and a temporary folder for files.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "FakeDrivers.h"
#include "map/GisLayerImpl.h"
#include "map/CGisMap.h"
#include "support/CLogger.h"

extern "C" GisMap* CreateGisMap(int debug);
extern "C" void FreeGisMap(GisMap* map);
extern "C" void SetOwnerWnd(HWND owner);

inline FakeControl* LoadFake(const char* file)
{
    std::string path = std::string(LUMBRA_FAKE_DIR) + file;
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // kept for the whole run
    if (!lib)
        return nullptr;
    auto fn = reinterpret_cast<FakeControlFn>(dlsym(lib, "GetFakeControl"));
    return fn ? fn() : nullptr;
}

inline FakeControl* VectorFake()
{
    static FakeControl* c = LoadFake("libOrmidal.so");
    return c;
}

inline FakeControl* RasterFake()
{
    static FakeControl* c = LoadFake("libQuintrel.so");
    return c;
}

class MapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(VectorFake(), nullptr);
        ASSERT_NE(RasterFake(), nullptr);
        VectorFake()->Reset();
        RasterFake()->Reset();
        map = static_cast<CGisMap*>(CreateGisMap(0));
        ASSERT_NE(map, nullptr);
        // The drivers are bound from the library's folder: here, the fakes' folder.
        g_moduleFolder = LUMBRA_FAKE_DIR;
        dir = std::filesystem::temp_directory_path() /
              ("lumbra-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        FreeGisMap(map);
        map = nullptr;
        // Every driver object, record and attribute list went back to its library.
        EXPECT_EQ(VectorFake()->liveDrivers, 0);
        EXPECT_EQ(VectorFake()->liveRecords, 0);
        EXPECT_EQ(VectorFake()->liveLists, 0);
        EXPECT_EQ(RasterFake()->liveDrivers, 0);
        std::filesystem::remove_all(dir);
    }

    // Writes a file in the temporary folder and answers its path.
    std::string File(const std::string& name, const std::string& content = "x")
    {
        std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    CGisLayersImpl& Layers() { return map->layers; }
    CGisLayerImpl* Layer(int i) { return map->layers.LayerAt(i); }

    // A point feature of the fake's seed.
    static FakeStored Point(int id, double x, double y, std::vector<std::string> values = {})
    {
        FakeStored s;
        s.id = id;
        s.type = FT_POINT;
        s.points = {CGeoPoint{x, y}};
        s.parts = {1};
        s.values = std::move(values);
        return s;
    }

    CGisMap* map = nullptr;
    std::filesystem::path dir;
};
