// Paths as documents and settings give them: '\' and '/' are both separators.
#pragma once

#include <string>

#include "platform/export.h"

// Every '\' becomes '/'.
TV_EXPORT std::string ToSlashes(const std::string& path);
// The path itself when it exists; otherwise the same path looked up component by component
// without regard to letter case; "" when no such file exists either way.
TV_EXPORT std::string FindFileNoCase(const std::string& path);
TV_EXPORT bool FileExists(const std::string& path);
