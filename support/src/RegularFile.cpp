#include "support/RegularFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

bool IsRegularFile(const std::string& path)
{
    struct stat st { };
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsSpecialFile(const std::string& path)
{
    struct stat st { };
    return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
           !S_ISDIR(st.st_mode);
}

FILE* OpenRegularFile(const std::string& path)
{
    if (path.empty())
        return nullptr;
    // Without O_NONBLOCK the open of a named pipe would wait for a writer; what was opened is
    // judged by the open descriptor, so that the file cannot be swapped in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st { };
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "rb");
    if (!f)
        ::close(fd);
    return f;
}

namespace {

// What a listing of a folder tells about its special files: the entries that are neither
// regular files nor folders by the listing (links, devices, pipes, sockets, and entries of a
// file system that does not tell the type), which are judged by stat at every check.
struct FolderListing {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    std::chrono::steady_clock::time_point listed;
    std::vector<std::string> candidates;
    std::vector<std::string> names;  // every entry
    // The entries whose names end so, by ending, as asked for (FolderEntriesEndingWith).
    std::unordered_map<std::string, std::vector<std::string>> byEnding;
};

// The listings of folders that no entry was added to, removed from or renamed in since they
// were listed, so that the layers of a document in one folder do not list it again each. A
// folder changed less than two seconds before its listing is listed again next time: its time
// of change may not have moved for a change made right after it. A listing serves for
// kListingLifeSeconds at most, as the time of change a network file system gives comes from
// another clock and may stand still while the folder changes.
constexpr size_t kMaxFolderListings = 64;
constexpr double kListingLifeSeconds = 10.0;
std::mutex g_listingLock;
std::unordered_map<std::string, FolderListing> g_listings;

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Hands use the listing of a folder, listed now or kept from an earlier listing of the same
// folder unchanged since (under the lock, so what use keeps in it serves the next caller);
// false when the folder cannot be listed.
bool WithListing(const std::string& folder, const std::function<void(FolderListing&)>& use)
{
    struct stat st { };
    if (stat(folder.c_str(), &st) != 0)
        return false;
    {
        std::lock_guard<std::mutex> lock(g_listingLock);
        auto it = g_listings.find(folder);
        if (it != g_listings.end() && it->second.device == st.st_dev &&
            it->second.inode == st.st_ino && SameTime(it->second.modified, st.st_mtim) &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - it->second.listed)
                    .count() < kListingLifeSeconds) {
            use(it->second);
            return true;
        }
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    FolderListing listing;
    listing.device = st.st_dev;
    listing.inode = st.st_ino;
    listing.modified = st.st_mtim;
    listing.listed = std::chrono::steady_clock::now();
    while (const dirent* e = readdir(dir)) {
        listing.names.emplace_back(e->d_name);
        // Regular files and folders are told by the listing; links and the rest by stat.
        if (e->d_type != DT_REG && e->d_type != DT_DIR)
            listing.candidates.emplace_back(e->d_name);
    }
    closedir(dir);
    use(listing);
    if (now.tv_sec - st.st_mtim.tv_sec >= 2) {
        std::lock_guard<std::mutex> lock(g_listingLock);
        if (g_listings.size() >= kMaxFolderListings)
            g_listings.clear();
        g_listings[folder] = std::move(listing);
    }
    return true;
}

}  // namespace

std::string SpecialCompanionFile(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string prefix =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = path.substr(prefix.size());
    if (name.empty())
        return std::string();
    const size_t dot = name.find_last_of('.');
    const std::string stem = name.substr(0, dot) + ".";
    std::vector<std::string> candidates;
    if (!WithListing(prefix.empty() ? "." : prefix,
                     [&](FolderListing& listing) { candidates = listing.candidates; }))
        return IsSpecialFile(path) ? path : std::string();
    for (const std::string& entry : candidates) {
        if (strcasecmp(entry.c_str(), name.c_str()) != 0 &&
            strncasecmp(entry.c_str(), stem.c_str(), stem.size()) != 0)
            continue;
        const std::string sibling = prefix + entry;
        if (IsSpecialFile(sibling))
            return sibling;
    }
    return std::string();
}

bool FolderEntriesEndingWith(const std::string& folder, const std::string& ending,
                             std::vector<std::string>* names)
{
    return WithListing(folder, [&](FolderListing& listing) {
        auto it = listing.byEnding.find(ending);
        if (it == listing.byEnding.end()) {
            std::vector<std::string> found;
            for (const std::string& name : listing.names)
                if (name.size() > ending.size() &&
                    name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
                    found.push_back(name);
            it = listing.byEnding.emplace(ending, std::move(found)).first;
        }
        *names = it->second;
    });
}
