// The geoset map document in memory (CGeoset, one CGeosetTable per layer) and its two file
// forms: a keyed text form beginning "!GEOSET" (GeosetText.cpp) and, for names ending in
// "bgs" in any letter case, a binary form of a 348-byte header and 712-byte records
// (GeosetBinary.cpp). How a document becomes the map's layers and back is GisMapDocument.cpp.
//
// CGeosetTable mirrors the stored record: every field sits at the offset that the file
// layout gives it (pinned by the static_asserts in GeosetBinary.cpp). The binary form is still
// read and written field by field in little-endian order, never by copying the struct.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "GeoRect.h"
#include "GisMap.h"
#include "support/FileReplacement.h"

constexpr int GEOSET_TABLE_SIZE = 712;
constexpr int GEOSET_HEADER_SIZE = 348;
constexpr int GEOSET_FILE_SIZE = 150;        // FILE: at most 149 characters
constexpr int GEOSET_TEXT_SIZE = 50;         // the other texts: at most 49 characters
constexpr int GEOSET_PROJECTION_SIZE = 256;  // binary header: at most 255 characters

// One layer record. Flags say whether a key group is present; "kept only" fields are carried
// from file to file but not used by the map.
struct CGeosetTable {
    int32_t reserved0;
    int32_t reserved1;
    int32_t hasBrush;    // DISPLAY\BRUSH and DISPLAY\PEN
    int32_t hasFont;     // DISPLAY\FONT
    int32_t hasLinePen;  // DISPLAY\LINEPEN
    int32_t hasSymbol;   // DISPLAY\SYMBOL
    int32_t hasLabel;    // LABEL
    int32_t hasZoom;     // ZOOM (zoom range on)
    int32_t hasRaster;   // RASTER
    int32_t isVisible;
    int32_t autoLabel;
    int32_t drawLabelsAfter;    // kept only
    int32_t showLineDirection;  // kept only
    int32_t showNodes;          // kept only
    int32_t showCentroids;      // kept only
    int32_t editable;
    int32_t selectable;
    int32_t registerInGeoDict;  // kept only
    double zoomMin;
    double zoomMax;
    int32_t zoomUnit;  // kept only
    int32_t brushPattern;
    uint32_t brushForecolor;
    uint32_t brushBackcolor;
    int32_t brushTransparent;
    int32_t penLineWidth;
    int32_t penLineStyle;  // kept only
    int32_t penPattern;
    uint32_t penColor;
    int32_t brushAlpha;
    int32_t linePenLineWidth;
    int32_t linePenLineStyle;  // kept only
    int32_t linePenPattern;
    uint32_t linePenColor;
    int32_t fontStyle;
    int32_t fontExtStyle;
    int32_t fontSize;
    uint32_t fontForecolor;
    uint32_t fontBackcolor;  // kept only
    int32_t fontOpaque;
    int32_t rasterTransparent;
    uint32_t rasterTransparentColor;
    int32_t rasterAlpha;
    int32_t rasterBrightness;
    int32_t rasterContrast;
    int32_t rasterGrayscale;
    int32_t symbolType;
    int32_t symbolCode;
    uint32_t symbolColor;
    int32_t symbolPointsize;
    int32_t symbolFontStyle;     // kept only
    int32_t symbolFontExtStyle;  // kept only
    int32_t symbolFontSize;
    uint32_t symbolFontForecolor;
    uint32_t symbolFontBackcolor;  // kept only
    int32_t symbolFontOpaque;
    int32_t symbolFontRotation;
    int32_t labelFontStyle;     // kept only
    int32_t labelFontExtStyle;  // kept only
    int32_t labelFontSize;
    uint32_t labelFontForecolor;
    uint32_t labelFontBackcolor;
    int32_t labelFontOpaque;  // kept only
    int32_t labelDuplicate;
    int32_t labelAlong;           // kept only
    int32_t labelOverlap;         // kept only
    int32_t labelPartialObjects;  // kept only
    int32_t labelLineType;        // kept only
    int32_t labelOffset;          // kept only
    int32_t labelPosition;
    double labelZoomMin;
    double labelZoomMax;
    int32_t hasLabelZoom;  // LABEL\ZOOM (label zoom on)
    int32_t reserved2;
    char file[GEOSET_FILE_SIZE];
    char description[GEOSET_TEXT_SIZE];
    char labelField[GEOSET_TEXT_SIZE];
    char labelFontDescription[GEOSET_TEXT_SIZE];
    char fontDescription[GEOSET_TEXT_SIZE];
    char symbolFontDescription[GEOSET_TEXT_SIZE];

