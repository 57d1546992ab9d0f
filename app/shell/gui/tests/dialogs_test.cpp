// The text input dialog through the modal-run hook.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "GuiTestUtil.h"
#include "platform/messages.h"
#include "platform/qt/ControlTable.h"
#include "platform/qt/Dialogs.h"
#include "shell/AppData.h"
#include "shell/gui/DialogInputText.h"
#include "shell/gui/ThemedControls.h"

namespace {

// Runs the dialog with a "user" who types a text (null: types nothing) and presses a button.
struct InputCase {
    const char* name;
    const char16_t* initial;
    const char16_t* typed;  // replaces the field's text when not null
    int button;
    int result;
    const char16_t* value;  // null: a null value
};

TEST(DialogInputText, OkEmptyAndCancel)
{
    const InputCase cases[] = {
        {"OK with a typed value", u"10", u"25,5", IDOK, IDOK, u"25,5"},
        {"OK keeps the initial value", u"Kuusik", nullptr, IDOK, IDOK, u"Kuusik"},
        {"OK on an empty field gives null", u"10", u"", IDOK, IDOK, nullptr},
        {"Cancel after typing keeps the initial value", u"10", u"99", IDCANCEL, IDCANCEL, u"10"},
        {"Cancel without an initial value", nullptr, u"x", IDCANCEL, IDCANCEL, nullptr},
    };
    for (const InputCase& c : cases) {
        CDialogInputText dlg(CStrW(u"Puhver"), CStrW(u"Puhvri laius (m)"), CStrW(c.initial),
                             nullptr);
        QString shownPrompt, shownValue;
        SetModalRunHook([&](QDialog* d) {
            auto* field = FindControl<QLineEdit>(d, 1096);
            shownPrompt = FindControl<QLabel>(d, 1095)->text();
            shownValue = field->text();
            if (c.typed)
                field->setText(QStr(CStrW(c.typed)));
            FindControl<QPushButton>(d, c.button)->click();
            Grab(d, "input-dialog");
            return d->result();
        });
        EXPECT_EQ(dlg.DoModal(), c.result) << c.name;
        SetModalRunHook({});
        EXPECT_EQ(shownPrompt, QStringLiteral("Puhvri laius (m)")) << c.name;
        EXPECT_EQ(shownValue, QStr(CStrW(c.initial))) << c.name;
        if (c.value)
            EXPECT_EQ(dlg.value.Utf8(), CStrW(c.value).Utf8()) << c.name;
        else
            EXPECT_EQ(dlg.value.text, nullptr) << c.name;
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Puhver")) << c.name;
    }
}

// The prompt is a plain label, no field: no frame, no box of its own, its whole line shown; the
// value's field below it shows its whole line inside its frame.
TEST(DialogInputText, PromptIsAPlainLabelAboveTheField)
{
    CDialogInputText dlg(CStrW(u"Töö tsoon"), CStrW(u"Alarm kui piir on lähemal kui (m)"),
                         CStrW(u"5.0"), nullptr);
    SetModalRunHook([&](QDialog* d) {
        d->show();
        Settle();
        auto* prompt = FindControl<QLabel>(d, 1095);
        auto* field = FindControl<QLineEdit>(d, 1096);
        EXPECT_EQ(FindControl<QLineEdit>(d, 1095), nullptr);
        if (!prompt) {
            ADD_FAILURE() << "the prompt is no label";
            return int(IDCANCEL);
        }
        EXPECT_EQ(prompt->frameShape(), QFrame::NoFrame);
        EXPECT_FALSE(prompt->autoFillBackground());
        EXPECT_GE(prompt->height(), prompt->fontMetrics().height());
        EXPECT_LE(prompt->geometry().bottom(), field->geometry().top());
        // The line's height and the frame's two pixels above and below it.
        EXPECT_GE(field->height(), field->fontMetrics().height() + 4);
        // The label is drawn on the dialog's own background: its text in the text colour and
        // no field's white around it.
        const QImage picture = Grab(d, "input-dialog-prompt");
        const QRect place = prompt->geometry();
        const QRgb back = picture.pixel(place.right() - 2, place.center().y());
        EXPECT_EQ(back & 0xFFFFFF, picture.pixel(place.right() + 3, place.center().y()) & 0xFFFFFF);
        EXPECT_EQ(CountColor(picture.copy(place), 0xFFFFFF), 0);
        return int(IDCANCEL);
    });
    dlg.DoModal();
    SetModalRunHook({});
}

TEST(DialogInputText, EnterConfirmsAndEscCancels)
{
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        CDialogInputText dlg(CStrW(u"Silt"), CStrW(u"Tekst"), CStrW(u"a"), nullptr);
        SetModalRunHook([&](QDialog* d) {
            d->show();  // as exec() shows it
            auto* field = FindControl<QLineEdit>(d, 1096);
            field->setText(QStringLiteral("Kuusik 12"));
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(field, &press);
            return d->result();
        });
        const int result = dlg.DoModal();
        SetModalRunHook({});
        EXPECT_EQ(result, key == Qt::Key_Return ? IDOK : IDCANCEL);
        EXPECT_EQ(dlg.value.Utf8(), key == Qt::Key_Return ? "Kuusik 12" : "a");
    }
}

TEST(DialogInputText, TextsFocusAndNullTitle)
{
    TheAppData().SetText(CStrW(u"BT_CANCEL"), CStrW(u"Katkesta"));
    CDialogInputText dlg(CStrW(), CStrW(u"Silt"), CStrW(), nullptr);
    SetModalRunHook([&](QDialog* d) {
        QApplication::setActiveWindow(d);
        Settle();
        EXPECT_EQ(QApplication::focusWidget(), FindControl<QLineEdit>(d, 1096));
        EXPECT_EQ(FindControl<QPushButton>(d, IDOK)->text(), QStringLiteral("OK"));
        EXPECT_EQ(FindControl<QPushButton>(d, IDCANCEL)->text(), QStringLiteral("Katkesta"));
        EXPECT_TRUE(d->windowTitle().isEmpty());
        return IDCANCEL;
    });
    dlg.show();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    SetModalRunHook({});
    TheAppData().SetText(CStrW(u"BT_CANCEL"), CStrW());
}

}  // namespace
