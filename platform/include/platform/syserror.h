// The calling thread's last system error, as errno-style codes.
#pragma once

#include <string>

#include "platform/export.h"

TV_EXPORT int GetLastSystemError();
TV_EXPORT void SetLastSystemError(int code);
// The system's text for a code, ending in a line end as system message texts do.
TV_EXPORT std::string SystemErrorText(int code);
