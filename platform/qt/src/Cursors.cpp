// Cursors by id and the application's wait cursor.
#include <QApplication>
#include <QCursor>
#include <QHash>
#include <QWidget>

#include <mutex>

#include "platform/qt/Cursors.h"
#include "platform/qt/MessageLayer.h"
#include "platform/qt/Window.h"

namespace {

// Maps ids to the cursors RegisterCursor stored, and each handle to the id last set on it; one
// mutex guards both, since SetWindowCursor may run off the GUI thread.
struct CursorTable {
    std::mutex mutex;
    QHash<int, QCursor> cursors;
    QHash<HWND, int> current;
};

CursorTable& Table()
{
    // Allocated once and never deleted, so calls made during static destruction still find it.
    static CursorTable* t = new CursorTable;  // lives for the whole process
    return *t;
}

bool StandardShape(int id, Qt::CursorShape& shape)
{
    switch (id) {
    case IDC_ARROW:
        shape = Qt::ArrowCursor;
        return true;
    case IDC_IBEAM:
        shape = Qt::IBeamCursor;
        return true;
    case IDC_WAIT:
        shape = Qt::WaitCursor;
        return true;
    case IDC_CROSS:
        shape = Qt::CrossCursor;
        return true;
    case IDC_SIZEALL:
        shape = Qt::SizeAllCursor;
        return true;
    case IDC_HAND:
        shape = Qt::PointingHandCursor;
        return true;
    case CURSOR_NONE:
        shape = Qt::BlankCursor;
        return true;
    default:
        return false;
    }
}

}  // namespace

void RegisterCursor(int id, const QCursor& cursor)
{
    CursorTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.cursors.insert(id, cursor);
}

bool IsCursorRegistered(int id)
{
    CursorTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.cursors.contains(id);
}

BOOL SetWindowCursor(HWND hwnd, int id)
{
    QWidget* w = WidgetFromHwnd(hwnd);
    if (!w)
        return FALSE;
    QCursor cursor;
    Qt::CursorShape shape;
    {
        CursorTable& t = Table();
        std::lock_guard<std::mutex> lock(t.mutex);
        // A registered cursor wins over the standard shape for the same id. An id that is neither
        // registered nor standard answers FALSE and leaves the recorded id unchanged.
        auto it = t.cursors.constFind(id);
        if (it != t.cursors.constEnd())
            cursor = *it;
        else if (StandardShape(id, shape))
            cursor = QCursor(shape);
        else
            return FALSE;
        t.current.insert(hwnd, id);
    }
    // Off the GUI thread the change is queued to the widget, so GetWindowCursor may already answer
    // the new id before the cursor shows.
    if (IsGuiThread())
        w->setCursor(cursor);
    else
        QMetaObject::invokeMethod(
            w, [w, cursor] { w->setCursor(cursor); }, Qt::QueuedConnection);
    return TRUE;
}

int GetWindowCursor(HWND hwnd)
{
    CursorTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Answers -1 for a handle that was never given a cursor.
    return t.current.value(hwnd, -1);
}

void BeginWaitCursor()
{
    // Override cursors stack in QApplication, so every BeginWaitCursor needs its own
    // EndWaitCursor; both do nothing off the GUI thread or without a QApplication.
    if (IsGuiThread() && qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void EndWaitCursor()
{
    // The override is only restored when one exists, so an extra EndWaitCursor does nothing.
    if (IsGuiThread() && qobject_cast<QApplication*>(QCoreApplication::instance()) &&
        QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}
