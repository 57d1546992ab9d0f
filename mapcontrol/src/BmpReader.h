// Windows bitmap files (.bmp) read whole into one block, ready for StretchDIBits: the 40-byte
// information header, the colour table and the pixel rows. Files with the older 12-byte core
// header and files without the 14-byte file header are read too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/qt/DeviceContext.h"

// The most palette entries read; a header asking for more gets this many.
constexpr uint32_t kBmpMaxColours = 256;

struct BmpBlock {
    std::vector<uint8_t> data;  // header, colour table, pixel rows
    size_t bitsOffset = 0;      // where the pixel rows start in data

    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(data.data()); }
    const BITMAPINFOHEADER& Header() const { return Info()->bmiHeader; }
    const uint8_t* Bits() const { return data.data() + bitsOffset; }
};

// Reads the file; false when it is missing or is no bitmap that can be painted (unknown header
// size, compression or bit count, no width or height, sizes beyond what can be held). The pixel
// rows are always held whole: rows the file lacks stay zero, and size fields never make the
// reader allocate or read beyond the rows the width, height and bit count need.
bool ReadBmpFile(const char* path, BmpBlock* out);
