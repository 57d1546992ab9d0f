#include "shell/FileRefusal.h"

#include "shell/AppData.h"
#include "shell/TextTable.h"
#include "support/FileReplacement.h"

CStrW NotRegularFileText()
{
    return GetUITextStr(TheAppData(), CStrW(u"ERR_NOT_REGULAR_FILE"),
                        CStrW(u"see ei ole tavaline fail (toru, seade, sokkel või kaust)"));
}

CStrW ReplacementReasonText(const FileReplacementError& failure)
{
    if (failure.code == FileReplacementError::kNotRegular)
        return NotRegularFileText();
    return CStrW(failure.Reason().c_str());
}
