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
    int shapes = 0;          // whole shapes the index reaches (InspectTrackSet)
    int entries = 0;         // index entries
    int rows = 0;            // table rows
    int common = 0;          // the records the three share (InspectTrackSet)
    // What disagrees, for the log ("4 index entries, 3 table rows; the .shx holds 132 bytes,
    // its header says 124"); empty when the files agree.
    std::string disagreement;
};

// Looks at the set of shpPath without changing it, reading the three files whole. Each file of
// the set is the one GDAL reads (ShapefileSetFile): in small letters when there is one, else in
// capitals.
TrackSetState InspectTrackSet(const std::string& shpPath);

// The same look from the three headers, the files' sizes and the last index entry with the
// shape it points at, whatever the track's length: the files agree when their headers count
// what the files hold, the index and the table count the same records, and the last entry
// reaches a whole shape of its number (a kill between the writes of an append leaves one of
// these out of step). shapes and common are not counted (0). The .shp is read through shpFd
// when given (the set's lock, support/ShapefileLock.h).
TrackSetState InspectTrackHeaders(const std::string& shpPath, int shpFd = -1);

// Reads the set of shpPath and rewrites it as the records its files share (the spatial index
// goes: it indexed the mixed set); kept: the records left. The .shp is read through shpFd when
// given. False (error set) when the set could not be read or written; its files are then each
// old or mended, whole. Made under the set's lock, by its holder.
bool MendTrackSet(const std::string& shpPath, int* kept, std::string* error, int shpFd = -1);

// What the look at a track's set before its layer opens it did.
struct TrackLook {
    enum class Outcome {
        Whole,         // the files agree (or are no shapefile set to look at)
        LeftToWriter,  // they disagree while another process holds the set's lock: its write
        Mended,        // they disagreed and were mended to the records they share (kept)
        Unmendable,    // they disagree and could not be mended (error)
    };
    Outcome outcome = Outcome::Whole;
    TrackSetState state;
    int kept = 0;
    std::string error;
    bool noLock = false;  // the file system gives no lock: said once per file (one log line)
};

// The look at the track's set of shpPath before its layer opens it: from the headers and sizes
// (InspectTrackHeaders, whatever the track's length), under the set's lock tried once (the UI
// thread never waits for it), and mended (MendTrackSet) only while that lock is held; a set
// another process is appending to is left to that write, which makes its files agree. Where the
// file system gives no lock at all, the set is looked at and mended as its only writer's.
TrackLook LookAtTrackSet(const std::string& shpPath);

// Removes the temporaries beside the set that processes no longer running left.
void SweepTrackTemporaries(const std::string& shpPath);
