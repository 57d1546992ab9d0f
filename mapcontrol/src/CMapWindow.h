// CMapWindow: the map control's window, a message widget whose messages go to the control
// before the default processing. Everything it shows goes through its one window-sized image.
#pragma once

#include "platform/qt/Window.h"

class CMapControl;

class CMapWindow final : public MessageWidget {
public:
    explicit CMapWindow(QWidget* parent);

    // Creates the window as a visible child of the owner, named "SorvikCtrl", with the control
    // identifier and an empty rectangle; WM_CREATE reaches the control before it returns. True
    // when the window handle exists.
    bool Create(HWND ownerWnd, UINT ctrlId);
    // Windows can be made only on the thread of a running QApplication.
    static bool CanCreate();

    CMapControl* control = nullptr;  // back pointer, set by the control's Init
    HWND ownerWnd = nullptr;
    UINT ctrlId = 0;

private:
    static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};
