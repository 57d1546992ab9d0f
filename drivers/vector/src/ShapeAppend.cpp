#include "ShapeAppend.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <ogr_feature.h>
#include <ogr_geometry.h>

#include "platform/writefailure.h"
#include "support/FileReplacement.h"
#include "support/LayerFileSet.h"
#include "support/ShapefileLock.h"
#include "support/WriteTarget.h"

namespace ormidal {

namespace {

using i64 = long long;
constexpr size_t kHeader = 100;  // of the .shp and the .shx
constexpr unsigned char kEndOfFile = 0x1a;

void (*g_stepHook)(int) = nullptr;

void step(int n)
{
    if (g_stepHook)
        g_stepHook(n);
}

uint32_t big32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint32_t little32(const unsigned char* p)
{
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[0]);
}

void putBig32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

void putLittle32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void putDouble(std::vector<unsigned char>& d, double v)
{
    d.resize(d.size() + 8);
    std::memcpy(d.data() + d.size() - 8, &v, 8);  // little-endian machine
}

void putInt(std::vector<unsigned char>& d, uint32_t v)
{
    d.resize(d.size() + 4);
    putLittle32(d.data() + d.size() - 4, v);
}

// One file of the set, opened for the append the one way a file is written in place
// (OpenForAppend): a link there is not followed, a pipe not waited on, and a file the program
// holds for the user, other than the set's own (own: its main file), is refused.
class OpenFile {
public:
    OpenFile(const std::string& path, const std::string& own)
        : fd(OpenForAppend(path, O_RDWR, {own}, &refusal)), code(fd < 0 ? errno : 0), name(path)
    {
    }
    // The main file, through the descriptor its lock was taken on (ShapefileLock.h): the holder
    // reads and writes it through no other.
    explicit OpenFile(const ShapefileLock& lock)
        : refusal(lock.Refusal()), fd(lock.Descriptor()), code(lock.OpenError()), name(lock.Path()),
          owned(false)
    {
    }
    ~OpenFile()
    {
        if (fd >= 0 && owned)
            ::close(fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    bool ok() const { return fd >= 0; }
    long long size() const
    {
        struct stat st;
        return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : -1;
    }
    bool read(void* buf, size_t n, long long at) const
    {
        auto* p = static_cast<unsigned char*>(buf);
        while (n > 0) {
            const ssize_t got = ::pread(fd, p, n, at);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            p += got;
            n -= static_cast<size_t>(got);
            at += got;
        }
        return true;
    }
    bool write(const void* buf, size_t n, long long at) const
    {
        const auto* p = static_cast<const unsigned char*>(buf);
        while (n > 0) {
            const ssize_t put = ::pwrite(fd, p, n, at);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            p += put;
            n -= static_cast<size_t>(put);
            at += put;
        }
        return true;
    }
    WriteRefusal refusal;
    int fd;
    int code;  // of a failed open
    std::string name;
    bool owned = true;
};

// The shape of a geometry as a record of the file's type: parts and interleaved x, y.
struct Shape {
    std::vector<int> parts;
    std::vector<double> xy;
    double box[4] = {0, 0, 0, 0};
};

bool addPoints(const OGRSimpleCurve* c, Shape* s)
{
    if (c->getNumPoints() < 2)
        return false;
    s->parts.push_back(static_cast<int>(s->xy.size() / 2));
    for (int i = 0; i < c->getNumPoints(); ++i) {
        s->xy.push_back(c->getX(i));
        s->xy.push_back(c->getY(i));
    }
    return true;
}

bool shapeOf(const OGRGeometry* g, int fileType, Shape* s)
{
    if (!g || g->IsEmpty() || g->Is3D() || g->IsMeasured())
        return false;
    const OGRwkbGeometryType flat = wkbFlatten(g->getGeometryType());
    if (fileType == 1 && flat == wkbPoint) {
        s->xy = {g->toPoint()->getX(), g->toPoint()->getY()};
    } else if (fileType == 3 && flat == wkbLineString) {
        if (!addPoints(g->toLineString(), s))
            return false;
    } else if (fileType == 3 && flat == wkbMultiLineString) {
        for (const OGRLineString* line : *g->toMultiLineString())
            if (!addPoints(line, s))
                return false;
    } else if (fileType == 8 && flat == wkbMultiPoint) {
        for (const OGRPoint* p : *g->toMultiPoint()) {
            if (p->IsEmpty())
                return false;
            s->xy.push_back(p->getX());
            s->xy.push_back(p->getY());
        }
    } else {
        return false;
    }
    for (size_t i = 0; i < s->xy.size(); ++i) {
        const double v = s->xy[i];
        if (!std::isfinite(v))
            return false;
        const size_t k = i % 2;
        s->box[k] = i < 2 ? v : std::min(s->box[k], v);
        s->box[k + 2] = i < 2 ? v : std::max(s->box[k + 2], v);
    }
    return true;
}

// The record's content as shapelib writes it.
std::vector<unsigned char> content(int fileType, const Shape& s)
{
    std::vector<unsigned char> d;
    putInt(d, static_cast<uint32_t>(fileType));
    if (fileType == 1) {
        putDouble(d, s.xy[0]);
        putDouble(d, s.xy[1]);
        return d;
    }
    for (double b : s.box)
        putDouble(d, b);
    if (fileType == 3)
        putInt(d, static_cast<uint32_t>(s.parts.size()));
    putInt(d, static_cast<uint32_t>(s.xy.size() / 2));
    for (int p : s.parts)
        putInt(d, static_cast<uint32_t>(p));
    for (double v : s.xy)
        putDouble(d, v);
    return d;
}

// The table's row of the feature: text fields only, each value ASCII and within its width
// (unset values blank); false when the row needs GDAL's writer.
bool rowOf(const OGRFeature& f, const std::vector<unsigned char>& header, size_t rowBytes,
           std::vector<unsigned char>* row)
{
    row->assign(rowBytes, ' ');
    size_t at = 1;
    int field = 0;
    for (size_t d = 32; d + 32 <= header.size() && header[d] != 0x0d; d += 32, ++field) {
        const size_t width = header[d + 16];
        if (header[d + 11] != 'C' || field >= f.GetFieldCount() || at + width > rowBytes ||
            f.GetFieldDefnRef(field)->GetType() != OFTString)
            return false;
        if (f.IsFieldSetAndNotNull(field)) {
            const char* v = f.GetFieldAsString(field);
            const size_t n = std::strlen(v);
            if (n > width)
                return false;
            for (size_t i = 0; i < n; ++i) {
                if (static_cast<unsigned char>(v[i]) >= 0x80)
                    return false;
                (*row)[at + i] = static_cast<unsigned char>(v[i]);
            }
        }
        at += width;
    }
    return field == f.GetFieldCount() && at == rowBytes;
}

struct SetFiles {
    SetFiles(const ShapefileLock& lock, const std::string& shxPath, const std::string& dbfPath,
             const std::string& own)
        : shp(lock), shx(shxPath, own), dbf(dbfPath, own)
    {
    }
    // The first file refused as one the append must not write (a link, no regular file, a file
    // the program holds), or null.
    const OpenFile* refused() const
    {
        for (const OpenFile* f : {&shp, &shx, &dbf})
            if (f->refusal || f->code == ELOOP)
                return f;
        return nullptr;
    }
    OpenFile shp, shx, dbf;
    long long shpSize = 0, shxSize = 0, dbfSize = 0;
    unsigned char shpHead[kHeader], shxHead[kHeader];
    std::vector<unsigned char> dbfHead;
    uint32_t records = 0;
    size_t rowBytes = 0;
    bool endMark = false;  // the .dbf ends with the end-of-file mark
};

// Reads the three headers; false unless the files agree and the .shp is a 2D point, line or
// multipoint file.
bool readSet(SetFiles& s)
{
    if (!s.shp.ok() || !s.shx.ok() || !s.dbf.ok())
        return false;
    s.shpSize = s.shp.size();
    s.shxSize = s.shx.size();
    s.dbfSize = s.dbf.size();
    unsigned char table[32];
    if (s.shpSize < i64(kHeader) || s.shxSize < i64(kHeader) || s.dbfSize < 33 ||
        !s.shp.read(s.shpHead, kHeader, 0) || !s.shx.read(s.shxHead, kHeader, 0) ||
        !s.dbf.read(table, 32, 0))
        return false;
    for (const unsigned char* h : {s.shpHead, s.shxHead})
        if (big32(h) != 9994 || little32(h + 28) != 1000)
            return false;
    const uint32_t type = little32(s.shpHead + 32);
    if ((type != 1 && type != 3 && type != 8) || little32(s.shxHead + 32) != type ||
        big32(s.shpHead + 24) * 2LL != s.shpSize || big32(s.shxHead + 24) * 2LL != s.shxSize ||
        (s.shxSize - i64(kHeader)) % 8 != 0)
        return false;
    s.records = static_cast<uint32_t>((s.shxSize - i64(kHeader)) / 8);
    const size_t headerBytes = size_t(table[8]) | size_t(table[9]) << 8;
    s.rowBytes = size_t(table[10]) | size_t(table[11]) << 8;
    if (little32(table + 4) != s.records || headerBytes < 33 || s.rowBytes < 1)
        return false;
    const long long rowsEnd = i64(headerBytes) + i64(s.records) * i64(s.rowBytes);
    unsigned char last = 0;
    s.endMark = s.dbfSize == rowsEnd + 1 && s.dbf.read(&last, 1, rowsEnd) && last == kEndOfFile;
    if (s.dbfSize != rowsEnd && !s.endMark)
        return false;
    s.dbfHead.resize(headerBytes);
    return s.dbf.read(s.dbfHead.data(), headerBytes, 0);
}

// Bytes written at an offset of one of the set's files; what names them in a failure.
struct FileWrite {
    const OpenFile& file;
    const void* data;
    size_t size;
    long long at;
    const char* what;
};

// Puts the old sizes and headers back after a failed append; false (what set to the first
// step that failed and its reason) when a file could not be cut back or a header not written
// back: the set may then disagree, and the track's check at open mends it.
bool cutBack(SetFiles& s, std::string* what)
{
    const long long rowsEnd = s.dbfSize - (s.endMark ? 1 : 0);
    struct Cut {
        const OpenFile& file;
        long long size;
        const char* name;
    } cuts[] = {{s.shp, s.shpSize, "the shape file"},
                {s.shx, s.shxSize, "the index file"},
                {s.dbf, s.dbfSize, "the table"}};
    for (const Cut& c : cuts)
        if (ftruncate(c.file.fd, c.size) != 0) {
            *what = std::string("cutting ") + c.name + " back failed: " + std::strerror(errno);
            return false;
        }
    const FileWrite writes[] = {
        {s.dbf, &kEndOfFile, s.endMark ? size_t(1) : size_t(0), rowsEnd, "the table's end mark"},
        {s.dbf, s.dbfHead.data(), 32, 0, "the table header"},
        {s.shp, s.shpHead, kHeader, 0, "the shape file header"},
        {s.shx, s.shxHead, kHeader, 0, "the index file header"}};
    for (const FileWrite& w : writes)
        if (w.size > 0 && !w.file.write(w.data, w.size, w.at)) {
            *what = std::string("writing ") + w.what + " back failed: " + std::strerror(errno);
            return false;
        }
    return true;
}

// The file refused and why, noted for the caller's box (platform/writefailure.h).
void NoteRefusal(const std::string& file, const WriteRefusal& refusal, bool notRegular)
{
    if (notRegular) {
        NoteWriteFailure({file, FileReplacementError::kNotRegular});
        return;
    }
    const HeldKind kind = refusal.cause == WriteRefusal::Cause::OpenDocument   ? HeldKind::Document
                          : refusal.cause == WriteRefusal::Cause::SettingsFile ? HeldKind::Settings
                                                                               : HeldKind::Layer;
    NoteWriteFailure({file, FileReplacementError::kHeld, kind, refusal.layer});
}

// Nothing written: the set goes to GDAL's writer (the step hook told so with 0).
AppendResult notPlain()
{
    step(0);
    return AppendResult::NotPlain;
}

}  // namespace

void SetAppendStepHook(void (*hook)(int step))
{
    g_stepHook = hook;
}

bool GdalWritesTheSet(const std::string& shpPath, std::string* error)
{
    std::vector<int> own;
    std::vector<std::pair<dev_t, ino_t>> set;
    bool ok = true;
    for (const char* ending : {"shp", "shx", "dbf"}) {
        const std::string name = ShapefileSetFile(shpPath, ending);
        const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st { };
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            *error = name + ": a link or no regular file, not written through";
            ok = false;
        } else if (RefuseHeldFile(st, name, {shpPath})) {
            *error = name + ": a file the program holds open for the user, not written";
            ok = false;
        }
        if (fd >= 0)
            own.push_back(fd);
        set.push_back({st.st_dev, st.st_ino});
        if (!ok)
            break;
    }
    // The files this process holds open for writing, but those just opened here.
    std::vector<std::pair<dev_t, ino_t>> writing;
    DIR* fds = ok ? opendir("/proc/self/fd") : nullptr;
    while (const dirent* e = fds ? readdir(fds) : nullptr) {
        const int fd = std::atoi(e->d_name);
        if (e->d_name[0] < '0' || e->d_name[0] > '9' || fd == dirfd(fds) ||
            std::find(own.begin(), own.end(), fd) != own.end())
            continue;
        const int flags = ::fcntl(fd, F_GETFL);
        struct stat st { };
        if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && ::fstat(fd, &st) == 0)
            writing.push_back({st.st_dev, st.st_ino});
    }
    if (fds)
        closedir(fds);
    for (size_t i = 0; ok && i < set.size(); ++i) {
        if (std::find(writing.begin(), writing.end(), set[i]) == writing.end()) {
            *error = ShapefileSetFile(shpPath, i == 0   ? "shp"
                                               : i == 1 ? "shx"
                                                        : "dbf") +
                     ": GDAL holds another file open for writing, not written";
            ok = false;
        }
    }
    for (const int fd : own)
        ::close(fd);
    return ok;
}

