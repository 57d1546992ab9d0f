// The program's pictures from their SVG sources: the image-list strips, the splash picture,
// the icon, and a contact sheet of every list for review.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

struct StripSpec {
    const char* folder;  // the sources: <source>/<folder>/<index>-<name>.svg
    const char* file;    // the strip written
    int cx, cy, count;
};

// The three image lists at the sizes and counts the panels use.
inline constexpr StripSpec kStrips[] = {
    {"tools", "104-tools.png", 32, 32, 64},
    {"selection", "118-selection.png", 32, 32, 16},
    {"small", "105-small.png", 24, 24, 15},
};

// Renders one list's strip (transparent where no source gives a picture). problems receives
// sources that do not fit (a bad name, an index beyond the count, an unreadable SVG).
QImage RenderStrip(const QString& sourceDir, const StripSpec& spec, QStringList& problems);
// Renders one SVG at a size; a null image when it cannot be read.
QImage RenderSvg(const QString& path, int width, int height);
// The contact sheet: every list's pictures, enlarged, on the dark and the light panel colours,
// with their indexes.
QImage ContactSheet(const QList<QImage>& strips);
// Writes every picture and the contact sheet into outDir; false (with problems) on failure.
bool RenderAll(const QString& sourceDir, const QString& outDir, QStringList& problems);
