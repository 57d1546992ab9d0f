// The paths handed to a library with a fixed path buffer. GDAL forms the names of a data set's
// files (its companions, side files, indexes) in buffers of 2048 bytes: from a longer name it
// forms an empty one, and then reads or writes the file's bare name in the current folder.
#pragma once

#include <cstddef>
#include <string>

// The longest path handed to such a library: its buffer (with the closing zero) less the
// longest ending it adds to a name it is given (".aux.xml", ".ovr", a companion's).
constexpr size_t kLibraryPathLimit = 2047 - 16;

// Whether a library with a fixed path buffer holds the path and the names it forms from it.
inline bool LibraryHoldsPath(const std::string& path)
{
    return path.size() <= kLibraryPathLimit;
}
