/*
 * Writes the program's log, one file per day in the log folder, each line stamped with the time
 * and the user name. It also shows message boxes that log their own text, and keeps the main
 * window handle for them. The CAppLog mutex guards folder, lastFile and failCount, while the line
 * itself is formatted outside the lock. A folder that refuses writing shows a warning box only on
 * the first failure of the run. Timestamp and rounding helpers are included.
 */
#include "shell/AppLog.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <climits>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/module.h"
#include "platform/msgbox.h"
#include "platform/syserror.h"
#include "shell/AppData.h"
#include "support/LogFile.h"

namespace {

// Atomic, so the handle can be set and read from different threads.
std::atomic<HWND> g_mainWindow{nullptr};

CStrW currentUserName()
{
    // getpwuid_r writes the record's strings into this buffer. The name is cut to 256 bytes, and a
    // failed lookup gives an empty name.
    std::vector<char> buffer(16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name) {
        std::string name = found->pw_name;
        if (name.size() > 256)
            name.resize(256);
        return CStrW(name.c_str());
    }
    return CStrW();
}

std::u16string_view cut(std::u16string_view text, size_t limit)
{
    // Keeps at most limit UTF-16 units.
    return text.size() > limit ? text.substr(0, limit) : text;
}

}  // namespace

CAppLog::CAppLog()
{
    folder = CStrW(FolderOf(ExecutablePath()).c_str());
    userName = currentUserName();
}

CAppLog& TheAppLog()
{
    // Never deleted, so logging still works during static destruction.
    static CAppLog* log = new CAppLog;  // lives until the process ends
    return *log;
}

void CAppLog::SetFolder(const CStrW& f)
{
    std::lock_guard<std::mutex> lock(mutex);
    folder = f;
    const std::u16string_view v = folder.View();
    // A '/' is added unless the folder is empty or already ends in '/' or '\'.
    if (!v.empty() && v.back() != u'/' && v.back() != u'\\')
        folder.AppendText(u"/");
}

CStrW CAppLog::GetFolder() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return folder;
}

CStrW CAppLog::GetLastFile() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return lastFile;
}

int CAppLog::GetFailCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return failCount;
}

void CAppLog::Write(int lvl, std::u16string_view message)
{
    // Lines with a level above the set level are dropped, so level 0 lines are written whenever
    // logging is at its lowest setting.
    if (lvl > level)
        return;
    const LocalDateTime now = GetLocalDateTime();
    // The line starts with "[hh:mm:ss]{user} "; the message is cut to 65534 units before being
    // appended.
    std::u16string line =
        FormatTextOf(u"[%02d:%02d:%02d]{%s} ", now.hour, now.minute, now.second, userName);
    line += cut(message, 65534);
    std::string bytes = Utf16ToUtf8(line);
    bytes += '\n';
    const std::u16string day =
        FormatTextOf(u"Log-%04d-%02d-%02d.log", now.year, now.month, now.day);
    bool showBox = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The file name is the folder followed by "Log-YYYY-MM-DD.log" for the current local day,
        // so a new file starts each day.
        lastFile = CStrW(FormatTextOf(u"%s%s", folder, day));
        // A refused file is told by AppendLogLine, once per file; a folder that takes no file
        // shows the failure box once per run.
        if (AppendLogLine(lastFile.Utf8(), bytes) == LogLineResult::Failed && failCount == 0) {
            failCount = 1;
            showBox = true;
        }
    }
    // The box is shown after the lock is released, so the modal box does not block other writers.
    if (showBox)
        MessageBox(nullptr,
                   "LOGI kirjutamine ebaõnnestus!\nKontrolli, kas kataloog LOG eksisteerib ja kas "
                   "sinna on "
                   "õigus kirjutada?\nLogide kirjutamine on välja lülitatud!.",
                   ErrorTitle().c_str(), MB_ICONWARNING);
}

std::string ErrorTitle()
{
    return GetUITextStr(TheAppData(), CStrW(u"WN_ERROR"), CStrW(u"Viga")).Utf8();
}

void SetMainWindowHandle(HWND window)
{
    g_mainWindow = window;
}

HWND GetMainWindowHandle()
{
    return g_mainWindow;
}

void LogLastError()
{
    const int code = GetLastSystemError();
    // A zero code means there is no error to log.
    if (code == 0)
        return;
    WriteAppLog(&TheAppLog(), 0, u"ErrorCode: %d  Description: %s", code, SystemErrorText(code));
}

int ShowLoggedBox(HWND owner, CAppLog* log, const CStrW& title, std::u16string_view text,
                  UINT style, int level)
{
    // The text is cut to 32767 units, then logged at the given level. Without an owner, the box
    // belongs to the main window.
    text = cut(text, 32767);
    if (log)
        log->Write(level, text);
    if (!owner)
        owner = GetMainWindowHandle();
    return MessageBox(owner, Utf16ToUtf8(text).c_str(), title.Utf8().c_str(), style);
}

void ShowFailureBox(CAppLog* log, std::u16string_view text)
{
    // Cut to 4095 units, logged at level 1 with the "ErrorBox: " prefix, and shown without an
    // owner.
    text = cut(text, 4095);
    WriteAppLog(log, 1, u"ErrorBox: %s", text);
    MessageBox(nullptr, Utf16ToUtf8(text).c_str(), ErrorTitle().c_str(), MB_ICONWARNING);
}

CStrW GetTimeStamp()
{
    const LocalDateTime t = GetLocalDateTime();
    CStrW s;
    // Fourteen digits, year first, so the stamps sort in time order.
    s.Format(u"%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return s;
}

int RoundValue(double v)
{
    // Rounds half away from zero with a bias of 0.5001. For example, 2.4999 gives 2, 2.49995 gives
    // 3, and -2.5 gives -3.
    const double w = std::floor(std::fabs(v) + 0.5001);
    // Also catches NaN, since the comparison fails: NaN gives INT_MAX, and 3e9 gives INT_MAX.
    if (!(w < static_cast<double>(INT_MAX)))
        return v < 0 ? INT_MIN : INT_MAX;  // no undefined conversion for huge values
    const int r = static_cast<int>(w);
    return v < 0 ? -r : r;
}
