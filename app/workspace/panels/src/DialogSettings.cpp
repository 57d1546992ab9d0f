/*
 * Runs the settings panel for the language, the GPS serial port and speed, the track-saving step,
 * the map document, the distance and area units, and the work counters, built from the control
 * table below and kept in step with the shared application settings. OnInitDialog fills the lists,
 * loads the stored values through FillFromSettings and connects the buttons to their handlers. The
 * Shown record holds the values last written into the fields, so ShowCurrentState rewrites only
 * fields whose stored setting changed, and OnOK writes back only fields the user edited. OnOK then
 * opens a newly chosen map, applies the units, saves the settings, refills the fields and hides
 * the panel, while OnCancel only hides it. The map file chooser and the serial device folder are
 * shared by the whole process and can be replaced.
 */
#include "workspace/panels/DialogSettings.h"

#include <QFileDialog>
#include <QLineEdit>
#include <filesystem>

#include "MapControl.h"
#include "Units.h"
#include "platform/qt/ControlTable.h"
#include "platform/qt/Dialogs.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/WindowText.h"
#include "shell/gui/ThemedControls.h"
#include "workspace/gps/GpsSession.h"
#include "workspace/panelowner/MapPanelOwner.h"
#include "workspace/panels/PanelSupport.h"
#include "workspace/map/MapHost.h"
#include "shell/QtText.h"

