// A plain append to a shapefile written by the driver itself, so that the bytes it writes do not
// grow with the file: the record goes at the end of the .shp, its 8-byte entry at the end of the
// .shx and its row at the end of the .dbf, then the three headers are brought up to date.
// GDAL's own writer rewrites the whole .shx at every flush.
//
// Made under the set's lock, from the read of the three headers to the last write, with the .shp
// read and written through the lock's descriptor; the bytes read are the headers, whatever the
// file's length. Order of the writes: the record, the row (with the end-of-file mark), the
// entry, then the .dbf, .shp and .shx headers. Every header counts the records before the append
// until it is written, so a kill between two writes leaves files that each hold the old records
// whole and, past what their headers count, at most a part of the new one; readers that go by the
// headers (GDAL) see the old records, and the track's check at open keeps the records the three
// files share.
#pragma once

#include <string>

class OGRFeature;

namespace ormidal {

enum class AppendResult {
    Appended,  // written whole; *id is the new record's number
    NotPlain,  // nothing written: the file or the feature needs GDAL's writer
    Held,      // nothing written: another process holds the set's lock (support/ShapefileLock.h)
    Failed,    // a write failed (*error says which, and whether the files were cut back to their
               // old size and headers or that failed too)
};

// Appends the feature (geometry in the layer's system) to the shapefile set of shpPath, its
// three files named as GDAL reads them (support/LayerFileSet.h). Plain:
// a 2D point, line or multipoint file whose three files agree, a non-empty geometry of the
// file's kind with finite coordinates, and a table of text fields only, each value ASCII and
// no longer than its field (or unset). Must not run while GDAL holds the set open for update.
AppendResult AppendShape(const std::string& shpPath, const OGRFeature& feature, int* id,
                         std::string* error);

// Whether GDAL, which opened the set of shpPath for writing by its names (following links),
// writes the set's own files: each of its three files, opened here without following a link,
// is a regular file, no file held for the user but the set's own (support/WriteTarget.h), and
// one this process holds open for writing. False (error set) when not: a link or another file
// was put at a name since the set was looked at, and GDAL must not write.
bool GdalWritesTheSet(const std::string& shpPath, std::string* error);

// Tests: called before each write of an append with its number (1 record, 2 row, 3 entry,
// 4 .dbf header, 5 .shp header, 6 .shx header), and with 0 when the append is not plain, before
// GDAL opens the set again to write it; null: none.
void SetAppendStepHook(void (*hook)(int step));

}  // namespace ormidal
