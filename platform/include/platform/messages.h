// The message layer: window handles with a window procedure, SendMessage with a reply and
// PostMessage through an installable dispatcher. A GUI installs a dispatcher that delivers on
// its event loop; without one, posted messages wait in a process queue until
// ProcessPostedMessages() runs them (headless programs and tests).
#pragma once

#include <functional>

#include "platform/export.h"
#include "platform/wintypes.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// Creates a handle whose messages go to proc; userData is handed back by GetWindowUserData.
// The creating thread becomes the window's thread.
TV_EXPORT HWND CreatePlatformWindow(WNDPROC proc, void* userData);
// Forgets the handle: later messages to it are dropped (Send answers 0, Post answers FALSE).
TV_EXPORT void DestroyPlatformWindow(HWND hwnd);
TV_EXPORT BOOL IsWindow(HWND hwnd);
TV_EXPORT void* GetWindowUserData(HWND hwnd);
TV_EXPORT void SetWindowUserData(HWND hwnd, void* userData);
// TRUE when the calling thread is the thread that created the window (FALSE for unknown handles).
TV_EXPORT BOOL IsWindowThread(HWND hwnd);

// Calls the window procedure and returns its reply. From another thread than the window's,
// the call runs on the window's thread through the dispatcher and the caller waits for it.
TV_EXPORT LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues the message for the window's thread; FALSE when the handle is unknown.
TV_EXPORT BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Delivers work on the thread that owns a window. A GUI installs one over its event loop.
class MessageDispatcher {
public:
    virtual ~MessageDispatcher() = default;
    // Runs task later on the thread of hwnd (the GUI thread).
    virtual void Post(HWND hwnd, std::function<void()> task) = 0;
};
// Installs dispatcher (null restores the process queue); answers the previous one.
TV_EXPORT MessageDispatcher* SetMessageDispatcher(MessageDispatcher* dispatcher);
// Runs the messages waiting in the process queue (only used without an installed dispatcher);
// answers how many ran.
TV_EXPORT int ProcessPostedMessages();
// Number of messages waiting in the process queue.
TV_EXPORT int PendingPostedMessages();

// Pending keyboard input: long drawings call PumpKeyMessages() now and then so that an Esc can
// reach the window and cancel them. The GUI installs the hook; without one nothing happens.
TV_EXPORT void SetKeyPumpHook(std::function<void()> hook);
TV_EXPORT void PumpKeyMessages();
