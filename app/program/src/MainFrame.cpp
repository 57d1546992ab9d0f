/*
 * Builds the main window: a central child view that holds the map dialog and ticks a work counter
 * into the settings each minute, and a dock pane that frames the tool panel. The constructor makes
 * the view and its map first, then the pane, restores the stored layout and ties the toolbar to
 * the dialog's tool and language hooks. Closing finishes the GPS track, stores the map view, then
 * the layout and settings.
 */
#include "MainFrame.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>

#include "AppInfo.h"
#include "FrameLayout.h"
#include "ToolPanelCustomize.h"
#include "Toolbar.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/WorkCounters.h"
#include "workspace/gps/GpsSession.h"
#include "workspace/mapdialog/DialogMap.h"
#include "shell/QtText.h"

namespace {

// One minute in milliseconds; each tick adds 1 to the work time.
constexpr int kWorkClockMs = 60000;

// The pane's face: black behind the panel, the panel 1 pixel inside.
class PaneBody : public QWidget {
public:
    // The toolbar is created and shown here; it is a child of this body, so it is freed with it.
    PaneBody(QWidget* parent, int screenHeight)
        : QWidget(parent), panel(new CToolbar(this, screenHeight))
    {
        panel->Create();
        panel->show();
    }
    CToolbar* panel;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Skips empty sizes, which would give the panel a negative width and height.
        if (width() > 0 && height() > 0)
            panel->setGeometry(1, 1, width() - 2, height() - 2);
    }
};

}  // namespace

int ToolPanelScreenHeight(QWidget* window)
{
    // Falls back to the primary screen while the window has none, and to 0 when there is no screen
    // at all.
    QScreen* screen =
        window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

// ---- child view ----

CChildView::CChildView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ChildView"));
    workClock.setInterval(kWorkClockMs);
    QObject::connect(&workClock, &QTimer::timeout, this, [this] { OnWorkClock(); });
}

CChildView::~CChildView()
{
    workClock.stop();
    delete mapDialog;
    mapDialog = nullptr;
}

// Must run after the view has its size, because the dialog is laid over the view's current
// rectangle; the work clock starts only once the map exists.
bool CChildView::Create()
{
    mapDialog = new CDialogMap(this);
    mapDialog->setGeometry(0, 0, width(), height());
    mapDialog->CreateMap();
    mapDialog->show();
    workClock.start();
    return true;
}

void CChildView::OnWorkClock()
{
    CAppData& settings = TheAppData();
    // Both totals are written on every tick, trackDist too although only trackTime changes here,
    // and the store is flushed in the background.
    settings.trackTime = AddToWorkCounter(settings.trackTime, 1);
    CSettingsStore& store = AppSettingsStore();
    store.WriteInt("trackDist", settings.trackDist);
    store.WriteInt("trackTime", settings.trackTime);
    store.FlushInBackground();
}

void CChildView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (mapDialog && width() > 0 && height() > 0)
        mapDialog->setGeometry(0, 0, width(), height());
}

// ---- pane ----

CShortcutView::CShortcutView(const QString& title, QWidget* parent, int screenHeight)
    : QDockWidget(title, parent)
{
    // Qt's saveState and restoreState find dock widgets by object name, so changing this name
    // loses the stored layout.
    setObjectName(QStringLiteral("126"));
    // The pane may float and move, but never close.
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    auto* body = new PaneBody(this, screenHeight);
    toolbar = body->panel;
    setWidget(body);
    setMinimumWidth(120);
    // The focus the pane gets goes on to its panel.
    setFocusProxy(toolbar);
}

// ---- frame ----

CMainFrame::CMainFrame()
{
    setObjectName(QStringLiteral("MainFrame"));
    CAppData& settings = TheAppData();
    // The handle stays empty until the application attaches the frame after construction.
    SetMainWindowHandle(nullptr);

    childView = new CChildView(this);
    setCentralWidget(childView);
    QScreen* screen = QGuiApplication::primaryScreen();
    // The frame is sized to the screen before Create, so the map dialog starts at the window's
    // size.
    if (screen)
        resize(screen->availableGeometry().size());
    childView->Create();

    const QString title = GetUIText(settings, CStrW(u"WN_TOOLBAR"), CStrW(u"Menüü"));
    pane = new CShortcutView(title, this, ToolPanelScreenHeight(this));
    // RestoreFrameLayout adds the pane to the frame itself, so this call needs only the pane to
    // exist.
    RestoreFrameLayout(*this, *pane, AppSettingsStore());

    CToolbar* toolbar = pane->GetToolbar();
    toolbar->SetHiddenButtons(ReadHiddenToolButtons(AppSettingsStore()));
    toolbar->SetMainWindow(this);
    // Without a map dialog the toolbar stays unlinked.
    if (CDialogMap* dialog = childView->GetMapDialog()) {
        toolbar->SetMapDialog(dialog);
        // The buttons follow the dialog's tool state from now on, starting at once.
        dialog->SetToolButtonHook(
            [toolbar](int id, bool checked) { toolbar->SetCheck(id, checked); });
        // A new UI language chosen in the settings panel re-texts the buttons too.
        dialog->SetLanguageHook([toolbar] { toolbar->SetTexts(); });
    }
    // The application replaces this title with its own form after it shows the frame.
    setWindowTitle(QStringLiteral("%1 versioon %2")
                       .arg(QStringLiteral("Tarnavel-Druin"), ToQString(TheAppInfo().fileVersion)));
}

void CMainFrame::OnCommand(int id)
{
    if (id == ID_VIEW_CUSTOMIZE)
        OnViewCustomize();
}

void CMainFrame::OnViewCustomize()
{
    CToolbar* toolbar = GetToolbar();
    if (!toolbar)
        return;
    CToolPanelCustomizeDlg dialog(toolbar->HiddenButtons(), this);
    // A cancelled dialog changes neither the panel nor the store.
    if (dialog.DoModal() != IDOK)
        return;
    toolbar->SetHiddenButtons(dialog.Hidden());
    CSettingsStore& store = AppSettingsStore();
    WriteHiddenToolButtons(store, dialog.Hidden());
    store.Flush();
}

QMenu* CMainFrame::createPopupMenu()
{
    auto* menu = new QMenu(this);
    const QString caption = GetUIText(TheAppData(), CStrW(u"BT_CUSTOMIZE"), CStrW(u"Muuda"));
    QAction* customize = menu->addAction(caption);
    customize->setObjectName(QString::number(ID_VIEW_CUSTOMIZE));
    QObject::connect(customize, &QAction::triggered, this,
                     [this] { OnCommand(ID_VIEW_CUSTOMIZE); });
    return menu;
}

void CMainFrame::focusInEvent(QFocusEvent* event)
{
    QMainWindow::focusInEvent(event);
    // Focus given to the frame goes on to the map view, just as the pane passes its focus to the
    // panel.
    if (childView)
        childView->setFocus();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    CAppData& settings = TheAppData();
    // The track's segments that wait for its lock are written, or told, while the map is there;
    // the view is kept once the dialog has made its map (without one the stored view stays).
    if (CDialogMap* dialog = GetMapDialog()) {
        dialog->GetGps().FinishTrack();
        dialog->StoreView();
    }
    // Layout and settings are saved after the dialog has stored its view; RemoveAll empties the
    // settings only once they are saved.
    SaveFrameLayout(*this, AppSettingsStore());
    settings.SaveSettings(AppSettingsStore());
    settings.RemoveAll();
    event->accept();
}
