// The rule held at the write itself: every way the program writes a file (a replacement, a file
// written in place, a log line) looks at the file it acts on, by a descriptor, and never writes
// a file held for the user (an open layer's file with a raster's real image, the open map
// document, the settings file), a pipe or a device, nor through a link put in place after the
// check.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>
#include <thread>

#include "platform/heldfiles.h"
#include "platform/writefailure.h"
#include "support/CLogger.h"
#include "support/FileReplacement.h"
#include "support/WriteTarget.h"
#include "testing/SmallDisk.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class HeldWriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/held-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        for (const char* name : {"kataster.shp", "kataster.shx", "kataster.dbf", "default.gst",
                                 "Tarnavel-Druin.ini", "Pilt_2019.tif", "muu.txt"})
            std::ofstream(dir / name) << "the bytes of " << name;
        // A raster layer read through a header: the layer is named "ortofoto.TIF", the header
        // beside it names the real image.
        std::ofstream(dir / "ortofoto.tab") << "!table\r\n!version 300\r\n\r\nDefinition Table\r\n"
                                               "  File \"Pilt_2019.tif\"\r\n  Type \"RASTER\"\r\n";
        SetHeldFiles(HeldKind::Layer, {{HeldKind::Layer, "kataster", Path("kataster.shp")},
                                       {HeldKind::Layer, "ortofoto", Path("ortofoto.TIF")}});
        SetHeldFiles(HeldKind::Document, {{HeldKind::Document, "", Path("default.gst")}});
        SetHeldFiles(HeldKind::Settings, {{HeldKind::Settings, "", Path("Tarnavel-Druin.ini")}});
        ASSERT_EQ(mkfifo(Path("toru").c_str(), 0600), 0);
        // A device node on a file system of the test's own (root only): never the system's.
        if (geteuid() == 0) {
            mount.emplace(Path("seadmed"), 0, "1m");
            if (mount->mounted &&
                mknod(Path("seadmed/null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
                device = Path("seadmed/null");
        }
    }
    void TearDown() override
    {
        for (HeldKind kind : {HeldKind::Layer, HeldKind::Document, HeldKind::Settings})
            SetHeldFiles(kind, {});
        mount.reset();
        fs::remove_all(dir);
    }
    // Whether the case cannot be made here (a device node needs root).
    bool Skipped(const struct Case& c) const;
    std::string Path(const std::string& name) const { return (dir / name).string(); }

    // The held files' bytes, which no write may change.
    std::string HeldBytes() const
    {
        return ReadAll(dir / "kataster.dbf") + ReadAll(dir / "default.gst") +
               ReadAll(dir / "Tarnavel-Druin.ini") + ReadAll(dir / "Pilt_2019.tif");
    }

    fs::path dir;
    std::optional<TestMount> mount;
    std::string device;
};

// Where a writer's file leads, and how the write is refused.
struct Case {
    const char* what;
    const char* leadsTo;  // a link there; null: the file is the fifo itself
    bool hardLink;
    int code;  // FileReplacementError
    HeldKind kind;
    const char* holder;
};

const Case kCases[] = {
    {"link onto an open layer's file", "kataster.dbf", false, FileReplacementError::kHeld,
     HeldKind::Layer, "kataster"},
    {"hard link of an open layer's file", "kataster.dbf", true, FileReplacementError::kHeld,
     HeldKind::Layer, "kataster"},
    {"link onto a raster's real image", "Pilt_2019.tif", false, FileReplacementError::kHeld,
     HeldKind::Layer, "ortofoto"},
    {"link onto the open document", "default.gst", false, FileReplacementError::kHeld,
     HeldKind::Document, ""},
    {"link onto the settings file", "Tarnavel-Druin.ini", false, FileReplacementError::kHeld,
     HeldKind::Settings, ""},
    {"fifo", nullptr, false, FileReplacementError::kNotRegular, HeldKind::Layer, ""},
    {"link onto a device", "seadmed/null", false, FileReplacementError::kNotRegular,
     HeldKind::Layer, ""},
};

bool HeldWriteTest::Skipped(const Case& c) const
{
    return c.leadsTo && std::string(c.leadsTo) == "seadmed/null" && device.empty();
}

// Makes name what the case says.
void Plant(const fs::path& dir, const std::string& name, const Case& c)
{
    const fs::path file = dir / name;
    fs::remove(file);
    if (!c.leadsTo) {
        ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        return;
    }
    const fs::path to = dir / c.leadsTo;
    if (c.hardLink)
        fs::create_hard_link(to, file);
    else
        fs::create_symlink(to, file);
}

// Every way a replacement takes a file (its contents, a library's write, a companion of one)
// refuses each case with its reason, before anything is written; nothing held changes.
TEST_F(HeldWriteTest, AReplacementRefusesEveryHeldFilePipeAndDevice)
{
    const std::string held = HeldBytes();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        if (Skipped(c))
            continue;
        Plant(dir, "Kaart.jpgw", c);
        Plant(dir, "valja.dbf", c);
        alarm(30);
        FileReplacementError contents;
        EXPECT_FALSE(ReplaceFileContents(Path("Kaart.jpgw"), "world file", &contents));
        FileReplacement library;
        FileReplacementError written;
        EXPECT_EQ(library.AddWritten(Path("valja.shp"), {"shx", "dbf"}, &written), "");
        alarm(0);
        for (const FileReplacementError* e : {&contents, &written}) {
            EXPECT_EQ(e->code, c.code);
            EXPECT_EQ(e->step, "check");
            if (c.code == FileReplacementError::kHeld) {
                EXPECT_EQ(e->heldKind, c.kind);
                EXPECT_EQ(e->holder, c.holder);
            }
        }
        EXPECT_EQ(written.file, Path("valja.dbf"));
        EXPECT_EQ(HeldBytes(), held);
    }
    // The writer's own held file is written: the document by its saver, under its own name.
    EXPECT_TRUE(ReplaceFileContents(Path("default.gst"), "saved",
                                    static_cast<std::string*>(nullptr), {Path("default.gst")}));
    EXPECT_EQ(ReadAll(dir / "default.gst"), "saved");
    // A link named as the writer's own does not make the file it names so.
    fs::create_symlink(dir / "kataster.dbf", dir / "oma.gst");
    FileReplacementError own;
    EXPECT_FALSE(ReplaceFileContents(Path("oma.gst"), "saved", &own, {Path("oma.gst")}));
    EXPECT_EQ(own.code, FileReplacementError::kHeld);
}

