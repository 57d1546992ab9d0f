// Shared helpers of the Qt layer's tests: a window procedure that records its messages, and
// running the event loop until something has happened.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <mutex>
#include <vector>

#include "testing/QtWait.h"
#include "platform/messages.h"
#include "platform/wintypes.h"

struct Msg {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool onGuiThread;
};

// userData of a recording window: what it got, and how it answers.
struct Recorder {
    std::mutex mutex;
    std::vector<Msg> messages;
    std::function<LRESULT(UINT, WPARAM, LPARAM)> reply;

    std::vector<Msg> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Msg> m;
        m.swap(messages);
        return m;
    }
    std::vector<Msg> Of(UINT msg)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Msg> m;
        for (const Msg& x : messages)
            if (x.msg == msg)
                m.push_back(x);
        return m;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return messages.size();
    }
};

inline LRESULT RecordProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* r = static_cast<Recorder*>(GetWindowUserData(hwnd));
    if (!r)
        return 0;
    std::function<LRESULT(UINT, WPARAM, LPARAM)> reply;
    {
        std::lock_guard<std::mutex> lock(r->mutex);
        r->messages.push_back({msg, wParam, lParam,
                               QThread::currentThread() == QCoreApplication::instance()->thread()});
        reply = r->reply;
    }
    return reply ? reply(msg, wParam, lParam) : 0;
}
