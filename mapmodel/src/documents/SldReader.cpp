// The SLD reader: parses a Styled Layer Descriptor document with GDAL's mini XML parser into
// the reader's small model, and turns the model's parts into style records for the drawing.
//
// Only the line, polygon, point, text and raster symbolizers are understood. Rule filters and
// scale denominators are read past: every rule of a named layer applies to every feature at
// every scale. Element and parameter names are matched without regard to case, after the
// prefixes "ogc", "sld" and "gml" have been taken off.
#include "documents/SldReader.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <cpl_error.h>
#include <cpl_minixml.h>

#include "platform/numbers.h"
#include "documents/DocumentNumbers.h"
#include "map/RegularFile.h"
#include "platform/paths.h"

namespace {

// Copied, cut to fit, into the name of every point symbol in SymbolToStyle, whose kind is then set
// to a font glyph.
constexpr int kExpressionBuffer = 256;  // NextTextRule's expression buffer
constexpr const char* kSymbolFont = "Brenvolt Map";

// ---- Texts and numbers ----

std::string Trimmed(const std::string& s)
{
    // Only space, tab, CR and LF count as blanks, so " \t#ff0000\n" gives "#ff0000", and a text
    // made only of blanks gives an empty string.
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return s.substr(b, e - b);
}

// A double cut towards zero to a 32-bit integer; out-of-range values end at the limits and a
// value that is no number gives 0.
int32_t CutToInt(double v)
{
    // NaN has to be caught first because it fails every comparison below.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    // Inside the range the cast drops the fraction, so 2.9 gives 2 and -3.9 gives -3.
    return static_cast<int32_t>(v);
}

double ToDouble(const std::string& text)
{
    return StrtodC(text.c_str(), nullptr);
}

// Values from the document, kept within what the style records hold: opacities are percents
// (0 to 100), widths and sizes at most kMaxSize pixels or points.
constexpr int32_t kMaxSize = kMaxDocumentSize;

int32_t Percent(const std::string& text)
{
    // The document gives opacity as a fraction: "0.5" gives 50, "1.7" gives 170, which is cut to
    // 100, and a negative value gives 0.
    return std::clamp(CutToInt(ToDouble(text) * 100), 0, 100);
}

int32_t Size(const std::string& text)
{
    return ReadBoundedInt(text, 0, kMaxSize);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "#RRGGBB" (either case, blanks round it dropped) into a colour; any other form is ignored.
void ParseColour(const std::string& value, SldColour& colour)
{
    // Trimming comes first, so " #ff8000 " gives r 255, g 128, b 0. "#fff" has the wrong length
    // and is ignored.
    std::string v = Trimmed(value);
    if (v.size() != 7 || v[0] != '#')
        return;
    int c[3];
    for (int i = 0; i < 3; ++i) {
        int hi = HexDigit(v[1 + 2 * i]);
        int lo = HexDigit(v[2 + 2 * i]);
        // A bad digit returns before any part is written, so the colour keeps all three of its old
        // parts instead of a mix of old and new.
        if (hi < 0 || lo < 0)
            return;
        c[i] = hi * 16 + lo;
    }
    colour.r = c[0];
    colour.g = c[1];
    colour.b = c[2];
}

// Copies a UTF-8 text into a buffer of size bytes, cut without splitting a character.
void CopyCut(char* out, size_t size, const std::string& text)
{
    size_t n = text.size();
    if (n > size - 1) {
        n = size - 1;
        // Bytes of the form 10xxxxxx continue a character, so stepping back over them puts the cut
        // before that character's lead byte. With size 4 and "abé" (a, b, C3, A9), n starts at 3,
        // text[3] is A9, n becomes 2 and "ab" is copied.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// ---- The XML tree ----

bool NameIs(const CPLXMLNode* node, const char* name)
{
    return node && node->eType == CXT_Element && node->pszValue &&
           strcasecmp(node->pszValue, name) == 0;
}

const CPLXMLNode* Child(const CPLXMLNode* node, const char* name)
{
    // A null parent gives null, so Child(Child(a, "X"), "Y") is null when X is missing. Children,
    // TextOf and Parameters all accept that null.
    if (!node)
        return nullptr;
    for (const CPLXMLNode* c = node->psChild; c; c = c->psNext)
        if (NameIs(c, name))
            return c;
    return nullptr;
}

// The next element after node; texts and comments between elements are passed over.
const CPLXMLNode* NextElement(const CPLXMLNode* node)
{
    for (const CPLXMLNode* c = node->psNext; c; c = c->psNext)
        if (c->eType == CXT_Element)
            return c;
    return nullptr;
}

// The element itself and its following siblings of the same name, up to the first element of
// another name.
std::vector<const CPLXMLNode*> Consecutive(const CPLXMLNode* first)
{
    std::vector<const CPLXMLNode*> out;
    if (!first)
        return out;
    const char* name = first->pszValue;
    // Whitespace text between siblings does not end the run, because NextElement skips it, but any
    // other element does: CssParameter, X, CssParameter yields only the first CssParameter.
    for (const CPLXMLNode* c = first; c && NameIs(c, name); c = NextElement(c))
        out.push_back(c);
    return out;
}

// Every child element of that name, in document order.
std::vector<const CPLXMLNode*> Children(const CPLXMLNode* node, const char* name)
{
    std::vector<const CPLXMLNode*> out;
    if (!node)
        return out;
    for (const CPLXMLNode* c = node->psChild; c; c = c->psNext)
        if (NameIs(c, name))
            out.push_back(c);
    return out;
}

// The text of an element (its text pieces joined); false when it has none.
bool TextOf(const CPLXMLNode* node, std::string& out)
{
    out.clear();
    if (!node)
        return false;
    bool found = false;
    // Only direct text children count. Text inside child elements and attribute values is left
    // out.
    for (const CPLXMLNode* c = node->psChild; c; c = c->psNext)
        if (c->eType == CXT_Text && c->pszValue) {
            out += c->pszValue;
            found = true;
        }
    return found;
}

std::string TextOf(const CPLXMLNode* node)
{
    std::string s;
    TextOf(node, s);
    return s;
}

std::string Attribute(const CPLXMLNode* node, const char* name)
{
    // In the mini XML tree an attribute is a child node whose own text child holds the value,
    // hence TextOf on it. A missing attribute gives an empty string, which matches no parameter
    // name.
    for (const CPLXMLNode* c = node->psChild; c; c = c->psNext)
        if (c->eType == CXT_Attribute && c->pszValue && strcasecmp(c->pszValue, name) == 0)
            return TextOf(c);
    return std::string();
}

// The CssParameter children of an element, by name and value.
struct CssParameter {
    std::string name;
    std::string value;
};

std::vector<CssParameter> Parameters(const CPLXMLNode* node)
{
    std::vector<CssParameter> out;
    for (const CPLXMLNode* p : Consecutive(Child(node, "CssParameter")))
        out.push_back({Attribute(p, "name"), TextOf(p)});
    return out;
}

bool ParamIs(const CssParameter& p, const char* name)
{
    return strcasecmp(p.name.c_str(), name) == 0;
}

// Takes the prefixes "ogc:", "sld:" and "gml:" off every element and attribute name, walking
// the tree without recursion so that deep documents cannot exhaust the stack.
void StripPrefixes(CPLXMLNode* root)
{
    static const char* const kPrefixes[] = {"ogc:", "sld:", "gml:"};
    std::vector<CPLXMLNode*> stack;
    // The root's siblings are pushed too, since the parsed document can start with a declaration
    // or comment node beside the root element.
    for (CPLXMLNode* n = root; n; n = n->psNext)
        stack.push_back(n);
    while (!stack.empty()) {
        CPLXMLNode* n = stack.back();
        stack.pop_back();
        if ((n->eType == CXT_Element || n->eType == CXT_Attribute) && n->pszValue) {
            for (const char* prefix : kPrefixes)
                if (strncasecmp(n->pszValue, prefix, 4) == 0) {
                    // Shifting the rest of the string left, terminator included, edits the node's
                    // own string in place: "sld:Rule" becomes "Rule".
                    std::memmove(n->pszValue, n->pszValue + 4, std::strlen(n->pszValue + 4) + 1);
                    break;
                }
        }
        // Children are pushed in order and popped in reverse. The order of visits does not matter,
        // since each node is edited on its own.
        for (CPLXMLNode* c = n->psChild; c; c = c->psNext)
            stack.push_back(c);
    }
}

// ---- From the tree into the model ----

class Parser {
public:
    explicit Parser(SldLayer& layer) : layer(layer) { }

    void NamedLayer(const CPLXMLNode* node)
    {
        const CPLXMLNode* userStyle = Child(node, "UserStyle");
        // A layer without a UserStyle gets no rules, only the NamedStyle's name when one is given.
        if (!userStyle) {
            layer.hasNamedStyle =
                TextOf(Child(Child(node, "NamedStyle"), "Name"), layer.namedStyle);
            return;
        }
        // Only the run of FeatureTypeStyle elements that starts at the first one is read.
        for (const CPLXMLNode* fts : Consecutive(Child(userStyle, "FeatureTypeStyle"))) {
            // Rules with an ElseFilter come after all the others.
            for (const CPLXMLNode* rule : Children(fts, "Rule"))
                if (!Child(rule, "ElseFilter"))
                    Rule(rule);
            // A second pass over the same rules takes the ElseFilter ones, so their records come
            // last in layer.rules and therefore last in the numbering of the lookups.
            for (const CPLXMLNode* rule : Children(fts, "Rule"))
                if (Child(rule, "ElseFilter"))
                    Rule(rule);
        }
    }

private:
    SldLayer& layer;
    SldRule* rule = nullptr;  // the record of the rule being read, once one is made

    SldRule* NewRule()
    {
        // The layer owns the records. The raw pointer stays valid as the vector grows, because the
        // unique_ptr keeps the record in place.
        layer.rules.push_back(std::make_unique<SldRule>());
        return layer.rules.back().get();
    }

    SldSymbol* NewSymbol()
    {
        // Records are made lazily, so a rule whose symbolizers yield no symbol adds no record, and
        // all symbols of one rule share one record.
        if (!rule)
            rule = NewRule();
        rule->symbols.push_back(std::make_unique<SldSymbol>());
        return rule->symbols.back().get();
    }

    void Rule(const CPLXMLNode* node)
    {
        // Cleared at the start so that the record of the previous rule is not reused.
        rule = nullptr;
        // Records from index first onwards are the ones made while reading this rule. There is at
        // most one, since rule is kept between symbolizers.
        const size_t first = layer.rules.size();
        for (const CPLXMLNode* s : Children(node, "LineSymbolizer"))
            LineSymbolizer(s);
        for (const CPLXMLNode* s : Children(node, "PolygonSymbolizer"))
            PolygonSymbolizer(s);
        for (const CPLXMLNode* s : Children(node, "PointSymbolizer"))
            PointSymbolizer(s);
        // Line, polygon and point symbolizers are taken wherever they stand among the rule's
        // children. Text and raster ones are taken only in the run that starts at the first of
        // each.
        for (const CPLXMLNode* s : Consecutive(Child(node, "TextSymbolizer")))
            TextSymbolizer(s);
        for (const CPLXMLNode* s : Consecutive(Child(node, "RasterSymbolizer")))
            RasterSymbolizer(s);

        // The rule's own values go to every record it made. Its Filter is not applied.
        std::string name, title, text;
        bool hasName = TextOf(Child(node, "Name"), name);
        bool hasTitle = TextOf(Child(node, "Title"), title);
        double minScale = -1.0, maxScale = -1.0;
        // A denominator of zero or below leaves -1.
        if (TextOf(Child(node, "MinScaleDenominator"), text) && ToDouble(text) > 0)
            minScale = ToDouble(text);
        if (TextOf(Child(node, "MaxScaleDenominator"), text) && ToDouble(text) > 0)
            maxScale = ToDouble(text);
        for (size_t i = first; i < layer.rules.size(); ++i) {
            SldRule& r = *layer.rules[i];
            // The rule is named by its Name, else its Title, else "Unknown": a rule with only
            // <Title>Roads</Title> is named "Roads".
            r.ruleName = hasName ? name : hasTitle ? title : "Unknown";
            r.title = title;
            r.minScale = minScale;
            r.maxScale = maxScale;
        }
        rule = nullptr;
    }

    void Stroke(const CPLXMLNode* stroke, SldSymbol& s, bool outline)
    {
        for (const CssParameter& p : Parameters(stroke)) {
            if (ParamIs(p, "stroke")) {
                // The outline flag sends the colour to outlineColour, as for a polygon's border
                // pass; otherwise it goes to the main colour, as for a line.
                ParseColour(p.value, outline ? s.outlineColour : s.colour);
            } else if (ParamIs(p, "stroke-width")) {
                s.size = Size(p.value);
                // PEN_SOLID is set only when no style is set yet. A dasharray before the width
                // therefore keeps PEN_OWN_DASH, and a dasharray after the width overrides
                // PEN_SOLID.
                if (s.symbolId <= 0)
                    s.symbolId = PEN_SOLID;
            } else if (ParamIs(p, "stroke-dasharray")) {
                s.hasDashText = true;
                s.dashText = p.value;
                s.symbolId = PEN_OWN_DASH;
            } else if (ParamIs(p, "stroke-opacity")) {
                s.opacity = Percent(p.value);
            }
        }
        // A graphic fill or stroke, when present, replaces the size through Graphic, and also the
        // symbol id when it has a Mark.
        GraphicHolder(Child(stroke, "GraphicFill"), s);
        GraphicHolder(Child(stroke, "GraphicStroke"), s);
    }

    void GraphicHolder(const CPLXMLNode* holder, SldSymbol& s)
    {
        if (holder)
            Graphic(Child(holder, "Graphic"), s);
    }

    void Graphic(const CPLXMLNode* graphic, SldSymbol& s)
    {
        std::string size;
        // Size defaults to 6 even when graphic is null, since Child and TextOf accept null.
        s.size = TextOf(Child(graphic, "Size"), size) ? Size(size) : 6;
        const CPLXMLNode* mark = Child(graphic, "Mark");
        if (!mark)
            return;  // an ExternalGraphic is not drawn
        static const char* const kMarks[] = {"square", "circle", "triangle", "star", "cross", "x"};
        std::string wkn = Trimmed(TextOf(Child(mark, "WellKnownName")));
        s.hasMarkName = true;
        // A missing WellKnownName, or any name not in the list, becomes "square". Matching ignores
        // case, but the stored name is the list's lower-case form, which SymbolToStyle compares
        // exactly.
        s.markName = "square";
        for (const char* m : kMarks)
            if (strcasecmp(wkn.c_str(), m) == 0)
                s.markName = m;
        const CPLXMLNode* fill = Child(mark, "Fill");
        const CPLXMLNode* stroke = Child(mark, "Stroke");
        // Only the first fill parameter and the first stroke parameter are taken, even if their
        // colour cannot be parsed.
        for (const CssParameter& p : Parameters(fill))
            if (ParamIs(p, "fill")) {
                ParseColour(p.value, s.colour);
                break;
            }
        for (const CssParameter& p : Parameters(stroke))
            if (ParamIs(p, "stroke")) {
                ParseColour(p.value, s.outlineColour);
                break;
            }
        // Grey is used only when a Fill or Stroke exists and neither colour was set from it.
        if ((fill || stroke) && !s.colour.IsSet() && !s.outlineColour.IsSet())
            s.colour = SldColour{128, 128, 128};
        // Whether the mark is filled depends only on a Fill element being present, not on its
        // colour. SymbolToStyle picks the filled or open glyph and colour from this.
        s.filled = fill ? 1 : 0;
        s.symbolId = 1000;
    }

    void LineSymbolizer(const CPLXMLNode* node)
    {
        const CPLXMLNode* stroke = Child(node, "Stroke");
        // A line symbolizer without a Stroke makes no symbol and, when it is alone in its rule, no
        // record.
        if (!stroke)
            return;
        SldSymbol* s = NewSymbol();
        s->isLine = 1;
        Stroke(stroke, *s, false);
    }

    void PolygonSymbolizer(const CPLXMLNode* node)
    {
        if (const CPLXMLNode* fill = Child(node, "Fill")) {
            SldSymbol* s = NewSymbol();
            s->isArea = 1;
            // Grey is the fill before the parameters are read, so an unparsable fill colour leaves
            // it grey.
            s->colour = SldColour{128, 128, 128};
            for (const CssParameter& p : Parameters(fill)) {
                if (ParamIs(p, "fill"))
                    ParseColour(p.value, s->colour);
                else if (ParamIs(p, "fill-opacity"))
                    s->opacity = Percent(p.value);
            }
            GraphicHolder(Child(fill, "GraphicFill"), *s);
            GraphicHolder(Child(fill, "GraphicStroke"), *s);
        }
        if (const CPLXMLNode* stroke = Child(node, "Stroke")) {
            // The outline is a drawing pass of its own.
            SldSymbol* s = NewSymbol();
            s->isArea = 1;
            // A parsed stroke colour lands in outlineColour, which sends this symbol down the
            // outline branch of SymbolToStyle.
            Stroke(stroke, *s, true);
        }
    }

    void PointSymbolizer(const CPLXMLNode* node)
    {
        // A symbol is made even without a Graphic. It then has size 6 and no mark name, so
        // SymbolToStyle falls back to the filled square.
        SldSymbol* s = NewSymbol();
        s->isPoint = 1;
        s->colour = SldColour{128, 128, 128};
        Graphic(Child(node, "Graphic"), *s);
    }

    void TextSymbolizer(const CPLXMLNode* node)
    {
        // The label joins the record of the rule's symbolizers, or a record of its own whose
        // one empty symbol draws nothing.
        SldRule* target = rule;
        if (!target) {
            rule = target = NewRule();
            target->symbols.push_back(std::make_unique<SldSymbol>());
        }

        const CPLXMLNode* label = Child(node, "Label");
        std::string text;
        // With a PropertyName, text pieces and property names are joined in order: "Road "
        // followed by <PropertyName>NAME</PropertyName> gives "Road NAME". Whitespace pieces are
        // kept as they are.
        if (Child(label, "PropertyName")) {
            for (const CPLXMLNode* c = label->psChild; c; c = c->psNext) {
                if (c->eType == CXT_Text && c->pszValue)
                    text += c->pszValue;
                else if (NameIs(c, "PropertyName"))
                    text += TextOf(c);
            }
        } else if (label && label->psChild) {
            // Otherwise the label is its first non-attribute child: a text is taken whole, and an
            // element gives its own text.
            const CPLXMLNode* first = label->psChild;
            while (first && first->eType == CXT_Attribute)
                first = first->psNext;
            if (first && first->eType == CXT_Text && first->pszValue)
                text = first->pszValue;
            else if (first && first->eType == CXT_Element)
                text = TextOf(first);
        }
        // An empty label ends here, but a record made above stays in the layer.
        if (text.empty())
            return;
        target->hasLabelText = true;
        target->labelText = text;

        SldLabel& l = target->label;
        std::string family, style, weight, size;
        bool hasFamily = false, hasStyle = false, hasSize = false;
        for (const CssParameter& p : Parameters(Child(node, "Font"))) {
            if (ParamIs(p, "font-family")) {
                // The first font-family wins, while later style, weight and size parameters
                // replace earlier ones.
                if (!hasFamily) {
                    family = p.value;
                    hasFamily = true;
                }
            } else if (ParamIs(p, "font-style")) {
                style = p.value;
                hasStyle = true;
            } else if (ParamIs(p, "font-weight")) {
                weight = p.value;
            } else if (ParamIs(p, "font-size")) {
                size = p.value;
                hasSize = true;
            }
        }
        // Without a family no font is set, and NextTextRule skips the rule.
        if (hasFamily) {
            int32_t points = hasSize ? ReadBoundedInt(size) : 10;
            l.hasFont = true;
            l.font = family;
            // A size below 1 falls back to 10, so font-size 0 gives 10. A size above kMaxSize is
            // cut to it.
            l.size = points < 1 ? 10 : std::min(points, kMaxSize);
            // Both tests are exact. "bold" makes bold text, but "Bold" or "700" does not. Any
            // given style other than "normal", such as "oblique", makes italic text.
            l.bold = Trimmed(weight) == "bold" ? 1 : 0;
            l.italic = hasStyle && Trimmed(style) != "normal" ? 1 : 0;
        }

        if (const CPLXMLNode* point = Child(Child(node, "LabelPlacement"), "PointPlacement")) {
            // PLACE_RIGHT_MIDDLE stands when the anchor is missing or uses other values.
            l.position = PLACE_RIGHT_MIDDLE;
            const CPLXMLNode* anchor = Child(point, "AnchorPoint");
            std::string ax, ay;
            if (TextOf(Child(anchor, "AnchorPointX"), ax) &&
                TextOf(Child(anchor, "AnchorPointY"), ay)) {
                // Rows: x 0, 0.5, 1; columns: y 0, 0.5, 1.
                static const int32_t kByAnchor[3][3] = {{6, 4, 1}, {7, 0, 2}, {8, 5, 3}};
                auto index = [](double v) {
                    // Only exactly 0, 0.5 and 1 match. AnchorPointX 0.5 with AnchorPointY 0 gives
                    // kByAnchor[1][0], which is 7.
                    return v == 0.0 ? 0 : v == 0.5 ? 1 : v == 1.0 ? 2 : -1;
                };
                int ix = index(ToDouble(ax));
                int iy = index(ToDouble(ay));
                if (ix >= 0 && iy >= 0)
                    l.position = kByAnchor[ix][iy];
            }
            std::string rotation;
            if (TextOf(Child(point, "Rotation"), rotation)) {
                double a = ToDouble(rotation);
                // A rotation that is infinite or not a number gives 0.
                l.angle = std::isfinite(a) ? a : 0.0;
            }
        }
        // Each fill parameter is applied in turn, so the last parsable one wins, here and for the
        // text fill below.
        for (const CssParameter& p : Parameters(Child(Child(node, "Halo"), "Fill")))
            if (ParamIs(p, "fill"))
                ParseColour(p.value, l.haloColour);
        for (const CssParameter& p : Parameters(Child(node, "Fill")))
            if (ParamIs(p, "fill"))
                ParseColour(p.value, l.colour);
    }

    void RasterSymbolizer(const CPLXMLNode* node)
    {
        // Without an Opacity the image stays opaque, the SLD default; a value outside 0 to 1
        // marks the opacity as given but not valid.
        const CPLXMLNode* opacity = Child(node, "Opacity");
        if (!opacity) {
            layer.opacity = 100;
            return;
        }
        // -1 stays when the value lies outside 0 to 1, as with "1.5". An empty Opacity counts as
        // 1, which gives 100.
        layer.opacity = -1;
        std::string text = Trimmed(TextOf(opacity));
        double v = text.empty() ? 1.0 : ToDouble(text);
        if (v >= 0.0 && v <= 1.0)
            layer.opacity = CutToInt(v * 100);
    }
};

// The drawing style of one symbol, into a zeroed record.
void SymbolToStyle(const SldSymbol& s, CLayerStyle& out)
{
    // The dash pointer points into the symbol's own string. The style can use it only while the
    // read model lives, that is, until Clear or the next read.
    char* dash = s.hasDashText ? const_cast<char*>(s.dashText.c_str()) : nullptr;
    if (s.isLine) {
        out.line.colour = s.colour.ToColorRef();
        out.line.dashText = dash;
        out.line.width = s.size;
        // Opacity percents become transparency percents: opacity 70 gives 30.
        out.line.transparency = 100 - s.opacity;
        out.line.style = s.symbolId;
    } else if (s.isArea) {
        out.area.transparency = 100 - s.opacity;
        // An outline colour whose blue part is -1 selects the plain fill. Any colour written by
        // ParseColour, which writes 0 to 255, selects the outline pass instead.
        if (s.outlineColour.b == -1) {
            out.area.fillColour = s.colour.ToColorRef();
            out.area.hatch = HATCH_SOLID;
            out.area.outline = 0;
        } else {
            out.area.outline = 1;
            out.area.hatch = 1;
            out.area.outlinePen.transparency = 100 - s.opacity;
            out.area.outlinePen.colour = s.outlineColour.ToColorRef();
            out.area.outlinePen.dashText = dash;
            out.area.outlinePen.width = s.size;
            out.area.outlinePen.style = s.symbolId;
        }
    } else if (s.isPoint) {
        out.symbol.size = s.size;
        CopyCut(out.symbol.name, sizeof out.symbol.name, kSymbolFont);
        out.symbol.kind = SYMBOL_FONT_GLYPH;
        // A graphic without a mark is drawn as a filled square.
        const std::string mark = s.hasMarkName ? s.markName : "square";
        const bool filled = s.hasMarkName ? s.filled != 0 : true;
        struct Codes {
            const char* name;
            int32_t filled;
            int32_t open;
        };
        static const Codes kCodes[] = {{"square", 33, 39}, {"circle", 35, 41}, {"triangle", 37, 43},
                                       {"star", 36, 42},   {"cross", 50, 50},  {"x", 51, 51}};
        // Names match exactly, which works because Graphic stores the list's lower-case names.
        // Cross and x use one code for both the filled and open forms.
        for (const Codes& c : kCodes)
            if (mark == c.name)
                out.symbol.code = filled ? c.filled : c.open;
        // A filled mark takes the fill colour, and an open one takes the outline colour.
        out.symbol.colour = filled ? s.colour.ToColorRef() : s.outlineColour.ToColorRef();
    }
}

bool SameName(const SldLayer& layer, const std::string& name)
{
    // Unnamed layers never match, and the comparison ignores case.
    return layer.hasName && strcasecmp(layer.name.c_str(), name.c_str()) == 0;
}

}  // namespace

uint32_t SldColour::ToColorRef() const
{
    // An unset colour gives all bits set.
    if (!IsSet())
        return 0xFFFFFFFFu;
    // Red sits in the low byte: #FF8000 gives 255 | 128 << 8 | 0 << 16, which is 0x0080FF.
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b) << 16;
}

void CSldReader::Clear()
{
    // Destroying the model also ends the life of the dash texts handed out in earlier styles.
    layers.clear();
    layerCount = 0;
    // -1 means nothing has been returned yet, so the next lookup starts at number 0.
    cursor = -1;
    hasCurrentName = false;
    currentName.clear();
    current = CLayerStyle{};
}

bool CSldReader::ReadSld(const char* path, int* count)
{
    // Cleared first, so any failure below leaves no styles from an earlier document.
    Clear();
    if (!path || !*path)
        return false;
    FILE* f = lumbra::OpenRegularFile(path);
    if (!f) {
        // Paths from Windows-made settings: either separator, any letter case.
        std::string found = FindFileNoCase(ToSlashes(path));
        if (!found.empty())
            f = lumbra::OpenRegularFile(found);
    }
    if (!f)
        return false;
    std::string text;
    char buffer[4096];
    size_t n;
    // The file is read in 4 KB pieces until fread returns 0, which happens at end of file or on an
    // error. ferror then tells the two apart.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return false;
    return ReadSldText(text, count);
}

bool CSldReader::ReadSldText(const std::string& text, int* count)
{
    Clear();
    // This quick text test spares parsing documents that cannot be SLD. The word may appear
    // anywhere, even inside a comment.
    if (text.find("StyledLayerDescriptor") == std::string::npos)
        return false;
    // The parser's complaints about a broken document are not the user's business: the
    // result says that it could not be read.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLXMLNode* tree = CPLParseXMLString(text.c_str());
    // Popped right after the parse so that the quiet handler does not hide later errors.
    CPLPopErrorHandler();
    if (!tree)
        return false;
    // Stripping happens before the root search, so "sld:StyledLayerDescriptor" is found too.
    StripPrefixes(tree);

    const CPLXMLNode* root = nullptr;
    // The root is the first top-level node with that name. A missing root gives no NamedLayer
    // below, and so the read fails.
    for (const CPLXMLNode* n = tree; n && !root; n = n->psNext)
        if (NameIs(n, "StyledLayerDescriptor"))
            root = n;
    std::vector<const CPLXMLNode*> named = Children(root, "NamedLayer");
    // Every return after the parse destroys the tree. The model keeps its own string copies of the
    // texts it needs.
    if (named.empty()) {
        CPLDestroyXMLNode(tree);
        return false;
    }
    // A NamedLayer without a Name is still kept and counted, but no lookup can reach it.
    for (const CPLXMLNode* node : named) {
        layers.push_back(std::make_unique<SldLayer>());
        SldLayer& layer = *layers.back();
        layer.hasName = TextOf(Child(node, "Name"), layer.name);
        Parser(layer).NamedLayer(node);
    }
    layerCount = static_cast<int32_t>(layers.size());
    // count may be null, and it is written only on success.
    if (count)
        *count = layerCount;
    CPLDestroyXMLNode(tree);
    return true;
}

void CSldReader::BeginLookup(const char* layerName)
{
    const std::string name = layerName ? layerName : "";
    // The same name keeps the cursor, so repeated calls walk on. A new name starts again from
    // number 0.
    if (!hasCurrentName || currentName != name) {
        cursor = -1;
        hasCurrentName = true;
        currentName = name;
    }
}

CLayerStyle* CSldReader::NextFeatureStyle(const char* layerName)
{
    // A null name ends any walk, so the next call with a name starts from the beginning.
    if (!layerName) {
        hasCurrentName = false;
        return nullptr;
    }
    BeginLookup(layerName);
    // Symbols are numbered across all layers of that name, rule by rule, and each call returns the
    // first one numbered above cursor. Two rules with 2 and 1 symbols give numbers 0, 1 and 2 over
    // three calls, then null.
    int32_t number = 0;
    for (const auto& layer : layers) {
        if (!SameName(*layer, currentName))
            continue;
        for (const auto& rule : layer->rules)
            for (const auto& symbol : rule->symbols) {
                if (number > cursor) {
                    current = CLayerStyle{};
                    SymbolToStyle(*symbol, current);
                    cursor = number;
                    // The pointer refers to the reader's single current style, which the next
                    // lookup overwrites.
                    return &current;
                }
                ++number;
            }
    }
    // At the end the walk is reset, so a call after null starts again from the first symbol.
    hasCurrentName = false;
    currentName.clear();
    return nullptr;
}

CLayerStyle* CSldReader::NextTextRule(const char* layerName, char* expression)
{
    if (!layerName) {
        hasCurrentName = false;
        return nullptr;
    }
    BeginLookup(layerName);
    // Here rules are numbered, not symbols, and rules without a font still take a number. Cursor
    // and name are shared with NextFeatureStyle, so interleaving the two for one name mixes the
    // numberings.
    int32_t number = 0;
    for (const auto& layer : layers) {
        if (!SameName(*layer, currentName))
            continue;
        for (const auto& rule : layer->rules) {
            if (number > cursor && rule->label.hasFont) {
                const SldLabel& l = rule->label;
                current = CLayerStyle{};
                CTextStyle& t = current.text;
                CopyCut(t.face, sizeof t.face, l.font);
                t.size = l.size;
                t.italic = l.italic;
                t.bold = l.bold;
                // Halo stays off in the zeroed style unless a halo colour was parsed.
                if (l.haloColour.IsSet()) {
                    t.halo = 1;
                    t.haloColour = l.haloColour.ToColorRef();
                }
                t.colour = l.colour.ToColorRef();
                t.angle = l.angle;
                t.shadow = 0;
                t.placement = l.position;
                // expression must hold kExpressionBuffer bytes. Longer labels are cut at a
                // character boundary.
                if (expression)
                    CopyCut(expression, kExpressionBuffer, rule->labelText);
                cursor = number;
                return &current;
            }
            ++number;
        }
    }
    hasCurrentName = false;
    currentName.clear();
    return nullptr;
}

CLayerStyle* CSldReader::RasterStyleFor(const char* layerName)
{
    // The walk state is reset, so a NextFeatureStyle or NextTextRule after this starts from the
    // first item.
    cursor = -1;
    hasCurrentName = false;
    currentName.clear();
    if (!layerName)
        return nullptr;
    for (const auto& layer : layers)
        if (SameName(*layer, layerName)) {
            current = CLayerStyle{};
            // An Opacity of 0.25, stored as 25, gives transparency 75.
            current.image.transparency = 100 - layer->opacity;
            return &current;
        }
    return nullptr;
}
