// Reading back the archives the work commands write: the names of their members.
#pragma once

#include <zip.h>

#include <algorithm>
#include <string>
#include <vector>

// The member names of a zip archive, sorted; none when it cannot be opened.
inline std::vector<std::string> EntryNames(const std::string& archivePath)
{
    std::vector<std::string> names;
    zip_t* z = zip_open(archivePath.c_str(), ZIP_RDONLY, nullptr);
    if (!z)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
        names.push_back(zip_get_name(z, zip_uint64_t(i), 0));
    zip_discard(z);
    std::sort(names.begin(), names.end());
    return names;
}
