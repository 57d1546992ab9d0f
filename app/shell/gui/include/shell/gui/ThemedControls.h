// The panels' themed controls: each paints itself with the colours its panel copies into it
// (CColorControl), instead of the desktop style.
#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "platform/wintypes.h"
#include "shell/StrW.h"

class CImageList;
class QPainter;

// Notifications the themed controls post to their parent window (wParam = the control's
// window, when it has one).
constexpr UINT WM_COLOREDIT_SETFOCUS = 2024;
constexpr UINT WM_COLOREDIT_KILLFOCUS = 2025;
constexpr UINT WM_COLORCHECK_CLICKED = 2026;  // lParam the new state, 0 or 1
constexpr UINT WM_COLORCOMBO_SETFOCUS = 2027;
constexpr UINT WM_COLORCOMBO_KILLFOCUS = 2028;
constexpr UINT WM_COLORLIST_SETFOCUS = 2029;
constexpr UINT WM_COLORLIST_KILLFOCUS = 2030;

// The desktop colours the controls start with.
constexpr COLORREF SYSCOLOR_BTNFACE = 0xF0F0F0;
constexpr COLORREF SYSCOLOR_GRAYTEXT = 0x6D6D6D;

// A COLORREF (0x00BBGGRR) as a Qt colour, and as an opaque 0xAARRGGBB value.
QColor ColorOf(COLORREF c);
constexpr uint32_t ARGB(COLORREF c)
{
    return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}
// An 0xAARRGGBB value as a Qt colour.
QColor ColorOfArgb(uint32_t argb);

// The colour set every themed control carries.
class CColorControl {
public:
    virtual ~CColorControl() = default;
    // The four colours: text, background, hot text (list text of lists and combos), hot
    // background (list background of lists and combos, frame lines of group boxes).
    void SetColors(COLORREF text, COLORREF back, COLORREF hotText, COLORREF hotBack);

    COLORREF frameColor = 0;
    COLORREF textColor = 0xFFFFFF;
    COLORREF backColor = SYSCOLOR_BTNFACE;
    COLORREF disabledTextColor = SYSCOLOR_GRAYTEXT;
    COLORREF disabledBackColor = SYSCOLOR_BTNFACE;
    COLORREF hotText = 0;
    COLORREF hotBack = SYSCOLOR_BTNFACE;
    int timerId = 1;
    int timerInterval = 10;
    int hovered = 0;
    BYTE trackHover = 0;  // hover effects; no panel turns them on

protected:
    // Repaints the control after a colour change.
    virtual void ColorsChanged() { }
};

// Push button drawn with a gradient (or flat, for tool strips), an optional picture from an
// image list and its caption.
class CColorButton : public QPushButton, public CColorControl {
public:
    explicit CColorButton(QWidget* parent = nullptr);

    void SetImage(const CImageList* list, int index);
    int GetImageIndex() const { return imageIndex; }
    // The checked state (a pressed-looking button; the strips and the side panel use it).
    void SetCheck(bool on);
    bool GetCheck() const { return checked != 0; }
    void SetGradient(bool on);
    // Shows or hides the button, repainting its parent around it with a 3-pixel margin.
    void ShowButton(bool show);
    // What the button draws as caption (its text without mnemonic marks).
    QString CaptionText() const;

    uint32_t topColor = 0xFFC0C0C0;
    uint32_t bottomColor = 0xFF000000;
    uint32_t hotColor = 0xFFFFFFFF;
    const CImageList* imageList = nullptr;
    int imageIndex = -1;
    BYTE checked = 0;
    BYTE gradient = 1;
    BYTE bottomLine = 0;
    BYTE rightLine = 0;
    BYTE drawEnabled = 1;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void ColorsChanged() override { update(); }

private:
    void PaintFill(QPainter& p, const QRect& fill, bool pressed);
};

// Edit field with a frame that shows the focus and an optional date placeholder.
class CColorEdit : public QLineEdit, public CColorControl {
public:
    explicit CColorEdit(QWidget* parent = nullptr);
    // The placeholder text as drawn ("pp.kk.aaaa", with " tt:mm" when withTime is set).
    QString PlaceholderText() const;
    // The placeholder is drawn now (empty text, no focus, showPlaceholder set).
    bool PlaceholderShown() const;

    BYTE showPlaceholder = 0;
    BYTE withTime = 0;
    CStrW datePlaceholder{u"pp.kk.aaaa"};
    CStrW timePlaceholder{u"tt:mm"};
    BYTE focused = 0;
    BYTE focusFrame = 1;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void ColorsChanged() override;

private:
    void UpdatePalette();
};

// Owner-drawn check box: a framed square with a tick and the caption.
class CColorCheck : public QAbstractButton, public CColorControl {
public:
    explicit CColorCheck(QWidget* parent = nullptr);
    void SetCheck(bool on);
    bool GetCheck() const { return checked != 0; }
    // The box square in the control (for tests and the tick).
    QRect BoxRect() const;

    BYTE checked = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void ColorsChanged() override { update(); }

private:
    void Toggle();
};

// Group box: the caption " text " over a two-line frame.
class CColorGroup : public QGroupBox, public CColorControl {
public:
    explicit CColorGroup(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void ColorsChanged() override { update(); }
};

// Combo box drawn flat in the hot colours, with a frame that shows the focus.
class CColorComboBox : public QComboBox, public CColorControl {
public:
    explicit CColorComboBox(QWidget* parent = nullptr);
    int AddString(const CStrW& text);
    CStrW GetItemText(int index) const;
    CStrW GetCurSelText() const;

    int arrowWidth = 16;
    BYTE keepFrame = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void ColorsChanged() override;
};

// Combo box whose items carry texts of their own.
class CStrComboBox : public CColorComboBox {
public:
    explicit CStrComboBox(QWidget* parent = nullptr) : CColorComboBox(parent) { }
    // Selects the first item equal to text without regard to (ASCII) case; -1 and no change
    // when none matches or text is empty.
    int SelectString(const CStrW& text);
    void ResetContent() { clear(); }
};

// List box whose items are drawn in the hot colours; each item carries a 32-bit value.
class CColorListBox : public QListWidget, public CColorControl {
public:
    explicit CColorListBox(QWidget* parent = nullptr);
    int AddItem(const CStrW& text, uint32_t value);
    uint32_t GetItemValue(int index) const;
    CStrW GetItemText(int index) const;

    uint32_t textFormat = 0;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void ColorsChanged() override;
};

// Posts a themed control's notification to its parent window (nothing when the parent has
// no window handle).
void PostControlNotice(QWidget* control, UINT msg, LPARAM lParam);
// A Qt string of a CStrW, and back.
QString QStr(const CStrW& text);
CStrW StrW(const QString& text);
