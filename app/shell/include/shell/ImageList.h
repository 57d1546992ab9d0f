// Image lists: pictures of one size cut from a strip, with a mask from the strip's alpha or
// from its transparent colour; and the program's three shared lists, its splash picture and
// its icon, built into the program.
#pragma once

#include <QImage>
#include <QString>
#include <vector>

#include "platform/wintypes.h"

class QPainter;

class CImageList {
public:
    CImageList() = default;
    // An empty list of cx x cy pictures with room for initial pictures.
    bool Create(int cx, int cy, int initial = 0);
    // Cuts the strip into pictures of the list's size, left to right (a rest narrower than one
    // picture is dropped). Pixels of the transparent colour become transparent in a strip
    // without an alpha channel. Answers the index of the first picture added, -1 for none.
    int AddStrip(const QImage& strip, COLORREF transparent);
    int GetImageCount() const { return static_cast<int>(images.size()); }
    QSize GetImageSize() const { return QSize(cx, cy); }
    // The picture at index (ARGB32, premultiplied), a null image outside the list.
    QImage GetImage(int index) const;
    // Draws the picture at index with its top left at (x, y), at half opacity when blended.
    // Nothing for an index outside the list.
    bool Draw(QPainter& painter, int index, int x, int y, bool blend50 = false) const;

private:
    int cx = 0, cy = 0;
    std::vector<QImage> images;
};

// Resource ids of the program's pictures.
constexpr int IDB_TOOLS = 104;      // 32 x 32, 64 pictures, black transparent
constexpr int IDB_SMALL = 105;      // 24 x 24, 15 pictures, white transparent
constexpr int IDB_SELECTION = 118;  // 32 x 32, 16 pictures, black transparent
constexpr int IDB_SPLASH = 132;     // 500 x 300
constexpr int IDR_MAINFRAME = 103;  // the program icon

// A picture built into the program by resource id (the image lists' strips, the splash
// picture, the icon at 256 x 256); a null image for an unknown id.
QImage LoadProgramBitmap(int id);
// Builds one of the three shared lists from its strip (IDB_TOOLS, IDB_SELECTION, IDB_SMALL).
bool LoadProgramImageList(CImageList& list, int id);
