/*
 * A themed combo box and list box sharing one palette builder that maps the control's colour set
 * onto Qt palette roles, rebuilt whenever ColorsChanged runs. The combo paints its non-editable
 * face itself; both post focus notices, and item text and values are read by index, with empty or
 * zero results out of range.
 */
#include <QAbstractItemView>
#include <QFocusEvent>
#include <QPainter>

#include "shell/gui/ThemedControls.h"

namespace {

// List colours: hot text on the hot background, the selection looking like any other item.
void SetListPalette(QWidget* w, const CColorControl& c)
{
    QPalette pal = w->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(g, QPalette::Base, ColorOf(c.hotBack));
        pal.setColor(g, QPalette::Text, ColorOf(c.hotText));
        // Highlight equals the base colour, so a selected item is not marked by colour.
        pal.setColor(g, QPalette::Highlight, ColorOf(c.hotBack));
        pal.setColor(g, QPalette::HighlightedText, ColorOf(c.hotText));
        pal.setColor(g, QPalette::Window, ColorOf(c.backColor));
        pal.setColor(g, QPalette::WindowText, ColorOf(c.textColor));
        pal.setColor(g, QPalette::Button, ColorOf(c.hotBack));
        pal.setColor(g, QPalette::ButtonText, ColorOf(c.hotText));
    }
    // For disabled widgets only Base and Text are set; other disabled roles keep what the palette
    // already held.
    pal.setColor(QPalette::Disabled, QPalette::Base, ColorOf(c.disabledBackColor));
    pal.setColor(QPalette::Disabled, QPalette::Text, ColorOf(c.disabledTextColor));
    w->setPalette(pal);
}

// Items are as high as an "M" of the font plus 6 pixels.
int ItemHeight(const QWidget* w)
{
    // For a font whose "M" box is 13 pixels high, items are 19 pixels high.
    return QFontMetrics(w->font()).boundingRect(QLatin1Char('M')).height() + 6;
}

}  // namespace

CColorComboBox::CColorComboBox(QWidget* parent) : QComboBox(parent)
{
    setAttribute(Qt::WA_Hover);
    SetListPalette(this, *this);
}

void CColorComboBox::ColorsChanged()
{
    SetListPalette(this, *this);
    // The popup view gets the colours here as well, not only the combo itself.
    if (view())
        SetListPalette(view(), *this);
    update();
}

int CColorComboBox::AddString(const CStrW& text)
{
    addItem(QStr(text));
    // The new item's index, as addItem appends at the end.
    return count() - 1;
}

CStrW CColorComboBox::GetItemText(int index) const
{
    return (index < 0 || index >= count()) ? CStrW() : StrW(itemText(index));
}

CStrW CColorComboBox::GetCurSelText() const
{
    return GetItemText(currentIndex());
}

void CColorComboBox::enterEvent(QEnterEvent* event)
{
    if (!hovered) {
        hovered = 1;
        update();
    }
    QComboBox::enterEvent(event);
}

void CColorComboBox::leaveEvent(QEvent* event)
{
    hovered = 0;
    update();
    QComboBox::leaveEvent(event);
}

void CColorComboBox::focusInEvent(QFocusEvent* event)
{
    PostControlNotice(this, WM_COLORCOMBO_SETFOCUS, 0);
    QComboBox::focusInEvent(event);
    // Repainting after Qt has updated the focus state lets the frame colour follow hasFocus.
    update();
}

void CColorComboBox::focusOutEvent(QFocusEvent* event)
{
    PostControlNotice(this, WM_COLORCOMBO_KILLFOCUS, 0);
    QComboBox::focusOutEvent(event);
    update();
}

void CColorComboBox::paintEvent(QPaintEvent* event)
{
    if (isEditable()) {
        QComboBox::paintEvent(event);
        return;
    }
    QPainter p(this);
    const QRect all = rect();
    p.fillRect(all, ColorOf(backColor));
    // The field with the selected text, the arrow beside it, the frame around both.
    const QRect field = all.adjusted(2, 2, -2 - arrowWidth, -2);
    p.fillRect(field, ColorOf(isEnabled() ? hotBack : disabledBackColor));
    const QRect arrow(field.right() + 1, field.top(), arrowWidth, field.height());
    p.fillRect(arrow, ColorOf(isEnabled() ? hotBack : disabledBackColor));
    const QPoint c = arrow.center();
    // A downward triangle 8 pixels wide and 4 high, centred in the arrow area and antialiased
    // unlike the rest.
    const QPoint tri[3] = {{c.x() - 4, c.y() - 2}, {c.x() + 4, c.y() - 2}, {c.x(), c.y() + 2}};
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ColorOf(isEnabled() ? hotText : disabledTextColor));
    p.drawPolygon(tri, 3);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Without focus or keepFrame the frame is painted in the background colour, so it blends in.
    p.setPen(QPen(ColorOf(hasFocus() || keepFrame ? frameColor : backColor), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(all).adjusted(1, 1, -1, -1));
    p.setPen(ColorOf(isEnabled() ? hotText : disabledTextColor));
    p.setFont(font());
    p.drawText(field.adjusted(3, 2 - 2, -1, 0),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, currentText());
}

int CStrComboBox::SelectString(const CStrW& text)
{
    // An empty text never matches and leaves the selection as it was; otherwise the first
    // case-insensitive match is selected, and no match also leaves it unchanged.
    if (text.IsEmpty())
        return -1;
    for (int i = 0; i < count(); ++i) {
        if (GetItemText(i).EqualsNoCase(text)) {
            setCurrentIndex(i);
            return i;
        }
    }
    return -1;
}

CColorListBox::CColorListBox(QWidget* parent) : QListWidget(parent)
{
    SetListPalette(this, *this);
    setFrameShape(QFrame::NoFrame);
}

void CColorListBox::ColorsChanged()
{
    SetListPalette(this, *this);
    // Items are painted in the viewport, so that is what gets repainted.
    viewport()->update();
}

int CColorListBox::AddItem(const CStrW& text, uint32_t value)
{
    auto* item = new QListWidgetItem(QStr(text));
    item->setData(Qt::UserRole, value);
    item->setSizeHint(QSize(-1, ItemHeight(this)));
    addItem(item);
    // row() reports where the item actually landed in the list.
    return row(item);
}

uint32_t CColorListBox::GetItemValue(int index) const
{
    const QListWidgetItem* it = item(index);
    // A missing row gives 0, the same as an item stored with value 0.
    return it ? it->data(Qt::UserRole).toUInt() : 0;
}

CStrW CColorListBox::GetItemText(int index) const
{
    const QListWidgetItem* it = item(index);
    return it ? StrW(it->text()) : CStrW();
}

void CColorListBox::focusInEvent(QFocusEvent* event)
{
    PostControlNotice(this, WM_COLORLIST_SETFOCUS, 0);
    QListWidget::focusInEvent(event);
}

void CColorListBox::focusOutEvent(QFocusEvent* event)
{
    PostControlNotice(this, WM_COLORLIST_KILLFOCUS, 0);
    QListWidget::focusOutEvent(event);
}
