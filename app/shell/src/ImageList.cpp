/*
 * Keeps a row of equal-sized ARGB pictures cut from strip images and draws them, and builds such
 * lists from a fixed table that maps program ids to image resources. Create must come first,
 * because it sets the cell size that AddStrip cuts by. GetImage and Draw then address cells by the
 * index AddStrip returned plus the cell's offset.
 */
#include "shell/ImageList.h"

#include <QPainter>

bool CImageList::Create(int width, int height, int initial)
{
    if (width <= 0 || height <= 0)
        return false;
    cx = width;
    cy = height;
    images.clear();
    images.reserve(static_cast<size_t>(std::max(0, initial)));
    return true;
}

int CImageList::AddStrip(const QImage& strip, COLORREF transparent)
{
    // A strip narrower or shorter than one cell, or a list whose cell width is not positive, adds
    // nothing and gives -1.
    if (cx <= 0 || strip.isNull() || strip.width() < cx || strip.height() < cy)
        return -1;
    // Only a strip without alpha is colour-keyed: every pixel whose RGB equals transparent,
    // whatever its alpha, becomes 0 (fully transparent).
    const bool keyed = !strip.hasAlphaChannel();
    QImage argb = strip.convertToFormat(QImage::Format_ARGB32);
    if (keyed) {
        const QRgb key = qRgb(int(GetRValue(transparent)), int(GetGValue(transparent)),
                              int(GetBValue(transparent)));
        for (int y = 0; y < argb.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
            for (int x = 0; x < argb.width(); ++x)
                if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF))
                    line[x] = 0;
        }
    }
    const int first = GetImageCount();
    // Cells are cut left to right from the top rows, for example a 100-pixel strip with cx 32
    // gives cells at 0, 32 and 64, and its last 4 columns are dropped.
    for (int x = 0; x + cx <= argb.width(); x += cx)
        images.push_back(
            argb.copy(x, 0, cx, cy).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return first;
}

QImage CImageList::GetImage(int index) const
{
    if (index < 0 || index >= GetImageCount())
        return QImage();
    return images[static_cast<size_t>(index)];
}

bool CImageList::Draw(QPainter& painter, int index, int x, int y, bool blend50) const
{
    if (index < 0 || index >= GetImageCount())
        return false;
    // The opacity is halved from the painter's current value and restored after drawing, so later
    // drawing with the same painter is unaffected.
    const qreal old = painter.opacity();
    if (blend50)
        painter.setOpacity(old * 0.5);
    painter.drawImage(x, y, images[static_cast<size_t>(index)]);
    painter.setOpacity(old);
    return true;
}

namespace {

struct ProgramBitmap {
    int id;
    const char* resource;
    int cx, cy;  // picture size of a list; 0 for single pictures
    int initial;
    COLORREF transparent;
};

const ProgramBitmap kBitmaps[] = {
    {IDB_TOOLS, ":/images/104-tools.png", 32, 32, 64, RGB(0, 0, 0)},
    {IDB_SELECTION, ":/images/118-selection.png", 32, 32, 13, RGB(0, 0, 0)},
    {IDB_SMALL, ":/images/105-small.png", 24, 24, 10, RGB(255, 255, 255)},
    {IDB_SPLASH, ":/images/132-splash.png", 0, 0, 0, 0},
    {IDR_MAINFRAME, ":/images/103-icon.png", 0, 0, 0, 0},
};

const ProgramBitmap* FindBitmap(int id)
{
    for (const ProgramBitmap& b : kBitmaps)
        if (b.id == id)
            return &b;
    return nullptr;
}

}  // namespace

QImage LoadProgramBitmap(int id)
{
    const ProgramBitmap* b = FindBitmap(id);
    return b ? QImage(QString::fromLatin1(b->resource)) : QImage();
}

bool LoadProgramImageList(CImageList& list, int id)
{
    const ProgramBitmap* b = FindBitmap(id);
    // Entries with cx 0 are single pictures, loadable only through LoadProgramBitmap, and never
    // become a list.
    if (!b || b->cx <= 0 || !list.Create(b->cx, b->cy, b->initial))
        return false;
    return list.AddStrip(LoadProgramBitmap(id), b->transparent) >= 0;
}
