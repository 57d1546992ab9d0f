/*
 * Sorts work files by their extension and puts a folder's files into a plan of map layers and
 * documents. SplitFilePath is the step the others build on: it cuts a path into folder, base name
 * and extension, which WorkFileKindOf compares without regard to case and WorkArchiveFolder uses
 * to name a folder after an archive.
 */
#include "workspace/WorkFiles.h"
#include "shell/QtText.h"

#include <QDir>
#include <QFileInfo>

namespace {

CStrW W(const QString& s)
{
    return CStrW(s.toStdU16String());
}

}  // namespace

FileParts SplitFilePath(const CStrW& path)
{
    const std::u16string_view text = path.View();
    // Either slash counts as a separator. Example: "maps/a.b/stand.TAB" gives folder "maps/a.b/"
    // with its separator, base "stand" and extension ".TAB" with its dot; the dot is looked for
    // only in the last part, so a dot in a folder name is ignored.
    const size_t slash = text.find_last_of(u"/\\");
    const size_t nameStart = slash == std::u16string_view::npos ? 0 : slash + 1;
    const std::u16string_view name = text.substr(nameStart);
    const size_t dot = name.find_last_of(u'.');
    FileParts parts;
    parts.folder = CStrW(text.substr(0, nameStart));
    // With no dot the extension is empty; a name such as ".hidden" gives an empty base and the
    // whole name as extension.
    parts.base = CStrW(dot == std::u16string_view::npos ? name : name.substr(0, dot));
    parts.extension =
        CStrW(dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot));
    return parts;
}

WorkFileKind WorkFileKindOf(const CStrW& path)
{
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

CStrW WorkArchiveFolder(const CStrW& archivePath)
{
    // The folder sits beside the archive: "d:/work/plot.zip" gives "d:/work/", then the base
    // "plot" passed through MakeFileName, then "/".
    FileParts parts = SplitFilePath(archivePath);
    CStrW folder = parts.folder;
    folder.Append(parts.base.MakeFileName()).AppendText(u"/");
    return folder;
}

void PlanWorkFolder(const CStrW& folder, WorkFolderPlan* plan)
{
    const QDir dir(ToQString(folder));
    // Only files are listed, in name order and without symlinks. The plan is not cleared, so the
    // entries add to what it already holds; vector files go through InsertFirst and rasters
    // through Add, while archives and other kinds are left out.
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
