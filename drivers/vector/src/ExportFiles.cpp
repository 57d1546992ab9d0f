#include "ExportFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

namespace ormidal {

namespace {

// What a format writes beside its main file, and what an old set of that name may hold that
// the format never writes (indexes of the old contents, which would describe the wrong shapes).
struct Family {
    const char* ending;
    std::vector<const char*> companions;
    std::vector<const char*> indexes;
};

const Family* FamilyOf(const std::string& ending)
{
    static const Family families[] = {
        {"shp", {"shx", "dbf", "prj", "cpg"}, {"qix", "sbn", "sbx"}},
        {"tab", {"dat", "map", "id", "ind"}, {}},
        {"mif", {"mid"}, {}},
        {"dgn", {}, {}},
    };
    std::string lower = ending;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Family& f : families)
        if (lower == f.ending)
            return &f;
    return nullptr;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The name without its ending (with the dot) and the ending; no ending after a slash.
void SplitName(const std::string& path, std::string* base, std::string* ending)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        *base = path + ".";
        ending->clear();
        return;
    }
    *base = path.substr(0, dot + 1);
    *ending = path.substr(dot + 1);
}

bool Exists(const std::string& path)
{
    struct stat st { };
    return lstat(path.c_str(), &st) == 0;
}

// Makes to a second name of the file from (a hard link), or, where the folder takes none, a
// copy of it.
bool LinkOrCopy(const std::string& from, const std::string& to)
{
    if (::link(from.c_str(), to.c_str()) == 0)
        return true;
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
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

// Every name a set of the file's format may have beside it, in the letter case given and in
// small and capital letters.
std::vector<std::string> SetNames(const std::string& path)
{
    std::string base, ending;
    SplitName(path, &base, &ending);
    std::vector<std::string> names{path};
    const Family* family = FamilyOf(ending);
    if (!family)
        return names;
    std::vector<const char*> endings{family->ending};
    endings.insert(endings.end(), family->companions.begin(), family->companions.end());
    endings.insert(endings.end(), family->indexes.begin(), family->indexes.end());
    for (const char* e : endings) {
        names.push_back(base + Lower(e));
        names.push_back(base + Upper(e));
    }
    return names;
}

}  // namespace

ExportFiles::ExportFiles(const std::string& name) : fileName(name)
{
    SplitName(fileName, &base, &ending);
    capitals = !ending.empty() && Upper(ending) == ending && Lower(ending) != ending;
    if (const Family* family = FamilyOf(ending)) {
        for (const char* c : family->companions)
            companions.push_back(cased(c));
        for (const char* i : family->indexes)
            indexes.push_back(cased(i));
    }
}

std::string ExportFiles::named(const std::string& end) const
{
    return base + end;
}

std::string ExportFiles::cased(const char* end) const
{
    return capitals ? Upper(end) : Lower(end);
}

std::string ExportFiles::Begin(std::string* error)
{
    const std::string temp = files.AddWritten(fileName, companions, error);
    if (temp.empty())
        return temp;
    prefix = temp.substr(0, temp.size() - ending.size());
    // GDAL writes the endings in small letters whatever the name's are.
    return prefix + Lower(ending);
}

// GDAL names every file in small letters: those of a set chosen in capitals are renamed to them
// before the commit. False (error set) when one cannot be renamed.
bool ExportFiles::fixLetterCase(std::string* error)
{
    std::vector<std::string> endings{ending};
    endings.insert(endings.end(), companions.begin(), companions.end());
    for (const std::string& e : endings) {
        const std::string wanted = prefix + e;
        const std::string written = prefix + Lower(e);
        if (wanted != written && !Exists(wanted) && Exists(written) &&
            std::rename(written.c_str(), wanted.c_str()) != 0) {
            if (error)
                *error = "rename " + written + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// The files of the old set that the new one lacks go: a companion the new set did not write
// (a projection file when the layer has no coordinate system) and the indexes of the old
// contents. GDAL reads them in small letters, else in capitals: the other letter case goes
// too unless a set of that letter case stands beside.
void ExportFiles::addRemovals()
{
    std::vector<std::string> gone;
    for (const std::string& c : companions)
        if (!Exists(prefix + c))
            gone.push_back(c);
    gone.insert(gone.end(), indexes.begin(), indexes.end());
    const bool otherSet = Exists(named(capitals ? Lower(ending) : Upper(ending)));
    for (const std::string& e : gone) {
        std::vector<std::string> names{named(e)};
        if (!otherSet)
            names.push_back(named(capitals ? Lower(e) : Upper(e)));
        for (const std::string& name : names) {
            if (!Exists(name))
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
        if (Exists(prefix + c))
            endings.push_back(c);
    std::vector<std::string> old;  // endings of the old files
    for (const std::string& e : endings) {
        if (Exists(named(e)))
            old.push_back(e);
        else
            restore->AddRemoval(named(e));
    }
    for (const std::string& name : removed)
        old.push_back(name.substr(base.size()));
    if (old.empty())
        return true;
    const std::vector<std::string> others(old.begin() + 1, old.end());
    const std::string first = restore->AddWritten(named(old[0]), others, error);
    if (first.empty())
        return false;
    const std::string keep = first.substr(0, first.size() - old[0].size());
    for (const std::string& e : old) {
        if (!LinkOrCopy(ReplacedFileOf(named(e)), keep + e)) {
            if (error)
                *error = "keep " + named(e) + ": " + std::strerror(errno);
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
    if (files.Commit(error))
        return true;
    std::string restoreError;
    if (!restore.Commit(&restoreError) && error)
        *error += "; the old files could not all be put back (" + restoreError + ")";
    return false;
}

bool ExportTouchesSource(const std::string& fileName, const std::string& sourceName)
{
    std::set<std::pair<dev_t, ino_t>> source;
    struct stat st { };
    for (const std::string& name : SetNames(sourceName))
        if (stat(name.c_str(), &st) == 0)
            source.insert({st.st_dev, st.st_ino});
    for (const std::string& name : SetNames(fileName))
        if (stat(name.c_str(), &st) == 0 && source.count({st.st_dev, st.st_ino}))
            return true;
    return false;
}

}  // namespace ormidal
