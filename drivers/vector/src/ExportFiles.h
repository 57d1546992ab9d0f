// The files of an export put in place as one set. GDAL writes the new set under temporary
// names beside the chosen file; only when it is complete are its files renamed over the old
// ones, so each file is at every instant the old one whole or the new one whole. Files of the
// old set that the new one lacks (an old spatial index, a projection file the new layer does not
// have, a MapInfo index) go with the commit. When a step fails between two renames, the old
// files, kept under temporary names of their own until the commit ends, are put back: a
// failure leaves the old set as it was.
#pragma once

#include <string>
#include <vector>

#include "support/FileReplacement.h"

namespace ormidal {

class ExportFiles {
public:
    // fileName: the chosen file; its ending names the format (shp, tab, mif, dgn). A shapefile
    // set is written under the names GDAL reads it by (ShapefileSetFile): each file the one in
    // small letters there is, else the one in capitals, else in the chosen ending's letter case
    // ("A.SHP" alone gives "A.SHX", "A.DBF"). The companions of the other formats are in
    // capitals when the chosen ending is ("A.TAB" with "A.DAT", "A.MAP", "A.ID").
    explicit ExportFiles(const std::string& fileName);

    // The name GDAL is to make the new data source under: a temporary beside the chosen file.
    // Empty (error set) when none can be had, or when the chosen shapefile is read by GDAL from
    // another file there ("A.SHP" chosen beside an "A.shp"): that file was not chosen and is
    // not replaced.
    std::string Begin(std::string* error);

    // After GDAL has closed the new data source: the new set replaces the old one. False (error
    // set) when a step fails; the old files are then as they were and no temporary stays.
    bool Commit(std::string* error);

    // GDAL failed to write the new set, telling no reason: its folder is asked for one while
    // the temporaries still take their room (FileReplacement::ProbeFolder: a disk it filled,
    // a folder that takes no file), noted for the caller's box (platform/writefailure.h).
    void NoteLibraryFailure();

private:
    // The name beside the chosen file with this ending.
    std::string named(const std::string& ending) const;
    // The ending as the new set writes it.
    std::string cased(const char* ending) const;
    bool fixLetterCase(std::string* error);
    void addRemovals();
    bool keepOldFiles(FileReplacement* restore, std::string* error);

    std::string chosen;    // the file as chosen
    std::string fileName;  // the main file written
    std::string base;      // the chosen file without its ending, with the dot
    std::string ending;    // as chosen
    bool capitals = false;
    std::vector<std::string> companions;  // cased
    std::vector<std::string> indexes;     // the old set's files the format never writes
    std::string prefix;  // of the temporaries: "<folder>/<stem>.<tag>-<n>.tmp.d/<stem>."
    std::vector<std::string> removed;  // the old set's files that go
    FileReplacement files;
};

// True when an export to fileName would write over or remove a file of the source named
// sourceName (or one beside it of the same set): the same file, by any name or link.
bool ExportTouchesSource(const std::string& fileName, const std::string& sourceName);

}  // namespace ormidal
