// The map dialog's printing: one map image of the right ground width, an HTML page around it,
// converted to PDF and opened by the desktop.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "MapControl.h"
#include "platform/writefailure.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/FileRefusal.h"
#include "shell/FileRoutines.h"
#include "shell/TextTable.h"
#include "support/FileReplacement.h"
#include "workspace/mapdialog/DialogMap.h"
#include "workspace/panels/PanelSupport.h"
#include "workspace/fieldwork/PrintPdf.h"

namespace {

int& PrintCounter()
{
    static int counter = 0;
    return counter;
}

// Why the print's file could not be written, with the file: a link put in its place is named
// as a link (the image is written without following one).
CStrW PrintFileFailure(const CStrW& file, int code)
{
    struct stat st { };
    CStrW reason = ::lstat(file.Utf8().c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? LinkFileText()
                   : code != 0 ? SystemReasonText(code)
                               : UiText(u"ERR_MAP_SAVE_LOG", u"põhjus on kirjas kaardi logis");
    CStrW text = file;
    return text.AppendText(u": ").Append(reason);
}

}  // namespace

void CDialogMap::PrintMapPdf(int scale, bool landscape, const CStrW& text)
{
    MapControl* control = GetMapControl();
    if (!control)
        return;
    CStrW image;
    CStrW failed;  // the file that failed, with the reason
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
                                   96, 0, printWidth, centre.x, centre.y) != 1) {
            failed = PrintFileFailure(image, errno);
            image.Empty();
        }
        RedrawAll();
    }
    // A map image that could not be written (a full disk) is a failed print, told as one.
    CStrW pdf;
    if (!image.IsEmpty()) {
        const CStrW html =
            PrintHtml(image, page, UiText(u"LB_MAP_SCALE", u"Kaardi mõõtkava"), scale, text);
        pdf = MakeUniqueFileName(CStrW(u"Tarnavel.pdf"), PrintFolder());
        ClearWriteFailure();
        if (!pdf.IsEmpty() && !ConvertHtmlToPdf(landscape, 96, pdf, html, 100)) {
            const WriteFailure noted = TakeWriteFailure();
            FileReplacementError failure;
            failure.code = noted.code;
            failure.heldKind = noted.heldKind;
            failure.holder = noted.holder;
            failed = noted.file.empty() ? CStrW()
                                        : CStrW(noted.file.c_str())
                                              .AppendText(u": ")
                                              .Append(ReplacementReasonText(failure));
            // The name was taken for this PDF alone; nothing of a failed one stays (a link put
            // in its place goes as a name, what it names stays).
            ::unlink(pdf.Utf8().c_str());
            pdf.Empty();
        }
    }
    if (pdf.IsEmpty()) {
        const CStrW text = UiText(u"ERR_CREATE_PDF", u"PDF faili tegemine ei õnnestunud");
        if (failed.IsEmpty())
            MessageError(hwnd, &TheAppLog(), UiText(u"WN_ERROR", u"Viga"), text.View());
        else
            MessageError(hwnd, &TheAppLog(), UiText(u"WN_ERROR", u"Viga"), u"%s\r\n%s", text,
                         failed);
        return;
    }
    OpenWithShell(pdf, hwnd, &TheAppLog());
}