namespace {

// Each row gives the control id, its kind, its position and size in dialog units, its default
// text, the UI text key that SetTexts looks up and optional style flags. Rows with no text key
// keep no translated text. ApplyColors walks this same table, so a control left out of it is
// neither created nor coloured.
const ControlRow kSettingsRows[] = {
    {IDC_SETTINGS_LANGUAGE_LABEL, ControlKind::Label, 15, 7, 78, 8, "Vali keel", "LB_LANGUAGE",
     SS_RIGHT},
    {IDC_SETTINGS_LANGUAGE, ControlKind::DropDownList, 96, 6, 90, 162},
    {IDC_SETTINGS_GPS_GROUP, ControlKind::GroupBox, 6, 60, 318, 72, "GPS", "LB_SETTINGS_GPS"},
    {IDC_SETTINGS_PORT_LABEL, ControlKind::Label, 9, 71, 42, 8, "COM port", "LB_SETTINGS_COM",
     SS_RIGHT},
    {IDC_SETTINGS_PORT, ControlKind::Edit, 54, 70, 48, 12, nullptr, nullptr,
     ES_CENTER | ES_AUTOHSCROLL},
    {IDC_SETTINGS_BAUD_LABEL, ControlKind::Label, 9, 89, 42, 8, "Pordi kiirus", "LB_SETTINGS_BAUD",
     SS_RIGHT},
    {IDC_SETTINGS_BAUD, ControlKind::DropDownList, 54, 88, 48, 132},
    {IDC_SETTINGS_GPS_START, ControlKind::Button, 108, 70, 54, 14, "Start",
     "BT_SETTINGS_GPS_START"},
    {IDC_SETTINGS_GPS_STOP, ControlKind::Button, 108, 87, 54, 14, "Stop", "BT_SETTINGS_GPS_STOP"},
    {IDC_SETTINGS_GPS_DATA, ControlKind::Button, 54, 106, 108, 20, "GPS andmed",
     "BT_SETTINGS_GPS_DATA"},
    {IDC_SETTINGS_STEP_LABEL, ControlKind::Label, 163, 70, 86, 8, "Salvesta asukoht iga",
     "LB_SETTINGS_STEP", SS_RIGHT},
    {IDC_SETTINGS_STEP, ControlKind::Edit, 252, 69, 18, 12, nullptr, nullptr, ES_CENTER},
    {IDC_SETTINGS_STEP_UNIT, ControlKind::Label, 273, 70, 50, 8, "m järel",
     "LB_SETTINGS_STEP_UNIT"},
    {IDC_SETTINGS_DELETE_TRACK, ControlKind::Button, 186, 83, 132, 14, "Kustuta rada",
     "BT_SETTINGS_DEL_TRACK"},
    {IDC_SETTINGS_GPS_AUTOSTART, ControlKind::CheckBox, 186, 100, 132, 12,
     "Käivita GPS automaatselt", "BT_SETTINGS_GPS_AUTOSTART"},
    {IDC_SETTINGS_GPS_AUTOCENTER, ControlKind::CheckBox, 186, 113, 132, 12,
     "Hoia GPS asukoht kaardi keskel", "BT_SETTINGS_GPS_AUTOCENTER"},
    {IDC_SETTINGS_MAP_GROUP, ControlKind::GroupBox, 6, 138, 318, 51, "Kaart", "LB_SETTINGS_MAP"},
    {IDC_SETTINGS_MAP_FILE_LABEL, ControlKind::Label, 8, 153, 61, 8, "Kaardifail",
     "LB_SETTINGS_MAP_FILE", SS_RIGHT},
    {IDC_SETTINGS_MAP_FILE, ControlKind::Edit, 72, 152, 198, 12, nullptr, nullptr,
     ES_READONLY | ES_AUTOHSCROLL},
    {IDC_SETTINGS_MAP_CHOOSE, ControlKind::Button, 270, 151, 49, 14, "...", "BT_SETTINGS_MAP"},
    {IDC_SETTINGS_DIST_UNIT_LABEL, ControlKind::Label, 9, 171, 59, 8, "Pikkuse ühik",
     "LB_SETTINGS_DIST_UNIT", SS_RIGHT},
    {IDC_SETTINGS_DIST_UNIT, ControlKind::DropDownList, 72, 170, 78, 150},
    {IDC_SETTINGS_AREA_UNIT_LABEL, ControlKind::Label, 154, 171, 83, 8, "Pindala ühik",
     "LB_SETTINGS_AREA_UNIT", SS_RIGHT},
    {IDC_SETTINGS_AREA_UNIT, ControlKind::DropDownList, 240, 170, 78, 180},
    {IDC_SETTINGS_WORK_GROUP, ControlKind::GroupBox, 6, 198, 318, 40, "Töö kell",
     "LB_SETTINGS_WORK"},
    {IDC_SETTINGS_WORK_DIST_LABEL, ControlKind::Label, 10, 217, 59, 8, "Läbitud vahemaa",
     "LB_SETTINGS_WORK_DIST", SS_RIGHT},
    {IDC_SETTINGS_WORK_DIST, ControlKind::Edit, 72, 216, 54, 12, nullptr, nullptr,
     ES_READONLY | ES_CENTER},
    {IDC_SETTINGS_DIST_RESET, ControlKind::Button, 127, 215, 41, 14, "<< 0",
     "BT_SETTINGS_DIST_RESET"},
    {IDC_SETTINGS_WORK_TIME_LABEL, ControlKind::Label, 171, 217, 56, 8, "Kulunud aeg",
     "LB_SETTINGS_WORK_TIME", SS_RIGHT},
    {IDC_SETTINGS_WORK_TIME, ControlKind::Edit, 230, 216, 48, 12, nullptr, nullptr,
     ES_READONLY | ES_CENTER},
    {IDC_SETTINGS_TIME_RESET, ControlKind::Button, 279, 215, 41, 14, "<< 0",
     "BT_SETTINGS_TIME_RESET"},
    {IDOK, ControlKind::DefaultButton, 6, 246, 78, 18, "OK", "BT_SETTINGS_OK"},
    {IDCANCEL, ControlKind::Button, 246, 246, 78, 18, "Loobu", "BT_SETTINGS_CANCEL"},
};

// Window template of the panel; its first value matches the one the constructor passes to
// CFormTemplate.
const DialogTemplate kSettingsTemplate{116, "Seaded", "Tahoma", 12, 330, 267};

// Speeds offered in the baud list, in list order. A stored speed that is not among them leaves the
// list with no selection.
const char16_t* const kBaudRates[] = {u"4800",  u"9600",  u"14400",  u"19200",  u"38400",
                                      u"56000", u"57600", u"115200", u"128000", u"256000"};
// Unit codes passed to MapControl::UnitName for the item texts and stored as each item's data;
// ApplyUnits reads the chosen code back. The array order is the list order.
const int kDistanceUnits[] = {7, 1, 0, 9, 3, 4};
const int kAreaUnits[] = {29, 21, 28, 15, 14, 23, 17, 18};

// Function-local static, so it is built on first use. While it is empty, OnChooseMap falls back to
// DefaultChooser.
CDialogSettings::MapFileChooser& Chooser()
{
    static CDialogSettings::MapFileChooser chooser;
    return chooser;
}

// Folder that SerialDeviceOfNumber searches when a port number is typed; it starts as "/dev" and
// SetDeviceFolder replaces it.
std::string& DeviceFolder()
{
    static std::string folder = "/dev";
    return folder;
}

CStrW W(const QString& text)
{
    return CStrW(text.toStdU16String());
}

// Opens a file dialog at initial that accepts only an existing file and is filtered to .gst. It
// returns false when the dialog is cancelled or nothing is selected; otherwise it stores the first
// selected path in chosen.
bool DefaultChooser(QWidget* owner, const CStrW& initial, CStrW* chosen)
{
    QFileDialog dialog(owner, QString(), ToQString(initial),
                       QStringLiteral("Gst file (*.gst);;All files(*.*) (*)"));
    dialog.setDefaultSuffix(QStringLiteral("gst"));
    // It opens in the folder with no file name filled in.
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (RunModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    *chosen = W(dialog.selectedFiles().first());
    return true;
}

}  // namespace

// Maps a one-based port number to a device path. Number 1 gives index 0, so with "/dev" it tries
// "/dev/ttyUSB0", then "/dev/ttyACM0", then "/dev/ttyS0" and returns the first that exists. When
// none exists it still returns the ttyS path. The error_code overload does not throw, so a
// filesystem error only counts as a path that does not exist.
CStrW SerialDeviceOfNumber(int number, const std::string& deviceFolder)
{
    const std::string index = std::to_string(number - 1);
    std::string folder = deviceFolder;
    // Adds the separator, so "/dev" and "/dev/" give the same path. An empty folder stays empty,
    // which gives a bare device name.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    for (const char* stem : {"ttyUSB", "ttyACM", "ttyS"}) {
        const std::string path = folder + stem + index;
        std::error_code ec;
        if (std::filesystem::exists(path, ec))
            return CStrW(path.c_str());
    }
    return CStrW((folder + "ttyS" + index).c_str());
}

