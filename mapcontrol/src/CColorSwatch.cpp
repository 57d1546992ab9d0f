/*
 * Paints the held colour as a framed box. A left-button release inside it offers the colour
 * chooser, stores and repaints any chosen colour, then runs onClick either way.
 */
#include "CColorSwatch.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/qt/Dialogs.h"

CColorSwatch::CColorSwatch(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void CColorSwatch::SetColor(COLORREF c)
{
    colour = c;
    update();
}

void CColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    p.setPen(QColor(GetRValue(textColour), GetGValue(textColour), GetBValue(textColour)));
    // Shrinking by one keeps the frame's right and bottom edges inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CColorSwatch::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        COLORREF chosen = colour;
        if (ChooseColor(this, colour, &chosen))
            SetColor(chosen);
        if (onClick)
            onClick();
    }
    QWidget::mouseReleaseEvent(event);
}
