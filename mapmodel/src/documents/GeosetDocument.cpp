// The geoset document in memory: records, accessors, the choice of file form by name, the
// treatment of relative paths, and the safe replacement of a document file.
#include "documents/GeosetDocument.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>

#include "platform/numbers.h"
#include "documents/DocumentNumbers.h"
#include "map/RegularFile.h"
#include "platform/paths.h"

namespace {

constexpr const char* kDefaultProjection =
    "CoordSys Earth Projection 3,33,\"m\",24,57.51755393056,58,59.33333333,500000,6375000";

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The file as it can be opened here: as written, else with '/' separators and looked up
// without regard to letter case; "" when there is no such file.
std::string ExistingFile(const char* path)
{
    if (FileExists(path))
        return path;
    return FindFileNoCase(ToSlashes(path));
}

// The document file opened for reading, and its folder into folder; null when there is none.
FILE* OpenDocument(const char* path, std::string& folder)
{
    if (!path || !*path)
        return nullptr;
    const std::string file = ExistingFile(path);
    FILE* f = lumbra::OpenRegularFile(file);
    if (f)
        folder = CGeoset::FolderOf(file);
    return f;
}

}  // namespace

// ---- Records ----

CGeosetTable::CGeosetTable()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    Reset();
}

void CGeosetTable::Reset()
{
    const int32_t keep0 = reserved0, keep1 = reserved1, keep2 = reserved2;
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    reserved0 = keep0;
    reserved1 = keep1;
    reserved2 = keep2;
    zoomUnit = 7;
    linePenLineWidth = 1;
    fontSize = 10;
    symbolFontSize = 10;
    labelFontSize = 10;
}

void CGeosetTable::HoldRanges()
{
    for (int32_t* size : {&fontSize, &symbolPointsize, &symbolFontSize, &labelFontSize})
        *size = std::min(*size, kMaxDocumentSize);
}

// ---- The document ----

CGeoset::CGeoset() : projection(kDefaultProjection) { }

void CGeoset::Problem(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    problems.push_back(FormatCV(format, args));
    va_end(args);
}

int CGeoset::AddTable(const CGeosetTable* table)
{
    if (!table)
        return -1;
    tables.push_back(std::make_unique<CGeosetTable>(*table));
    return static_cast<int>(tables.size()) - 1;
}

CGeosetTable* CGeoset::NewTable(int layoutVersion)
{
    // Every layout version there has been is the one 712-byte record.
    (void)layoutVersion;
    tables.push_back(std::make_unique<CGeosetTable>());
    return tables.back().get();
}

void CGeoset::ClearTables()
{
    tables.clear();
}

CGeosetTable* CGeoset::GetTable(int i)
{
    if (i < 0 || i >= GetTableCount())
        return nullptr;
    return tables[static_cast<size_t>(i)].get();
}

bool CGeoset::IsBinaryName(const char* path)
{
    size_t n = path ? std::strlen(path) : 0;
    return n >= 3 && strcasecmp(path + n - 3, "bgs") == 0;
}

