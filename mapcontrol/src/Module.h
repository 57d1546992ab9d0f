// Module globals of the map control library and the helpers around them: the bindings of the
// map model, the raster driver and the drawing engine, the refresh mutex, and the error box
// that shows the system's reason of a failed load.
#pragma once

#include <string>

#include "support/CDllLoader.h"
#include "support/CLogger.h"

// Bound once per process and kept until the library itself is unloaded.
extern CDllLoader g_lumbraLoader;
extern CDllLoader g_quintrelLoader;
extern CDllLoader g_pentrelLoader;

// The full path of one of the family's libraries in this library's folder.
std::string ModuleLibraryPath(const char* name);
// The real file name of one of the family's libraries ("libPentrel.so").
std::string LibraryFile(const char* name);

// The refresh mutex: keeps full redraws of the UI thread and of a worker apart. The owning
// thread may take it again. It lives as long as the library.
void LockRefresh();
void UnlockRefresh();
// Takes it only when no other thread holds it.
bool TryLockRefresh();

// The system's reason of the last failed library load in a logged error box (with the error
// code in the log); nothing when there is no reason.
void ErrorCodeBox();

// Scoped map lock and refresh lock.
class GisMap;
class MapLock {
public:
    explicit MapLock(GisMap* map);
    ~MapLock();
    MapLock(const MapLock&) = delete;
    MapLock& operator=(const MapLock&) = delete;

private:
    GisMap* map_;
};
