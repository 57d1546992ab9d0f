// The pictures of the map control's cursors: 32 x 32, black lines with a white edge so that
// they show on dark and light maps alike.
#include "Cursors.h"

#include <QBitmap>
#include <QCursor>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

#include "platform/qt/Cursors.h"

namespace {

// The same strokes are drawn twice on a transparent 32 x 32 pixmap, first with the 3-pixel white
// pen and then with the 1-pixel black one, so a one-pixel white edge rings each black line;
// antialiasing off keeps the pixels hard.
QPixmap Picture(const std::function<void(QPainter&)>& draw)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The white edge first, then the black lines over it.
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::SquareCap));
    p.setBrush(Qt::NoBrush);
    draw(p);
    p.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap));
    draw(p);
    return pm;
}

// The arms stop 3 pixels short of the centre, so the point itself stays clear; arm 10 at (15, 15)
// draws x 5 to 12 and 18 to 25.
void ThinCross(QPainter& p, int x, int y, int arm)
{
    p.drawLine(x - arm, y, x - 3, y);
    p.drawLine(x + 3, y, x + arm, y);
    p.drawLine(x, y - arm, x, y - 3);
    p.drawLine(x, y + 3, x, y + arm);
}

// A circle of radius 8 with a diagonal handle; the horizontal bar makes a minus, and the vertical
// bar turns it into a plus.
void Magnifier(QPainter& p, bool plus)
{
    p.drawEllipse(QPoint(15, 14), 8, 8);
    p.drawLine(21, 20, 28, 27);
    p.drawLine(11, 14, 19, 14);
    if (plus)
        p.drawLine(15, 10, 15, 18);
}

// hotX and hotY give the pixel of the picture that sits at the pointer's position.
void Register(int id, int hotX, int hotY, const std::function<void(QPainter&)>& draw)
{
    RegisterCursor(id, QCursor(Picture(draw), hotX, hotY));
}

}  // namespace

void RegisterMapCursors()
{
    // CURSOR_ARROW is registered after all the others here, so once it is found the later calls
    // return at once.
    if (IsCursorRegistered(CURSOR_ARROW))
        return;
    Register(CURSOR_PAN_HAND, 15, 15, [](QPainter& p) {
        // palm and four spread fingers
        p.drawRoundedRect(QRect(9, 14, 13, 11), 3, 3);
        // Fingers stand at x 10, 14, 18 and 22; the outer two start at y 8 rather than 6, so they
        // are shorter.
        for (int i = 0; i < 4; ++i)
            p.drawLine(10 + i * 4, 14, 10 + i * 4, 6 + (i == 0 || i == 3 ? 2 : 0));
        p.drawLine(9, 19, 5, 15);
    });
    Register(CURSOR_ZOOM_IN, 15, 14, [](QPainter& p) { Magnifier(p, true); });
    Register(CURSOR_ZOOM_OUT, 15, 14, [](QPainter& p) { Magnifier(p, false); });
    Register(CURSOR_CROSS, 15, 15, [](QPainter& p) { ThinCross(p, 15, 15, 10); });
    // The hot spot is the centre of the cross at (11, 15); the letters sit in the top right
    // corner.
    Register(CURSOR_CROSS_XY, 11, 15, [](QPainter& p) {
        ThinCross(p, 11, 15, 9);
        p.drawLine(20, 3, 24, 9);  // X
        p.drawLine(24, 3, 20, 9);
        p.drawLine(26, 3, 28, 6);  // Y
        p.drawLine(30, 3, 28, 6);
        p.drawLine(28, 6, 28, 9);
    });
    Register(CURSOR_MEASURE, 9, 15, [](QPainter& p) {
        ThinCross(p, 9, 15, 8);
        p.drawRect(QRect(14, 22, 16, 6));  // ruler with ticks
        // Ticks stand at x 17, 20, 23, 26 and 29 along the ruler's top edge.
        for (int x = 17; x < 30; x += 3)
            p.drawLine(x, 22, x, 24);
    });
    // The hot spot is the arrow's tip, the path's first point.
    Register(CURSOR_ARROW, 15, 13, [](QPainter& p) {
        QPainterPath arrow;
        arrow.moveTo(15, 13);
        arrow.lineTo(15, 29);
        arrow.lineTo(19, 25);
        arrow.lineTo(22, 31);
        arrow.lineTo(24, 30);
        arrow.lineTo(21, 24);
        arrow.lineTo(26, 24);
        arrow.closeSubpath();
        p.drawPath(arrow);
    });
    Register(CURSOR_LONG_CROSS, 16, 16, [](QPainter& p) {
        p.drawLine(0, 16, 31, 16);
        p.drawLine(16, 0, 16, 31);
    });
    Register(CURSOR_CROSS_PLUS, 15, 15, [](QPainter& p) {
        ThinCross(p, 15, 15, 10);
        p.drawLine(21, 25, 27, 25);
        p.drawLine(24, 22, 24, 28);
    });
    Register(CURSOR_CROSS_MINUS, 15, 15, [](QPainter& p) {
        ThinCross(p, 15, 15, 10);
        p.drawLine(21, 25, 27, 25);
    });
}
