/*
 * Appends time-stamped lines to one log file per day, in the executable's folder or in a folder
 * set later. It also offers printf-style helpers that log a message and may show it in a box. Each
 * line goes through AppendLogLine, and the logger counts refusals and failures; only the first
 * hard failure raises a warning box. RunCreatePreamble points the global logger at the log folder
 * of the module's own folder.
 */
#include "support/CLogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/module.h"
#include "platform/msgbox.h"
#include "platform/numbers.h"
#include "platform/syserror.h"
#include "support/LogFile.h"

CLogger g_logger;
CStr g_moduleFolder;

namespace {

void copyText(char* dest, size_t size, const std::string& text)
{
    std::snprintf(dest, size, "%s", text.c_str());
}

bool endsWithSeparator(const char* s)
{
    size_t n = std::strlen(s);
    return n > 0 && (s[n - 1] == '/' || s[n - 1] == '\\');
}

void writeLine(CLogger* logger, const char* message)
{
    int savedErrno = errno;  // logging must not disturb the caller's last error
    // The file name comes from the same clock reading as the prefix, so a line and the file it
    // goes to share a day.
    LocalDateTime t = GetLocalDateTime();
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "[%02d:%02d:%02d.%03u] ", t.hour, t.minute, t.second,
                  static_cast<unsigned>(t.millisecond));
    char name[64];
    std::snprintf(name, sizeof name, "Log-%04d-%02d-%02d.log", t.year, t.month, t.day);

    std::string primary = std::string(logger->dir) + name;
    // lastFile records the file the latest line was meant for, whatever the outcome.
    copyText(logger->lastFile, sizeof logger->lastFile, primary);
    const std::string line = std::string(prefix) + message + "\r\n";
    const LogLineResult result = AppendLogLine(primary, line);
    if (result == LogLineResult::Written) {
        // written
    } else if (result == LogLineResult::Beside || result == LogLineResult::Lost) {
        ++logger->refusedCount;
    } else {
        // failCount only grows, so the warning shows once per logger, on its first failure.
        if (logger->failCount == 0)
            MessageBox(nullptr,
                       "LOGI kirjutamine ebaõnnestus!\n"
                       "Kontrolli, kas kataloog LOG eksisteerib ja kas sinna on õigus kirjutada?\n"
                       "Logide kirjutamine on välja lülitatud!.",
                       "Error!", MB_ICONWARNING | MB_OK);
        ++logger->failCount;
    }
    errno = savedErrno;
}

std::string formatInto(size_t size, const char* format, va_list args)
{
    std::string buf(size, '\0');
    int n = VsnprintfC(buf.data(), size, format, args);
    if (n < 0)
        return std::string();
    // The formatter returns the length the full text would have had, so a longer message is cut to
    // size - 1 characters; for example, 40000 characters with size 32768 keep 32767.
    buf.resize(static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1);
    return buf;
}

}  // namespace

CLogger::CLogger() : dir{}, lastFile{}, failCount(0), owner(nullptr), debug(0), refusedCount(0)
{
    copyText(dir, sizeof dir, FolderOf(ExecutablePath()));
}

bool CLogger::SetLogDir(const char* folder, HWND ownerWnd)
{
    owner = ownerWnd;
    if (!folder)
        return false;
    std::string d = folder;
    if (!endsWithSeparator(folder))
        d += '/';
    copyText(dir, sizeof dir, d);
    // mkdir fails when the folder already exists, so the result can be false even though dir was
    // set.
    return ::mkdir(dir, 0755) == 0;
}

void WriteLog(CLogger* logger, const char* format, ...)
{
    if (!logger || !format)
        return;
    va_list args;
    va_start(args, format);
    std::string message = formatInto(32768, format, args);
    va_end(args);
    writeLine(logger, message.c_str());
}

void WriteDebugLog(CLogger* logger, const char* format, ...)
{
    if (!logger || !format || !logger->debug)
        return;
    va_list args;
    va_start(args, format);
    std::string message = formatInto(32768, format, args);
    va_end(args);
    // Each '%' in the debug text is logged as '/'.
    for (char& c : message)
        if (c == '%')
            c = '/';
    WriteLog(logger, "Debug: %s", message.c_str());
}

void MessBox(CLogger* logger, const char* format, ...)
{
    if (!logger || !format)
        return;
    va_list args;
    va_start(args, format);
    std::string message = formatInto(2048, format, args);
    va_end(args);
    WriteLog(logger, "MessBox: %s", message.c_str());
    MessageBox(logger->owner, message.c_str(), "Message", MB_OK);
}

int ErrorBox(CLogger* logger, const char* format, ...)
{
    if (!logger || !format)
        return 0;
    va_list args;
    va_start(args, format);
    std::string message = formatInto(2048, format, args);
    va_end(args);
    WriteLog(logger, "ErrorBox: %s", message.c_str());
    return MessageBox(logger->owner, message.c_str(), "Error", MB_ICONWARNING | MB_OK);
}

void ErrorCode(CLogger* logger)
{
    // The system error is read first, before a later call can change it; code 0 means there is
    // nothing to report.
    int code = GetLastSystemError();
    if (!logger || code == 0)
        return;
    WriteLog(logger, "ErrorCode: %d  Description: %s", code, SystemErrorText(code).c_str());
}

void RunCreatePreamble(bool hasDebug, int debugFlag)
{
    // Uses this function's own address to ask for the path of the module that contains it.
    std::string path = ModulePathOf(reinterpret_cast<const void*>(&RunCreatePreamble));
    g_moduleFolder.Assign(FolderOf(path).c_str());
    g_logger.SetLogDir(LogFolderOf(g_moduleFolder.GetText()).c_str(), nullptr);
    if (hasDebug)
        g_logger.SetDebug(debugFlag);
}
