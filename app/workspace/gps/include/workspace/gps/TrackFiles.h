// The track's shapefile set (.shp, .shx, .dbf): whether its three files agree, and the mending
// of a set that a kill left mixed (a replacement stopped between its renames, or a write
// stopped between the files). A mixed set keeps the records the three files share: the first
// records whose index entry points at a whole shape of the same number and length and whose
// table row is there. Mending writes the set through a FileReplacement; a mixed set of the old
// files and the mended ones shares the same records, so a mend cut short is finished by the
// next.
#pragma once

#include <string>

// What a look at a track shapefile found.
struct TrackSetState {
    bool shapefile = false;  // the name ends in ".shp" and its three files have readable headers
    bool agree = false;      // shapes, index entries and rows agree (false when no shapefile)
    int shapes = 0;          // whole shapes the index reaches
    int entries = 0;         // index entries
    int rows = 0;            // table rows
    int common = 0;          // the records the three share
    // What disagrees, for the log ("4 index entries, 3 table rows; the .shx holds 132 bytes,
    // its header says 124"); empty when the files agree.
    std::string disagreement;
};

// Looks at the set of shpPath without changing it. Each file of the set is the one GDAL reads
// (ShapefileSetFile): in small letters when there is one, else in capitals.
TrackSetState InspectTrackSet(const std::string& shpPath);

// Reads the set of shpPath and rewrites it as the records its files share (the spatial index
// goes: it indexed the mixed set); kept: the records left. False (error set) when the set could
// not be read or written; its files are then each old or mended, whole.
bool MendTrackSet(const std::string& shpPath, int* kept, std::string* error);

// Removes the temporaries beside the set that processes no longer running left.
void SweepTrackTemporaries(const std::string& shpPath);
