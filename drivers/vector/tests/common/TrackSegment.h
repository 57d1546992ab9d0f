// One GPS track segment appended through the driver's plain append, as the GPS tick makes it: an
// "ID" text and a line of two points, 5 m apart east and north, in the national grid. For the
// tests of the append and its lock.
#pragma once

#include <string>

#include "ShapeAppend.h"

namespace testsupport {

// Appends the segment to the shapefile at path: the append's result, the new feature's id into
// *newId and the reason into *error.
ormidal::AppendResult AppendTrackSegment(const std::string& path, int* newId, std::string* error);

}  // namespace testsupport
