// CDialogGps: the GPS data panel. It shows what the map dialog's GPS session reads: the fix in
// its fields and the raw input in the monitor, refreshed on every reading tick while the panel
// is visible. Start, stop and the map work are the session's (GpsSession.h).
#pragma once

#include "shell/gui/FormTemplate.h"
#include "workspace/gps/GpsSession.h"

// The panel's controls.
enum GpsControlId {
    IDC_GPS_LONGITUDE = 1045,
    IDC_GPS_LATITUDE = 1046,
    IDC_GPS_TIME = 1049,
    IDC_GPS_COURSE = 1050,
    IDC_GPS_ALTITUDE = 1051,
    IDC_GPS_SPEED = 1052,
    IDC_GPS_ACCURACY = 1053,
    IDC_GPS_SATELLITES = 1054,
    IDC_GPS_MONITOR = 1055,
    IDC_GPS_VALID = 1056,
    IDC_GPS_MAP = 1057,
    IDC_GPS_LAT_LABEL = 1126,
    IDC_GPS_LON_LABEL = 1127,
    IDC_GPS_ALTITUDE_LABEL = 1153,
    IDC_GPS_COURSE_LABEL = 1154,
    IDC_GPS_TIME_LABEL = 1155,
    IDC_GPS_SPEED_LABEL = 1156,
    IDC_GPS_ACCURACY_LABEL = 1157,
    IDC_GPS_SATELLITES_LABEL = 1158,
    IDC_GPS_VALID_LABEL = 1159,
    IDC_GPS_MONITOR_LABEL = 1160,
};

class CDialogGps : public CFormTemplate {
public:
    // The panel of the session, owned by parent. The window is built at once, hidden.
    CDialogGps(QWidget* parent, GpsSession& session);
    ~CDialogGps() override;

    // The fix of the session in the fields.
    void UpdateFields();
    // Empties the fields and the monitor (the validity field keeps its text).
    void ClearPanel();
    void SetTexts() override;
    // The map button (IDC_GPS_MAP): centre the map on the position at the next processed tick.
    void OnMapButton() { session.RequestRecenter(); }

    BOOL OnInitDialog() override;
    // The panel's colours on every control.
    void ApplyColors() override;
    int ShowPanel(int cmd) override;

private:
    // A reading tick: the monitor and the fields, while visible.
    void ShowReading(const CStrW& monitor);

    GpsSession& session;
};