// Whether another user could put a link at path: its folder is not this user's alone.
bool OthersMayWriteBeside(const fs::path& path)
{
    struct stat st { };
    return stat(path.parent_path().c_str(), &st) == 0 &&
           (st.st_uid != geteuid() || (st.st_mode & 022) != 0);
}

// A library makes the files it is handed itself, following a link at their names (as fopen
// "wb" does). The map's folder is one other users write too: a link onto a held file that one
// of them puts at a name the library is handed, or at a companion's, before the library writes,
// is never written through; the held files keep their bytes.
TEST_F(HeldWriteTest, ALibraryNeverWritesThroughALinkPutAtItsNames)
{
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    const std::string held = HeldBytes();
    for (const char* planted : {"shp", "dbf"}) {
        SCOPED_TRACE(planted);
        FileReplacement library;
        std::string error;
        const std::string shp = library.AddWritten(Path("valja.shp"), {"shx", "dbf"}, &error);
        ASSERT_FALSE(shp.empty()) << error;
        const std::string stem = shp.substr(0, shp.size() - 3);
        const fs::path at = stem + planted;
        if (OthersMayWriteBeside(at))
            fs::create_symlink(dir / "kataster.dbf", at);
        for (const char* ending : {"shp", "shx", "dbf"}) {
            const int fd = ::open((stem + ending).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            ASSERT_GE(fd, 0) << stem + ending;
            EXPECT_EQ(::write(fd, ending, 3), 3);
            ::close(fd);
        }
        EXPECT_EQ(HeldBytes(), held);
        if (library.Commit(&error)) {
            EXPECT_EQ(ReadAll(dir / "valja.shp"), "shp");
            EXPECT_EQ(ReadAll(dir / "valja.dbf"), "dbf");
        }
        EXPECT_EQ(HeldBytes(), held);
    }
}

// A file of a set that becomes a held file, a link or a pipe after it joined the set is looked
// at again where the commit acts on it: the set stops before its first change.
TEST_F(HeldWriteTest, TheCommitLooksAtEachFileAgainWhereItActsOnIt)
{
    const std::string held = HeldBytes();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        if (Skipped(c))
            continue;
        fs::remove(dir / "Kaart.jpgw");
        std::ofstream(dir / "Kaart.jpgw") << "old";
        FileReplacement files;
        ASSERT_TRUE(
            files.AddContents(Path("Kaart.jpgw"), "new", static_cast<std::string*>(nullptr)));
        Plant(dir, "Kaart.jpgw", c);
        FileReplacementError error;
        alarm(30);
        EXPECT_FALSE(files.Commit(&error));
        alarm(0);
        // A link put in the file's place after its chain was followed is refused as a link.
        EXPECT_EQ(error.code, c.hardLink  ? FileReplacementError::kHeld
                              : c.leadsTo ? FileReplacementError::kLink
                                          : FileReplacementError::kNotRegular);
        EXPECT_EQ(HeldBytes(), held);
    }
}

