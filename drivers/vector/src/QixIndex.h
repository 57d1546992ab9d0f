// A shapefile's quadtree spatial index (".qix"): read and checked before GDAL is let use it,
// and rebuilt whole. Keeping the index current at every write would cost a write of the whole
// index per shape, so a layer written to is read without its index (the driver removes it at
// the first write, leaving a mark) and the index is rebuilt once, when the last layer writing
// it is closed for good, or at the next open after a kill (by the mark) or that finds it
// damaged or missing shapes.
#pragma once

#include <shapefil.h>

#include <sys/types.h>
#include <time.h>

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
// refuses for it, or that is not its own: its root's box does not hold the bounds the .shp's
// header gives, or a shape lies outside the box of the node that lists it (the index of another
// set of as many shapes, or of shapes moved since it was made), or a shape with bounds whose
// table row is not deleted is missing from it (a write the index was not brought up to date
// with). GDAL must then not be given the index to read. Every listed shape's box is read from
// the .shp (forward, in large blocks) when the .shp or .shx changed since the index did (the
// shapes may have been moved since); a spread of 256 of them otherwise, so that the open of a
// large layer with its own index does not read its whole .shp. The .shp is read through the
// set's lock where this thread holds it (LockedShapes.h), as by ShapeCountOf and
// RebuildIndexFile.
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

// An index taken out of use while its shapefile is written is marked first: the mark tells the
// next open to rebuild it when the writer is killed before it could, and every other writer
// that the index must not be rebuilt while this one writes. The mark is
// "<index>.<tag>-<n>-out": tag names the writing process for good, with its start, the
// machine, its boot and the pid namespace (support/ProcessIdentity.h), n numbers the marks of
// one process (two of its layers may write one shapefile). It is a second name of the index
// file, or an empty file where there is no index or the file system has no second names; a
// name that GDAL reads never is one. A mark of a process of another pid namespace or machine
// stands as a running writer's. The marks of earlier versions, "<index>.<pid>-out" and tags
// without the namespace, are read too and stand: they cannot tell another namespace's writer
// from an ended one. A writer that finds the index gone and another's mark makes
// its own: the last writer to close rebuilds the index. A writer whose mark another process
// removed makes it again before its next write.
// Every look at the marks that decides, with the mark made or removed and the index removed or
// rebuilt after it, is made under the lock of the shapefile (support/ShapefileLock.h), so that two
// writers closing together never both leave the rebuild to the other.

// The reason given when the lock is held by another process (error texts below).
std::string LockHeldReason(const std::string& shapePath);

// The folder of an index as it stands (device, inode, times of change), known only when it was
// last changed two seconds or more ago: a change right after it may leave its time of change
// as it was. A folder that stands as it stood at a look that found no mark of the index has
// had no mark made in it since.
struct FolderMoment {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
    bool known = false;
    bool operator==(const FolderMoment& o) const;
};
FolderMoment SettledFolderOf(const std::string& index);

// Makes this writer's mark of the index (whether or not the index is there); answers it, empty
// when none could be made.
std::string MarkIndexOutOfUse(const std::string& index);
void RemoveIndexMark(const std::string& mark);
// True when a mark of the index stands, of a writer running or gone.
bool IndexMarked(const std::string& index);
// At the close of a writer whose mark is mark: when another writer's mark stands whose writer
// still runs, only the mark goes (that writer rebuilds the index at its close); else the index
// is rebuilt (RebuildIndexFile) and the mark goes with those of writers gone. False (error set)
// when it could not be rebuilt or the lock is held by another process: the mark then stays for
// a later open. Under the lock.
bool PutIndexBackInUse(const std::string& shapePath, const std::string& index,
                       const std::string& mark, std::string* error);
// Where writers no longer running left marks of the shapefile's index, the index is rebuilt
// (RebuildIndexFile) unless a running writer's mark stands, and their marks go. False (error
// set) when it could not be rebuilt or the lock is held by another process; the marks then
// stay for a later open. Under the lock.
bool RestoreIndexLeftOut(const std::string& shapePath, std::string* error);
// An index that IndexFileRefused refuses at an open is rebuilt (RebuildIndexFile) unless a
// running writer's mark stands (that writer rebuilds it when it closes). False (error set) when
// it was not rebuilt: it is then to be read without. Under the lock.
bool RebuildRefusedIndex(const std::string& shapePath, std::string* error);

}  // namespace ormidal
