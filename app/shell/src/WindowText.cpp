#include "shell/WindowText.h"

#include <QComboBox>
#include <QGroupBox>
#include <QMetaProperty>
#include <QString>
#include <QWidget>

#include "platform/qt/ControlTable.h"
#include "shell/AppData.h"
#include "shell/TextTable.h"

namespace {

QString toQ(const CStrW& s)
{
    return QString::fromUtf16(s.GetText());
}

// The property that holds what the window shows: its text, a group's title, or none.
const char* textProperty(const QWidget* w)
{
    const QMetaObject* m = w->metaObject();
    for (const char* name : {"text", "title", "plainText"}) {
        const int i = m->indexOfProperty(name);
        if (i >= 0 && m->property(i).isWritable())
            return name;
    }
    return nullptr;
}

}  // namespace

void SetWindowStr(QWidget* w, const CStrW& text)
{
    if (!w)
        return;
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        combo->setCurrentText(toQ(text));
        return;
    }
    if (const char* p = textProperty(w))
        w->setProperty(p, toQ(text));
    else
        w->setWindowTitle(toQ(text));
}

CStrW GetWindowStr(QWidget* w)
{
    if (!w)
        return CStrW();
    QString s;
    if (auto* combo = qobject_cast<QComboBox*>(w))
        s = combo->currentText();
    else if (const char* p = textProperty(w))
        s = w->property(p).toString();
    else
        s = w->windowTitle();
    return CStrW(
        std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size())));
}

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
