// The map dialog's forest-stand requests.
#include "MapControl.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "workspace/mapdialog/DialogMap.h"
#include "workspace/mapdialog/InfoWorker.h"
#include "workspace/panels/PanelSupport.h"
#include "workspace/map/LayerNames.h"

void CDialogMap::StartInfoRequest(double x, double y)
{
    MapControl* control = GetMapControl();
    if (!control)
        return;
    infoJob.errorText.Empty();
    infoJob.log = &TheAppLog();
    infoJob.selectSeveral = IsSelectSeveral();
    infoJob.owner = hwnd;
    infoJob.mapControl = control;
    infoJob.tools = control->GetGeometryTools();
    infoJob.layerName = CStrW(STAND_INFO_LAYER);
    infoJob.x = x;
    infoJob.y = y;
    infoJob.baseUrl = TheAppData().serviceUrl;
    infoRequests.Start(infoJob,
                       [this](const CInfoJob& finished, bool) { OnInfoRequestDone(finished); });
}

void CDialogMap::OnInfoRequestDone(const CInfoJob& finished)
{
    // A failure leaves the map as it was; the reason is kept and written to the log. The
    // service's answer that it has no stand at the point is no fault; a request that failed
    // or a reply that cannot be read is told to the operator.
    infoJob.errorText = finished.errorText;
    if (finished.errorText.IsEmpty())
        return;
    if (finished.errorText == CStrW(kStandQueryFailed)) {
        WriteAppLog(&TheAppLog(), 1, u"%s", finished.errorText);
        return;
    }
    MessageError(hwnd, &TheAppLog(), UiText(u"WN_ERROR", u"Viga"), u"%s",
                 RequestFailedText(finished.errorText));
}
