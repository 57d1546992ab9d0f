// shapelib's reading of a shapefile's main file through the descriptor of the set's lock where
// this thread holds it (support/ShapefileLock.h): on CIFS the lock refuses its holder's reads
// through any other handle. The other files, and a main file whose lock this thread does not
// hold, are opened as shapelib opens them.
#pragma once

#include <shapefil.h>

#include <string>

namespace ormidal {

// SHPOpen(path, "rb") through the hooks above; null when it cannot be read.
SHPHandle OpenShapesForReading(const std::string& path);

}  // namespace ormidal
