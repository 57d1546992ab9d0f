/*
 * Tests the rest of the platform layer: message box answers and handlers, library file names and
 * module paths, the clock override and monotonic clock, system error text, locale-free number
 * formatting and parsing, and case-insensitive path lookup. Tests that replace the message box
 * handler, the clock or the numeric locale put it back. The path test removes its temporary
 * folder.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/platform.h"

namespace fs = std::filesystem;

TEST(MessageBoxes, DefaultHandlerAnswersDefaultButtonWithoutBlocking)
{
    struct Case {
        UINT type;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL, IDYES},
        {MB_RETRYCANCEL, IDRETRY},
    };
    // These answers hold only while no handler is installed. MB_ICONQUESTION lies outside the
    // button-type bits, so it still gives IDYES.
    for (const Case& c : cases)
        EXPECT_EQ(MessageBox(nullptr, "text", "title", c.type), c.answer) << c.type;
}

TEST(MessageBoxes, InstalledHandlerSeesTextTitleAndAnswers)
{
    std::string seenText, seenTitle;
    UINT seenType = 0;
    // The previous handler is kept and restored at the end, so the null text and title call
    // afterwards no longer reaches this lambda.
    auto old = SetMessageBoxHandler(
        [&](HWND, const std::string& text, const std::string& title, UINT type) {
            seenText = text;
            seenTitle = title;
            seenType = type;
            return IDNO;
        });
    EXPECT_EQ(MessageBox(nullptr, "Kas salvestada?", "Küsimus", MB_YESNO), IDNO);
    EXPECT_EQ(seenText, "Kas salvestada?");
    EXPECT_EQ(seenTitle, "Küsimus");
    EXPECT_EQ(seenType, MB_YESNO);
    SetMessageBoxHandler(old);
    EXPECT_EQ(MessageBox(nullptr, nullptr, nullptr, MB_OK), IDOK);
}

TEST(Modules, LibraryFileNames)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Ormidal", "libOrmidal.so"},
        {"Ormidal.dll", "libOrmidal.so"},
        {"Quintrel.DLL", "libQuintrel.so"},
        {"libLumbra.so", "libLumbra.so"},
        {"/opt/x/Pentrel.dll", "/opt/x/libPentrel.so"},
        {"oracle.dll", "liboracle.so"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibraryFileName(c.in), c.out) << c.in;
}

TEST(Modules, ModuleFolderAndLoadFailures)
{
    std::string exe = ExecutablePath();
    EXPECT_FALSE(exe.empty());
    // ExecutablePath's address lies inside the shared library that defines it, so its module path
    // names that library.
    EXPECT_EQ(ModulePathOf(reinterpret_cast<const void*>(&ExecutablePath)).find("libplatform.so") !=
                  std::string::npos,
              true);
    EXPECT_EQ(FolderOf("/a/b/c.so"), "/a/b/");
    // Backslashes also count as separators, and the folder keeps its trailing separator.
    EXPECT_EQ(FolderOf("C:\\x\\y.dll"), "C:\\x\\");
    EXPECT_EQ(FolderOf("plain"), "");
    EXPECT_EQ(LoadLibraryFile("/nonexistent/libNothing.so"), nullptr);
    EXPECT_NE(LastLoadError().find("libNothing"), std::string::npos);
    EXPECT_FALSE(FreeLibraryHandle(nullptr));
}

TEST(Clock, OverrideAndMonotonic)
{
    SetLocalClockOverride([] { return LocalDateTime{2026, 12, 31, 23, 59, 59, 999, 4}; });
    LocalDateTime t = GetLocalDateTime();
    EXPECT_EQ(t.year, 2026);
    EXPECT_EQ(t.millisecond, 999);
    SetLocalClockOverride(nullptr);
    LocalDateTime now = GetLocalDateTime();
    EXPECT_GE(now.year, 2024);
    EXPECT_LE(now.millisecond, 999);
    uint64_t a = MonotonicMilliseconds();
    uint64_t b = MonotonicMilliseconds();
    EXPECT_LE(a, b);
}

TEST(SystemErrors, CodeAndText)
{
    // On POSIX systems code 2 is ENOENT, whose text contains "No such file".
    SetLastSystemError(2);
    EXPECT_EQ(GetLastSystemError(), 2);
    std::string text = SystemErrorText(2);
    EXPECT_NE(text.find("No such file"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

// Numbers keep '.' under an Estonian (decimal comma) locale, and read back exactly.
TEST(Numbers, LocaleFreeUnderCommaLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    // When the system lacks this locale, the test fails instead of passing without a comma locale.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "et_EE.UTF-8"), nullptr) << "et_EE.UTF-8 locale missing";
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");  // the locale really uses a comma

    // The exact tie .125 rounds to even, giving .12.
    EXPECT_EQ(FormatC("%.2f;%g", 6543210.125, 0.5), "6543210.12;0.5");
    EXPECT_EQ(FormatC("x=%.2f&y=%.2f", 542000.5, 6589000.25), "x=542000.50&y=6589000.25");
    char* end = nullptr;
    EXPECT_DOUBLE_EQ(StrtodC("3.75abc", &end), 3.75);
    EXPECT_STREQ(end, "abc");
    // Parsing in the C locale stops at the comma, so "3,75" reads as 3.
    EXPECT_EQ(StrtodC("3,75", nullptr), 3.0);

    // The fixed seed gives the same 2000 values on every run. Dividing by 7 gives them long
    // fractions.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> dist(-1e7, 1e7);
    for (int i = 0; i < 2000; ++i) {
        double v = dist(rng) / 7.0;
        std::string text = DoubleToText(v);
        EXPECT_EQ(text.find(','), std::string::npos);
        // Exact equality holds because to_chars writes the shortest text that reads back to the
        // same double, and %.17g always keeps enough digits.
        EXPECT_EQ(StrtodC(text.c_str(), nullptr), v) << text;
        std::string printed = FormatC("%.17g", v);
        EXPECT_EQ(StrtodC(printed.c_str(), nullptr), v) << printed;
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Paths, SlashesAndCaseInsensitiveLookup)
{
    EXPECT_EQ(ToSlashes("Maps\\sub\\a.TAB"), "Maps/sub/a.TAB");
    // The process id keeps concurrent test runs from sharing a folder.
    fs::path dir = fs::temp_directory_path() / ("tv_paths_" + std::to_string(::getpid()));
    fs::create_directories(dir / "Maps" / "Kataster");
    std::ofstream(dir / "Maps" / "Kataster" / "Parcels.SHP") << "x";
    std::string base = dir.string() + "/";

    EXPECT_EQ(FindFileNoCase(base + "Maps/Kataster/Parcels.SHP"),
              base + "Maps/Kataster/Parcels.SHP");
    // Wrong case and backslashes both resolve to the names as stored on disk.
    EXPECT_EQ(FindFileNoCase(base + "maps\\KATASTER\\parcels.shp"),
              base + "Maps/Kataster/Parcels.SHP");
    EXPECT_EQ(FindFileNoCase(base + "maps/missing/parcels.shp"), "");
    EXPECT_EQ(FindFileNoCase(""), "");
    fs::remove_all(dir);
}