// Installs a new chooser and returns the old one so the caller can put it back later. An empty
// function brings back the file dialog.
CDialogSettings::MapFileChooser CDialogSettings::SetMapFileChooser(MapFileChooser chooser)
{
    MapFileChooser previous = std::move(Chooser());
    Chooser() = std::move(chooser);
    return previous;
}

void CDialogSettings::SetDeviceFolder(const std::string& folder)
{
    DeviceFolder() = folder;
}

// The panel is a tool window whose parent is taken from the map panel owner. It is built from the
// template and stays hidden until it is shown.
CDialogSettings::CDialogSettings(CMapPanelOwner* mapDialog)
    : CFormTemplate(116, PanelParentOf(mapDialog)), mapDialog(mapDialog)
{
    setWindowFlags(Qt::Tool);
    Create(kSettingsTemplate, kSettingsRows);
    hide();
}

// The three lists are emptied before the controls themselves are destroyed.
CDialogSettings::~CDialogSettings()
{
    for (int id : {IDC_SETTINGS_BAUD, IDC_SETTINGS_DIST_UNIT, IDC_SETTINGS_AREA_UNIT})
        if (auto* list = GetDlgItem<CStrComboBox>(id))
            list->ResetContent();
}

// Sets the title and every row that has a text key, each with the row's own text as the default.
// OnInitDialog calls it, and ReTextPanels calls it again after the language changes.
void CDialogSettings::SetTexts()
{
    setWindowTitle(QStr(UiText(u"WN_SETTINGS", u"Seaded")));
    for (const ControlRow& row : kSettingsRows)
        if (row.textKey)
            SetDlgItemUIText(this, row.id, CStrW(row.textKey), CStrW(row.text));
}

