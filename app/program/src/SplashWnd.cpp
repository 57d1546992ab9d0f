#include "SplashWnd.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "AppInfo.h"

namespace {
constexpr int kSplashTimerMs = 2000;
}

CSplashWnd::CSplashWnd() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("128"));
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
    if (--counter <= 0) {
        timer.stop();
        close();
    }
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(10, 30, 20));
    sky.setColorAt(1, QColor(0, 0, 0));
    p.fillRect(rect(), sky);
    // A row of spruces along the bottom.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 90, 45));
    for (int x = -10; x < width(); x += 34) {
        const int h = 60 + (x * 37 % 50);
        QPolygon tree;
        tree << QPoint(x, height()) << QPoint(x + 17, height() - h) << QPoint(x + 34, height());
        p.drawPolygon(tree);
    }
    p.setPen(QColor(0, 109, 204));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(Qt::white);
    QFont title = font();
    title.setPointSize(26);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(0, 70, width(), 50), Qt::AlignCenter, QStringLiteral("Tarnavel-Druin"));
    QFont small = font();
    small.setPointSize(11);
    p.setFont(small);
    p.drawText(QRect(0, 125, width(), 30), Qt::AlignCenter,
               QStringLiteral("versioon %1").arg(QString::fromStdU16String(std::u16string(TheAppInfo().fileVersion.View()))));
}
