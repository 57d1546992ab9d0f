// Packing and unpacking work archives: the members, the replacement of an older archive, and a
// table of hostile archives that must write nothing outside their folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "workspace/fieldwork/WorkArchive.h"
#include "zip_util.h"
#include "support/ProcessIdentity.h"
#include "testing/DeadAndLiveProcess.h"

namespace {

void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// Every file and link below root, relative, without those inside the skipped folder.
QStringList FilesBelow(const QString& root, const QString& skip)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        if (rel != skip && !rel.startsWith(skip + QLatin1Char('/')))
            found << rel;
    }
    found.sort();
    return found;
}

// One entry of a hand-made archive: a regular file, or a link when link is set.
struct Entry {
    const char* name;
    QByteArray data;
    bool link = false;
};

void MakeArchive(const std::string& path, const std::vector<Entry>& entries)
{
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    ASSERT_NE(z, nullptr);
    for (const Entry& e : entries) {
        // libzip takes over a buffer only when it holds bytes: an empty entry is given none.
        void* copy = e.data.isEmpty() ? nullptr : std::malloc(size_t(e.data.size()));
        if (copy)
            std::memcpy(copy, e.data.constData(), size_t(e.data.size()));
        zip_source_t* src = zip_source_buffer(z, copy, zip_uint64_t(e.data.size()), copy ? 1 : 0);
        const zip_int64_t index = zip_file_add(z, e.name, src, ZIP_FL_ENC_GUESS);
        ASSERT_GE(index, 0) << e.name;
        if (e.link)
            zip_file_set_external_attributes(z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             (S_IFLNK | 0777u) << 16);
    }
    ASSERT_EQ(zip_close(z), 0);
}

// A source of size zero bytes, for an archive that unpacks to far more than it holds.
struct Zeros {
    zip_uint64_t size;
    zip_uint64_t given = 0;
};

zip_int64_t ZeroSource(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto* z = static_cast<Zeros*>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        z->given = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const zip_uint64_t n = std::min(len, z->size - z->given);
        std::memset(data, 0, size_t(n));
        z->given += n;
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = z->size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        std::memset(data, 0, 2 * sizeof(int));
        return 2 * sizeof(int);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
    default:
        return 0;
    }
}

void MakeBomb(const std::string& path, zip_uint64_t size)
{
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    ASSERT_NE(z, nullptr);
    Zeros zeros{size};
    zip_source_t* src = zip_source_function(z, ZeroSource, &zeros);
    const zip_int64_t index = zip_file_add(z, "bomb.shp", src, 0);
    ASSERT_GE(index, 0);
    zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    ASSERT_EQ(zip_close(z), 0);
}

}  // namespace

TEST(WorkArchive, PacksFlatMembersAndReplacesAnOlderArchive)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    const std::string archive = (d + QStringLiteral("Töö 1.zip")).toStdString();
    MakeArchive(archive, {{"old.txt", "old"}});
    std::vector<std::string> files;
    for (const char* ext : {".dbf", ".shp", ".shx", ".prj", ".jpg", ".jpgw"}) {
        QDir().mkpath(d + QStringLiteral("sub"));
        const QString path = d + QStringLiteral("sub/Too_1") + QLatin1String(ext);
        WriteFile(path, QByteArray("data") + ext);
        files.push_back(path.toStdString());
    }
    std::string error;
    ASSERT_TRUE(PackArchive(archive, files, &error)) << error;
    EXPECT_EQ(EntryNames(archive),
              (std::vector<std::string>{"Too_1.dbf", "Too_1.jpg", "Too_1.jpgw", "Too_1.prj",
                                        "Too_1.shp", "Too_1.shx"}));
    for (const std::string& f : files)
        EXPECT_FALSE(QFile::exists(QString::fromStdString(f)))
            << f << " was moved into the archive";
    EXPECT_EQ(FilesBelow(d, QStringLiteral("sub")), QStringList{QStringLiteral("Töö 1.zip")});
}

TEST(WorkArchive, AMissingMemberFailsAndKeepsTheOlderArchiveAndTheFiles)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    const std::string archive = (d + QStringLiteral("a.zip")).toStdString();
    MakeArchive(archive, {{"old.txt", "old"}});
    WriteFile(d + QStringLiteral("x.shp"), "shp");
    std::string error;
    EXPECT_FALSE(PackArchive(
        archive,
        {(d + QStringLiteral("x.shp")).toStdString(), (d + QStringLiteral("x.prj")).toStdString()},
        &error));
    EXPECT_NE(error.find("x.prj"), std::string::npos) << error;
    EXPECT_EQ(EntryNames(archive), std::vector<std::string>{"old.txt"});
    EXPECT_TRUE(QFile::exists(d + QStringLiteral("x.shp")));
}

