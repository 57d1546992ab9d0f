// Plain text on the system clipboard (the map control's copy and paste of features).
#pragma once

#include <string>

#include "platform/export.h"

// Puts UTF-8 text on the clipboard; false when there is no clipboard (no GUI application, or
// off the GUI thread).
TV_EXPORT bool SetClipboardText(const std::string& text);
// The clipboard's text as UTF-8; false when it holds no text or there is no clipboard.
TV_EXPORT bool GetClipboardText(std::string* text);
