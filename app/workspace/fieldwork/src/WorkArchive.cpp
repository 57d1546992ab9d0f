#include "workspace/fieldwork/WorkArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <random>
#include <string_view>
#include <unordered_set>

#include "support/FileReplacement.h"

namespace {

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsRegularFile(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) { }
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

std::vector<std::string> SplitName(const std::string& name)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t slash = name.find('/', start);
        const size_t end = slash == std::string::npos ? name.size() : slash;
        parts.push_back(name.substr(start, end - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

// The kind of an entry from its external attributes: links and other special files (as Unix
// packers record them) are no regular entries.
enum class EntryKind { File, Folder, Other };

EntryKind KindOf(zip_t* archive, zip_uint64_t index, const std::string& name)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
        const mode_t type = (attributes >> 16) & S_IFMT;
        if (type == S_IFDIR)
            return EntryKind::Folder;
        if (type != 0 && type != S_IFREG)
            return EntryKind::Other;
    }
    return !name.empty() && name.back() == '/' ? EntryKind::Folder : EntryKind::File;
}

// Opens (and with create makes) the folders of the entry's path below the root, never
// following a link; answers the descriptor of the innermost folder or -1.
int OpenFolderChain(int root, const std::vector<std::string>& folders, bool create)
{
    int current = ::dup(root);
    for (const std::string& part : folders) {
        if (current < 0)
            return -1;
        if (create && ::mkdirat(current, part.c_str(), 0755) != 0 && errno != EEXIST) {
            ::close(current);
            return -1;
        }
        const int next =
            ::openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(current);
        current = next;
    }
    return current;
}

// Writes the entry's data to a new file made exclusively in the folder, then renames it to
// leaf. At most size bytes are accepted.
bool WriteEntry(zip_t* archive, zip_uint64_t index, int folder, const std::string& leaf,
                zip_uint64_t size, std::string* error, int* code)
{
    zip_file_t* in = zip_fopen_index(archive, index, 0);
    if (!in) {
        *error = std::string("cannot read entry: ") + zip_strerror(archive);
        return false;
    }
    std::random_device seed;
    std::string temp;
    int out = -1;
    for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, ".unpack-%08x", static_cast<unsigned>(seed()));
        temp = name;
        out = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (out < 0 && errno != EEXIST)
            break;
    }
    bool ok = out >= 0;
    if (!ok)
        *error = std::string("cannot create file: ") + std::strerror(*code = errno);
    char buffer[65536];
    zip_uint64_t total = 0;
    while (ok) {
        const zip_int64_t n = zip_fread(in, buffer, sizeof buffer);
        if (n < 0) {
            *error = std::string("cannot read entry: ") + zip_file_strerror(in);
            ok = false;
        } else if (n == 0) {
            break;
        } else if ((total += zip_uint64_t(n)) > size) {
            *error = "entry larger than stated";
            ok = false;
        } else if (::write(out, buffer, size_t(n)) != n) {
            *error = std::string("cannot write file: ") + std::strerror(*code = errno);
            ok = false;
        }
    }
    if (ok && total != size) {
        *error = "entry smaller than stated";
        ok = false;
    }
    zip_fclose(in);
    if (out >= 0 && ::close(out) != 0 && ok) {
        *error = std::string("cannot write file: ") + std::strerror(*code = errno);
        ok = false;
    }
    if (ok && ::renameat(folder, temp.c_str(), folder, leaf.c_str()) != 0) {
        *error = std::string("cannot rename file: ") + std::strerror(*code = errno);
        ok = false;
    }
    if (!ok && out >= 0)
        ::unlinkat(folder, temp.c_str(), 0);
    return ok;
}

struct UnpackLimits {
    uint64_t size;
    uint64_t entries;
};

struct PlannedEntry {
    zip_uint64_t index;
    std::string name;
    EntryKind kind;
    zip_uint64_t size;
};

