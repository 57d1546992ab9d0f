// CSplashWnd: the picture shown while the program starts. It closes when both its 2000 ms timer
// has fired and the start-up has finished, whichever comes last.
#pragma once

#include <QTimer>
#include <QWidget>

class CSplashWnd : public QWidget {
public:
    CSplashWnd();
    // One of the two closing events; the window goes at the second.
    void CountDown();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int counter = 2;
    QTimer timer;
};
