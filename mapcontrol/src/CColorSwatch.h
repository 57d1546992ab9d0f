// CColorSwatch: a box that shows a colour; a click opens the colour chooser with it, and the
// owner hears of every click, whether or not a colour was chosen.
#pragma once

#include <QWidget>

#include <functional>

#include "platform/wintypes.h"

class CColorSwatch : public QWidget {
public:
    explicit CColorSwatch(QWidget* parent = nullptr);

    void SetColor(COLORREF colour);
    COLORREF GetColor() const { return colour; }
    // Called after each click, once the chooser has closed.
    void SetOnClick(std::function<void()> handler) { onClick = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    COLORREF colour = 0xFFFFFF;
    COLORREF textColour = 0;
    std::function<void()> onClick;
};
