// What a layer and the map keep of the document they were loaded from, so that a save writes
// back as it was read every value that nothing changed since: the values the map does not use
// (the "kept only" fields, the reserved words, the values of groups that were absent) and the
// values the map reads in a form of its own (a font style other than 0 or 1, a symbol size
// written apart from the one read).
#pragma once

#include <cstdint>
#include <string>

#include "GeoRect.h"
#include "documents/GeosetDocument.h"

// One layer's table: as read, and as the saver filled it from the layer right after the load.
struct DocumentRecord {
    CGeosetTable read;
    CGeosetTable atLoad;
    int tableIndex = -1;  // its place among the document's tables
};

// A table of the document whose layer did not open (its file missing, not a regular file or
// not readable, or refused by its driver): kept as read, so that a save writes it back in its
// place instead of dropping the layer from the document.
struct UnopenedTable {
    CGeosetTable read;
    // The layer file as the load tried it, from the root (or a drive path as written); empty
    // when the table named none.
    std::string file;
    int tableIndex = 0;  // its place among the document's tables
    // The name its layer would have had: the table's description, else the file's own name.
    std::string layerName;
};

// The document's own values that the map does not use, as read (the defaults of a new map).
struct DocumentHeader {
    CGeoRect mbr;  // corner order
    CGeoPoint center{};
    int32_t rotation = 0;
    int32_t autoLayer = 0;
    int32_t zoomUnit = 7;  // the unit the zoom ranges of the document were read in (metres)
};

// now is a layer's table as the saver fills it. Each group of values that the saver fills
// (a style group with its flag, the zoom range, the raster settings, the label settings) is
// taken from the record as read when the layer gives the same values as right after the load;
// every other value, which the saver never fills, is taken as read. The file is never taken.
// Without sameZoomUnit (the document is written in another unit than it was read in) the zoom
// range is always the layer's.
void KeepUnchangedValues(CGeosetTable& now, const DocumentRecord& origin, bool sameZoomUnit = true);