CMapHost* CDialogSettings::Host() const
{
    return mapDialog ? mapDialog->GetHost() : nullptr;
}

// Order matters here. The unit and baud lists must be filled before FillFromSettings, because
// SelectBaud picks the stored speed out of the already filled list. The Start and Stop states set
// above are then corrected from the real GPS state by RefreshGpsControls.
BOOL CDialogSettings::OnInitDialog()
{
    CFormTemplate::OnInitDialog();
    SetColorScheme(TheAppData().colorScheme);
    SetTexts();
    if (auto* start = GetDlgItem<QWidget>(IDC_SETTINGS_GPS_START))
        start->setEnabled(true);
    if (auto* stop = GetDlgItem<QWidget>(IDC_SETTINGS_GPS_STOP))
        stop->setEnabled(false);
    FillUnitLists();
    if (auto* baud = GetDlgItem<CStrComboBox>(IDC_SETTINGS_BAUD))
        for (const char16_t* rate : kBaudRates)
            baud->AddString(CStrW(rate));
    FillFromSettings();
    FillLanguages();
    ShowWorkCounters();
    RefreshGpsControls();

    // Connects the clicked signal of the colour button with the given id to a member handler. A
    // control that is missing, or is not a CColorButton, is skipped without notice.
    auto button = [this](int id, void (CDialogSettings::*handler)()) {
        if (auto* b = GetDlgItem<CColorButton>(id))
            QObject::connect(b, &QPushButton::clicked, this,
                             [this, handler] { (this->*handler)(); });
    };
    button(IDC_SETTINGS_GPS_START, &CDialogSettings::OnStart);
    button(IDC_SETTINGS_GPS_STOP, &CDialogSettings::OnStop);
    button(IDC_SETTINGS_GPS_DATA, &CDialogSettings::OnGpsData);
    button(IDC_SETTINGS_DELETE_TRACK, &CDialogSettings::OnDeleteTrack);
    button(IDC_SETTINGS_MAP_CHOOSE, &CDialogSettings::OnChooseMap);
    button(IDC_SETTINGS_DIST_RESET, &CDialogSettings::OnResetDistance);
    button(IDC_SETTINGS_TIME_RESET, &CDialogSettings::OnResetTime);
    button(IDOK, &CDialogSettings::OnOK);
    button(IDCANCEL, &CDialogSettings::OnCancel);
    // The typed port is converted when editing finishes, either on Enter or when focus leaves the
    // field.
    if (auto* port = GetDlgItem<QLineEdit>(IDC_SETTINGS_PORT))
        QObject::connect(port, &QLineEdit::editingFinished, this, [this] { OnPortKillFocus(); });
    if (auto* languages = GetDlgItem<CStrComboBox>(IDC_SETTINGS_LANGUAGE))
        QObject::connect(languages, &QComboBox::activated, this, [this] { OnLanguageChanged(); });
    return 1;
}

namespace {

// Gives the decimal text of the step, for example 25 gives "25". This text is what gets compared
// with the text in the field.
CStrW StepText(int step)
{
    return CStrW(FormatTextOf(u"%d", step));
}

// Selects the speed in the list (none when it is not there); answers the list's text.
CStrW SelectBaud(CStrComboBox* list, const CStrW& baud)
{
    if (!list)
        return CStrW();
    // Clearing the selection first means a speed that is not in the list leaves nothing selected,
    // instead of keeping the previous selection.
    list->setCurrentIndex(-1);
    list->SelectString(baud);
    return list->GetCurSelText();
}

}  // namespace

