/*
 * This is a scale panel where the user types the map centre, either as projected X and Y or as
 * latitude and longitude, along with the map width in metres. Pressing the change button sends
 * these values to the map host. Refresh fills X, Y and width from the map control and derives
 * latitude and longitude from them. An event filter on the four coordinate edits converts one pair
 * into the other whenever an edit loses focus. It also tracks whether a latitude or longitude edit
 * holds focus, so OnOK can convert a change there that has not been converted yet. After applying,
 * OnOK refreshes again so the fields show the view as the control reports it.
 */
#include "workspace/panels/DialogMapSkaala.h"

#include <QEvent>
#include <cmath>

#include "MapControl.h"
#include "shell/AppData.h"
#include "shell/WindowText.h"
#include "shell/gui/ThemedControls.h"
#include "workspace/gps/Coords.h"
#include "workspace/panelowner/MapPanelOwner.h"
#include "workspace/map/MapHost.h"
#include "workspace/panels/PanelSupport.h"

namespace {

// The labels are only given texts, never read, so their IDs are local here.
constexpr int IDC_LB_LAT = 1126;
constexpr int IDC_LB_LON = 1127;
constexpr int IDC_LB_X = 1128;
constexpr int IDC_LB_Y = 1129;
constexpr int IDC_LB_WIDTH = 1130;

// The width edit gets no event filter in OnInitDialog, so editing it starts no conversion.
const ControlRow kRows[] = {
    {IDC_SCALE_LAT, ControlKind::Edit, 70, 4, 66, 12, nullptr, nullptr,
     ES_RIGHT | ES_AUTOHSCROLL | WS_TABSTOP},
    {IDC_SCALE_LON, ControlKind::Edit, 70, 19, 66, 12, nullptr, nullptr,
     ES_RIGHT | ES_AUTOHSCROLL | WS_TABSTOP},
    {IDC_SCALE_X, ControlKind::Edit, 70, 38, 66, 12, nullptr, nullptr,
     ES_RIGHT | ES_AUTOHSCROLL | WS_TABSTOP},
    {IDC_SCALE_Y, ControlKind::Edit, 70, 53, 66, 12, nullptr, nullptr,
     ES_RIGHT | ES_AUTOHSCROLL | WS_TABSTOP},
    {IDC_SCALE_WIDTH, ControlKind::Edit, 70, 72, 66, 12, nullptr, nullptr,
     ES_RIGHT | ES_AUTOHSCROLL | WS_TABSTOP},
    {IDOK, ControlKind::DefaultButton, 6, 92, 64, 16, "Muuda kaarti", "BT_SCALE_OK", WS_TABSTOP},
    {IDCANCEL, ControlKind::Button, 74, 92, 62, 16, "Loobu", "BT_SCALE_CANCEL", WS_TABSTOP},
    {IDC_LB_LAT, ControlKind::Label, 6, 6, 62, 10, "Lat", "LB_SCALE_LAT"},
    {IDC_LB_LON, ControlKind::Label, 6, 21, 62, 10, "Lon", "LB_SCALE_LON"},
    {IDC_LB_X, ControlKind::Label, 6, 40, 62, 10, "X", "LB_SCALE_X"},
    {IDC_LB_Y, ControlKind::Label, 6, 55, 62, 10, "Y", "LB_SCALE_Y"},
    {IDC_LB_WIDTH, ControlKind::Label, 6, 74, 62, 10, "Kaardi laius (m)", "LB_SCALE_ZOOM"},
};

}  // namespace

CDialogMapSkaala::CDialogMapSkaala(CMapPanelOwner* mapDialog)
    : CFormTemplate(122, PanelParentOf(mapDialog)), mapDialog(mapDialog)
{
    setWindowFlags(Qt::Tool);
    const DialogTemplate dlg{122, "Mõõtkava", "Tahoma", 12, 142, 112};
    Create(dlg, kRows);
}

BOOL CDialogMapSkaala::OnInitDialog()
{
    CFormTemplate::OnInitDialog();
    SetColorScheme(TheAppData().colorScheme ? TheAppData().colorScheme : COLOR_SCHEME_LIGHT);
    SetTexts();
    for (int id : {IDC_SCALE_LAT, IDC_SCALE_LON, IDC_SCALE_X, IDC_SCALE_Y})
        if (QWidget* edit = GetDlgItem<QWidget>(id))
            edit->installEventFilter(this);
    if (auto* ok = GetDlgItem<QPushButton>(IDOK))
        connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    if (auto* cancel = GetDlgItem<QPushButton>(IDCANCEL))
        connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    return 1;
}

void CDialogMapSkaala::SetTexts()
{
    setWindowTitle(QStr(UiText(u"WN_SCALE", u"Mõõtkava")));
    SetDlgItemUIText(this, IDC_LB_LAT, CStrW(u"LB_SCALE_LAT"), CStrW(u"Lat"));
    SetDlgItemUIText(this, IDC_LB_LON, CStrW(u"LB_SCALE_LON"), CStrW(u"Lon"));
    SetDlgItemUIText(this, IDC_LB_X, CStrW(u"LB_SCALE_X"), CStrW(u"X"));
    SetDlgItemUIText(this, IDC_LB_Y, CStrW(u"LB_SCALE_Y"), CStrW(u"Y"));
    SetDlgItemUIText(this, IDC_LB_WIDTH, CStrW(u"LB_SCALE_ZOOM"), CStrW(u"Kaardi laius (m)"));
    SetDlgItemUIText(this, IDOK, CStrW(u"BT_SCALE_OK"), CStrW(u"Muuda kaarti"));
    SetDlgItemUIText(this, IDCANCEL, CStrW(u"BT_SCALE_CANCEL"), CStrW(u"Loobu"));
}

