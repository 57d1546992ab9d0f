// File and process routines of the main program: path splitting, unique file names, running a
// program and waiting for it, writing a text file and opening a document with the desktop.
#pragma once

#include <functional>
#include <vector>

#include "platform/wintypes.h"
#include "shell/StrW.h"

class CAppLog;

// The folder part of a path (everything up to its last '/' or '\', kept); empty when the path
// has none.
CStrW GetFileFolder(const CStrW& path);

// The full path of a new, empty file named name in folder (the temporary folder when folder is
// empty). The file is created exclusively: a file that already exists is never opened or
// emptied; the names "title_1.ext" ... "title_1000.ext" are tried in turn. Empty when none of
// them could be created.
CStrW MakeUniqueFileName(const CStrW& name, const CStrW& folder);

// The system's temporary folder, ending in '/'.
CStrW GetTempFolder();

// True when the file system reports a status for the path; false for an empty path.
bool FileExists(const CStrW& path);

// Result codes of RunCommand besides a program's own exit code.
enum RunCommandResult {
    RUN_OK = 0,
    RUN_NOT_STARTED = -1,  // the program could not be started, or the wait failed
    RUN_TIMED_OUT = -3,    // the time ran out; the program was killed
};

// Runs program with the argument list (no shell: every argument reaches the program as it is)
// and waits for it at most timeoutMs milliseconds (negative: without limit). The result is 0
// when the program ended with exit code 0; its exit code when it ended with another; 128 plus
// the signal number when a signal ended it; RUN_NOT_STARTED or RUN_TIMED_OUT otherwise. So any
// result but 0 is a failure. A program without a '/' is looked up in PATH.
int RunCommand(const CStrW& program, const std::vector<CStrW>& arguments, int timeoutMs);

// Writes the text as the file's new contents, without terminator or byte-order mark: as UTF-8
// with ansi set, else as UTF-16LE. The file is replaced whole (support/FileReplacement.h): a
// failure at any step leaves the old file as it was, shows the file with the system's reason in
// an OK box (the step in the log) and answers false.
bool WriteTextFile(const CStrW& path, const CStrW& text, bool ansi);

// Opens the document with the program the desktop associates with it. False with an error box
// (logged when log is given) when that fails; false without a box for an empty path.
bool OpenWithShell(const CStrW& path, HWND owner, CAppLog* log);

// The desktop's document opener: answers a result in the manner of the shell call (above 32
// success; 0 out of memory, 2 or 3 not found, 5 or 26 access denied, 27 or 31 no program).
// The default uses the desktop services of a running GUI application; tests install a fake.
using DocumentOpener = std::function<int(const CStrW& path)>;
DocumentOpener SetDocumentOpener(DocumentOpener opener);

// The application's wait cursor for the length of a scope. The GUI installs the hook that
// shows and hides it; without one nothing is shown.
void SetWaitCursorHook(std::function<void(bool on)> hook);
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};
