#include "support/FileReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

FileReplacementHook& Hook()
{
    static FileReplacementHook hook;
    return hook;
}

// False with errno EIO when the test hook fails the step.
bool Step(const char* step, const std::string& path)
{
    if (Hook() && !Hook()(step, path)) {
        errno = EIO;
        return false;
    }
    return true;
}

bool Fail(std::string* error, const std::string& step, const std::string& path)
{
    if (error)
        *error = step + " " + path + ": " + std::strerror(errno);
    return false;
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

bool Exists(const std::string& path)
{
    struct stat st { };
    return lstat(path.c_str(), &st) == 0;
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

bool SyncFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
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

// The pid of "<middle>" = "<pid>-<n>", 0 when it is not of that form.
int OwnerOfNumber(const std::string& middle)
{
    const size_t dash = middle.find('-');
    if (dash == std::string::npos ||
        middle.find_first_not_of("0123456789", dash + 1) != std::string::npos)
        return 0;
    return ProcessNumberBeforeDash(middle, 0);
}

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

// The mode of the old file, given to its replacement.
void KeepMode(const std::string& target, const std::string& temp)
{
    struct stat old { };
    if (stat(target.c_str(), &old) == 0)
        (void)chmod(temp.c_str(), old.st_mode & 07777);
}

}  // namespace

FileReplacementHook SetFileReplacementHook(FileReplacementHook hook)
{
    FileReplacementHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

std::string ReplacedFileOf(const std::string& path)
{
    char resolved[PATH_MAX];
    struct stat lst { };
    if (lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode) && realpath(path.c_str(), resolved))
        return resolved;
    return path;
}

int ProcessNumberBeforeDash(const std::string& text, size_t start)
{
    const size_t dash = text.find('-', start);
    if (dash == std::string::npos || dash == start || dash - start > 10 ||
        dash + 1 == text.size() || text.find_first_not_of("0123456789", start) != dash)
        return 0;
    const long long pid = std::stoll(text.substr(start, dash - start));
    return pid > 0 && pid <= INT_MAX ? static_cast<int>(pid) : 0;
}

bool IsDeadProcess(int pid)
{
    return pid > 0 && pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH;
}

int TemporaryOwner(const std::string& entry, const std::string& targetName)
{
    // "<name>.<pid>-<n>.tmp"
    const std::string suffix = ".tmp";
    const std::string prefix = targetName + ".";
    if (entry.size() > prefix.size() + suffix.size() && StartsWith(entry, prefix) &&
        entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) == 0)
        if (const int owner = OwnerOfNumber(
                entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size())))
            return owner;
    // "<stem>.<pid>-<n>.tmp.<ending>"
    std::string stem, ending;
    SplitEnding(targetName, &stem, &ending);
    if (ending.empty() || !StartsWith(entry, stem + "."))
        return 0;
    const size_t start = stem.size() + 1;
    const size_t mark = entry.find(".tmp.", start);
    if (mark == std::string::npos || mark + 5 == entry.size())
        return 0;
    return OwnerOfNumber(entry.substr(start, mark - start));
}

void RemoveStaleTemporaries(const std::string& target)
{
    const std::string folder = FolderOf(target);
    const std::string name = NameOf(target);
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    while (const dirent* e = readdir(dir)) {
        const int owner = TemporaryOwner(e->d_name, name);
        if (!IsDeadProcess(owner))
            continue;
        const std::string path = folder + e->d_name;
        struct stat st { };
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(path.c_str());
    }
    closedir(dir);
}

FileReplacement::~FileReplacement()
{
    Abandon();
}

bool FileReplacement::AddContents(const std::string& path, const std::string& data,
                                  std::string* error)
{
    const std::string target = ReplacedFileOf(path);
    RemoveStaleTemporaries(target);
    int fd = -1;
    std::string temp;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char middle[40];
        std::snprintf(middle, sizeof middle, ".%d-%d.tmp", static_cast<int>(getpid()),
                      NextNumber());
        temp = target + middle;
        if (!Step("create", temp))
            return Fail(error, "create", temp);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return Fail(error, "create", temp);
    }
    if (fd < 0)
        return Fail(error, "create", temp);
    entries.push_back({target, temp, false});
    struct stat old { };
    if (stat(target.c_str(), &old) == 0)
        (void)fchmod(fd, old.st_mode & 07777);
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
    ::unlink(temp.c_str());
    entries.pop_back();
    errno = saved;
    return Fail(error, step, temp);
}

