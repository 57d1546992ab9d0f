// Plain text on the system clipboard, from the GUI thread only.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/qt/Clipboard.h"
#include "platform/qt/MessageLayer.h"

namespace {

// Answers null when the application is not a QGuiApplication (none, or a plain QCoreApplication)
// or when called off the GUI thread, so both text functions then answer false.
QClipboard* Clipboard()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !IsGuiThread())
        return nullptr;
    return QGuiApplication::clipboard();
}

}  // namespace

bool SetClipboardText(const std::string& text)
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return true;
}

bool GetClipboardText(std::string* text)
{
    QClipboard* clipboard = Clipboard();
    // Fails without a clipboard, an output string, mime data or text in it; *text is written only
    // on success.
    if (!clipboard || !text)
        return false;
    const QMimeData* data = clipboard->mimeData();
    if (!data || !data->hasText())
        return false;
    *text = data->text().toStdString();
    return true;
}
