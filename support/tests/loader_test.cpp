/*
 * Tests CDllLoader, the CallExport helper and BindModuleLibrary against two small test libraries
 * built under TESTLIB_DIR. Boxes installs a message-box handler that records text and title
 * instead of showing a window, and it restores the previous handler on destruction, so tests can
 * count the error boxes. The logging tests fix the local clock through SetLocalClockOverride and
 * set or clear TV_LOG_DIR through ScopedEnv. They then read the day's log file and compare exact
 * lines, including the prefix and the CRLF ending.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/msgbox.h"
#include "support/CDllLoader.h"
#include "testing/ScopedEnv.h"

namespace fs = std::filesystem;

namespace {

// Builds TESTLIB_DIR/name/libname.so, so "TestLibA" gives TESTLIB_DIR/TestLibA/libTestLibA.so.
std::string libPath(const char* name)
{
    return std::string(TESTLIB_DIR) + "/" + name + "/lib" + name + ".so";
}

// Reads in binary mode so CRLF endings reach the comparison unchanged; a file that cannot be
// opened yields an empty string.
std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Captures every box, and because the handler always answers IDOK, the code that shows a box goes
// on as if the user confirmed.
struct Boxes {
    std::vector<std::string> texts, titles;
    MessageBoxHandler old;
    Boxes()
    {
        // The lambda captures this, so a Boxes must stay where it is while installed; a copy or
        // move would leave the handler writing into the old object.
        old = SetMessageBoxHandler(
            [this](HWND, const std::string& text, const std::string& title, UINT) {
                texts.push_back(text);
                titles.push_back(title);
                return IDOK;
            });
    }
    // Puts the earlier handler back so that later tests get their normal boxes again.
    ~Boxes() { SetMessageBoxHandler(old); }
};

}  // namespace

TEST(CDllLoader, CallExportPassesPointerWordsIntact)
{
    CDllLoader loader;
    ASSERT_TRUE(loader.Load(libPath("TestLibA").c_str()));
    // The value is wider than 32 bits, so any narrowing of CallExport's argument or result would
    // make TestEcho answer something else.
    intptr_t word = static_cast<intptr_t>(0x7fedcba987654321LL);
    EXPECT_EQ(CallExport(&loader, "TestEcho", word), word);
    int local = 0;
    // A pointer argument is expected back as the same integer address.
    EXPECT_EQ(CallExport(&loader, "TestEcho", &local), reinterpret_cast<intptr_t>(&local));
    EXPECT_EQ(CallExport(&loader, "TestSum3", 1, 2, 3), 6);
}

TEST(CDllLoader, MissingExportShowsOneBoxAndAnswersZero)
{
    Boxes boxes;
    CDllLoader loader;
    ASSERT_TRUE(loader.Load(libPath("TestLibA").c_str()));
    // A missing export answers 0 and is reported exactly once, with the library path in the text.
    EXPECT_EQ(CallExport(&loader, "NoSuchExport", 1), 0);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Function 'NoSuchExport' missing in " + libPath("TestLibA"));
    EXPECT_EQ(boxes.titles[0], "Error");
}

TEST(CDllLoader, FailedLoadKeepsPathAndCallsAreSilent)
{
    Boxes boxes;
    CDllLoader loader;
    // A failed Load still stores the path. Calls on the unloaded library then return 0 without a
    // box, and Unload reports false.
    EXPECT_FALSE(loader.Load("/nonexistent/libNothing.so"));
    EXPECT_STREQ(loader.path, "/nonexistent/libNothing.so");
    EXPECT_FALSE(loader.IsLoaded());
    EXPECT_EQ(CallExport(&loader, "TestEcho", 5), 0);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_FALSE(loader.Unload());
}

TEST(CDllLoader, LoadingAgainReplacesTheLibrary)
{
    CDllLoader loader;
    ASSERT_TRUE(loader.Load(libPath("TestLibA").c_str()));
    // A second Load on the same loader succeeds and takes over the path, and Unload then succeeds.
    ASSERT_TRUE(loader.Load(libPath("TestLibB").c_str()));
    EXPECT_EQ(std::string(loader.path), libPath("TestLibB"));
    EXPECT_TRUE(loader.Unload());
    EXPECT_FALSE(loader.IsLoaded());
}

// Each library that links the support code keeps its own logger and writes into the "Log"
// folder next to its own file.
TEST(CDllLoader, EachLibraryLogsNextToItself)
{
    // TV_LOG_DIR is unset so that each library falls back to the Log folder beside its own file.
    ScopedEnv noLogFolder("TV_LOG_DIR", nullptr);
    SetLocalClockOverride([] { return LocalDateTime{2026, 5, 4, 10, 11, 12, 13, 1}; });
    CDllLoader a, b;
    ASSERT_TRUE(a.Load(libPath("TestLibA").c_str()));
    ASSERT_TRUE(b.Load(libPath("TestLibB").c_str()));
    // The folders are removed after loading and before TestCreate, so any file read later holds
    // only lines from the calls below.
    fs::remove_all(fs::path(TESTLIB_DIR) / "TestLibA" / "Log");
    fs::remove_all(fs::path(TESTLIB_DIR) / "TestLibB" / "Log");
    // TestCreate gets 0 for a and 1 for b; with these arguments only b's debug line later appears
    // in its file.
    EXPECT_EQ(CallExport(&a, "TestCreate", 0), 1);
    EXPECT_EQ(CallExport(&b, "TestCreate", 1), 1);
    // The text returned is the folder of the library's own file, with a trailing slash.
    EXPECT_EQ(reinterpret_cast<const char*>(CallExport(&a, "TestModuleFolder")),
              std::string(TESTLIB_DIR) + "/TestLibA/");
    // An arbitrary nonzero handle; only its identity is compared.
    HWND owner = reinterpret_cast<HWND>(0x55);
    CallExport(&a, "SetOwnerWnd", owner);
    EXPECT_EQ(CallExport(&a, "TestGetOwner"), reinterpret_cast<intptr_t>(owner));
    // The owner is kept per library, so setting it through a leaves b at 0.
    EXPECT_EQ(CallExport(&b, "TestGetOwner"), 0);
    CallExport(&a, "TestLog", "hello");
    CallExport(&b, "TestLog", "world");
    CallExport(&a, "TestDebugLog", "quiet");
    CallExport(&b, "TestDebugLog", "loud 10%");
    CallExport(&a, "TestCreate", 0);  // the preamble clears the owner again
    EXPECT_EQ(CallExport(&a, "TestGetOwner"), 0);
    SetLocalClockOverride(nullptr);

    std::string la = readFile(fs::path(TESTLIB_DIR) / "TestLibA" / "Log" / "Log-2026-05-04.log");
    std::string lb = readFile(fs::path(TESTLIB_DIR) / "TestLibB" / "Log" / "Log-2026-05-04.log");
    EXPECT_EQ(la, "[10:11:12.013] TestLibA: hello\r\n");
    // Each plain line carries its library's name as prefix, while the debug line carries Debug and
    // has its percent sign written as a slash.
    EXPECT_EQ(lb, "[10:11:12.013] TestLibB: world\r\n[10:11:12.013] Debug: loud 10/\r\n");
}

// A log folder named by TV_LOG_DIR (the tests name one each) takes every library's lines; none
// go next to the libraries. An empty name is no name.
TEST(CDllLoader, LibrariesLogIntoTheFolderTheEnvironmentNames)
{
    // The process id in the folder name keeps parallel test runs from sharing files.
    const fs::path chosen = fs::temp_directory_path() / ("tv-log-" + std::to_string(::getpid()));
    fs::remove_all(chosen);
    struct Row {
        const char* value;
        fs::path folderA, folderB;
    };
    const fs::path besideA = fs::path(TESTLIB_DIR) / "TestLibA" / "Log";
    const fs::path besideB = fs::path(TESTLIB_DIR) / "TestLibB" / "Log";
    const std::string chosenText = chosen.string();
    // One row names a folder, and both libraries write one shared file there; the other row gives
    // an empty value, which counts as unset and puts each library's lines beside its own file.
    const Row rows[] = {
        {chosenText.c_str(), chosen, chosen},
        {"", besideA, besideB},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        // ScopedEnv restores TV_LOG_DIR when each row ends.
        ScopedEnv logFolder("TV_LOG_DIR", row.value);
        SetLocalClockOverride([] { return LocalDateTime{2026, 5, 5, 10, 11, 12, 13, 2}; });
        CDllLoader a, b;
        ASSERT_TRUE(a.Load(libPath("TestLibA").c_str()));
        ASSERT_TRUE(b.Load(libPath("TestLibB").c_str()));
        // These folders are cleared after loading and before TestCreate, so lines from the earlier
        // row cannot be counted again.
        for (const fs::path& p : {chosen, besideA, besideB})
            fs::remove_all(p);
        EXPECT_EQ(CallExport(&a, "TestCreate", 0), 1);
        EXPECT_EQ(CallExport(&b, "TestCreate", 0), 1);
        CallExport(&a, "TestLog", "one");
        CallExport(&b, "TestLog", "two");
        SetLocalClockOverride(nullptr);

        const std::string day = "Log-2026-05-05.log";
        // When both folders are the same, there is one file holding both lines in call order.
        if (row.folderA == row.folderB) {
            EXPECT_EQ(readFile(row.folderA / day),
                      "[10:11:12.013] TestLibA: one\r\n[10:11:12.013] TestLibB: two\r\n");
        } else {
            EXPECT_EQ(readFile(row.folderA / day), "[10:11:12.013] TestLibA: one\r\n");
            EXPECT_EQ(readFile(row.folderB / day), "[10:11:12.013] TestLibB: two\r\n");
        }
        // Every candidate folder that the row did not choose must lack the day's file, showing
        // that the lines went nowhere else.
        for (const fs::path& p : {chosen, besideA, besideB}) {
            if (p != row.folderA && p != row.folderB) {
                EXPECT_FALSE(fs::exists(p / day)) << p;
            }
        }
    }
    fs::remove_all(chosen);
}

TEST(CDllLoader, BindModuleLibraryReportsLoadError)
{
    Boxes boxes;
    CDllLoader loader;
    // g_moduleFolder is the prefix BindModuleLibrary builds the path from; a name given with a
    // .dll suffix is reported as lib<name>.so inside that folder.
    g_moduleFolder.Assign("/nonexistent/");
    EXPECT_FALSE(BindModuleLibrary(&loader, "Ormidal.dll"));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Load /nonexistent/libOrmidal.so ERROR");
    g_moduleFolder.Assign((std::string(TESTLIB_DIR) + "/TestLibA/").c_str());
    EXPECT_TRUE(BindModuleLibrary(&loader, "TestLibA"));
    EXPECT_TRUE(BindModuleLibrary(&loader, "TestLibA"));  // already bound: nothing happens
    // Only the first, failed bind showed a box; the two successful binds added none.
    EXPECT_EQ(boxes.texts.size(), 1u);
}
