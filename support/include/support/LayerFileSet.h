// The files a layer file has beside it as one set, and the letter case GDAL finds them by. A
// shapefile "<base>.shp" is read by GDAL from each ending in small letters first, then in
// capitals ("R.shx", else "R.SHX"), whatever the letter case of the name it was given; the
// same holds for its main file, so "R.SHP" reads "R.shp" when there is one.
#pragma once

#include <string>
#include <vector>

// The text in small letters, or in capitals, byte by byte as std::tolower and std::toupper
// give them: the endings GDAL looks for are ASCII.
std::string LowerCase(std::string text);
std::string UpperCase(std::string text);

// Whether there is an entry of that name (a link counts, even a dangling one).
bool EntryExists(const std::string& path);

// What a format writes beside its main file, and what an old set of that name may hold that
// the format never writes (indexes of the old contents).
struct LayerFileFamily {
    const char* ending;  // of the main file, small letters
    std::vector<const char*> companions;
    std::vector<const char*> indexes;
};

// The family of a main file's ending (any letter case): shp, tab, mif, dgn; null for others.
const LayerFileFamily* LayerFileFamilyOf(const std::string& ending);

// The name without its ending (ending in the dot) and the ending; no ending in a folder's name.
void SplitLayerFileName(const std::string& path, std::string* base, std::string* ending);

// Every name the set of path may have: path itself and, for a known family, each ending of
// the main file, its companions and indexes in small letters and in capitals.
std::vector<std::string> LayerSetNames(const std::string& path);

// Whether path ends in ".shp" in any letter case.
bool IsShapefileName(const std::string& path);

// The file of the shapefile set of path with this ending ("shx", "dbf", "shp" for the main
// file): the one GDAL reads, "<base>.<ending>" in small letters when there is such an entry (a
// link too), else in capitals when there is one. When neither is there, the name a new file
// gets: in the letter case of path's own ending when that is all capitals, else in small ones.
std::string ShapefileSetFile(const std::string& path, const std::string& ending);

// The spatial index GDAL's shapefile layer reads beside the set of path: "<base>.qix", in small
// letters only, whatever the letter case of the set's other files (GDAL never looks for
// "<base>.QIX").
std::string ShapefileIndexFile(const std::string& path);