std::string CGeoset::FolderOf(const std::string& path)
{
    size_t last = path.find_last_of("\\/");
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string CGeoset::RelativeFile(const std::string& file, const std::string& folder)
{
    // The folder matches without regard to letter case on Windows drive paths only: on this
    // system two folders that differ in case are two folders.
    const bool drivePath = folder.size() >= 2 && folder[1] == ':';
    bool below = !folder.empty() && file.size() > folder.size();
    for (size_t i = 0; below && i < folder.size(); ++i) {
        char a = file[i], b = folder[i];
        if (IsSeparator(a) && IsSeparator(b))
            continue;
        if (drivePath ? std::tolower(static_cast<unsigned char>(a)) !=
                            std::tolower(static_cast<unsigned char>(b))
                      : a != b)
            below = false;
    }
    if (below && !IsSeparator(folder.back()))
        below = IsSeparator(file[folder.size()]);
    std::string out = file;
    if (below)
        out = file.substr(IsSeparator(folder.back()) ? folder.size() : folder.size() + 1);
    return ToSlashes(out);
}

bool CGeoset::ReadGeoset(const char* path)
{
    return IsBinaryName(path) ? ReadBinaryGeoset(path) : ReadTextGeoset(path);
}

bool CGeoset::WriteGeoset(const char* path)
{
    return IsBinaryName(path) ? WriteBinaryGeoset(path) : WriteTextGeoset(path);
}

bool CGeoset::ReadBinaryGeoset(const char* path)
{
    FILE* f = OpenDocument(path, folder);
    if (!f)
        return false;
    struct stat st { };
    long long size = fstat(fileno(f), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    bool ok = ReadBinary(f, size);
    std::fclose(f);
    return ok;
}

bool CGeoset::ReadTextGeoset(const char* path)
{
    FILE* f = OpenDocument(path, folder);
    if (!f)
        return false;
    bool ok = ReadText(f);
    std::fclose(f);
    return ok;
}

namespace {

// The folder that the document's relative paths start from: the document's own, or the
// current folder for a bare file name.
std::string WriteFolder(const char* path)
{
    std::string folder = CGeoset::FolderOf(path);
    if (!folder.empty())
        return folder;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return std::string();
    return std::string(cwd) + "/";
}

}  // namespace

bool CGeoset::WriteBinaryGeoset(const char* path)
{
    if (!path || !*path)
        return false;
    std::string data;
    if (!FormatBinary(WriteFolder(path), data))
        return false;
    std::string error;
    if (!ReplaceFileContents(path, data, &error)) {
        Problem("%s: %s", path, error.c_str());
        return false;
    }
    return true;
}

bool CGeoset::WriteTextGeoset(const char* path)
{
    if (!path || !*path)
        return false;
    std::string error;
    if (!ReplaceFileContents(path, FormatText(WriteFolder(path)), &error)) {
        Problem("%s: %s", path, error.c_str());
        return false;
    }
    return true;
}

// ---- Safe replacement of a file ----

namespace {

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

// The process that made a temporary of ReplaceFileContents for the file named targetName:
// the pid of an entry named "<targetName>.<pid>-<attempt>.tmp", 0 for any other name.
pid_t TemporaryOwner(const std::string& entry, const std::string& targetName)
{
    const std::string prefix = targetName + ".";
    const std::string suffix = ".tmp";
    if (entry.size() <= prefix.size() + suffix.size() || entry.compare(0, prefix.size(), prefix) ||
        entry.compare(entry.size() - suffix.size(), suffix.size(), suffix))
        return 0;
    const std::string middle =
        entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
    const size_t dash = middle.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 10 || dash + 1 == middle.size() ||
        middle.find_first_not_of("0123456789", dash + 1) != std::string::npos ||
        middle.find_first_not_of("0123456789") != dash)
        return 0;
    const long long pid = std::stoll(middle.substr(0, dash));
    return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

// Removes the temporaries that saves of target left behind when their process was killed
// before the rename: regular files named as ReplaceFileContents names them whose process no
// longer runs. This process's own, a running process's and every other entry stay.
void RemoveStaleTemporaries(const std::string& target)
{
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* e = readdir(dir)) {
        const pid_t owner = TemporaryOwner(e->d_name, name);
        if (owner == 0 || owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH)
            continue;
        const std::string path = (slash == std::string::npos ? "" : folder) + e->d_name;
        struct stat st { };
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(path.c_str());
    }
    closedir(dir);
}

}  // namespace

bool ReplaceFileContents(const std::string& path, const std::string& data, std::string* error)
{
    auto fail = [&](const char* step) {
        if (error)
            *error = std::string(step) + ": " + std::strerror(errno);
        return false;
    };
    // A link is followed, so that the file it names gets the new contents.
    std::string target = path;
    char resolved[PATH_MAX];
    struct stat lst { };
    if (lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode) && realpath(path.c_str(), resolved))
        target = resolved;

    struct stat old { };
    const bool hadFile = stat(target.c_str(), &old) == 0;
    RemoveStaleTemporaries(target);

    int fd = -1;
    std::string temp;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = FormatC("%s.%d-%d.tmp", target.c_str(), static_cast<int>(getpid()), attempt);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return fail("create");
    }
    if (fd < 0)
        return fail("create");
    if (hadFile)
        (void)fchmod(fd, old.st_mode & 07777);
    bool ok = WriteAll(fd, data.data(), data.size());
    const char* step = "write";
    if (ok && fsync(fd) != 0) {
        ok = false;
        step = "sync";
    }
    int savedErrno = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        step = "close";
        savedErrno = errno;
    }
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        step = "rename";
        savedErrno = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        errno = savedErrno;
        return fail(step);
    }
    // The new name is made durable too, where the folder can be opened.
    std::string dir = CGeoset::FolderOf(target);
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)fsync(dfd);
        ::close(dfd);
    }
    return true;
}
