// CDialogGps: the GPS data panel. It starts and stops the position source (a receiver on a
// serial port speaking NMEA, or the desktop's location service), reads it once a second, shows
// the fix and hands every second usable fix to the map (the position, the work-area alarm, the
// track and the autocentre).
#pragma once

#include <QTimer>

#include "shell/gui/FormTemplate.h"
#include "workspace/gps/GpsFix.h"
#include "workspace/gps/GpsTrack.h"
#include "workspace/gps/LocationSource.h"
#include "workspace/gps/NmeaParser.h"
#include "workspace/gps/Serial.h"

class CDialogMap;

// The panel's timer.
constexpr int GPS_TIMER_ID = 1;
constexpr int GPS_TIMER_MS = 1000;

class CDialogGps : public CFormTemplate {
public:
    // owner: the map dialog whose map and work-area zone the panel works on (may be null).
    // The window is built at once, hidden.
    explicit CDialogGps(CDialogMap* owner);
    ~CDialogGps() override;

    // Opens the port of GpsComPort at GpsComBaud (the location service when the port is
    // empty) and starts the timer; an error box when that fails. Nothing while the GPS runs.
    void StartGps();
    // Stops the timer and the source; the fields keep what they show.
    void StopGps();
    // The timer: read the source, show it, and every second tick that read something hand a
    // usable fix to the map.
    void OnTimer(int id);

    void UpdateFields();
    void ClearPanel();
    void CenterOnPosition();
    void SetTexts() override;
    // Button 1057: centre the map on the position at the next processed tick.
    void OnMapButton() { track.recenter = true; }

    BOOL OnInitDialog() override;
    // The panel's colours on every control.
    void ApplyColors() override;
    int ShowPanel(int cmd) override;

    const GpsFix& GetFix() const { return fix; }
    const GpsTrackState& GetTrack() const { return track; }
    int GetTickCounter() const { return tickCount; }
    bool UsesLocationService() const { return useLocation; }
    bool IsTimerActive() const { return timer.isActive(); }
    // What the last processed tick did on the map.
    GpsFixResult GetLastResult() const { return lastResult; }

private:
    // Reads the source into the fix and the monitor text; false when the tick ends here.
    bool ReadSerial(CStrW& monitor);
    bool ReadLocation(CStrW& monitor);

    CDialogMap* owner;
    GpsFix fix{};
    CSerial serial;
    CNmeaParser parser;
    CNmeaLineBuffer lines;
    CLocationSource location;
    int tickCount = 0;
    GpsTrackState track;
    bool useLocation = false;
    QTimer timer;
    GpsFixResult lastResult = GpsFixResult::Ignored;
};

// The map dialog's GPS panel, made (hidden) when it does not exist yet; null without one.
CDialogGps* GpsPanelOf(CDialogMap* dialog);
