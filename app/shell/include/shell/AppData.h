// CAppData: the main program's settings (one field per key), the image lists and colour scheme
// its load sets up, with the UI text table as its base.
#pragma once

#include "shell/ImageList.h"
#include "shell/Settings.h"
#include "shell/TextTable.h"

class CAppData : public CTextTable {
public:
    // Every text null, every number 0, measureDist 1; the text table as CTextTable builds it.
    CAppData() = default;

    // Reads every key in order with its default, then sets up the language from the setting
    // lang ("Eesti" when empty) and the "Lang/" folder of programFolder. colorScheme becomes 217.
    void LoadSettings(CSettingsStore& store);
    // Writes every key with its current value (LogLevel last).
    void SaveSettings(CSettingsStore& store);

    // Text keys.
    CStrW LastMapFile;
    CStrW lastVersion;
    CStrW GpsComPort;
    CStrW GpsComBaud;
    CStrW alarmWkt;
    CStrW serviceUrl;  // base address of the forest-stand and address service, ending in '/'

    CStrW programFolder;  // the program's folder, ending in '/'

    double mapX = 0, mapY = 0, mapZ = 0;  // view centre and width, map units
    double alarmBuffer = 0;               // work-area alarm distance, metres

    // Integer keys.
    int gpsSamm = 0;
    int gpsAutostart = 0;
    int gpsAutocenter = 0;
    int measureDist = 1;
    int distUnit = 0;
    int areaUnit = 0;
    int trackDist = 0;
    int trackTime = 0;
    int mapBuffer = 0;
    int stTmpVisible = 0;
    int stTmpLabelVisible = 0;
    int stTmpLableDupl = 0;
    int stTmpOverlap = 0;
    int stTmpPartial = 0;
    int stTmpPattern = 0;
    int stTmpTrans = 0;
    int stTmpAlpha = 0;
    int stTmpMaxZoom = 0;
    int stTmpMinZoom = 0;
    int stTmpMaxLblZoom = 0;
    int stTmpMinLblZoom = 0;
    int stTmpLabelZoom = 0;
    int stTmpZoomLayer = 0;
    int stTmpBorderColor = 0;
    int stTmpBorderStyle = 0;
    int stTmpBorderWidth = 0;
    int stTmpBgColor = 0;
    int stTmpFgColor = 0;
    int stTmpLnAlpha = 0;
    int stTmpLnColor = 0;
    int stTmpLnStyle = 0;
    int stTmpLnWidth = 0;
    int LogLevel = 0;
    int askLabel = 0;
    int printSkaala = 0;
    int printLand = 0;
    int maxReplyBytes = 0;  // the largest service reply taken, bytes (kDefaultReplyLimit)

    // State that is no setting.
    // The three shared image lists (tools 104, selection 118, small 105), built at the start
    // of LoadSettings.
    CImageList toolImages;
    CImageList selectionImages;
    CImageList smallImages;
    int colorScheme = 0;  // colour scheme of the panels, 217 after LoadSettings
};

// The default base address of the forest-stand and address service.
extern const char16_t* const kServiceUrl;

// The program's one CAppData.
CAppData& TheAppData();

// Start-up: programFolder from the running program, the settings from AppSettingsStore(), the
// log threshold from LogLevel, and the default map document "Maps/default.gst" in the program
// folder when LastMapFile is empty.
void LoadAppSettings();
