// The GPS end to end in the real program under a real X server (run by xvfb-run): NMEA
// sentences written into one end of a pseudo-terminal pair, whose other end is the program's
// port, move the GPS position (GPS_LOCATION_LAYER), add track (GPS_TRACK_LAYER) segments of at
// least gpsSamm metres with their time stamps, restart the track after a jump of 150 m, and ring
// once per processed tick inside the work-area zone.
#include <fcntl.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <cmath>
#include <memory>

#include "GpsFeed.h"
#include "ScreenCheck.h"

namespace {

class GpsX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        GDALAllRegister();
        root = QDir::tempPath() + "/tv-gps-x11-" + QString::number(::getpid());
        run = std::make_unique<ProgramRun>(root);
        QDir().mkpath(root + "/data");
        ASSERT_TRUE(terminal.IsOpen());
        port = terminal.Port();
    }
    void TearDown() override
    {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
        QDir(root).removeRecursively();
    }
    // Writes the sentences of the position until the program logs a processed tick after
    // the given count of them; answers the log line.
    QString FeedUntilProcessed(Geo g, int* processed)
    {
        const std::string text = Sentences(g);
        for (int i = 0; i < 100; ++i) {
            EXPECT_TRUE(terminal.Write(text));
            run->WaitForLog("\x01", 300);  // lets time pass with events running
            const QStringList ticks = TickLines();
            if (ticks.size() > *processed) {
                *processed = int(ticks.size());
                return ticks.back();
            }
        }
        return {};
    }
    QStringList TickLines() const
    {
        QStringList lines;
        for (const QString& line : run->LogSinceMark().split('\n'))
            if (line.contains("GPS fix "))
                lines << line;
        return lines;
    }
    int Sounds() const { return int(run->LogSinceMark().count("Play sound ")); }

    QString root, port;
    std::unique_ptr<ProgramRun> run;
    std::unique_ptr<QProcess> process;
    PseudoTerminal terminal;
};

TEST_F(GpsX11Test, ThePortMovesThePositionWritesTheTrackAndRingsInsideTheZone)
{
    const Grid grid;
    const Geo base = grid.ToGeo(kBaseX, kBaseY);
    const double degreesPerMetre = 1.0 / 111300.0;
    auto north = [&](double metres) { return Geo{base.lat + metres * degreesPerMetre, base.lon}; };

    const QString track = root + "/data/GPS-Track.shp";
    MakeTrackFile(track);
    WriteMapDocument(root + "/data/gps.gst", track);
    run->WriteSetting("LogLevel", 3);
    run->WriteSetting("LastMapFile", root + "/data/gps.gst");
    run->WriteSetting("GpsComPort", port);
    run->WriteSetting("GpsComBaud", "9600");
    run->WriteSetting("gpsAutostart", 1);
    run->WriteSetting("gpsAutocenter", 1);
    run->WriteSetting("gpsSamm", 2);
    run->WriteSetting("trackDist", 0);
    // The work area: an east-west line through the centre, with a 5 m alarm band.
    run->WriteSetting(
        "alarmWkt",
        QString("LINESTRING (%1 %2, %3 %2)").arg(kBaseX - 100).arg(kBaseY).arg(kBaseX + 100));
    run->WriteSetting("alarmBuffer", 50);  // tenths of a metre
    run->WriteSetting("mapX", int(kBaseX));
    run->WriteSetting("mapY", int(kBaseY));
    run->WriteSetting("mapZ", 600);

    run->MarkLog();
    process.reset(run->Start());
    ASSERT_TRUE(run->WaitForLog("Map drawn", 60000)) << run->LogSinceMark().toStdString();

    struct Step {
        double north;        // metres north of the centre (grid north differs a little)
        const char* result;  // what the processed tick did
        int rings;           // sounds of this tick
    };
    const Step steps[] = {
        {0, "seeded", 1},  // in the band: rings; the first fix only starts the track
        {1, "moved", 1},   // 1 m: below gpsSamm
        {3, "moved", 1},   // 3 m from the start: a segment
        {8, "moved", 0},   // outside the band: a segment, no sound
        {12, "moved", 0},  {162, "jumped", 0},  // 150 m: the track starts again
        {166, "moved", 0},                      // a segment from the new start
    };
    int processed = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.north);
        const int before = Sounds();
        const QString line = FeedUntilProcessed(north(step.north), &processed);
        ASSERT_FALSE(line.isEmpty()) << run->LogSinceMark().toStdString();
        EXPECT_TRUE(line.contains(QString("GPS fix ") + step.result)) << line.toStdString();
        // The position in the map's grid.
        const QPointF expected = grid.ToGrid(north(step.north));
        const QStringList parts = line.section(": ", -1).split(' ');
        ASSERT_EQ(parts.size(), 2) << line.toStdString();
        EXPECT_NEAR(parts[0].toDouble(), expected.x(), 0.5) << line.toStdString();
        EXPECT_NEAR(parts[1].toDouble(), expected.y(), 0.5) << line.toStdString();
        EXPECT_EQ(Sounds() - before, step.rings);
    }
    SavePicture(GrabStableScreen(), "gps-track.png");

    ::kill(pid_t(process->processId()), SIGTERM);
    ASSERT_TRUE(process->waitForFinished(30000));
    EXPECT_EQ(run->ReadSetting("trackDist").toInt(), 3 + 5 + 4 + 4);

    // The track file read back with GDAL: four segments with their time stamps.
    GDALDatasetH ds =
        GDALOpenEx(track.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    ASSERT_NE(ds, nullptr);
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    const double ends[4][2] = {{0, 3}, {3, 8}, {8, 12}, {162, 166}};
    int count = 0;
    OGR_L_ResetReading(layer);
    while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
        if (count < 4) {
            OGRGeometryH g = OGR_F_GetGeometryRef(f);
            ASSERT_NE(g, nullptr);
            ASSERT_EQ(OGR_G_GetPointCount(g), 2);
            for (int k = 0; k < 2; ++k) {
                const QPointF expected = grid.ToGrid(north(ends[count][k]));
                EXPECT_NEAR(OGR_G_GetX(g, k), expected.x(), 0.5) << count;
                EXPECT_NEAR(OGR_G_GetY(g, k), expected.y(), 0.5) << count;
            }
            const QString id =
                QString::fromUtf8(OGR_F_GetFieldAsString(f, OGR_F_GetFieldIndex(f, "ID")));
            EXPECT_TRUE(QRegularExpression("^20\\d{12}$").match(id).hasMatch()) << id.toStdString();
        }
        ++count;
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
    EXPECT_EQ(count, 4);
}

}  // namespace
