#include "support/FileReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <strings.h>

#include "support/LayerFileSet.h"
#include "support/LibraryPath.h"
#include "support/ProcessIdentity.h"
#include "support/WriteTarget.h"

namespace {

FileReplacementHook& Hook()
{
    static FileReplacementHook hook;
    return hook;
}

// False when the test hook fails the step, with the error number it left (EIO for none).
bool Step(const char* step, const std::string& path)
{
    if (!Hook())
        return true;
    errno = 0;
    if (Hook()(step, path))
        return true;
    if (errno == 0)
        errno = EIO;
    return false;
}

// Fills error for the step that failed with errno on path; file is the caller's name.
bool Fail(FileReplacementError* error, const std::string& file, const std::string& step,
          const std::string& path)
{
    if (error)
        *error = FileReplacementError{file, errno, step, path};
    return false;
}

// The error's Detail as the text of the forms that take one.
void PutDetail(std::string* text, const FileReplacementError& error)
{
    if (text)
        *text = error.Detail();
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name without its ending and the ending without its dot; no ending for a name without a
// dot after its first character.
void SplitEnding(const std::string& name, std::string* stem, std::string* ending)
{
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) {
        *stem = name;
        ending->clear();
        return;
    }
    *stem = name.substr(0, dot);
    *ending = name.substr(dot + 1);
}

// Numbers the temporaries of this process.
int NextNumber()
{
    static std::atomic<int> counter{0};
    return counter++;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Flushes a temporary a library wrote, name in the folder dir, giving it mode; a link or what
// is no regular file there, or another file than the one looked at (seen), is refused, never
// waited on.
bool SyncTemporary(int dir, const std::string& name, const struct stat& seen, mode_t mode,
                   bool keepMode)
{
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st { };
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && (!S_ISREG(st.st_mode) || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino)) {
        errno = EPERM;
        ok = false;
    }
    if (ok && keepMode)
        (void)fchmod(fd, mode);
    ok = ok && fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

bool ReadWhole(const std::string& path, std::string* data)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return false;
        }
        data->append(buffer, size_t(n));
    }
    ::close(fd);
    return true;
}

// The process tag of "<middle>" = "<tag>-<n>", a full tag (support/ProcessIdentity.h): only
// those are the program's own; empty when middle is not of that form.
std::string OwnerOfNumber(const std::string& middle)
{
    const size_t dash = middle.find_last_of('-');
    if (dash == std::string::npos || dash + 1 == middle.size() || middle.size() - dash > 11 ||
        middle.find_first_not_of("0123456789", dash + 1) != std::string::npos)
        return std::string();
    const std::string tag = middle.substr(0, dash);
    return IsFullProcessTag(tag) ? tag : std::string();
}

// The middle of a temporary's name of this process: "<tag>-<n>".
std::string OwnNumber()
{
    return OwnProcessTag() + "-" + std::to_string(NextNumber());
}

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The path of the folder with its links resolved, and the name; path itself when the folder
// cannot be resolved.
std::string WithResolvedFolder(const std::string& path)
{
    const std::string folder = FolderOf(path);
    char resolved[PATH_MAX];
    if (!realpath(folder.empty() ? "." : folder.c_str(), resolved))
        return path;
    std::string result = resolved;
    if (result != "/")
        result += '/';
    return result + NameOf(path);
}

// Follows the chain of symbolic links from path to the file at its end, which need not exist.
// False (errno ELOOP, or readlink's) for a chain that never ends or a link that cannot be read.
bool FollowLinks(const std::string& path, std::string* target)
{
    std::string current = path;
    for (int hop = 0; hop <= 40; ++hop) {
        struct stat st { };
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = hop == 0 ? current : WithResolvedFolder(current);
            return true;
        }
        char text[PATH_MAX];
        const ssize_t n = readlink(current.c_str(), text, sizeof text - 1);
        if (n <= 0) {
            if (n == 0)
                errno = ENOENT;
            return false;
        }
        const std::string named(text, static_cast<size_t>(n));
        current = named[0] == '/' ? named : FolderOf(current) + named;
    }
    errno = ELOOP;
    return false;
}

