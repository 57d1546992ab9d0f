/*
 * Appends one line to a log file through OpenForAppend, which may refuse a path for reasons given
 * in a WriteRefusal. When the path is refused, the line is tried in the numbered siblings
 * "<stem>-2<ending>" through "-9". The refusal, with the sibling that took the line if any, goes
 * to TellLogRefusal. The caller's errno is restored on every return of AppendLogLine.
 */
#include "support/LogFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/writefailure.h"
#include "support/WriteTarget.h"

namespace {

enum class Outcome { Written, Refused, Failed };

// Writes the line into path as a log; refusal: why it was refused.
Outcome AppendTo(const std::string& path, const std::string& line, WriteRefusal* refusal)
{
    const int fd = OpenForAppend(path, O_WRONLY | O_CREAT | O_APPEND, {}, refusal, true);
    if (fd < 0)
        return *refusal ? Outcome::Refused : Outcome::Failed;
    const char* p = line.data();
    size_t left = line.size();
    // The loop writes until every byte is sent and retries EINTR. A zero or an error ends it with
    // bytes left, which counts as Failed.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Keeps the write's errno across close.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return left == 0 ? Outcome::Written : Outcome::Failed;
}

// The n-th file of the program's own beside path: "<stem>-<n><ending>".
std::string Beside(const std::string& path, int n)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // The cut falls before the last dot of the last component. "/v/app.log" with 3 gives
    // "/v/app-3.log", while "/v/.rc" gives "/v/.rc-3".
    const size_t cut =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1
            ? path.size()
            : dot;
    return path.substr(0, cut) + "-" + std::to_string(n) + path.substr(cut);
}

LogRefusal Told(const std::string& path, const WriteRefusal& refusal)
{
    LogRefusal told;
    told.file = path;
    switch (refusal.cause) {
    case WriteRefusal::Cause::Link:
        told.why = LogRefusal::Why::Link;
        break;
    case WriteRefusal::Cause::SecondName:
        told.why = LogRefusal::Why::SecondName;
        break;
    case WriteRefusal::Cause::OpenLayerFile:
    case WriteRefusal::Cause::OpenDocument:
    case WriteRefusal::Cause::SettingsFile:
        told.why = LogRefusal::Why::Held;
        // Document and settings causes map to their kinds, and the other held cause to Layer. Any
        // cause not listed becomes NotRegular.
        told.heldKind = refusal.cause == WriteRefusal::Cause::OpenDocument   ? HeldKind::Document
                        : refusal.cause == WriteRefusal::Cause::SettingsFile ? HeldKind::Settings
                                                                             : HeldKind::Layer;
        told.holder = refusal.layer;
        break;
    default:
        told.why = LogRefusal::Why::NotRegular;
        break;
    }
    return told;
}

}  // namespace

LogLineResult AppendLogLine(const std::string& path, const std::string& line)
{
    const int saved = errno;  // logging leaves the caller's last error as it was
    WriteRefusal refusal;
    Outcome outcome = AppendTo(path, line, &refusal);
    if (outcome != Outcome::Refused) {
        errno = saved;
        return outcome == Outcome::Written ? LogLineResult::Written : LogLineResult::Failed;
    }
    LogRefusal told = Told(path, refusal);
    // The loop stops at the first sibling that is not refused. A sibling that fails ends it too
    // and loses the line.
    for (int n = 2; n <= 9 && outcome == Outcome::Refused; ++n) {
        WriteRefusal besideRefusal;
        const std::string beside = Beside(path, n);
        outcome = AppendTo(beside, line, &besideRefusal);
        if (outcome == Outcome::Written)
            told.instead = beside;
    }
    // The refusal is reported even when a sibling took the line.
    TellLogRefusal(told);
    errno = saved;
    return outcome == Outcome::Written ? LogLineResult::Beside : LogLineResult::Lost;
}
