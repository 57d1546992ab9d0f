/*
 * Tests date parsing and formatting and the file helpers. It covers ParseDateText and the compact
 * digit form with their valid, invalid, null and error states, plus GetFileFolder,
 * MakeUniqueFileName and FileExists. RunCommand is checked for its arguments, exit codes, time
 * limit, wait cursor and open descriptors. WriteTextFile is checked for its encodings, failure
 * boxes, logging and whole-file replacement, and OpenWithShell for its result texts. BoxRecorder
 * catches the boxes, and tests that change the shared TheAppLog() save its folder or level and put
 * them back.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "shell/AppLog.h"
#include "shell/DateTime.h"
#include "shell/FileRoutines.h"
#include "support/FileReplacement.h"
#include "test_util.h"

namespace {

struct Parts {
    int y, m, d, h, mi, s;
};

// Splits a date into its parts and fails the test if GetParts reports failure.
Parts partsOf(const COleDateTime& t)
{
    Parts p{};
    EXPECT_TRUE(t.GetParts(p.y, p.m, p.d, p.h, p.mi, p.s));
    return p;
}

// Reads a file whole in binary, so CR LF and zero bytes come back exactly as written.
std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace

TEST(Dates, ParseDateText)
{
    // The accepted forms shown are dd.mm.yyyy, yyyy-mm-dd, comma separators, a trailing "a." or
    // "a", and an hh:mm or hh:mm:ss time. Impossible days, months or hours and non-digits are
    // invalid. "1.1.2015" and a two-digit year are null, which marks them as not date text at all.
    struct Case {
        const char16_t* text;
        int status;
        Parts want;
    } cases[] = {
        {u"12.03.2015", COleDateTime::valid, {2015, 3, 12, 0, 0, 0}},
        {u"2015-03-12", COleDateTime::valid, {2015, 3, 12, 0, 0, 0}},
        {u"12.03.2015 a.", COleDateTime::valid, {2015, 3, 12, 0, 0, 0}},
        {u"12,03,2015", COleDateTime::valid, {2015, 3, 12, 0, 0, 0}},
        {u"02.3.2015 a", COleDateTime::valid, {2015, 3, 2, 0, 0, 0}},
        {u"2.3.2015 a", COleDateTime::null, {}},  // eight characters once the "a" is gone
        {u"12.03.2015 14:05", COleDateTime::valid, {2015, 3, 12, 14, 5, 0}},
        {u"12.03.2015 14:05:09", COleDateTime::valid, {2015, 3, 12, 14, 5, 9}},
        {u"29.02.2016", COleDateTime::valid, {2016, 2, 29, 0, 0, 0}},
        {u"31.02.2015", COleDateTime::invalid, {}},
        {u"29.02.2015", COleDateTime::invalid, {}},
        {u"12.13.2015", COleDateTime::invalid, {}},
        {u"12.03.2015 25:00", COleDateTime::invalid, {}},
        {u"ab.cd.efgh", COleDateTime::invalid, {}},
        {u"1.1.2015", COleDateTime::null, {}},
        {u"", COleDateTime::null, {}},
        {u"12.03.15", COleDateTime::null, {}},
    };
    for (const Case& c : cases) {
        const COleDateTime t = ParseDateText(CStrW(c.text));
        EXPECT_EQ(t.GetStatus(), c.status) << CStrW(c.text).Utf8();
        if (c.status == COleDateTime::valid) {
            const Parts p = partsOf(t);
            EXPECT_EQ(p.y, c.want.y);
            EXPECT_EQ(p.m, c.want.m);
            EXPECT_EQ(p.d, c.want.d);
            EXPECT_EQ(p.h, c.want.h);
            EXPECT_EQ(p.mi, c.want.mi);
            EXPECT_EQ(p.s, c.want.s);
        }
    }
    // The day count is the framework's: day 0 is 30 December 1899, day 42075 is 12 March 2015.
    EXPECT_DOUBLE_EQ(ParseDateText(CStrW(u"12.03.2015")).m_dt, 42075.0);
    // 18:00 is three quarters of a day, so the value is 42075 + 0.75.
    EXPECT_DOUBLE_EQ(ParseDateText(CStrW(u"12.03.2015 18:00")).m_dt, 42075.75);
    EXPECT_DOUBLE_EQ(ParseDateText(CStrW(u"30.12.1899")).m_dt, 0.0);
    // Before day 0 the sign covers the whole value: day -1 at 06:00 is stored as -1.25, not -0.75.
    // The next line reads the hour back as 6.
    EXPECT_DOUBLE_EQ(ParseDateText(CStrW(u"29.12.1899 06:00")).m_dt, -1.25);
    EXPECT_EQ(partsOf(ParseDateText(CStrW(u"29.12.1899 06:00"))).h, 6);
}

TEST(Dates, CompactDates)
{
    // Eight digits give a date at midnight, which formats back with six zero time digits.
    const COleDateTime d = ParseCompactDate(CStrW(u"20150312"));
    ASSERT_EQ(d.GetStatus(), COleDateTime::valid);
    const Parts p = partsOf(d);
    EXPECT_EQ(p.y, 2015);
    EXPECT_EQ(p.m, 3);
    EXPECT_EQ(p.d, 12);
    EXPECT_EQ(p.h, 0);
    EXPECT_EQ(std::u16string(FormatCompactDate(d).View()), u"20150312000000");
    // Seven digits give the error status, unlike the null status that ten digits give below.
    EXPECT_EQ(ParseCompactDate(CStrW(u"2015031")).GetStatus(), COleDateTime::error);
    const COleDateTime full = ParseCompactDate(CStrW(u"20150312140509"));
    EXPECT_EQ(std::u16string(FormatCompactDate(full).View()), u"20150312140509");
    // Missing time digits leave the parts empty: not a date text any more.
    EXPECT_EQ(ParseCompactDate(CStrW(u"2015031214")).GetStatus(), COleDateTime::null);
    // An invalid date formats to a null string.
    EXPECT_EQ(FormatCompactDate(ParseDateText(CStrW(u"31.02.2015"))).text, nullptr);
}

TEST(Files, GetFileFolder)
{
    struct Case {
        const char16_t* path;
        const char16_t* want;
    } cases[] = {
        {u"/home/x/kaart.gst", u"/home/x/"},
        {u"C:\\Maps\\a.gst", u"C:\\Maps\\"},
        {u"kaart.gst", u""},
        {u"Maps/sub\\a.tab", u"Maps/sub\\"},
    };
    // The folder is everything up to and including the last / or \, whichever comes later; a bare
    // name has no folder.
    for (const Case& c : cases)
        EXPECT_EQ(std::u16string(GetFileFolder(CStrW(c.path)).View()), c.want);
}

TEST(Files, MakeUniqueFileNameNeverTouchesAnExistingFile)
{
    TempDir dir;
    const CStrW folder(dir.path.c_str());  // no trailing separator: one is added
    // The chosen name is created empty at once, so it is already taken when it is returned.
    const CStrW first = MakeUniqueFileName(CStrW(u"1-mapPrint.png"), folder);
    EXPECT_EQ(first.Utf8(), dir.path + "/1-mapPrint.png");
    EXPECT_TRUE(FileExists(first));
    EXPECT_EQ(readFile(first.Utf8()), "");

    // Someone else's file of that name keeps its content; the next free name is used.
    {
        std::ofstream(dir.path + "/Tarnavel.pdf") << "theirs";
    }
    // The existing file pushes the name to _1 before the extension. The call after gets _2,
    // because the first call created _1.
    const CStrW second = MakeUniqueFileName(CStrW(u"Tarnavel.pdf"), folder);
    EXPECT_EQ(second.Utf8(), dir.path + "/Tarnavel_1.pdf");
    EXPECT_EQ(readFile(dir.path + "/Tarnavel.pdf"), "theirs");
    EXPECT_EQ(MakeUniqueFileName(CStrW(u"Tarnavel.pdf"), folder).Utf8(),
              dir.path + "/Tarnavel_2.pdf");

    // A link placed where the file would go is not followed.
    {
        std::ofstream(dir.path + "/target") << "keep";
    }
    ASSERT_EQ(::symlink((dir.path + "/target").c_str(), (dir.path + "/link.txt").c_str()), 0);
    // The link's name counts as taken, so the link is neither followed nor written through.
    EXPECT_EQ(MakeUniqueFileName(CStrW(u"link.txt"), folder).Utf8(), dir.path + "/link_1.txt");
    EXPECT_EQ(readFile(dir.path + "/target"), "keep");

    // Without an extension the number goes at the end.
    {
        std::ofstream(dir.path + "/noext") << "x";
    }
    EXPECT_EQ(MakeUniqueFileName(CStrW(u"noext"), CStrW((dir.path + "/").c_str())).Utf8(),
              dir.path + "/noext_1");

    // An empty folder means the temporary folder.
    const CStrW tmp = MakeUniqueFileName(CStrW(u"shell-test-unique.tmp"), CStrW());
    EXPECT_EQ(GetFileFolder(tmp).Utf8(), GetTempFolder().Utf8());
    // The file made in the temporary folder is removed because it would otherwise stay there.
    std::remove(tmp.Utf8().c_str());
}

TEST(Files, MakeUniqueFileNameGivesUpWhenNothingCanBeCreated)
{
    // When the folder does not exist no name can be created, and the result is a null string.
    EXPECT_EQ(MakeUniqueFileName(CStrW(u"a.txt"), CStrW(u"/nonexistent-folder-of-tests")).text,
              nullptr);
}

TEST(Files, FileExists)
{
    TempDir dir;
    EXPECT_FALSE(FileExists(CStrW()));
    // A directory counts as existing.
    EXPECT_TRUE(FileExists(CStrW(dir.path.c_str())));
    EXPECT_FALSE(FileExists(CStrW((dir.path + "/none").c_str())));
}

TEST(Files, RunCommandPassesArgumentsAndExitCodes)
{
    TempDir dir;
    const std::string out = dir.path + "/args.txt";
    // Every argument arrives as it is: no shell sees them.
    const std::vector<CStrW> args = {CStrW(u"-c"),
                                     CStrW(u"printf '%s|' \"$@\" > \"$0\""),
                                     CStrW(out.c_str()),
                                     CStrW(u"a b"),
                                     CStrW(u"$(touch pwned);x"),
                                     CStrW(u"õ")};
    // With sh -c, $0 is the output path and "$@" holds the rest, and printf writes each argument
    // followed by '|'. The file shows every argument whole, including the one with a space and the
    // one holding a command substitution, and the substitution's file never appears.
    EXPECT_EQ(RunCommand(CStrW(u"/bin/sh"), args, 10000), 0);
    EXPECT_EQ(readFile(out), "a b|$(touch pwned);x|õ|");
    EXPECT_FALSE(FileExists(CStrW(u"pwned")));

    // Exit codes come back as given, and a program ended by SIGTERM gives 128 + 15 = 143.
    struct Case {
        std::vector<CStrW> args;
        int want;
    } cases[] = {
        {{CStrW(u"-c"), CStrW(u"exit 0")}, 0},
        {{CStrW(u"-c"), CStrW(u"exit 5")}, 5},  // a failed program is a failure
        {{CStrW(u"-c"), CStrW(u"kill -TERM $$")}, 128 + 15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunCommand(CStrW(u"sh"), c.args, 10000), c.want);
    // A missing program and an empty name both give RUN_NOT_STARTED.
    EXPECT_EQ(RunCommand(CStrW(u"/nonexistent/program"), {}, 1000), RUN_NOT_STARTED);
    EXPECT_EQ(RunCommand(CStrW(), {}, 1000), RUN_NOT_STARTED);

    const auto t0 = std::chrono::steady_clock::now();
    // A 200 ms limit on a 30-second sleep gives RUN_TIMED_OUT. The 10-second bound shows the call
    // did not wait for the sleep to end.
    EXPECT_EQ(RunCommand(CStrW(u"sleep"), {CStrW(u"30")}, 200), RUN_TIMED_OUT);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
}

TEST(Files, RunCommandShowsTheWaitCursor)
{
    std::vector<bool> seen;
    SetWaitCursorHook([&](bool on) { seen.push_back(on); });
    RunCommand(CStrW(u"true"), {}, 5000);
    SetWaitCursorHook(nullptr);
    // The cursor is turned on once and off once around the run.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST(Files, RunCommandLeavesNoOpenFileToTheProgram)
{
    TempDir dir;
    // Opened without O_CLOEXEC, so a child inherits it unless RunCommand closes it.
    const int fd = ::open((dir.path + "/held").c_str(), O_WRONLY | O_CREAT, 0600);  // inheritable
    ASSERT_GE(fd, 3);
    const std::string out = dir.path + "/fds";
    const int rc =
        RunCommand(CStrW(u"/bin/sh"),
                   {CStrW(u"-c"), CStrW(u"ls /proc/self/fd > \"$0\""), CStrW(out.c_str())}, 10000);
    ::close(fd);
    EXPECT_EQ(rc, 0);
    std::istringstream in(readFile(out));
    std::string line;
    int high = 0;
    // /proc/self/fd lists 0 to 2 and ls's own descriptor 3, so any higher number is an inherited
    // file.
    while (std::getline(in, line))
        if (!line.empty() && std::atoi(line.c_str()) > 3)  // 3 is ls's own listing
            ++high;
    EXPECT_EQ(high, 0) << readFile(out);
}

TEST(Files, WriteTextFile)
{
    TempDir dir;
    const std::string p = dir.path + "/Kaart.jpgw";
    {
        std::ofstream(p) << "old content that is longer";
    }
    // With true, the text is written as UTF-8 bytes as they stand, and the longer old content is
    // cut.
    EXPECT_TRUE(WriteTextFile(CStrW(p.c_str()), CStrW(u"1.0\r\nõ"), true));
    EXPECT_EQ(readFile(p), "1.0\r\nõ");
    EXPECT_TRUE(WriteTextFile(CStrW(p.c_str()), CStrW(u"Aõ"), false));
    // With false, each character takes two bytes, low byte first: 'A' and then 0xF5 for õ.
    EXPECT_EQ(readFile(p), std::string("A\0\xF5\0", 4));
    // Empty text leaves an empty file.
    EXPECT_TRUE(WriteTextFile(CStrW(p.c_str()), CStrW(), true));
    EXPECT_EQ(readFile(p), "");

    BoxRecorder boxes;
    EXPECT_FALSE(WriteTextFile(CStrW(u"/nonexistent-dir/x.txt"), CStrW(u"x"), true));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find("/nonexistent-dir/x.txt"), std::string::npos);
    // The failure box has only an OK button.
    EXPECT_EQ(boxes.boxes[0].type & MB_TYPEMASK, MB_OK);
}

// A file that cannot be written is told in the logged box: the box and the program's log both
// name the file, a per cent sign in its name taken as it stands.
TEST(Files, WriteTextFileFailureIsLoggedWithItsBox)
{
    TempDir dir;
    CAppLog& log = TheAppLog();
    const CStrW previousFolder = log.GetFolder();
    const int previousLevel = log.GetLevel();
    log.SetFolder(CStrW((dir.path + "/").c_str()));
    // Level 1 lets the failure line reach the log. The folder and level are put back before the
    // asserts so a failing assert cannot leave them changed.
    log.SetLevel(1);
    BoxRecorder boxes;
    EXPECT_FALSE(WriteTextFile(CStrW(u"/nonexistent-dir/100%d.txt"), CStrW(u"x"), true));
    const std::string logged = readFile(log.GetLastFile().Utf8());
    log.SetFolder(previousFolder);
    log.SetLevel(previousLevel);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // The box title is the program's own title, not the file name.
    EXPECT_EQ(boxes.boxes[0].title, "Tarnavel-Druin");
    EXPECT_EQ(boxes.boxes[0].type & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_NE(boxes.boxes[0].text.find("/nonexistent-dir/100%d.txt: "), std::string::npos);
    EXPECT_NE(logged.find("/nonexistent-dir/100%d.txt: "), std::string::npos) << logged;
}

// The text file is replaced whole: a step that fails (a full disk, a read-only file system)
// leaves the old file as it was, and the box names that file with the system's reason, never
// the temporary it was written under; no temporary stays. A link is written through.
TEST(Files, WriteTextFileKeepsTheOldFileWhenAStepFails)
{
    TempDir dir;
    // The log lives in its own folder so the check for leftover temporaries in dir sees only the
    // target file.
    TempDir logDir;
    CAppLog& log = TheAppLog();
    const CStrW previousFolder = log.GetFolder();
    log.SetFolder(CStrW((logDir.path + "/").c_str()));
    const std::string p = dir.path + "/Kaart.jpgw";
    const struct {
        const char* step;
        int code;
        const char* reason;  // as the box gives it
    } cases[] = {{"create", EROFS, "failisüsteem on ainult lugemiseks"},
                 {"write", ENOSPC, "kettal pole vaba ruumi"},
                 {"sync", ENOSPC, "kettal pole vaba ruumi"},
                 {"rename", EIO, "sisend-väljundviga (ketas või seade ei vasta)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        std::ofstream(p, std::ios::binary) << "old world file";
        // The hook lets every step run except the case's own, which it fails with the case's
        // errno.
        SetFileReplacementHook([&](const char* step, const std::string&) {
            if (std::string(step) != c.step)
                return true;
            errno = c.code;
            return false;
        });
        BoxRecorder boxes;
        EXPECT_FALSE(WriteTextFile(CStrW(p.c_str()), CStrW(u"new"), true));
        // The hook is cleared before the asserts so an early return cannot leave it set for later
        // tests.
        SetFileReplacementHook({});
        EXPECT_EQ(readFile(p), "old world file");
        ASSERT_EQ(boxes.boxes.size(), 1u);
        // The box reads "<path>: <reason>" with the target's path, even when the failing step
        // acted on a temporary.
        EXPECT_EQ(boxes.boxes[0].text, p + ": " + c.reason);
        size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path))
            files += e.path().filename() != "Kaart.jpgw";
        EXPECT_EQ(files, 0u) << "a temporary stayed";
        // The step and the temporary it acted on are for the log.
        const std::string logged = readFile(log.GetLastFile().Utf8());
        EXPECT_NE(logged.find(std::string(c.step) + " " + p), std::string::npos) << logged;
    }
    log.SetFolder(previousFolder);
    // A symbolic link to a file that does not exist yet. Writing through it creates the target and
    // leaves the link a link.
    std::filesystem::create_directory(dir.path + "/real");
    std::filesystem::create_symlink(dir.path + "/real/Kaart.tab", dir.path + "/Kaart.tab");
    EXPECT_TRUE(WriteTextFile(CStrW((dir.path + "/Kaart.tab").c_str()), CStrW(u"tab"), true));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path + "/Kaart.tab"));
    EXPECT_EQ(readFile(dir.path + "/real/Kaart.tab"), "tab");
}

TEST(Files, OpenWithShellReportsByResult)
{
    TempDir dir;
    CAppLog log;
    log.SetFolder(CStrW(dir.path.c_str()));
    BoxRecorder boxes;
    // An empty path fails at once with no box.
    EXPECT_FALSE(OpenWithShell(CStrW(), nullptr, &log));
    EXPECT_TRUE(boxes.boxes.empty());

    struct Case {
        int result;
        const char* text;
    } cases[] = {
        {0, "Faili /x/a b.pdf avamine ei õnnestunud, kuna pole piisavalt mälu!"},
        {2, "Faili /x/a b.pdf ei leitud ja avamine ei õnnestunud!"},
        {3, "Faili /x/a b.pdf ei leitud ja avamine ei õnnestunud!"},
        {5, "Faili /x/a b.pdf avamine ei õnnestunud, kuna pole piisavalt õiguseid!"},
        {26, "Faili /x/a b.pdf avamine ei õnnestunud, kuna pole piisavalt õiguseid!"},
        {27, "Faili /x/a b.pdf avamine ei õnnestunud, kuna pole avamiseks vajalikku programmi!"},
        {31, "Faili /x/a b.pdf avamine ei õnnestunud, kuna pole avamiseks vajalikku programmi!"},
        {8, "Faili /x/a b.pdf avamine ei õnnestunud!"},
    };
    // The opener hook returns each result code in turn. 2 and 3 share a text, as do 5 and 26 and
    // 27 and 31, while 8 gets the plain failure text. Each result is shown in an error-icon box.
    for (const Case& c : cases) {
        boxes.boxes.clear();
        CStrW opened;
        SetDocumentOpener([&](const CStrW& p) {
            opened = p;
            return c.result;
        });
        EXPECT_FALSE(OpenWithShell(CStrW(u"/x/a b.pdf"), nullptr, &log));
        EXPECT_EQ(opened.Utf8(), "/x/a b.pdf");
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, c.text);
        EXPECT_EQ(boxes.boxes[0].title, "Viga");
        EXPECT_EQ(boxes.boxes[0].type & MB_ICONMASK, MB_ICONERROR);
    }
    // A result of 42 counts as opened: the call returns true and shows no box.
    SetDocumentOpener([](const CStrW&) { return 42; });
    boxes.boxes.clear();
    EXPECT_TRUE(OpenWithShell(CStrW(u"/x/a.pdf"), nullptr, &log));
    EXPECT_TRUE(boxes.boxes.empty());

    // The desktop's own opener: a missing document is reported as not found.
    SetDocumentOpener(nullptr);
    EXPECT_FALSE(OpenWithShell(CStrW((dir.path + "/missing.pdf").c_str()), nullptr, &log));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find("ei leitud"), std::string::npos);
    // Error boxes are logged at level 0.
    EXPECT_NE(ReadAll(log.GetLastFile().Utf8()).find("missing.pdf ei leitud"), std::string::npos);
}
