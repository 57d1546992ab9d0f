/*
 * Tests CLogger and the free helpers that log lines, show boxes and report system error codes.
 * LoggerTest gives each test a fresh temporary folder as the current directory and a clock
 * override that returns the fixture's now. A test can reassign now between calls, and TearDown
 * undoes the clock and the directory and then removes the folder. BoxRecorder keeps text, title
 * and flags of every box and answers IDOK. The tests read the day's log file byte for byte to
 * check the time prefix, the CRLF ending, debug filtering, the change of day, length limits and
 * what happens when the log folder cannot be used.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/module.h"
#include "platform/msgbox.h"
#include "platform/syserror.h"
#include "support/CLogger.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the CRLF line ends intact; a file that cannot be opened reads as an empty
// string.
std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct BoxRecorder {
    struct Box {
        std::string text, title;
        UINT type;
    };
    std::vector<Box> boxes;
    MessageBoxHandler old;
    // The lambda captures this, so the recorder must not be copied or moved while its handler is
    // installed.
    BoxRecorder()
    {
        old = SetMessageBoxHandler(
            [this](HWND, const std::string& text, const std::string& title, UINT type) {
                boxes.push_back({text, title, type});
                return IDOK;
            });
    }
    ~BoxRecorder() { SetMessageBoxHandler(old); }
};

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test name keeps tests in one run apart, and the process id keeps parallel runs
        // apart.
        root = fs::temp_directory_path() /
               ("tv_logger_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        oldCwd = fs::current_path();
        // Moving into root makes any log written to the current folder land where the tests can
        // look for it.
        fs::current_path(root);
        // The lambda reads now on each call, so assigning now inside a test moves the clock for
        // the next line.
        SetLocalClockOverride([this] { return now; });
    }
    void TearDown() override
    {
        // The clock and the directory are restored before root is removed, so the process does not
        // stay inside a deleted folder.
        SetLocalClockOverride(nullptr);
        fs::current_path(oldCwd);
        fs::remove_all(root);
    }
    fs::path root, oldCwd;
    // Gives the prefix [07:05:03.042] and the day's file name used by the checks.
    LocalDateTime now{2026, 3, 9, 7, 5, 3, 42, 1};
};

}  // namespace

TEST_F(LoggerTest, LinesGoVerbatimToTheDaysFileWithPrefix)
{
    CLogger logger;
    // SetLogDir answers true only when it creates the folder; the stored dir gets a trailing
    // slash.
    EXPECT_TRUE(logger.SetLogDir((root / "Log").c_str(), nullptr));
    EXPECT_FALSE(logger.SetLogDir((root / "Log").c_str(), nullptr));  // exists already
    EXPECT_EQ(std::string(logger.dir), (root / "Log").string() + "/");
    // The argument text is written verbatim, and its %s and lone % are not formatted a second
    // time.
    WriteLog(&logger, "%s", "value is %s and 100%");
    WriteLog(&logger, "plain %d", 5);
    // A null format writes no line.
    WriteLog(&logger, nullptr);
    std::string text = readFile(root / "Log" / "Log-2026-03-09.log");
    EXPECT_EQ(text, "[07:05:03.042] value is %s and 100%\r\n[07:05:03.042] plain 5\r\n");
    EXPECT_EQ(std::string(logger.lastFile), (root / "Log" / "Log-2026-03-09.log").string());
}

TEST_F(LoggerTest, DebugLinesOnlyWithFlagAndPercentBecomesSlash)
{
    CLogger logger;
    logger.SetLogDir((root / "Log").c_str(), nullptr);
    // Before SetDebug(1) is called, the debug line is dropped.
    WriteDebugLog(&logger, "%s", "hidden");
    logger.SetDebug(1);
    WriteDebugLog(&logger, "%s", "50%");
    std::string text = readFile(root / "Log" / "Log-2026-03-09.log");
    EXPECT_EQ(text, "[07:05:03.042] Debug: 50/\r\n");
}

TEST_F(LoggerTest, LinesFollowTheDateAcrossMidnight)
{
    CLogger logger;
    logger.SetLogDir((root / "Log").c_str(), nullptr);
    // Each line goes to the file of its own day, so the file name is chosen per line and not once
    // at setup.
    now = {2026, 12, 31, 23, 59, 59, 999, 4};
    WriteLog(&logger, "before");
    now = {2027, 1, 1, 0, 0, 0, 1, 5};
    WriteLog(&logger, "after");
    EXPECT_EQ(readFile(root / "Log" / "Log-2026-12-31.log"), "[23:59:59.999] before\r\n");
    EXPECT_EQ(readFile(root / "Log" / "Log-2027-01-01.log"), "[00:00:00.001] after\r\n");
}

TEST_F(LoggerTest, NoLogIsWrittenInTheCurrentFolder)
{
    BoxRecorder boxes;
    CLogger logger;
    // A plain file occupies the Log path, so no folder can be created there.
    std::ofstream(root / "Log") << "a file where the folder should be";
    logger.SetLogDir((root / "Log").c_str(), nullptr);
    WriteLog(&logger, "lost");
    // The failed write does not fall back to the current folder; lastFile still names the intended
    // path, and exactly one warning box appears.
    EXPECT_FALSE(fs::exists(root / "Log-2026-03-09.log"));
    EXPECT_EQ(std::string(logger.lastFile), (root / "Log" / "Log-2026-03-09.log").string());
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(LoggerTest, UnwritableLogShowsOneBoxAndNeverBlocks)
{
    BoxRecorder boxes;
    CLogger logger;
    std::ofstream(root / "Log") << "file";
    // Both the Log path and the fallback name in the current folder are blocked, so every write
    // fails.
    fs::create_directories(root / "Log-2026-03-09.log");  // the fallback name is a folder
    logger.SetLogDir((root / "Log").c_str(), nullptr);
    WriteLog(&logger, "first");
    WriteLog(&logger, "second");
    MessBox(&logger, "third");
    ASSERT_EQ(boxes.boxes.size(), 2u);  // the failure warning once, then the message box itself
    EXPECT_EQ(boxes.boxes[0].title, "Error!");
    EXPECT_EQ(boxes.boxes[0].text,
              "LOGI kirjutamine ebaõnnestus!\n"
              "Kontrolli, kas kataloog LOG eksisteerib ja kas sinna on õigus kirjutada?\n"
              "Logide kirjutamine on välja lülitatud!.");
    // Only the icon bits are compared, so other flags in type may differ.
    EXPECT_EQ(boxes.boxes[0].type & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_EQ(boxes.boxes[1].title, "Message");
    // Each attempt counts as a failure, the MessBox call included, which gives 3, yet only the
    // first failure warned.
    EXPECT_EQ(logger.failCount, 3);
}

TEST_F(LoggerTest, BoxesAreLoggedWithTitlesAndOwner)
{
    BoxRecorder boxes;
    HWND owner = reinterpret_cast<HWND>(0x1234);
    CLogger logger;
    // The owner passed to SetLogDir is kept and handed back by GetOwnerWnd.
    logger.SetLogDir((root / "Log").c_str(), owner);
    EXPECT_EQ(logger.GetOwnerWnd(), owner);
    MessBox(&logger, "Load %s ERROR", "/x/libOrmidal.so");
    // ErrorBox returns the box's answer, here IDOK from the recorder.
    EXPECT_EQ(ErrorBox(&logger, "bad %d", 7), IDOK);
    // 3000 characters is more than a box text may hold.
    std::string big(3000, 'x');
    MessBox(&logger, "%s", big.c_str());
    ASSERT_EQ(boxes.boxes.size(), 3u);
    EXPECT_EQ(boxes.boxes[0].text, "Load /x/libOrmidal.so ERROR");
    EXPECT_EQ(boxes.boxes[0].title, "Message");
    EXPECT_EQ(boxes.boxes[1].title, "Error");
    EXPECT_EQ(boxes.boxes[1].type & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_EQ(boxes.boxes[2].text.size(), 2047u);  // box texts are cut at 2047 characters
    std::string text = readFile(root / "Log" / "Log-2026-03-09.log");
    EXPECT_NE(text.find("] MessBox: Load /x/libOrmidal.so ERROR\r\n"), std::string::npos);
    EXPECT_NE(text.find("] ErrorBox: bad 7\r\n"), std::string::npos);
}

TEST_F(LoggerTest, ErrorCodeLogsOnlyNonZeroCodes)
{
    CLogger logger;
    logger.SetLogDir((root / "Log").c_str(), nullptr);
    // With code 0 nothing is logged, so the day's file is never even created.
    SetLastSystemError(0);
    ErrorCode(&logger);
    EXPECT_FALSE(fs::exists(root / "Log" / "Log-2026-03-09.log"));
    SetLastSystemError(2);
    ErrorCode(&logger);
    std::string text = readFile(root / "Log" / "Log-2026-03-09.log");
    // The line holds the code and the system's description for it.
    EXPECT_NE(text.find("ErrorCode: 2  Description: No such file or directory"), std::string::npos)
        << text;
}

TEST_F(LoggerTest, LongMessagesAreCut)
{
    CLogger logger;
    logger.SetLogDir((root / "Log").c_str(), nullptr);
    std::string big(40000, 'y');
    WriteLog(&logger, "%s", big.c_str());
    std::string text = readFile(root / "Log" / "Log-2026-03-09.log");
    // The message body is cut to 32767 characters; the total is the prefix plus those characters
    // plus the two CRLF bytes.
    EXPECT_EQ(text.size(), std::string("[07:05:03.042] ").size() + 32767 + 2);
}

// A library that logs before its create export has set the "Log" folder writes into the day's
// file in the program's own folder.
TEST_F(LoggerTest, BeforeTheLogFolderIsSetLinesGoToTheProgramFolder)
{
    now = {2031, 7, 14, 10, 20, 30, 5, 1};  // a day no other test writes
    // Without SetLogDir the line goes into the folder of the running program, found through
    // ExecutablePath; the file is removed before and after the test.
    const fs::path file = fs::path(FolderOf(ExecutablePath())) / "Log-2031-07-14.log";
    fs::remove(file);
    CLogger logger;
    // Here too the argument is written verbatim, so the percent sign stays.
    WriteLog(&logger, "early %s", "100%");
    std::string text = readFile(file);
    fs::remove(file);
    EXPECT_EQ(text, "[10:20:30.005] early 100%\r\n");
    EXPECT_FALSE(
        fs::exists(root / "Log-2031-07-14.log"));  // not the fallback in the current folder
}
