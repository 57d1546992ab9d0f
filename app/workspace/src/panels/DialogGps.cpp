/*
 * A tool window that shows GPS readings from either a serial receiver or the location object,
 * chosen by whether a COM port is set in the application data. StartGps opens the source and
 * starts a timer. Each tick reads new data into fix, refreshes the fields while the panel is
 * visible, and on every second tick with data passes the fix to ProcessGpsFix, which keeps the
 * position in track. StopGps stops the timer and closes the source, also on destruction; the
 * shared gpsRunning flag stops a second start.
 */
#include "workspace/panels/DialogGps.h"

#include <QPlainTextEdit>
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/qt/ControlTable.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/WindowText.h"
#include "shell/gui/ThemedControls.h"
#include "workspace/mapdialog/DialogMap.h"
#include "workspace/panels/PanelSupport.h"

namespace {

// Each row gives a control's id, kind, position and size, its default text and the key for its
// translated text. SetTexts and ApplyColorsToControls walk this same table, so a control added
// here is translated and coloured with no further change.
const ControlRow kGpsRows[] = {
    {1126, ControlKind::Label, 6, 8, 36, 8, "Lat", "LB_GPS_LAT"},
    {1046, ControlKind::Edit, 44, 6, 66, 12, nullptr, nullptr, ES_RIGHT | ES_READONLY},
    {1127, ControlKind::Label, 6, 22, 36, 8, "Lon", "LB_GPS_LON"},
    {1045, ControlKind::Edit, 44, 20, 66, 12, nullptr, nullptr, ES_RIGHT | ES_READONLY},
    {1153, ControlKind::Label, 6, 36, 36, 8, "Kõrgus", "LB_GPS_ALTITUDE"},
    {1051, ControlKind::Edit, 44, 34, 66, 12, nullptr, nullptr, ES_RIGHT | ES_READONLY},
    {1154, ControlKind::Label, 6, 50, 36, 8, "Suund", "LB_GPS_COURSE"},
    {1050, ControlKind::Edit, 44, 48, 66, 12, nullptr, nullptr, ES_RIGHT | ES_READONLY},
    {1156, ControlKind::Label, 6, 64, 36, 8, "Kiirus", "LB_GPS_SPEED"},
    {1052, ControlKind::Edit, 44, 62, 66, 12, nullptr, nullptr, ES_RIGHT | ES_READONLY},
    {1155, ControlKind::Label, 118, 8, 38, 8, "UTC kell", "LB_GPS_TIME"},
    {1049, ControlKind::Edit, 158, 6, 50, 12, nullptr, nullptr, ES_CENTER | ES_READONLY},
    {1157, ControlKind::Label, 118, 22, 38, 8, "Täpsus", "LB_GPS_PDOP"},
    {1053, ControlKind::Edit, 158, 20, 50, 12, nullptr, nullptr, ES_CENTER | ES_READONLY},
    {1158, ControlKind::Label, 118, 36, 38, 8, "Sat.arv", "LB_GPS_SAT"},
    {1054, ControlKind::Edit, 158, 34, 50, 12, nullptr, nullptr, ES_CENTER | ES_READONLY},
    {1159, ControlKind::Label, 118, 50, 38, 8, "Kehtivad", "LB_GPS_FIX"},
    {1056, ControlKind::Edit, 158, 48, 50, 12, nullptr, nullptr, ES_CENTER | ES_READONLY},
    {1160, ControlKind::Label, 6, 80, 60, 8, "Moniotor", "LB_GPS_MONITOR"},
    {1055, ControlKind::Edit, 6, 90, 202, 62, nullptr, nullptr,
     ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL},
    {1057, ControlKind::Button, 6, 158, 64, 16, "Kaardile", "BT_GPS_MAP"},
    {IDCANCEL, ControlKind::Button, 144, 158, 64, 16, "Loobu", "BT_GPS_CANCEL"},
};

// The id matches the one the constructor passes to CFormTemplate.
const DialogTemplate kGpsTemplate{115, "Gps andmed", "MS Sans Serif", 8, 214, 180};

// The edits the panel clears (1056 keeps its text).
const int kClearedEdits[] = {1045, 1046, 1049, 1050, 1051, 1052, 1053, 1054, 1055};

CStrW IntText(double value)
{
    // Speed, course, altitude, satellites and accuracy are shown as whole numbers through
    // TruncToInt and %d.
    return CStrW(FormatTextOf(u"%d", TruncToInt(value)));
}

}  // namespace

CDialogGps::CDialogGps(CDialogMap* owner) : CFormTemplate(115, owner), owner(owner)
{
    // The timer calls OnTimer with GPS_TIMER_ID, so the id check there also passes for this timer;
    // the panel is built hidden and later shown through ShowPanel.
    setWindowFlags(Qt::Tool);
    timer.setInterval(GPS_TIMER_MS);
    QObject::connect(&timer, &QTimer::timeout, this, [this] { OnTimer(GPS_TIMER_ID); });
    Create(kGpsTemplate, kGpsRows);
    hide();
}

