// The words the operator is shown for a file the program does not read or write.
#pragma once

#include <string>

#include "platform/heldfiles.h"
#include "shell/StrW.h"

struct FileReplacementError;

// The one text for a file that is no regular file (a pipe, device, socket or folder), in every
// box that tells it (UI text ERR_NOT_REGULAR_FILE).
CStrW NotRegularFileText();

// Why a file the program holds for the user (platform/heldfiles.h) is not written: an open
// layer's file (holder: the layer), the open map document, the settings file.
CStrW HeldFileText(HeldKind kind, const std::string& holder);

// The reason of a failed replacement (support/FileReplacement.h) for the operator: the texts
// above for a file that is no regular file or a held file, that another program holds the set's
// lock (kLocked), else the system's text; empty when there is none.
CStrW ReplacementReasonText(const FileReplacementError& failure);
