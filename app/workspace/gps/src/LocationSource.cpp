/*
 * Feeds positions from a Qt position source into a mutex-guarded GPS fix and status text.
 * CLocationSource::Start builds the source, through a process-wide replaceable factory or the Qt
 * default, and wires its position and error signals to a fresh CLocationEvents through weak
 * references, so signals arriving after Stop or a restart reach nothing. CLocationEvents turns
 * each report into a GpsFix and status under its mutex, and GetFix and GetStatus copy them out
 * under the same lock.
 */
#include "workspace/gps/LocationSource.h"

#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "workspace/gps/Coords.h"

namespace {

std::mutex g_factoryMutex;
// The factory lives in one heap object reached only here, and it is read or written only under
// g_factoryMutex.
CLocationSource::SourceFactory& factorySlot()
{
    static auto* f = new CLocationSource::SourceFactory;
    return *f;
}

}  // namespace

CLocationEvents::CLocationEvents() : status(u"Oodatakse koordinaate")
{
    // Zeroing the fix leaves it invalid, with zero coordinates, until the first good report.
    std::memset(&fix, 0, sizeof fix);
}

GpsFix CLocationEvents::GetFix() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return fix;
}

CStrW CLocationEvents::GetStatus() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return status;
}

void CLocationEvents::OnLocationChanged(const QGeoPositionInfo& report)
{
    std::lock_guard<std::mutex> lock(mutex);
    status.Empty();
    // A bad report changes only the status; the fix from the last good report stays as it was.
    if (!report.isValid() || !report.coordinate().isValid()) {
        status = CStrW(u"Asukoha lugemine ei õnnestunud");
        return;
    }
    QDateTime stamp = report.timestamp().toUTC();
    if (!stamp.isValid())
        stamp = QDateTime::currentDateTimeUtc();
    const QTime t = stamp.time();
    const std::u16string timeText = FormatTextOf(u"%02u:%02u:%02u", unsigned(t.hour()),
                                                 unsigned(t.minute()), unsigned(t.second()));
    // seconds is the gap to the previous report; the first report has none and keeps 86400, which
    // fails the under-60 test below, so it never gives a valid fix.
    double seconds = 86400;
    if (previous.isValid())
        seconds = std::fabs(std::round(previous.msecsTo(stamp) / 1000.0));
    previous = stamp;
    std::memset(fix.time, 0, sizeof fix.time);
    // At most 9 characters are copied into the freshly zeroed buffer.
    std::memcpy(fix.time, timeText.data(), std::min<size_t>(timeText.size(), 9) * sizeof(char16_t));

    const QGeoCoordinate c = report.coordinate();
    fix.latitude = c.latitude();
    status = CStrW(FormatTextOf(u"Viimane koordinaat: %s", timeText));
    fix.longitude = c.longitude();
    fix.altitude =
        c.type() == QGeoCoordinate::Coordinate3D && std::isfinite(c.altitude()) ? c.altitude() : 0;
    double radius = 0;  // an unreadable radius counts as 0
    // A radius that is not finite or is out of int32 range counts as 0, like a missing one, and
    // leaves accuracy as it was.
    if (report.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)) {
        radius = report.attribute(QGeoPositionInfo::HorizontalAccuracy);
        if (std::isfinite(radius) && std::fabs(radius) < 2147483647.0)
            fix.accuracy = static_cast<int32_t>(radius);
        else
            radius = 0;
    }
    // Missing or non-finite speed and course keep the previous report's values; speed is converted
    // from metres per second to km/h.
    if (report.hasAttribute(QGeoPositionInfo::GroundSpeed)) {
        const double metresPerSecond = report.attribute(QGeoPositionInfo::GroundSpeed);
        if (std::isfinite(metresPerSecond))
            fix.speed = metresPerSecond * 3.6;
    }
    if (report.hasAttribute(QGeoPositionInfo::Direction)) {
        const double course = report.attribute(QGeoPositionInfo::Direction);
        if (std::isfinite(course))
            fix.course = course;
    }
    // EST97 map coordinates are computed only when latitude and longitude are both positive;
    // otherwise x and y are zero.
    if (fix.latitude > 0 && fix.longitude > 0) {
        double x = fix.longitude, y = fix.latitude;
        ConvertCoords(x, y, "WGS84", "EST97");
        fix.x = x;
        fix.y = y;
    } else {
        fix.x = fix.y = 0;
    }
    // Example: a report 2 s after the last with a 12 m radius is valid; one with a 600 m radius,
    // or 75 s after the last, is not.
    fix.valid = radius < 500 && seconds < 60;
}