// Records in shown the values about to be put into the fields, then writes the port, step and map
// file fields and the two check boxes. For the speed it keeps both the stored setting
// (baudSetting) and the list text that was selected for it (baud). These recorded values are the
// baseline that TakeEditedFields and ShowCurrentState compare against.
void CDialogSettings::FillFromSettings()
{
    const CAppData& s = TheAppData();
    shown = Shown{s.GpsComPort,
                  s.GpsComBaud,
                  StepText(s.gpsSamm),
                  s.LastMapFile,
                  SelectBaud(GetDlgItem<CStrComboBox>(IDC_SETTINGS_BAUD), s.GpsComBaud),
                  s.gpsAutostart == 1,
                  s.gpsAutocenter == 1};
    SetWindowStr(FindControlWidget(this, IDC_SETTINGS_PORT), shown.port);
    SetWindowStr(FindControlWidget(this, IDC_SETTINGS_STEP), shown.step);
    SetWindowStr(FindControlWidget(this, IDC_SETTINGS_MAP_FILE), shown.mapFile);
    if (auto* autostart = GetDlgItem<CColorCheck>(IDC_SETTINGS_GPS_AUTOSTART))
        autostart->SetCheck(shown.autostart);
    if (auto* centre = GetDlgItem<CColorCheck>(IDC_SETTINGS_GPS_AUTOCENTER))
        centre->SetCheck(shown.centre);
}

// Brings the panel up to date with settings changed elsewhere without overwriting edits in fields
// whose setting stayed the same. Each text field is rewritten only when the stored value differs
// from the value last shown. Example: the stored step is still 10 and shown.step is "10", but the
// user typed "5"; the field keeps "5". The check boxes are reset from the settings every time.
void CDialogSettings::ShowCurrentState()
{
    const CAppData& s = TheAppData();
    auto refresh = [this](int id, const CStrW& now, CStrW& was) {
        if (now == was)
            return;
        was = now;
        SetWindowStr(FindControlWidget(this, id), now);
    };
    refresh(IDC_SETTINGS_PORT, s.GpsComPort, shown.port);
    refresh(IDC_SETTINGS_STEP, StepText(s.gpsSamm), shown.step);
    refresh(IDC_SETTINGS_MAP_FILE, s.LastMapFile, shown.mapFile);
    // The speed is compared with the stored setting, not with the list text, because a speed that
    // is missing from the list shows as no selection.
    if (!(s.GpsComBaud == shown.baudSetting)) {
        shown.baudSetting = s.GpsComBaud;
        shown.baud = SelectBaud(GetDlgItem<CStrComboBox>(IDC_SETTINGS_BAUD), s.GpsComBaud);
    }
    shown.autostart = s.gpsAutostart == 1;
    shown.centre = s.gpsAutocenter == 1;
    if (auto* centre = GetDlgItem<CColorCheck>(IDC_SETTINGS_GPS_AUTOCENTER))
        centre->SetCheck(shown.centre);
    ShowWorkCounters();
    RefreshGpsControls();  // the automatic-start box too
}

// Adds one item to each list for every code, using the name from MapControl::UnitName as the text
// and the code as the item data. Without a map control every name is empty. The item whose text
// equals the host's current unit name is selected; an empty or unmatched name leaves nothing
// selected.
void CDialogSettings::FillUnitLists()
{
    CMapHost* host = Host();
    MapControl* control = host ? host->GetMapControl() : nullptr;
    auto fill = [this, control](int id, std::span<const int> codes, const CStrW& current) {
        auto* list = GetDlgItem<CStrComboBox>(id);
        if (!list)
            return;
        for (int code : codes) {
            // The buffer is zeroed, so a missing control, or a name that is not written, gives
            // empty text.
            char name[UNIT_NAME_BUFFER] = {};
            if (control)
                control->UnitName(code, name);
            list->addItem(QString::fromUtf8(name), code);
        }
        list->setCurrentIndex(-1);
        for (int i = 0; i < list->count(); ++i)
            if (W(list->itemText(i)) == current && !current.IsEmpty()) {
                list->setCurrentIndex(i);
                break;
            }
    };
    fill(IDC_SETTINGS_AREA_UNIT, kAreaUnits, host ? host->GetAreaUnitName() : CStrW());
    fill(IDC_SETTINGS_DIST_UNIT, kDistanceUnits, host ? host->GetDistanceUnitName() : CStrW());
}