std::string FileReplacement::AddWritten(const std::string& path,
                                        const std::vector<std::string>& companions,
                                        std::string* error)
{
    const std::string target = ReplacedFileOf(path);
    std::string stem, ending;
    SplitEnding(NameOf(target), &stem, &ending);
    const std::string folder = FolderOf(target);
    RemoveStaleTemporaries(target);
    // The companions' own temporaries were swept through their (possibly linked) files.
    std::string pathStem, pathEnding;
    SplitEnding(path, &pathStem, &pathEnding);
    for (const std::string& companion : companions)
        RemoveStaleTemporaries(ReplacedFileOf(pathStem + "." + companion));
    for (int attempt = 0; attempt < 100; ++attempt) {
        char middle[40];
        std::snprintf(middle, sizeof middle, ".%d-%d.tmp.", static_cast<int>(getpid()),
                      NextNumber());
        const std::string prefix = folder + stem + middle;
        if (!Step("create", prefix + ending)) {
            Fail(error, "create", prefix + ending);
            return std::string();
        }
        bool free = !Exists(prefix + ending);
        for (const std::string& companion : companions)
            free = free && !Exists(prefix + companion);
        if (!free)
            continue;
        entries.push_back({target, prefix + ending, true});
        libraryWrites.push_back({prefix, pathStem + ".", companions});
        return prefix + ending;
    }
    errno = EEXIST;
    Fail(error, "create", folder + stem);
    return std::string();
}

void FileReplacement::AddRemoval(const std::string& path)
{
    removals.push_back(ReplacedFileOf(path));
}

// Adds the companions a library wrote to the set; a companion whose file lies in another
// folder (through a link) gets a copy of the contents beside that file.
bool FileReplacement::GatherCompanions(std::string* error)
{
    for (const Written& w : libraryWrites) {
        for (const std::string& companion : w.companions) {
            const std::string temp = w.prefix + companion;
            if (!Exists(temp))
                continue;
            const std::string target = ReplacedFileOf(w.targetStem + companion);
            if (FolderOf(target) == FolderOf(temp)) {
                entries.push_back({target, temp, true});
                continue;
            }
            std::string data;
            if (!ReadWhole(temp, &data))
                return Fail(error, "read", temp);
            if (!AddContents(target, data, error))
                return false;
            ::unlink(temp.c_str());
        }
    }
    libraryWrites.clear();
    return true;
}

bool FileReplacement::Commit(std::string* error)
{
    const std::vector<Written> writes = libraryWrites;
    bool ok = GatherCompanions(error);
    for (const Entry& e : entries) {
        if (!ok)
            break;
        if (!Exists(e.temp)) {
            errno = ENOENT;
            ok = Fail(error, "write", e.temp);
        } else if (e.written && !(Step("sync", e.temp) && SyncFile(e.temp))) {
            ok = Fail(error, "sync", e.temp);
        }
    }
    for (const std::string& removal : removals) {
        if (!ok)
            break;
        if (!Step("remove", removal) || (::unlink(removal.c_str()) != 0 && errno != ENOENT))
            ok = Fail(error, "remove", removal);
    }
    std::set<std::string> folders;
    size_t renamed = 0;
    while (ok && renamed < entries.size()) {
        const Entry& e = entries[renamed];
        if (e.written)
            KeepMode(e.target, e.temp);
        if (!Step("rename", e.target) || std::rename(e.temp.c_str(), e.target.c_str()) != 0) {
            ok = Fail(error, "rename", e.target);
        } else {
            folders.insert(FolderOf(e.target));
            ++renamed;
        }
    }
    entries.erase(entries.begin(), entries.begin() + renamed);
    libraryWrites = writes;
    Abandon();
    // The new names are made durable too, where the folders can be opened.
    for (const std::string& folder : folders) {
        const int dfd =
            ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            (void)fsync(dfd);
            ::close(dfd);
        }
    }
    return ok;
}

void FileReplacement::Abandon()
{
    const int saved = errno;
    for (const Entry& e : entries)
        ::unlink(e.temp.c_str());
    // Whatever else a library wrote under the set's temporary names.
    for (const Written& w : libraryWrites) {
        const std::string folder = FolderOf(w.prefix);
        const std::string start = NameOf(w.prefix);
        if (DIR* dir = opendir(folder.empty() ? "." : folder.c_str())) {
            while (const dirent* e = readdir(dir))
                if (StartsWith(e->d_name, start))
                    ::unlinkat(dirfd(dir), e->d_name, 0);
            closedir(dir);
        }
    }
    entries.clear();
    libraryWrites.clear();
    removals.clear();
    errno = saved;
}

bool ReplaceFileContents(const std::string& path, const std::string& data, std::string* error)
{
    FileReplacement replacement;
    return replacement.AddContents(path, data, error) && replacement.Commit(error);
}
