// CNiceSliderCtrl: a slider whose thumb jumps to where it is clicked and follows the mouse while
// the button is down (a plain slider only pages towards the click).
#pragma once

#include <QSlider>

#include <functional>

// Notification codes of the slider's scroll messages.
constexpr int TB_THUMBPOSITION = 4;
constexpr int TB_THUMBTRACK = 5;

class CNiceSliderCtrl : public QSlider {
public:
    explicit CNiceSliderCtrl(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The owner's scroll notices: TB_THUMBTRACK while the thumb follows the mouse, then one
    // TB_THUMBPOSITION when the button is released after a change.
    void SetOnScroll(std::function<void(int code, int position)> handler)
    {
        onScroll = std::move(handler);
    }
    // Sets the position that the point stands for; true when it changed.
    bool SetPosFromPoint(const QPoint& point);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Notify(int code);

    bool dragging = false;
    bool changed = false;
    std::function<void(int, int)> onScroll;
};
