#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/qt/ControlTable.h"
#include "shell/gui/ThemedControls.h"

namespace {

// The tick, drawn twice with a 3-pixel grey and a 2-pixel black pen.
void DrawTickStroke(QPainter& p, const QPoint (&tick)[3])
{
    p.setPen(QPen(ColorOf(0x8C8C8C), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPolyline(tick, 3);
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPolyline(tick, 3);
}

// The tick in the box's fill rectangle: in the fill moved in by 4 more pixels, from the left of
// the middle down to the bottom, its corner 3 pixels left of the middle, and up to the top
// right. In boxes too small for that corner to lie right of the start (check boxes of small
// dialog fonts) the short stroke would stand upright or run backwards over the outline; there
// the tick spans the fill moved in by 2 pixels, its corner a third of the way along, and a box
// with no room for that gets a solid mark.
void DrawTick(QPainter& p, const QRect& inner)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect t = inner.adjusted(4, 4, -4, -4);
    const int corner = (t.left() + t.right()) / 2 - 3;
    if (corner > t.left() + 1) {
        DrawTickStroke(p, {{t.left() + 1, (t.top() + t.bottom()) / 2},
                           {corner, t.bottom()},
                           {t.right(), t.top() + 1}});
        return;
    }
    const QRect s = inner.adjusted(2, 2, -2, -2);
    if (s.width() < 4) {
        p.fillRect(inner.adjusted(1, 1, -1, -1), Qt::black);
        return;
    }
    DrawTickStroke(p, {{s.left(), (s.top() + s.bottom()) / 2},
                       {s.left() + s.width() / 3, s.bottom()},
                       {s.right(), s.top()}});
}

}  // namespace

CColorCheck::CColorCheck(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void CColorCheck::SetCheck(bool on)
{
    checked = on ? 1 : 0;
    update();
}

void CColorCheck::Toggle()
{
    checked = checked ? 0 : 1;
    update();
    PostControlNotice(this, WM_COLORCHECK_CLICKED, checked);
    emit clicked(checked != 0);
}

// A press toggles at once (a double click acts as another press).
void CColorCheck::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    Toggle();
}

void CColorCheck::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void CColorCheck::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space)
        event->accept();
    else
        QAbstractButton::keyPressEvent(event);
}

void CColorCheck::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        Toggle();
    else
        QAbstractButton::keyReleaseEvent(event);
}

QRect CColorCheck::BoxRect() const
{
    const int side = std::max(0, std::min(width(), height()) - 5);
    const int top = (height() - side) / 2;
    const int left = (ControlStyle(this) & BS_LEFTTEXT) ? width() - side : 0;
    return QRect(left, top, side, side);
}

void CColorCheck::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool enabled = isEnabled();
    const QColor text = ColorOf(enabled ? textColor : disabledTextColor);
    const QColor fillColor = ColorOf(enabled ? hotBack : disabledBackColor);
    const QRect box = BoxRect();
    const bool leftText = ControlStyle(this) & BS_LEFTTEXT;

    // The caption, opaque on the background, beside the box.
    const QFontMetrics fm(font());
    const int gap = fm.horizontalAdvance(QLatin1Char('S')) - 5;
    QRect textRect =
        leftText ? QRect(0, 0, box.left() - gap, height())
                 : QRect(box.right() + 1 + gap, 0, width() - box.right() - 1 - gap, height());
    p.fillRect(rect(), ColorOf(backColor));
    p.setPen(text);
    p.setFont(font());
    p.drawText(textRect,
               (leftText ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
               this->text());

    // Focus frame, then the box with its black outline.
    p.setPen(QPen(hasFocus() ? ColorOf(frameColor) : ColorOf(backColor), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(box).adjusted(1, 1, -1, -1));
    const QRect inner = box.adjusted(2, 2, -2, -2);
    p.fillRect(inner, fillColor);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(inner.adjusted(0, 0, -1, -1));
    if (checked)
        DrawTick(p, inner);
}

CColorGroup::CColorGroup(QWidget* parent) : QGroupBox(parent) { }

void CColorGroup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    const QFontMetrics fm(font());
    const QString caption = title().isEmpty() ? QString() : QStringLiteral(" %1 ").arg(title());
    const int captionW = fm.horizontalAdvance(caption);
    const int lineY = fm.height() / 2;
    const QRect frame = rect().adjusted(0, lineY, -1, -1);

    // Two lines: black with a highlight inside when flat, else both in the hot background.
    const bool flat = ControlStyle(this) & BS_FLAT;
    const QColor outer = flat ? QColor(Qt::black) : ColorOf(hotBack);
    const QColor inner = flat ? palette().color(QPalette::Highlight) : ColorOf(hotBack);
    p.setPen(outer);
    p.drawRect(frame.adjusted(0, 0, -1, -1));
    p.setPen(inner);
    p.drawRect(frame.adjusted(1, 1, 0, 0));
    if (caption.isEmpty())
        return;
    // The caption starts 10 pixels from the left edge, ends 10 from the right, or is centred.
    const uint32_t align = ControlStyle(this) & BS_CENTER;
    int x = 10;
    if (align == BS_RIGHT || (alignment() & Qt::AlignRight))
        x = width() - 10 - captionW;
    else if (align == BS_CENTER || (alignment() & Qt::AlignHCenter))
        x = (width() - captionW) / 2;
    const QRect capRect(x, 0, captionW, fm.height());
    // The caption interrupts the frame's top lines.
    p.fillRect(QRect(x, lineY, captionW, 2), ColorOf(backColor));
    p.setPen(ColorOf(isEnabled() ? textColor : disabledTextColor));
    p.drawText(capRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
}
