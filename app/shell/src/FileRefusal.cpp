#include "shell/FileRefusal.h"

#include "shell/AppData.h"
#include "shell/StrW.h"
#include "shell/TextTable.h"
#include "support/FileReplacement.h"

CStrW NotRegularFileText()
{
    return GetUITextStr(TheAppData(), CStrW(u"ERR_NOT_REGULAR_FILE"),
                        CStrW(u"see ei ole tavaline fail (toru, seade, sokkel või kaust)"));
}

CStrW HeldFileText(HeldKind kind, const std::string& holder)
{
    if (kind == HeldKind::Document)
        return GetUITextStr(TheAppData(), CStrW(u"ERR_HELD_DOCUMENT"),
                            CStrW(u"see on avatud kaardidokument"));
    if (kind == HeldKind::Settings)
        return GetUITextStr(TheAppData(), CStrW(u"ERR_HELD_SETTINGS"),
                            CStrW(u"see on programmi seadete fail"));
    return CStrW(FormatTextOf(GetUITextStr(TheAppData(), CStrW(u"ERR_HELD_LAYER_FILE"),
                                           CStrW(u"see on kaardil avatud kihi %s fail"))
                                  .View(),
                              CStrW(holder.c_str())));
}

CStrW ReplacementReasonText(const FileReplacementError& failure)
{
    if (failure.code == FileReplacementError::kNotRegular)
        return NotRegularFileText();
    if (failure.code == FileReplacementError::kHeld)
        return HeldFileText(failure.heldKind, failure.holder);
    if (failure.code == FileReplacementError::kLocked)
        return GetUITextStr(TheAppData(), CStrW(u"ERR_SET_LOCKED"),
                            CStrW(u"teine programm kirjutab parajasti neid faile ja hoiab neid "
                                  u"lukus"));
    return CStrW(failure.Reason().c_str());
}
