// The SLD rules read by LoadSld (an OGC Styled Layer Descriptor document), which restyle the
// layers by name when the map is drawn. The reader keeps a small model of the document (named
// layers, rules, symbols, labels) and turns its parts into style records on request:
//   NextFeatureStyle   the drawing passes of a layer, one style per call, null at the end;
//   NextTextRule       the label rules of a layer, one text style and expression per call;
//   RasterStyleFor     the image style of a raster layer.
// Layer names are compared without regard to case. A returned record belongs to the reader
// and stays valid until the next lookup of any kind; the lookups keep their position between
// calls, so one layer's styles are listed with repeated calls, never two layers interleaved.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LayerStyle.h"

// A colour of the document: red, green and blue 0-255, each -1 while unset.
struct SldColour {
    int32_t r = -1;
    int32_t g = -1;
    int32_t b = -1;

    bool IsSet() const { return r >= 0 && g >= 0 && b >= 0; }
    // The COLORREF r + g*256 + b*65536; 0xFFFFFFFF while any component is unset.
    uint32_t ToColorRef() const;
};

// One drawing style: made by a line, polygon or point symbolizer (or an empty one for a rule
// that has only a text symbolizer).
struct SldSymbol {
    SldColour colour;         // stroke of a line, fill of an area or mark
    SldColour outlineColour;  // stroke of an area outline or of a mark
    int32_t opacity = 100;    // percent
    int32_t symbolId = 0;     // pen style: 2 solid, 999 own dashes; 1000 for a mark
    bool hasMarkName = false;
    std::string markName;  // square, circle, triangle, star, cross or x
    int32_t filled = 0;    // the mark has a Fill
    int32_t size = -1;     // line width or mark size in pixels
    bool hasDashText = false;
    std::string dashText;  // "stroke-dasharray"; the styles point at it
    uint8_t isLine = 0;
    uint8_t isArea = 0;
    uint8_t isPoint = 0;
};

// The text symbolizer of a rule.
struct SldLabel {
    bool hasFont = false;       // a label without a font is never drawn
    std::string font;           // font family
    SldColour colour{0, 0, 0};  // text colour
    SldColour haloColour;       // the halo is on when it is set
    int32_t size = 0;           // points
    int32_t position = 0;       // TextPlacement
    double angle = 0.0;         // degrees
    uint8_t bold = 0;
    uint8_t italic = 0;
};

// A rule record: the symbols of one rule's line, polygon and point symbolizers and its label.
struct SldRule {
    std::vector<std::unique_ptr<SldSymbol>> symbols;
    SldLabel label;
    std::string ruleName;  // Name, else Title, else "Unknown" (kept only)
    std::string title;     // kept only
    bool hasLabelText = false;
    std::string labelText;   // the label expression of the text symbolizer
    double minScale = -1.0;  // kept only: rules apply at every scale
    double maxScale = -1.0;
};

// One NamedLayer of the document.
struct SldLayer {
    bool hasName = false;
    std::string name;
    std::vector<std::unique_ptr<SldRule>> rules;
    bool hasNamedStyle = false;
    std::string namedStyle;  // kept only
    int32_t opacity = 100;   // raster opacity percent; -1 = given but not valid
};

class CSldReader {
public:
    CSldReader() = default;
    CSldReader(const CSldReader&) = delete;
    CSldReader& operator=(const CSldReader&) = delete;

    // Forgets the previous document and reads a new one from a file; layerCount (when given)
    // receives the number of named layers. False for a file that cannot be opened, a text
    // without "StyledLayerDescriptor", XML that does not parse, no root element or no named
    // layer; the reader is then empty.
    bool ReadSld(const char* path, int* layerCount);
    // The same from a document in memory.
    bool ReadSldText(const std::string& text, int* layerCount);
    // Frees the document: no SLD is in force afterwards.
    void Clear();
    int GetLayerCount() const { return layerCount; }

    CLayerStyle* NextFeatureStyle(const char* layerName);
    // expression: a buffer of 256 characters for the rule's label expression.
    CLayerStyle* NextTextRule(const char* layerName, char* expression);
    CLayerStyle* RasterStyleFor(const char* layerName);

    std::vector<std::unique_ptr<SldLayer>> layers;
    int32_t layerCount = 0;  // 0: no document in force
    CLayerStyle current{};   // the record last returned by a lookup
    int32_t cursor = -1;     // entries of currentName returned so far (-1: from the start)
    bool hasCurrentName = false;
    std::string currentName;  // the layer of the running lookup

private:
    // Starts a new listing when the name differs from the running one.
    void BeginLookup(const char* layerName);
};
