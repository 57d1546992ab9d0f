// The map dialog's printing: one map image of the right ground width, an HTML page around it,
// converted to PDF and opened by the desktop.
#include <unistd.h>

#include "MapControl.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/FileRoutines.h"
#include "shell/TextTable.h"
#include "workspace/mapdialog/DialogMap.h"
#include "workspace/panels/PanelSupport.h"
#include "workspace/fieldwork/PrintPdf.h"

namespace {

int& PrintCounter()
{
    static int counter = 0;
    return counter;
}

}  // namespace

void CDialogMap::PrintMapPdf(int scale, bool landscape, const CStrW& text)
{
    MapControl* control = GetMapControl();
    if (!control)
        return;
    CStrW image;
    const PrintPage page = PrintPageOf(landscape);
    {
        CWaitCursor wait;
        const CGeoPoint centre = control->GetCenter();
        const double printWidth = PrintViewWidth(&scale, landscape, control->GetExtentWidth());
        // The print files live in the program's private folder, each under a new name.
        const CStrW folder = PrintFolder();
        CStrW name;
        name.Format(u"%d-mapPrint.png", ++PrintCounter());
        if (!folder.IsEmpty())
            image = MakeUniqueFileName(name, folder);
        // The page's map is exactly the ground width of its scale about the window's centre,
        // however far that lies from the data; the window keeps its size and view.
        if (!image.IsEmpty() &&
            control->ExportMapView(image.Utf8().c_str(), page.exportWidth, page.exportHeight, 96,
                                   96, 0, printWidth, centre.x, centre.y) != 1)
            image.Empty();
        RedrawAll();
    }
    // A map image that could not be written (a full disk) is a failed print, told as one.
    CStrW pdf;
    if (!image.IsEmpty()) {
        const CStrW html =
            PrintHtml(image, page, UiText(u"LB_MAP_SCALE", u"Kaardi mõõtkava"), scale, text);
        pdf = MakeUniqueFileName(CStrW(u"Tarnavel.pdf"), PrintFolder());
        if (!pdf.IsEmpty() && !ConvertHtmlToPdf(landscape, 96, pdf, html, 100)) {
            // The name was taken for this PDF alone; nothing of a failed one stays.
            ::unlink(pdf.Utf8().c_str());
            pdf.Empty();
        }
    }
    if (pdf.IsEmpty()) {
        MessageError(hwnd, &TheAppLog(), UiText(u"WN_ERROR", u"Viga"),
                     UiText(u"ERR_CREATE_PDF", u"PDF faili tegemine ei õnnestunud").View());
        return;
    }
    OpenWithShell(pdf, hwnd, &TheAppLog());
}