// Lists the non-empty language names from the settings. When the current language is not among
// them, it is added at the end and selected, so a non-empty current language always shows.
void CDialogSettings::FillLanguages()
{
    auto* list = GetDlgItem<CStrComboBox>(IDC_SETTINGS_LANGUAGE);
    if (!list)
        return;
    list->ResetContent();
    const CAppData& s = TheAppData();
    const CStrList& languages = s.GetLanguages();
    for (int i = 0; i < languages.GetCount(); ++i)
        if (const CStrW name(languages.GetAt(i)); !name.IsEmpty())
            list->AddString(name);
    const CStrW current = s.GetLanguage();
    if (list->SelectString(current) < 0 && !current.IsEmpty()) {
        list->AddString(current);
        list->SelectString(current);
    }
}

// Distances up to 1000 are shown as whole metres, and larger ones as kilometres with three
// decimals, so 1500 gives 1.5 km. Times under 60 are shown as minutes, and longer ones as hours
// with two decimals, so 90 gives 1.5 hours.
void CDialogSettings::ShowWorkCounters()
{
    const CAppData& s = TheAppData();
    CStrW distance, time, number;
    if (s.trackDist <= 1000)
        distance.Format(u"%d %s", s.trackDist, UiText(u"LB_METER", u"m"));
    else
        distance.Format(u"%s %s", number.SetNumber(s.trackDist / 1000.0, 3),
                        UiText(u"LB_KILOMETER", u"km"));
    if (s.trackTime < 60)
        time.Format(u"%d %s", s.trackTime, UiText(u"LB_MINUTE", u"min"));
    else
        time.Format(u"%s %s", number.SetNumber(s.trackTime / 60.0, 2),
                    UiText(u"LB_HOUR", u"tundi"));
    SetWindowStr(FindControlWidget(this, IDC_SETTINGS_WORK_DIST), distance);
    SetWindowStr(FindControlWidget(this, IDC_SETTINGS_WORK_TIME), time);
}

// The check box follows the stored autostart value. Start is enabled only while the GPS is not
// running and Stop only while it runs. With no map dialog GpsRunning is false, so only Start is
// enabled.
void CDialogSettings::RefreshGpsControls()
{
    const CAppData& s = TheAppData();
    if (auto* autostart = GetDlgItem<CColorCheck>(IDC_SETTINGS_GPS_AUTOSTART))
        autostart->SetCheck(s.gpsAutostart == 1);
    if (auto* start = GetDlgItem<QWidget>(IDC_SETTINGS_GPS_START))
        start->setEnabled(!GpsRunning());
    if (auto* stop = GetDlgItem<QWidget>(IDC_SETTINGS_GPS_STOP))
        stop->setEnabled(GpsRunning());
    update();
}

// Text that reads as a positive number is taken as a port number and replaced by a device path,
// both in the settings and in the field. For example, "2" becomes "/dev/ttyUSB1" when that device
// exists. Anything else, including a typed path or 0, is stored exactly as typed.
void CDialogSettings::OnPortKillFocus()
{
    QWidget* field = FindControlWidget(this, IDC_SETTINGS_PORT);
    const CStrW text = GetWindowStr(field);
    CAppData& s = TheAppData();
    if (text.ToInt() > 0) {
        s.GpsComPort = SerialDeviceOfNumber(text.ToInt(), DeviceFolder());
        SetWindowStr(field, s.GpsComPort);
    } else {
        s.GpsComPort = text;
    }
}

// Copies the speed and the port from the fields straight into the settings, without comparing them
// against shown. trimPort removes surrounding spaces from the port; OnStart asks for this and
// OnStop does not.
void CDialogSettings::TakeGpsSettings(bool trimPort)
{
    CAppData& s = TheAppData();
    if (auto* baud = GetDlgItem<CStrComboBox>(IDC_SETTINGS_BAUD))
        s.GpsComBaud = baud->GetCurSelText();
    CStrW port = GetWindowStr(FindControlWidget(this, IDC_SETTINGS_PORT));
    if (trimPort)
        port.Trim();
    s.GpsComPort = port;
}

bool CDialogSettings::GpsRunning() const
{
    return mapDialog && mapDialog->GetGps().IsRunning();
}

// The fields are copied into the settings before the session's Start is called.
void CDialogSettings::OnStart()
{
    TakeGpsSettings(true);
    if (mapDialog)
        mapDialog->GetGps().Start();
    RefreshGpsControls();
}

