/*
 * Tests the window-text helpers on Qt widgets: a string set on each kind of widget is read back
 * unchanged, numbers are shown and parsed, and UI texts are looked up by key in the application's
 * text table or a given one. Dialog controls are found by an id that matches the child's object
 * name. The QApplication made in main must exist before any widget is built.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include "shell/AppData.h"
#include "shell/TextTable.h"
#include "shell/WindowText.h"

TEST(WindowText, EveryKindOfWindow)
{
    QLabel label;
    QLineEdit edit;
    QPushButton button;
    QCheckBox check;
    QGroupBox group;
    QTextEdit text;
    QDialog dialog;
    QComboBox combo;
    // An editable combo box holds free text, so the round trip below can set it and read it back.
    combo.setEditable(true);
    QWidget* windows[] = {&label, &edit, &button, &check, &group, &text, &dialog, &combo};
    for (QWidget* w : windows) {
        SetWindowStr(w, CStrW(u"Kõrgus"));
        // The class name is streamed so that a failure names the widget kind that broke.
        EXPECT_EQ(GetWindowStr(w).Utf8(), "Kõrgus") << w->metaObject()->className();
    }
    EXPECT_EQ(label.text(), QStringLiteral("Kõrgus"));
    EXPECT_EQ(group.title(), QStringLiteral("Kõrgus"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kõrgus"));
    // A null window is ignored when setting, and getting from it gives a string whose text pointer
    // is null.
    SetWindowStr(nullptr, CStrW(u"x"));
    EXPECT_EQ(GetWindowStr(nullptr).text, nullptr);
}

TEST(WindowText, Numbers)
{
    QLineEdit edit;
    // With two decimals, 2.345 is expected to show as "2,35" with a decimal comma and to read back
    // as 2.35.
    SetWindowNumber(&edit, 2.345, 2);
    EXPECT_EQ(edit.text(), QStringLiteral("2,35"));
    EXPECT_DOUBLE_EQ(GetWindowDouble(&edit), 2.35);
    // Reading also accepts a full stop and skips the spaces around the number.
    edit.setText(QStringLiteral(" 12.5 "));
    EXPECT_DOUBLE_EQ(GetWindowDouble(&edit), 12.5);
    EXPECT_EQ(GetWindowDouble(nullptr), 0);
}

TEST(WindowText, UITexts)
{
    QPushButton ok;
    TheAppData().SetText(CStrW(u"BT_OK"), CStrW(u"Sobib"));
    // The key is looked up without regard to case, so "bt_ok" finds the text stored under "BT_OK".
    SetWindowUIText(&ok, CStrW(u"bt_ok"), CStrW(u"OK"));
    EXPECT_EQ(ok.text(), QStringLiteral("Sobib"));
    // When the key has no text, the default given here is shown.
    SetWindowUIText(&ok, CStrW(u"BT_NONE"), CStrW(u"Loobu"));
    EXPECT_EQ(ok.text(), QStringLiteral("Loobu"));
    SetWindowUIText(nullptr, CStrW(u"BT_OK"), CStrW(u"OK"));
    CTextTable own;
    // This overload reads only the table it is given, which is empty here, so the default "OK"
    // wins over the application's text.
    SetWindowUIText(own, &ok, CStrW(u"BT_OK"), CStrW(u"OK"));
    EXPECT_EQ(ok.text(), QStringLiteral("OK"));
}

TEST(WindowText, DialogItemTexts)
{
    QDialog dialog;
    auto* ok = new QPushButton(&dialog);
    ok->setObjectName(QStringLiteral("1"));
    auto* owned = new QDialog(&dialog);  // another window: not the dialog's control
    auto* other = new QLabel(owned);
    other->setObjectName(QStringLiteral("1095"));
    CTextTable table;
    table.SetText(CStrW(u"BT_OK"), CStrW(u"Sobib"));
    // Id 1 reaches the button because its object name is "1".
    SetDlgItemUIText(table, &dialog, 1, CStrW(u"bt_ok"), CStrW(u"OK"));
    EXPECT_EQ(ok->text(), QStringLiteral("Sobib"));
    SetDlgItemUIText(table, &dialog, 1, CStrW(u"BT_NONE"), CStrW(u"Väärtus"));
    EXPECT_EQ(ok->text(), QStringLiteral("Väärtus"));
    // A missing control, a missing parent and another window's control are left alone.
    SetDlgItemUIText(table, &dialog, 1095, CStrW(u"BT_OK"), CStrW(u"x"));
    // The label's object name matches 1095, but it belongs to the owned dialog, so it stays empty.
    EXPECT_EQ(other->text(), QString());
    SetDlgItemUIText(table, nullptr, 1, CStrW(u"BT_OK"), CStrW(u"x"));
    EXPECT_EQ(ok->text(), QStringLiteral("Väärtus"));
}

int main(int argc, char** argv)
{
    // Widgets can only be built once a QApplication exists.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
