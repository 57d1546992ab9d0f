/*
 * Shows the GPS session's latest fix in read-only fields of a tool window built from a control
 * table, with the receiver's text in a monitor box. The constructor registers two callbacks with
 * the session: one empties the fields, the other hands over a monitor text and refreshes the
 * fields from the session's fix, but only while the panel is visible. Showing the panel refreshes
 * the fields at once, so they catch up on the current fix. The destructor removes the callbacks
 * before the panel goes away.
 */
#include "workspace/panels/DialogGps.h"

#include <QPlainTextEdit>

#include "platform/qt/ControlTable.h"
#include "shell/AppData.h"
#include "shell/WindowText.h"
#include "shell/gui/ThemedControls.h"
#include "workspace/panels/PanelSupport.h"

namespace {

// SetTexts re-texts each row that has a text key. The edits have no key and are filled from the
// session's fix.
const ControlRow kGpsRows[] = {
    {IDC_GPS_LAT_LABEL, ControlKind::Label, 6, 8, 36, 8, "Lat", "LB_GPS_LAT"},
    {IDC_GPS_LATITUDE, ControlKind::Edit, 44, 6, 66, 12, nullptr, nullptr, ES_RIGHT | ES_READONLY},
    {IDC_GPS_LON_LABEL, ControlKind::Label, 6, 22, 36, 8, "Lon", "LB_GPS_LON"},
    {IDC_GPS_LONGITUDE, ControlKind::Edit, 44, 20, 66, 12, nullptr, nullptr,
     ES_RIGHT | ES_READONLY},
    {IDC_GPS_ALTITUDE_LABEL, ControlKind::Label, 6, 36, 36, 8, "Kõrgus", "LB_GPS_ALTITUDE"},
    {IDC_GPS_ALTITUDE, ControlKind::Edit, 44, 34, 66, 12, nullptr, nullptr, ES_RIGHT | ES_READONLY},
    {IDC_GPS_COURSE_LABEL, ControlKind::Label, 6, 50, 36, 8, "Suund", "LB_GPS_COURSE"},
    {IDC_GPS_COURSE, ControlKind::Edit, 44, 48, 66, 12, nullptr, nullptr, ES_RIGHT | ES_READONLY},
    {IDC_GPS_SPEED_LABEL, ControlKind::Label, 6, 64, 36, 8, "Kiirus", "LB_GPS_SPEED"},
    {IDC_GPS_SPEED, ControlKind::Edit, 44, 62, 66, 12, nullptr, nullptr, ES_RIGHT | ES_READONLY},
    {IDC_GPS_TIME_LABEL, ControlKind::Label, 118, 8, 38, 8, "UTC kell", "LB_GPS_TIME"},
    {IDC_GPS_TIME, ControlKind::Edit, 158, 6, 50, 12, nullptr, nullptr, ES_CENTER | ES_READONLY},
    {IDC_GPS_ACCURACY_LABEL, ControlKind::Label, 118, 22, 38, 8, "Täpsus", "LB_GPS_PDOP"},
    {IDC_GPS_ACCURACY, ControlKind::Edit, 158, 20, 50, 12, nullptr, nullptr,
     ES_CENTER | ES_READONLY},
    {IDC_GPS_SATELLITES_LABEL, ControlKind::Label, 118, 36, 38, 8, "Sat.arv", "LB_GPS_SAT"},
    {IDC_GPS_SATELLITES, ControlKind::Edit, 158, 34, 50, 12, nullptr, nullptr,
     ES_CENTER | ES_READONLY},
    {IDC_GPS_VALID_LABEL, ControlKind::Label, 118, 50, 38, 8, "Kehtivad", "LB_GPS_FIX"},
    {IDC_GPS_VALID, ControlKind::Edit, 158, 48, 50, 12, nullptr, nullptr, ES_CENTER | ES_READONLY},
    {IDC_GPS_MONITOR_LABEL, ControlKind::Label, 6, 80, 60, 8, "Moniotor", "LB_GPS_MONITOR"},
    {IDC_GPS_MONITOR, ControlKind::Edit, 6, 90, 202, 62, nullptr, nullptr,
     ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL},
    {IDC_GPS_MAP, ControlKind::Button, 6, 158, 64, 16, "Kaardile", "BT_GPS_MAP"},
    {IDCANCEL, ControlKind::Button, 144, 158, 64, 16, "Loobu", "BT_GPS_CANCEL"},
};

// Its id 115 is the one the constructor passes to the base form.
const DialogTemplate kGpsTemplate{115, "Gps andmed", "MS Sans Serif", 8, 214, 180};

// The edits the panel clears (the validity field keeps its text).
const int kClearedEdits[] = {IDC_GPS_LONGITUDE, IDC_GPS_LATITUDE,   IDC_GPS_TIME,
                             IDC_GPS_COURSE,    IDC_GPS_ALTITUDE,   IDC_GPS_SPEED,
                             IDC_GPS_ACCURACY,  IDC_GPS_SATELLITES, IDC_GPS_MONITOR};

// Formats a reading as the integer TruncToInt makes of it, so speed, course, altitude, satellite
// count and accuracy show no decimals.
CStrW IntText(double value)
{
    return CStrW(FormatTextOf(u"%d", TruncToInt(value)));
}

}  // namespace