void CDialogSettings::OnStop()
{
    TakeGpsSettings(false);
    if (mapDialog)
        mapDialog->GetGps().Stop();
    RefreshGpsControls();
}

// Applies and hides the panel exactly as OK does, then shows the GPS panel.
void CDialogSettings::OnGpsData()
{
    OnOK();
    if (mapDialog)
        mapDialog->ShowGpsPanel(true);
}

// The dialog starts in the Maps/ folder under the program folder. A chosen path only goes into the
// read-only field and sets mapChosen; the map itself opens on OK. Cancelling the dialog changes
// nothing.
void CDialogSettings::OnChooseMap()
{
    CStrW initial = TheAppData().programFolder;
    initial.AppendText(u"Maps/");
    CStrW chosen;
    const MapFileChooser& chooser = Chooser();
    if (chooser ? chooser(this, initial, &chosen) : DefaultChooser(this, initial, &chosen)) {
        SetWindowStr(FindControlWidget(this, IDC_SETTINGS_MAP_FILE), chosen);
        mapChosen = true;
    }
    RefreshGpsControls();
}

// The reset takes effect in the shared settings at once, and Cancel does not undo it. It is
// written to the store on the next OK.
void CDialogSettings::OnResetDistance()
{
    TheAppData().trackDist = 0;
    ShowWorkCounters();
    RefreshGpsControls();
}

// Same as the distance reset, for the elapsed time.
void CDialogSettings::OnResetTime()
{
    TheAppData().trackTime = 0;
    ShowWorkCounters();
    RefreshGpsControls();
}

// Writes each field back only when it differs from what FillFromSettings or ShowCurrentState last
// put there. The step is parsed with ToInt, and each check box is stored as 1 or 0.
void CDialogSettings::TakeEditedFields()
{
    CAppData& s = TheAppData();
    if (auto* baud = GetDlgItem<CStrComboBox>(IDC_SETTINGS_BAUD);
        baud && !(baud->GetCurSelText() == shown.baud))
        s.GpsComBaud = baud->GetCurSelText();
    if (const CStrW port = GetWindowStr(FindControlWidget(this, IDC_SETTINGS_PORT));
        !(port == shown.port))
        s.GpsComPort = port;
    if (auto* autostart = GetDlgItem<CColorCheck>(IDC_SETTINGS_GPS_AUTOSTART);
        autostart && autostart->GetCheck() != shown.autostart)
        s.gpsAutostart = autostart->GetCheck() ? 1 : 0;
    if (const CStrW step = GetWindowStr(FindControlWidget(this, IDC_SETTINGS_STEP));
        !(step == shown.step))
        s.gpsSamm = step.ToInt();
    if (auto* centre = GetDlgItem<CColorCheck>(IDC_SETTINGS_GPS_AUTOCENTER);
        centre && centre->GetCheck() != shown.centre)
        s.gpsAutocenter = centre->GetCheck() ? 1 : 0;
}

void CDialogSettings::OnOK()
{
    CAppData& s = TheAppData();
    // Only what the user changed here is taken: a setting changed elsewhere while the panel
    // showed its older value stays as it is.
    TakeEditedFields();
    // File names differ by case on this system: only the same text is the same file.
    const CStrW mapFile = GetWindowStr(FindControlWidget(this, IDC_SETTINGS_MAP_FILE));
    // A map counts as changed only when the field differs from both the shown value and the stored
    // value. Example: with "a.gst" shown and stored, a field reading "b.gst" is changed, while a
    // field reading "a.gst" is not.
    const bool changed = !(mapFile == shown.mapFile) && !(mapFile == s.LastMapFile);
    // The stored document, chosen again while the map does not show it (its last open failed,
    // or another document's open emptied the map), is opened, and told, again.
    const bool chosenAgain = mapChosen && !mapFile.IsEmpty() && mapFile == s.LastMapFile &&
                             mapDialog && !mapDialog->ShowsMapFile(mapFile);
    // The flag is cleared on every OK, so a later OK with no new choice does not reopen the map.
    mapChosen = false;
    // The setting names the document the map shows: one that did not open leaves it, and the
    // field, as they were.
    if ((changed || chosenAgain) && OpenChosenMap(mapFile))
        s.LastMapFile = mapFile;
    // Units are applied and settings saved even when no map was opened. FillFromSettings then
    // resets the shown baseline to the saved values.
    ApplyUnits();
    s.SaveSettings(AppSettingsStore());
    FillFromSettings();
    ShowPanel(SW_HIDE);
}

