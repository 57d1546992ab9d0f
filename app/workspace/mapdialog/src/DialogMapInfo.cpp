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
    infoRequests.Start(infoJob, [this](const CInfoJob& finished, bool added) {
        OnInfoRequestDone(finished, added);
    });
}

void CDialogMap::OnInfoRequestDone(const CInfoJob& finished, bool added)
{
    // A failure shows nothing and leaves the map as it was: the reason is kept in the job and
    // written to the log with the query's address, one line per request.
    infoJob.errorText = finished.errorText;
    if (added)
        return;
    CStrW reason = finished.errorText;
    if (reason.IsEmpty())
        reason.Format(kStandNotAdded, finished.layerName);
    WriteAppLog(&TheAppLog(), 0, u"%s (%s)", reason,
                StandQueryUrl(finished.baseUrl, finished.x, finished.y));
}