CDialogGps::~CDialogGps()
{
    StopGps();
}

CDialogGps* GpsPanelOf(CDialogMap* dialog)
{
    // Builds the panel on first use through ShowGpsPanel(false); the result is nullptr for a null
    // dialog or a panel that is not a CDialogGps.
    if (!dialog)
        return nullptr;
    if (!dialog->GetPanel(MapPanel::Gps))
        dialog->ShowGpsPanel(false);
    return dynamic_cast<CDialogGps*>(dialog->GetPanel(MapPanel::Gps));
}

BOOL CDialogGps::OnInitDialog()
{
    CFormTemplate::OnInitDialog();
    SetColorScheme(TheAppData().colorScheme);
    if (auto* monitor = GetDlgItem<QPlainTextEdit>(1055)) {
        monitor->setFont(font());
        monitor->setReadOnly(true);
    }
    SetDlgItemUIText(this, 1055, CStrW(u"LB_GPS_NOTCONNECTED"), CStrW(u"GPS ei tööta"));
    SetTexts();
    ClearPanel();
    if (auto* cancel = GetDlgItem<CColorButton>(IDCANCEL))
        QObject::connect(cancel, &QPushButton::clicked, this, [this] { ShowPanel(SW_HIDE); });
    if (auto* map = GetDlgItem<CColorButton>(1057))
        QObject::connect(map, &QPushButton::clicked, this, [this] { OnMapButton(); });
    return 1;
}

void CDialogGps::SetTexts()
{
    setWindowTitle(GetUIText(TheAppData(), CStrW(u"WN_GPS"), CStrW(u"GPS andmed")));
    for (const ControlRow& row : kGpsRows)
        if (row.textKey)
            SetDlgItemUIText(this, row.id, CStrW(row.textKey), CStrW(row.text));
}

int CDialogGps::ShowPanel(int cmd)
{
    const int was = CFormTemplate::ShowPanel(cmd);
    // Ticks refresh the fields only while the panel is visible, so showing it fills them at once
    // from the last fix.
    if (cmd != SW_HIDE)
        UpdateFields();
    return was;
}

void CDialogGps::ClearPanel()
{
    // fix is zeroed byte by byte; track and the tick count start again too, so the next session
    // begins from an empty track.
    std::memset(&fix, 0, sizeof fix);
    for (int id : kClearedEdits)
        SetWindowStr(FindControlWidget(this, id), CStrW());
    track = GpsTrackState{};
    tickCount = 0;
}

void CDialogGps::UpdateFields()
{
    SetWindowNumber(FindControlWidget(this, 1045), fix.longitude, 5);
    SetWindowNumber(FindControlWidget(this, 1046), fix.latitude, 5);
    SetWindowStr(FindControlWidget(this, 1049), CStrW(fix.time));
    SetWindowStr(FindControlWidget(this, 1052), IntText(fix.speed));
    SetWindowStr(FindControlWidget(this, 1050), IntText(fix.course));
    SetWindowStr(FindControlWidget(this, 1051), IntText(fix.altitude));
    SetWindowStr(FindControlWidget(this, 1054), IntText(fix.satellites));
    SetWindowStr(FindControlWidget(this, 1053), IntText(fix.accuracy));
    SetWindowStr(FindControlWidget(this, 1056),
                 fix.valid ? UiText(u"LB_GPS_FIX_YES", u"Jah") : UiText(u"LB_GPS_FIX_NO", u"Ei"));
}

void CDialogGps::StartGps()
{
    CAppData& settings = TheAppData();
    // Returns at once while a session is running.
    if (settings.gpsRunning)
        return;
    ClearPanel();
    int baud = settings.GpsComBaud.ToInt();
    // A baud setting that gives 0 falls back to 4800.
    if (baud == 0)
        baud = 4800;
    CStrW port = settings.GpsComPort;
    port.Trim();
    const CStrW errorTitle = UiText(u"WN_ERROR", u"Viga");
    if (!port.IsEmpty()) {
        // A trimmed, non-empty port selects the serial receiver; an empty one selects the location
        // object.
        useLocation = false;
        if (serial.Open(port, 0, 0, true) != SERIAL_OK) {
            MessageError(GetSafeHwnd(), &TheAppLog(), errorTitle,
                         UiText(u"ERR_GPS_COM_PORT",
                                u"COM pordi avamine ei õnnestunud! Kontrolli, kas GPS on arvutiga "
                                u"ühendatud või GPS seaded on õiged!")
                             .View());
            return;
        }
        serial.Setup(baud, 8, NOPARITY, ONESTOPBIT);
        // Timeout mode 0 makes every Read return at once with what is buffered, which ReadSerial
        // needs; the parser and line buffer are cleared so no part of an earlier session's data is
        // parsed.
        serial.SetupReadTimeouts(0);
        parser.Clear();
        lines.Clear();
    } else {
        useLocation = true;
        if (!location.Start()) {
            const auto events = location.GetEvents();
            // The reason shown comes from the events object when there is one, otherwise from the
            // location object itself.
            const CStrW status = events ? events->GetStatus() : location.GetStatus();
            MessageError(GetSafeHwnd(), &TheAppLog(), errorTitle, status.View());
            return;
        }
    }
    timer.start();
    // gpsRunning is set only after the source started, so a failed start can be tried again.
    settings.gpsRunning = true;
}