// Opens the chosen map document; true when the map now shows it. One that cannot be read is
// told with the file and the reason, and the map stays as it was; layers of it that cannot be
// opened are told too.
bool CDialogSettings::OpenChosenMap(const CStrW& mapFile)
{
    if (!mapDialog)
        return false;
    const bool opened = mapDialog->OpenMapFile(mapFile);
    // The problem report runs after every attempt, whether or not the map opened, with this panel
    // as its owner window.
    mapDialog->TellMapFileProblem(GetSafeHwnd());
    return opened;
}

// The units chosen in the lists become the map's and are stored with the settings.
void CDialogSettings::ApplyUnits()
{
    CAppData& s = TheAppData();
    // Nothing happens without a map control and both lists. A list with no selection leaves its
    // unit unchanged.
    MapControl* control = Host() ? Host()->GetMapControl() : nullptr;
    auto* distance = GetDlgItem<CStrComboBox>(IDC_SETTINGS_DIST_UNIT);
    auto* area = GetDlgItem<CStrComboBox>(IDC_SETTINGS_AREA_UNIT);
    if (!control || !distance || !area)
        return;
    if (distance->currentIndex() >= 0) {
        s.distUnit = distance->currentData().toInt();
        control->SetDistanceUnit(s.distUnit);
    }
    if (area->currentIndex() >= 0) {
        s.areaUnit = area->currentData().toInt();
        control->SetAreaUnit(s.areaUnit);
    }
}

// Edits typed into the fields are not taken into the settings.
void CDialogSettings::OnCancel()
{
    ShowPanel(SW_HIDE);
}

// The language is loaded as soon as a list item is activated, not on OK. The map dialog is told
// first, and then every panel is re-texted.
void CDialogSettings::OnLanguageChanged()
{
    auto* list = GetDlgItem<CStrComboBox>(IDC_SETTINGS_LANGUAGE);
    if (!list || list->currentIndex() < 0)
        return;
    TheAppData().LoadLanguage(list->GetCurSelText());
    if (mapDialog)
        mapDialog->LanguageChanged();
    ReTextPanels();
}

// GetPanel gives null for a panel that does not exist, and that panel is skipped.
void CDialogSettings::ReTextPanels()
{
    if (!mapDialog)
        return;
    // Every open panel shows the new language, the GPS panel too.
    for (MapPanel panel :
         {MapPanel::Edit, MapPanel::Info, MapPanel::Layers, MapPanel::Measure, MapPanel::Search,
          MapPanel::Print, MapPanel::Selection, MapPanel::Settings, MapPanel::Scale, MapPanel::Gps})
        if (CFormTemplate* p = mapDialog->GetPanel(panel))
            p->SetTexts();
}

// Nothing is deleted unless the user confirms the question. After the deletion the map dialog is
// told that the selection changed.
void CDialogSettings::OnDeleteTrack()
{
    if (!MessageQuestion(GetSafeHwnd(), &TheAppLog(), UiText(u"WN_WARNING", u"Hoiatus"),
                         UiText(u"MSG_DELETE_TRACK",
                                u"Kõik GPS rajad kustutatakse kaardilt! Kas oled kindel, et "
                                u"soovid seda teha?")
                             .View()))
        return;
    if (!mapDialog)
        return;
    // The old track layer goes, and with it a selection of its objects.
    mapDialog->GetGps().DeleteTrack();
    mapDialog->SelectionChanged();
}

// Applies the base form colours first, then styles each control in the table according to its
// kind.
void CDialogSettings::ApplyColors()
{
    CFormTemplate::ApplyColors();
    ApplyColorsToControls(this, kSettingsRows);
}
