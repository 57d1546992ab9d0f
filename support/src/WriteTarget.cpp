#include "support/WriteTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <set>
#include <utility>

#include "platform/paths.h"
#include "support/FileReplacement.h"
#include "support/LayerFileSet.h"

namespace {

using FileId = std::pair<dev_t, ino_t>;

// The endings an image's registration and side files add to its name without its ending, and
// those added to its whole name.
const char* const kImageSideEndings[] = {"jgw", "jpgw", "tfw", "tifw", "wld", "tab", "pgw", "pngw"};
const char* const kImageNameEndings[] = {".aux.xml", ".ovr", ".msk"};

bool IsImageEnding(const std::string& ending)
{
    const std::string e = LowerCase(ending);
    return e == "jpg" || e == "jpeg" || e == "tif" || e == "tiff" || e == "png" || e == "ecw" ||
           e == "sid" || e == "bmp" || e == "gif";
}

// The image's set and its registration and side files.
void AddImageFiles(const std::string& file, std::vector<std::string>* names)
{
    std::string base, ending;
    SplitLayerFileName(file, &base, &ending);
    for (const char* side : kImageSideEndings) {
        names->push_back(base + LowerCase(side));
        names->push_back(base + UpperCase(side));
    }
    for (const char* side : kImageNameEndings) {
        names->push_back(file + LowerCase(side));
        names->push_back(file + UpperCase(side));
    }
}

// The image the first of the raster ".tab" headers there is names, found as the layer finds it
// (relative to the header's folder, letter case aside); empty when there is none.
std::string ImageOfTabHeader(const std::vector<std::string>& headers)
{
    for (const std::string& tab : headers) {
        // Read only as a regular file: a pipe there is not waited on.
        const int fd = ::open(tab.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st { };
        std::string head(2047, '\0');
        const ssize_t n = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
                              ? ::read(fd, head.data(), head.size())
                              : -1;
        ::close(fd);
        if (n < 0)
            continue;
        head.resize(static_cast<size_t>(n));
        std::string name = RasterTabFileEntry(UpperCase(head));
        if (name.empty())
            return std::string();
        for (char& c : name)
            if (c == '\\')
                c = '/';
        if (name[0] != '/') {
            const size_t slash = tab.find_last_of('/');
            name = (slash == std::string::npos ? std::string() : tab.substr(0, slash + 1)) + name;
        }
        const std::string found = FindFileNoCase(name);
        return found.empty() ? name : found;
    }
    return std::string();
}

struct HeldId {
    FileId id;
    HeldFile held;
};

// The identities of the files every held file reads or keeps, as they are now.
std::vector<HeldId> HeldIdentities(const std::vector<HeldFile>& heldFiles)
{
    std::vector<HeldId> ids;
    for (const HeldFile& held : heldFiles)
        for (const std::string& name : FilesOfOpenLayer(held.file)) {
            struct stat st { };
            if (::stat(name.c_str(), &st) == 0)
                ids.push_back({{st.st_dev, st.st_ino}, held});
        }
    return ids;
}

// Whether the held file is one of the writer's own: by its name, or as the same entry (a link
// is not followed, so that a link named as the writer's own never makes the file it names so).
class OwnFiles {
public:
    explicit OwnFiles(const std::vector<std::string>& own) : names(own)
    {
        for (const std::string& name : own) {
            struct stat st { };
            if (::lstat(name.c_str(), &st) == 0)
                ids.insert({st.st_dev, st.st_ino});
        }
    }
    bool Holds(const HeldFile& held) const
    {
        for (const std::string& name : names)
            if (name == held.file)
                return true;
        struct stat st { };
        return !ids.empty() && ::lstat(held.file.c_str(), &st) == 0 &&
               ids.count({st.st_dev, st.st_ino}) != 0;
    }

private:
    std::vector<std::string> names;
    std::set<FileId> ids;
};

WriteRefusal HeldRefusal(const HeldFile& held, const std::string& name)
{
    switch (held.kind) {
    case HeldKind::Document:
        return {WriteRefusal::Cause::OpenDocument, name, std::string()};
    case HeldKind::Settings:
        return {WriteRefusal::Cause::SettingsFile, name, std::string()};
    default:
        return {WriteRefusal::Cause::OpenLayerFile, name, held.holder};
    }
}

// The first held file (not the writer's own) that is the file of identity id.
const HeldId* FindHeld(const std::vector<HeldId>& ids, const FileId& id, const OwnFiles& own)
{
    for (const HeldId& h : ids)
        if (h.id == id && !own.Holds(h.held))
            return &h;
    return nullptr;
}

}  // namespace

std::string RasterTabFileEntry(const std::string& upper)
{
    const size_t raster = upper.find("TYPE \"RASTER\"");
    if (raster == std::string::npos || raster == 0)
        return std::string();
    const size_t file = upper.find("FILE");
    std::string name;
    if (file != std::string::npos && file + 5 <= raster)
        name = upper.substr(file + 5, raster - (file + 5));
    for (char& c : name)
        if (c == '"')
            c = ' ';
    const size_t b = name.find_first_not_of(" \r\n");
    const size_t e = name.find_last_not_of(" \r\n");
    return b == std::string::npos ? std::string() : name.substr(b, e - b + 1);
}

std::vector<std::string> FilesOfOpenLayer(const std::string& file)
{
    std::vector<std::string> names = LayerSetNames(file);
    std::string base, ending;
    SplitLayerFileName(file, &base, &ending);
    const bool header = LowerCase(ending) == "tab";
    if (!IsImageEnding(ending) && !header)
        return names;
    if (!header)
        AddImageFiles(file, &names);
    const std::string image =
        ImageOfTabHeader(header ? std::vector<std::string>{file}
                                : std::vector<std::string>{base + "tab", base + "TAB"});
    if (!image.empty() && image != file) {
        names.push_back(image);
        AddImageFiles(image, &names);
    }
    return names;
}

WriteRefusal RefuseHeldFile(const struct stat& st, const std::string& name,
                            const std::vector<std::string>& own)
{
    const std::vector<HeldFile> held = HeldFilesOfIdentity(st.st_dev, st.st_ino, &FilesOfOpenLayer);
    if (!held.empty()) {
        const OwnFiles ownFiles(own);
        for (const HeldFile& file : held)
            if (!ownFiles.Holds(file))
                return HeldRefusal(file, name);
    }
    if (S_ISLNK(st.st_mode))
        return {WriteRefusal::Cause::Link, name, std::string()};
    if (!S_ISREG(st.st_mode))
        return {WriteRefusal::Cause::NotRegular, name, std::string()};
    return {};
}

int OpenForAppend(const std::string& path, int flags, const std::vector<std::string>& own,
                  WriteRefusal* refusal, bool log)
{
    // Emptied only once the file is known to be one the writer may write.
    const bool truncate = (flags & O_TRUNC) != 0;
    const int fd =
        ::open(path.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        // What was not opened for being a link or no regular file is refused as such.
        const int code = errno;
        struct stat st { };
        if (refusal && (code == ELOOP || code == ENXIO || code == EISDIR) &&
            ::lstat(path.c_str(), &st) == 0)
            *refusal = {S_ISLNK(st.st_mode) ? WriteRefusal::Cause::Link
                                            : WriteRefusal::Cause::NotRegular,
                        path, std::string()};
        errno = code;
        return -1;
    }
    struct stat st { };
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        errno = code;
        return -1;
    }
    WriteRefusal refused = RefuseHeldFile(st, path, own);
    // A log the program makes has one name: a second one is another file's.
    if (!refused && log && st.st_nlink > 1)
        refused = {WriteRefusal::Cause::SecondName, path, std::string()};
    if (refused || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        (truncate && ::ftruncate(fd, 0) != 0)) {
        const int code = refused ? EPERM : errno;
        ::close(fd);
        if (refusal)
            *refusal = refused;
        errno = code;
        return -1;
    }
    return fd;
}