// A thread swaps the file between a regular file and a link onto an open layer's table while
// the file is replaced, 200 times: the replacement either refuses or replaces the name, never
// the table.
TEST_F(HeldWriteTest, ASwapLoopNeverLandsAWriteOnAHeldFile)
{
    const std::string table = ReadAll(dir / "kataster.dbf");
    struct stat tableId { };
    ASSERT_EQ(::stat(Path("kataster.dbf").c_str(), &tableId), 0);
    const std::string file = Path("Kaart.jpgw");
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        for (unsigned i = 0; !stop; ++i) {
            const std::string swap = file + ".swap";
            if (i % 2)
                (void)::symlink(Path("kataster.dbf").c_str(), swap.c_str());
            else
                std::ofstream(swap) << "regular";
            (void)::rename(swap.c_str(), file.c_str());
        }
    });
    int written = 0, refused = 0;
    for (int run = 0; run < 200; ++run) {
        FileReplacement files;
        FileReplacementError error;
        const bool ok = files.AddContents(file, "world file " + std::to_string(run), &error) &&
                        files.Commit(&error);
        ++(ok ? written : refused);
        // Refused as a held file, as no regular file, or as a link that went while it was read.
        if (!ok) {
            EXPECT_TRUE(error.code == FileReplacementError::kHeld ||
                        error.code == FileReplacementError::kLink ||
                        error.code == FileReplacementError::kNotRegular || error.code == ENOENT ||
                        error.code == EINVAL)
                << error.Detail();
        }
    }
    stop = true;
    swapper.join();
    struct stat now { };
    ASSERT_EQ(::stat(Path("kataster.dbf").c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, tableId.st_ino);
    EXPECT_EQ(ReadAll(dir / "kataster.dbf"), table);
    std::printf("swap loop: %d written, %d refused\n", written, refused);
}

