/*
 * Handles the files of a field work folder: splits paths into folder, base and extension, sorts
 * files into kinds by extension, and plans which files in a folder become layers and which become
 * documents. It also makes folders. An archive gets a new folder beside it, named after the
 * archive. Run folders go under a temp folder, with names that carry the process tag; before
 * making one, MakeRunFolder removes the run folders of ended processes that belong to the same
 * user. ExportedLayerFiles lists a layer file together with those of its companion files that
 * exist.
 */
#include "workspace/fieldwork/WorkFiles.h"
#include "shell/QtText.h"

#include <QDir>
#include <QFileInfo>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "support/LayerFileSet.h"
#include "support/ProcessIdentity.h"

namespace {

CStrW W(const QString& s)
{
    return CStrW(s.toStdU16String());
}

}  // namespace

FileParts SplitFilePath(const CStrW& path)
{
    const std::u16string_view text = path.View();
    const size_t slash = text.find_last_of(u"/\\");
    const size_t nameStart = slash == std::u16string_view::npos ? 0 : slash + 1;
    const std::u16string_view name = text.substr(nameStart);
    // The dot is searched only within the name, so "a/b.tar.gz" gives folder "a/", base "b.tar"
    // and extension ".gz", while "x.d/file" gets no extension.
    const size_t dot = name.find_last_of(u'.');
    FileParts parts;
    parts.folder = CStrW(text.substr(0, nameStart));
    parts.base = CStrW(dot == std::u16string_view::npos ? name : name.substr(0, dot));
    parts.extension =
        CStrW(dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot));
    return parts;
}

WorkFileKind WorkFileKindOf(const CStrW& path)
{
    // The extension keeps its dot and is upper-cased, so ".shp" and ".SHP" both count as Vector.
    const QString ext = ToQString(SplitFilePath(path).extension).toUpper();
    if (ext == u".ZIP")
        return WorkFileKind::Archive;
    if (ext == u".TAB" || ext == u".SHP")
        return WorkFileKind::Vector;
    if (ext == u".JPG" || ext == u".TIF")
        return WorkFileKind::Raster;
    if (ext == u".DOC" || ext == u".HTML" || ext == u".HTM" || ext == u".PDF" || ext == u".TXT")
        return WorkFileKind::Document;
    return WorkFileKind::Other;
}

CStrW WorkArchiveBaseName(const CStrW& archivePath)
{
    // Only '/' separates folders here: a backslash is part of the file's name (and made safe
    // with the rest of it), so the folder is always the one the archive lies in.
    CStrW name(QFileInfo(ToQString(archivePath)).completeBaseName().toStdU16String());
    name.MakeFileName();
    // A name that is empty or made only of dots would point at the parent folder or one above it,
    // so a fixed name is used instead.
    if (name.View().find_first_not_of(u'.') == std::u16string_view::npos)
        return CStrW(u"Too");
    return name;
}

CStrW MakeWorkArchiveFolder(const CStrW& archivePath, std::string* error)
{
    const std::string parent = QFileInfo(ToQString(archivePath)).absolutePath().toStdString();
    const std::string name = WorkArchiveBaseName(archivePath).Utf8();
    // Tries the name itself, then name_1 up to name_999, for 1000 tries in all; a created folder
    // is returned with a trailing '/'.
    for (int i = 0; i <= 999; ++i) {
        std::string folder = parent + '/' + name;
        if (i > 0)
            folder += '_' + std::to_string(i);
        // mkdir makes the folder or fails: a folder, file or link of that name is never taken.
        if (::mkdir(folder.c_str(), 0777) == 0)
            return CStrW((folder + '/').c_str());
        // Only "already exists" moves on to the next suffix; any other mkdir failure stops at once
        // with the path and the reason.
        if (errno != EEXIST) {
            *error = folder + ": " + std::strerror(errno);
            return CStrW();
        }
    }
    *error = "no free folder name for " + parent + '/' + name;
    return CStrW();
}

