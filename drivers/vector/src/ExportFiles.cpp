#include "ExportFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "platform/writefailure.h"
#include "support/LayerFileSet.h"

namespace ormidal {

namespace {

// Makes to a second name of the regular file from (a hard link), or, where the folder takes
// none, a copy of it. Anything else is neither linked nor opened for good (errno EINVAL): the
// open does not wait for a pipe's writer, and what was opened is judged by its descriptor.
bool LinkOrCopy(const std::string& from, const std::string& to)
{
    struct stat st { };
    if (lstat(from.c_str(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    if (::link(from.c_str(), to.c_str()) == 0)
        return true;
    const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return false;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        errno = EINVAL;
        return false;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    bool ok = out >= 0;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
    }
    const int saved = errno;
    ::close(in);
    if (out >= 0 && ::close(out) != 0)
        ok = false;
    errno = saved;
    return ok;
}

// The failure's detail for the log, and the file with its reason noted for the caller's box
// (platform/writefailure.h): the export itself answers only that it failed.
void Told(const FileReplacementError& failure, std::string* error)
{
    if (error)
        *error = failure.Detail();
    if (failure.code != 0)
        NoteWriteFailure({failure.file, failure.code, failure.heldKind, failure.holder});
}

}  // namespace

ExportFiles::ExportFiles(const std::string& name) : chosen(name), fileName(name)
{
    SplitLayerFileName(fileName, &base, &ending);
    capitals = !ending.empty() && UpperCase(ending) == ending && LowerCase(ending) != ending;
    const LayerFileFamily* family = LayerFileFamilyOf(ending);
    if (!family)
        return;
    // A shapefile set is written under the names GDAL reads it by.
    const bool shapefile = IsShapefileName(fileName);
    if (shapefile) {
        fileName = ShapefileSetFile(name, "shp");
        ending = fileName.substr(base.size());
    }
    const auto setEnding = [&](const char* e) {
        return shapefile ? ShapefileSetFile(name, e).substr(base.size()) : cased(e);
    };
    for (const char* c : family->companions)
        companions.push_back(setEnding(c));
    for (const char* i : family->indexes)
        indexes.push_back(setEnding(i));
}

std::string ExportFiles::named(const std::string& end) const
{
    return base + end;
}

std::string ExportFiles::cased(const char* end) const
{
    return capitals ? UpperCase(end) : LowerCase(end);
}

std::string ExportFiles::Begin(std::string* error)
{
    if (fileName != chosen && EntryExists(fileName)) {
        if (error)
            *error = "GDAL reads " + fileName + " by this name; a file not chosen is not replaced";
        return std::string();
    }
    // The old files a killed export kept for its restore are temporaries of this name too.
    std::vector<std::string> endings = companions;
    endings.insert(endings.end(), indexes.begin(), indexes.end());
    RemoveStaleTemporaries(ReplacedFileOf(fileName), TemporaryForms::Written(fileName, endings));
    FileReplacementError failure;
    const std::string temp = files.AddWritten(fileName, companions, &failure);
    if (temp.empty()) {
        Told(failure, error);
        return temp;
    }
    prefix = temp.substr(0, temp.size() - ending.size());
    // GDAL writes the endings in small letters whatever the name's are.
    return prefix + LowerCase(ending);
}

// GDAL names every file in small letters: those of a set chosen in capitals are renamed to them
// before the commit. False (error set) when one cannot be renamed.
bool ExportFiles::fixLetterCase(std::string* error)
{
    std::vector<std::string> endings{ending};
    endings.insert(endings.end(), companions.begin(), companions.end());
    for (const std::string& e : endings) {
        const std::string wanted = prefix + e;
        const std::string written = prefix + LowerCase(e);
        if (wanted != written && !EntryExists(wanted) && EntryExists(written) &&
            std::rename(written.c_str(), wanted.c_str()) != 0) {
            if (error)
                *error = "rename " + written + ": " + std::strerror(errno);
            NoteWriteFailure({chosen, errno});
            return false;
        }
    }
    return true;
}

// The files of the old set that the new one lacks go: a companion the new set did not write
// (a projection file when the layer has no coordinate system) and the indexes of the old
// contents. The other letter case goes too: GDAL would read a shapefile's in its place, and
// for the other formats unless a set of that letter case stands beside.
void ExportFiles::addRemovals()
{
    std::vector<std::string> gone;
    for (const std::string& c : companions)
        if (!EntryExists(prefix + c))
            gone.push_back(c);
    gone.insert(gone.end(), indexes.begin(), indexes.end());
    const bool otherSet = !IsShapefileName(fileName) &&
                          EntryExists(named(capitals ? LowerCase(ending) : UpperCase(ending)));
    for (const std::string& e : gone) {
        std::vector<std::string> names{named(e)};
        if (!otherSet)
            names.push_back(named(LowerCase(e) == e ? UpperCase(e) : LowerCase(e)));
        for (const std::string& name : names) {
            if (!EntryExists(name))
                continue;
            files.AddRemoval(name);
            removed.push_back(name);
        }
    }
}

// Keeps a second name of every old file that the commit replaces or removes in the set
// restore, which puts them back (and removes the new files that had no old one) when the commit
// fails half-way. False (error set) when they cannot be kept: nothing is then replaced.
bool ExportFiles::keepOldFiles(FileReplacement* restore, std::string* error)
{
    std::vector<std::string> endings{ending};
    for (const std::string& c : companions)
        if (EntryExists(prefix + c))
            endings.push_back(c);
    std::vector<std::string> old;  // endings of the old files
    for (const std::string& e : endings) {
        if (EntryExists(named(e)))
            old.push_back(e);
        else
            restore->AddRemoval(named(e));
    }
    for (const std::string& name : removed)
        old.push_back(name.substr(base.size()));
    if (old.empty())
        return true;
    const std::vector<std::string> others(old.begin() + 1, old.end());
    FileReplacementError failure;
    const std::string first = restore->AddWritten(named(old[0]), others, &failure);
    if (first.empty()) {
        Told(failure, error);
        return false;
    }
    const std::string keep = first.substr(0, first.size() - old[0].size());
    for (const std::string& e : old) {
        if (!LinkOrCopy(ReplacedFileOf(named(e)), keep + e)) {
            // LinkOrCopy takes nothing but a regular file.
            const int code = errno == EINVAL ? FileReplacementError::kNotRegular : errno;
            if (error)
                *error = "keep " + named(e) + ": " + std::strerror(errno);
            NoteWriteFailure({named(e), code});
            return false;
        }
    }
    return true;
}

bool ExportFiles::Commit(std::string* error)
{
    FileReplacement restore;
    bool ready = fixLetterCase(error);
    if (ready) {
        addRemovals();
        ready = keepOldFiles(&restore, error);
    }
    if (!ready) {
        restore.Abandon();
        files.Abandon();
        return false;
    }
    FileReplacementError failure;
    if (files.Commit(&failure))
        return true;
    Told(failure, error);
    std::string restoreError;
    if (!restore.Commit(&restoreError) && error)
        *error += "; the old files could not all be put back (" + restoreError + ")";
    return false;
}

void ExportFiles::NoteLibraryFailure()
{
    FileReplacementError probed = files.ProbeFolder(fileName);
    probed.file = chosen;
    Told(probed, nullptr);
}

bool ExportTouchesSource(const std::string& fileName, const std::string& sourceName)
{
    std::set<std::pair<dev_t, ino_t>> source;
    struct stat st { };
    for (const std::string& name : LayerSetNames(sourceName))
        if (stat(name.c_str(), &st) == 0)
            source.insert({st.st_dev, st.st_ino});
    for (const std::string& name : LayerSetNames(fileName))
        if (stat(name.c_str(), &st) == 0 && source.count({st.st_dev, st.st_ino}))
            return true;
    return false;
}

}  // namespace ormidal