// A file written in place (a log, a track) is opened without following a link and without
// waiting, and the descriptor is refused for every case; a regular file of its own is written.
TEST_F(HeldWriteTest, AFileWrittenInPlaceIsOpenedAndCheckedByItsDescriptor)
{
    const std::string held = HeldBytes();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        if (Skipped(c))
            continue;
        Plant(dir, "rada.dbf", c);
        WriteRefusal refusal;
        alarm(30);
        const int fd = OpenForAppend(Path("rada.dbf"), O_WRONLY | O_APPEND | O_TRUNC, {}, &refusal);
        alarm(0);
        EXPECT_EQ(fd, -1);
        if (fd >= 0)
            ::close(fd);
        // A link is not followed at all; what is opened is refused by its descriptor.
        const int code = errno;
        if (c.leadsTo && !c.hardLink) {
            EXPECT_EQ(code, ELOOP);
        } else {
            EXPECT_TRUE(refusal || code == ENXIO) << std::strerror(code);
        }
        EXPECT_EQ(HeldBytes(), held);
    }
    // The track's own set, held by its layer, is written by its own writer.
    SetHeldFiles(HeldKind::Layer, {{HeldKind::Layer, "rada", Path("rada.shp")}});
    fs::remove(dir / "rada.dbf");
    std::ofstream(dir / "rada.dbf") << "rows";
    WriteRefusal refusal;
    EXPECT_EQ(OpenForAppend(Path("rada.dbf"), O_RDWR, {}, &refusal), -1);
    EXPECT_EQ(refusal.cause, WriteRefusal::Cause::OpenLayerFile);
    const int own = OpenForAppend(Path("rada.dbf"), O_RDWR, {Path("rada.shp")}, &refusal);
    EXPECT_GE(own, 0);
    EXPECT_EQ(::fcntl(own, F_GETFL) & O_NONBLOCK, 0);
    ::close(own);
}

// The library log's day's file in each case: the line is not written, nothing waits, nothing
// held changes, no log is written in the current folder.
TEST_F(HeldWriteTest, ALogLineIsNeverWrittenIntoAHeldFilePipeOrDevice)
{
    const std::string held = HeldBytes();
    const fs::path cwd = fs::current_path();
    fs::create_directories(dir / "work");
    fs::current_path(dir / "work");
    fs::create_directories(dir / "Log");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        if (Skipped(c))
            continue;
        CLogger logger;
        logger.SetLogDir(Path("Log").c_str(), nullptr);
        char name[64];
        const time_t now = ::time(nullptr);
        struct tm local { };
        ::localtime_r(&now, &local);
        std::strftime(name, sizeof name, "Log-%Y-%m-%d.log", &local);
        Plant(dir, std::string("Log/") + name, c);
        alarm(30);
        WriteLog(&logger, "a line");
        alarm(0);
        EXPECT_EQ(logger.refusedCount, 1);
        EXPECT_EQ(logger.failCount, 0);
        EXPECT_EQ(HeldBytes(), held);
        fs::remove(dir / "Log" / name);
    }
    EXPECT_TRUE(fs::is_empty(dir / "work"));
    fs::current_path(cwd);
}

