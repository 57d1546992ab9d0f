// A structural check of a MapInfo table's object file (".map") before GDAL reads it. GDAL's
// MapInfo reader trusts the block pointers, counts and sizes of that file: a damaged one can
// make it walk a block chain or the spatial index round in a circle for ever, write index
// entries past its array, or step through an object block by a length of zero. The check
// reads the file's blocks once and refuses it when any of these could happen.
//
// Layout (little-endian): a header block (512 bytes, 1024 from version 500) whose first bytes
// are the object length table and whose fields at 0x100 give the magic number 42424242, the
// version, the block size, the first index, garbage and tool block; then blocks of the block
// size, each starting with its type byte: 1 spatial index (entry count, entries of four
// coordinates and a child pointer), 2 objects (data length, centre, first and last coordinate
// block, then objects: type byte, id, body of the table's length), 3 coordinates and 5 drawing
// tools (data length, next block of the chain), 4 garbage (next garbage block).
#pragma once

#include <string>

namespace ormidal {

// Block sizes a sound file may give: multiples of 512 up to GDAL's largest.
constexpr int kMapMinBlockSize = 512;
constexpr int kMapMaxBlockSize = 32256;

// The object file GDAL reads beside a ".tab" (the same name with ".map" in any letter case);
// "" when there is none.
std::string MapFileBeside(const std::string& tabPath);
// True when the blocks of the ".map" file hold together: the header is one, every pointer
// lands on a block of the expected type inside the file, counts and lengths fit their
// blocks, the spatial index is a tree and the block chains end. why (may be null) gets the
// first fault found.
bool MapFileSound(const std::string& mapPath, std::string* why = nullptr);
// True when the table has an object file that MapFileSound refuses: GDAL must then not be
// given the table to read.
bool MapFileRefused(const std::string& tabPath, std::string* why = nullptr);

}  // namespace ormidal
