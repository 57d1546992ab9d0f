/*
 * Builds the texts that tell the user why a file was refused or an operation failed. Each text is
 * looked up by a UI text key through Text, with a built-in default when the table lacks the key.
 * SystemReasonText maps error numbers through a fixed table and otherwise uses the system's
 * description; ReplacementReasonText and LogRefusalText try their specific reasons first and fall
 * back to these. TellRefusedLogInWindow shows the log refusal as a warning box, or on standard
 * error when there is no application object.
 */
#include "shell/FileRefusal.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cerrno>
#include <cstdio>

#include "platform/syserror.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/StrW.h"
#include "shell/TextTable.h"
#include "support/FileReplacement.h"

namespace {

// The default is the answer when the UI text table has no entry for key.
CStrW Text(const char16_t* key, const char16_t* def)
{
    return GetUITextStr(TheAppData(), CStrW(key), CStrW(def));
}

// The common system reasons in the program's language: the error number, its UI text key and
// the text by default.
struct SystemReason {
    int code;
    const char16_t* key;
    const char16_t* text;
};

// Searched in order by code; EACCES and EPERM, like EMFILE and ENFILE, share one text.
const SystemReason kSystemReasons[] = {
    {ENOSPC, u"ERR_SYS_NO_SPACE", u"kettal pole vaba ruumi"},
    {EROFS, u"ERR_SYS_READ_ONLY", u"failisüsteem on ainult lugemiseks"},
    {EACCES, u"ERR_SYS_NO_PERMISSION", u"selleks pole piisavalt õiguseid"},
    {EPERM, u"ERR_SYS_NO_PERMISSION", u"selleks pole piisavalt õiguseid"},
    {ENOENT, u"ERR_SYS_NO_SUCH_FILE", u"sellist faili või kausta ei ole"},
    {ENOTDIR, u"ERR_SYS_NOT_FOLDER", u"tee osa ei ole kaust"},
    {EISDIR, u"ERR_SYS_FOLDER", u"see on kaust"},
    {EMLINK, u"ERR_SYS_TOO_MANY_LINKS", u"liiga palju viiteid"},
    {ELOOP, u"ERR_LINK_LOOP", u"see on lõputu viidete ahel"},
    {EMFILE, u"ERR_SYS_TOO_MANY_OPEN", u"liiga palju avatud faile"},
    {ENFILE, u"ERR_SYS_TOO_MANY_OPEN", u"liiga palju avatud faile"},
    {EDQUOT, u"ERR_SYS_QUOTA", u"kasutaja kettakvoot on täis"},
    {EIO, u"ERR_SYS_IO", u"sisend-väljundviga (ketas või seade ei vasta)"},
    {ENAMETOOLONG, u"ERR_SYS_NAME_TOO_LONG", u"failinimi on liiga pikk"},
};

}  // namespace

CStrW NotRegularFileText()
{
    return Text(u"ERR_NOT_REGULAR_FILE",
                u"see ei ole tavaline fail (toru, seade, sokkel või kaust)");
}

CStrW LinkFileText()
{
    return Text(u"ERR_SYMBOLIC_LINK", u"see on sümboolne link teisele failile");
}

// Any kind besides Document and Settings is taken as a layer file, and the holder fills the text's
// %s.
CStrW HeldFileText(HeldKind kind, const std::string& holder)
{
    if (kind == HeldKind::Document)
        return Text(u"ERR_HELD_DOCUMENT", u"see on avatud kaardidokument");
    if (kind == HeldKind::Settings)
        return Text(u"ERR_HELD_SETTINGS", u"see on programmi seadete fail");
    return CStrW(
        FormatTextOf(Text(u"ERR_HELD_LAYER_FILE", u"see on kaardil avatud kihi %s fail").View(),
                     CStrW(holder.c_str())));
}

CStrW SystemReasonText(int code)
{
    if (code == 0)
        return CStrW();
    std::string system = SystemErrorText(code);
    // Every nonzero code is logged with the system's own description, even when the user sees a
    // table text.
    WriteAppLog(&TheAppLog(), 0, u"ErrorCode: %d  Description: %s", code, CStrW(system.c_str()));
    for (const SystemReason& reason : kSystemReasons)
        if (reason.code == code)
            return Text(reason.key, reason.text);
    // Trailing line breaks are cut so the description fits inside a sentence.
    while (!system.empty() && (system.back() == '\n' || system.back() == '\r'))
        system.pop_back();
    return CStrW(system.c_str());
}

CStrW ReplacementReasonText(const FileReplacementError& failure)
{
    if (failure.code == FileReplacementError::kNotRegular)
        return NotRegularFileText();
    if (failure.code == FileReplacementError::kLink)
        return LinkFileText();
    if (failure.code == FileReplacementError::kHeld)
        return HeldFileText(failure.heldKind, failure.holder);
    if (failure.code == FileReplacementError::kLocked)
        return Text(u"ERR_SET_LOCKED",
                    u"teine programm kirjutab parajasti neid faile ja hoiab neid lukus");
    // Everything else is treated as an error number, so a code of 0 gives an empty reason.
    return SystemReasonText(failure.code);
}

CStrW LogRefusalText(const LogRefusal& refusal)
{
    CStrW why;
    switch (refusal.why) {
    case LogRefusal::Why::Link:
        why = LinkFileText();
        break;
    case LogRefusal::Why::Held:
        why = HeldFileText(refusal.heldKind, refusal.holder);
        break;
    case LogRefusal::Why::SecondName:
        why = Text(u"ERR_SECOND_NAME", u"see on ka teise faili nimi (kõvaviide)");
        break;
    default:
        why = NotRegularFileText();
        break;
    }
    const CStrW file(refusal.file.c_str());
    // Without a replacement file, the text says the log lines are lost.
    if (refusal.instead.empty())
        return CStrW(
            FormatTextOf(Text(u"MSG_LOG_REFUSED_LOST",
                              u"Logifaili %s ei kirjutata, sest %s. Logi read jäävad kirjutamata.")
                             .View(),
                         file, why));
    return CStrW(FormatTextOf(
        Text(u"MSG_LOG_REFUSED", u"Logifaili %s ei kirjutata, sest %s. Logi jätkub failis %s.")
            .View(),
        file, why, CStrW(refusal.instead.c_str())));
}

void TellRefusedLogInWindow(const LogRefusal& refusal)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        std::fprintf(stderr, "%s\n", LogRefusalText(refusal).Utf8().c_str());
        return;
    }
    // The box is queued to the application object's thread and opens when its event loop next
    // runs; the refusal is captured by value, so it outlives the caller's object.
    QMetaObject::invokeMethod(
        app,
        [refusal] {
            MessageWarning(nullptr, &TheAppLog(), Text(u"WN_WARNING", u"Hoiatus"), u"%s",
                           LogRefusalText(refusal));
        },
        Qt::QueuedConnection);
}
