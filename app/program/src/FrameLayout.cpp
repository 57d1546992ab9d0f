#include "FrameLayout.h"

#include <QByteArray>
#include <QDockWidget>
#include <QMainWindow>

#include "shell/QtText.h"
#include "shell/Settings.h"

namespace {

constexpr const char* kLayoutKey = "FrameLayout";
// The version of the frame's state: a state saved with another one is not restored.
constexpr int kLayoutVersion = 1;
constexpr int kDefaultPaneWidth = 140;

// Brings the pane back where the user can reach it; true when something had to change. (A
// floating pane the toolkit itself keeps on the screen when it restores it.)
bool KeepPaneReachable(QMainWindow& frame, QDockWidget& pane)
{
    bool mended = false;
    const Qt::DockWidgetArea area = frame.dockWidgetArea(&pane);
    if (!pane.isFloating() && area != Qt::LeftDockWidgetArea && area != Qt::RightDockWidgetArea) {
        DefaultFrameLayout(frame, pane);
        mended = true;
    }
    if (pane.isHidden()) {
        pane.show();
        mended = true;
    }
    return mended;
}

}  // namespace

void DefaultFrameLayout(QMainWindow& frame, QDockWidget& pane)
{
    frame.addDockWidget(Qt::LeftDockWidgetArea, &pane);
    frame.resizeDocks({&pane}, {kDefaultPaneWidth}, Qt::Horizontal);
}

void SaveFrameLayout(const QMainWindow& frame, CSettingsStore& store)
{
    const QByteArray state = frame.saveState(kLayoutVersion).toBase64();
    store.WriteString(kLayoutKey, FromQString(QString::fromLatin1(state)));
}

FrameLayoutResult RestoreFrameLayout(QMainWindow& frame, QDockWidget& pane, CSettingsStore& store)
{
    DefaultFrameLayout(frame, pane);
    const QString text = ToQString(store.GetString(kLayoutKey, CStrW()));
    const QByteArray state = QByteArray::fromBase64(text.toLatin1());
    bool restored = !state.isEmpty() && frame.restoreState(state, kLayoutVersion);
    if (!restored) {
        // A refused state may have moved nothing, or something: the default again, for sure.
        pane.setFloating(false);
        DefaultFrameLayout(frame, pane);
    }
    const bool mended = KeepPaneReachable(frame, pane);
    if (!restored)
        return FrameLayoutResult::Default;
    return mended ? FrameLayoutResult::Mended : FrameLayoutResult::Restored;
}