WriteRefusal RefuseWrite(const std::vector<std::string>& files,
                         const std::vector<OpenLayerFile>& openLayers,
                         const std::vector<std::string>& own)
{
    // The open layers as the writer gives them, with the document and the settings file.
    std::vector<HeldFile> heldFiles;
    for (const OpenLayerFile& open : openLayers)
        heldFiles.push_back({HeldKind::Layer, open.layer, open.file});
    for (const HeldFile& held : HeldFiles())
        if (held.kind != HeldKind::Layer)
            heldFiles.push_back(held);
    const std::vector<HeldId> ids = HeldIdentities(heldFiles);
    const OwnFiles ownFiles(own);
    for (const std::string& name : files) {
        struct stat st { };
        if (name.empty() || ::stat(name.c_str(), &st) != 0)
            continue;
        if (const HeldId* held = FindHeld(ids, {st.st_dev, st.st_ino}, ownFiles))
            return HeldRefusal(held->held, name);
    }
    for (const std::string& name : files) {
        if (name.empty() || IsReplaceableFile(name))
            continue;
        struct stat st { };
        const int code = ::stat(name.c_str(), &st) != 0 && errno == ELOOP ? ELOOP : 0;
        return {WriteRefusal::Cause::NotRegular, name, std::string(), code};
    }
    return {};
}
