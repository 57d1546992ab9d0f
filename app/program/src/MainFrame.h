// The main window: CMainFrame with the child view CChildView (which holds the map dialog and
// runs the work clock) and the dockable side pane CShortcutView "Menüü" with the tool panel.
#pragma once

#include <QDockWidget>
#include <QMainWindow>
#include <QTimer>

class CDialogMap;
class CToolbar;

// The client area: creates the map dialog and fills itself with it.
class CChildView : public QWidget {
public:
    explicit CChildView(QWidget* parent);
    ~CChildView() override;
    // Creates the map dialog and its map; false when the dialog cannot be made.
    bool Create();
    CDialogMap* GetMapDialog() const { return mapDialog; }
    // The work clock's tick: one more minute of work time, stored at once.
    void OnWorkClock();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CDialogMap* mapDialog = nullptr;
    QTimer workClock;
};

// The pane of the side tool panel; it cannot be closed.
class CShortcutView : public QDockWidget {
public:
    CShortcutView(const QString& title, QWidget* parent, int screenHeight);
    CToolbar* GetToolbar() const { return toolbar; }

private:
    CToolbar* toolbar = nullptr;
};

class CMainFrame : public QMainWindow {
public:
    CMainFrame();

    CChildView* GetChildView() const { return childView; }
    CShortcutView* GetPane() const { return pane; }
    CToolbar* GetToolbar() const { return pane ? pane->GetToolbar() : nullptr; }
    CDialogMap* GetMapDialog() const { return childView ? childView->GetMapDialog() : nullptr; }

    // A command of the frame: 133 opens the tool panel's customisation.
    void OnCommand(int id);
    // Lets the user choose the tool panel's buttons; the choice is stored at once.
    void OnViewCustomize();
    // The menu of the pane's title bar: the customisation "Muuda".
    QMenu* createPopupMenu() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    CChildView* childView = nullptr;
    CShortcutView* pane = nullptr;
};

// The screen height that decides the tool panel's coordinates button.
int ToolPanelScreenHeight(QWidget* window);