void CLocationEvents::OnStatusChanged(int s)
{
    // The text is picked before locking, so the lock covers only the assignment; unknown codes,
    // such as the -1 that Start sends, give the default text.
    const char16_t* text;
    switch (s) {
    case REPORT_NOT_SUPPORTED:
        text = u"GPS inistialiseeritakse...";
        break;
    case REPORT_ERROR:
        text = u"Koordinaadid vigased";
        break;
    case REPORT_ACCESS_DENIED:
        text = u"Asukoha õigused puuduvad";
        break;
    case REPORT_INITIALIZING:
        text = u"Oodatakse koordinaate";
        break;
    case REPORT_RUNNING:
        text = u"GPS töötab";
        break;
    default:
        text = u"Info puudub";
        break;
    }
    std::lock_guard<std::mutex> lock(mutex);
    status = CStrW(text);
}

void CLocationSource::SetSourceFactory(SourceFactory factory)
{
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    factorySlot() = std::move(factory);
}

CLocationSource::CLocationSource() = default;

CLocationSource::~CLocationSource()
{
    Stop();
}

bool CLocationSource::Start()
{
    // Stopping first means at most one source and one events object are live; the old events are
    // released so late signals find nothing.
    Stop();
    events.reset();
    SourceFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_factoryMutex);
        // The factory is copied under the lock and called outside it.
        factory = factorySlot();
    }
    source = factory ? factory(this) : QGeoPositionInfoSource::createDefaultSource(this);
    if (!source) {
        status = CStrW(u"Asukoha teenused puuduvad");
        active = false;
        return false;
    }
    events = std::make_shared<CLocationEvents>();
    // The lambdas hold only a weak reference, so once events is reset they do nothing; `this` as
    // their context lets the disconnect in Stop remove them.
    std::weak_ptr<CLocationEvents> sink = events;
    connect(source, &QGeoPositionInfoSource::positionUpdated, this,
            [sink](const QGeoPositionInfo& info) {
                if (auto e = sink.lock())
                    e->OnLocationChanged(info);
            });
    connect(source, &QGeoPositionInfoSource::errorOccurred, this,
            [sink](QGeoPositionInfoSource::Error error) {
                auto e = sink.lock();
                if (!e)
                    return;
                switch (error) {
                case QGeoPositionInfoSource::AccessError:
                    e->OnStatusChanged(REPORT_ACCESS_DENIED);
                    break;
                case QGeoPositionInfoSource::ClosedError:
                    e->OnStatusChanged(REPORT_ERROR);
                    break;
                case QGeoPositionInfoSource::UpdateTimeoutError:
                    e->OnStatusChanged(REPORT_INITIALIZING);
                    break;
                default:
                    e->OnStatusChanged(-1);
                    break;
                }
            });
    source->startUpdates();
    // A timeout at start is tolerated, since a fix may still come later; any other error undoes
    // the start and leaves a status text.
    const auto error = source->error();
    if (error != QGeoPositionInfoSource::NoError &&
        error != QGeoPositionInfoSource::UpdateTimeoutError) {
        status = CStrW(error == QGeoPositionInfoSource::AccessError
                           ? u"Asukoha õiguste päring ebaõnnestus"
                           : u"GPS initsialiseerimine ei õnnestunud");
        delete source;
        source = nullptr;
        events.reset();
        active = false;
        return false;
    }
    active = true;
    return true;
}

void CLocationSource::Stop()
{
    // active is cleared even with no source; status becomes the off text only when a running
    // source is torn down.
    active = false;
    if (source) {
        source->stopUpdates();
        disconnect(source, nullptr, this, nullptr);
        delete source;
        source = nullptr;
        events.reset();
        status = CStrW(u"GPS off");
    }
}
