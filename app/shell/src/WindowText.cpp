/*
 * Moves text between Qt widgets and CStrW. SetWindowStr and GetWindowStr pick the same target for
 * a widget: a combo box's current text, else the property TextProperty names, else the window
 * title, so a value written reads back from the same place. The number and UI-text setters all go
 * through SetWindowStr, and the overloads without a table use TheAppData().
 */
#include "shell/WindowText.h"

#include <QComboBox>
#include <QGroupBox>
#include <QString>
#include <QWidget>

#include "platform/qt/ControlTable.h"
#include "shell/AppData.h"
#include "shell/TextTable.h"
#include "shell/QtText.h"

// A null widget is ignored. The combo box test comes first, so a QComboBox never reaches
// TextProperty.
void SetWindowStr(QWidget* w, const CStrW& text)
{
    if (!w)
        return;
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        combo->setCurrentText(ToQString(text));
        return;
    }
    if (const char* p = TextProperty(w))
        w->setProperty(p, ToQString(text));
    else
        w->setWindowTitle(ToQString(text));
}

// A null widget gives an empty CStrW. The branch order matches SetWindowStr, so each widget is
// read from where it was written.
CStrW GetWindowStr(QWidget* w)
{
    if (!w)
        return CStrW();
    QString s;
    if (auto* combo = qobject_cast<QComboBox*>(w))
        s = combo->currentText();
    else if (const char* p = TextProperty(w))
        s = w->property(p).toString();
    else
        s = w->windowTitle();
    return FromQString(s);
}

// decimals goes to CStrW::SetNumber, and the resulting text is set like any other string.
void SetWindowNumber(QWidget* w, double value, int decimals)
{
    CStrW s;
    s.SetNumber(value, decimals);
    SetWindowStr(w, s);
}

double GetWindowDouble(QWidget* w)
{
    return GetWindowStr(w).ToDouble();
}

void SetWindowUIText(const CTextTable& table, QWidget* w, const CStrW& key, const CStrW& def)
{
    if (w)
        SetWindowStr(w, GetUITextStr(table, key, def));
}

void SetWindowUIText(QWidget* w, const CStrW& key, const CStrW& def)
{
    SetWindowUIText(TheAppData(), w, key, def);
}

// When FindControlWidget finds no control, the text is not looked up and nothing is set.
void SetDlgItemUIText(const CTextTable& table, QWidget* parent, int id, const CStrW& key,
                      const CStrW& def)
{
    if (QWidget* control = FindControlWidget(parent, id))
        SetWindowStr(control, GetUITextStr(table, key, def));
}

void SetDlgItemUIText(QWidget* parent, int id, const CStrW& key, const CStrW& def)
{
    SetDlgItemUIText(TheAppData(), parent, id, key, def);
}
