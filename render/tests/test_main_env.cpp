// Test set-up: the engine's module folder is the program folder of the build (fonts, the raster
// driver library, "CustSymb"); its log goes to a folder of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestCanvas.h"
#include "platform/module.h"
#include "support/CLogger.h"

namespace pentrel::test {

std::string& LogFolder()
{
    static std::string folder;
    return folder;
}

namespace {

class RenderEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* bin = std::getenv("TV_BIN_DIR");
        const std::string folder =
            bin ? std::string(bin) + "/" : FolderOf(ExecutablePath()) + "../bin/";
        g_moduleFolder.Assign(folder.c_str());
        char pattern[] = "/tmp/pentrel-test-XXXXXX";
        const char* dir = mkdtemp(pattern);
        ASSERT_NE(dir, nullptr);
        tempFolder = dir;
        LogFolder() = tempFolder + "/Log/";
        g_logger.SetLogDir(LogFolder().c_str(), nullptr);
    }
    // The folder goes when the tests have ended: nothing stays in the temporary folder.
    void TearDown() override
    {
        std::error_code ec;
        if (!tempFolder.empty())
            std::filesystem::remove_all(tempFolder, ec);
    }

private:
    std::string tempFolder;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new RenderEnvironment);

}  // namespace

std::string ReadLog()
{
    std::string all;
    const std::string cmd = LogFolder();
    if (DIR* d = opendir(cmd.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() < 4 || name.substr(name.size() - 4) != ".log")
                continue;
            if (FILE* f = std::fopen((cmd + name).c_str(), "r")) {
                char buf[4096];
                size_t n;
                while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                    all.append(buf, n);
                std::fclose(f);
            }
        }
        closedir(d);
    }
    return all;
}

}  // namespace pentrel::test