TEST(WorkArchive, EntryNameRules)
{
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"a.shp", true},     {"sub/b.tab", true}, {"sub/", true},       {"Töö 1.jpg", true},
        {"../x.shp", false}, {"/abs.shp", false}, {"\\abs.shp", false}, {"sub/..\\..\\x", false},
        {"C:x.shp", false},  {"c:/x.shp", false}, {"a/../../x", false}, {"a/./b", false},
        {"", false},         {"a//b", false},     {"..", false},        {"a\\b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSafeEntryName(c.name), c.safe) << c.name;
}

// Hostile archives: each is refused or unpacked so that nothing lands outside the folder, and a
// file planted outside stays as it was.
TEST(WorkArchive, HostileArchivesWriteNothingOutsideTheFolder)
{
    const struct {
        const char* what;
        std::vector<Entry> entries;
        bool ok;
        QStringList inside;
    } cases[] = {
        {"parent", {{"a.shp", "a"}, {"../x.shp", "evil"}}, false, {}},
        {"absolute", {{"/abs.shp", "evil"}}, false, {}},
        {"backslashes", {{"sub/..\\..\\x", "evil"}}, false, {}},
        {"drive", {{"C:\\x.shp", "evil"}}, false, {}},
        {"link then member through it",
         {{"link", "..", true}, {"link/x.shp", "evil"}},
         true,
         {QStringLiteral("link"), QStringLiteral("link/x.shp")}},
        {"link to a file",
         {{"planted.txt", "../outside.txt", true}, {"b.tab", "b"}},
         true,
         {QStringLiteral("b.tab")}},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString root = dir.path() + QLatin1Char('/');
        WriteFile(root + QStringLiteral("outside.txt"), "untouched");
        QDir().mkpath(root + QStringLiteral("work"));
        const std::string archive = (root + QStringLiteral("w.zip")).toStdString();
        MakeArchive(archive, c.entries);
        const UnpackResult r =
            UnpackArchive(archive, (root + QStringLiteral("work")).toStdString());
        EXPECT_EQ(r.ok, c.ok) << c.what << ": " << r.error;
        EXPECT_EQ(FilesBelow(root, QStringLiteral("work")),
                  (QStringList{QStringLiteral("outside.txt"), QStringLiteral("w.zip")}))
            << c.what;
        EXPECT_EQ(FilesBelow(root + QStringLiteral("work"), QStringLiteral("-")), c.inside)
            << c.what;
        QFile outside(root + QStringLiteral("outside.txt"));
        ASSERT_TRUE(outside.open(QIODevice::ReadOnly));
        EXPECT_EQ(outside.readAll(), QByteArray("untouched")) << c.what;
    }
}

