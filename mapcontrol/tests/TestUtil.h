// Shared helpers of the map control's tests: a recording owner window, a recording box
// handler, and running the event loop until something has happened.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "testing/QtWait.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/qt/Window.h"
#include "platform/wintypes.h"
#include "testing/ModuleLibrary.h"

struct Msg {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// The owner window of a control: a real widget whose messages are recorded and answered.
class OwnerWindow {
public:
    OwnerWindow(int width = 640, int height = 480)
    {
        widget.resize(width, height);
        hwnd = AttachWindow(&widget, &OwnerWindow::Proc, this);
        widget.show();
    }

    std::vector<Msg> Of(UINT msg)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Msg> out;
        for (const Msg& m : messages)
            if (m.msg == msg)
                out.push_back(m);
        return out;
    }
    size_t Count(UINT msg) { return Of(msg).size(); }
    std::vector<Msg> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Msg> out;
        out.swap(messages);
        return out;
    }
    std::vector<UINT> Kinds()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<UINT> out;
        for (const Msg& m : messages)
            out.push_back(m.msg);
        return out;
    }

    QWidget widget;
    HWND hwnd = nullptr;
    std::mutex mutex;
    std::vector<Msg> messages;
    // The owner's answer to a message (default 0).
    std::function<LRESULT(UINT, WPARAM, LPARAM)> reply;

private:
    static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        auto* self = static_cast<OwnerWindow*>(GetWindowUserData(hwnd));
        std::function<LRESULT(UINT, WPARAM, LPARAM)> reply;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->messages.push_back({msg, wParam, lParam});
            reply = self->reply;
        }
        return reply ? reply(msg, wParam, lParam) : 0;
    }
};

// Records every message box instead of showing it.
class BoxRecorder {
public:
    struct Box {
        std::string text, title;
        HWND owner;
    };
    BoxRecorder()
    {
        old_ = SetMessageBoxHandler(
            [this](HWND owner, const std::string& text, const std::string& title, UINT type) {
                std::lock_guard<std::mutex> lock(mutex_);
                boxes.push_back({text, title, owner});
                return DefaultMessageBoxAnswer(type);
            });
    }
    ~BoxRecorder() { SetMessageBoxHandler(old_); }
    std::vector<Box> Take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Box> out;
        out.swap(boxes);
        return out;
    }
    std::vector<Box> boxes;

private:
    std::mutex mutex_;
    MessageBoxHandler old_;
};
