// Message boxes through an installable handler. The default handler never blocks: it writes
// the box to stderr and answers the default button. GUI programs install a real dialog, tests a
// recording handler.
#pragma once

#include <functional>
#include <string>

#include "platform/export.h"
#include "platform/wintypes.h"

using MessageBoxHandler =
    std::function<int(HWND owner, const std::string& text, const std::string& title, UINT type)>;

TV_EXPORT int MessageBox(HWND owner, const char* text, const char* title, UINT type);
// Installs handler (an empty one restores the default); answers the previous handler.
TV_EXPORT MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
// The answer of the default button of a box of this type.
TV_EXPORT int DefaultMessageBoxAnswer(UINT type);
