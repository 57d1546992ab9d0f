// The main program's daily log and its family of logged message boxes.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/wintypes.h"
#include "shell/StrW.h"

// Log levels: 0 errors, 1 warnings and questions, 2 information, 3 traces.
class CAppLog {
public:
    // Folder: the program's folder; user name: the user running the program.
    CAppLog();
    CAppLog(const CAppLog&) = delete;
    CAppLog& operator=(const CAppLog&) = delete;

    // Appends "[hh:mm:ss]{user} message" to "<folder>Log-yyyy-mm-dd.log" when level is at most
    // the threshold. The file is opened and closed for every line, and the line is written in
    // one piece, so lines from several threads never mix. The day's file is written as every
    // log is (AppendLogLine, support/LogFile.h): one that is a link, a pipe, device or folder, a
    // file held for the user or a second name (a hard link) of a file, is not written; the line
    // goes to a file of the program's own beside it, and the refusal is told once per file in
    // the window (TellRefusedLogInWindow). When the folder takes no file, one box per run says
    // so and the line is lost; no log is written in another folder. Messages longer than 65534
    // characters are cut.
    void Write(int level, std::u16string_view message);

    void SetLevel(int value) { level = value; }
    int GetLevel() const { return level; }
    // The folder of the log files; a '/' is added when it ends in neither '/' nor '\'.
    void SetFolder(const CStrW& folder);
    CStrW GetFolder() const;
    // The full name of the file the last call tried to open.
    CStrW GetLastFile() const;
    int GetFailCount() const;
    CStrW GetUserName() const { return userName; }

private:
    std::atomic<int> level{0};
    mutable std::mutex mutex;
    CStrW folder;
    CStrW lastFile;
    int failCount = 0;
    CStrW userName;
};

// The program's one log.
CAppLog& TheAppLog();

// The main window, the owner of boxes shown without one; the main frame sets it.
void SetMainWindowHandle(HWND window);
HWND GetMainWindowHandle();

// The title of the program's own error boxes: the text of WN_ERROR ("Viga"), as UTF-8.
std::string ErrorTitle();

// Formats the message (see FormatText) and writes it at level; nothing for a null log.
template <class... A>
void WriteAppLog(CAppLog* log, int level, std::u16string_view format, const A&... args)
{
    if (!log || level > log->GetLevel())
        return;
    log->Write(level, FormatTextOf(format, args...));
}

// Writes the calling thread's last system error, when there is one, at level 0 into the
// program's log: "ErrorCode: %d  Description: %s".
void LogLastError();

// The box behind the family: formats nothing, logs the text unchanged at level when log is
// given, shows it with the title and answers the platform's answer.
int ShowLoggedBox(HWND owner, CAppLog* log, const CStrW& title, std::u16string_view text,
                  UINT style, int level);

// The logged message boxes. The format is formatted with the arguments by FormatText (never by
// C printf), so a text from a language file may serve as the format.
template <class... A>
int MessageError(HWND owner, CAppLog* log, const CStrW& title, std::u16string_view format,
                 const A&... args)
{
    ShowLoggedBox(owner, log, title, FormatTextOf(format, args...), MB_ICONERROR | MB_OK, 0);
    return 0;
}
template <class... A>
int MessageWarning(HWND owner, CAppLog* log, const CStrW& title, std::u16string_view format,
                   const A&... args)
{
    ShowLoggedBox(owner, log, title, FormatTextOf(format, args...), MB_ICONWARNING | MB_OK, 1);
    return 0;
}
template <class... A>
bool MessageQuestion(HWND owner, CAppLog* log, const CStrW& title, std::u16string_view format,
                     const A&... args)
{
    return ShowLoggedBox(owner, log, title, FormatTextOf(format, args...),
                         MB_ICONQUESTION | MB_YESNO, 1) == IDYES;
}
template <class... A>
bool MessageQuestionInfo(HWND owner, CAppLog* log, const CStrW& title, std::u16string_view format,
                         const A&... args)
{
    return ShowLoggedBox(owner, log, title, FormatTextOf(format, args...),
                         MB_ICONQUESTION | MB_YESNO, 2) == IDYES;
}
template <class... A>
int MessageInfo(HWND owner, CAppLog* log, const CStrW& title, std::u16string_view format,
                const A&... args)
{
    ShowLoggedBox(owner, log, title, FormatTextOf(format, args...), MB_ICONINFORMATION | MB_OK, 2);
    return 0;
}

// The box used before the main window exists: logs "ErrorBox: %s" at level 1 and shows the
// text titled with the error title without an owner. The text is cut at 4095 characters.
void ShowFailureBox(CAppLog* log, std::u16string_view text);
template <class... A>
void MessageFailure(CAppLog* log, std::u16string_view format, const A&... args)
{
    ShowFailureBox(log, FormatTextOf(format, args...));
}

// The local date and time now as "yyyymmddhhmmss".
CStrW GetTimeStamp();
// The sign of v times the whole part of |v| + 0.5001.
int RoundValue(double v);
