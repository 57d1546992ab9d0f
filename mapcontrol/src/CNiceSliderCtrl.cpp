/*
 * Handles left-button presses itself instead of passing them to QSlider. A press starts a drag and
 * jumps the value to the clicked point, moves keep following, and the release ends the drag. Each
 * real change reports TB_THUMBTRACK through the owner's callback, and the release adds one
 * TB_THUMBPOSITION only if the drag changed something. Other buttons, and moves or releases
 * outside a drag, go to QSlider.
 */
#include "CNiceSliderCtrl.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cmath>

CNiceSliderCtrl::CNiceSliderCtrl(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent)
{
    setProperty("className", "CNiceSliderCtrl");
}

bool CNiceSliderCtrl::SetPosFromPoint(const QPoint& point)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect channel =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const bool vertical = orientation() == Qt::Vertical;
    const int from = vertical ? channel.top() : channel.left();
    const int to = vertical ? channel.bottom() : channel.right();
    if (to <= from)
        return false;
    // The point's fraction along the groove, rounded to the nearest value: groove 10..110, click
    // at 60, range 0..100 gives r 0.5 and position trunc(50 + 0.5) = 50. Points beyond the groove
    // give r below 0 or above 1.
    const double r = static_cast<double>((vertical ? point.y() : point.x()) - from) / (to - from);
    const int position =
        static_cast<int>(std::trunc(minimum() + (maximum() - minimum()) * r + 0.5));
    // When rounding lands on the current value, nothing is set and no notice is sent.
    if (position == value())
        return false;
    setValue(position);  // kept inside the range by the slider
    return true;
}

void CNiceSliderCtrl::Notify(int code)
{
    if (onScroll)
        onScroll(code, value());
}

void CNiceSliderCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    dragging = true;
    // Reset on each press, so the release reports only changes made during this drag.
    changed = false;
    setFocus(Qt::MouseFocusReason);
    if (SetPosFromPoint(event->position().toPoint())) {
        changed = true;
        Notify(TB_THUMBTRACK);
    }
    event->accept();
}

void CNiceSliderCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging) {
        QSlider::mouseMoveEvent(event);
        return;
    }
    if (SetPosFromPoint(event->position().toPoint())) {
        changed = true;
        Notify(TB_THUMBTRACK);
    }
    event->accept();
}

void CNiceSliderCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging) {
        QSlider::mouseReleaseEvent(event);
        return;
    }
    dragging = false;
    if (SetPosFromPoint(event->position().toPoint())) {
        changed = true;
        Notify(TB_THUMBTRACK);
    }
    if (changed) {
        Notify(TB_THUMBPOSITION);
        changed = false;
    }
    event->accept();
}