// Archives refused before anything is written, each with the reason and the entry it concerns:
// two entries of one name (the second would silently win), more files and folders than the
// limit (counting the folders a name holds), a name that leads out of the folder.
TEST(WorkArchive, RefusalsNameTheEntryAndTheReason)
{
    // 20 000 folders deep in one name of 40 000 characters: refused without a copy of each.
    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "a/";
    const std::string kDeepName = deep + "x.txt";
    const struct {
        const char* what;
        std::vector<Entry> entries;
        const char* renamedTo;  // the second entry's name is made this one, when set
        uint64_t entryLimit;
        UnpackFailure failure;
        const char* entry;
    } cases[] = {
        {"same name twice",
         {{"a.shp", "1"}, {"b.shp", "2"}},
         "a.shp",
         100,
         UnpackFailure::DuplicateName,
         "a.shp"},
        {"a folder and a file of one name",
         {{"k/", ""}, {"k", "2"}},
         nullptr,
         100,
         UnpackFailure::DuplicateName,
         "k"},
        {"more entries than the limit",
         {{"1.txt", "1"}, {"2.txt", "2"}, {"3.txt", "3"}, {"4.txt", "4"}},
         nullptr,
         3,
         UnpackFailure::TooManyEntries,
         ""},
        {"deep folders above the limit",
         {{"a/b/c/d/e.txt", "1"}},
         nullptr,
         4,
         UnpackFailure::TooManyEntries,
         ""},
        {"within the limit", {{"a/b/c/d.txt", "1"}}, nullptr, 4, UnpackFailure::None, ""},
        {"a folder listed after a file inside it",
         {{"k/x.txt", "1"}, {"k/", ""}},
         nullptr,
         100,
         UnpackFailure::None,
         ""},
        {"one name of more folders than the limit",
         {{kDeepName.c_str(), "1"}},
         nullptr,
         10000,
         UnpackFailure::TooManyEntries,
         ""},
        {"parent",
         {{"a.shp", "a"}, {"../x.shp", "evil"}},
         nullptr,
         100,
         UnpackFailure::UnsafeName,
         "../x.shp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString root = dir.path() + QLatin1Char('/');
        QDir().mkpath(root + QStringLiteral("work"));
        const std::string archive = (root + QStringLiteral("w.zip")).toStdString();
        MakeArchive(archive, c.entries);
        if (c.renamedTo) {
            // libzip adds no second entry of a name; the bytes of the archive are given one.
            QFile f(QString::fromStdString(archive));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            bytes.replace(QByteArray(c.entries[1].name), QByteArray(c.renamedTo));
            f.seek(0);
            f.write(bytes);
        }
        const UnpackResult r = UnpackArchive(archive, (root + QStringLiteral("work")).toStdString(),
                                             UNPACK_SIZE_LIMIT, c.entryLimit);
        EXPECT_EQ(r.ok, c.failure == UnpackFailure::None) << r.error;
        EXPECT_EQ(r.failure, c.failure) << r.error;
        EXPECT_EQ(r.entry, c.entry);
        if (!r.ok) {
            EXPECT_TRUE(QDir(root + QStringLiteral("work")).isEmpty()) << "nothing written";
        }
    }
}

// Links already in the folder are replaced, never written through; a linked folder is not
// entered.
TEST(WorkArchive, LinksInTheFolderAreNotFollowed)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    QDir().mkpath(root + QStringLiteral("work"));
    QDir().mkpath(root + QStringLiteral("elsewhere"));
    WriteFile(root + QStringLiteral("outside.txt"), "untouched");
    ASSERT_EQ(
        ::symlink("../outside.txt", (root + QStringLiteral("work/a.shp")).toUtf8().constData()), 0);
    ASSERT_EQ(::symlink("../elsewhere", (root + QStringLiteral("work/sub")).toUtf8().constData()),
              0);
    const std::string archive = (root + QStringLiteral("w.zip")).toStdString();

    MakeArchive(archive, {{"a.shp", "new"}});
    UnpackResult r = UnpackArchive(archive, (root + QStringLiteral("work")).toStdString());
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(QFileInfo(root + QStringLiteral("work/a.shp")).isSymLink());
    QFile replaced(root + QStringLiteral("work/a.shp"));
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), QByteArray("new"));

    MakeArchive(archive, {{"sub/x.shp", "evil"}});
    r = UnpackArchive(archive, (root + QStringLiteral("work")).toStdString());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(QDir(root + QStringLiteral("elsewhere")).isEmpty());
    QFile outside(root + QStringLiteral("outside.txt"));
    ASSERT_TRUE(outside.open(QIODevice::ReadOnly));
    EXPECT_EQ(outside.readAll(), QByteArray("untouched"));
}

TEST(WorkArchive, ArchivesAboveTheSizeLimitAreRefusedBeforeAnythingIsWritten)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    QDir().mkpath(root + QStringLiteral("work"));
    const std::string archive = (root + QStringLiteral("w.zip")).toStdString();
    const std::string work = (root + QStringLiteral("work")).toStdString();

    // Two members within the limit each, above it together.
    MakeArchive(archive, {{"a.shp", QByteArray(600, 'a')}, {"b.shp", QByteArray(600, 'b')}});
    EXPECT_FALSE(UnpackArchive(archive, work, 1000).ok);
    EXPECT_TRUE(QDir(root + QStringLiteral("work")).isEmpty());
    EXPECT_TRUE(UnpackArchive(archive, work, 1200).ok);

    // A gigabyte of zeros in about a megabyte.
    QDir(root + QStringLiteral("work")).removeRecursively();
    QDir().mkpath(root + QStringLiteral("work"));
    MakeBomb(archive, zip_uint64_t(1) << 30);
    EXPECT_LT(QFileInfo(QString::fromStdString(archive)).size(), 8 << 20);
    const UnpackResult r = UnpackArchive(archive, work);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "archive too large");
    EXPECT_TRUE(QDir(root + QStringLiteral("work")).isEmpty());
}

