// The map dialog's forest-stand requests.
#include "MapControl.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "workspace/mapdialog/DialogMap.h"
#include "workspace/mapdialog/InfoWorker.h"
#include "workspace/map/LayerNames.h"
#include "workspace/map/ServiceUrls.h"

void CDialogMap::StartInfoRequest(double x, double y)
{
    MapControl* control = GetMapControl();
    if (!control)
        return;
    infoJob.errorText.Empty();
    infoJob.log = &TheAppLog();
    infoJob.selectSeveral = IsSelectSeveral();
    infoJob.mapWorkDone = [this] {
        OnSelectionChanged();
        update();
    };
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
    // A failure shows nothing and leaves the map as it was: the reason is kept in the job and
    // written to the log. The service's answer that it has no stand at the point is a warning.
    infoJob.errorText = finished.errorText;
    if (finished.errorText.IsEmpty())
        return;
    const int level = finished.errorText == CStrW(kStandQueryFailed) ? 1 : 0;
    WriteAppLog(&TheAppLog(), level, u"%s (%s)", finished.errorText,
                StandQueryUrl(finished.baseUrl, finished.x, finished.y));
}
