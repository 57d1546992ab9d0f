/*
 * Checks whether the .shp, .shx and .dbf of a track shapefile agree and, when they do not,
 * rewrites all three to the longest run of records they share. InspectTrackHeaders looks only at
 * the three headers and the last index entry through PartReader. InspectTrackSet and MendTrackSet
 * instead read every file whole into SetData through ReadSet and judge it with StateOf.
 * LookAtTrackSet ties these together: it tries the set's lock without waiting, inspects through
 * the lock's descriptor, and mends only when the lock is held. The byte-order helpers assume their
 * callers have already checked that the bytes exist.
 */
#include "workspace/gps/TrackFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/FileReplacement.h"
#include "support/LayerFileSet.h"
#include "support/RegularFile.h"
#include "support/ShapefileLock.h"

namespace {

// Both .shp and .shx open with a 100-byte header, and the .shx entries follow it at 8 bytes each,
// so entry i starts at 100 + 8i.
constexpr size_t kHeader = 100;  // of the .shp and the .shx
constexpr int32_t kFileCode = 9994;

struct SetFiles {
    std::string shp, shx, dbf, qix;
};

// The files of the set as GDAL reads them.
bool FilesOf(const std::string& shpPath, SetFiles* files)
{
    // A name that is not a shapefile's leaves files untouched and stops every caller before any
    // read.
    if (!IsShapefileName(shpPath))
        return false;
    files->shp = ShapefileSetFile(shpPath, "shp");
    files->shx = ShapefileSetFile(shpPath, "shx");
    files->dbf = ShapefileSetFile(shpPath, "dbf");
    files->qix = ShapefileIndexFile(shpPath);
    return true;
}

// Reads a regular file whole; false for a pipe, device or socket (whose read could wait for
// good) and when it cannot be read.
bool ReadAll(const std::string& path, std::string* data)
{
    FILE* in = OpenRegularFile(path);
    if (!in)
        return false;
    data->clear();
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        data->append(buffer, got);
    // fread stops on both end of file and error; ferror tells the two apart, so a read cut short
    // by an error is not taken for a short file.
    const bool read = !std::ferror(in);
    std::fclose(in);
    return read;
}

// The file through the descriptor the set's lock holds it by (the holder reads it through no
// other); false when it cannot be read.
bool ReadAllOf(int fd, std::string* data)
{
    data->clear();
    char buffer[65536];
    // pread reads by offset and leaves the descriptor's file position unchanged; a signal (EINTR)
    // retries the same offset, and a return of 0 marks the end.
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        data->append(buffer, size_t(got));
        at += got;
    }
}