// Each held file replaced by its own writer (a new file under the same name: the layer's table
// by its layer, the document by its saver, the settings by their flush) after the held list
// was read and looked at: a hard link of it as the day's log, as the track's table, as a
// replacement's file, is refused by each writer; the file keeps its new bytes.
TEST_F(HeldWriteTest, AHeldFileReplacedByItsOwnWriterStaysHeld)
{
    fs::create_directories(dir / "Log");
    char day[64];
    const time_t now = ::time(nullptr);
    struct tm local { };
    ::localtime_r(&now, &local);
    std::strftime(day, sizeof day, "Log-%Y-%m-%d.log", &local);
    const struct {
        const char* file;
        const char* writer;  // the held file as its writer names it
        WriteRefusal::Cause cause;
    } held[] = {{"kataster.dbf", "kataster.shp", WriteRefusal::Cause::OpenLayerFile},
                {"default.gst", "default.gst", WriteRefusal::Cause::OpenDocument},
                {"Tarnavel-Druin.ini", "Tarnavel-Druin.ini", WriteRefusal::Cause::SettingsFile}};
    for (const auto& h : held) {
        SCOPED_TRACE(h.file);
        CLogger logger;
        logger.SetLogDir(Path("Log").c_str(), nullptr);
        // The held files' identities are looked at by a line and a check before the save.
        WriteLog(&logger, "before the save");
        struct stat before { };
        ASSERT_EQ(::stat(Path(h.file).c_str(), &before), 0);
        EXPECT_TRUE(RefuseHeldFile(before, Path(h.file)));
        fs::remove(dir / "Log" / day);
        const std::string bytes = std::string("saved by the writer of ") + h.file;
        ASSERT_TRUE(ReplaceFileContents(Path(h.file), bytes, static_cast<std::string*>(nullptr),
                                        {Path(h.writer)}));
        fs::create_hard_link(dir / h.file, dir / "Log" / day);
        WriteLog(&logger, "a second line");
        EXPECT_EQ(logger.refusedCount, 1);
        fs::create_hard_link(dir / h.file, dir / "rada.dbf");
        WriteRefusal refusal;
        EXPECT_EQ(OpenForAppend(Path("rada.dbf"), O_RDWR, {}, &refusal), -1);
        EXPECT_EQ(refusal.cause, h.cause);
        FileReplacementError error;
        EXPECT_FALSE(ReplaceFileContents(Path("rada.dbf"), "other bytes", &error));
        EXPECT_EQ(error.code, FileReplacementError::kHeld);
        EXPECT_EQ(ReadAll(dir / h.file), bytes);
        fs::remove(dir / "rada.dbf");
        fs::remove(dir / "Log" / day);
    }
}

// Another program saves a held file (a new file renamed over its name: a new identity), or
// gives a held name a file it had none of when the identities were found, after a check looked
// at them: every later check sees it. A write through a link onto the file, an append to a
// second name of it, a replacement whose file became it between its check and its commit, are
// each refused; the file keeps the other program's bytes.
TEST_F(HeldWriteTest, AHeldFileSavedByAnotherProgramStaysHeld)
{
    const struct {
        const char* file;
        bool appears;  // the name has no file until the other program makes one
        WriteRefusal::Cause cause;
    } held[] = {{"kataster.dbf", false, WriteRefusal::Cause::OpenLayerFile},
                {"default.gst", false, WriteRefusal::Cause::OpenDocument},
                {"Tarnavel-Druin.ini", false, WriteRefusal::Cause::SettingsFile},
                {"kataster.cpg", true, WriteRefusal::Cause::OpenLayerFile},
                {"Pilt_2019.tfw", true, WriteRefusal::Cause::OpenLayerFile}};
    const char* const writers[] = {"through a link", "second name appended to",
                                   "replaced between its check and its commit"};
    for (const auto& h : held)
        for (const std::string writer : writers) {
            SCOPED_TRACE(std::string(h.file) + ", " + writer);
            const fs::path file = dir / h.file;
            if (h.appears)
                fs::remove(file);
            // A check finds the identities as they are now.
            struct stat other { };
            ASSERT_EQ(::stat(Path("muu.txt").c_str(), &other), 0);
            EXPECT_FALSE(RefuseHeldFile(other, Path("muu.txt")));
            FileReplacement early;
            FileReplacementError error;
            const bool between = writer == writers[2];
            if (between) {
                fs::create_symlink(file, dir / "Kaart.jpgw");
                ASSERT_EQ(h.appears, early.AddContents(Path("Kaart.jpgw"), "world file", &error));
            }
            // Another program saves the file: written beside it, renamed over its name.
            const std::string bytes = std::string("saved elsewhere: ") + h.file;
            std::ofstream(dir / "tallestus.new") << bytes;
            ASSERT_EQ(::rename(Path("tallestus.new").c_str(), file.c_str()), 0);
            if (between) {
                EXPECT_FALSE(h.appears && early.Commit(&error));
                EXPECT_EQ(error.code, FileReplacementError::kHeld) << error.Detail();
            } else if (writer == writers[0]) {
                fs::remove(dir / "Kaart.jpgw");
                fs::create_symlink(file, dir / "Kaart.jpgw");
                EXPECT_FALSE(ReplaceFileContents(Path("Kaart.jpgw"), "world file", &error));
                EXPECT_EQ(error.code, FileReplacementError::kHeld) << error.Detail();
            } else {
                fs::create_hard_link(file, dir / "rada.dbf");
                WriteRefusal refusal;
                const int fd = OpenForAppend(Path("rada.dbf"), O_RDWR, {}, &refusal);
                EXPECT_EQ(fd, -1);
                if (fd >= 0)
                    ::close(fd);
                EXPECT_EQ(refusal.cause, h.cause);
            }
            EXPECT_EQ(ReadAll(file), bytes);
            fs::remove(dir / "Kaart.jpgw");
            fs::remove(dir / "rada.dbf");
        }
}

