/*
 * Colour helpers shared by the themed controls, plus a push button painted by hand. Setters store
 * state and call update(), the hover events set the hover flag, and paintEvent lays out fill,
 * picture and caption from that state, with PaintFill choosing a gradient look with a 1-pixel
 * frame or a flat look with optional 3-pixel accent strips.
 */
#include <QLinearGradient>
#include <QPainter>

#include "platform/messages.h"
#include "platform/qt/Window.h"
#include "shell/ImageList.h"
#include "shell/QtText.h"
#include "shell/gui/ThemedControls.h"

QColor ColorOf(COLORREF c)
{
    return QColor(int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c)));
}

QColor ColorOfArgb(uint32_t argb)
{
    return QColor::fromRgba(argb);
}

QString QStr(const CStrW& text)
{
    return ToQString(text);
}

CStrW StrW(const QString& text)
{
    return FromQString(text);
}

// Nothing is posted when the control is null, has no parent, or the parent yields no window
// handle; wParam carries the control's own handle.
void PostControlNotice(QWidget* control, UINT msg, LPARAM lParam)
{
    QWidget* parent = control ? control->parentWidget() : nullptr;
    HWND target = parent ? HwndFromWidget(parent) : nullptr;
    if (target)
        PostMessage(target, msg, reinterpret_cast<WPARAM>(HwndFromWidget(control)), lParam);
}

void CColorControl::SetColors(COLORREF text, COLORREF back, COLORREF hotT, COLORREF hotB)
{
    textColor = text;
    backColor = back;
    hotText = hotT;
    hotBack = hotB;
    ColorsChanged();
}

CColorButton::CColorButton(QWidget* parent) : QPushButton(parent)
{
    setAttribute(Qt::WA_Hover);
}

void CColorButton::SetImage(const CImageList* list, int index)
{
    imageList = list;
    imageIndex = index;
    update();
}

void CColorButton::SetCheck(bool on)
{
    checked = on ? 1 : 0;
    update();
}

void CColorButton::SetGradient(bool on)
{
    gradient = on ? 1 : 0;
    update();
}

void CColorButton::ShowButton(bool show)
{
    setVisible(show);
    // The parent repaints the button's area grown by 3 pixels on every side, so the strip just
    // around the button is redrawn as well.
    if (QWidget* parent = parentWidget())
        parent->update(geometry().adjusted(-3, -3, 3, 3));
}

QString CColorButton::CaptionText() const
{
    QString t = text();
    // A single '&' marks the mnemonic; "&&" stands for '&'.
    QString out;
    for (int i = 0; i < t.size(); ++i) {
        // A lone '&' at the very end has nothing after it and is kept; "Save && E&xit" becomes
        // "Save & Exit".
        if (t[i] == u'&' && i + 1 < t.size()) {
            ++i;
        }
        out += t[i];
    }
    return out;
}

void CColorButton::enterEvent(QEnterEvent* event)
{
    if (trackHover && !hovered) {
        hovered = 1;
        update();
    }
    QPushButton::enterEvent(event);
}

void CColorButton::leaveEvent(QEvent* event)
{
    if (hovered) {
        hovered = 0;
        update();
    }
    QPushButton::leaveEvent(event);
}

void CColorButton::PaintFill(QPainter& p, const QRect& fill, bool pressed)
{
    const bool enabled = isEnabled();
    // In gradient mode the fill is inset by one pixel and the frame is drawn on the outer edge, in
    // the background colour when unfocused.
    if (gradient) {
        if (pressed || checked) {
            p.fillRect(fill, ColorOfArgb(hotColor));
        } else if (!enabled) {
            p.fillRect(fill, ColorOf(disabledBackColor));
        } else {
            QLinearGradient g(fill.topLeft(), fill.bottomLeft());
            g.setColorAt(0, ColorOfArgb(topColor));
            g.setColorAt(1, ColorOfArgb(hovered && trackHover ? hotColor : bottomColor));
            p.fillRect(fill, g);
        }
        // The focus frame at the button's edge.
        p.setPen(QPen(hasFocus() ? ColorOf(frameColor) : ColorOf(backColor), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    if (pressed || checked)
        p.fillRect(fill, ColorOfArgb(topColor));
    else if (!enabled)
        p.fillRect(fill, ColorOf(disabledBackColor));
    else
        p.fillRect(fill, ColorOfArgb(bottomColor));
    const QColor line = ColorOfArgb(hotColor);
    // Accent strips 3 pixels thick along the bottom and right edges; for a fill 30 high ending at
    // y 29 the bottom strip covers y 27 to 29.
    if (bottomLine)
        p.fillRect(QRect(fill.left(), fill.bottom() - 2, fill.width(), 3), line);
    if (rightLine)
        p.fillRect(QRect(fill.right() - 2, fill.top(), 3, fill.height()), line);
}

void CColorButton::paintEvent(QPaintEvent*)
{
    if (!drawEnabled)
        return;
    QPainter p(this);
    const bool pressed = isDown();
    const QRect item = rect();
    const QRect fill = gradient ? item.adjusted(1, 1, -1, -1) : item;
    PaintFill(p, fill, pressed);

    const QString caption = CaptionText();
    const QFontMetrics fm(font());
    const int textW = fm.horizontalAdvance(caption);
    const int textH = fm.height();
    const bool hasPicture = imageList && imageIndex >= 0 && imageIndex < imageList->GetImageCount();
    const QSize pic = hasPicture ? imageList->GetImageSize() : QSize(0, 0);
    // The caption is dropped rather than clipped when it does not fit: with a 16-pixel line and a
    // 32-pixel picture the fill must be at least 53 pixels high.
    const bool showText = !caption.isEmpty() && fill.width() >= textW &&
                          (!hasPicture || fill.height() >= textH + pic.height() + 5);
    if (hasPicture) {
        const int x = item.left() + (item.width() - pic.width()) / 2;
        int y = item.top() + (item.height() - pic.height()) / 2;
        // Picture and text are centred as a pair: in a 60-pixel button a 32-pixel picture starts
        // at 14, is raised by (16+3)/2 = 9 to 5, and never goes above 2.
        if (showText)
            y -= (textH + 3) / 2;
        y = std::max(y, 2);
        imageList->Draw(p, imageIndex, x, y, !isEnabled());
    }
    if (!showText)
        return;
    COLORREF tc = textColor;
    if (!isEnabled())
        tc = disabledTextColor;
    else if ((hovered && trackHover) || checked)
        tc = hotText;
    // The text box is 5 pixels wider than the text and centred; with a picture it sits 3 pixels
    // above the fill's bottom, otherwise it is centred vertically.
    QRect box((item.width() - textW - 5) / 2, 0, textW + 5, textH);
    if (hasPicture)
        box.moveBottom(fill.bottom() - 3);
    else
        box.moveTop((item.height() - textH) / 2);
    p.setClipRect(fill);
    p.setPen(ColorOf(tc));
    p.setFont(font());
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, caption);
}
