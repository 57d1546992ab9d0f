#include "TerminationRequest.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QWidget>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

// The handler only writes a byte; the notifier reads it on the GUI thread.
int requestPipe[2] = {-1, -1};
// The end the handler writes to; -1 once the request object is gone.
std::atomic<int> requestWriteEnd{-1};

void OnTerminationSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    const int fd = requestWriteEnd.load();
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

void SetHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// Closes the open boxes and dialogs, the topmost first, as their close buttons would; one that
// refuses to close stays.
void CloseModalWindows()
{
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (!modal->close())
            break;
    }
}

}  // namespace

TerminationRequest::TerminationRequest(std::function<void()> end) : endProgram(std::move(end))
{
    if (::pipe2(requestPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(requestPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte;
        while (::read(requestPipe[0], &byte, 1) > 0) { }
        OnRequest();
    });
    requestWriteEnd.store(requestPipe[1]);
    SetHandler(OnTerminationSignal);
}

TerminationRequest::~TerminationRequest()
{
    if (requestPipe[0] < 0)
        return;
    // The handlers stay until the process ends, writing nowhere: a request after the loop (the
    // application being torn down, the layers closing and the settings stored) lets the program
    // end itself, where the default action would end it by the signal half-way.
    // The pipe stays open to the exit too: a handler that took its end just before this still
    // writes into it, never into a file the teardown opens under the same number.
    requestWriteEnd.store(-1);
}

void TerminationRequest::OnRequest()
{
    if (!requested) {
        requested = true;
        // From now on every box or dialog closes as it shows: nothing waits for an answer.
        qApp->installEventFilter(this);
    }
    CloseModalWindows();
    // During the start the program ends once the start is done (Exec): the window may be half
    // made, and the start's own steps are still on the stack.
    if (looping && !ended) {
        ended = true;
        endProgram();
    }
}

int TerminationRequest::Exec()
{
    if (requested) {
        ended = true;
        endProgram();
        return 0;
    }
    looping = true;
    const int result = QApplication::exec();
    looping = false;
    return result;
}

bool TerminationRequest::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Closed from the box's own loop, once it runs.
        if (widget->isWindow() && widget->isModal())
            QMetaObject::invokeMethod(
                widget, [widget] { widget->close(); }, Qt::QueuedConnection);
    }
    return false;
}