// The held files' identities are found, then a held file is moved away from its name outside
// the program: its identity is looked at again by the held name, and the file, now under a name
// no list holds, is written (as is a file given the old identity's inode number again).
TEST_F(HeldWriteTest, AFileMovedAwayFromAHeldNameIsNotHeld)
{
    struct stat st { };
    ASSERT_EQ(::stat(Path("kataster.shx").c_str(), &st), 0);
    ASSERT_TRUE(RefuseHeldFile(st, Path("kataster.shx")));
    fs::rename(dir / "kataster.shx", dir / "vana.shx");
    WriteRefusal refusal;
    const int fd = OpenForAppend(Path("vana.shx"), O_RDWR, {}, &refusal);
    EXPECT_GE(fd, 0);
    EXPECT_FALSE(refusal);
    if (fd >= 0)
        ::close(fd);
}

// The day's log a second name of a file no list holds (before the held files are known, as at
// the start line): the line is not written, the file keeps its bytes.
TEST_F(HeldWriteTest, ALogThatIsASecondNameOfAFileIsNotWritten)
{
    for (HeldKind kind : {HeldKind::Layer, HeldKind::Document, HeldKind::Settings})
        SetHeldFiles(kind, {});
    fs::create_directories(dir / "Log");
    char day[64];
    const time_t now = ::time(nullptr);
    struct tm local { };
    ::localtime_r(&now, &local);
    std::strftime(day, sizeof day, "Log-%Y-%m-%d.log", &local);
    const std::string before = ReadAll(dir / "muu.txt");
    fs::create_hard_link(dir / "muu.txt", dir / "Log" / day);
    CLogger logger;
    logger.SetLogDir(Path("Log").c_str(), nullptr);
    WriteLog(&logger, "---- Started ----");
    EXPECT_EQ(logger.refusedCount, 1);
    EXPECT_EQ(logger.failCount, 0);
    EXPECT_EQ(ReadAll(dir / "muu.txt"), before);
    // A writer in place that is no log (the track) writes a file of two names.
    WriteRefusal refusal;
    const int fd = OpenForAppend(Path("muu.txt"), O_RDWR, {}, &refusal);
    EXPECT_GE(fd, 0);
    if (fd >= 0)
        ::close(fd);
}

std::vector<LogRefusal>& ToldLogs()
{
    static std::vector<LogRefusal> told;
    return told;
}

void RecordLogRefusal(const LogRefusal& refusal)
{
    ToldLogs().push_back(refusal);
}

