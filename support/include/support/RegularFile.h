// Files the libraries read as layers and documents are regular files: a named pipe, a device or
// a socket in their place would hold the reader for ever (an open waiting for a writer, a read
// that never ends). Nothing here waits on such a file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Whether the path names a regular file (a link counts as what it names).
bool IsRegularFile(const std::string& path);

// Whether the path names something that exists but is neither a regular file nor a folder
// (a device, a named pipe, a socket).
bool IsSpecialFile(const std::string& path);

// Opens a regular file for binary reading; null for anything else or when it cannot be
// opened. The open does not wait for the writer of a named pipe.
FILE* OpenRegularFile(const std::string& path);

// The first entry of the path's folder that a reader of the file may open with it and that is
// a special file as above: the file itself, or a file named by its base name (the name without
// its last extension) and a '.' (".shx", ".DBF", ".prj", ".tfw", ".tif.aux.xml"...), letter
// case aside, as GDAL also looks for ".SHX" beside ".shx". "" when there is none. When the
// folder cannot be listed only the file itself is checked.
std::string SpecialCompanionFile(const std::string& path);

// The names of the folder's entries that end with ending, from the same listing as
// SpecialCompanionFile's, kept while the folder is unchanged: the layers of one folder do not
// list it again each. False when the folder cannot be listed.
bool FolderEntriesEndingWith(const std::string& folder, const std::string& ending,
                             std::vector<std::string>* names);
