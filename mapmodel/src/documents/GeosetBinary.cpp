// The binary geoset form: a 348-byte header and 712-byte records, all integers 32-bit and
// doubles IEEE 754, little-endian, texts zero-terminated within their fields. Files made by
// the Windows programs read here and ours read there, so both directions go field by field
// through the layout tables below, whatever this machine's byte order and struct padding.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "documents/GeosetDocument.h"
#include "platform/numbers.h"

namespace {

// How a field is converted: I32 and U32 both move as four little-endian bytes whose bit pattern
// carries the sign, F64 as the eight bytes of its IEEE 754 bit pattern, and Text as a
// zero-terminated byte field of its own size.
enum class Kind { I32, U32, F64, Text };

// One stored field, tying its place in the 712-byte record to the place of the same member in
// CGeosetTable; name is used only in problem lines such as "record 2: zoomMin is not a number".
struct Field {
    const char* name;
    size_t offset;  // in the stored record
    size_t size;
    Kind kind;
    size_t member;  // offset of the member in CGeosetTable
};

// The record's fields in stored order, each as member, stored offset, byte size and kind; the list
// is expanded twice below, once into the kFields table that reader and writer loop over and once
// into static_asserts, so a field added here is both converted and checked.
#define GEOSET_TABLE_FIELDS(X)                                                                     \
    X(reserved0, 0, 4, I32)                                                                        \
    X(reserved1, 4, 4, I32)                                                                        \
    X(hasBrush, 8, 4, I32)                                                                         \
    X(hasFont, 12, 4, I32)                                                                         \
    X(hasLinePen, 16, 4, I32)                                                                      \
    X(hasSymbol, 20, 4, I32)                                                                       \
    X(hasLabel, 24, 4, I32)                                                                        \
    X(hasZoom, 28, 4, I32)                                                                         \
    X(hasRaster, 32, 4, I32)                                                                       \
    X(isVisible, 36, 4, I32)                                                                       \
    X(autoLabel, 40, 4, I32)                                                                       \
    X(drawLabelsAfter, 44, 4, I32)                                                                 \
    X(showLineDirection, 48, 4, I32)                                                               \
    X(showNodes, 52, 4, I32)                                                                       \
    X(showCentroids, 56, 4, I32)                                                                   \
    X(editable, 60, 4, I32)                                                                        \
    X(selectable, 64, 4, I32)                                                                      \
    X(registerInGeoDict, 68, 4, I32)                                                               \
    X(zoomMin, 72, 8, F64)                                                                         \
    X(zoomMax, 80, 8, F64)                                                                         \
    X(zoomUnit, 88, 4, I32)                                                                        \
    X(brushPattern, 92, 4, I32)                                                                    \
    X(brushForecolor, 96, 4, U32)                                                                  \
    X(brushBackcolor, 100, 4, U32)                                                                 \
    X(brushTransparent, 104, 4, I32)                                                               \
    X(penLineWidth, 108, 4, I32)                                                                   \
    X(penLineStyle, 112, 4, I32)                                                                   \
    X(penPattern, 116, 4, I32)                                                                     \
    X(penColor, 120, 4, U32)                                                                       \
    X(brushAlpha, 124, 4, I32)                                                                     \
    X(linePenLineWidth, 128, 4, I32)                                                               \
    X(linePenLineStyle, 132, 4, I32)                                                               \
    X(linePenPattern, 136, 4, I32)                                                                 \
    X(linePenColor, 140, 4, U32)                                                                   \
    X(fontStyle, 144, 4, I32)                                                                      \
    X(fontExtStyle, 148, 4, I32)                                                                   \
    X(fontSize, 152, 4, I32)                                                                       \
    X(fontForecolor, 156, 4, U32)                                                                  \
    X(fontBackcolor, 160, 4, U32)                                                                  \
    X(fontOpaque, 164, 4, I32)                                                                     \
    X(rasterTransparent, 168, 4, I32)                                                              \
    X(rasterTransparentColor, 172, 4, U32)                                                         \
    X(rasterAlpha, 176, 4, I32)                                                                    \
    X(rasterBrightness, 180, 4, I32)                                                               \
    X(rasterContrast, 184, 4, I32)                                                                 \
    X(rasterGrayscale, 188, 4, I32)                                                                \
    X(symbolType, 192, 4, I32)                                                                     \
    X(symbolCode, 196, 4, I32)                                                                     \
    X(symbolColor, 200, 4, U32)                                                                    \
    X(symbolPointsize, 204, 4, I32)                                                                \
    X(symbolFontStyle, 208, 4, I32)                                                                \
    X(symbolFontExtStyle, 212, 4, I32)                                                             \
    X(symbolFontSize, 216, 4, I32)                                                                 \
    X(symbolFontForecolor, 220, 4, U32)                                                            \
    X(symbolFontBackcolor, 224, 4, U32)                                                            \
    X(symbolFontOpaque, 228, 4, I32)                                                               \
    X(symbolFontRotation, 232, 4, I32)                                                             \
    X(labelFontStyle, 236, 4, I32)                                                                 \
    X(labelFontExtStyle, 240, 4, I32)                                                              \
    X(labelFontSize, 244, 4, I32)                                                                  \
    X(labelFontForecolor, 248, 4, U32)                                                             \
    X(labelFontBackcolor, 252, 4, U32)                                                             \
    X(labelFontOpaque, 256, 4, I32)                                                                \
    X(labelDuplicate, 260, 4, I32)                                                                 \
    X(labelAlong, 264, 4, I32)                                                                     \
    X(labelOverlap, 268, 4, I32)                                                                   \
    X(labelPartialObjects, 272, 4, I32)                                                            \
    X(labelLineType, 276, 4, I32)                                                                  \
    X(labelOffset, 280, 4, I32)                                                                    \
    X(labelPosition, 284, 4, I32)                                                                  \
    X(labelZoomMin, 288, 8, F64)                                                                   \
    X(labelZoomMax, 296, 8, F64)                                                                   \
    X(hasLabelZoom, 304, 4, I32)                                                                   \
    X(reserved2, 308, 4, I32)                                                                      \
    X(file, 312, 150, Text)                                                                        \
    X(description, 462, 50, Text)                                                                  \
    X(labelField, 512, 50, Text)                                                                   \
    X(labelFontDescription, 562, 50, Text)                                                         \
    X(fontDescription, 612, 50, Text)                                                              \
    X(symbolFontDescription, 662, 50, Text)

// Each entry also records offsetof the member, so the conversions reach a member by its byte
// offset without naming it.
#define GEOSET_FIELD_ENTRY(member, off, bytes, kind)                                               \
    {#member, off, bytes, Kind::kind, offsetof(CGeosetTable, member)},
constexpr Field kFields[] = {GEOSET_TABLE_FIELDS(GEOSET_FIELD_ENTRY)};

// Every member sits at its stored offset, with the stored size.
#define GEOSET_FIELD_CHECK(member, off, bytes, kind)                                               \
    static_assert(offsetof(CGeosetTable, member) == (off), #member);                               \
    static_assert(sizeof(CGeosetTable::member) == (bytes), #member);
// Two static_asserts per field; together with the sizeof check after them, a member moved, resized
// or reordered in CGeosetTable stops the build instead of shifting every later field in files.
GEOSET_TABLE_FIELDS(GEOSET_FIELD_CHECK)
static_assert(sizeof(CGeosetTable) == GEOSET_TABLE_SIZE);

// The stored fields follow each other without a gap and fill the record exactly.
constexpr bool FieldsTile()
{
    // Each offset must equal the end of the previous field: reserved0 at 0 with 4 bytes moves at
    // to 4, zoomMin at 72 with 8 bytes moves it to 80, and the last text at 662 with 50 bytes ends
    // at 712.
    size_t at = 0;
    for (const Field& f : kFields) {
        if (f.offset != at)
            return false;
        at += f.size;
    }
    return at == GEOSET_TABLE_SIZE;
}
static_assert(FieldsTile(), "the record's fields must tile its 712 bytes");

// The header.
constexpr size_t kHeaderLayout = 0;
// Each header offset is the previous one plus the previous field's size, as the asserts below
// check: the 256-byte projection from 8 puts CENTER at 264, CENTER and CENTER_USER take two
// doubles each, and MBR's four doubles run from 296 to 328.
constexpr size_t kHeaderCount = 4;
constexpr size_t kHeaderProjection = 8;
constexpr size_t kHeaderCenter = 264;
constexpr size_t kHeaderCenterUser = 280;
constexpr size_t kHeaderMbr = 296;
constexpr size_t kHeaderZoomLevel = 328;
constexpr size_t kHeaderAutoLayer = 336;
constexpr size_t kHeaderMapUnit = 340;
constexpr size_t kHeaderRotation = 344;
static_assert(kHeaderCount == kHeaderLayout + 4);
static_assert(kHeaderProjection == kHeaderCount + 4);
static_assert(kHeaderCenter == kHeaderProjection + GEOSET_PROJECTION_SIZE);
static_assert(kHeaderCenterUser == kHeaderCenter + 16);
static_assert(kHeaderMbr == kHeaderCenterUser + 16);
static_assert(kHeaderZoomLevel == kHeaderMbr + 32);
static_assert(kHeaderAutoLayer == kHeaderZoomLevel + 8);
static_assert(kHeaderMapUnit == kHeaderAutoLayer + 4);
static_assert(kHeaderRotation == kHeaderMapUnit + 4);
static_assert(kHeaderRotation + 4 == GEOSET_HEADER_SIZE);

// Written at header offset 0 and passed to NewTable; the reader does not read it back.
constexpr int32_t kLayoutVersion = 1;

// ---- Little-endian fields ----

void PutU32(unsigned char* p, uint32_t v)
{
    // Least significant byte first, whatever this machine's byte order: 0x11223344 is stored as 44
    // 33 22 11.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t GetU32(const unsigned char* p)
{
    // Reassembles the bytes least significant first; signed fields get their sign back from the
    // caller's cast to int32_t.
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

void PutF64(unsigned char* p, double d)
{
    // The double's bits go into an integer through memcpy and are then stored low byte first like
    // a 64-bit integer, so the stored pattern is the same on machines of either byte order.
    uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

double GetF64(const unsigned char* p)
{
    // The reverse of PutF64; NaN and infinities come through unchanged and are screened by the
    // callers.
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= static_cast<uint64_t>(p[i]) << (8 * i);
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

// A text into a zero-padded field of size bytes; false when it does not fit.
bool PutText(unsigned char* p, size_t size, const char* text)
{
    // The field is zeroed before the length test, so a text that does not fit leaves an empty
    // field, never a cut one; a text of exactly size - 1 bytes fits with its terminator in the
    // last byte.
    size_t n = std::strlen(text);
    std::memset(p, 0, size);
    if (n > size - 1)
        return false;
    std::memcpy(p, text, n);
    return true;
}

// The text of a field; false when the field holds no terminator, in which case the text is
// cut before its last byte (and before a character that would be split).
bool GetText(const unsigned char* p, size_t size, char* out)
{
    // With a terminator the text is everything before it; without one n starts at size - 1,
    // leaving room for the terminator that out always gets.
    const void* end = std::memchr(p, 0, size);
    size_t n = end ? static_cast<size_t>(static_cast<const unsigned char*>(end) - p) : size - 1;
    // p[n] is the first byte left out; while it is a UTF-8 continuation byte (10xxxxxx), the
    // character it belongs to began earlier, so the cut moves back to that character's lead byte
    // and drops it whole.
    if (!end)
        while (n > 0 && (p[n] & 0xC0) == 0x80)
            --n;
    std::memcpy(out, p, n);
    // out receives size bytes in all, the kept text followed by zeros, so out can be the record
    // member itself and no stale bytes stay behind.
    std::memset(out + n, 0, size - n);
    return end != nullptr;
}

// The member that f describes, reached through the offset stored in kFields; the const overload
// serves the encoder.
unsigned char* MemberOf(CGeosetTable& t, const Field& f)
{
    return reinterpret_cast<unsigned char*>(&t) + f.member;
}

const unsigned char* MemberOf(const CGeosetTable& t, const Field& f)
{
    return reinterpret_cast<const unsigned char*>(&t) + f.member;
}

// Writes every field of t into out at its stored offset; out must hold GEOSET_TABLE_SIZE bytes,
// and each of them is written because the fields tile the record.
void EncodeRecord(const CGeosetTable& t, unsigned char* out)
{
    for (const Field& f : kFields) {
        const unsigned char* m = MemberOf(t, f);
        switch (f.kind) {
        case Kind::I32:
        case Kind::U32: {
            uint32_t v;
            std::memcpy(&v, m, 4);
            PutU32(out + f.offset, v);
            break;
        }
        case Kind::F64: {
            double d;
            std::memcpy(&d, m, 8);
            PutF64(out + f.offset, d);
            break;
        }
        case Kind::Text: {
            // The record's own texts always hold their terminator.
            char text[GEOSET_FILE_SIZE];
            // The buffer is sized for the largest text field (150 bytes for file); GetText takes
            // the text up to its terminator and PutText zero-pads the rest, so bytes after a
            // terminator in memory are not carried into the file.
            GetText(m, f.size, text);
            PutText(out + f.offset, f.size, text);
            break;
        }
        }
    }
}

}  // namespace

// Reads the header, then as many records as the header announces and the file can hold; every
// oddity is logged through Problem and the read still succeeds, so false comes only from a file
// shorter than the header.
bool CGeoset::ReadBinary(FILE* in, long long size)
{
    unsigned char header[GEOSET_HEADER_SIZE];
    // size comes from the caller (fstat in ReadBinaryGeoset); a size under 348 fails before
    // reading, as does a short fread.
    if (size < GEOSET_HEADER_SIZE || std::fread(header, 1, sizeof header, in) != sizeof header) {
        Problem("the file ends inside the %d-byte header", GEOSET_HEADER_SIZE);
        return false;
    }
    // A non-finite header double is logged under its key name and replaced by 0.
    auto finite = [this](double d, const char* what) {
        if (std::isfinite(d))
            return d;
        Problem("%s is not a number", what);
        return 0.0;
    };
    // The stored layout version is not needed: there is one record layout.
    int32_t count = static_cast<int32_t>(GetU32(header + kHeaderCount));
    char text[GEOSET_PROJECTION_SIZE];
    // Without a terminator the projection keeps at most its first 255 bytes, cut before a split
    // character.
    if (!GetText(header + kHeaderProjection, GEOSET_PROJECTION_SIZE, text))
        Problem("the projection has no terminator");
    projection = text;
    center.x = finite(GetF64(header + kHeaderCenter), "CENTER");
    center.y = finite(GetF64(header + kHeaderCenter + 8), "CENTER");
    centerUser.x = finite(GetF64(header + kHeaderCenterUser), "CENTER_USER");
    centerUser.y = finite(GetF64(header + kHeaderCenterUser + 8), "CENTER_USER");
    for (int i = 0; i < 4; ++i)
        mbr[i] = finite(GetF64(header + kHeaderMbr + 8 * i), "MBR");
    zoomLevel = finite(GetF64(header + kHeaderZoomLevel), "ZOOMLEVEL");
    autoLayer = static_cast<int32_t>(GetU32(header + kHeaderAutoLayer));
    mapUnit = static_cast<int32_t>(GetU32(header + kHeaderMapUnit));
    rotation = static_cast<int32_t>(GetU32(header + kHeaderRotation));
    version = 500;

    // The count is believed only as far as the file reaches: a record that the file holds in
    // part is read with its missing bytes at their reset values.
    const long long body = size - GEOSET_HEADER_SIZE;
    // Records the file holds at least in part, rounded up: with 1000 bytes after the header, (1000
    // + 711) / 712 = 2, so a header count of 3 is cut to 2, and a count of 1 leaves 288 bytes
    // reported as ignored.
    const long long held = (body + GEOSET_TABLE_SIZE - 1) / GEOSET_TABLE_SIZE;
    if (count < 0) {
        Problem("the header announces %d records", count);
        count = 0;
    }
    if (count > held) {
        Problem("the header announces %d records, the file holds %lld", count, held);
        count = static_cast<int32_t>(held);
    } else if (static_cast<long long>(count) * GEOSET_TABLE_SIZE < body) {
        Problem("%lld bytes after the last record are ignored",
                body - static_cast<long long>(count) * GEOSET_TABLE_SIZE);
    }

    for (int32_t i = 0; i < count; ++i) {
        // Each record starts as a reset record appended to tables; encoding it into raw before the
        // read means bytes that fread does not fill keep the stored form of the reset values, so a
        // cut last record decodes to reset values past the cut.
        CGeosetTable* t = NewTable(kLayoutVersion);
        unsigned char raw[GEOSET_TABLE_SIZE];
        EncodeRecord(*t, raw);
        size_t got = std::fread(raw, 1, sizeof raw, in);
        // A short read is only logged; the record is still decoded and kept.
        if (got < sizeof raw)
            Problem("record %d ends after %zu of its %d bytes", i + 1, got, GEOSET_TABLE_SIZE);
        // Decoding mirrors EncodeRecord field by field; integers are copied as four-byte patterns,
        // so U32 colours and I32 flags share one branch.
        for (const Field& f : kFields) {
            unsigned char* m = MemberOf(*t, f);
            const unsigned char* p = raw + f.offset;
            switch (f.kind) {
            case Kind::I32:
            case Kind::U32: {
                uint32_t v = GetU32(p);
                std::memcpy(m, &v, 4);
                break;
            }
            case Kind::F64: {
                double d = GetF64(p);
                // A NaN or infinite zoom bound is logged with its record number, counted from 1,
                // and stored as 0.
                if (!std::isfinite(d)) {
                    Problem("record %d: %s is not a number", i + 1, f.name);
                    d = 0.0;
                }
                std::memcpy(m, &d, 8);
                break;
            }
            case Kind::Text:
                // GetText writes the whole member, zero-padded, straight into the record.
                if (!GetText(p, f.size, reinterpret_cast<char*>(m)))
                    Problem("record %d: %s has no terminator", i + 1, f.name);
                break;
            }
        }
        // The sizes are capped only after every field is set, so binary and text reads end within
        // the same limits.
        t->HoldRanges();
    }
    return true;
}

// Builds the whole file in memory, the header and then one record per table in order; out is
// swapped in only when every table could be stored, so a caller never gets a partial file.
bool CGeoset::FormatBinary(const std::string& documentFolder, std::string& out)
{
    if (tables.empty()) {
        Problem("a binary document needs at least one record");
        return false;
    }
    // Zero-filled at its final size, so any byte not written below is 0.
    std::string data(GEOSET_HEADER_SIZE + tables.size() * GEOSET_TABLE_SIZE, '\0');
    auto* header = reinterpret_cast<unsigned char*>(data.data());
    PutU32(header + kHeaderLayout, kLayoutVersion);
    // The count is the number of tables; a refusal makes the call fail below, so on success it
    // matches the records written.
    PutU32(header + kHeaderCount, static_cast<uint32_t>(tables.size()));
    if (!PutText(header + kHeaderProjection, GEOSET_PROJECTION_SIZE, projection.c_str())) {
        // A cut coordinate system would put every layer in the wrong place.
        Problem("the projection is longer than %d characters", GEOSET_PROJECTION_SIZE - 1);
        return false;
    }
    PutF64(header + kHeaderCenter, center.x);
    PutF64(header + kHeaderCenter + 8, center.y);
    PutF64(header + kHeaderCenterUser, centerUser.x);
    PutF64(header + kHeaderCenterUser + 8, centerUser.y);
    for (int i = 0; i < 4; ++i)
        PutF64(header + kHeaderMbr + 8 * i, mbr[i]);
    PutF64(header + kHeaderZoomLevel, zoomLevel);
    PutU32(header + kHeaderAutoLayer, static_cast<uint32_t>(autoLayer));
    PutU32(header + kHeaderMapUnit, static_cast<uint32_t>(mapUnit));
    PutU32(header + kHeaderRotation, static_cast<uint32_t>(rotation));

    unsigned char* record = header + GEOSET_HEADER_SIZE;
    // Each record is encoded from a copy, so the file field can take the relative path without
    // changing the document.
    for (const auto& t : tables) {
        CGeosetTable stored = *t;
        // The whole path from TableFile, which may be longer than the field, is made relative
        // before the length test, so a path too long as absolute may still fit once relative.
        const std::string relative = RelativeFile(TableFile(*t), documentFolder);
        // A cut path would name another file, or none: the document is not written.
        if (relative.size() > sizeof stored.file - 1) {
            Refuse(*t, SAVE_REFUSED_LONG_FILE,
                   FormatC("has a file name of %zu characters; the binary form holds %zu",
                           relative.size(), sizeof stored.file - 1)
                       .c_str());
            // Skipped without advancing record; the loop goes on, so each too-long path gets its
            // own problem line while the first refusal is the one kept.
            continue;
        }
        // Zeroed before the copy, so the relative path ends with a terminator inside the 150-byte
        // field.
        std::memset(stored.file, 0, sizeof stored.file);
        std::memcpy(stored.file, relative.data(), relative.size());
        EncodeRecord(stored, record);
        record += GEOSET_TABLE_SIZE;
    }
    // Any refused table makes the whole write fail and leaves out unchanged.
    if (refusal)
        return false;
    out.swap(data);
    return true;
}
