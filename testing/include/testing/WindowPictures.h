// Pictures of windows for a person to look at: with TV_WINDOW_PICTURES naming a folder, what the
// tests grab is also written there as <name>.png.
#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

// The widget as it paints itself, in RGB32; also written into the pictures folder when one is
// named.
inline QImage GrabWindowPicture(QWidget* w, const char* name)
{
    const QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QByteArray dir = qgetenv("TV_WINDOW_PICTURES");
    if (!dir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        img.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) +
                 QLatin1String(".png"));
    }
    return img;
}
