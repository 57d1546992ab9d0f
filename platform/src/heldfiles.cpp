#include "platform/heldfiles.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace {

std::mutex g_mutex;
std::map<HeldKind, std::vector<HeldFile>> g_files;
unsigned long g_version = 0;

// Every held file, with the version of the list.
std::vector<HeldFile> HeldFilesAt(unsigned long* version)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<HeldFile> all;
    for (const auto& [kind, files] : g_files)
        all.insert(all.end(), files.begin(), files.end());
    *version = g_version;
    return all;
}

using FileId = std::pair<dev_t, ino_t>;

struct FileIdHash {
    size_t operator()(const FileId& id) const
    {
        return std::hash<unsigned long long>()(static_cast<unsigned long long>(id.second)) ^
               (std::hash<unsigned long long>()(static_cast<unsigned long long>(id.first)) << 1);
    }
};

// A name as the folder it is in (by identity) and its name there: how a change in a folder
// finds the held name it concerns.
struct NameKey {
    FileId folder;
    std::string name;
    bool operator==(const NameKey&) const = default;
};

struct NameKeyHash {
    size_t operator()(const NameKey& key) const
    {
        return FileIdHash()(key.folder) ^ (std::hash<std::string>()(key.name) << 1);
    }
};

// One name of the held files: the held files it is a name of (indexes into the list) and the
// identity of the file it names, when one is there.
struct HeldName {
    std::string path;  // links followed
    std::vector<size_t> holders;
    bool present = false;
    FileId id{};
};

// A folder the held names lie in: its identity, and how its changes are seen (the watch of the
// change notes, or -1 when its names are looked at anew at every look-up).
struct HeldFolder {
    FileId id{};
    int watch = -1;
};

// Whether the file system of the folder is one where another machine changes names without
// the change notes of this one (network and user-space file systems).
bool ChangedElsewhereUnseen(const std::string& folder)
{
    struct statfs fs { };
    if (::statfs(folder.c_str(), &fs) != 0)
        return true;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:      // NFS
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x517B:      // SMB
    case 0x65735546:  // FUSE
    case 0x01021997:  // 9P
    case 0x73757245:  // Coda
    case 0x47504653:  // GPFS
    case 0x5346414F:  // AFS
        return true;
    default:
        return false;
    }
}

// The file a name leads to, its chain of links followed (the file need not be there), with the
// links on the way; false for a chain that never ends.
bool FollowHeldLinks(const std::string& given, std::string* path, std::vector<std::string>* links)
{
    std::string current = given;
    for (int hop = 0; hop <= 40; ++hop) {
        struct stat st { };
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *path = current;
            return true;
        }
        links->push_back(current);
        char text[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), text, sizeof text - 1);
        if (n <= 0)
            return false;
        const std::string named(text, static_cast<size_t>(n));
        const size_t slash = current.find_last_of('/');
        current = named[0] == '/' || slash == std::string::npos
                      ? named
                      : current.substr(0, slash + 1) + named;
    }
    return false;
}

