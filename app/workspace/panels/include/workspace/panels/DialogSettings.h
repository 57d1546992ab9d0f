// CDialogSettings: the settings panel of the map dialog: the UI language, the GPS receiver
// (port, speed, track step, automatic start and centring) with Start and Stop, the GPS panel,
// deleting the recorded track, the map document, the units and the work clock.
#pragma once

#include <functional>
#include <string>

#include "shell/gui/FormTemplate.h"

class CMapHost;
class CMapPanelOwner;

// Control identifiers of the settings panel.
enum SettingsPanelId {
    IDC_SETTINGS_LANGUAGE_LABEL = 1151,
    IDC_SETTINGS_LANGUAGE = 1152,
    IDC_SETTINGS_GPS_GROUP = 1133,
    IDC_SETTINGS_PORT_LABEL = 1134,
    IDC_SETTINGS_PORT = 1059,
    IDC_SETTINGS_BAUD_LABEL = 1135,
    IDC_SETTINGS_BAUD = 1060,
    IDC_SETTINGS_GPS_START = 1061,
    IDC_SETTINGS_GPS_STOP = 1062,
    IDC_SETTINGS_GPS_DATA = 1065,
    IDC_SETTINGS_STEP_LABEL = 1136,
    IDC_SETTINGS_STEP = 1072,
    IDC_SETTINGS_STEP_UNIT = 1137,
    IDC_SETTINGS_DELETE_TRACK = 1073,
    IDC_SETTINGS_GPS_AUTOSTART = 1063,
    IDC_SETTINGS_GPS_AUTOCENTER = 1064,
    IDC_SETTINGS_MAP_GROUP = 1009,
    IDC_SETTINGS_MAP_FILE_LABEL = 1138,
    IDC_SETTINGS_MAP_FILE = 1066,
    IDC_SETTINGS_MAP_CHOOSE = 1067,
    IDC_SETTINGS_DIST_UNIT_LABEL = 1139,
    IDC_SETTINGS_DIST_UNIT = 1068,
    IDC_SETTINGS_AREA_UNIT_LABEL = 1140,
    IDC_SETTINGS_AREA_UNIT = 1069,
    IDC_SETTINGS_WORK_GROUP = 1141,
    IDC_SETTINGS_WORK_DIST_LABEL = 1142,
    IDC_SETTINGS_WORK_DIST = 1074,
    IDC_SETTINGS_DIST_RESET = 1075,
    IDC_SETTINGS_WORK_TIME_LABEL = 1143,
    IDC_SETTINGS_WORK_TIME = 1076,
    IDC_SETTINGS_TIME_RESET = 1077,
};

// The device a port number typed alone names: the first of "ttyUSB<n-1>", "ttyACM<n-1>" and
// "ttyS<n-1>" that exists in the device folder, else "ttyS<n-1>" there (COM1 is ttyS0).
CStrW SerialDeviceOfNumber(int number, const std::string& deviceFolder = "/dev");

class CDialogSettings : public CFormTemplate {
public:
    // The window is built at once, hidden.
    explicit CDialogSettings(CMapPanelOwner* mapDialog);
    ~CDialogSettings() override;
    BOOL OnInitDialog() override;
    // The panel's colours on every control.
    void ApplyColors() override;
    void SetTexts() override;
    // The distance and time of the work clock in their fields.
    void ShowWorkCounters();
    // Start and Stop enabled by the running GPS, the automatic-start box from gpsAutostart.
    void RefreshGpsControls();
    // The program's state as it is now, for each show: the fields of settings that changed
    // since the panel last showed them (a field edited and cancelled keeps the edit), both
    // check boxes, Start and Stop by the running GPS, and the work clock.
    void ShowCurrentState();

    // The handlers.
    void OnPortKillFocus();
    void OnStart();
    void OnStop();
    void OnGpsData();
    void OnDeleteTrack();
    void OnChooseMap();
    void OnResetDistance();
    void OnResetTime();
    void OnOK();
    void OnCancel();
    void OnLanguageChanged();

    // The file chooser of the map document: owner, initial path; true with the chosen path.
    using MapFileChooser = std::function<bool(QWidget* owner, const CStrW& initial, CStrW* chosen)>;
    static MapFileChooser SetMapFileChooser(MapFileChooser chooser);
    // The device folder the port rule looks in ("/dev" unless set; tests use a folder of their
    // own).
    static void SetDeviceFolder(const std::string& folder);

protected:
    void reject() override { OnCancel(); }

private:
    void FillUnitLists();
    void FillLanguages();
    void TakeGpsSettings(bool trimPort);
    void ApplyUnits();
    bool OpenChosenMap(const CStrW& mapFile);
    void ReTextPanels();
    bool GpsRunning() const;

    // The fields filled from the settings, and what they were filled with.
    void FillFromSettings();
    // Takes into the settings what the user changed in the fields since they were filled.
    void TakeEditedFields();

    // The settings as the fields were last filled with them: a field that still shows its
    // value was not edited, and a setting that differs from it was changed elsewhere.
    struct Shown {
        CStrW port, baudSetting, step, mapFile;
        CStrW baud;  // the list's text, empty when the setting is not in the list
        bool autostart = false, centre = false;
    };

    // The map dialog's map-control host; null without a map dialog.
    CMapHost* Host() const;

    CMapPanelOwner* mapDialog;
    bool mapChosen = false;  // a map document was chosen with "..." since the last OK
    Shown shown;
};