namespace {

// The value in bytes little-endian bytes; bytes beyond the eighth are zero.
void Le(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(i < 8 ? char((value >> (8 * i)) & 0xFF) : '\0');
}

// An archive of one entry "a.shp" holding data (stored, or deflated), whose headers state the
// uncompressed size stated (a lie when it is not data's size); zip64 headers when wide.
void MakeLyingArchive(const std::string& path, const std::string& data, bool deflated,
                      uint64_t stated, bool wide)
{
    std::string packed = data;
    if (deflated) {
        z_stream z{};
        ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        packed.assign(deflateBound(&z, uLong(data.size())), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z.avail_in = uInt(data.size());
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = uInt(packed.size());
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        packed.resize(z.total_out);
        deflateEnd(&z);
    }
    const uint32_t crc =
        uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
    const std::string name = "a.shp";
    std::string extra;
    if (wide) {
        Le(extra, 1, 2);
        Le(extra, 16, 2);
        Le(extra, stated, 8);
        Le(extra, packed.size(), 8);
    }
    const uint32_t small = wide ? 0xFFFFFFFFu : uint32_t(stated);
    const uint32_t smallPacked = wide ? 0xFFFFFFFFu : uint32_t(packed.size());
    std::string file;
    Le(file, 0x04034b50, 4);
    Le(file, wide ? 45 : 20, 2);
    Le(file, 0, 2);
    Le(file, deflated ? 8 : 0, 2);
    Le(file, 0, 4);  // time and date
    Le(file, crc, 4);
    Le(file, smallPacked, 4);
    Le(file, small, 4);
    Le(file, name.size(), 2);
    Le(file, extra.size(), 2);
    file += name + extra + packed;
    std::string central;
    Le(central, 0x02014b50, 4);
    Le(central, wide ? 45 : 20, 2);
    Le(central, wide ? 45 : 20, 2);
    Le(central, 0, 2);
    Le(central, deflated ? 8 : 0, 2);
    Le(central, 0, 4);
    Le(central, crc, 4);
    Le(central, smallPacked, 4);
    Le(central, small, 4);
    Le(central, name.size(), 2);
    Le(central, extra.size(), 2);
    Le(central, 0, 2 + 2 + 2 + 4 + 4);  // comment, disk, attributes, offset 0
    central += name + extra;
    std::string end;
    Le(end, 0x06054b50, 4);
    Le(end, 0, 4);
    Le(end, 1, 2);
    Le(end, 1, 2);
    Le(end, central.size(), 4);
    Le(end, file.size(), 4);
    Le(end, 0, 2);
    std::ofstream(path, std::ios::binary) << file << central << end;
}

// A value in KiB of /proc/self/status ("VmRSS", "VmHWM"); -1 when unknown.
long StatusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(std::string(key) + ":", 0) == 0)
            return std::atol(line.c_str() + std::strlen(key) + 1);
    return -1;
}

