#include "platform/heldfiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>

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

// A name as the folder it is in (by identity) and its name there: how a replacement in a folder
// held open finds it again.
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

// The held files' identities, one set for the whole process.
class HeldIdentities {
public:
    std::vector<HeldFile> Find(const FileId& id, HeldFileNames names)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The list is read only when it changed: a look-up copies nothing of it.
        if (!built || HeldFilesVersion() != version) {
            unsigned long now = 0;
            std::vector<HeldFile> list = HeldFilesAt(&now);
            Build(std::move(list), now, names);
        }
        const auto found = byId.find(id);
        if (found == byId.end())
            return {};
        // A name is looked at again where it is found: the file it had may have gone since
        // and its inode number been given to another.
        const std::vector<size_t> listed = found->second;
        std::vector<size_t> holders;
        for (const size_t name : listed) {
            if (!Current(name, id))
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
        if (found == index.end())
            return;
        HeldName& entry = entries[found->second];
        if (entry.present)
            Unlist(entry.id, found->second);
        struct stat st { };
        entry.present = ::fstatat(dirfd, name.c_str(), &st, 0) == 0;
        if (entry.present) {
            entry.id = {st.st_dev, st.st_ino};
            byId[entry.id].push_back(found->second);
        }
    }

private:
    // Whether the name still has the identity id; its identity is found again when not.
    bool Current(size_t name, const FileId& id)
    {
        HeldName& entry = entries[name];
        struct stat st { };
        const bool present = ::stat(entry.path.c_str(), &st) == 0;
        if (present && FileId{st.st_dev, st.st_ino} == id)
            return true;
        Unlist(entry.id, name);
        entry.present = present;
        if (present) {
            entry.id = {st.st_dev, st.st_ino};
            byId[entry.id].push_back(name);
        }
        return false;
    }

    void Build(std::vector<HeldFile> list, unsigned long now, HeldFileNames names)
    {
        held = std::move(list);
        entries.clear();
        index.clear();
        byId.clear();
        std::unordered_map<std::string, std::pair<bool, FileId>> folders;
        for (size_t h = 0; h < held.size(); ++h)
            for (const std::string& name : names(held[h].file))
                Add(name, h, &folders);
        version = now;
        built = true;
    }

    // Adds the name of held file h: under the name a link there leads to, where the program's
    // replacement of it acts.
    void Add(const std::string& given, size_t h,
             std::unordered_map<std::string, std::pair<bool, FileId>>* folders)
    {
        std::string path = given;
        struct stat st { };
        if (::lstat(given.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            char resolved[PATH_MAX];
            if (!::realpath(given.c_str(), resolved))
                return;
            path = resolved;
        }
        const size_t slash = path.find_last_of('/');
        const std::string folder =
            slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        auto known = folders->find(folder);
        if (known == folders->end()) {
            struct stat f { };
            const bool there = ::stat(folder.c_str(), &f) == 0;
            known =
                folders->emplace(folder, std::make_pair(there, FileId{f.st_dev, f.st_ino})).first;
        }
        if (!known->second.first)
            return;
        const NameKey key{known->second.second, name};
        auto at = index.find(key);
        if (at == index.end()) {
            at = index.emplace(key, entries.size()).first;
            entries.emplace_back();
            HeldName& entry = entries.back();
            entry.path = path;
            entry.present = ::stat(path.c_str(), &st) == 0;
            if (entry.present) {
                entry.id = {st.st_dev, st.st_ino};
                byId[entry.id].push_back(at->second);
            }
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
    std::vector<HeldFile> held;
    std::vector<HeldName> entries;
    std::unordered_map<NameKey, size_t, NameKeyHash> index;
    std::unordered_map<FileId, std::vector<size_t>, FileIdHash> byId;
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
