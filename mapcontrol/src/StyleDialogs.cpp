// The style dialogs: each runs modally on a working copy of the record and answers true when
// it ended through OK, the only way the record is written.
#include "CMapControl.h"
#include "StyleDialogs.h"
#include "platform/qt/Dialogs.h"

namespace {

template <class Dialog, class Record, class... Extra>
bool RunStyleDialog(Record* record, CMapControl* control, Extra... extra)
{
    if (!record)
        return false;
    Dialog dialog(record, control, extra...);
    return RunModal(&dialog) == QDialog::Accepted;
}

}  // namespace

bool CMapControl::EditSymbolStyle(CSymbolStyle* style)
{
    return RunStyleDialog<CSymbolStyleDlg>(style, this);
}

bool CMapControl::EditLineStyle(CPenStyle* style)
{
    return RunStyleDialog<CLineStyleDlg>(style, this);
}

bool CMapControl::EditAreaStyle(CBrushStyle* style)
{
    return RunStyleDialog<CAreaStyleDlg>(style, this);
}

bool CMapControl::EditTextStyle(CTextStyle* style)
{
    return RunStyleDialog<CTextStyleDlg>(style, this);
}

bool CMapControl::EditRasterStyle(CImageStyle* style, const char* rasterFile)
{
    return RunStyleDialog<CRasterStyleDlg>(style, this, rasterFile);
}
