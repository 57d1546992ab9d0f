/*
 * Counts the records of a shapefile's dBase table, and how many of them are marked deleted,
 * straight from the file's bytes. ReadDbfRecords opens the table with openTable and reads its
 * 32-byte header. It trusts the claimed record count only as far as the file's size leaves room
 * for whole records. It then reads up to `limit` records in blocks of about a megabyte and counts
 * the '*' mark each one begins with; FileCloser closes the file on every return.
 */
#include "DbfRecords.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "support/LayerFileSet.h"
#include "support/RegularFile.h"

namespace ormidal {

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// The table of the shapefile's set, the one GDAL reads (support/LayerFileSet.h).
FilePtr openTable(const std::string& shapePath)
{
    return FilePtr(OpenRegularFile(ShapefileSetFile(shapePath, "dbf")));
}

// Little-endian: the bytes 01 02 00 00 give 0x201, which is 513.
uint32_t little32(const unsigned char* b)
{
    return b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

}  // namespace

DbfRecords ReadDbfRecords(const std::string& shapePath, int64_t limit)
{
    // held stays -1 on every early return before the room check, whether the table cannot be
    // opened, its header is short, or its lengths are unusable.
    DbfRecords result;
    FilePtr f = openTable(shapePath);
    // Header: record count at 4, header length (16 bits) at 8, record length (16 bits) at 10.
    unsigned char header[32];
    struct stat st { };
    if (!f || std::fread(header, sizeof header, 1, f.get()) != 1 ||
        fstat(fileno(f.get()), &st) != 0)
        return result;
    // Only the low 31 bits count, so a header claiming 0x80000005 records is read as 5.
    const int64_t claimed = little32(header + 4) & 0x7fffffffu;
    const int64_t headerLength = header[8] | (header[9] << 8);
    const int64_t recordLength = header[10] | (header[11] << 8);
    // A record length of 0 would divide by zero below, and a header shorter than the 32 bytes read
    // would place the records inside it.
    if (recordLength < 1 || headerLength < static_cast<int64_t>(sizeof header))
        return result;
    const int64_t room = std::max<int64_t>(0, static_cast<int64_t>(st.st_size) - headerLength);
    // Example: a 1000-byte file with a 65-byte header and 100-byte records leaves room for 935
    // bytes, which is 9 whole records, so a claim of 20 gives held 9.
    result.held = std::min(claimed, room / recordLength);
    int64_t remaining = std::min(result.held, limit);
    if (remaining <= 0 || std::fseek(f.get(), static_cast<long>(headerLength), SEEK_SET) != 0)
        return result;
    // Whole records in blocks of about a megabyte; the first byte of a record is its mark.
    const int64_t perBlock = std::max<int64_t>(1, (int64_t{1} << 20) / recordLength);
    std::vector<unsigned char> block(static_cast<size_t>(perBlock * recordLength));
    while (remaining > 0) {
        const int64_t want = std::min(perBlock, remaining);
        const size_t got = std::fread(block.data(), static_cast<size_t>(recordLength),
                                      static_cast<size_t>(want), f.get());
        for (size_t i = 0; i < got; ++i)
            result.deleted += block[i * static_cast<size_t>(recordLength)] == '*';
        // A short read ends the count with the marks already seen.
        if (got < static_cast<size_t>(want))
            break;
        remaining -= want;
    }
    return result;
}

}  // namespace ormidal
