// The desktop's location service as a GPS source, over Qt Positioning: CLocationSource starts
// and stops it, CLocationEvents receives its reports into a GpsFix and a status text.
#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

#include "shell/StrW.h"
#include "workspace/gps/GpsFix.h"

class QGeoPositionInfo;
class QGeoPositionInfoSource;

// Status values of the location reports.
enum LocationReportStatus {
    REPORT_NOT_SUPPORTED = 0,
    REPORT_ERROR = 1,
    REPORT_ACCESS_DENIED = 2,
    REPORT_INITIALIZING = 3,
    REPORT_RUNNING = 4,
};

// The sink of the location reports. Reports may arrive on another thread than the one that
// reads the fix, so the fix and the status are read as copies under a lock.
class CLocationEvents {
public:
    CLocationEvents();

    // A new position: time, position, altitude, error radius, speed and course, the grid
    // position; valid when the error radius is below 500 m and the previous report is less
    // than 60 s old (so the first report after a start never is).
    void OnLocationChanged(const QGeoPositionInfo& report);
    void OnStatusChanged(int status);

    GpsFix GetFix() const;
    CStrW GetStatus() const;

private:
    mutable std::mutex mutex;
    GpsFix fix;
    CStrW status;
    QDateTime previous;  // time of the previous report, invalid until the first
};

class CLocationSource : public QObject {
public:
    // Makes the positioning source (tests install their own; the default is the desktop's).
    using SourceFactory = std::function<QGeoPositionInfoSource*(QObject* parent)>;
    static void SetSourceFactory(SourceFactory factory);

    CLocationSource();
    ~CLocationSource() override;

    // True when the service delivers reports; otherwise the status says why not.
    bool Start();
    void Stop();

    bool IsActive() const { return active; }
    CStrW GetStatus() const { return status; }
    // The sink while started (null otherwise).
    std::shared_ptr<CLocationEvents> GetEvents() const { return events; }

private:
    std::shared_ptr<CLocationEvents> events;
    QGeoPositionInfoSource* source = nullptr;
    bool active = false;
    CStrW status;
};
