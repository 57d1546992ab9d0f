// Modal runs with a hook, and the platform's message boxes as QMessageBoxes.
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QMessageBox>
#include <QThread>

#include <mutex>

#include "platform/msgbox.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/MessageLayer.h"
#include "platform/qt/Window.h"

namespace {

std::mutex g_hookMutex;

ModalRunHook& HookSlot()
{
    static ModalRunHook* h = new ModalRunHook;
    return *h;
}

// A box shows at most this many lines of its text, and the whole text behind its details
// button: a long list (a document of hundreds of layers that did not open) never makes a box
// taller than the screen with its buttons out of reach.
constexpr qsizetype kBoxLines = 16;
// So is a word longer than this (a path of thousands of characters, which cannot wrap) shown
// shortened in its middle: a box is never wider than the screen nor cut at its edge.
constexpr qsizetype kBoxWord = 120;

// The text with each word longer than kBoxWord shortened to its start, "…" and its end;
// shortened tells whether one was.
QString ShortenedWords(const QString& text, bool* shortened)
{
    QString shown;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text.at(i).isSpace())
            continue;
        const qsizetype length = i - start;
        if (length > kBoxWord) {
            const qsizetype part = (kBoxWord - 1) / 2;
            shown += text.mid(start, part) + QStringLiteral("…") + text.mid(i - part, part);
            *shortened = true;
        } else {
            shown += text.mid(start, length);
        }
        if (i < text.size())
            shown += text.at(i);
        start = i + 1;
    }
    return shown;
}

void SetBoxText(QMessageBox& box, const QString& text)
{
    bool shortened = false;
    const QString shown = ShortenedWords(text, &shortened);
    const QStringList lines = shown.split(u'\n');
    if (lines.size() <= kBoxLines && !shortened) {
        box.setText(text);
        return;
    }
    box.setText(lines.size() <= kBoxLines
                    ? shown
                    : lines.mid(0, kBoxLines).join(u'\n') + QStringLiteral("\n…"));
    box.setDetailedText(QString(text).remove(u'\r'));
}

int RunBox(HWND owner, const std::string& text, const std::string& title, UINT type)
{
    QWidget* parent = WidgetFromHwnd(owner);
    QMessageBox box(parent ? parent->window() : nullptr);
    box.setWindowTitle(QString::fromStdString(title));
    SetBoxText(box, QString::fromStdString(text));
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    QMessageBox::StandardButton first = QMessageBox::Ok;
    QMessageBox::StandardButton second = QMessageBox::NoButton;
    QMessageBox::StandardButton third = QMessageBox::NoButton;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        second = QMessageBox::Cancel;
        break;
    case MB_YESNO:
        first = QMessageBox::Yes;
        second = QMessageBox::No;
        break;
    case MB_YESNOCANCEL:
        first = QMessageBox::Yes;
        second = QMessageBox::No;
        third = QMessageBox::Cancel;
        break;
    case MB_RETRYCANCEL:
        first = QMessageBox::Retry;
        second = QMessageBox::Cancel;
        break;
    default:
        break;
    }
    QMessageBox::StandardButtons buttons = first;
    if (second != QMessageBox::NoButton)
        buttons |= second;
    if (third != QMessageBox::NoButton)
        buttons |= third;
    box.setStandardButtons(buttons);
    box.setDefaultButton(
        (type & MB_DEFMASK) == MB_DEFBUTTON2 && second != QMessageBox::NoButton ? second : first);
    const int answer = RunModal(&box);
    switch (answer) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Retry:
        return IDRETRY;
    default:
        // Closed without a button (Esc, window closed): Cancel where there is one.
        if (buttons & QMessageBox::Cancel)
            return IDCANCEL;
        if ((type & MB_TYPEMASK) == MB_YESNO)
            return IDNO;
        return IDOK;
    }
}

ColorChooserHook& ColorHookSlot()
{
    static ColorChooserHook* h = new ColorChooserHook;
    return *h;
}

}  // namespace

ColorChooserHook SetColorChooserHook(ColorChooserHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    ColorChooserHook old = std::move(ColorHookSlot());
    ColorHookSlot() = std::move(hook);
    return old;
}

bool ChooseColor(QWidget* parent, COLORREF initial, COLORREF* chosen)
{
    ColorChooserHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = ColorHookSlot();
    }
    COLORREF picked = initial;
    bool ok = false;
    if (hook) {
        ok = hook(parent, initial, &picked);
    } else {
        QColorDialog dialog(QColor(GetRValue(initial), GetGValue(initial), GetBValue(initial)),
                            parent);
        if (RunModal(&dialog) == QDialog::Accepted) {
            const QColor c = dialog.selectedColor();
            picked = RGB(c.red(), c.green(), c.blue());
            ok = true;
        }
    }
    if (ok && chosen)
        *chosen = picked;
    return ok;
}

ModalRunHook SetModalRunHook(ModalRunHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    ModalRunHook old = std::move(HookSlot());
    HookSlot() = std::move(hook);
    return old;
}

int RunModal(QDialog* dialog)
{
    if (!dialog)
        return 0;
    ModalRunHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = HookSlot();
    }
    return hook ? hook(dialog) : dialog->exec();
}

void InstallQtMessageBoxes()
{
    SetMessageBoxHandler([](HWND owner, const std::string& text, const std::string& title,
                            UINT type) -> int {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return DefaultMessageBoxAnswer(type);
        if (IsGuiThread())
            return RunBox(owner, text, title, type);
        // Boxes are windows of the GUI thread: a worker waits for the answer there.
        int answer = DefaultMessageBoxAnswer(type);
        QMetaObject::invokeMethod(
            qApp, [&] { answer = RunBox(owner, text, title, type); }, Qt::BlockingQueuedConnection);
        return answer;
    });
}
