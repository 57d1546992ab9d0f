// A GPS receiver for tests of the real program: NMEA sentences of positions given in the sample
// map's grid, an empty track shapefile, and the sample map document with the track layer added.
#pragma once

#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QFile>
#include <QPointF>
#include <QRegularExpression>

#include "workspace/map/LayerNames.h"
#include <cmath>
#include <cstdio>
#include <string>

#include "ProgramRun.h"
#include "testing/Nmea.h"

// The sample map's centre, and the same point in WGS84 (found with GDAL).
constexpr double kBaseX = 678100, kBaseY = 6457500;

struct Geo {
    double lat, lon;
};

// Transforms between the sample map's grid and WGS84, x = easting or longitude.
class Grid {
public:
    Grid()
    {
        grid = OSRNewSpatialReference(nullptr);
        wgs = OSRNewSpatialReference(nullptr);
        OSRImportFromEPSG(grid, 3301);
        OSRImportFromEPSG(wgs, 4326);
        OSRSetAxisMappingStrategy(grid, OAMS_TRADITIONAL_GIS_ORDER);
        OSRSetAxisMappingStrategy(wgs, OAMS_TRADITIONAL_GIS_ORDER);
        toGeo = OCTNewCoordinateTransformation(grid, wgs);
        toGrid = OCTNewCoordinateTransformation(wgs, grid);
    }
    ~Grid()
    {
        OCTDestroyCoordinateTransformation(toGeo);
        OCTDestroyCoordinateTransformation(toGrid);
        OSRDestroySpatialReference(grid);
        OSRDestroySpatialReference(wgs);
    }
    Geo ToGeo(double x, double y) const
    {
        OCTTransform(toGeo, 1, &x, &y, nullptr);
        return {y, x};
    }
    QPointF ToGrid(Geo g) const
    {
        double x = g.lon, y = g.lat;
        OCTTransform(toGrid, 1, &x, &y, nullptr);
        return {x, y};
    }

private:
    OGRSpatialReferenceH grid, wgs;
    OGRCoordinateTransformationH toGeo, toGrid;
};

// An RMC and a GGA sentence at the position.
inline std::string Sentences(Geo g)
{
    char rmc[160], gga[160];
    const double latMin = (g.lat - std::floor(g.lat)) * 60,
                 lonMin = (g.lon - std::floor(g.lon)) * 60;
    std::snprintf(rmc, sizeof rmc,
                  "GPRMC,101530.00,A,%02d%010.7f,N,%03d%010.7f,E,0.5,12.0,141226,,,A", int(g.lat),
                  latMin, int(g.lon), lonMin);
    std::snprintf(gga, sizeof gga,
                  "GPGGA,101530.00,%02d%010.7f,N,%03d%010.7f,E,1,09,0.9,52.0,M,18.0,M,,",
                  int(g.lat), latMin, int(g.lon), lonMin);
    return Nmea(rmc) + Nmea(gga);
}

// An empty line shapefile of the GPS track (GPS_TRACK_LAYER) in L-EST97 with the text field "ID".
inline void MakeTrackFile(const QString& path)
{
    GDALDriverH driver = GDALGetDriverByName("ESRI Shapefile");
    GDALDatasetH ds = GDALCreate(driver, path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(ds, nullptr);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 3301);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, GPS_TRACK_LAYER, srs, wkbLineString, nullptr);
    OGRFieldDefnH id = OGR_Fld_Create("ID", OFTString);
    OGR_Fld_SetWidth(id, 20);
    OGR_L_CreateField(layer, id, 1);
    OGR_Fld_Destroy(id);
    OSRDestroySpatialReference(srs);
    GDALClose(ds);
}

// The sample map document with its files named by full path, and its track layer on the
// test's track file (added when the sample has none).
inline void WriteMapDocument(const QString& path, const QString& trackFile)
{
    QFile in(BinFolder() + "/Maps/default.gst");
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(in.readAll());
    const QRegularExpression file(R"re(("\\TABLE\\(\d+)\\FILE" = ")([^"]+)")re");
    int tables = 0;
    bool sampleTrack = false;
    QString out;
    for (const QString& line : text.split('\n')) {
        const QRegularExpressionMatch m = file.match(line);
        if (m.hasMatch()) {
            tables = std::max(tables, m.captured(2).toInt());
            const bool track = m.captured(3) == "GPS-Track.shp";
            sampleTrack = sampleTrack || track;
            out += m.captured(1) + (track ? trackFile : BinFolder() + "/Maps/" + m.captured(3)) +
                   "\"\n";
        } else if (line.trimmed() != "end_metadata") {
            out += line + '\n';
        }
    }
    if (!sampleTrack) {
        const QString t = QString("\"\\TABLE\\%1").arg(tables + 1);
        out += t + "\" = \"\"\n";
        out += t + "\\FILE\" = \"" + trackFile + "\"\n";
        out += t + "\\DESCRIPTION\" = \"GPS-Track\"\n";
        out += t + "\\ISVISIBLE\" = \"TRUE\"\n";
    }
    out += "end_metadata\n";
    QFile o(path);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly | QIODevice::Truncate));
    o.write(out.toUtf8());
}

// A pseudo-terminal pair: the test writes sentences into one end, the program reads the other
// end (Port()) as its receiver's serial port.
class PseudoTerminal {
public:
    PseudoTerminal()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && (grantpt(master) != 0 || unlockpt(master) != 0)) {
            ::close(master);
            master = -1;
        }
    }
    ~PseudoTerminal()
    {
        if (master >= 0)
            ::close(master);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool IsOpen() const { return master >= 0; }
    QString Port() const
    {
        return master >= 0 ? QString::fromLocal8Bit(ptsname(master)) : QString();
    }
    bool Write(const std::string& text) const
    {
        return master >= 0 && ::write(master, text.data(), text.size()) == ssize_t(text.size());
    }

private:
    int master = -1;
};
