// Style records: how points, lines, areas, text and raster images are drawn.
// They cross library borders by pointer and are copied whole (assignment, never a fixed byte
// count), so every library lays them out identically; the static_asserts below pin the layout.
// Colours are COLORREF values 0x00BBGGRR, transparency is a percentage 0 (opaque) to 100.
// The default constructors zero every field: kind 0, no name, black, width 0, style 0 (draws
// nothing), hatch 0 (no fill), size 0, null pointers.
#pragma once

#include <cstddef>
#include <cstdint>

// Pen style ids (CPenStyle::style). 3-25 are the engine's dash patterns, 26-40 and 46-60 its
// complex line styles, 41-45 patterns with period marks, 61-63 solid with end marks; other values
// from 64 up draw solid.
constexpr int32_t PEN_NONE = 0;  // 0 and 1 draw nothing
constexpr int32_t PEN_SOLID = 2;
constexpr int32_t PEN_OWN_DASH = 999;  // the pen's own dashText (and decorations)

// Hatch ids (CBrushStyle::hatch).
constexpr int32_t HATCH_NONE = 0;  // 0 and 1: no fill
constexpr int32_t HATCH_SOLID = 2;
constexpr int32_t HATCH_PATTERN_FIRST = 3;  // 3-175: the engine's 173 built-in 32x32 patterns
constexpr int32_t HATCH_PATTERN_LAST = 175;

// CBrushStyle::mode: the pattern's background pixels are left undrawn.
constexpr int32_t BRUSH_TRANSPARENT = 1;

// Symbol kinds (CSymbolStyle::kind).
constexpr int32_t SYMBOL_FONT_GLYPH = 0;  // glyph `code` of the symbol font `name`
constexpr int32_t SYMBOL_IMAGE = 1;       // custom symbol image `name` (name or path)

// Text placement (CTextStyle::placement): which point of the text box lies on the anchor.
constexpr int32_t PLACE_CENTRE = 0;
constexpr int32_t PLACE_RIGHT_BOTTOM = 1;
constexpr int32_t PLACE_BOTTOM_CENTRE = 2;
constexpr int32_t PLACE_LEFT_BOTTOM = 3;
constexpr int32_t PLACE_RIGHT_MIDDLE = 4;
constexpr int32_t PLACE_LEFT_MIDDLE = 5;
constexpr int32_t PLACE_RIGHT_TOP = 6;
constexpr int32_t PLACE_TOP_CENTRE = 7;
constexpr int32_t PLACE_LEFT_TOP = 8;

constexpr int STYLE_NAME_SIZE = 256;  // name and face buffers, zero-terminated

// Decorations drawn along a line; defined and owned by the drawing engine.
struct CLineDecorations;

// Points and multipoints.
struct CSymbolStyle {
    // SYMBOL_FONT_GLYPH or SYMBOL_IMAGE; other values draw nothing
    int32_t kind = 0;
    int32_t code = 0;                 // character code of the glyph (kind 0)
    char name[STYLE_NAME_SIZE] = {};  // font family (kind 0) or image name or path (kind 1)
    uint32_t colour = 0;              // COLORREF of the glyph
    int32_t halo = 0;                 // nonzero: halo round the glyph in haloColour
    uint32_t haloColour = 0;          // COLORREF
    uint32_t angle = 0;               // rotation in degrees
    int32_t size = 0;                 // glyph size in points; image symbols keep their pixel size
    int32_t shadow = 0;               // nonzero: grey shadow down and right
    int32_t transparency = 0;         // percent
};

// Lines, and the outline of areas. The two pointers are copied with the record as pointers;
// the record does not own what they point to.
struct CPenStyle {
    uint32_t colour = 0;                      // COLORREF
    int32_t width = 0;                        // pixels; 0 draws nothing
    int32_t style = 0;                        // pen style id (PEN_...)
    int32_t transparency = 0;                 // percent
    char* dashText = nullptr;                 // style 999: dash and gap lengths separated by blanks
    CLineDecorations* decorations = nullptr;  // the engine's own complex styles; null elsewhere
};

