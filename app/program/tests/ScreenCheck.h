// What a test of the real program looks for on the screen: the sample map's points, the map
// window's area, the symbols, the tool panel's buttons, windows by title; clicks; pictures of
// the screen into the folder TV_PICTURES names; a started program ended at the test's end.
#pragma once

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <cmath>
#include <memory>
#include <vector>

#include "ProgramRun.h"
#include "SampleLayer.h"

struct MapPoint {
    double x, y;
};

inline std::vector<MapPoint> SamplePoints()
{
    std::vector<MapPoint> points;
    ForEachSampleFeature("huviobjektid.shp", [&](OGRFeatureH f) {
        if (OGRGeometryH g = OGR_F_GetGeometryRef(f))
            points.push_back({OGR_G_GetX(g, 0), OGR_G_GetY(g, 0)});
    });
    return points;
}

inline bool Near(QRgb c, int r, int g, int b, int tolerance)
{
    return std::abs(qRed(c) - r) <= tolerance && std::abs(qGreen(c) - g) <= tolerance &&
           std::abs(qBlue(c) - b) <= tolerance;
}

// The map window's area on the screen: the map background (0xC0C0C0) fills it where no layer
// draws; it starts right of the tool panel and reaches the screen's right and bottom edges.
inline QRect MapArea(const QImage& screen)
{
    const int row = screen.height() / 2;
    int left = -1;
    for (int x = 0; x < screen.width() && left < 0; ++x)
        if (Near(screen.pixel(x, row), 192, 192, 192, 0))
            left = x;
    if (left < 0)
        return {};
    int top = -1;
    for (int y = 0; y < screen.height() && top < 0; ++y)
        if (Near(screen.pixel(left + 8, y), 192, 192, 192, 0))
            top = y;
    int right = screen.width() - 1;
    while (right > left && !Near(screen.pixel(right, row), 192, 192, 192, 0))
        --right;
    int bottom = screen.height() - 1;
    while (bottom > top && !Near(screen.pixel(left + 8, bottom), 192, 192, 192, 0))
        --bottom;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Whether the symbol colour of the sample's points (200, 30, 30) lies within 8 pixels.
inline bool SymbolNear(const QImage& screen, QPoint p)
{
    for (int dy = -8; dy <= 8; ++dy)
        for (int dx = -8; dx <= 8; ++dx) {
            const QPoint q = p + QPoint(dx, dy);
            if (screen.rect().contains(q) && Near(screen.pixel(q), 200, 30, 30, 40))
                return true;
        }
    return false;
}

// The tool panel's buttons: each ends in a 3-pixel line of RGB 51, 51, 51, found down the
// panel's column a few pixels from its left edge; answers the middle of each button, top to
// bottom.
inline std::vector<int> PanelButtonMiddles(const QImage& screen, int column)
{
    std::vector<int> middles;
    bool inLine = false;
    int top = 0;
    for (int y = 0; y < screen.height(); ++y) {
        const bool line = Near(screen.pixel(column, y), 51, 51, 51, 2);
        if (line && !inLine)
            middles.push_back((top + y) / 2);
        if (!line && inLine)
            top = y;
        inLine = line;
    }
    return middles;
}

inline int CountPanelButtons(const QImage& screen, int column)
{
    return int(PanelButtonMiddles(screen, column).size());
}

// Waits until a window of that title (a regular expression) exists on the display.
inline bool WaitForWindow(const QString& title, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 200) {
        QProcess search;
        search.start("xdotool", {"search", "--name", title});
        search.waitForFinished(10000);
        if (search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty())
            return true;
        QThread::msleep(200);
    }
    return false;
}

// The geometry of the first window of that title (a regular expression), empty when there is
// none after the given tries 200 ms apart.
inline QRect WindowGeometry(const QString& title, int tries = 50)
{
    for (int i = 0; i < tries; ++i) {
        QProcess p;
        p.start("xdotool", {"search", "--name", title, "getwindowgeometry"});
        p.waitForFinished(10000);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QRegularExpressionMatch at =
            QRegularExpression(R"(Position: (\d+),(\d+))").match(out);
        const QRegularExpressionMatch size =
            QRegularExpression(R"(Geometry: (\d+)x(\d+))").match(out);
        if (at.hasMatch() && size.hasMatch())
            return QRect(at.captured(1).toInt(), at.captured(2).toInt(), size.captured(1).toInt(),
                         size.captured(2).toInt());
        QThread::msleep(200);
    }
    return {};
}

// A click with that mouse button (1 left, 3 right) at a point of the screen, through xdotool.
inline void ClickAt(QPoint p, int button = 1)
{
    RunTool("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y()), "click",
                        QString::number(button)});
}

inline void SavePicture(const QImage& image, const QString& name)
{
    if (const char* dir = std::getenv("TV_PICTURES")) {
        QDir().mkpath(dir);
        image.save(QString::fromLocal8Bit(dir) + "/" + name);
    }
}

struct Running {
    std::unique_ptr<QProcess> process;
    ~Running()
    {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
};
