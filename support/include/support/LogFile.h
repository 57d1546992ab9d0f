// Appending a line to a log file, the one way every log of the program is written (the
// library logs, the program log, the print log).
#pragma once

#include <string>

enum class LogLineResult {
    Written,  // in the log file
    Beside,   // the log file was refused: in the file of the program's own beside it
    Lost,     // the log file and every file beside it were refused: the line is lost
    Failed,   // the folder takes no file (missing, not permitted, full): the line is lost
};

// Appends line (its line end included) to the log file path with one write, so that lines of
// several threads and libraries never interleave. The file is opened as every file written in
// place (OpenForAppend, support/WriteTarget.h) as a log: a link, a pipe, device or folder, a
// file held for the user or a second name (a hard link) of another file is never written. The
// line then goes to a file of the program's own beside it, "<name>-<n><ending>" ("Log-2025-03-
// 14-2.log", n from 2 to 9, the first that is not refused, made when missing), so a backup that
// hard-links the log costs no line; the refusal is told once per file (TellLogRefusal,
// platform/writefailure.h).
LogLineResult AppendLogLine(const std::string& path, const std::string& line);