// True when the file at target (links followed already) is a regular file or is not there; a
// pipe, device, socket or folder is never written, kept, copied or renamed over (an open of a
// pipe waits for good, a device's contents never end, a node renamed over is gone). A file
// that cannot be looked at is left to the step that acts on it.
bool RegularOrAbsent(const std::string& target)
{
    struct stat st { };
    return lstat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

// Fills error for a file of the set that is no regular file.
bool FailNotRegular(FileReplacementError* error, const std::string& file, const std::string& target)
{
    if (error)
        *error = FileReplacementError{file, FileReplacementError::kNotRegular, "check", target};
    return false;
}

// Fills error for a file of the set that is a link where the set acts on it.
bool FailLink(FileReplacementError* error, const std::string& file, const std::string& target)
{
    if (error)
        *error = FileReplacementError{file, FileReplacementError::kLink, "check", target};
    return false;
}

// Fills error for a file of the set that the refusal refuses.
bool FailRefused(FileReplacementError* error, const std::string& file, const std::string& target,
                 const WriteRefusal& refusal)
{
    if (refusal.cause == WriteRefusal::Cause::NotRegular)
        return FailNotRegular(error, file, target);
    if (refusal.cause == WriteRefusal::Cause::Link)
        return FailLink(error, file, target);
    if (error) {
        *error = FileReplacementError{file, FileReplacementError::kHeld, "check", target};
        error->heldKind = refusal.cause == WriteRefusal::Cause::OpenDocument   ? HeldKind::Document
                          : refusal.cause == WriteRefusal::Cause::SettingsFile ? HeldKind::Settings
                                                                               : HeldKind::Layer;
        error->holder = refusal.layer;
    }
    return false;
}

// The mode of the file at the place, when a regular file is there.
bool ModeAt(const FileReplacement::Place& place, mode_t* mode)
{
    struct stat st { };
    if (::fstatat(place.dir, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
        return false;
    *mode = st.st_mode & 07777;
    return true;
}

// The process tag of the temporary number "<tag>-<n>" at start of text, up to ".tmp." (its
// end in *end); empty when there is none.
std::string GroupOwner(const std::string& text, size_t start, size_t* end)
{
    const size_t mark = text.find(".tmp.", start);
    if (mark == std::string::npos)
        return std::string();
    *end = mark + 5;
    return OwnerOfNumber(text.substr(start, mark - start));
}

// Whether the entry st describes, named after the process tag owner, is this user's and its
// process has ended.
bool OwnerEnded(const std::string& owner, const struct stat& st)
{
    return st.st_uid == geteuid() && ProcessTagEnded(owner);
}

// The process of a library's folder "<stem>.<tag>-<n>.tmp.d" of a file of stem; empty when
// entry is no such folder's name.
std::string FolderOwner(const std::string& entry, const std::string& stem)
{
    const std::string suffix = ".tmp.d";
    if (entry.size() <= stem.size() + 1 + suffix.size() || !StartsWith(entry, stem + ".") ||
        entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::string();
    return OwnerOfNumber(
        entry.substr(stem.size() + 1, entry.size() - stem.size() - 1 - suffix.size()));
}

// Removes a folder the set made itself in dir with everything in it, following no link (a link
// in it goes as a name). depth bounds the folders within folders.
void RemoveTree(int dir, const std::string& name, int depth = 4)
{
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (DIR* listing = fd >= 0 ? fdopendir(fd) : nullptr) {
        while (const dirent* e = readdir(listing)) {
            const std::string entry = e->d_name;
            if (entry == "." || entry == "..")
                continue;
            if (::unlinkat(dirfd(listing), entry.c_str(), 0) != 0 && errno == EISDIR && depth > 0)
                RemoveTree(dirfd(listing), entry, depth - 1);
        }
        closedir(listing);
    } else if (fd >= 0) {
        ::close(fd);
    }
    ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
}

// Removes a library's folder name in dir of the process owner (ended), for a file of stem:
// the files a library writes there ("<stem>.<...>", this user's regular files) and the folders
// of the same form and process a library's replacement makes in it, then the folder when that
// left it empty. Nothing else in it is touched, and no link followed. depth bounds the folders
// within folders.
void RemoveLibraryFolder(int dir, const std::string& name, const std::string& stem,
                         const std::string& owner, int depth = 4)
{
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (DIR* listing = fd >= 0 ? fdopendir(fd) : nullptr) {
        while (const dirent* e = readdir(listing)) {
            const std::string entry = e->d_name;
            struct stat st { };
            if (!StartsWith(entry, stem + ".") ||
                ::fstatat(dirfd(listing), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                st.st_uid != geteuid())
                continue;
            if (S_ISREG(st.st_mode))
                ::unlinkat(dirfd(listing), entry.c_str(), 0);
            else if (S_ISDIR(st.st_mode) && depth > 0 && FolderOwner(entry, stem) == owner)
                RemoveLibraryFolder(dirfd(listing), entry, stem, owner, depth - 1);
        }
        closedir(listing);
    } else if (fd >= 0) {
        ::close(fd);
    }
    ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

std::string FileReplacementError::Reason() const
{
    if (code == kNotRegular)
        return "not a regular file (a pipe, device, socket or folder)";
    if (code == kLink)
        return "a symbolic link";
    if (code == kHeld)
        return heldKind == HeldKind::Document   ? "the open map document"
               : heldKind == HeldKind::Settings ? "the settings file"
                                                : "a file of the open layer " + holder;
    if (code == kLocked)
        return "another program holds its lock while it writes the files";
    return code == 0 ? std::string() : std::string(std::strerror(code));
}

std::string FileReplacementError::Detail() const
{
    return step + " " + path + ": " + (code == 0 ? std::string("failed") : Reason());
}

FileReplacementHook SetFileReplacementHook(FileReplacementHook hook)
{
    FileReplacementHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

std::string ReplacedFileOf(const std::string& path)
{
    std::string target;
    return FollowLinks(path, &target) ? target : path;
}

bool IsReplaceableFile(const std::string& path)
{
    return RegularOrAbsent(ReplacedFileOf(path));
}

TemporaryForms TemporaryForms::Contents()
{
    TemporaryForms forms;
    forms.contents = true;
    return forms;
}

TemporaryForms TemporaryForms::Written(const std::string& path,
                                       const std::vector<std::string>& companions)
{
    TemporaryForms forms;
    std::string stem, ending;
    SplitEnding(NameOf(path), &stem, &ending);
    if (!ending.empty())
        forms.endings.push_back(ending);
    forms.endings.insert(forms.endings.end(), companions.begin(), companions.end());
    return forms;
}

std::string TemporaryOwner(const std::string& entry, const std::string& targetName,
                           const TemporaryForms& forms)
{
    // "<name>.<tag>-<n>.tmp"
    const std::string suffix = ".tmp";
    const std::string prefix = targetName + ".";
    if (forms.contents && entry.size() > prefix.size() + suffix.size() &&
        StartsWith(entry, prefix) &&
        entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) == 0)
        if (std::string owner = OwnerOfNumber(
                entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size()));
            !owner.empty())
            return owner;
    // "<stem>.<tag>-<n>.tmp.<ending>", with one of the endings given
    std::string stem, ending;
    SplitEnding(targetName, &stem, &ending);
    if (forms.endings.empty() || !StartsWith(entry, stem + "."))
        return std::string();
    // A library that writes a temporary through a replacement of its own puts a second number
    // before the ending ("<stem>.<tag>-<n>.tmp.<tag>-<m>.tmp.<ending>"): the same process's.
    size_t start = stem.size() + 1;
    std::string owner;
    for (int group = 0; group < 4; ++group) {
        size_t end = 0;
        const std::string number = GroupOwner(entry, start, &end);
        if (number.empty() || (!owner.empty() && number != owner))
            return std::string();
        owner = number;
        start = end;
        const std::string entryEnding = entry.substr(start);
        for (const std::string& e : forms.endings)
            if (!e.empty() && EqualNoCase(e, entryEnding))
                return owner;
    }
    return std::string();
}

void RemoveStaleTemporaries(const std::string& target, const TemporaryForms& forms)
{
    const std::string folder = FolderOf(target);
    const std::string name = NameOf(target);
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    std::string stem, ending;
    SplitEnding(name, &stem, &ending);
    while (const dirent* e = readdir(dir)) {
        struct stat st { };
        // A library's folder, with the files the library wrote in it.
        const std::string folderOwner =
            forms.endings.empty() ? std::string() : FolderOwner(e->d_name, stem);
        if (!folderOwner.empty() &&
            ::fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode) && OwnerEnded(folderOwner, st))
            RemoveLibraryFolder(dirfd(dir), e->d_name, stem, folderOwner);
        const std::string owner = TemporaryOwner(e->d_name, name, forms);
        if (owner.empty())
            continue;
        // Looked at and removed in the folder listed, whatever its path names meanwhile.
        if (::fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && OwnerEnded(owner, st))
            ::unlinkat(dirfd(dir), e->d_name, 0);
    }
    closedir(dir);
}

FileReplacement::~FileReplacement()
{
    Abandon();
    for (const int dir : folders)
        ::close(dir);
}

// The place of the file a write to path replaces: its chain of links followed (once) and its
// folder opened. False (errno) when the chain never ends or the folder cannot be opened.
bool FileReplacement::PlaceOf(const std::string& path, Place* place)
{
    std::string target;
    if (!FollowLinks(path, &target))
        return false;
    const std::string folder = FolderOf(target);
    const char* dirName = folder.empty() ? "." : folder.c_str();
    int dir = ::open(dirName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 && errno == EACCES)
        dir = ::open(dirName, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    folders.push_back(dir);
    place->dir = dir;
    place->name = NameOf(target);
    place->target = target;
    return true;
}

bool FileReplacement::CheckPlace(const Place& place, const std::string& file,
                                 FileReplacementError* error) const
{
    // Looked at through a descriptor of its own that neither follows a link nor waits on a pipe
    // nor reads: what is there now, under the name the set acts on.
    const int fd = ::openat(place.dir, place.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || Fail(error, file, "check", place.target);
    struct stat st { };
    const bool looked = ::fstat(fd, &st) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    if (!looked)
        return Fail(error, file, "check", place.target);
    // A link here was put in the file's place after its chain was followed.
    if (S_ISLNK(st.st_mode))
        return FailLink(error, file, place.target);
    const WriteRefusal refusal = RefuseHeldFile(st, file, own);
    return !refusal || FailRefused(error, file, place.target, refusal);
}

bool FileReplacement::AddContents(const std::string& path, const std::string& data,
                                  std::string* error)
{
    FileReplacementError failure;
    const bool ok = AddContents(path, data, &failure);
    if (!ok)
        PutDetail(error, failure);
    return ok;
}

bool FileReplacement::AddContents(const std::string& path, const std::string& data,
                                  FileReplacementError* error)
{
    Place place;
    if (!PlaceOf(path, &place))
        return Fail(error, path, "create", path);
    return AddAt(place, path, data, error);
}

bool FileReplacement::AddAt(const Place& place, const std::string& file, const std::string& data,
                            FileReplacementError* error)
{
    if (!CheckPlace(place, file, error))
        return false;
    RemoveStaleTemporaries(place.target, TemporaryForms::Contents());
    int fd = -1;
    std::string temp, tempName;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        const std::string middle = "." + OwnNumber() + ".tmp";
        tempName = place.name + middle;
        temp = place.target + middle;
        if (!Step("create", temp))
            return Fail(error, file, "create", temp);
        fd = ::openat(place.dir, tempName.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return Fail(error, file, "create", temp);
    }
    if (fd < 0)
        return Fail(error, file, "create", temp);
    entries.push_back({place, temp, tempName, place.dir, false, file});
    mode_t mode = 0;
    if (ModeAt(place, &mode))
        (void)fchmod(fd, mode);
    const char* step = "write";
    bool ok = Step(step, temp) && WriteAll(fd, data.data(), data.size());
    if (ok) {
        step = "sync";
        ok = Step(step, temp) && fsync(fd) == 0;
    }
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        step = "close";
        ok = false;
        saved = errno;
    }
    if (ok)
        return true;
    ::unlinkat(place.dir, tempName.c_str(), 0);
    entries.pop_back();
    errno = saved;
    return Fail(error, file, step, temp);
}

std::string FileReplacement::AddWritten(const std::string& path,
                                        const std::vector<std::string>& companions,
                                        std::string* error)
{
    FileReplacementError failure;
    std::string temp = AddWritten(path, companions, &failure);
    if (temp.empty())
        PutDetail(error, failure);
    return temp;
}

std::string FileReplacement::AddWritten(const std::string& path,
                                        const std::vector<std::string>& companions,
                                        FileReplacementError* error)
{
    Place place;
    if (!PlaceOf(path, &place)) {
        Fail(error, path, "create", path);
        return std::string();
    }
    std::string stem, ending;
    SplitEnding(place.name, &stem, &ending);
    const std::string folder = FolderOf(place.target);
    // A name the library could not hold (its own, a companion's, its temporary's) is refused
    // before anything is written: it would write the bare name in the current folder instead.
    const std::string longest =
        folder + stem + "." + OwnProcessTag() + "-0000000000.tmp.d/" + stem + "." + ending;
    if (!LibraryHoldsPath(longest)) {
        errno = ENAMETOOLONG;
        Fail(error, path, "create", place.target);
        return std::string();
    }
    // The library writes the file and its companions under the temporary stem beside target;
    // a companion that lies elsewhere through a link is copied there at the commit, as contents.
    RemoveStaleTemporaries(place.target, TemporaryForms::Written(place.target, companions));
    // The companions are named after path's own name (a dot in a folder's name is no ending).
    std::string pathStem, pathEnding;
    SplitEnding(NameOf(path), &pathStem, &pathEnding);
    pathStem = FolderOf(path) + pathStem;
    // Every file the set may replace is looked at before anything is written.
    if (!CheckPlace(place, path, error))
        return std::string();
    std::vector<std::string> files;
    std::vector<Place> companionPlaces;
    for (const std::string& companion : companions) {
        const std::string file = pathStem + "." + companion;
        Place companionPlace;
        if (!PlaceOf(file, &companionPlace)) {
            Fail(error, file, "create", file);
            return std::string();
        }
        if (!CheckPlace(companionPlace, file, error))
            return std::string();
        files.push_back(file);
        companionPlaces.push_back(companionPlace);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string middle = "." + OwnNumber() + ".tmp.d";
        // A new folder of the set's own, which no other user can put a link in: the library
        // makes its files there, and what is there under that name is never used.
        const std::string folderName = stem + middle;
        const std::string prefix = folder + folderName + "/" + stem + ".";
        if (!Step("create", prefix + ending)) {
            Fail(error, path, "create", prefix + ending);
            return std::string();
        }
        if (::mkdirat(place.dir, folderName.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            Fail(error, path, "create", folder + folderName);
            return std::string();
        }
        const int tempDir = ::openat(place.dir, folderName.c_str(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (tempDir < 0) {
            Fail(error, path, "create", folder + folderName);
            ::unlinkat(place.dir, folderName.c_str(), AT_REMOVEDIR);
            return std::string();
        }
        folders.push_back(tempDir);
        entries.push_back({place, prefix + ending, NameOf(prefix + ending), tempDir, true, path});
        libraryWrites.push_back(
            {prefix, place, folderName, tempDir, companions, files, companionPlaces});
        return prefix + ending;
    }
    errno = EEXIST;
    Fail(error, path, "create", folder + stem);
    return std::string();
}

FileReplacementError FileReplacement::ProbeFolder(const std::string& path) const
{
    // The folder the library wrote in: that of the file replaced, where its temporary lies.
    const std::string target = ReplacedFileOf(path);
    std::string stem, ending;
    SplitEnding(NameOf(target), &stem, &ending);
    // The write the library failed at is told for its temporary; a probe that cannot be made,
    // for the probe.
    FileReplacementError failure{path, 0, "write", target};
    for (const Entry& e : entries)
        if (e.file == path && e.written)
            failure.path = e.temp;
    // A new file of a name of its own, in the form of a library's temporary of that file, so
    // that the probe never opens a file there is and one a kill leaves is swept at the file's
    // next write.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string middle = "." + OwnNumber() + ".tmp.";
        const std::string probe = FolderOf(target) + stem + middle + ending;
        const int fd =
            ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            failure.code = errno;
            failure.step = "create";
            failure.path = probe;
            return failure;
        }
        ::close(fd);
        ::unlink(probe.c_str());
        break;
    }
    struct statvfs fs { };
    const std::string folder = FolderOf(target);
    if (statvfs(folder.empty() ? "." : folder.c_str(), &fs) == 0 &&
        (geteuid() == 0 ? fs.f_bfree : fs.f_bavail) == 0)
        failure.code = ENOSPC;
    return failure;
}

void FileReplacement::AddRemoval(const std::string& path)
{
    Place place;
    if (PlaceOf(path, &place))
        removals.push_back({place, path});
    else
        removals.push_back({Place{-1, std::string(), path}, path});
}

// Adds the companions a library wrote to the set; a companion whose file lies in another
// folder (through a link) gets a copy of the contents beside that file.
bool FileReplacement::GatherCompanions(FileReplacementError* error)
{
    for (const Written& w : libraryWrites) {
        for (size_t i = 0; i < w.companions.size(); ++i) {
            const std::string temp = w.prefix + w.companions[i];
            const std::string tempName = NameOf(temp);
            struct stat st { };
            if (::fstatat(w.tempDir, tempName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            const Place& target = w.companionPlaces[i];
            if (FolderOf(target.target) == FolderOf(w.place.target)) {
                entries.push_back({Place{w.place.dir, target.name, target.target}, temp, tempName,
                                   w.tempDir, true, w.files[i]});
                continue;
            }
            std::string data;
            if (!ReadWhole(temp, &data))
                return Fail(error, w.files[i], "read", temp);
            if (!AddAt(target, w.files[i], data, error))
                return false;
            ::unlinkat(w.tempDir, tempName.c_str(), 0);
        }
    }
    libraryWrites.clear();
    return true;
}

bool FileReplacement::Commit(std::string* error)
{
    FileReplacementError failure;
    const bool ok = Commit(&failure);
    if (!ok)
        PutDetail(error, failure);
    return ok;
}

bool FileReplacement::Commit(FileReplacementError* error)
{
    const std::vector<Written> writes = libraryWrites;
    bool ok = GatherCompanions(error);
    for (const Entry& e : entries) {
        if (!ok)
            break;
        mode_t mode = 0;
        const bool keepMode = ModeAt(e.place, &mode);
        struct stat st { };
        WriteRefusal refusal;
        if (::fstatat(e.tempDir, e.tempName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            errno = ENOENT;
            ok = Fail(error, e.file, "write", e.temp);
        } else if ((refusal = RefuseHeldFile(st, e.file, own))) {
            // A temporary that is a link, no regular file, or a held file by another name.
            ok = FailRefused(error, e.file, e.temp, refusal);
        } else if (e.written && !(Step("sync", e.temp) &&
                                  SyncTemporary(e.tempDir, e.tempName, st, mode, keepMode))) {
            ok = Fail(error, e.file, "sync", e.temp);
        }
    }
    // Each file is looked at again, where the set acts on it: one that became a pipe, device,
    // socket, folder, link or a held file since it was added is not renamed over nor removed,
    // and the set stops before its first change.
    for (const Entry& e : entries)
        ok = ok && CheckPlace(e.place, e.file, error);
    for (const Removal& removal : removals)
        ok = ok && (removal.place.dir >= 0 ? CheckPlace(removal.place, removal.file, error)
                                           : Fail(error, removal.file, "check", removal.file));
    for (const Removal& removal : removals) {
        if (!ok)
            break;
        if (!Step("remove", removal.place.target) ||
            (::unlinkat(removal.place.dir, removal.place.name.c_str(), 0) != 0 && errno != ENOENT))
            ok = Fail(error, removal.file, "remove", removal.place.target);
        else
            NoteFileReplaced(removal.place.dir, removal.place.name);
    }
    std::vector<int> renamedIn;
    size_t renamed = 0;
    while (ok && renamed < entries.size()) {
        const Entry& e = entries[renamed];
        // The name in the folder held open is replaced: never a file a link there names.
        if (!Step("rename", e.place.target) ||
            ::renameat(e.tempDir, e.tempName.c_str(), e.place.dir, e.place.name.c_str()) != 0) {
            ok = Fail(error, e.file, "rename", e.place.target);
        } else {
            // A held file the writer replaced is held under its new identity.
            NoteFileReplaced(e.place.dir, e.place.name);
            if (std::find(renamedIn.begin(), renamedIn.end(), e.place.dir) == renamedIn.end())
                renamedIn.push_back(e.place.dir);
            ++renamed;
        }
    }
    entries.erase(entries.begin(), entries.begin() + renamed);
    libraryWrites = writes;
    Abandon();
    // The new names are made durable too, as far as the folders can be flushed (a folder that
    // cannot be is no failure: the files themselves are flushed).
    for (const int folder : renamedIn)
        (void)fsync(folder);
    return ok;
}

void FileReplacement::Abandon()
{
    const int saved = errno;
    for (const Entry& e : entries)
        ::unlinkat(e.tempDir, e.tempName.c_str(), 0);
    // The library's folders this set made, with whatever else it wrote there.
    for (const Written& w : libraryWrites)
        RemoveTree(w.place.dir, w.folderName);
    entries.clear();
    libraryWrites.clear();
    removals.clear();
    errno = saved;
}

bool ReplaceFileContents(const std::string& path, const std::string& data,
                         FileReplacementError* error, const std::vector<std::string>& own)
{
    FileReplacement replacement;
    for (const std::string& file : own)
        replacement.AllowHeld(file);
    return replacement.AddContents(path, data, error) && replacement.Commit(error);
}

bool ReplaceFileContents(const std::string& path, const std::string& data, std::string* error,
                         const std::vector<std::string>& own)
{
    FileReplacementError failure;
    const bool ok = ReplaceFileContents(path, data, &failure, own);
    if (!ok)
        PutDetail(error, failure);
    return ok;
}