// The bytes the folder's file system still gives this user; the largest number when unknown.
uint64_t FreeSpace(int folder)
{
    struct statvfs fs { };
    if (fstatvfs(folder, &fs) != 0)
        return UINT64_MAX;
    return uint64_t(fs.f_bavail) * uint64_t(fs.f_frsize);
}

// Marks the result failed for the reason, with the log's text and the entry it concerns.
bool Refuse(UnpackResult* result, UnpackFailure failure, const std::string& error,
            const std::string& entry = std::string())
{
    result->failure = failure;
    result->error = error;
    result->entry = entry;
    return false;
}

// What the names of the entries unpack to: the names themselves (a folder's without its
// closing '/') and every file and folder they make, the folders their names hold counted once.
// The sets view the names kept in names, so a deep name costs no copy of each of its folders.
struct MadeNames {
    std::deque<std::string> names;
    std::unordered_set<std::string_view> named;
    std::unordered_set<std::string_view> made;
};
enum class Made { Counted, Duplicate, TooMany };

// Adds what unpacking the entry makes: Duplicate when an earlier entry had the same name (a
// folder listed after files inside it is none), TooMany as soon as more than limit files and
// folders would be made.
Made CountMade(const std::string& name, uint64_t limit, MadeNames* m)
{
    std::string path = name;
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    const std::string_view kept = m->names.emplace_back(std::move(path));
    if (!m->named.insert(kept).second)
        return Made::Duplicate;
    m->made.insert(kept);
    for (size_t slash = kept.find('/'); slash != std::string_view::npos;
         slash = kept.find('/', slash + 1)) {
        if (m->made.size() > limit)
            return Made::TooMany;
        m->made.insert(kept.substr(0, slash));
    }
    return m->made.size() > limit ? Made::TooMany : Made::Counted;
}

// The first pass: every name checked, the files and folders to make counted and the sizes
// added up before anything is written; the stated sizes must fit the limit and the free space
// of the folder.
bool PlanEntries(zip_t* archive, const UnpackLimits& limits, int folder,
                 std::vector<PlannedEntry>* plan, UnpackResult* result)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0 || uint64_t(count) > limits.entries)
        return Refuse(result, UnpackFailure::TooManyEntries, "too many entries");
    uint64_t total = 0;
    MadeNames made;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return Refuse(result, UnpackFailure::Unreadable, "unreadable entry");
        const std::string name = st.name;
        if (!IsSafeEntryName(name))
            return Refuse(result, UnpackFailure::UnsafeName, "unsafe entry name: " + name, name);
        const EntryKind kind = KindOf(archive, zip_uint64_t(i), name);
        if (kind == EntryKind::Other) {
            result->skipped.push_back(name);
            continue;
        }
        const Made counted = CountMade(name, limits.entries, &made);
        if (counted == Made::Duplicate)
            return Refuse(result, UnpackFailure::DuplicateName, "duplicate entry name: " + name,
                          name);
        if (counted == Made::TooMany)
            return Refuse(result, UnpackFailure::TooManyEntries, "too many entries");
        const zip_uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        if (size > limits.size || (total += size) > limits.size)
            return Refuse(result, UnpackFailure::TooLarge, "archive too large");
        plan->push_back({zip_uint64_t(i), name, kind, size});
    }
    if (total > FreeSpace(folder))
        return Refuse(result, UnpackFailure::NoSpace, "archive larger than the free disk space");
    return true;
}

}  // namespace

bool IsSafeEntryName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\')
        return false;
    if (name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false;
    const std::vector<std::string> parts = SplitName(name);
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        if (parts[i] == ".." || parts[i] == ".")
            return false;
        if (parts[i].empty() && !(last && i > 0))  // only a folder's closing slash may leave one
            return false;
    }
    return true;
}

namespace {

// The whole contents of a source libzip has written.
bool ReadSource(zip_source_t* source, std::string* data)
{
    if (zip_source_open(source) != 0)
        return false;
    char buffer[65536];
    zip_int64_t n;
    while ((n = zip_source_read(source, buffer, sizeof buffer)) > 0)
        data->append(buffer, size_t(n));
    zip_source_close(source);
    return n == 0;
}

}  // namespace

