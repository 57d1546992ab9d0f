/*
 * Gathers the running program's folder and version once, in one object made on first use and never
 * deleted, and turns version text into comparable numbers and a language into a help page path.
 */
#include "AppInfo.h"

#include <cstdio>

#include "platform/module.h"
#include "shell/FileRoutines.h"

#ifndef TV_FILE_VERSION
#define TV_FILE_VERSION ""
#endif

CAppInfo::CAppInfo()
{
    std::string folder = FolderOf(ExecutablePath());
    // The folder ends in '/' so file names can be appended directly.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    programFolder = CStrW(folder.c_str());
    fileVersion = ReadVersionInfo();
}

CAppInfo& TheAppInfo()
{
    static CAppInfo* info = new CAppInfo;
    return *info;
}

CStrW ReadVersionInfo()
{
    return CStrW(TV_FILE_VERSION);
}

int VersionNumber(const CStrW& version)
{
    int part[3] = {0, 0, 0};
    const std::string text = version.Utf8();
    std::sscanf(text.c_str(), "%d.%d.%d", &part[0], &part[1], &part[2]);
    // For example, "1.2.3" gives 10203 and "2.0" gives 20000, because sscanf leaves the missing
    // third part at 0.
    return part[0] * 10000 + part[1] * 100 + part[2];
}

CStrW HelpPagePath(const CStrW& programFolder, const CStrW& language)
{
    CStrW page;
    page.Format(u"%sHelp/%s/index.html", programFolder, language);
    if (!language.IsEmpty() && FileExists(page))
        return page;
    page.Format(u"%sHelp/index.html", programFolder);
    return page;
}
