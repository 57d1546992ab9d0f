// The font manager: TrueType faces through FreeType, glyph caches, text layout and glyph
// drawing into the engine's text queue.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "FontInfo.h"
#include "LayerStyle.h"

namespace pentrel {

class CRenderEngine;

// One character of text: its code and the bytes it took.
struct DecodedChar {
    uint32_t code;
    int bytes;
};
// UTF-8 (2 and 3 bytes), HTML character references and Latin-1 bytes.
DecodedChar DecodeChar(const char* text);

class CFontManager {
public:
    explicit CFontManager(CRenderEngine* engine);
    ~CFontManager();
    CFontManager(const CFontManager&) = delete;
    CFontManager& operator=(const CFontManager&) = delete;

    // Scans the program's "Fonts" folder, folder, the system's font folders and the library's
    // own folder; releases everything held before.
    void SetFontDir(const char* folder);
    int FontCount() const { return static_cast<int>(fonts_.size()); }
    CFontInfo Info(int index) const;

    // Text: lays out, measures and (when draw) draws; extents get the turned box (10 ints).
    void DrawTextRun(int x, int y, int* extents, const char* text, const CTextStyle& style,
                     bool draw);
    // One glyph of a symbol font centred on (x, y); corners get the turned box (8 ints).
    void DrawGlyphSymbol(int x, int y, int* corners, int code, uint32_t colour, int size,
                         double angle, const char* name, bool draw);

    // The glyph symbol of the style with its shadow and halo, as one text coat.
    void DrawSymbolWithEffects(int x, int y, int* corners, const CSymbolStyle& style);

    // How often glyphs were made (rendered) rather than taken from a cache; for tests.
    long GlyphsMade() const { return glyphsMade_; }

private:
    struct CachedGlyph {
        FT_Glyph outline = nullptr;  // unrendered, for turning
        FT_Glyph bitmap = nullptr;   // rendered
    };
    struct CacheRecord {
        int size = 0;
        int style = 0;
        int underlinePos = 0;
        int underlineThickness = 1;
        std::unordered_map<FT_UInt, CachedGlyph> glyphs;
    };
    struct FontEntry {
        std::string path;
        std::string realPath;  // the file's path without links; empty when it cannot be found
        std::string family;
        int styleFlags = 0;
        FT_Face face = nullptr;
        std::vector<CacheRecord> cache;
        bool symbolCharmap = false;
        bool unicodeCharmap = false;
    };
    // A glyph ready for layout and drawing.
    struct Glyph {
        FT_Glyph outline = nullptr;      // unrendered
        FT_BitmapGlyph image = nullptr;  // unturned image (for the box)
        FT_BitmapGlyph drawn = nullptr;  // image to draw (turned copy or the same)
        bool ownsImage = false;          // image and outline were made for this call only
        bool ownsDrawn = false;
        int underlinePos = 0;
        int underlineThickness = 1;
    };

    struct SymbolGlyph {
        Glyph glyph;
        double c = 1.0, s = 0.0;
    };
    bool PrepareSymbolGlyph(int code, int size, double angleDegrees, const char* name,
                            SymbolGlyph& out);
    void PlaceSymbolGlyph(const SymbolGlyph& sg, int x, int y, int* corners, uint32_t colour,
                          bool draw);

    void Release();
    void SearchFonts(const std::string& folder, bool recursive);
    bool AddFontFile(const std::string& path);
    FontEntry* FindFace(const char* family, bool bold, bool italic);
    FontEntry* FindFaceFile(const char* path);
    int ResolveFaceFile(const char* path);
    bool OpenEntry(FontEntry& entry);
    bool SelectCharmap(FT_Face face);
    FT_UInt GlyphIndex(FT_Face face, uint32_t code);
    bool RenderGlyph(FontEntry& entry, int size, bool bold, bool italic, bool turned,
                     const FT_Matrix& matrix, FT_UInt index, Glyph& out);
    void ReleaseGlyph(Glyph& g);
    void BlitGlyph(FT_BitmapGlyph glyph, int x, int y, uint32_t rgb);
    void DrawUnderline(const int rect[4], int cx, int cy, double angle, int dx, int dy,
                       uint32_t colour);

    // Text layout and drawing of DrawTextRun.
    struct TextLayout;
    void SetTextTurn(const CTextStyle& style, TextLayout& layout);
    bool LayOutText(int ax, int ay, const char* text, const CTextStyle& style, FontEntry& entry,
                    TextLayout& layout);
    void DrawTextLines(const TextLayout& layout, const CTextStyle& style, int ax, int ay,
                       int placement, int shiftX, int shiftY);
    void ReleaseLayout(TextLayout& layout);

    CRenderEngine* engine_;
    FT_Library library_ = nullptr;
    std::vector<FontEntry> fonts_;
    std::vector<int> opened_;
    std::set<std::string> reportedMissing_;
    long glyphsMade_ = 0;
    std::vector<uint8_t> coverage_;
    // Names already resolved to a font entry (-1: none) since the last scan.
    std::unordered_map<std::string, int> faceByFile_;
    std::unordered_map<std::string, int> faceByFamily_;
    std::string lastSymbolName_;
    int lastSymbolEntry_ = -2;  // -2: none yet, -1: no face
};

}  // namespace pentrel