bool PackArchive(const std::string& archivePath, const std::vector<std::string>& files,
                 std::string* error, FileReplacementError* failure)
{
    for (const std::string& file : files)
        if (!IsRegularFile(file)) {
            *error = "missing file: " + file;
            return false;
        }
    // libzip builds the archive in memory; it then replaces the file as every other file the
    // program writes beside the operator's files (support/FileReplacement.h).
    zip_error_t e;
    zip_error_init(&e);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &e);
    zip_t* archive = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &e) : nullptr;
    if (!archive) {
        *error = std::string("cannot create archive: ") + zip_error_strerror(&e);
        zip_error_fini(&e);
        if (buffer)
            zip_source_free(buffer);
        return false;
    }
    zip_error_fini(&e);
    zip_source_keep(buffer);
    for (const std::string& file : files) {
        zip_source_t* source = zip_source_file_create(file.c_str(), 0, -1, nullptr);
        if (!source || zip_file_add(archive, BaseName(file).c_str(), source,
                                    ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            if (source)
                zip_source_free(source);
            *error = std::string("cannot add ") + file + ": " + zip_strerror(archive);
            zip_discard(archive);
            zip_source_free(buffer);
            return false;
        }
    }
    std::string data;
    if (zip_close(archive) != 0) {
        *error = std::string("cannot write archive: ") + zip_strerror(archive);
        zip_discard(archive);
        zip_source_free(buffer);
        return false;
    }
    const bool read = ReadSource(buffer, &data);
    zip_source_free(buffer);
    if (!read) {
        *error = "cannot read the packed archive";
        return false;
    }
    FileReplacementError written;
    if (!ReplaceFileContents(archivePath, data, &written)) {
        *error = "cannot write archive: " + written.Detail();
        if (failure)
            *failure = written;
        return false;
    }
    for (const std::string& file : files)
        ::unlink(file.c_str());
    return true;
}

UnpackResult UnpackArchive(const std::string& archivePath, const std::string& folder,
                           uint64_t sizeLimit, uint64_t entryLimit)
{
    UnpackResult result;
    int code = 0;
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &code);
    if (!archive) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        Refuse(&result, UnpackFailure::NotAnArchive,
               std::string("cannot open archive: ") + zip_error_strerror(&e));
        zip_error_fini(&e);
        return result;
    }
    std::vector<PlannedEntry> plan;
    Fd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0) {
        result.code = errno;
        Refuse(&result, UnpackFailure::Folder, "cannot open folder " + folder);
    } else if (PlanEntries(archive, {sizeLimit, entryLimit}, root.fd, &plan, &result)) {
        result.ok = true;
    }
    for (const PlannedEntry& entry : plan) {
        if (!result.ok)
            break;
        std::vector<std::string> parts = SplitName(entry.name);
        if (entry.kind == EntryKind::Folder && parts.back().empty())
            parts.pop_back();
        const std::string leaf = entry.kind == EntryKind::Folder ? std::string() : parts.back();
        if (entry.kind != EntryKind::Folder)
            parts.pop_back();
        Fd dir(OpenFolderChain(root.fd, parts, true));
        if (dir.fd < 0) {
            result.code = errno;
            result.ok = Refuse(&result, UnpackFailure::Write,
                               "cannot make folder for " + entry.name, entry.name);
        } else if (entry.kind == EntryKind::File) {
            std::string error;
            if (WriteEntry(archive, entry.index, dir.fd, leaf, entry.size, &error, &result.code)) {
                result.written.push_back(entry.name);
            } else {
                const bool wrongSize = error.rfind("entry ", 0) == 0;
                const bool unreadable = error.rfind("cannot read entry", 0) == 0;
                result.ok = Refuse(&result,
                                   wrongSize    ? UnpackFailure::WrongSize
                                   : unreadable ? UnpackFailure::Unreadable
                                                : UnpackFailure::Write,
                                   error, entry.name);
            }
        }
    }
    zip_discard(archive);
    return result;
}