AppendResult AppendShape(const std::string& shpPath, const OGRFeature& feature, int* id,
                         std::string* error)
{
    if (!IsShapefileName(shpPath))
        return AppendResult::NotPlain;
    // Held from before the set is read until its last write: the files disagree meanwhile, and
    // another process's look that would mend them leaves them be. Never waited for: held by
    // another process, nothing is written, and the caller keeps the feature for later.
    const std::string mainFile = ShapefileSetFile(shpPath, "shp");
    const ShapefileLock lock(mainFile, ShapefileLock::Wait::Never, ShapefileLock::Opening::Append);
    if (lock.HeldElsewhere()) {
        if (error)
            *error = "another process holds the lock of " + mainFile + ": nothing written";
        NoteWriteFailure({mainFile, FileReplacementError::kLocked});
        return AppendResult::Held;
    }
    // The three files GDAL reads as the set, whatever the letter case of the name given.
    SetFiles s(lock, ShapefileSetFile(shpPath, "shx"), ShapefileSetFile(shpPath, "dbf"), shpPath);
    // A file refused is not written by GDAL's writer either.
    if (const OpenFile* refused = s.refused()) {
        const bool notRegular =
            refused->refusal.cause == WriteRefusal::Cause::NotRegular || refused->code;
        *error = refused->name + ": " +
                 (notRegular ? "a link or no regular file, not written through"
                             : "a file the program holds open for the user, not written");
        NoteRefusal(refused->name, refused->refusal, notRegular);
        return AppendResult::Failed;
    }
    if (!readSet(s))
        return notPlain();
    const int type = static_cast<int>(little32(s.shpHead + 32));
    Shape shape;
    std::vector<unsigned char> row;
    if (!shapeOf(feature.GetGeometryRef(), type, &shape) ||
        !rowOf(feature, s.dbfHead, s.rowBytes, &row))
        return notPlain();
    const std::vector<unsigned char> body = content(type, shape);
    const long long newShpSize = s.shpSize + 8 + i64(body.size());
    if (newShpSize / 2 > INT32_MAX || s.records >= uint32_t(INT32_MAX))
        return notPlain();

    std::vector<unsigned char> record(8 + body.size());
    putBig32(record.data(), s.records + 1);
    putBig32(record.data() + 4, static_cast<uint32_t>(body.size() / 2));
    std::memcpy(record.data() + 8, body.data(), body.size());
    row.push_back(kEndOfFile);
    unsigned char entry[8];
    putBig32(entry, static_cast<uint32_t>(s.shpSize / 2));
    putBig32(entry + 4, static_cast<uint32_t>(body.size() / 2));
    unsigned char count[4];
    putLittle32(count, s.records + 1);
    // The headers: the new lengths and the bounds widened to take the shape (the shape's own
    // bounds for the first record).
    unsigned char shpHead[kHeader], shxHead[kHeader];
    std::memcpy(shpHead, s.shpHead, kHeader);
    for (int k = 0; k < 4; ++k) {
        double old = 0;
        std::memcpy(&old, shpHead + 36 + 8 * k, 8);
        const double v = s.records == 0 ? shape.box[k]
                         : k < 2        ? std::min(old, shape.box[k])
                                        : std::max(old, shape.box[k]);
        std::memcpy(shpHead + 36 + 8 * k, &v, 8);
    }
    std::memcpy(shxHead, shpHead, kHeader);
    putBig32(shpHead + 24, static_cast<uint32_t>(newShpSize / 2));
    putBig32(shxHead + 24, static_cast<uint32_t>((s.shxSize + 8) / 2));

    const long long rowAt = s.dbfSize - (s.endMark ? 1 : 0);
    const FileWrite writes[] = {
        {s.shp, record.data(), record.size(), s.shpSize, "the shape"},
        {s.dbf, row.data(), row.size(), rowAt, "the table row"},
        {s.shx, entry, sizeof entry, s.shxSize, "the index entry"},
        {s.dbf, count, sizeof count, 4, "the table header"},
        {s.shp, shpHead, kHeader, 0, "the shape file header"},
        {s.shx, shxHead, kHeader, 0, "the index file header"},
    };
    int n = 0;
    for (const FileWrite& w : writes) {
        step(++n);
        if (!w.file.write(w.data, w.size, w.at)) {
            NoteWriteFailure({w.file.name, errno});
            std::string told =
                std::string("writing ") + w.what + " failed: " + std::strerror(errno);
            std::string cut;
            if (cutBack(s, &cut))
                told += "; the files were cut back to what they held before";
            else
                told += "; " + cut + ", so the files may disagree until the set is mended";
            if (error)
                *error = told;
            return AppendResult::Failed;
        }
    }
    *id = static_cast<int>(s.records);
    return AppendResult::Appended;
}

}  // namespace ormidal
