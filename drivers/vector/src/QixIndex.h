// A shapefile's quadtree spatial index (".qix"): read and checked before GDAL is let use it,
// and rebuilt whole. Keeping the index current at every write would cost a write of the whole
// index per shape, so a layer written to is read without its index (the driver removes it at
// the first write, leaving a mark) and the index is rebuilt once, when the layer is closed for
// good, or at the next open after a kill (by the mark).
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
// refuses for it, or that is stale: a shape with bounds whose table row is not deleted is
// missing from it (a write the index was not brought up to date with). GDAL must then not be
// given the index to read.
bool IndexFileRefused(const std::string& shapePath);
// Writes the tree in this machine's byte order with the "SQT" header; false on failure.
bool WriteQixFile(SHPTree* tree, const char* path);
// Removes every entry of the shape number; the number of entries removed.
int RemoveShapeFromTree(SHPTree* tree, int shapeId);
void DestroyTree(SHPTree* tree);

// The index file GDAL reads beside the shapefile (ShapefileIndexFile, support/LayerFileSet.h);
// empty when there is none.
std::string IndexFileOf(const std::string& shapePath);
// Writes an index of every shape of the shapefile whose table row is not deleted to
// indexPath, as GDAL makes one, under a temporary name renamed over the file when it is
// complete and reads back whole (support/FileReplacement.h); false (error set) when it could
// not be written: the file is then as it was.
bool RebuildIndexFile(const std::string& shapePath, const std::string& indexPath,
                      std::string* error);

// An index taken out of use while its shapefile is written is marked first, so that the next
// open rebuilds it when the writer is killed before it could: the mark is a second name of the
// index file ("<index>.<pid>-out", or an empty file where the file system has no second
// names), which a name that GDAL reads never is. Answers the mark, empty when none was made.
std::string MarkIndexOutOfUse(const std::string& index);
void RemoveIndexMark(const std::string& mark);
// Where processes no longer running left marks of the shapefile's index: the index is rebuilt
// when there is none (RebuildIndexFile) and the marks go. False (error set) when it could not
// be rebuilt; the marks then stay for a later open.
bool RestoreIndexLeftOut(const std::string& shapePath, std::string* error);

}  // namespace ormidal
