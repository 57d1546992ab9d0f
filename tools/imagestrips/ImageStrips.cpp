/*
 * Renders SVG sources into PNG pictures. RenderSvg draws one file at a fixed size onto a
 * transparent image. RenderStrip places a folder's SVGs side by side in one row of cells, using
 * the number at the start of each file name. ContactSheet stacks one enlarged review panel per
 * strip. RenderAll runs these in order over kStrips and the two single pictures, writing into
 * outDir. It records every failure in the shared problems list and carries on, so one bad source
 * does not stop the other outputs.
 */
#include "ImageStrips.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

QImage RenderSvg(const QString& path, int width, int height)
{
    QSvgRenderer svg(path);
    if (!svg.isValid())
        return QImage();
    // The painter draws into the premultiplied format; the result is converted to straight ARGB32
    // before it is returned.
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // render() fits the SVG into the whole target rectangle, so a source whose shape differs from
    // width x height is stretched.
    svg.render(&p, QRectF(0, 0, width, height));
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

QImage RenderStrip(const QString& sourceDir, const StripSpec& spec, QStringList& problems)
{
    // One cell per index, for example 32 * 64 = 2048 by 32 for the tools list; cells that no
    // source fills stay transparent.
    QImage strip(spec.cx * spec.count, spec.cy, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    const QDir dir(sourceDir + QLatin1Char('/') + QLatin1String(spec.folder));
    QPainter p(&strip);
    // Source mode replaces a cell's pixels rather than blending them; if two files share an index,
    // the later one in name order wins.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QFileInfo& f :
         dir.entryInfoList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name)) {
        bool ok = false;
        // The index is the text before the first '-': "3-square.svg" gives 3, while
        // "name-only.svg" and a name with no '-' fail toInt.
        const int index = f.fileName().section(QLatin1Char('-'), 0, 0).toInt(&ok);
        // The index must lie in [0, count); for the small list (count 15), "15-beyond.svg" is
        // reported here.
        if (!ok || index < 0 || index >= spec.count) {
            problems << QStringLiteral("%1: no index of the list").arg(f.filePath());
            continue;
        }
        const QImage picture = RenderSvg(f.filePath(), spec.cx, spec.cy);
        if (picture.isNull()) {
            problems << QStringLiteral("%1: not a readable SVG").arg(f.filePath());
            continue;
        }
        // Index 3 of a 24-pixel list lands at x = 72.
        p.drawImage(index * spec.cx, 0, picture);
    }
    return strip;
}

namespace {

// One list's part of the sheet: rows of 16 cells, each picture twice its size on the dark and
// on the light panel colour, its index below.
QImage SheetPart(const QImage& strip, int cx, int cy, const QString& title)
{
    const int count = strip.width() / cx;
    const int perRow = 16, scale = 2, pad = 6;
    // For 32-pixel pictures a cell is 32*2*2 + 18 = 146 wide and 64 + 12 + 14 = 90 high.
    const int cellW = cx * scale * 2 + pad * 3, cellH = cy * scale + pad * 2 + 14;
    // This is a ceiling division: 64 pictures make 4 rows and 15 make 1.
    const int rows = (count + perRow - 1) / perRow;
    QImage part(perRow * cellW, 24 + rows * cellH, QImage::Format_RGB32);
    part.fill(QColor(0x30, 0x30, 0x30));
    QPainter p(&part);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(6, 0, part.width(), 22), Qt::AlignVCenter, title);
    for (int i = 0; i < count; ++i) {
        const int x = (i % perRow) * cellW, y = 24 + (i / perRow) * cellH;
        // scaled() with default arguments uses fast transformation, so each source pixel becomes a
        // 2x2 block.
        const QImage pic = strip.copy(i * cx, 0, cx, cy).scaled(cx * scale, cy * scale);
        const QRect dark(x + pad, y + pad, cx * scale, cy * scale);
        // QRect::right() is left + width - 1, hence the + 1 before the pad.
        const QRect light(dark.right() + 1 + pad, y + pad, cx * scale, cy * scale);
        p.fillRect(dark, QColor(0x63, 0x63, 0x63));
        p.fillRect(light, QColor(0xF4, 0xF4, 0xF4));
        p.drawImage(dark, pic);
        p.drawImage(light, pic);
        p.setPen(QColor(0xC0, 0xC0, 0xC0));
        p.drawText(QRect(x, dark.bottom() + 1, cellW, 14), Qt::AlignCenter, QString::number(i));
    }
    return part;
}

}  // namespace

QImage ContactSheet(const QList<QImage>& strips)
{
    QList<QImage> parts;
    int width = 0, height = 0;
    // Strips are paired with kStrips by position, stopping at the shorter of the two, so the
    // caller must pass them in kStrips order.
    for (int i = 0; i < strips.size() && i < int(std::size(kStrips)); ++i) {
        const StripSpec& s = kStrips[i];
        parts << SheetPart(strips[i], s.cx, s.cy,
                           QStringLiteral("%1 (%2 x %3, %4 pictures)")
                               .arg(QLatin1String(s.file))
                               .arg(s.cx)
                               .arg(s.cy)
                               .arg(s.count));
        // The sheet is as wide as the widest part and as tall as all parts together.
        width = std::max(width, parts.last().width());
        height += parts.last().height();
    }
    QImage sheet(width, height, QImage::Format_RGB32);
    sheet.fill(QColor(0x30, 0x30, 0x30));
    QPainter p(&sheet);
    int y = 0;
    for (const QImage& part : parts) {
        p.drawImage(0, y, part);
        y += part.height();
    }
    return sheet;
}

bool RenderAll(const QString& sourceDir, const QString& outDir, QStringList& problems)
{
    // If the folder cannot be made, the saves below fail and report it.
    QDir().mkpath(outDir);
    QList<QImage> strips;
    for (const StripSpec& s : kStrips) {
        // The strip is kept even when its save fails, so the contact sheet still shows it.
        strips << RenderStrip(sourceDir, s, problems);
        if (!strips.last().save(outDir + QLatin1Char('/') + QLatin1String(s.file)))
            problems << QStringLiteral("cannot write %1").arg(QLatin1String(s.file));
    }
    const struct {
        const char* source;
        const char* file;
        int width, height;
    } singles[] = {{"splash.svg", "132-splash.png", 500, 300},
                   {"icon.svg", "103-icon.png", 256, 256}};
    for (const auto& s : singles) {
        const QImage img =
            RenderSvg(sourceDir + QLatin1Char('/') + QLatin1String(s.source), s.width, s.height);
        // An unreadable SVG and a failed save give the same message.
        if (img.isNull() || !img.save(outDir + QLatin1Char('/') + QLatin1String(s.file)))
            problems << QStringLiteral("cannot render %1").arg(QLatin1String(s.source));
    }
    if (!ContactSheet(strips).save(outDir + QStringLiteral("/contact-sheet.png")))
        problems << QStringLiteral("cannot write the contact sheet");
    // Success means no step, including RenderStrip's per-source checks, added a problem.
    return problems.isEmpty();
}
