/*
 * A frameless line edit whose colours follow the control's colour set and its enabled or read-only
 * state, with a placeholder and a 2-pixel frame drawn over Qt's own painting. The focus events
 * keep the frame's focus flag and post focus notices to the parent.
 */
#include <QFocusEvent>
#include <QPainter>

#include "shell/gui/ThemedControls.h"

CColorEdit::CColorEdit(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    // These margins match the rectangle the placeholder is painted in, so the placeholder lines up
    // with typed text.
    setTextMargins(3, 1, 3, 1);
    UpdatePalette();
}

void CColorEdit::ColorsChanged()
{
    UpdatePalette();
    update();
}

// Disabled or read-only edits show the disabled colours, others the normal ones.
void CColorEdit::UpdatePalette()
{
    const bool dim = !isEnabled() || isReadOnly();
    QPalette pal = palette();
    // All three colour groups get the same colours, so Qt's disabled group never overrides the dim
    // choice.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(g, QPalette::Base, ColorOf(dim ? disabledBackColor : backColor));
        pal.setColor(g, QPalette::Text, ColorOf(dim ? disabledTextColor : textColor));
        pal.setColor(g, QPalette::Window, ColorOf(dim ? disabledBackColor : backColor));
    }
    setPalette(pal);
}

void CColorEdit::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::ReadOnlyChange)
        UpdatePalette();
    QLineEdit::changeEvent(event);
}

QString CColorEdit::PlaceholderText() const
{
    QString s = QStr(datePlaceholder);
    if (withTime)
        s += QLatin1Char(' ') + QStr(timePlaceholder);
    return s;
}

bool CColorEdit::PlaceholderShown() const
{
    return showPlaceholder && text().isEmpty() && !hasFocus();
}

void CColorEdit::focusInEvent(QFocusEvent* event)
{
    // The flag changes only for visible, editable edits with focusFrame set; the notice is posted
    // in every case.
    if (isVisible() && !isReadOnly() && focusFrame) {
        focused = 1;
        update();
    }
    PostControlNotice(this, WM_COLOREDIT_SETFOCUS, 0);
    QLineEdit::focusInEvent(event);
}

void CColorEdit::focusOutEvent(QFocusEvent* event)
{
    if (isVisible() && !isReadOnly() && focusFrame) {
        focused = 0;
        update();
    }
    PostControlNotice(this, WM_COLOREDIT_KILLFOCUS, 0);
    QLineEdit::focusOutEvent(event);
}

void CColorEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    QPainter p(this);
    if (PlaceholderShown()) {
        const QRect r = rect().adjusted(3, 1, -3, -1);
        // Drawn after Qt's painting, the placeholder first covers the text area with the
        // background colour.
        p.fillRect(r, ColorOf(backColor));
        p.setPen(ColorOf(0xC0C0C0));
        p.setFont(font());
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, PlaceholderText());
    }
    // A 2-pixel frame: the accent colour while the edit has the focus, grey otherwise.
    const bool grey = !isEnabled() || isReadOnly() || !focused;
    p.setPen(QPen(ColorOf(grey ? 0xAAAAAA : frameColor), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}
