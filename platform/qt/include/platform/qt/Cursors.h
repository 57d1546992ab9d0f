// Cursors by id: the standard shapes and the ones a library registers for its own ids.
#pragma once

#include "platform/export.h"
#include "platform/wintypes.h"

class QCursor;

constexpr int IDC_ARROW = 32512;
constexpr int IDC_IBEAM = 32513;
constexpr int IDC_WAIT = 32514;
constexpr int IDC_CROSS = 32515;
constexpr int IDC_SIZEALL = 32646;
constexpr int IDC_HAND = 32649;
constexpr int CURSOR_NONE = 0;  // no cursor: hidden

// Registers (or replaces) the cursor of an id.
TV_EXPORT void RegisterCursor(int id, const QCursor& cursor);
TV_EXPORT bool IsCursorRegistered(int id);
// Shows the cursor of the id over the window; CURSOR_NONE hides it. FALSE for an unknown id
// or handle. Off the GUI thread the change is queued.
TV_EXPORT BOOL SetWindowCursor(HWND hwnd, int id);
// The id last set on the window, -1 when none.
TV_EXPORT int GetWindowCursor(HWND hwnd);

// The application's wait cursor over every window, nested; nothing off the GUI thread.
TV_EXPORT void BeginWaitCursor();
TV_EXPORT void EndWaitCursor();
