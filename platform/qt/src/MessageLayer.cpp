// The message layer over the Qt event loop: the dispatcher of posted messages and the key pump.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <QTimerEvent>

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/qt/MessageLayer.h"

namespace {

// A long drawing asks for the keys far more often than a person types: look only once the GUI
// thread has been busy this long, and then at most this often.
constexpr uint64_t kPumpIntervalMs = 20;

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kReleaseEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

bool IsEscape(const QEvent* e)
{
    return static_cast<const QKeyEvent*>(e)->key() == Qt::Key_Escape;
}

// Posted messages run in the order they were posted, on the GUI thread, one wake-up event
// for a batch. While the key pump runs (inside a long drawing) they wait, together with the
// input events and timers the pump keeps back, until the event loop is back at its own level.
class QtMessageLayer final : public QObject, public MessageDispatcher {
public:
    QtMessageLayer()
    {
        // The event loop's own waits and wake-ups mark the start of the GUI thread's work.
        if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(qApp->thread())) {
            connect(d, &QAbstractEventDispatcher::awake, this,
                    [this] { busySince_ = MonotonicMilliseconds(); });
            connect(d, &QAbstractEventDispatcher::aboutToBlock, this,
                    [this] { busySince_ = MonotonicMilliseconds(); });
        }
    }

    void Post(HWND, std::function<void()> task) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        if (!wakePosted_) {
            wakePosted_ = true;
            QCoreApplication::postEvent(this, new QEvent(kWakeEvent));
        }
    }

    void Pump()
    {
        if (!IsGuiThread() || pumpDepth_ > 0)
            return;
        const uint64_t now = MonotonicMilliseconds();
        if (now - busySince_ < kPumpIntervalMs)
            return;  // a short piece of work: the keys can wait for the loop
        if (lastPump_ != 0 && now - lastPump_ < kPumpIntervalMs)
            return;
        ++pumpDepth_;
        qApp->installEventFilter(this);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        qApp->removeEventFilter(this);
        --pumpDepth_;
        lastPump_ = MonotonicMilliseconds();
        if ((!held_.empty() || wakeDeferred_) && !releasePosted_) {
            releasePosted_ = true;
            QCoreApplication::postEvent(this, new QEvent(kReleaseEvent));
        }
    }

    ~QtMessageLayer() override
    {
        for (Held& h : held_)
            delete h.event;
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == kWakeEvent) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                wakePosted_ = false;
            }
            if (pumpDepth_ > 0)
                wakeDeferred_ = true;
            else
                Drain();
            return true;
        }
        if (e->type() == kReleaseEvent) {
            if (pumpDepth_ > 0) {
                // Still inside a drawing: look again on the next pass of the loop.
                QCoreApplication::postEvent(this, new QEvent(kReleaseEvent));
                return true;
            }
            releasePosted_ = false;
            Release();
            return true;
        }
        return QObject::event(e);
    }

    bool eventFilter(QObject* receiver, QEvent* e) override
    {
        if (pumpDepth_ == 0)
            return false;
        switch (e->type()) {
        case QEvent::ShortcutOverride:
            if (IsEscape(e))
                return false;
            // Claimed by the focus widget, so that no shortcut runs inside the drawing; the
            // key itself comes later.
            e->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (IsEscape(e))
                return false;
            return Hold(receiver, e);
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
        case QEvent::HoverMove:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
        case QEvent::Timer:
        case QEvent::Close:
            return Hold(receiver, e);
        default:
            return false;
        }
    }

private:
    struct Held {
        QPointer<QObject> receiver;
        QEvent* event;
    };

    bool Hold(QObject* receiver, QEvent* e)
    {
        // A timer that fires again while held, or a pointer that moves on, counts once.
        if (e->type() == QEvent::Timer) {
            const int id = static_cast<QTimerEvent*>(e)->timerId();
            for (const Held& h : held_)
                if (h.receiver == receiver && h.event->type() == QEvent::Timer &&
                    static_cast<QTimerEvent*>(h.event)->timerId() == id)
                    return true;
        }
        if (e->type() == QEvent::MouseMove && !held_.empty() && held_.back().receiver == receiver &&
            held_.back().event->type() == QEvent::MouseMove) {
            delete held_.back().event;
            held_.back().event = e->clone();
            return true;
        }
        held_.push_back({receiver, e->clone()});
        return true;
    }

    void Release()
    {
        std::vector<Held> held;
        held.swap(held_);
        for (Held& h : held) {
            if (h.receiver)
                QCoreApplication::postEvent(h.receiver, h.event);
            else
                delete h.event;
        }
        if (wakeDeferred_) {
            wakeDeferred_ = false;
            Drain();
        }
    }

    void Drain()
    {
        for (;;) {
            if (pumpDepth_ > 0) {
                wakeDeferred_ = true;
                return;
            }
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (tasks_.empty())
                    return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    bool wakePosted_ = false;
    // GUI thread only:
    int pumpDepth_ = 0;
    uint64_t lastPump_ = 0;
    uint64_t busySince_ = 0;
    bool wakeDeferred_ = false;
    bool releasePosted_ = false;
    std::vector<Held> held_;
};

QtMessageLayer* g_layer = nullptr;

}  // namespace

bool IsGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void InstallQtMessageLayer()
{
    if (g_layer || !IsGuiThread())
        return;
    g_layer = new QtMessageLayer;
    SetMessageDispatcher(g_layer);
    SetKeyPumpHook([] {
        if (g_layer)
            g_layer->Pump();
    });
}

void RemoveQtMessageLayer()
{
    if (!g_layer)
        return;
    SetKeyPumpHook({});
    SetMessageDispatcher(nullptr);
    delete g_layer;
    g_layer = nullptr;
}

void InstallQtPlatform()
{
    InstallQtMessageLayer();
    InstallQtMessageBoxes();
}