void SplitPath(const std::string& path, std::string* folder, std::string* name)
{
    const size_t slash = path.find_last_of('/');
    *folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

class HeldIdentities;
HeldIdentities& Identities();

// The held files' identities, one set for the whole process. It is kept current at every
// look-up: the folders the held names lie in are watched (inotify), so a name another program
// makes, removes, renames or renames over is looked at again, and only that name; a folder that
// cannot be watched has its names looked at again at every look-up.
class HeldIdentities {
public:
    std::vector<HeldFile> Find(const FileId& id, HeldFileNames names)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The list is read only when it changed, or when the names must all be found again.
        if (!built || HeldFilesVersion() != version || !Refresh())
            Rebuild(names);
        const auto found = byId.find(id);
        if (found == byId.end())
            return {};
        // A name is looked at again where it is found: the file it had may have gone since
        // and its inode number been given to another.
        const std::vector<size_t> listed = found->second;
        std::vector<size_t> holders;
        for (const size_t name : listed) {
            if (!Look(name, &id))
                continue;
            holders.insert(holders.end(), entries[name].holders.begin(),
                           entries[name].holders.end());
        }
        std::sort(holders.begin(), holders.end());
        holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
        std::vector<HeldFile> result;
        for (const size_t h : holders)
            result.push_back(held[h]);
        return result;
    }

    void Replaced(int dirfd, const std::string& name)
    {
        struct stat folder { };
        if (::fstat(dirfd, &folder) != 0)
            return;
        std::lock_guard<std::mutex> lock(mutex);
        if (!built)
            return;
        const auto found = index.find({{folder.st_dev, folder.st_ino}, name});
        if (found != index.end())
            Look(found->second, nullptr);
    }

private:
    void Rebuild(HeldFileNames names)
    {
        unsigned long now = 0;
        std::vector<HeldFile> list = HeldFilesAt(&now);
        Build(std::move(list), now, names);
    }

    // Brings the identities up to date with the changes since the last look-up; false when the
    // names must all be found again (a folder moved or gone, a name that became a link, changes
    // lost).
    bool Refresh()
    {
        // A child of fork shares its parent's change notes: it reads none, it finds its own.
        if (forked)
            return false;
        for (const std::string& folder : absentFolders) {
            struct stat st { };
            if (::stat(folder.c_str(), &st) == 0)
                return false;
        }
        if (!ReadChanges())
            return false;
        for (const size_t name : polled)
            Look(name, nullptr);
        return !relink;
    }

    // Reads the change notes waiting; false when some were lost or a folder went.
    bool ReadChanges()
    {
        if (notes < 0)
            return true;
        alignas(struct inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(notes, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n < 0 && errno == EAGAIN;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW)
                    return false;
                const auto folder = byWatch.find(event->wd);
                if (folder == byWatch.end())
                    continue;
                if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))
                    return false;
                if (event->len == 0)
                    continue;
                const NameKey key{folders[folder->second].id, event->name};
                if (links.count(key))
                    return false;
                if (const auto found = index.find(key); found != index.end())
                    Look(found->second, nullptr);
            }
        }
    }

    // Looks at the name again and lists it under the identity it has now; true when that is
    // id (when one is given). A name that became a link is found again with the others.
    bool Look(size_t name, const FileId* id)
    {
        HeldName& entry = entries[name];
        struct stat st { };
        bool present = ::lstat(entry.path.c_str(), &st) == 0;
        if (present && S_ISLNK(st.st_mode)) {
            relink = true;
            present = ::stat(entry.path.c_str(), &st) == 0;
        }
        const FileId now{st.st_dev, st.st_ino};
        if (present != entry.present || (present && now != entry.id)) {
            if (entry.present)
                Unlist(entry.id, name);
            entry.present = present;
            entry.id = now;
            if (present)
                byId[now].push_back(name);
        }
        return present && id && now == *id;
    }

    void Build(std::vector<HeldFile> list, unsigned long now, HeldFileNames names)
    {
        held = std::move(list);
        entries.clear();
        index.clear();
        byId.clear();
        links.clear();
        folders.clear();
        byWatch.clear();
        absentFolders.clear();
        polled.clear();
        relink = false;
        // New change notes: the old ones and their queue go with their descriptor (a child of
        // fork leaves its parent's be).
        static std::once_flag atFork;
        std::call_once(
            atFork, [] { ::pthread_atfork(nullptr, nullptr, [] { Identities().forked = true; }); });
        if (notes >= 0 && !forked)
            ::close(notes);
        notes = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        forked = false;
        std::unordered_map<std::string, long> known;  // folder path: its index, -1 absent
        for (size_t h = 0; h < held.size(); ++h)
            for (const std::string& name : names(held[h].file))
                Add(name, h, &known);
        version = now;
        built = true;
    }

    // The folder's index in folders, watched before any name in it is looked at; -1 when it is
    // not there (then it is looked for at every look-up).
    long FolderOf(const std::string& path, std::unordered_map<std::string, long>* known)
    {
        const auto at = known->find(path);
        if (at != known->end())
            return at->second;
        // Looked at before and after its watch is made: a folder replaced meanwhile is not
        // watched, its names are looked at at every look-up.
        struct stat before { };
        if (::stat(path.c_str(), &before) != 0) {
            absentFolders.push_back(path);
            return (*known)[path] = -1;
        }
        HeldFolder folder{{before.st_dev, before.st_ino}, -1};
        if (notes >= 0 && !ChangedElsewhereUnseen(path)) {
            folder.watch = ::inotify_add_watch(notes, path.c_str(),
                                               IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
            struct stat after { };
            if (folder.watch >= 0 && (::stat(path.c_str(), &after) != 0 ||
                                      FileId{after.st_dev, after.st_ino} != folder.id))
                folder.watch = -1;
        }
        if (folder.watch >= 0)
            byWatch[folder.watch] = folders.size();
        folders.push_back(folder);
        return (*known)[path] = static_cast<long>(folders.size() - 1);
    }

    // Adds the name of held file h under the name its links lead to, where the program's
    // replacement of it acts; a change of a link on the way finds every name again.
    void Add(const std::string& given, size_t h, std::unordered_map<std::string, long>* known)
    {
        std::string path, folderPath, name;
        std::vector<std::string> via;
        const bool ends = FollowHeldLinks(given, &path, &via);
        for (const std::string& link : via) {
            SplitPath(link, &folderPath, &name);
            const long f = FolderOf(folderPath, known);
            if (f >= 0)
                links.insert({folders[static_cast<size_t>(f)].id, name});
        }
        if (!ends)
            return;
        SplitPath(path, &folderPath, &name);
        const long f = FolderOf(folderPath, known);
        if (f < 0)
            return;
        const HeldFolder& folder = folders[static_cast<size_t>(f)];
        const NameKey key{folder.id, name};
        auto at = index.find(key);
        if (at == index.end()) {
            at = index.emplace(key, entries.size()).first;
            entries.emplace_back();
            entries.back().path = path;
            if (folder.watch < 0)
                polled.push_back(at->second);
            Look(at->second, nullptr);
        }
        std::vector<size_t>& holders = entries[at->second].holders;
        if (std::find(holders.begin(), holders.end(), h) == holders.end())
            holders.push_back(h);
    }

    void Unlist(const FileId& id, size_t name)
    {
        const auto found = byId.find(id);
        if (found == byId.end())
            return;
        std::vector<size_t>& names = found->second;
        names.erase(std::remove(names.begin(), names.end(), name), names.end());
        if (names.empty())
            byId.erase(found);
    }

    std::mutex mutex;
    bool built = false;
    unsigned long version = 0;
    int notes = -1;  // the change notes' descriptor (inotify), -1 without

public:
    bool forked = false;  // in a child of fork since the notes were made (set in the child)

private:
    bool relink = false;  // a held name became a link: every name is found again
    std::vector<HeldFile> held;
    std::vector<HeldName> entries;
    std::unordered_map<NameKey, size_t, NameKeyHash> index;
    std::unordered_map<FileId, std::vector<size_t>, FileIdHash> byId;
    std::unordered_set<NameKey, NameKeyHash> links;  // the links held names lead through
    std::vector<HeldFolder> folders;
    std::unordered_map<int, size_t> byWatch;
    std::vector<std::string> absentFolders;
    std::vector<size_t> polled;  // names in folders not watched
};

