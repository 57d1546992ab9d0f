/*
 * Shows a centred, frameless picture that deletes itself on closing. It closes once both its
 * single-shot timer and the start-up have called CountDown.
 */
#include "SplashWnd.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "shell/ImageList.h"

namespace {
constexpr int kSplashTimerMs = 2000;
}

CSplashWnd::CSplashWnd() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("128"));
    // Deletion on close turns the application's guarded pointer null, so the later delete there
    // does nothing.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(500, 300);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    timer.setSingleShot(true);
    timer.setInterval(kSplashTimerMs);
    QObject::connect(&timer, &QTimer::timeout, this, [this] { CountDown(); });
    timer.start();
}

void CSplashWnd::CountDown()
{
    // counter starts at 2: the first call leaves 1, and the second reaches 0 and closes the
    // window.
    if (--counter <= 0) {
        timer.stop();
        close();
    }
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    // The splash picture stretched smoothly over the whole window.
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage picture = LoadProgramBitmap(IDB_SPLASH);
    if (!picture.isNull())
        p.drawImage(rect(), picture);
    else
        p.fillRect(rect(), Qt::black);
}
