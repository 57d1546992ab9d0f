// The words the operator is shown for a file the program does not read or write.
#pragma once

#include "shell/StrW.h"

struct FileReplacementError;

// The one text for a file that is no regular file (a pipe, device, socket or folder), in every
// box that tells it (UI text ERR_NOT_REGULAR_FILE).
CStrW NotRegularFileText();

// The reason of a failed replacement (support/FileReplacement.h) for the operator: the text
// above for a file that is no regular file, else the system's text; empty when there is none.
CStrW ReplacementReasonText(const FileReplacementError& failure);
