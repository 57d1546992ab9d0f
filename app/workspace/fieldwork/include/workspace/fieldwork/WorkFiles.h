// Files of work orders and received work: path parts, the kinds of files the work opener knows,
// the folder a work archive is unpacked into and what of it is opened.
#pragma once

#include <string>
#include <vector>

#include "shell/StrW.h"

// A path split into its folder (ending in its separator, or empty), base name and extension
// (with its dot, or empty).
struct FileParts {
    CStrW folder;
    CStrW base;
    CStrW extension;
};
FileParts SplitFilePath(const CStrW& path);

// What the work opener does with a file, by its extension (compared without regard to case).
enum class WorkFileKind {
    Archive,   // .zip
    Vector,    // .tab, .shp
    Raster,    // .jpg, .tif
    Document,  // .doc, .html, .htm, .pdf, .txt: opened by the desktop
    Other,
};
WorkFileKind WorkFileKindOf(const CStrW& path);

// The safe base name of a work archive, which names the members of a work order and the folder
// the archive is unpacked into: the archive's base name made file-name-safe, or "Too" when that
// leaves nothing to use as a name (empty or only dots, as "." and "..").
CStrW WorkArchiveBaseName(const CStrW& archivePath);

// Makes a new folder for unpacking the work archive, inside the archive's own folder, named by
// WorkArchiveBaseName with "_1", "_2", ... added when that name is taken: an existing folder
// or file is never reused. Answers its path ending in '/', or empty (the reason in *error) when
// no folder could be made.
CStrW MakeWorkArchiveFolder(const CStrW& archivePath, std::string* error);

// The program's scratch folders in the temporary folder tempFolder are named after the process
// that made them: a prefix, its process tag (support/ProcessIdentity.h; a bare process number
// in those of earlier versions), '-' and a random part. Makes one for this
// process, for the user alone (its path without a closing '/'; empty, the reason in *error,
// when none could be made), after removing those of the prefix whose process no longer runs.
std::string MakeRunFolder(const std::string& tempFolder, const std::string& prefix,
                          std::string* error);
// Removes the folders of the prefix in tempFolder whose process no longer runs: folders of this
// user only; a running process's folder, links and every other name stay.
void RemoveDeadRunFolders(const std::string& tempFolder, const std::string& prefix);

// The scratch folders of work orders, "Tarnavel-work-<tag>-…" (MakeRunFolder): a killed order's
// is removed when the next order is made.
std::string MakeWorkOrderFolder(const std::string& tempFolder, std::string* error);
void RemoveStaleWorkOrderFolders(const std::string& tempFolder);

// The files an export of a layer to path wrote, by the one rule of a layer's set
// (support/LayerFileSet.h): the main file and each companion of its format, by the name GDAL
// reads it (small letters first, then capitals), those that are there as regular files (a
// shapefile has a ".prj" only when the layer has a coordinate system). The set's indexes are
// none of them. Only path itself for a file of no known format.
std::vector<std::string> ExportedLayerFiles(const std::string& path);

// What of an unpacked folder is opened, in the folder's name order: the layer files (vector
// files first, raster files last; opened from the last to the first, so the rasters lie below
// the vectors) and the documents.
struct WorkFolderPlan {
    CStrList layers;
    CStrList documents;
};
void PlanWorkFolder(const CStrW& folder, WorkFolderPlan* plan);
