// CAppInfo: the program's folder and the version of its program file; the version numbers the
// new-version prompt compares, and where the help pages lie.
#pragma once

#include "shell/StrW.h"

class CAppInfo {
public:
    // The folder of the running program (ending in '/') and the program's version.
    CAppInfo();
    CStrW programFolder;
    CStrW fileVersion;
};

// The program's one CAppInfo.
CAppInfo& TheAppInfo();

// The version text of the program file ("1.0.0"); the build stamps it into the program.
CStrW ReadVersionInfo();
// "%d.%d.%d" (missing parts count 0) as major * 10000 + minor * 100 + build.
int VersionNumber(const CStrW& version);
// The help page: "<folder>Help/<language>/index.html" when that file exists, otherwise
// "<folder>Help/index.html".
CStrW HelpPagePath(const CStrW& programFolder, const CStrW& language);