// Unpacks in a child process: whether it succeeded and how far the child's peak resident memory
// rose above what it had at its start (the test process's own), in KiB.
struct ChildUnpack {
    bool ok = true;
    long peakKiB = 0;
    std::string error;
};
ChildUnpack UnpackInChild(const std::string& archive, const std::string& folder, uint64_t limit)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return {false, 0, "no child process"};
    }
    if (child == 0) {
        close(channel[0]);
        // The peak is set back to the memory of the moment (Linux's "clear_refs" 5).
        // Where the peak cannot be set back, it is the parent's, and the child reports none (-1).
        const long base = StatusKiB("VmRSS");
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5" << std::flush;
        const bool cleared = clear.good();
        clear.close();
        const UnpackResult r = UnpackArchive(archive, folder, limit);
        long peak = StatusKiB("VmHWM");
        if (!cleared) {
            peak = -1;
        } else if (peak < 0 || base < 0) {
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            peak = usage.ru_maxrss;
        } else {
            peak -= base;
        }
        const std::string report =
            std::string(r.ok ? "1 " : "0 ") + std::to_string(peak) + " " + r.error;
        (void)!write(channel[1], report.data(), report.size());
        _exit(0);
    }
    close(channel[1]);
    std::string report;
    char buffer[512];
    ssize_t n;
    while ((n = read(channel[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, size_t(n));
    close(channel[0]);
    waitpid(child, nullptr, 0);
    ChildUnpack result;
    result.ok = report.rfind("1 ", 0) == 0;
    result.peakKiB = std::atol(report.c_str() + 2);
    const size_t space = report.find(' ', 2);
    result.error = space == std::string::npos ? std::string() : report.substr(space + 1);
    return result;
}

}  // namespace

// Archives that lie about the size of their entry are refused, before anything is read when the
// stated size is beyond the limit or the free disk space, and never hold more than a bounded
// piece of an entry in memory.
TEST(WorkArchive, ArchivesThatLieAboutTheirSizesAreRefusedInLittleMemory)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/";
    const uint64_t unlimited = UINT64_MAX;
    const size_t kilo = 1000;
    const struct {
        const char* what;
        size_t size;  // of the data; zeros when above a kilobyte, else 'x'
        bool deflate;
        uint64_t stated;
        bool wide;
        uint64_t limit;
        const char* error;
    } cases[] = {
        {"stored, states 400 MB", kilo, false, uint64_t(400) << 20, false, unlimited, nullptr},
        {"deflated, states 400 MB", kilo, true, uint64_t(400) << 20, false, unlimited,
         "entry smaller than stated"},
        {"deflated, states 4 GB", kilo, true, 0xFFFFFFF0u, false, UNPACK_SIZE_LIMIT,
         "archive too large"},
        {"zip64, states 1 PB", kilo, true, uint64_t(1) << 50, true, unlimited,
         "archive larger than the free disk space"},
        {"deflated 300 MB of zeros, states 1 KB", size_t(300) << 20, true, 1000, false, unlimited,
         "entry larger than stated"},
    };
    std::string unmeasured;  // the last case whose peak memory could not be measured
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string archive = root + "lie.zip", work = root + "work";
        MakeLyingArchive(archive, std::string(c.size, c.size > kilo ? '\0' : 'x'), c.deflate,
                         c.stated, c.wide);
        QDir(QString::fromStdString(work)).removeRecursively();
        QDir().mkpath(QString::fromStdString(work));
        const ChildUnpack r = UnpackInChild(archive, work, c.limit);
        EXPECT_FALSE(r.ok);
        if (c.error) {
            EXPECT_EQ(r.error, c.error);
        }
        if (r.peakKiB < 0) {
            unmeasured = c.what;
        } else {
            EXPECT_LT(r.peakKiB, 200 * 1024) << "peak memory in KiB";
            std::printf("%s: peak memory of the unpacking %ld KiB\n", c.what, r.peakKiB);
        }
        EXPECT_TRUE(QDir(QString::fromStdString(work)).isEmpty());
    }
    if (!unmeasured.empty())
        GTEST_SKIP() << "memory bound not checked (" << unmeasured
                     << "): /proc/self/clear_refs cannot set the peak back here";
}

// A new archive replaces the old one as every written file does: through a link to the file
// it names, and the temporaries of killed packings go at the next one.
TEST(WorkArchive, PackingWritesThroughLinksAndClearsDeadTemporaries)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    QDir().mkpath(d + QStringLiteral("real"));
    MakeArchive((d + QStringLiteral("real/Tood.zip")).toStdString(), {{"old.txt", "old"}});
    QFile::link(d + QStringLiteral("real/Tood.zip"), d + QStringLiteral("Tood.zip"));
    const DeadAndLiveProcess p;
    const QString stale = QStringLiteral("Tood.zip.%1-0.tmp")
                              .arg(QString::fromStdString(ProcessTagOf(p.dead, p.deadStart)));
    const QString own =
        QStringLiteral("Tood.zip.%1-0.tmp")
            .arg(QString::fromStdString(ProcessTagOf(p.live, p.liveStart)));  // a running one
    WriteFile(d + QStringLiteral("real/") + stale, "partial");
    WriteFile(d + QStringLiteral("real/") + own, "partial");
    WriteFile(d + QStringLiteral("x.shp"), "shp");
    std::string error;
    ASSERT_TRUE(PackArchive((d + QStringLiteral("Tood.zip")).toStdString(),
                            {(d + QStringLiteral("x.shp")).toStdString()}, &error))
        << error;
    EXPECT_TRUE(QFileInfo(d + QStringLiteral("Tood.zip")).isSymLink());
    EXPECT_EQ(EntryNames((d + QStringLiteral("real/Tood.zip")).toStdString()),
              std::vector<std::string>{"x.shp"});
    EXPECT_EQ(QDir(d + QStringLiteral("real")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("Tood.zip"), own}));
}
