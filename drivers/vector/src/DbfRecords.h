// The records of a shapefile's dBase table (".dbf"), counted from the file's own bytes.
#pragma once

#include <cstdint>
#include <string>

namespace ormidal {

struct DbfRecords {
    int64_t held = -1;    // records the file really holds; -1: no readable table
    int64_t deleted = 0;  // of those (up to the limit asked for), the ones marked deleted
};

// The table of shapePath's set, the one GDAL reads (support/LayerFileSet.h). A header that claims
// more records than the file's size leaves room for is taken for what the file holds; its count is
// read as shapelib reads it (31 bits). The deletion marks of the first `limit` records are counted.
DbfRecords ReadDbfRecords(const std::string& shapePath, int64_t limit);

}  // namespace ormidal
