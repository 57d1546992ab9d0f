// imagestrips <source folder> <output folder>: renders the program's pictures from their SVG
// sources (the image-list strips, the splash picture, the icon) and the contact sheet.
#include <QGuiApplication>

#include <cstdio>

#include "ImageStrips.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: imagestrips <source folder> <output folder>\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList problems;
    const bool ok =
        RenderAll(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), problems);
    for (const QString& p : problems)
        std::fprintf(stderr, "imagestrips: %s\n", qPrintable(p));
    return ok ? 0 : 1;
}