HeldIdentities& Identities()
{
    static HeldIdentities* identities = new HeldIdentities;  // lives until the process ends
    return *identities;
}

}  // namespace
void SetHeldFiles(HeldKind kind, const std::vector<HeldFile>& files)
{
    std::vector<HeldFile> kept;
    for (HeldFile file : files) {
        file.kind = kind;
        if (!file.file.empty())
            kept.push_back(std::move(file));
    }
    const auto same = [](const HeldFile& a, const HeldFile& b) {
        return a.holder == b.holder && a.file == b.file;
    };
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<HeldFile>& held = g_files[kind];
    // The same list again (each redraw publishes the layers) keeps the version.
    if (std::equal(held.begin(), held.end(), kept.begin(), kept.end(), same))
        return;
    held = std::move(kept);
    ++g_version;
}

std::vector<HeldFile> HeldFiles()
{
    unsigned long version = 0;
    return HeldFilesAt(&version);
}

unsigned long HeldFilesVersion()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_version;
}

std::vector<HeldFile> HeldFilesOfIdentity(dev_t dev, ino_t ino, HeldFileNames names)
{
    return Identities().Find({dev, ino}, names);
}

void NoteFileReplaced(int dirfd, const std::string& name)
{
    Identities().Replaced(dirfd, name);
}
