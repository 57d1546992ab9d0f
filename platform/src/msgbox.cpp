/*
 * Shows message boxes through a replaceable handler. MessageBox copies the installed handler under
 * the mutex, then calls it outside the lock with null text or title turned into empty strings.
 * With no handler it prints "[title] text" to stderr and returns the box's default button, as
 * DefaultMessageBoxAnswer picks it.
 */
#include "platform/msgbox.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex g_mutex;
MessageBoxHandler& handlerSlot()
{
    static MessageBoxHandler* h = new MessageBoxHandler;
    return *h;
}
}  // namespace

int DefaultMessageBoxAnswer(UINT type)
{
    // Only the default-button bits and the button-type bits are read, so icon flags change
    // nothing. Example: MB_OKCANCEL | MB_DEFBUTTON2 gives IDCANCEL, and any unlisted type such as
    // MB_OK gives IDOK.
    const bool second = (type & MB_DEFMASK) == MB_DEFBUTTON2;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return second ? IDCANCEL : IDOK;
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return second ? IDNO : IDYES;
    case MB_RETRYCANCEL:
        return second ? IDCANCEL : IDRETRY;
    default:
        return IDOK;
    }
}

int MessageBox(HWND owner, const char* text, const char* title, UINT type)
{
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The copy lets the handler run without holding the lock, so a handler that calls
        // SetMessageBoxHandler itself does not block on the mutex.
        handler = handlerSlot();
    }
    std::string t = text ? text : "";
    std::string c = title ? title : "";
    if (handler)
        return handler(owner, t, c, type);
    std::fprintf(stderr, "[%s] %s\n", c.c_str(), t.c_str());
    return DefaultMessageBoxAnswer(type);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    MessageBoxHandler old = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return old;
}
