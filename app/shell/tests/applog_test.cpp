/*
 * Tests CAppLog and the message-box helpers: the day's log file name and line format, the level
 * threshold, the cutting of long lines, a single warning for a folder that takes no log, whole
 * lines from eight threads, box styles and owners, refusal of a day's file that is a link, a
 * second name, a pipe or a held file, and the system's reasons. BoxRecorder captures boxes and
 * FixedClock pins the clock, which both the file name and the time stamp read, so the expected
 * paths and lines are exact.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/heldfiles.h"
#include "platform/syserror.h"
#include "platform/writefailure.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/FileRefusal.h"
#include "support/CLogger.h"
#include "support/FileReplacement.h"
#include "testing/ChildRun.h"
#include "test_util.h"

namespace {

// Builds a LocalDateTime from six fields. Any field not set stays zero from the
// value-initialisation.
LocalDateTime At(int y, int mo, int d, int h, int mi, int s)
{
    LocalDateTime t{};
    t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s;
    return t;
}

// Pins the local clock for its lifetime. The override returns the member now, so a test can assign
// now to move time. The destructor clears the override so later tests see the real clock.
struct FixedClock {
    explicit FixedClock(LocalDateTime t) : now(t)
    {
        SetLocalClockOverride([this] { return now; });
    }
    ~FixedClock() { SetLocalClockOverride(nullptr); }
    LocalDateTime now;
};

// Splits text at each '\n' and drops anything after the last one: "a\nb" gives {"a"}, and empty
// text gives no lines. A line count therefore also checks that each line was ended.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t b = 0;
    for (size_t e; (e = text.find('\n', b)) != std::string::npos; b = e + 1)
        out.push_back(text.substr(b, e - b));
    return out;
}

}  // namespace

TEST(AppLog, LineFormatFileNameAndThreshold)
{
    TempDir dir;
    FixedClock clock(At(2015, 3, 12, 9, 5, 7));
    CAppLog log;
    // The folder is given with a trailing slash; the expected path below is this folder plus the
    // dated name.
    log.SetFolder(CStrW((dir.path + "/").c_str()));
    const std::string user = log.GetUserName().Utf8();
    EXPECT_FALSE(user.empty());

    // At the default threshold 0 the level-1 call is dropped. After SetLevel(3), level 3 is
    // written but level 4 is not, which gives the two lines asserted below.
    WriteAppLog(&log, 0, u"viga %d: %s", 5, u"Tõrge");
    WriteAppLog(&log, 1, u"not written at threshold 0");
    log.SetLevel(3);
    WriteAppLog(&log, 3, u"jälg");
    WriteAppLog(&log, 4, u"too detailed");
    // A null log is accepted and writes nothing.
    WriteAppLog(static_cast<CAppLog*>(nullptr), 0, u"no log");
    const std::string file = dir.path + "/Log-2015-03-12.log";
    EXPECT_EQ(log.GetLastFile().Utf8(), file);
    const auto lines = Lines(ReadAll(file));
    ASSERT_EQ(lines.size(), 2u);
    // Each line is "[hh:mm:ss]{user} " followed by the message, with %d and %s filled from the
    // arguments.
    EXPECT_EQ(lines[0], "[09:05:07]{" + user + "} viga 5: Tõrge");
    EXPECT_EQ(lines[1], "[09:05:07]{" + user + "} jälg");

    // The date is taken on every call: a new day writes a new file.
    clock.now = At(2015, 3, 13, 0, 0, 1);
    WriteAppLog(&log, 0, u"next day");
    EXPECT_EQ(Lines(ReadAll(dir.path + "/Log-2015-03-13.log")).size(), 1u);
}

TEST(AppLog, LongMessagesAreCutAndPercentSignsKept)
{
    TempDir dir;
    CAppLog log;
    log.SetFolder(CStrW(dir.path.c_str()));
    // 70000 one-byte letters, longer than the cut the assertions below measure.
    const std::u16string huge(70000, u'x');
    WriteAppLog(&log, 0, u"%s", huge);
    const std::string text = ReadAll(log.GetLastFile().Utf8());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // The body runs from two past "} " to the final newline, so its length is size minus (brace +
    // 2) minus 1. The 70000 letters come out as 65534.
    const size_t brace = text.find("} ");
    EXPECT_EQ(text.size() - (brace + 2) - 1, 65534u);

    BoxRecorder boxes;
    // The file name holds %d and %s as text. Passed as an argument, it reaches both the box and
    // the log unchanged, and the log file grows by this error line.
    MessageError(nullptr, &log, CStrW(u"Viga"), u"%s", u"C:\\100%d%s.shp");
    EXPECT_NE(text.size(), ReadAll(log.GetLastFile().Utf8()).size());
    EXPECT_NE(ReadAll(log.GetLastFile().Utf8()).find("} C:\\100%d%s.shp\n"), std::string::npos);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "C:\\100%d%s.shp");
}

TEST(AppLog, AFolderThatTakesNoLogWarnsOnceAndNoLogIsWrittenElsewhere)
{
    TempDir dir;
    TempDir work;
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // Working in an empty folder lets the end of the test see whether any fallback log was made in
    // the current folder.
    ASSERT_EQ(::chdir(work.path.c_str()), 0);
    FixedClock clock(At(2016, 1, 2, 3, 4, 5));
    CAppLog log;
    // This folder does not exist, so every open of the day's file fails.
    log.SetFolder(CStrW((dir.path + "/missing/").c_str()));
    BoxRecorder boxes;
    WriteAppLog(&log, 0, u"lost 1");
    WriteAppLog(&log, 0, u"lost 2");
    EXPECT_EQ(log.GetLastFile().Utf8(), dir.path + "/missing/Log-2016-01-02.log");
    // Two failed writes give one box with no owner and a fail count of 1, so the warning is shown
    // once.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Viga");
    EXPECT_EQ(boxes.boxes[0].text, "LOGI kirjutamine ebaõnnestus!\nKontrolli, kas kataloog LOG "
                                   "eksisteerib ja kas sinna on õigus "
                                   "kirjutada?\nLogide kirjutamine on välja lülitatud!.");
    EXPECT_EQ(boxes.boxes[0].owner, nullptr);
    EXPECT_EQ(log.GetFailCount(), 1);
    // The lines are lost: no log is written in the current folder.
    EXPECT_TRUE(std::filesystem::is_empty(work.path));
    ASSERT_EQ(::chdir(cwd), 0);
}

TEST(AppLog, ThreadsNeverMixTheirLines)
{
    TempDir dir;
    CAppLog log;
    log.SetFolder(CStrW(dir.path.c_str()));
    // Each body is 3000 letters of two UTF-8 bytes each, so any mixing of two writes breaks the
    // tail comparison below.
    const std::u16string body(3000, u'ä');
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                WriteAppLog(&log, 0, u"%d %d %s", t, i, body);
        });
    for (auto& th : threads)
        th.join();
    const auto lines = Lines(ReadAll(log.GetLastFile().Utf8()));
    // 8 threads times 50 messages each.
    ASSERT_EQ(lines.size(), 400u);
    // Each line is one whole message: "[hh:mm:ss]{user} <thread> <index> " and 3000 letters.
    std::string tail;
    for (int i = 0; i < 3000; ++i)
        tail += "ä";
    for (const auto& l : lines) {
        ASSERT_EQ(l[0], '[');
        // "[hh:mm:ss]" puts ']' at index 9 and '{' at index 10.
        ASSERT_EQ(l.substr(9, 2), "]{");
        const size_t brace = l.find("} ");
        ASSERT_NE(brace, std::string::npos);
        // brace + 2 holds the one-digit thread number and brace + 3 a space. Searching from brace
        // + 4 therefore finds the space after the message index, right before the body.
        const size_t space = l.find(' ', brace + 4);
        ASSERT_NE(space, std::string::npos);
        ASSERT_EQ(l.substr(space + 1), tail) << l.substr(0, 80);
    }
}

TEST(AppLog, MessageFamilyLevelsStylesAndAnswers)
{
    TempDir dir;
    CAppLog log;
    log.SetFolder(CStrW(dir.path.c_str()));
    // The recorder's answer here is IDYES, and the two questions below return it as true.
    BoxRecorder boxes(IDYES);
    // With threshold 0 a warning is shown but not logged; an error is logged.
    MessageWarning(nullptr, &log, CStrW(u"Hoiatus"), u"hoiatus %d", 1);
    EXPECT_EQ(ReadAll(log.GetLastFile().Utf8()), "");
    MessageError(nullptr, &log, CStrW(u"Viga"), u"viga %s", u"x");
    EXPECT_NE(ReadAll(log.GetLastFile().Utf8()).find("viga x"), std::string::npos);

    // Level 2 lets the question lines be logged, as the checks on the file below show.
    log.SetLevel(2);
    EXPECT_TRUE(MessageQuestion(nullptr, &log, CStrW(u"Küsimus"), u"Kustutada?"));
    EXPECT_TRUE(MessageQuestionInfo(nullptr, &log, CStrW(), u"Uus versioon?"));
    EXPECT_EQ(MessageInfo(nullptr, nullptr, CStrW(u"Info"), u"valmis"), 0);
    ASSERT_EQ(boxes.boxes.size(), 5u);
    // The expected styles in call order: warning, error, question, question with info, info.
    const unsigned styles[] = {MB_ICONWARNING | MB_OK, MB_ICONERROR | MB_OK,
                               MB_ICONQUESTION | MB_YESNO, MB_ICONQUESTION | MB_YESNO,
                               MB_ICONINFORMATION | MB_OK};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(boxes.boxes[i].type, styles[i]);
    EXPECT_EQ(boxes.boxes[3].title, "");  // a null title shows an empty title
    const std::string text = ReadAll(log.GetLastFile().Utf8());
    EXPECT_NE(text.find("Kustutada?"), std::string::npos);
    EXPECT_NE(text.find("Uus versioon?"), std::string::npos);
    EXPECT_EQ(text.find("valmis"), std::string::npos);  // no log object: not logged

    // With IDNO as the answer the question returns false; a null log is accepted here too.
    BoxRecorder no(IDNO);
    EXPECT_FALSE(MessageQuestion(nullptr, nullptr, CStrW(u"K"), u"?"));
}

TEST(AppLog, BoxesWithoutOwnerGoToTheMainWindow)
{
    BoxRecorder boxes;
    // Two distinct handles, compared only by value. The box owner is the given window, else the
    // main window set here, else null once that is cleared.
    HWND main = reinterpret_cast<HWND>(0x1234);
    HWND own = reinterpret_cast<HWND>(0x5678);
    SetMainWindowHandle(main);
    MessageInfo(nullptr, nullptr, CStrW(u"t"), u"a");
    MessageInfo(own, nullptr, CStrW(u"t"), u"b");
    SetMainWindowHandle(nullptr);
    MessageInfo(nullptr, nullptr, CStrW(u"t"), u"c");
    ASSERT_EQ(boxes.boxes.size(), 3u);
    EXPECT_EQ(boxes.boxes[0].owner, main);
    EXPECT_EQ(boxes.boxes[1].owner, own);
    EXPECT_EQ(boxes.boxes[2].owner, nullptr);
}

TEST(AppLog, LanguageTextAsFormatIsSafe)
{
    // A language file may hold any text; it is formatted with typed arguments only.
    BoxRecorder boxes;
    // There is one argument for five conversions. The first %s takes a.shp and the rest stay as
    // text, as the expected box shows.
    MessageError(nullptr, nullptr, CStrW(u"Viga"), u"Fail %s %s %d %n %p puudub", u"a.shp");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Fail a.shp %s %d %n %p puudub");
}

TEST(AppLog, MessageFailure)
{
    TempDir dir;
    CAppLog log;
    log.SetFolder(CStrW(dir.path.c_str()));
    BoxRecorder boxes;
    // At the default threshold 0 the level-1 line is not written.
    MessageFailure(&log, u"Programm %s juba töötab", u"Tarnavel-Druin");
    EXPECT_EQ(ReadAll(log.GetLastFile().Utf8()), "");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Viga");  // the program's own title, in its language
    // The box type is the warning icon alone, with no button bits added.
    EXPECT_EQ(boxes.boxes[0].type, MB_ICONWARNING);
    EXPECT_EQ(boxes.boxes[0].text, "Programm Tarnavel-Druin juba töötab");
    // The title comes from the WN_ERROR text when one is set. It is cleared right after so later
    // tests keep the default title.
    TheAppData().SetText(CStrW(u"WN_ERROR"), CStrW(u"Tõrge"));
    MessageFailure(nullptr, u"x");
    TheAppData().SetText(CStrW(u"WN_ERROR"), CStrW());
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].title, "Tõrge");
    // Dropping the second box keeps index 1 free for the next one.
    boxes.boxes.pop_back();
    log.SetLevel(1);
    // Level 1 now lets the failure line be written. The 5000-letter text is cut to 4095 in the
    // box, and the log line carries the "ErrorBox: " prefix.
    MessageFailure(&log, u"%s", std::u16string(5000, u'y'));
    EXPECT_EQ(boxes.boxes[1].text.size(), 4095u);
    EXPECT_NE(ReadAll(log.GetLastFile().Utf8()).find("} ErrorBox: yyy"), std::string::npos);
}

TEST(AppLog, LogLastError)
{
    TempDir dir;
    TheAppLog().SetFolder(CStrW(dir.path.c_str()));
    // Code 0 logs nothing, while code 2 logs its number with the system's description. 0 is set
    // again at the end so no later test sees code 2.
    SetLastSystemError(0);
    LogLastError();
    EXPECT_EQ(ReadAll(TheAppLog().GetLastFile().Utf8()), "");
    SetLastSystemError(2);
    LogLastError();
    const std::string text = ReadAll(TheAppLog().GetLastFile().Utf8());
    EXPECT_NE(text.find("ErrorCode: 2  Description: No such file or directory"), std::string::npos)
        << text;
    SetLastSystemError(0);
}

TEST(AppLog, TimeStampAndRoundValue)
{
    {
        FixedClock clock(At(2015, 3, 2, 4, 5, 6));
        // The time stamp is yyyyMMddhhmmss: 2015-03-02 04:05:06 gives 20150302040506.
        EXPECT_EQ(GetTimeStamp().Utf8(), "20150302040506");
    }
    // The cut between rounding up and down lies between 2.4998 and 2.4999, mirrored away from zero
    // for negatives. 1e20 is clamped to the largest int, 2147483647.
    struct Case {
        double v;
        int want;
    } cases[] = {{2.4999, 3}, {2.4998, 2}, {-2.4999, -3},     {-2.4998, -2},
                 {0.0, 0},    {7.0, 7},    {1e20, 2147483647}};
    for (const Case& c : cases)
        EXPECT_EQ(RoundValue(c.v), c.want) << c.v;
}

// The day's log a link onto a file held for the user, a hard link of one or a pipe: the line is not
// written, nothing waits, the held file keeps its bytes, no box and no log elsewhere.
TEST(AppLog, TheDaysFileIsNeverAHeldFilePipeOrDevice)
{
    TempDir dir;
    const std::string table = dir.path + "/kataster.dbf";
    std::ofstream(table) << "the table's bytes";
    // The held list names the layer's .shp, while the planted day's file points at the .dbf beside
    // it, which must keep its bytes.
    SetHeldFiles(HeldKind::Layer, {{HeldKind::Layer, "kataster", dir.path + "/kataster.shp"}});
    FixedClock clock(At(2016, 1, 2, 3, 4, 5));
    const std::string day = dir.path + "/Log/Log-2016-01-02.log";
    std::filesystem::create_directories(dir.path + "/Log");
    // Three ways to plant the day's file: a symbolic link to the table, a hard link to it, and a
    // named pipe, where a blocking open would wait.
    const std::vector<std::function<void()>> plants = {
        [&] { std::filesystem::create_symlink(table, day); },
        [&] { std::filesystem::create_hard_link(table, day); },
        [&] { ASSERT_EQ(mkfifo(day.c_str(), 0600), 0); },
    };
    for (size_t i = 0; i < plants.size(); ++i) {
        SCOPED_TRACE(i);
        // Removing the name first lets each plant create it afresh; these filesystem calls fail on
        // a name that exists.
        std::filesystem::remove(day);
        plants[i]();
        // A new log for each case, so the fail count and refusal state do not carry over.
        CAppLog log;
        log.SetFolder(CStrW((dir.path + "/Log/").c_str()));
        BoxRecorder boxes;
        alarm(5);  // a wait on the pipe ends the test program
        WriteAppLog(&log, 0, u"a line");
        // alarm(0) cancels the pending alarm once the write has returned.
        alarm(0);
        EXPECT_TRUE(boxes.boxes.empty());
        // A refused day's file is not counted as a write failure and shows no box.
        EXPECT_EQ(log.GetFailCount(), 0);
        EXPECT_EQ(ReadAll(table), "the table's bytes");
    }
    SetHeldFiles(HeldKind::Layer, {});
}

// The day's log a second name (a hard link) of a file: of a file no list holds, as at the start
// line, written before the held files are known; of the open document replaced by its own
// saver since the held list was read (a new file under the same name). Neither the program's
// log nor a library's writes it, the file keeps its bytes, stderr tells the refusal once.
TEST(AppLog, TheDaysFileIsNeverASecondNameOfAFile)
{
    const struct {
        const char* what;
        bool held;  // the document is held, read, and replaced by its saver before the link
    } cases[] = {{"a file before any is held", false}, {"the document saved since", true}};
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string file = dir.path + "/default.gst";
        std::ofstream(file) << "the document";
        // Each case gets its own folder, Log1 or Log2, so the first case's refusal cannot affect
        // the second.
        const std::string folder = dir.path + "/Log" + std::to_string(++number) + "/";
        std::filesystem::create_directories(folder);
        FixedClock clock(At(2016, 1, 2, 3, 4, 5));
        const std::string day = folder + "Log-2016-01-02.log";
        CAppLog log;
        log.SetFolder(CStrW(folder.c_str()));
        std::string bytes = "the document";
        if (c.held) {
            SetHeldFiles(HeldKind::Document, {{HeldKind::Document, std::string(), file}});
            // This write reads the held list and creates the day's file. Removing that file lets
            // the hard link below take its name.
            WriteAppLog(&log, 0, u"the held files read");
            std::filesystem::remove(day);
            bytes = "saved document\n";
            // The saver puts a new file under the document's name, so the hard link made next goes
            // to a file the earlier held list did not know.
            ASSERT_TRUE(
                ReplaceFileContents(file, bytes, static_cast<std::string*>(nullptr), {file}));
        }
        std::filesystem::create_hard_link(file, day);
        // A library logger in the same folder meets the same day's file, and refusedCount of 1
        // shows that it refused too.
        CLogger library;
        library.SetLogDir(folder.c_str(), nullptr);
        BoxRecorder boxes;
        testing::internal::CaptureStderr();
        WriteAppLog(&log, 0, u"a second line");
        WriteLog(&library, "a library's line");
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(ReadAll(file), bytes);
        EXPECT_EQ(library.refusedCount, 1);
        // The second search starts past the first match and must find nothing: the refusal is told
        // once on stderr even though both loggers refused.
        const size_t first = told.find("not a log file the program writes");
        EXPECT_NE(first, std::string::npos) << told;
        EXPECT_EQ(told.find("not a log file the program writes", first + 1), std::string::npos)
            << told;
        SetHeldFiles(HeldKind::Document, {});
    }
}

// The day's log a second name of a file (the hard link a backup with "cp -al" makes), then, in
// another folder, a link: neither is written, the day's lines of the program and of a library
// go on in the program's own file beside it, and each refused file is told once in the window,
// in a box shown when the window's events next run (not inside the write).
TEST(AppLog, ARefusedDaysFileIsToldInTheWindowOnceAndTheDayGoesOnBesideIt)
{
    int argc = 1;
    char name[] = "shell_test";
    char* argv[] = {name, nullptr};
    // A QCoreApplication lets processEvents run the posted box. The previous teller is kept and
    // put back at the end.
    const QCoreApplication app(argc, argv);
    const LogRefusalTeller previous = SetLogRefusalTeller(&TellRefusedLogInWindow);
    TempDir dir;
    FixedClock clock(At(2016, 1, 2, 3, 4, 5));
    const struct {
        const char* folder;
        const char* why;
    } cases[] = {{"Log", "see on ka teise faili nimi (kõvaviide)"},
                 {"Log2", "see on sümboolne link teisele failile"}};
    // One log and one library logger serve both folders, yet each newly refused file still gets
    // its own box.
    CAppLog log;
    CLogger library;
    std::filesystem::create_directories(dir.path + "/varukoopia");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = dir.path + "/" + c.folder + "/";
        std::filesystem::create_directories(folder);
        const std::string day = folder + "Log-2016-01-02.log";
        const std::string kept = dir.path + "/varukoopia/" + c.folder + ".log";
        std::ofstream(kept) << "an earlier line\n";
        // Log gets a hard link to the kept file and Log2 a symbolic link to it.
        if (std::string(c.folder) == "Log")
            std::filesystem::create_hard_link(kept, day);
        else
            std::filesystem::create_symlink(kept, day);
        log.SetFolder(CStrW(folder.c_str()));
        library.SetLogDir(folder.c_str(), nullptr);
        BoxRecorder boxes;
        WriteAppLog(&log, 0, u"the first line");
        WriteLog(&library, "a library's line");
        WriteAppLog(&log, 0, u"the second line");
        // No box yet: the notice is posted and only shows when events run.
        EXPECT_TRUE(boxes.boxes.empty()) << "told inside the write";
        QCoreApplication::processEvents();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Hoiatus");
        // The box names the refused path, the case's reason and the -2 file beside it. All three
        // lines, including the library's, are found in that file.
        EXPECT_EQ(boxes.boxes[0].text, "Logifaili " + day + " ei kirjutata, sest " + c.why +
                                           ". Logi jätkub failis " + folder +
                                           "Log-2016-01-02-2.log.");
        EXPECT_EQ(ReadAll(kept), "an earlier line\n");
        const std::string beside = ReadAll(folder + "Log-2016-01-02-2.log");
        for (const char* line : {"the first line", "a library's line", "the second line"})
            EXPECT_NE(beside.find(line), std::string::npos) << line;
        // A further write to the same refused name shows no second box.
        WriteAppLog(&log, 0, u"a third line");
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes.boxes.size(), 1u) << "told once";
    }
    SetLogRefusalTeller(previous);
}

// The system's common reasons in the program's language, each with the system's own text in the
// log; another reason as the system gives it.
TEST(AppLog, SystemReasonsAreToldInEstonianAndLoggedAsTheSystemGivesThem)
{
    TempDir dir;
    FixedClock clock(At(2016, 1, 2, 3, 4, 5));
    // The shared log's folder is saved here and restored at the end.
    const CStrW previous = TheAppLog().GetFolder();
    TheAppLog().SetFolder(CStrW((dir.path + "/").c_str()));
    const struct {
        int code;
        const char* text;
    } cases[] = {{ENOSPC, "kettal pole vaba ruumi"},
                 {EROFS, "failisüsteem on ainult lugemiseks"},
                 {EACCES, "selleks pole piisavalt õiguseid"},
                 {EPERM, "selleks pole piisavalt õiguseid"},
                 {ENOENT, "sellist faili või kausta ei ole"},
                 {ENOTDIR, "tee osa ei ole kaust"},
                 {EISDIR, "see on kaust"},
                 {EMLINK, "liiga palju viiteid"},
                 {ELOOP, "see on lõputu viidete ahel"},
                 {EMFILE, "liiga palju avatud faile"},
                 {ENFILE, "liiga palju avatud faile"},
                 {EDQUOT, "kasutaja kettakvoot on täis"},
                 {EIO, "sisend-väljundviga (ketas või seade ei vasta)"},
                 {ENAMETOOLONG, "failinimi on liiga pikk"},
                 {EFBIG, "File too large"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Each call also logs the code with its strerror text, which the next check finds in the
        // day's file. EFBIG has no text of its own and comes back as the system's. EACCES and
        // EPERM share one text, as do EMFILE and ENFILE.
        EXPECT_EQ(SystemReasonText(c.code).Utf8(), c.text);
        EXPECT_NE(ReadAll(dir.path + "/Log-2016-01-02.log")
                      .find("ErrorCode: " + std::to_string(c.code) +
                            "  Description: " + std::strerror(c.code)),
                  std::string::npos);
    }
    // Code 0 has no reason text.
    EXPECT_TRUE(SystemReasonText(0).IsEmpty());
    TheAppLog().SetFolder(previous);
}
