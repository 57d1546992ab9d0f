// The GPS benchmarks' map: a copy of the build's sample map in a folder of the run (so that the
// build's own track stays as it was), and the program settings a GPS session on it reads.
#pragma once

#include <filesystem>
#include <string>

#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "testing/BinDir.h"

// Copies the files of the build's sample map ("Maps") into folder.
inline void CopySampleMap(const std::filesystem::path& folder)
{
    for (const auto& e : std::filesystem::directory_iterator(BinDir(".") + "Maps"))
        if (e.is_regular_file())
            std::filesystem::copy_file(e.path(), folder / e.path().filename());
}

// The settings of a GPS session on the copy in folder: its document, a segment every second
// fix, no start of its own, no work-area alarm, the log (at level 0) into folder.
inline void UseSampleCopy(const std::filesystem::path& folder, bool autocentre)
{
    CAppData& s = TheAppData();
    s.programFolder = CStrW(BinDir(".").c_str());
    s.LastMapFile = CStrW((folder / "default.gst").c_str());
    s.gpsSamm = 2;
    s.gpsAutocenter = autocentre ? 1 : 0;
    s.gpsAutostart = 0;
    s.LogLevel = 0;
    s.alarmWkt.Empty();
    TheAppLog().SetFolder(CStrW((folder.string() + "/").c_str()));
}