// The day's log of one logger in several folders, each refused another way (a second name as a
// backup's hard link makes, a link onto a held table, a pipe, and a second name whose file beside
// it is one too): no line goes into it, the day's lines go on in the program's own file beside
// it, and each refused file is told once, with that file.
TEST_F(HeldWriteTest, ARefusedLogGoesOnBesideItAndIsToldOncePerFile)
{
    const LogRefusalTeller previous = SetLogRefusalTeller(&RecordLogRefusal);
    ToldLogs().clear();
    char day[64];
    const time_t now = ::time(nullptr);
    struct tm local { };
    ::localtime_r(&now, &local);
    std::strftime(day, sizeof day, "Log-%Y-%m-%d", &local);
    const struct {
        const char* folder;
        const char* plant;  // what the day's file is
        LogRefusal::Why why;
        int beside;  // the number of the file the lines go to
    } cases[] = {{"varukoopia", "second name", LogRefusal::Why::SecondName, 2},
                 {"viide", "link onto the table", LogRefusal::Why::Link, 2},
                 {"logi-torust", "pipe", LogRefusal::Why::NotRegular, 2},
                 {"mõlemad", "second names", LogRefusal::Why::SecondName, 3}};
    CLogger logger;
    const std::string muu = ReadAll(dir / "muu.txt");
    const std::string table = ReadAll(dir / "kataster.dbf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plant);
        const fs::path folder = dir / c.folder;
        fs::create_directories(folder);
        const fs::path file = folder / (std::string(day) + ".log");
        if (std::string(c.plant) == "link onto the table")
            fs::create_symlink(dir / "kataster.dbf", file);
        else if (std::string(c.plant) == "pipe")
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        else
            fs::create_hard_link(dir / "muu.txt", file);
        if (c.beside == 3)
            fs::create_hard_link(dir / "muu.txt", folder / (std::string(day) + "-2.log"));
        logger.SetLogDir(folder.c_str(), nullptr);
        const size_t before = ToldLogs().size();
        alarm(30);
        WriteLog(&logger, "the first line in %s", c.folder);
        WriteLog(&logger, "the second line");
        alarm(0);
        const fs::path beside =
            folder / (std::string(day) + "-" + std::to_string(c.beside) + ".log");
        const std::string lines = ReadAll(beside);
        EXPECT_NE(lines.find(std::string("the first line in ") + c.folder), std::string::npos);
        EXPECT_NE(lines.find("the second line"), std::string::npos);
        ASSERT_EQ(ToldLogs().size(), before + 1);
        EXPECT_EQ(ToldLogs().back().file, file.string());
        EXPECT_EQ(ToldLogs().back().why, c.why);
        EXPECT_EQ(ToldLogs().back().instead, beside.string());
        EXPECT_EQ(ReadAll(dir / "muu.txt"), muu);
        EXPECT_EQ(ReadAll(dir / "kataster.dbf"), table);
    }
    EXPECT_EQ(logger.refusedCount, 8);
    SetLogRefusalTeller(previous);
}

// The real image a raster's header names, and its side files, are the layer's files.
TEST(FilesOfOpenLayer, ARasterReadThroughAHeaderHoldsTheImageItNames)
{
    char pattern[] = "/tmp/tab-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    std::ofstream(dir / "Pilt_2019.tif") << "image";
    std::ofstream(dir / "ortofoto.TAB") << "!table\r\nDefinition Table\r\n  File "
                                           "\"PILT_2019.TIF\"\r\n  Type \"RASTER\"\r\n";
    const std::vector<std::string> files = FilesOfOpenLayer((dir / "ortofoto.TIF").string());
    for (const char* name : {"Pilt_2019.tif", "Pilt_2019.tfw", "Pilt_2019.tif.aux.xml"})
        EXPECT_NE(std::find(files.begin(), files.end(), (dir / name).string()), files.end())
            << name;
    // A layer of the header itself, before it opens.
    const std::vector<std::string> header = FilesOfOpenLayer((dir / "ortofoto.TAB").string());
    EXPECT_NE(std::find(header.begin(), header.end(), (dir / "Pilt_2019.tif").string()),
              header.end());
    EXPECT_EQ(RasterTabFileEntry("!TABLE\r\n  FILE \"A B.JPG\"\r\n  TYPE \"RASTER\"\r\n"),
              "A B.JPG");
    EXPECT_EQ(RasterTabFileEntry("!TABLE\r\n  FILE \"A.DAT\"\r\n  TYPE NATIVE\r\n"), "");
    fs::remove_all(dir);
}

}  // namespace
