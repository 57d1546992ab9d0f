// The files the map model reads as documents and layers are regular files: a device or a named
// pipe given in their place would block the open or never come to an end.
#pragma once

#include <cstdio>
#include <string>

namespace lumbra {

// Whether the path names a regular file (a link counts as what it names).
bool IsRegularFile(const std::string& path);

// Whether the path names something that exists but is neither a regular file nor a folder
// (a device, a named pipe, a socket): no source is opened from it.
bool IsSpecialFile(const std::string& path);

// Opens a regular file for binary reading; null for anything else or when it cannot be
// opened. The open does not wait for the writer of a named pipe.
FILE* OpenRegularFile(const std::string& path);

}  // namespace lumbra
