/*
 * Tests the GPS input paths. CSerial runs over a pseudo terminal, first in non-blocking ticks that
 * feed CNmeaLineBuffer and CNmeaParser, then with blocking reads, then through its error returns
 * and log lines. CLocationSource is tested by installing a factory with SetSourceFactory, which
 * builds either FakeSource, fed reports and errors by hand, or Qt's NMEA source replaying a log.
 * Its events object carries the fix and the status text. The factory is static, shared state, so
 * each test that sets it puts it back to nullptr at the end.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>

#include <filesystem>
#include <string>

#include "serial_test_util.h"
#include "testing/Nmea.h"
#include "platform/clock.h"
#include "shell/AppLog.h"
#include "workspace/gps/Coords.h"
#include "workspace/gps/LocationSource.h"
#include "workspace/gps/NmeaParser.h"
#include "workspace/gps/Serial.h"

namespace {

// One tick of the GPS panel: read what has arrived without waiting and parse the whole lines.
void Tick(CSerial& port, CNmeaLineBuffer& lines, CNmeaParser& parser)
{
    // Read returns only what has already arrived, and Take keeps a trailing partial line until a
    // later tick completes it.
    char buf[1020];
    DWORD n = 0;
    ASSERT_EQ(port.Read(buf, sizeof buf, &n), SERIAL_OK);
    parser.Parse(lines.Take(buf, n));
}

}  // namespace

TEST(SerialGps, ReceiverOverAPseudoTerminal)
{
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    CSerial port;
    ASSERT_EQ(port.Open(CStrW(pty.slave.c_str())), SERIAL_OK);
    ASSERT_EQ(port.Setup(4800, 8, NOPARITY, ONESTOPBIT), SERIAL_OK);
    EXPECT_EQ(port.GetBaudrate(), 4800);
    EXPECT_EQ(port.GetDataBits(), 8);
    EXPECT_EQ(port.GetParity(), NOPARITY);
    EXPECT_EQ(port.GetStopBits(), ONESTOPBIT);
    EXPECT_EQ(port.SetupHandshaking(0), SERIAL_OK);
    EXPECT_EQ(port.GetHandshaking(), 0);

    CNmeaParser parser;
    CNmeaLineBuffer lines;
    // Nothing has arrived: the read returns at once with nothing.
    const uint64_t t0 = MonotonicMilliseconds();
    Tick(port, lines, parser);
    // A read on an empty port must come back at once; 500 ms is the margin allowed.
    EXPECT_LT(MonotonicMilliseconds() - t0, 500u);
    EXPECT_FALSE(parser.fix.valid);

    // The receiver starts mid-sentence and a sentence is split between two ticks.
    const std::string rmc = Nmea("GPRMC,081836,A,5823.456,N,02443.210,E,10.0,84.4,130998,011.3,E");
    const std::string gga = Nmea("GPGGA,081836,5823.456,N,02443.210,E,1,08,0.9,45.4,M,19.6,M,,");
    // The leading fragment is the tail of a sentence whose start was never received, and it must
    // not produce a fix. The GGA sentence is cut after 20 characters, so only RMC is complete in
    // this send.
    pty.Send("3.210,E,1,08*4F\r\n" + rmc + gga.substr(0, 20));
    // Polls up to 100 times with 10 ms pauses, about one second, until the RMC sentence gives a
    // valid fix.
    for (int i = 0; i < 100 && !parser.fix.valid; ++i) {
        QCoreApplication::processEvents();
        Tick(port, lines, parser);
        if (!parser.fix.valid)
            ::usleep(10000);
    }
    EXPECT_TRUE(parser.fix.valid);
    // NMEA gives ddmm.mmm, so 5823.456 is 58 degrees plus 23.456 minutes.
    EXPECT_NEAR(parser.fix.latitude, 58 + 23.456 / 60, 1e-12);
    // 10.0 knots times 1.852 is 18.52 km/h.
    EXPECT_NEAR(parser.fix.speed, 18.52, 1e-12);
    // Satellites come only from GGA, which is still incomplete here.
    EXPECT_EQ(parser.fix.satellites, 0);
    pty.Send(gga.substr(20));
    for (int i = 0; i < 100 && parser.fix.satellites == 0; ++i) {
        Tick(port, lines, parser);
        if (parser.fix.satellites == 0)
            ::usleep(10000);
    }
    EXPECT_EQ(parser.fix.satellites, 8);
    EXPECT_DOUBLE_EQ(parser.fix.altitude, 45.4);
    double x = 24 + 43.210 / 60, y = 58 + 23.456 / 60;
    // GeoToLest97 converts in place, with longitude in x and latitude in y.
    GeoToLest97(x, y);
    EXPECT_NEAR(parser.fix.x, x, 1e-6);

    // Writing goes to the receiver.
    DWORD written = 0;
    EXPECT_EQ(port.Write("$PMTK220,1000*1F\r\n", &written), SERIAL_OK);
    EXPECT_EQ(written, 18u);
    char back[64] = {};
    ssize_t got = 0;
    for (int i = 0; i < 100 && got < 18; ++i) {
        // Reads the echo from the master side, keeping one byte of the buffer spare and pausing
        // when nothing has come yet.
        const ssize_t n = ::read(pty.master, back + got, sizeof back - 1 - size_t(got));
        if (n > 0)
            got += n;
        else
            ::usleep(10000);
    }
    EXPECT_EQ(std::string(back, size_t(got)), "$PMTK220,1000*1F\r\n");

    // Opening a port that is already open fails with a distinct code and leaves it open until
    // Close.
    EXPECT_EQ(port.Open(CStrW(pty.slave.c_str())), SERIAL_ALREADY_INITIALIZED);
    EXPECT_EQ(port.Close(), SERIAL_OK);
    EXPECT_FALSE(port.IsOpen());
}

TEST(SerialGps, BlockingReadsWaitForEveryByte)
{
    Pty pty;
    CSerial port;
    ASSERT_EQ(port.Open(CStrW(pty.slave.c_str())), SERIAL_OK);
    // Mode 1 makes reads block; 7 is rejected as an argument.
    ASSERT_EQ(port.SetupReadTimeouts(1), SERIAL_OK);
    EXPECT_EQ(port.SetupReadTimeouts(7), SERIAL_INVALID_ARG);
    // The six bytes come in two parts 100 ms apart, so a Read that returned early would see only
    // "abc".
    std::thread sender([&] {
        ::usleep(100000);
        pty.Send("abc");
        ::usleep(100000);
        pty.Send("def");
    });
    char buf[6];
    DWORD n = 0;
    EXPECT_EQ(port.Read(buf, 6, &n), SERIAL_OK);
    sender.join();
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(std::string(buf, 6), "abcdef");
}

TEST(SerialGps, ErrorsAndTheirLogLines)
{
    TempLog log;
    CSerial port;
    char buf[8];
    // n starts non-zero so the failed Read is seen to reset it to 0.
    DWORD n = 7;
    EXPECT_EQ(port.Read(buf, sizeof buf, &n), SERIAL_INVALID_HANDLE);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(port.Setup(), SERIAL_INVALID_HANDLE);
    EXPECT_EQ(port.GetBaudrate(), -1);
    EXPECT_EQ(port.GetLastError(), SERIAL_INVALID_HANDLE);
    // Close on a closed port returns OK but still writes a log line.
    EXPECT_EQ(port.Close(), SERIAL_OK);  // closing a closed port leaves no error
    // A port that does not exist, twice: the failure is logged once.
    EXPECT_EQ(port.Open(CStrW(u"/dev/no-such-gps-port")), SERIAL_FILE_NOT_FOUND);
    EXPECT_EQ(port.Open(CStrW(u"/dev/no-such-gps-port")), SERIAL_FILE_NOT_FOUND);
    const std::string text = log.Text();
    EXPECT_NE(text.find("CSerial::Read - Device is not opened"), std::string::npos);
    EXPECT_NE(text.find("CSerial::Setup - Device is not opened"), std::string::npos);
    EXPECT_NE(text.find("CSerial::Close - Method called when device is not open"),
              std::string::npos);
    // Two failed opens of the same path must leave one log line, not two.
    const size_t first = text.find("Open port /dev/no-such-gps-port error");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find("Open port /dev/no-such-gps-port error", first + 1), std::string::npos);
    {
        // The port goes out of scope still open, and its destructor logs that.
        Pty pty;
        CSerial left;
        ASSERT_EQ(left.Open(CStrW(pty.slave.c_str())), SERIAL_OK);
    }
    EXPECT_NE(log.Text().find("CSerial::~CSerial - Serial port not closed"), std::string::npos);
}

// A positioning source that reports what the test hands it.
class FakeSource : public QGeoPositionInfoSource {
public:
    explicit FakeSource(QObject* parent, Error startError = NoError)
        : QGeoPositionInfoSource(parent), failWith(startError)
    {
    }
    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override
    {
        return AllPositioningMethods;
    }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return current; }
    // Start failures are copied into current, where error() reports them just as startUpdates
    // returns.
    void startUpdates() override
    {
        started = true;
        current = failWith;
    }
    void stopUpdates() override { started = false; }
    void requestUpdate(int) override { }
    void Report(const QGeoPositionInfo& info) { emit positionUpdated(info); }
    void Fail(Error e) { emit errorOccurred(e); }
    bool started = false;
    Error failWith;
    Error current = NoError;
};

namespace {
// Builds a report at altitude 37.5 with a ground speed of 5 m/s (18 km/h) and a course of 123. A
// negative radius leaves the accuracy attribute unset.
QGeoPositionInfo Report(double lat, double lon, const QDateTime& at, double radius = -1)
{
    QGeoPositionInfo info(QGeoCoordinate(lat, lon, 37.5), at);
    if (radius >= 0)
        info.setAttribute(QGeoPositionInfo::HorizontalAccuracy, radius);
    info.setAttribute(QGeoPositionInfo::GroundSpeed, 5.0);  // m/s
    info.setAttribute(QGeoPositionInfo::Direction, 123.0);
    return info;
}
}  // namespace

TEST(LocationGps, ReportsIntoTheFix)
{
    FakeSource* fake = nullptr;
    CLocationSource::SetSourceFactory(
        [&](QObject* parent) { return fake = new FakeSource(parent); });
    CLocationSource loc;
    ASSERT_TRUE(loc.Start());
    ASSERT_TRUE(fake && fake->started);
    EXPECT_TRUE(loc.IsActive());
    auto sink = loc.GetEvents();
    ASSERT_TRUE(sink);
    EXPECT_EQ(sink->GetStatus().Utf8(), "Oodatakse koordinaate");

    const QDateTime t0(QDate(2015, 3, 12), QTime(9, 5, 7), Qt::UTC);
    fake->Report(Report(58.38, 26.72, t0, 20));
    GpsFix f = sink->GetFix();
    EXPECT_FALSE(f.valid);  // the first report after a start never is
    EXPECT_EQ(Utf16ToUtf8(f.time), "09:05:07");
    EXPECT_EQ(sink->GetStatus().Utf8(), "Viimane koordinaat: 09:05:07");
    EXPECT_DOUBLE_EQ(f.latitude, 58.38);
    EXPECT_DOUBLE_EQ(f.longitude, 26.72);
    EXPECT_DOUBLE_EQ(f.altitude, 37.5);
    EXPECT_EQ(f.accuracy, 20);
    EXPECT_DOUBLE_EQ(f.speed, 18.0);
    EXPECT_DOUBLE_EQ(f.course, 123.0);
    double x = 26.72, y = 58.38;
    GeoToLest97(x, y);
    EXPECT_DOUBLE_EQ(f.x, x);
    EXPECT_DOUBLE_EQ(f.y, y);

    // A second report one second after the first is valid.
    fake->Report(Report(58.381, 26.721, t0.addSecs(1), 20));
    f = sink->GetFix();
    EXPECT_TRUE(f.valid);
    EXPECT_EQ(f.accuracy, 20);
    // Too inaccurate, then too late after the previous one.
    fake->Report(Report(58.382, 26.722, t0.addSecs(2), 650.7));
    EXPECT_FALSE(sink->GetFix().valid);
    EXPECT_EQ(sink->GetFix().accuracy, 650);
    fake->Report(Report(58.382, 26.722, t0.addSecs(70), 5));
    EXPECT_FALSE(sink->GetFix().valid);
    // This comes one second after the late report, so it is valid.
    fake->Report(Report(58.382, 26.722, t0.addSecs(71)));  // no radius: counts as 0
    EXPECT_TRUE(sink->GetFix().valid);
    // South or west of the grid's quadrant: no grid position.
    fake->Report(Report(-33.9, 18.4, t0.addSecs(72), 5));
    EXPECT_EQ(sink->GetFix().x, 0);
    EXPECT_EQ(sink->GetFix().y, 0);
    fake->Report(QGeoPositionInfo());
    EXPECT_EQ(sink->GetStatus().Utf8(), "Asukoha lugemine ei õnnestunud");

    struct Case {
        QGeoPositionInfoSource::Error error;
        const char* status;
    } cases[] = {
        {QGeoPositionInfoSource::AccessError, "Asukoha õigused puuduvad"},
        {QGeoPositionInfoSource::ClosedError, "Koordinaadid vigased"},
        {QGeoPositionInfoSource::UpdateTimeoutError, "Oodatakse koordinaate"},
        {QGeoPositionInfoSource::UnknownSourceError, "Info puudub"},
    };
    // Each positioning error sets its own status text.
    for (const Case& c : cases) {
        fake->Fail(c.error);
        EXPECT_EQ(sink->GetStatus().Utf8(), c.status);
    }
    loc.Stop();
    EXPECT_FALSE(loc.IsActive());
    EXPECT_EQ(loc.GetStatus().Utf8(), "GPS off");
    // After Stop there is no events object.
    EXPECT_FALSE(loc.GetEvents());
    CLocationSource::SetSourceFactory(nullptr);
}

TEST(LocationGps, StatusTexts)
{
    CLocationEvents e;
    const char* texts[] = {
        "GPS inistialiseeritakse...", "Koordinaadid vigased", "Asukoha õigused puuduvad",
        "Oodatakse koordinaate",      "GPS töötab",           "Info puudub"};
    // Status codes 0 to 5 map, in order, to the six texts.
    for (int s = 0; s < 6; ++s) {
        e.OnStatusChanged(s);
        EXPECT_EQ(e.GetStatus().Utf8(), texts[s]);
    }
}

TEST(LocationGps, StartFailures)
{
    CLocationSource loc;
    // A factory that returns null means no positioning service, so Start fails.
    CLocationSource::SetSourceFactory([](QObject*) { return nullptr; });
    EXPECT_FALSE(loc.Start());
    EXPECT_EQ(loc.GetStatus().Utf8(), "Asukoha teenused puuduvad");
    EXPECT_FALSE(loc.IsActive());
    // A source whose start reports AccessError, and then one reporting ClosedError, each make
    // Start fail with its own status text.
    CLocationSource::SetSourceFactory(
        [](QObject* p) { return new FakeSource(p, QGeoPositionInfoSource::AccessError); });
    EXPECT_FALSE(loc.Start());
    EXPECT_EQ(loc.GetStatus().Utf8(), "Asukoha õiguste päring ebaõnnestus");
    CLocationSource::SetSourceFactory(
        [](QObject* p) { return new FakeSource(p, QGeoPositionInfoSource::ClosedError); });
    EXPECT_FALSE(loc.Start());
    EXPECT_EQ(loc.GetStatus().Utf8(), "GPS initsialiseerimine ei õnnestunud");
    EXPECT_FALSE(loc.GetEvents());
    CLocationSource::SetSourceFactory(nullptr);
}

TEST(LocationGps, QtNmeaSourceEndToEnd)
{
    // Qt Positioning's own NMEA source, replaying a recorded log, stands in for the service.
    QByteArray log;
    log +=
        QByteArray::fromStdString(Nmea("GPRMC,120000,A,5823.456,N,02443.210,E,10.0,84.4,130998,,"));
    log +=
        QByteArray::fromStdString(Nmea("GPRMC,120001,A,5823.460,N,02443.220,E,10.0,84.4,130998,,"));
    // The buffer is reparented to the source, so it is freed along with it.
    auto* buffer = new QBuffer;
    buffer->setData(log);
    CLocationSource::SetSourceFactory([buffer](QObject* parent) {
        // SimulationMode replays the sentences at the pace of their timestamps, so the test waits
        // up to 8 s for the 12:00:01 fix.
        auto* s = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, parent);
        buffer->setParent(s);
        s->setDevice(buffer);
        return s;
    });
    CLocationSource loc;
    ASSERT_TRUE(loc.Start());
    auto sink = loc.GetEvents();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 8000 && Utf16ToUtf8(sink->GetFix().time) != "12:00:01")
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const GpsFix f = sink->GetFix();
    EXPECT_EQ(Utf16ToUtf8(f.time), "12:00:01");
    EXPECT_TRUE(f.valid);
    EXPECT_NEAR(f.latitude, 58 + 23.460 / 60, 1e-9);
    EXPECT_NEAR(f.longitude, 24 + 43.220 / 60, 1e-9);
    // 10.0 knots in km/h, as in the serial test.
    EXPECT_NEAR(f.speed, 18.52, 1e-6);
    loc.Stop();
    CLocationSource::SetSourceFactory(nullptr);
}