// No bounds are checked here: callers must have made sure that bytes at to at + 3 lie within d.
uint32_t Big32(const std::string& d, size_t at)
{
    const auto b = [&](size_t i) { return uint32_t(static_cast<unsigned char>(d[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// The .dbf header fields and the shape contents are read little-endian, while the file code,
// lengths and record numbers are big-endian.
uint32_t Little32(const std::string& d, size_t at)
{
    const auto b = [&](size_t i) { return uint32_t(static_cast<unsigned char>(d[at + i])); };
    return b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0);
}

uint16_t Little16(const std::string& d, size_t at)
{
    return uint16_t(static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8);
}

void PutBig32(std::string& d, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[at + size_t(i)] = char(v >> (24 - 8 * i));
}

void PutLittle32(std::string& d, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[at + size_t(i)] = char(v >> (8 * i));
}

// memcpy avoids reading a double from an unaligned place in the string.
double LittleDouble(const std::string& d, size_t at)
{
    double v;
    std::memcpy(&v, d.data() + at, sizeof v);
    return v;
}

void PutLittleDouble(std::string& d, size_t at, double v)
{
    std::memcpy(d.data() + at, &v, sizeof v);
}

// A .shp or .shx header: the file code and the shape type the two share.
bool ShapeHeaderReadable(const std::string& d)
{
    // Accepts only 9994 at byte 0 (big-endian) and 1000 at byte 28 (little-endian); a file shorter
    // than the header fails before either is read.
    return d.size() >= kHeader && Big32(d, 0) == uint32_t(kFileCode) && Little32(d, 28) == 1000;
}

struct Table {
    size_t headerBytes = 0, rowBytes = 0;
    uint32_t count = 0;  // as the header says
    int rows = 0;        // whole rows in the file, at most count
};

bool ReadTable(const std::string& d, Table* t)
{
    if (d.size() < 32)
        return false;
    t->count = Little32(d, 4);
    t->headerBytes = Little16(d, 8);
    t->rowBytes = Little16(d, 10);
    // A header under 33 bytes is refused, a zero row size would divide by zero below, and a header
    // longer than the file would wrap the subtraction.
    if (t->headerBytes < 33 || t->rowBytes < 1 || t->headerBytes > d.size())
        return false;
    // Example: 1000 bytes with a 65-byte header and 30-byte rows give (1000 - 65) / 30 = 31 whole
    // rows. With a header count of 40, rows is 31; with a count of 20, it is 20.
    const size_t whole = (d.size() - t->headerBytes) / t->rowBytes;
    t->rows = int(std::min<size_t>({whole, t->count, size_t(std::numeric_limits<int>::max())}));
    return true;
}

// Where index entry i points in the .shp: its offset and the shape's content length, bytes;
// false when it is no whole shape numbered i + 1 of that length.
bool EntryReaches(const std::string& shp, const std::string& shx, int i, size_t* offset,
                  size_t* length)
{
    // Index offsets and lengths are counted in 16-bit words, hence the doubling. Example: an entry
    // holding 50 and 10 points at byte 100 with 20 content bytes; it reaches when the .shp holds
    // at least 128 bytes and its record there is numbered i + 1 with length 10. Callers keep i
    // below the number of whole entries.
    const size_t at = kHeader + size_t(i) * 8;
    *offset = size_t(Big32(shx, at)) * 2;
    *length = size_t(Big32(shx, at + 4)) * 2;
    // The 8-byte record header must fit together with its content, so the record number and length
    // read next stay in bounds.
    return *offset >= kHeader && *offset + 8 + *length <= shp.size() &&
           Big32(shp, *offset) == uint32_t(i + 1) && size_t(Big32(shp, *offset + 4)) * 2 == *length;
}

// The bounds of the shapes the first count entries reach into the header of shp (left all zero
// when none of them has a shape).
void PutBounds(std::string& shp, const std::string& shx, int count)
{
    // box holds xmin, ymin, xmax, ymax, the order the header stores them in from byte 36.
    double box[4] = {0, 0, 0, 0};
    bool any = false;
    for (int i = 0; i < count; ++i) {
        size_t offset = 0, length = 0;
        // A shape with fewer than 4 content bytes has no type to read.
        if (!EntryReaches(shp, shx, i, &offset, &length) || length < 4)
            continue;
        const size_t content = offset + 8;
        const uint32_t type = Little32(shp, content);
        double b[4];
        // Types 1, 11 and 21 are single points, so x and y serve as both corners. Other non-zero
        // types carry their own box of four doubles after the type. Type 0, or content too short,
        // is skipped.
        if ((type == 1 || type == 11 || type == 21) && length >= 20) {
            b[0] = b[2] = LittleDouble(shp, content + 4);
            b[1] = b[3] = LittleDouble(shp, content + 12);
        } else if (type != 0 && length >= 36) {
            for (int k = 0; k < 4; ++k)
                b[k] = LittleDouble(shp, content + 4 + 8 * size_t(k));
        } else {
            continue;
        }
        for (int k = 0; k < 4; ++k)
            box[k] = !any ? b[k] : k < 2 ? std::min(box[k], b[k]) : std::max(box[k], b[k]);
        any = true;
    }
    // Only the x and y bounds are written; header bytes past 67 keep what they held.
    for (int k = 0; k < 4; ++k)
        PutLittleDouble(shp, 36 + 8 * size_t(k), box[k]);
}

struct SetData {
    SetFiles files;
    std::string shp, shx, dbf;
    Table table;
};

// The && chain stops at the first failure and may leave set partly filled. A shpFd of -1 reads the
// .shp by name, any other value through that descriptor. Headers are checked only after all three
// files are read.
bool ReadSet(const std::string& shpPath, int shpFd, SetData* set)
{
    return FilesOf(shpPath, &set->files) &&
           (shpFd >= 0 ? ReadAllOf(shpFd, &set->shp) : ReadAll(set->files.shp, &set->shp)) &&
           ReadAll(set->files.shx, &set->shx) && ReadAll(set->files.dbf, &set->dbf) &&
           ShapeHeaderReadable(set->shp) && ShapeHeaderReadable(set->shx) &&
           ReadTable(set->dbf, &set->table);
}

}  // namespace

namespace {

// What the three files of set say of each other.
TrackSetState StateOf(const SetData& set)
{
    TrackSetState state;
    state.shapefile = true;
    // ReadSet has ensured at least kHeader bytes, so the subtraction cannot wrap.
    const size_t entryBytes = set.shx.size() - kHeader;
    state.entries = int(std::min<size_t>(entryBytes / 8, size_t(std::numeric_limits<int>::max())));
    state.rows = set.table.rows;
    // common counts the leading entries that each reach a whole shape and have a table row; the
    // first entry that fails ends the run, even if later ones reach. Example: entries 0 and 1
    // good, 2 broken, 3 good, with 4 rows, give common 2.
    bool prefix = true;
    for (int i = 0; i < state.entries; ++i) {
        size_t offset = 0, length = 0;
        const bool whole = EntryReaches(set.shp, set.shx, i, &offset, &length);
        state.shapes += whole ? 1 : 0;
        prefix = prefix && whole && i < state.rows;
        if (prefix)
            state.common = i + 1;
    }
    std::vector<std::string> what;
    const auto say = [&what](const std::string& text) { what.push_back(text); };
    if (state.shapes != state.entries)
        say(std::to_string(state.entries - state.shapes) + " of " + std::to_string(state.entries) +
            " index entries reach no whole shape");
    if (state.entries != state.rows)
        say(std::to_string(state.entries) + " index entries, " + std::to_string(state.rows) +
            " table rows");
    if (entryBytes % 8 != 0)
        say("the index file ends inside an entry");
    const auto lengths = [&say](const char* file, const std::string& d) {
        // Byte 24 of each header holds the file's length in 16-bit words, so a .shp of 184 bytes
        // should say 92.
        const size_t header = size_t(Big32(d, 24)) * 2;
        if (header != d.size())
            say(std::string("the ") + file + " holds " + std::to_string(d.size()) +
                " bytes, its header says " + std::to_string(header));
    };
    lengths(".shp", set.shp);
    lengths(".shx", set.shx);
    if (set.table.count != uint32_t(state.rows))
        say("the .dbf holds " + std::to_string(state.rows) + " whole rows, its header counts " +
            std::to_string(set.table.count));
    // The findings are joined with "; ", and agree holds only when none was found.
    for (size_t i = 0; i < what.size(); ++i)
        state.disagreement += (i ? "; " : "") + what[i];
    state.agree = what.empty();
    return state;
}

}  // namespace

namespace {

// A file of the set read in parts: through the descriptor given (the lock's), or opened by its
// name as a regular file (never waiting on a pipe).
class PartReader {
public:
    // A descriptor given (0 or more) is used but not owned. Otherwise the file is opened by name
    // and the stream is owned here, closed by the destructor. size stays -1 when there is no
    // descriptor or fstat fails, which makes the callers' size checks refuse the file.
    PartReader(const std::string& path, int given)
    {
        if (given < 0) {
            stream = OpenRegularFile(path);
            given = stream ? fileno(stream) : -1;
        }
        fd = given;
        struct stat st { };
        if (fd >= 0 && ::fstat(fd, &st) == 0)
            size = static_cast<long long>(st.st_size);
    }
    ~PartReader()
    {
        if (stream)
            std::fclose(stream);
    }
    PartReader(const PartReader&) = delete;
    PartReader& operator=(const PartReader&) = delete;

    // Fills out with exactly n bytes from offset at, retrying after EINTR; reaching the end before
    // n bytes, or any error, answers false.
    bool Read(std::string* out, size_t n, long long at) const
    {
        out->assign(n, '\0');
        for (size_t got = 0; got < n;) {
            const ssize_t part = ::pread(fd, out->data() + got, n - got, off_t(at) + off_t(got));
            if (part < 0 && errno == EINTR)
                continue;
            if (part <= 0)
                return false;
            got += size_t(part);
        }
        return true;
    }
    long long size = -1;

private:
    FILE* stream = nullptr;
    int fd = -1;
};

// Whether the last index entry reaches a whole shape of its number and length at the end of the
// .shp's records.
bool LastEntryReachesItsShape(const PartReader& shp, const PartReader& shx, int entries)
{
    std::string entry, record;
    // Only the last entry is checked, by reading 8 bytes of the index and 8 of the .shp, so
    // neither file is read whole. With no entries there is nothing to check.
    if (entries <= 0)
        return true;
    if (!shx.Read(&entry, 8, (long long)kHeader + (long long)(entries - 1) * 8))
        return false;
    const long long offset = (long long)Big32(entry, 0) * 2,
                    length = (long long)Big32(entry, 4) * 2;
    // The record must fit within the .shp, and its number must equal entries because records are
    // numbered from 1.
    return offset >= (long long)kHeader && offset + 8 + length <= shp.size &&
           shp.Read(&record, 8, offset) && Big32(record, 0) == uint32_t(entries) &&
           (long long)Big32(record, 4) * 2 == length;
}

}  // namespace

TrackSetState InspectTrackHeaders(const std::string& shpPath, int shpFd)
{
    SetFiles files;
    if (!FilesOf(shpPath, &files))
        return {};
    // Only the .shp may come through the lock's descriptor; the .shx and .dbf are opened by name.
    const PartReader shp(files.shp, shpFd), shx(files.shx, -1), dbf(files.dbf, -1);
    std::string shpHead, shxHead, dbfHead;
    // Any unreadable or malformed header answers a default state, as a failed ReadSet does in
    // InspectTrackSet.
    if (shp.size < (long long)kHeader || shx.size < (long long)kHeader || dbf.size < 32 ||
        !shp.Read(&shpHead, kHeader, 0) || !shx.Read(&shxHead, kHeader, 0) ||
        !dbf.Read(&dbfHead, 32, 0) || !ShapeHeaderReadable(shpHead) ||
        !ShapeHeaderReadable(shxHead))
        return {};
    const uint32_t count = Little32(dbfHead, 4);
    const long long headerBytes = Little16(dbfHead, 8), rowBytes = Little16(dbfHead, 10);
    if (headerBytes < 33 || rowBytes < 1 || headerBytes > dbf.size)
        return {};
    // Unlike StateOf, no shapes are counted and no common run is found: only the header lengths,
    // the entry and row counts and the last entry are compared, so shapes and common stay as
    // TrackSetState starts them.
    TrackSetState state;
    state.shapefile = true;
    const long long entryBytes = shx.size - (long long)kHeader;
    state.entries = int(std::min<long long>(entryBytes / 8, std::numeric_limits<int>::max()));
    // The same row count as ReadTable: whole rows after the header, capped by the header's count
    // and by the int range.
    state.rows = int(std::min<long long>(
        {(dbf.size - headerBytes) / rowBytes, (long long)count, std::numeric_limits<int>::max()}));
    std::vector<std::string> what;
    const auto lengths = [&what](const char* file, const std::string& head, long long size) {
        const long long header = (long long)Big32(head, 24) * 2;
        if (header != size)
            what.push_back(std::string("the ") + file + " holds " + std::to_string(size) +
                           " bytes, its header says " + std::to_string(header));
    };
    lengths(".shp", shpHead, shp.size);
    lengths(".shx", shxHead, shx.size);
    if (entryBytes % 8 != 0)
        what.push_back("the index file ends inside an entry");
    if (state.entries != state.rows)
        what.push_back(std::to_string(state.entries) + " index entries, " +
                       std::to_string(state.rows) + " table rows");
    if (count != uint32_t(state.rows))
        what.push_back("the .dbf holds " + std::to_string(state.rows) +
                       " whole rows, its header counts " + std::to_string(count));
    if (!LastEntryReachesItsShape(shp, shx, state.entries))
        what.push_back("the last index entry reaches no whole shape");
    for (size_t i = 0; i < what.size(); ++i)
        state.disagreement += (i ? "; " : "") + what[i];
    state.agree = what.empty();
    return state;
}

TrackSetState InspectTrackSet(const std::string& shpPath)
{
    SetData set;
    // Reads every file whole by its name, with no lock descriptor.
    return ReadSet(shpPath, -1, &set) ? StateOf(set) : TrackSetState{};
}

bool MendTrackSet(const std::string& shpPath, int* kept, std::string* error, int shpFd)
{
    SetData set;
    if (!ReadSet(shpPath, shpFd, &set)) {
        if (error)
            *error = "the track's files could not be read";
        return false;
    }
    // The records kept are those the files read here share, whatever an earlier look found.
    const int keep = StateOf(set).common;
    // The shapes stay where they are: the .shp is cut after the last one kept.
    size_t end = kHeader;
    // end goes past the farthest kept record. Example: kept records at 100, 128 and 156 with 20
    // content bytes each give end 156 + 8 + 20 = 184.
    for (int i = 0; i < keep; ++i) {
        size_t offset = 0, length = 0;
        if (EntryReaches(set.shp, set.shx, i, &offset, &length))
            end = std::max(end, offset + 8 + length);
    }
    std::string shp = set.shp.substr(0, end);
    // The new length in words goes in first, then the bounds of the kept shapes, both before this
    // header is copied for the .shx.
    PutBig32(shp, 24, uint32_t(end / 2));
    PutBounds(shp, set.shx, keep);
    // The .shx reuses the finished .shp header and the first keep entries, whose offsets still
    // hold because no record moved. Example: keep 3 gives 124 bytes, so its length field says 62.
    std::string shx = shp.substr(0, kHeader) + set.shx.substr(kHeader, size_t(keep) * 8);
    PutBig32(shx, 24, uint32_t(shx.size() / 2));
    // The table keeps its header and keep rows and ends with 0x1A, the dBASE end-of-file byte; its
    // count at byte 4 becomes keep.
    std::string dbf =
        set.dbf.substr(0, set.table.headerBytes + size_t(keep) * set.table.rowBytes) + '\x1a';
    PutLittle32(dbf, 4, uint32_t(keep));
    FileReplacement files;
    files.AllowHeld(set.files.shp);  // the track's own set, which its layer may hold
    // The .qix spatial index would describe the old shapes, so it is removed in the same
    // replacement.
    files.AddRemoval(set.files.qix);
    // The && chain adds each content in turn and commits only when all three were added; error
    // receives the reason of whichever step failed.
    const bool mended = files.AddContents(set.files.shp, shp, error) &&
                        files.AddContents(set.files.shx, shx, error) &&
                        files.AddContents(set.files.dbf, dbf, error) && files.Commit(error);
    if (mended && kept)
        *kept = keep;
    return mended;
}

TrackLook LookAtTrackSet(const std::string& shpPath)
{
    TrackLook look;
    SetFiles files;
    if (!FilesOf(shpPath, &files))
        return look;
    // Wait::Never tries the lock once, so a set another writer holds is not waited for.
    const ShapefileLock lock(files.shp, ShapefileLock::Wait::Never);
    look.noLock = lock.TellUnsupported();
    // The headers are read through the lock's descriptor when it has one; a set that agrees, or
    // that is not a shapefile, is left as it is.
    look.state = InspectTrackHeaders(shpPath, lock.Descriptor());
    if (!look.state.shapefile || look.state.agree)
        return look;
    // Without the lock, the set is left for whoever holds it rather than cut.
    if (!lock.Held()) {
        look.outcome = TrackLook::Outcome::LeftToWriter;
        return look;
    }
    // The mend rereads all three files whole and judges the set afresh, not from the header look.
    look.outcome = MendTrackSet(shpPath, &look.kept, &look.error, lock.Descriptor())
                       ? TrackLook::Outcome::Mended
                       : TrackLook::Outcome::Unmendable;
    return look;
}

void SweepTrackTemporaries(const std::string& shpPath)
{
    SetFiles files;
    if (!FilesOf(shpPath, &files))
        return;
    // The library's folders "<stem>.<tag>-<n>.tmp.d" of the set that "Kustuta rada" writes and
    // of the old files an export keeps (and its files "<stem>.<tag>-<n>.tmp.<ending>"), and
    // "<file>.<tag>-<n>.tmp" of the files a mend writes.
    const LayerFileFamily* family = LayerFileFamilyOf("shp");
    // The endings of the shapefile family's companion and index files, so that temporaries of
    // every file in the set are matched.
    std::vector<std::string> endings(family->companions.begin(), family->companions.end());
    endings.insert(endings.end(), family->indexes.begin(), family->indexes.end());
    RemoveStaleTemporaries(files.shp, TemporaryForms::Written(files.shp, endings));
    // Each of the three main files is also swept for the temporaries of its own contents.
    for (const std::string& file : {files.shp, files.shx, files.dbf})
        RemoveStaleTemporaries(file, TemporaryForms::Contents());
}
