// The library log writer: one line per call appended to the day's file
// "Log-YYYY-MM-DD.log" in the library's log folder (the "Log" folder next to the library, see
// LogFolderOf), and logged message boxes. The day's file is written as every log is
// (AppendLogLine, support/LogFile.h): one that is a link, a pipe, device or folder, a file the
// program holds for the user or a second name (a hard link) of a file, is not written, the line
// goes to a file of the program's own beside it, and the refusal is told once per file; a log
// folder that takes no file shows one box. No log is ever written in another folder.
// Each library that links the support code has its own module-global logger and module folder.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"
#include "support/CStr.h"

class CLogger {
public:
    CLogger();

    // Stores the owner window, takes the folder (adding the separator) and creates it.
    // True only when the folder was newly created.
    bool SetLogDir(const char* folder, HWND ownerWnd);
    void SetDebug(int flag) { debug = flag; }
    void SetOwnerWnd(HWND wnd) { owner = wnd; }
    HWND GetOwnerWnd() const { return owner; }

    char dir[260];
    char lastFile[260];
    int32_t failCount;
    HWND owner;
    int32_t debug;
    int32_t refusedCount;  // lines the day's file refused (written beside it, or lost)
};

// The library's logger and its own folder (ending in '/'), filled by the create-export preamble.
extern CLogger g_logger;
extern CStr g_moduleFolder;

void WriteLog(CLogger* logger, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WriteDebugLog(CLogger* logger, const char* format, ...) __attribute__((format(printf, 2, 3)));
void MessBox(CLogger* logger, const char* format, ...) __attribute__((format(printf, 2, 3)));
int ErrorBox(CLogger* logger, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Logs the calling thread's last system error code and its text; nothing when it is 0.
void ErrorCode(CLogger* logger);

// What every create export runs first: records the library's folder, points the logger at its
// log folder (LogFolderOf: the "Log" folder next to it), creating it, and clears the owner
// window; hasDebug sets the debug flag.
void RunCreatePreamble(bool hasDebug, int debugFlag);
