// Upkeep of a shapefile's quadtree spatial index (".qix"). GDAL's shapefile layer deletes the
// index whenever it writes a shape, so the driver keeps the index itself: it reads the whole
// tree before the write and, after it, puts the written shape in (or moves or removes it) and
// writes the tree back in the form GDAL reads, under a temporary name renamed over the index
// (support/FileReplacement.h), so that no part of an index is ever read.
#pragma once

#include <shapefil.h>

#include <string>

namespace ormidal {

// Reads a whole index file into a shapelib tree (byte order from the header, or guessed for a
// file without the "SQT" header); null when the file cannot be opened or is damaged: a count,
// offset or box that does not fit the file or the tree, a tree deeper than any index, bytes
// after it, or a shape id outside 0..shapeCount - 1 (not checked when shapeCount is -1).
SHPTree* ReadQixFile(const char* path, int shapeCount = -1);
// True when ReadQixFile would read the file: the same checks, without building the tree.
bool QixFileSound(const char* path, int shapeCount = -1);
// The number of records of a shapefile (the ".shp" path); -1 when it cannot be read.
int ShapeCountOf(const std::string& shapePath);
// True when the shapefile has an index file (the name GDAL reads it by) that ReadQixFile
// refuses for it: GDAL must then not be given the index to read.
bool IndexFileRefused(const std::string& shapePath);
// Writes the tree in this machine's byte order with the "SQT" header; false on failure.
bool WriteQixFile(SHPTree* tree, const char* path);
// Puts a shape with these bounds into the tree under its number: the root box is widened to
// take it, then shapelib's insertion finds its node.
void AddShapeToTree(SHPTree* tree, int shapeId, double minX, double minY, double maxX, double maxY);
// Removes every entry of the shape number; the number of entries removed.
int RemoveShapeFromTree(SHPTree* tree, int shapeId);
void DestroyTree(SHPTree* tree);

// One write to a shapefile layer, seen from its index: made before the write (reads the index
// when there is one), told what happened after it.
class QixUpkeep {
public:
    // shapePath: the ".shp" file (any extension case); nothing happens when no index exists.
    explicit QixUpkeep(const std::string& shapePath);
    ~QixUpkeep();
    QixUpkeep(const QixUpkeep&) = delete;
    QixUpkeep& operator=(const QixUpkeep&) = delete;

    bool HasIndex() const { return tree != nullptr; }
    const std::string& IndexPath() const { return indexPath; }

    // After a successful write of shape shapeId: hasBounds false means the shape has no
    // geometry (it is only taken out of the index). moved: the shape was there before. An
    // index that was refused is replaced by one built from the whole shapefile.
    void ShapeWritten(int shapeId, bool moved, bool hasBounds, double minX, double minY,
                      double maxX, double maxY);
    void ShapeDeleted(int shapeId);
    // After a failed write: the index file comes back as it was.
    void WriteFailed();

private:
    void writeBack();
    void rebuild();
    std::string shapeFile;
    std::string indexPath;
    SHPTree* tree = nullptr;
    bool damaged = false;  // an index file is there, but refused
};

}  // namespace ormidal
