// The map dialog's forest-stand requests.
#include "MapControl.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "workspace/DialogMap.h"

void CDialogMap::StartInfoRequest(double x, double y)
{
    MapControl* control = GetMapControl();
    if (!control)
        return;
    infoJob.errorText.Empty();
    infoJob.log = &TheAppLog();
    infoJob.selectSeveral = selectSeveral;
    infoJob.owner = hwnd;
    infoJob.mapControl = control;
    infoJob.tools = control->GetGeometryTools();
    infoJob.layerName = CStrW(u"eraldis");
    infoJob.x = x;
    infoJob.y = y;
    infoJob.baseUrl = TheAppData().serviceUrl;
    infoRequests.Start(infoJob, [this](const CInfoJob& finished, bool) {
        // Failures show nothing on the map: the reason is kept and written to the log.
        infoJob.errorText = finished.errorText;
        if (!finished.errorText.IsEmpty())
            WriteAppLog(&TheAppLog(), 1, u"Stand information: %s", finished.errorText);
    });
}