void CDialogMapSkaala::ApplyColors()
{
    for (int id : {IDC_SCALE_LAT, IDC_SCALE_LON, IDC_SCALE_X, IDC_SCALE_Y, IDC_SCALE_WIDTH})
        ApplyColorsToEdit(GetDlgItem<CColorEdit>(id));
    ColorStandardControls();
    ColorGreenButton(GetDlgItem<CColorButton>(IDOK));
    ColorRedButton(GetDlgItem<CColorButton>(IDCANCEL));
}

bool CDialogMapSkaala::eventFilter(QObject* watched, QEvent* event)
{
    // A focus change on X or Y gives geo false, and one on latitude or longitude gives true.
    const int id = ControlId(qobject_cast<QWidget*>(watched));
    const bool geo = id == IDC_SCALE_LAT || id == IDC_SCALE_LON;
    if (event->type() == QEvent::FocusIn) {
        geoFieldActive = geo;
    } else if (event->type() == QEvent::FocusOut) {
        geoFieldActive = false;
        // Losing focus from X or Y rewrites latitude and longitude, and losing focus from either
        // of those rewrites X and Y. The base result is returned, so no event is swallowed.
        SyncCoordinates(!geo);
    }
    return CFormTemplate::eventFilter(watched, event);
}

void CDialogMapSkaala::Refresh()
{
    MapControl* control = mapDialog->GetMapControl();
    // The width field is in metres, as its label says: map units, whatever the distance unit.
    const double width = control ? control->GetExtentWidth() : 0;
    const CGeoPoint centre = control ? control->GetCenter() : CGeoPoint{};
    SetWindowNumber(GetDlgItem<QWidget>(IDC_SCALE_X), centre.x, 1);
    SetWindowNumber(GetDlgItem<QWidget>(IDC_SCALE_Y), centre.y, 1);
    CStrW text;
    // The width is cut toward zero before display; 1234.9 shows as 1234.
    text.Format(u"%d", static_cast<int>(std::trunc(width)));
    SetWindowStr(GetDlgItem<QWidget>(IDC_SCALE_WIDTH), text);
    // Latitude and longitude are derived from the X and Y just written.
    SyncCoordinates(true);
}

void CDialogMapSkaala::SyncCoordinates(bool fromXY)
{
    if (fromXY) {
        double x = GetWindowDouble(GetDlgItem<QWidget>(IDC_SCALE_X));
        double y = GetWindowDouble(GetDlgItem<QWidget>(IDC_SCALE_Y));
        // A zero in either field is taken as empty, and neither pair is touched.
        if (x == 0 || y == 0)
            return;
        // Within the grid's area the easting is always the smaller number.
        if (x > y)
            std::swap(x, y);
        // The conversion works in place. x comes back as longitude and y as latitude, written with
        // 5 decimals; X and Y keep 1.
        Lest97ToGeo(x, y);
        SetWindowNumber(GetDlgItem<QWidget>(IDC_SCALE_LON), x, 5);
        SetWindowNumber(GetDlgItem<QWidget>(IDC_SCALE_LAT), y, 5);
    } else {
        double lon = GetWindowDouble(GetDlgItem<QWidget>(IDC_SCALE_LON));
        double lat = GetWindowDouble(GetDlgItem<QWidget>(IDC_SCALE_LAT));
        if (lon == 0 || lat == 0)
            return;
        // Within the grid's area the latitude is the larger number.
        if (lon > lat)
            std::swap(lon, lat);
        GeoToLest97(lon, lat);
        SetWindowNumber(GetDlgItem<QWidget>(IDC_SCALE_X), lon, 1);
        SetWindowNumber(GetDlgItem<QWidget>(IDC_SCALE_Y), lat, 1);
    }
}

void CDialogMapSkaala::OnOK()
{
    // If focus is still in a latitude or longitude field, for example when Enter triggers the
    // default button, no FocusOut has converted it yet.
    if (geoFieldActive)
        SyncCoordinates(false);
    const double x = GetWindowDouble(GetDlgItem<QWidget>(IDC_SCALE_X));
    const double y = GetWindowDouble(GetDlgItem<QWidget>(IDC_SCALE_Y));
    const double width = GetWindowDouble(GetDlgItem<QWidget>(IDC_SCALE_WIDTH));
    // The view is set from the width and the centre, and nothing is applied without a host. The
    // fields are refreshed either way.
    if (CMapHost* host = mapDialog->GetHost())
        host->SetView(width, x, y);
    Refresh();
}

void CDialogMapSkaala::OnCancel()
{
    // Closing goes through the owner, which hides the panel.
    mapDialog->ShowScalePanel(false);
}
