/*
 * Gives the map control a window: Create attaches the static WindowProc with this object as user
 * data and sends WM_CREATE. WindowProc then forwards every message to the control's OnMapMessage
 * and returns 0 when the control does not handle it.
 */
#include "CMapWindow.h"

#include <QApplication>

#include "CMapControl.h"
#include "platform/qt/MessageLayer.h"

CMapWindow::CMapWindow(QWidget* parent) : MessageWidget(parent) { }

bool CMapWindow::CanCreate()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && IsGuiThread();
}

bool CMapWindow::Create(HWND owner, UINT id)
{
    ownerWnd = owner;
    ctrlId = id;
    setObjectName(QStringLiteral("SorvikCtrl"));
    setWindowTitle(QStringLiteral("SorvikCtrl"));
    setProperty("ctrlId", id);
    setGeometry(0, 0, 0, 0);
    HWND handle = Attach(&CMapWindow::WindowProc, this);
    if (!handle)
        return false;
    // Sent before the widget is shown, so the control's set-up for WM_CREATE runs first.
    SendMessage(handle, WM_CREATE, 0, 0);
    show();
    return IsWindow(handle) != 0;
}

LRESULT CMapWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = static_cast<CMapWindow*>(GetWindowUserData(hwnd));
    if (self && self->control && self->control->OnMapMessage(message, wParam, lParam))
        return 1;
    // The default processing: the class cursor (the arrow) for WM_SETCURSOR, nothing else.
    return 0;
}
