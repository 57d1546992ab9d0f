// Module folders and run-time library binding.
#pragma once

#include <string>

#include "platform/export.h"

// Full path of the running program.
TV_EXPORT std::string ExecutablePath();
// Full path of the module (program or shared library) that holds the given address.
TV_EXPORT std::string ModulePathOf(const void* address);
// Folder part of a path, cut after its last '/' or '\' (kept); "" when there is none.
TV_EXPORT std::string FolderOf(const std::string& path);
// The folder of the daily log of the modules in folder (a folder as FolderOf gives it):
// "<folder>Log", or the folder named by the environment variable TV_LOG_DIR when it is set and
// not empty (the tests set it, so that their lines stay out of the program folder's log).
TV_EXPORT std::string LogFolderOf(const std::string& folder);

// The file name of one of the family's libraries: "Ormidal", "Ormidal.dll" and "libOrmidal.so"
// all give "libOrmidal.so". Names with a folder keep the folder.
TV_EXPORT std::string LibraryFileName(const std::string& name);

// Loads a library (a full path, or a bare name for the system's search); null on failure, with
// the reason kept as the thread's last error text.
TV_EXPORT void* LoadLibraryFile(const std::string& path);
TV_EXPORT void* GetExportAddress(void* library, const char* name);
TV_EXPORT bool FreeLibraryHandle(void* library);
// The reason of the last failed LoadLibraryFile on this thread.
TV_EXPORT std::string LastLoadError();