    CGeosetTable();
    // Every field to its reset value (0 or empty, ZOOM\UNIT 7, the pen width 1, the sizes
    // 10); the reserved words are not touched.
    void Reset();
    // Holds the values whose meaning has a range to it (the text and symbol sizes) within it,
    // whichever form they were read from.
    void HoldRanges();
    static int GetSize() { return GEOSET_TABLE_SIZE; }
};

class CGeoset {
public:
    CGeoset();

    // By the name: binary when its last three characters are "bgs" in any case, else text.
    bool ReadGeoset(const char* path);
    bool ReadBinaryGeoset(const char* path);
    bool ReadTextGeoset(const char* path);
    bool WriteGeoset(const char* path);
    bool WriteBinaryGeoset(const char* path);
    bool WriteTextGeoset(const char* path);

    // The forms over streams, for the file operations above and the fuzz targets. The folder
    // is not touched; size is the stream's length in bytes.
    bool ReadBinary(FILE* in, long long size);
    bool ReadText(FILE* in);
    // The whole file form as bytes; folder is the document's folder for relative paths.
    // False when the document cannot be written in that form (the reason is in problems and,
    // naming the layer, in refusal): then nothing is to be written.
    bool FormatBinary(const std::string& folder, std::string& out);
    bool FormatText(const std::string& folder, std::string& out);

    int AddTable(const CGeosetTable* table);  // appends a copy; its index, or -1
    // A record's layer file, whatever its length: the record's field holds at most 149
    // characters, the document keeps the whole path beside it (the text form writes it whole,
    // the binary form refuses a path it cannot hold).
    void SetTableFile(CGeosetTable& table, const std::string& file);
    std::string TableFile(const CGeosetTable& table) const;
    CGeosetTable* NewTable(int layoutVersion);  // a reset record, appended; owned here
    static int GetTableSize(int layoutVersion) { return GEOSET_TABLE_SIZE; }
    void ClearTables();
    int GetTableCount() const { return static_cast<int>(tables.size()); }
    CGeosetTable* GetTable(int i);

    static bool IsBinaryName(const char* path);
    // The folder of a path: up to and including its last '\' or '/'; empty without one.
    static std::string FolderOf(const std::string& path);
    // A layer file as the document stores it: relative to the folder when it lies below it,
    // always with '/' separators.
    static std::string RelativeFile(const std::string& file, const std::string& folder);
    // The folder that the relative layer paths of a document written to path start from: its
    // own folder (the current folder for a bare name). Empty, so that the paths stay absolute,
    // when path is a link to a file in another folder: the document is then read both as that
    // file and through the link, and a relative path would name another file from one of them.
    static std::string WriteFolder(const std::string& path);

    std::vector<std::unique_ptr<CGeosetTable>> tables;
    CGeoRect mbr;  // corner order: min x, min y, max x, max y
    std::string projection;
    CGeoPoint centerUser;
    CGeoPoint center;
    int32_t rotation = 0;
    std::string folder;      // of the document file read last, with its separator
    double zoomLevel = 0.0;  // view width in map units
    int32_t autoLayer = 0;
    int32_t mapUnit = 7;       // metres
    std::string currentTable;  // text reader: the table number of the last table line
    int32_t version = 500;

    // What a read or a write found wrong or left out, one line each, for the log.
    std::vector<std::string> problems;
    // Why the document cannot be written in the form asked for: a layer whose file or text
    // the form cannot hold (SAVE_REFUSED_..., 0 when it can), and that layer's name.
    int refusal = 0;
    std::string refusedLayer;

private:
    void Problem(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Refuse(const CGeosetTable& table, int why, const char* what);
    std::unordered_map<const CGeosetTable*, std::string> longFiles;  // files over 149 chars
    void ApplyTextLine(const std::vector<std::string>& key, const std::string& value);
    void ApplyGeosetKey(const std::vector<std::string>& key, const std::string& value);
    void ApplyTableKey(const std::vector<std::string>& key, const std::string& value);
};
