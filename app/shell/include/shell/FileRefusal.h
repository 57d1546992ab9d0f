// The words the operator is shown for a file the program does not read or write, and for the
// system's reasons.
#pragma once

#include <string>

#include "platform/heldfiles.h"
#include "platform/writefailure.h"
#include "shell/StrW.h"

struct FileReplacementError;

// The one text for a file that is no regular file (a pipe, device, socket or folder), in every
// box that tells it (UI text ERR_NOT_REGULAR_FILE).
CStrW NotRegularFileText();

// The one text for a symbolic link where a writer that follows none would act (UI text
// ERR_SYMBOLIC_LINK).
CStrW LinkFileText();

// Why a file the program holds for the user (platform/heldfiles.h) is not written: an open
// layer's file (holder: the layer), the open map document, the settings file.
CStrW HeldFileText(HeldKind kind, const std::string& holder);

// The system's reason for the error number code in the operator's words, the one place it is
// made: the common ones in the program's language (UI texts ERR_SYS_<name>: no space, a
// read-only file system, no permission, no such file or folder, not a folder, a folder, too many
// links, a loop of links, too many open files, the disk quota, an input/output error, a name too
// long), any other as the system gives it. The system's own text goes to the program's log at
// level 0 ("ErrorCode: %d  Description: %s"), so the log keeps what the box translates. Empty
// for 0.
CStrW SystemReasonText(int code);

// The reason of a failed replacement (support/FileReplacement.h) for the operator: the texts
// above for a file that is no regular file, a link or a held file, that another program holds the
// set's lock (kLocked), else SystemReasonText; empty when there is none.
CStrW ReplacementReasonText(const FileReplacementError& failure);

// The text of a log not written under its own name (platform/writefailure.h): the file, why,
// and the file its lines go to instead, or that they are lost.
CStrW LogRefusalText(const LogRefusal& refusal);

// The program's teller of refused logs (SetLogRefusalTeller): one warning box with
// LogRefusalText, shown when the application's event loop next runs (never inside the write
// that was refused, whatever thread made it); stderr without an application.
void TellRefusedLogInWindow(const LogRefusal& refusal);