// Areas.
struct CBrushStyle {
    // BRUSH_TRANSPARENT: pattern background not drawn, else backColour
    int32_t mode = 0;
    uint32_t backColour = 0;   // COLORREF of the pattern's background pixels
    uint32_t fillColour = 0;   // COLORREF of the fill (the pattern's foreground pixels)
    int32_t transparency = 0;  // percent, for both colours
    int32_t hatch = 0;         // hatch id (HATCH_...)
    int32_t outline = 0;       // nonzero: every ring is outlined with outlinePen
    CPenStyle outlinePen;
};

// Text: labels, titles, the layer's display font. The flags count only when exactly 1.
struct CTextStyle {
    char face[STYLE_NAME_SIZE] = {};  // font family name
    int32_t size = 0;                 // points
    int32_t shadow = 0;
    int32_t italic = 0;
    int32_t bold = 0;
    int32_t underline = 0;
    int32_t halo = 0;          // halo round the letters in haloColour
    uint32_t haloColour = 0;   // COLORREF
    uint32_t colour = 0;       // COLORREF of the text
    double angle = 0.0;        // rotation in degrees, counter-clockwise
    int32_t placement = 0;     // PLACE_...
    int32_t transparency = 0;  // percent
};

// How a raster layer's image is blended.
struct CImageStyle {
    int32_t colourKey = 0;     // nonzero: pixels of keyColour are left out
    uint32_t keyColour = 0;    // COLORREF of the transparent colour
    int32_t transparency = 0;  // percent added to each pixel's own, at most 100 in sum
    int32_t brightness = 0;    // percent of full scale added to each channel
    // percent; channels scaled by tan((contrast/100 + 1) * pi/4)
    int32_t contrast = 0;
    int32_t greyscale = 0;  // nonzero: drawn in grey
    int32_t curveMode = 0;  // nonzero: brightness first, contrast about mid-grey
};

// The style of a layer, of the map's new layers and of the selection highlight.
struct CLayerStyle {
    CSymbolStyle symbol;  // points and multipoints
    CPenStyle line;       // lines
    CBrushStyle area;     // polygons, with their outline pen
    CTextStyle text;      // the layer's display font
    CImageStyle image;    // raster images
};

// Layout pins. The 32-bit sizes of the records (24, 48, 704) differ because the pen holds
// two pointers; everything else keeps the family's field order and natural alignment.
static_assert(offsetof(CSymbolStyle, name) == 8);
static_assert(offsetof(CSymbolStyle, colour) == 264);
static_assert(offsetof(CSymbolStyle, transparency) == 288);
static_assert(sizeof(CSymbolStyle) == 292);

static_assert(offsetof(CPenStyle, transparency) == 12);
static_assert(offsetof(CPenStyle, dashText) == 16);
static_assert(offsetof(CPenStyle, decorations) == 24);
static_assert(sizeof(CPenStyle) == 32);

static_assert(offsetof(CBrushStyle, outline) == 20);
static_assert(offsetof(CBrushStyle, outlinePen) == 24);
static_assert(sizeof(CBrushStyle) == 56);

static_assert(offsetof(CTextStyle, size) == 256);
static_assert(offsetof(CTextStyle, colour) == 284);
static_assert(offsetof(CTextStyle, angle) == 288);
static_assert(offsetof(CTextStyle, placement) == 296);
static_assert(offsetof(CTextStyle, transparency) == 300);
static_assert(sizeof(CTextStyle) == 304);

static_assert(offsetof(CImageStyle, curveMode) == 24);
static_assert(sizeof(CImageStyle) == 28);

static_assert(offsetof(CLayerStyle, symbol) == 0);
static_assert(offsetof(CLayerStyle, line) == 296);
static_assert(offsetof(CLayerStyle, area) == 328);
static_assert(offsetof(CLayerStyle, text) == 384);
static_assert(offsetof(CLayerStyle, image) == 688);
static_assert(sizeof(CLayerStyle) == 720);
static_assert(alignof(CLayerStyle) == 8);