void CDialogGps::StopGps()
{
    // Also runs when nothing was started, as on destruction: the timer stops either way, and only
    // an open port is closed.
    timer.stop();
    parser.Clear();
    lines.Clear();
    TheAppData().gpsRunning = false;
    if (useLocation)
        location.Stop();
    else if (serial.IsOpen())
        serial.Close();
}

bool CDialogGps::ReadSerial(CStrW& monitor)
{
    if (!serial.IsOpen())
        return false;
    // A tick takes in all the receiver has sent since the last one (the port's reads return at
    // once): read 1020 bytes a tick, a receiver sending more, or ticks coming late on a busy
    // machine, would queue sentences up in the port and the position would fall ever further
    // behind. A port that never runs dry is read in at most 64 parts a tick.
    constexpr DWORD kPart = 1020;
    constexpr int kMostParts = 64;
    std::string input;
    char buffer[1024] = {};
    DWORD read = 0;
    // Example: 2500 waiting bytes give reads of 1020, 1020 and 460; the short third read ends the
    // loop. A failed read or one returning 0 bytes also ends it.
    for (int part = 0; part < kMostParts; ++part) {
        if (serial.Read(buffer, kPart, &read) != SERIAL_OK || read == 0)
            break;
        input.append(buffer, read);
        if (read < kPart)
            break;
    }
    if (input.empty())
        return false;
    // The monitor shows the latest part of what came in.
    const size_t shown = std::min<size_t>(input.size(), kPart);
    monitor = CStrW(Utf8ToUtf16(std::string_view(input).substr(input.size() - shown)));
    // Only whole sentences are parsed; a sentence cut by the read waits for its end.
    CStrW sentences = lines.Take(input.data(), input.size());
    if (!sentences.IsEmpty()) {
        parser.Parse(std::move(sentences));
        // fix changes only when at least one whole sentence came in; otherwise the last fix stays.
        fix = parser.fix;
    }
    return true;
}

bool CDialogGps::ReadLocation(CStrW& monitor)
{
    if (!location.IsActive())
        return false;
    // fix is zeroed first, so with no events object the fix stays empty and only the status text
    // is shown.
    std::memset(&fix, 0, sizeof fix);
    if (const auto events = location.GetEvents()) {
        fix = events->GetFix();
        monitor = events->GetStatus();
    } else {
        monitor = location.GetStatus();
    }
    return true;
}

void CDialogGps::OnTimer(int id)
{
    if (id != GPS_TIMER_ID)
        return;
    CStrW monitor;
    // A tick that read nothing returns here, before the tick count, so only ticks with data count
    // toward the fix processing.
    if (!(useLocation ? ReadLocation(monitor) : ReadSerial(monitor)))
        return;
    if (isVisible()) {
        SetWindowStr(FindControlWidget(this, 1055), monitor);
        UpdateFields();
    }
    // ProcessGpsFix runs on every second counted tick.
    if (++tickCount < 2)
        return;
    tickCount = 0;
    CMapHost* host = TheAppData().mapHost;
    lastResult = ProcessGpsFix(host, fix, owner ? owner->GetWorkAreaZone() : nullptr, track);
    // Indexed by lastResult's value, so these five names must keep the order of that result type's
    // values.
    static const char16_t* const kResults[] = {u"ignored", u"no location layer", u"seeded",
                                               u"jumped", u"moved"};
    WriteAppLog(&TheAppLog(), 3, u"GPS fix %s: %.2f %.2f", kResults[static_cast<int>(lastResult)],
                track.x, track.y);
}

void CDialogGps::CenterOnPosition()
{
    // Centres on the position kept in track, which ProcessGpsFix updates, not on the raw fix.
    CenterOnGpsPosition(TheAppData().mapHost, track);
}

void CDialogGps::ApplyColors()
{
    CFormTemplate::ApplyColors();
    ApplyColorsToControls(this, kGpsRows);
    // The monitor is read-only but is there to be read: the edit colours (dark text on the
    // light field), not the dimmed ones of a read-only control.
    if (auto* monitor = GetDlgItem<QPlainTextEdit>(1055)) {
        QPalette p = monitor->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(group, QPalette::Text, ColorOf(editTextColor));
            p.setColor(group, QPalette::Base, ColorOf(editBackColor));
        }
        monitor->setPalette(p);
    }
}