namespace {

constexpr const char kWorkOrderPrefix[] = "Tarnavel-work-";

// The process tag of a run folder's name "<prefix><tag>-<random>" (support/ProcessIdentity.h),
// empty for other names.
std::string RunFolderOwner(const std::string& name, const std::string& prefix)
{
    // The last dash splits off the random part, so the tag may itself contain dashes: with prefix
    // "P-", the name "P-t1-ab12" gives the tag "t1". A name with nothing after its last dash
    // yields no owner.
    const size_t dash = name.find_last_of('-');
    if (name.compare(0, prefix.size(), prefix) != 0 || dash == std::string::npos ||
        dash < prefix.size() || dash + 1 == name.size())
        return std::string();
    const std::string tag = name.substr(prefix.size(), dash - prefix.size());
    return IsProcessTag(tag) ? tag : std::string();
}

}  // namespace

void RemoveDeadRunFolders(const std::string& tempFolder, const std::string& prefix)
{
    DIR* dir = opendir(tempFolder.c_str());
    if (!dir)
        return;
    while (const dirent* e = readdir(dir)) {
        const std::string owner = RunFolderOwner(e->d_name, prefix);
        if (owner.empty())
            continue;
        const std::string path = tempFolder + '/' + e->d_name;
        struct stat st { };
        // lstat keeps a link that carries a run folder's name from being followed. Only real
        // directories owned by this user, whose process has ended, are removed.
        if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
            !ProcessTagEnded(owner))
            continue;
        std::error_code ec;
        std::filesystem::remove_all(path, ec);  // links inside are removed, never followed
    }
    closedir(dir);
}

std::string MakeRunFolder(const std::string& tempFolder, const std::string& prefix,
                          std::string* error)
{
    RemoveDeadRunFolders(tempFolder, prefix);
    // mkdtemp replaces the six X's in place and creates the directory, so the pattern it returns
    // is the real path.
    std::string pattern = tempFolder + '/' + prefix + OwnProcessTag() + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        *error = pattern + ": " + std::strerror(errno);
        return std::string();
    }
    return pattern;
}

void RemoveStaleWorkOrderFolders(const std::string& tempFolder)
{
    RemoveDeadRunFolders(tempFolder, kWorkOrderPrefix);
}

std::string MakeWorkOrderFolder(const std::string& tempFolder, std::string* error)
{
    return MakeRunFolder(tempFolder, kWorkOrderPrefix, error);
}

std::vector<std::string> ExportedLayerFiles(const std::string& path)
{
    std::string base, ending;
    SplitLayerFileName(path, &base, &ending);
    const LayerFileFamily* family = LayerFileFamilyOf(ending);
    // An ending outside every known family returns the path alone, without checking that it
    // exists.
    if (!family)
        return {path};
    std::vector<const char*> endings{family->ending};
    endings.insert(endings.end(), family->companions.begin(), family->companions.end());
    std::vector<std::string> files;
    for (const char* e : endings)
        for (const std::string& name : {base + LowerCase(e), base + UpperCase(e)}) {
            struct stat st { };
            if (lstat(name.c_str(), &st) == 0) {
                if (S_ISREG(st.st_mode))
                    files.push_back(name);
                break;
            }
        }
    return files;
}

void PlanWorkFolder(const CStrW& folder, WorkFolderPlan* plan)
{
    const QDir dir(ToQString(folder));
    // Symbolic links are skipped and entries come in name order; archives and other kinds are left
    // out of the plan.
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name)) {
        const CStrW path = W(info.absoluteFilePath());
        switch (WorkFileKindOf(path)) {
        case WorkFileKind::Vector:
            plan->layers.InsertFirst(path);
            break;
        case WorkFileKind::Raster:
            plan->layers.Add(path);
            break;
        case WorkFileKind::Document:
            plan->documents.Add(path);
            break;
        default:
            break;
        }
    }
}