CDialogGps::CDialogGps(QWidget* parent, GpsSession& session)
    : CFormTemplate(115, parent), session(session)
{
    setWindowFlags(Qt::Tool);
    Create(kGpsTemplate, kGpsRows);
    hide();
    // The first callback empties the fields. The second receives the monitor text. Both capture
    // this.
    session.SetView(
        {[this] { ClearPanel(); }, [this](const CStrW& monitor) { ShowReading(monitor); }});
}

CDialogGps::~CDialogGps()
{
    // An empty view detaches the callbacks that capture this, so the session does not call into a
    // destroyed panel.
    session.SetView({});
}

BOOL CDialogGps::OnInitDialog()
{
    CFormTemplate::OnInitDialog();
    SetColorScheme(TheAppData().colorScheme);
    if (auto* monitor = GetDlgItem<QPlainTextEdit>(IDC_GPS_MONITOR)) {
        monitor->setFont(font());
        monitor->setReadOnly(true);
    }
    // The monitor's row has no text key, so SetTexts does not cover it and its text is set here.
    SetDlgItemUIText(this, IDC_GPS_MONITOR, CStrW(u"LB_GPS_NOTCONNECTED"), CStrW(u"GPS ei tööta"));
    SetTexts();
    ClearPanel();
    // Cancel only hides the panel; it stays built and registered with the session.
    if (auto* cancel = GetDlgItem<CColorButton>(IDCANCEL))
        QObject::connect(cancel, &QPushButton::clicked, this, [this] { ShowPanel(SW_HIDE); });
    if (auto* map = GetDlgItem<CColorButton>(IDC_GPS_MAP))
        QObject::connect(map, &QPushButton::clicked, this, [this] { OnMapButton(); });
    return 1;
}

void CDialogGps::SetTexts()
{
    setWindowTitle(QStr(UiText(u"WN_GPS", u"GPS andmed")));
    for (const ControlRow& row : kGpsRows)
        if (row.textKey)
            SetDlgItemUIText(this, row.id, CStrW(row.textKey), CStrW(row.text));
}

// Any command but SW_HIDE refreshes the fields from the session's current fix, because ShowReading
// skips them while hidden. The base's answer is passed on.
int CDialogGps::ShowPanel(int cmd)
{
    const int was = CFormTemplate::ShowPanel(cmd);
    if (cmd != SW_HIDE)
        UpdateFields();
    return was;
}

void CDialogGps::ClearPanel()
{
    // Every edit in kClearedEdits is emptied, the monitor included, until the next UpdateFields or
    // reading fills them.
    for (int id : kClearedEdits)
        SetWindowStr(FindControlWidget(this, id), CStrW());
}

void CDialogGps::UpdateFields()
{
    // Latitude and longitude get five decimals, the rest are whole numbers through IntText, and
    // validity is the UI text for yes or no.
    const GpsFix& fix = session.GetFix();
    SetWindowNumber(FindControlWidget(this, IDC_GPS_LONGITUDE), fix.longitude, 5);
    SetWindowNumber(FindControlWidget(this, IDC_GPS_LATITUDE), fix.latitude, 5);
    SetWindowStr(FindControlWidget(this, IDC_GPS_TIME), CStrW(fix.time));
    SetWindowStr(FindControlWidget(this, IDC_GPS_SPEED), IntText(fix.speed));
    SetWindowStr(FindControlWidget(this, IDC_GPS_COURSE), IntText(fix.course));
    SetWindowStr(FindControlWidget(this, IDC_GPS_ALTITUDE), IntText(fix.altitude));
    SetWindowStr(FindControlWidget(this, IDC_GPS_SATELLITES), IntText(fix.satellites));
    SetWindowStr(FindControlWidget(this, IDC_GPS_ACCURACY), IntText(fix.accuracy));
    SetWindowStr(FindControlWidget(this, IDC_GPS_VALID),
                 fix.valid ? UiText(u"LB_GPS_FIX_YES", u"Jah") : UiText(u"LB_GPS_FIX_NO", u"Ei"));
}

void CDialogGps::ShowReading(const CStrW& monitor)
{
    // A hidden panel ignores the reading. ShowPanel catches the fields up when it is shown again,
    // but the monitor keeps its old text until the next reading.
    if (!isVisible())
        return;
    SetWindowStr(FindControlWidget(this, IDC_GPS_MONITOR), monitor);
    UpdateFields();
}

void CDialogGps::ApplyColors()
{
    CFormTemplate::ApplyColors();
    ApplyColorsToControls(this, kGpsRows);
    // The monitor is read-only but is there to be read: the edit colours (dark text on the
    // light field), not the dimmed ones of a read-only control.
    if (auto* monitor = GetDlgItem<QPlainTextEdit>(IDC_GPS_MONITOR)) {
        QPalette p = monitor->palette();
        // Only the Active and Inactive groups get the edit colours; the Disabled group keeps the
        // palette's own.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(group, QPalette::Text, ColorOf(editTextColor));
            p.setColor(group, QPalette::Base, ColorOf(editBackColor));
        }
        monitor->setPalette(p);
    }
}
