// The SLD reader: tables of documents (point, line, polygon, text and raster symbolizers,
// missing and malformed elements) and the style records their lookups give.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/ChildRun.h"
#include "documents/SldReader.h"

namespace {

// Wraps a body in the StyledLayerDescriptor root with the sld and ogc namespace declarations, so
// each case spells out only its layers; the last case of FeatureStylesOfSymbolizers shows the
// reader also matches element names that carry no prefix.
std::string Sld(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<sld:StyledLayerDescriptor version=\"1.0.0\" xmlns:sld=\"http://www.opengis.net/sld\" "
           "xmlns:ogc=\"http://www.opengis.net/ogc\">\n" +
           body + "</sld:StyledLayerDescriptor>\n";
}

// Builds one NamedLayer with a single UserStyle holding a single FeatureTypeStyle, so the rules
// passed in become that layer's whole rule list; tests that need a NamedStyle or several
// FeatureTypeStyles write that markup out by hand.
std::string Layer(const std::string& name, const std::string& rules)
{
    return "<sld:NamedLayer><sld:Name>" + name +
           "</sld:Name><sld:UserStyle><sld:FeatureTypeStyle>" + rules +
           "</sld:FeatureTypeStyle></sld:UserStyle></sld:NamedLayer>\n";
}

// Every rule gets the name "r", which LayersRulesAndLookupState reads back through ruleName.
std::string Rule(const std::string& symbolizers)
{
    return "<sld:Rule><sld:Name>r</sld:Name>" + symbolizers + "</sld:Rule>";
}

// The reader picks the parameter by its name attribute; a case that gives one name twice checks
// which of the two values is kept.
std::string Css(const char* name, const char* value)
{
    return std::string("<sld:CssParameter name=\"") + name + "\">" + value + "</sld:CssParameter>";
}

// Prints at least six lowercase hex digits with no prefix, so 0x0000ff becomes "0000ff"; a value
// with the high bits set prints all eight digits, and in the tables a line whose document gives no
// usable colour shows as ffffffff.
std::string Hex(uint32_t c)
{
    char b[16];
    std::snprintf(b, sizeof b, "%06x", c);
    return b;
}

// The fields a style sets, in a fixed order; "empty" for an all-zero record.
std::string Describe(const CLayerStyle& s)
{
    // Appends a part for line, area and symbol only when that part has a nonzero field, so a
    // record that sets only a fill prints just "area(...)"; comparing whole vectors of these
    // strings checks every printed field of every pass at once.
    std::string out;
    const CPenStyle& l = s.line;
    // The line part counts as set when any numeric field is nonzero or dash text is present; the
    // dash text is printed only when there is one, as in "dash=5 2".
    if (l.colour || l.width || l.style || l.transparency || l.dashText)
        out += "line(c=" + Hex(l.colour) + " w=" + std::to_string(l.width) +
               " s=" + std::to_string(l.style) + " t=" + std::to_string(l.transparency) +
               (l.dashText ? std::string(" dash=") + l.dashText : "") + ")";
    const CBrushStyle& a = s.area;
    // The area part is printed when fill colour, hatch, outline or transparency is set; an outline
    // pass with fill 000000 still shows because its hatch and outline are nonzero.
    if (a.fillColour || a.hatch || a.outline || a.transparency) {
        out += "area(fill=" + Hex(a.fillColour) + " hatch=" + std::to_string(a.hatch) +
               " t=" + std::to_string(a.transparency);
        // The outline pen is printed nested inside the area only when outline is set, which is
        // what tells a polygon's outline pass from its fill pass in the expected strings.
        if (a.outline)
            out +=
                " pen(c=" + Hex(a.outlinePen.colour) + " w=" + std::to_string(a.outlinePen.width) +
                " s=" + std::to_string(a.outlinePen.style) +
                " t=" + std::to_string(a.outlinePen.transparency) +
                (a.outlinePen.dashText ? std::string(" dash=") + a.outlinePen.dashText : "") + ")";
        out += ")";
    }
    const CSymbolStyle& p = s.symbol;
    // A symbol counts as set by code, size, colour or a nonempty name, not by kind, which is zero
    // in every expected row.
    if (p.code || p.size || p.colour || p.name[0])
        out += "symbol(kind=" + std::to_string(p.kind) + " code=" + std::to_string(p.code) +
               " c=" + Hex(p.colour) + " size=" + std::to_string(p.size) + " " + p.name + ")";
    // "empty" marks a record with none of the three parts set, the form a rule with only a text
    // symbolizer yields.
    return out.empty() ? "empty" : out;
}

// Drains the listing for one layer: NextFeatureStyle hands back one record per call until it
// returns null, so after this loop the next call for the same layer starts the listing over, which
// the tests rely on when they list a layer twice.
std::vector<std::string> FeatureStyles(CSldReader& sld, const char* layer)
{
    std::vector<std::string> out;
    while (const CLayerStyle* s = sld.NextFeatureStyle(layer))
        out.push_back(Describe(*s));
    return out;
}

std::string DescribeText(const CTextStyle& t)
{
    char b[512];
    // snprintf cuts anything longer than the 512-byte buffer instead of writing past it, so an
    // oversized face name only shortens the string.
    std::snprintf(b, sizeof b, "%s size=%d bold=%d italic=%d halo=%d/%06x c=%06x angle=%g place=%d",
                  t.face, t.size, t.bold, t.italic, t.halo, t.haloColour, t.colour, t.angle,
                  t.placement);
    return b;
}

// Same draining loop for text rules; each call also fills expression with the rule's label
// expression, printed in brackets after the style, so a label of literal text plus a field name
// shows both joined, as "[NrID]".
std::vector<std::string> TextRules(CSldReader& sld, const char* layer)
{
    std::vector<std::string> out;
    // The reader writes at most 255 characters and a terminator here, as
    // LabelJoinsTheRulesSymbolsAndLongExpressionsAreCut checks, so 256 bytes always hold the
    // result.
    char expression[256];
    while (const CLayerStyle* s = sld.NextTextRule(layer, expression))
        out.push_back(DescribeText(s->text) + " [" + expression + "]");
    return out;
}

using Styles = std::vector<std::string>;

}  // namespace

// Each case puts its rules into one layer named "Roads" and compares the listing for that layer
// with the expected strings, one string per drawing pass.
TEST(Sld, FeatureStylesOfSymbolizers)
{
    // Shared stroke; its colour #FF0000 appears as c=0000ff in the expected rows, since the reader
    // stores the first and last bytes swapped, as #102030 turns into 302010 below.
    const std::string stroke =
        "<sld:Stroke>" + Css("stroke", "#FF0000") + Css("stroke-width", "3") + "</sld:Stroke>";
    struct Case {
        const char* what;
        std::string rules;
        Styles styles;
    };
    // Rows to note: a stroke without width gives w=-1, a symbolizer without stroke gives no pass,
    // bad colours leave ffffffff, fill-opacity 0.25 gives t=75, a polygon with fill and stroke
    // gives two passes, and a rule's symbolizers come out as line, polygon, point whatever their
    // document order.
    const Case cases[] = {
        {"line",
         Rule("<sld:LineSymbolizer>" + stroke + "</sld:LineSymbolizer>"),
         {"line(c=0000ff w=3 s=2 t=0)"}},
        {"dashed half-transparent line",
         Rule("<sld:LineSymbolizer><sld:Stroke>" + Css("stroke", "#00ff00") +
              Css("stroke-dasharray", "5 2") + Css("stroke-width", "2") +
              Css("stroke-opacity", "0.5") + "</sld:Stroke></sld:LineSymbolizer>"),
         {"line(c=00ff00 w=2 s=999 t=50 dash=5 2)"}},
        {"stroke without width draws nothing",
         Rule("<sld:LineSymbolizer><sld:Stroke>" + Css("stroke", "#000000") +
              "</sld:Stroke></sld:LineSymbolizer>"),
         {"line(c=000000 w=-1 s=0 t=0)"}},
        {"line without stroke", Rule("<sld:LineSymbolizer/>"), {}},
        {"malformed colours are ignored",
         Rule("<sld:LineSymbolizer><sld:Stroke>" + Css("stroke", "#FF00") + Css("stroke", "red") +
              Css("stroke", "#GG0000") + Css("stroke-width", "1") +
              "</sld:Stroke></sld:LineSymbolizer>"),
         {"line(c=ffffffff w=1 s=2 t=0)"}},
        {"polygon fill and outline are two passes",
         Rule("<sld:PolygonSymbolizer><sld:Fill>" + Css("fill", "#00FF00") +
              Css("fill-opacity", "0.25") + "</sld:Fill><sld:Stroke>" + Css("stroke", "#102030") +
              Css("stroke-width", "1") + "</sld:Stroke></sld:PolygonSymbolizer>"),
         {"area(fill=00ff00 hatch=2 t=75)",
          "area(fill=000000 hatch=1 t=0 pen(c=302010 w=1 s=2 t=0))"}},
        {"polygon fill without colour is grey",
         Rule("<sld:PolygonSymbolizer><sld:Fill/></sld:PolygonSymbolizer>"),
         {"area(fill=808080 hatch=2 t=0)"}},
        {"filled circle mark",
         Rule("<sld:PointSymbolizer><sld:Graphic><sld:Mark><sld:WellKnownName>circle</"
              "sld:WellKnownName>"
              "<sld:Fill>" +
              Css("fill", "#0000FF") +
              "</sld:Fill></sld:Mark><sld:Size>10</sld:Size>"
              "</sld:Graphic></sld:PointSymbolizer>"),
         {"symbol(kind=0 code=35 c=ff0000 size=10 Brenvolt Map)"}},
        {"open triangle mark takes the stroke colour",
         Rule("<sld:PointSymbolizer><sld:Graphic><sld:Mark><sld:WellKnownName>triangle</"
              "sld:WellKnownName>"
              "<sld:Stroke>" +
              Css("stroke", "#FF0000") +
              "</sld:Stroke></sld:Mark></sld:Graphic>"
              "</sld:PointSymbolizer>"),
         {"symbol(kind=0 code=43 c=0000ff size=6 Brenvolt Map)"}},
        {"unknown mark is a square",
         Rule("<sld:PointSymbolizer><sld:Graphic><sld:Mark><sld:WellKnownName>hexagon</"
              "sld:WellKnownName>"
              "<sld:Fill/></sld:Mark><sld:Size>8</sld:Size></sld:Graphic></sld:PointSymbolizer>"),
         {"symbol(kind=0 code=33 c=808080 size=8 Brenvolt Map)"}},
        {"marks by name",
         Rule("<sld:PointSymbolizer><sld:Graphic><sld:Mark><sld:WellKnownName>Star</"
              "sld:WellKnownName>"
              "<sld:Fill/></sld:Mark></sld:Graphic></sld:PointSymbolizer>"
              "<sld:PointSymbolizer><sld:Graphic><sld:Mark><sld:WellKnownName>x</sld:WellKnownName>"
              "</sld:Mark></sld:Graphic></sld:PointSymbolizer>"),
         {"symbol(kind=0 code=36 c=808080 size=6 Brenvolt Map)",
          "symbol(kind=0 code=51 c=ffffffff size=6 Brenvolt Map)"}},
        {"external graphic without mark is a filled square",
         Rule("<sld:PointSymbolizer><sld:Graphic><sld:ExternalGraphic/><sld:Size>12</sld:Size>"
              "</sld:Graphic></sld:PointSymbolizer>"),
         {"symbol(kind=0 code=33 c=808080 size=12 Brenvolt Map)"}},
        {"a rule with only a text symbolizer draws an empty pass",
         Rule("<sld:TextSymbolizer><sld:Label>x</sld:Label></sld:TextSymbolizer>"),
         {"empty"}},
        {"symbolizers of one rule share a record, in the order line, polygon, point",
         Rule("<sld:PointSymbolizer/><sld:PolygonSymbolizer><sld:Fill/></sld:PolygonSymbolizer>"
              "<sld:LineSymbolizer>" +
              stroke + "</sld:LineSymbolizer>"),
         {"line(c=0000ff w=3 s=2 t=0)", "area(fill=808080 hatch=2 t=0)",
          "symbol(kind=0 code=33 c=808080 size=6 Brenvolt Map)"}},
        {"filters and scales are not applied; else rules come last",
         "<sld:Rule><sld:ElseFilter/><sld:LineSymbolizer><sld:Stroke>" + Css("stroke", "#000001") +
             Css("stroke-width", "1") +
             "</sld:Stroke></sld:LineSymbolizer></sld:Rule>"
             "<sld:Rule><ogc:Filter><ogc:PropertyIsEqualTo><ogc:PropertyName>a</ogc:PropertyName>"
             "<ogc:Literal>1</ogc:Literal></ogc:PropertyIsEqualTo></ogc:Filter>"
             "<sld:MaxScaleDenominator>100</sld:MaxScaleDenominator><sld:LineSymbolizer>" +
             stroke +
             "</sld:LineSymbolizer></sld:Rule>"
             "<sld:Rule><ogc:Filter/><sld:LineSymbolizer>" +
             stroke + "</sld:LineSymbolizer></sld:Rule>",
         {"line(c=0000ff w=3 s=2 t=0)", "line(c=0000ff w=3 s=2 t=0)",
          "line(c=010000 w=1 s=2 t=0)"}},
        {"names without regard to case, without prefixes",
         Rule("<LINESYMBOLIZER><stroke><CssParameter NAME=\"Stroke-Width\">4</CssParameter>"
              "</stroke></LINESYMBOLIZER>"),
         {"line(c=ffffffff w=4 s=2 t=0)"}},
    };
    // SCOPED_TRACE adds c.what to every failure message inside the loop, so a failing row can be
    // told apart from the others.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh reader per case, so no layers or listing position carry over from an earlier
        // row.
        CSldReader sld;
        int count = 0;
        // count receives the number of named layers read; each row has one layer, so 1.
        ASSERT_TRUE(sld.ReadSldText(Sld(Layer("Roads", c.rules)), &count));
        EXPECT_EQ(count, 1);
        // "roads" finds the layer named "Roads": layer lookup ignores case.
        EXPECT_EQ(FeatureStyles(sld, "roads"), c.styles);
        // The listing starts again after its end, and other layers have no styles.
        EXPECT_EQ(FeatureStyles(sld, "ROADS"), c.styles);
        // A name the document lacks gives an empty listing at once.
        EXPECT_TRUE(FeatureStyles(sld, "rivers").empty());
    }
}

// Values beyond what the style records hold are kept within them: opacities within 0 to 100
// percent, widths and sizes within 0 to 1000 (an opacity of -1e10 and a size of 2147483647
// overflowed in the reader and the drawing).
TEST(Sld, ValuesBeyondTheRecordsAreClamped)
{
    struct Case {
        const char* what;
        std::string rules;
        Styles styles;
    };
    // Worked rows: stroke-opacity -1e10 ends as t=100, fill-opacity 1e10 as t=0, a width of
    // 2147483647 as 1000 and one of -2147483648 as 0, and a graphic size of 2147483647 as 1000.
    const Case cases[] = {
        {"line",
         Rule("<sld:LineSymbolizer><sld:Stroke>" + Css("stroke-width", "2147483647") +
              Css("stroke-opacity", "-1e10") + "</sld:Stroke></sld:LineSymbolizer>"),
         {"line(c=ffffffff w=1000 s=2 t=100)"}},
        {"fill",
         Rule("<sld:PolygonSymbolizer><sld:Fill>" + Css("fill", "#000000") +
              Css("fill-opacity", "1e10") + "</sld:Fill></sld:PolygonSymbolizer>"),
         {"area(fill=000000 hatch=2 t=0)"}},
        {"negative width",
         Rule("<sld:LineSymbolizer><sld:Stroke>" + Css("stroke-width", "-2147483648") +
              "</sld:Stroke></sld:LineSymbolizer>"),
         {"line(c=ffffffff w=0 s=2 t=0)"}},
        {"graphic",
         Rule("<sld:PointSymbolizer><sld:Graphic><sld:Mark><sld:WellKnownName>circle</"
              "sld:WellKnownName>"
              "<sld:Fill/></sld:Mark><sld:Size>2147483647</sld:Size></sld:Graphic></"
              "sld:PointSymbolizer>"),
         {"symbol(kind=0 code=35 c=808080 size=1000 Brenvolt Map)"}},
    };
    // Each row again gets its own reader; only the listing is compared, not the layer count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSldReader sld;
        int count = 0;
        ASSERT_TRUE(sld.ReadSldText(Sld(Layer("Roads", c.rules)), &count));
        EXPECT_EQ(FeatureStyles(sld, "roads"), c.styles);
    }
    // Font size lives in text rules, not in feature styles, so its limit is checked through
    // NextTextRule on a separate reader.
    CSldReader sld;
    int count = 0;
    ASSERT_TRUE(sld.ReadSldText(
        Sld(Layer("Roads", Rule("<sld:TextSymbolizer><sld:Label>a</sld:Label><sld:Font>" +
                                Css("font-family", "Arial") + Css("font-size", "2147483647") +
                                "</sld:Font></sld:TextSymbolizer>"))),
        &count));
    char expression[256];
    const CLayerStyle* text = sld.NextTextRule("roads", expression);
    ASSERT_NE(text, nullptr);
    // A font size of 2147483647 is held to 1000 in the text part of the returned record.
    EXPECT_EQ(text->text.size, 1000);
}

TEST(Sld, TextRules)
{
    // Two font-family parameters: the expected "Arial" shows that the first one is kept and the
    // second ignored.
    const std::string font = "<sld:Font>" + Css("font-family", "Arial") +
                             Css("font-family", "Tahoma") + Css("font-size", "12") +
                             Css("font-weight", "bold") + Css("font-style", "italic") +
                             "</sld:Font>";
    struct Case {
        const char* what;
        std::string symbolizer;
        Styles rules;
    };
    // Only a family is set, so rows using it show the defaults: size 10, no bold, italic or halo,
    // colours 000000, angle 0.
    const std::string plain = "<sld:Font>" + Css("font-family", "Verdana") + "</sld:Font>";
    // Worked rows: anchor (0.5, 1) gives place=2, anchor (1, 0.5) gives place=5, a PointPlacement
    // without anchor or with the anchor (0.3, 0) gives place=4, no placement gives 0, font-size 0
    // falls back to 10, and a halo with radius and fill sets halo=1 with the fill's colour.
    const Case cases[] = {
        {"every part",
         "<sld:TextSymbolizer><sld:Label><ogc:PropertyName>NIMI</ogc:PropertyName></sld:Label>" +
             font +
             "<sld:LabelPlacement><sld:PointPlacement><sld:AnchorPoint><sld:AnchorPointX>0.5</"
             "sld:AnchorPointX>"
             "<sld:AnchorPointY>1</sld:AnchorPointY></sld:AnchorPoint><sld:Displacement/>"
             "<sld:Rotation>30</sld:Rotation></sld:PointPlacement></sld:LabelPlacement>"
             "<sld:Halo><sld:Radius>2</sld:Radius><sld:Fill>" +
             Css("fill", "#FFFFFF") + "</sld:Fill></sld:Halo><sld:Fill>" + Css("fill", "#112233") +
             "</sld:Fill></sld:TextSymbolizer>",
         {"Arial size=12 bold=1 italic=1 halo=1/ffffff c=332211 angle=30 place=2 [NIMI]"}},
        {"literal text and field",
         "<sld:TextSymbolizer><sld:Label>Nr<ogc:PropertyName>ID</ogc:PropertyName></sld:Label>" +
             plain + "</sld:TextSymbolizer>",
         {"Verdana size=10 bold=0 italic=0 halo=0/000000 c=000000 angle=0 place=0 [NrID]"}},
        {"plain label text",
         "<sld:TextSymbolizer><sld:Label>KOOD</sld:Label>" + plain +
             "<sld:LabelPlacement><sld:PointPlacement/></sld:LabelPlacement></sld:TextSymbolizer>",
         {"Verdana size=10 bold=0 italic=0 halo=0/000000 c=000000 angle=0 place=4 [KOOD]"}},
        {"size below 1 and normal style",
         "<sld:TextSymbolizer><sld:Label>A</sld:Label><sld:Font>" + Css("font-family", "Arial") +
             Css("font-size", "0") + Css("font-style", "normal") + Css("font-weight", "normal") +
             "</"
             "sld:Font><sld:LabelPlacement><sld:PointPlacement><sld:AnchorPoint><sld:AnchorPointX>1"
             "</sld:AnchorPointX><sld:AnchorPointY>0.5</sld:AnchorPointY></sld:AnchorPoint>"
             "</sld:PointPlacement></sld:LabelPlacement></sld:TextSymbolizer>",
         {"Arial size=10 bold=0 italic=0 halo=0/000000 c=000000 angle=0 place=5 [A]"}},
        {"anchor outside the table",
         "<sld:TextSymbolizer><sld:Label>A</sld:Label>" + plain +
             "<sld:LabelPlacement><sld:PointPlacement><sld:AnchorPoint><sld:AnchorPointX>0.3"
             "</sld:AnchorPointX><sld:AnchorPointY>0</sld:AnchorPointY></sld:AnchorPoint>"
             "</sld:PointPlacement></sld:LabelPlacement></sld:TextSymbolizer>",
         {"Verdana size=10 bold=0 italic=0 halo=0/000000 c=000000 angle=0 place=4 [A]"}},
        {"no font family labels nothing",
         "<sld:TextSymbolizer><sld:Label>A</sld:Label><sld:Font>" + Css("font-size", "9") +
             "</sld:Font></sld:TextSymbolizer>",
         {}},
        {"empty label", "<sld:TextSymbolizer><sld:Label/>" + plain + "</sld:TextSymbolizer>", {}},
        {"no label", "<sld:TextSymbolizer>" + plain + "</sld:TextSymbolizer>", {}},
    };
    // Each row is one text symbolizer in one rule of layer "Roads"; the expected list has one
    // entry per rule that labels, or none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSldReader sld;
        ASSERT_TRUE(sld.ReadSldText(Sld(Layer("Roads", Rule(c.symbolizer))), nullptr));
        // Text rules are looked up by the mixed-case name here, and an unknown layer gives none.
        EXPECT_EQ(TextRules(sld, "Roads"), c.rules);
        EXPECT_TRUE(TextRules(sld, "other").empty());
    }
}

TEST(Sld, LabelJoinsTheRulesSymbolsAndLongExpressionsAreCut)
{
    // 300 characters, more than the 256-byte expression buffer can take.
    const std::string longField(300, 'F');
    CSldReader sld;
    ASSERT_TRUE(sld.ReadSldText(
        Sld(Layer("a", Rule("<sld:LineSymbolizer><sld:Stroke>" + Css("stroke-width", "1") +
                            "</sld:Stroke></sld:LineSymbolizer><sld:TextSymbolizer><sld:Label>" +
                            longField + "</sld:Label><sld:Font>" + Css("font-family", "Arial") +
                            "</sld:Font></sld:TextSymbolizer>"))),
        nullptr));
    // Line and text symbolizers in one rule stay one rule, not two.
    ASSERT_EQ(sld.layers[0]->rules.size(), 1u);
    // The text symbolizer adds no pass of its own: the rule gives the single line pass.
    EXPECT_EQ(FeatureStyles(sld, "a").size(), 1u);
    char expression[256];
    // Filling the buffer with 'z' first shows that the reader itself writes the terminator after
    // the 255th character.
    std::memset(expression, 'z', sizeof expression);
    ASSERT_NE(sld.NextTextRule("a", expression), nullptr);
    // The 300-character field comes back cut to its first 255 characters.
    EXPECT_EQ(std::string(expression), std::string(255, 'F'));
}

TEST(Sld, RasterOpacity)
{
    // Each row pairs one symbolizer markup with the transparency expected in the raster style.
    struct Case {
        const char* symbolizer;
        int transparency;
    };
    // An opacity of 0.4 gives 60 and 0 gives 100; an empty Opacity, a symbolizer without one, or a
    // rule with no symbolizer at all leaves 0.
    const Case cases[] = {
        {"<sld:RasterSymbolizer><sld:Opacity>0.4</sld:Opacity></sld:RasterSymbolizer>", 60},
        {"<sld:RasterSymbolizer><sld:Opacity>0</sld:Opacity></sld:RasterSymbolizer>", 100},
        {"<sld:RasterSymbolizer><sld:Opacity/></sld:RasterSymbolizer>", 0},
        {"<sld:RasterSymbolizer><sld:Opacity>1.5</sld:Opacity></sld:RasterSymbolizer>", 101},
        {"<sld:RasterSymbolizer><sld:Opacity>abc</sld:Opacity></sld:RasterSymbolizer>", 100},
        {"<sld:RasterSymbolizer/>", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        CSldReader sld;
        ASSERT_TRUE(sld.ReadSldText(Sld(Layer("Ortho", Rule(c.symbolizer))), nullptr));
        // RasterStyleFor finds "Ortho" by the lowercase name and returns a record even when the
        // rule has no raster symbolizer.
        const CLayerStyle* s = sld.RasterStyleFor("ortho");
        ASSERT_NE(s, nullptr) << c.symbolizer;
        EXPECT_EQ(s->image.transparency, c.transparency) << c.symbolizer;
        // A layer the document does not name has no raster style.
        EXPECT_EQ(sld.RasterStyleFor("roads"), nullptr);
    }
}

TEST(Sld, DocumentsThatAreNotRead)
{
    // A valid one-layer document, read before each bad one so the failed read's effect on a
    // document already in force can be seen.
    const std::string layer = Layer("a", Rule("<sld:PointSymbolizer/>"));
    // Refused inputs: empty text, a wrong or missing root, text cut short, a root without any
    // NamedLayer, a root with only a UserLayer, and an unclosed element.
    const std::string cases[] = {
        "",
        "<StyledLayer/>",
        Sld(layer).substr(0, 200),                                     // cut short
        "<x>StyledLayerDescriptor</x>",                                // no such root
        Sld(""),                                                       // no named layer
        Sld("<sld:UserLayer><sld:Name>a</sld:Name></sld:UserLayer>"),  // only a user layer
        "<StyledLayerDescriptor><NamedLayer><Name>a</Name></NamedLayer",
    };
    for (const std::string& text : cases) {
        CSldReader sld;
        ASSERT_TRUE(sld.ReadSldText(Sld(layer), nullptr));
        // Preset to 7 so the check after the read shows that a refused document leaves count
        // unwritten.
        int count = 7;
        EXPECT_FALSE(sld.ReadSldText(text, &count)) << text;
        EXPECT_EQ(count, 7);
        EXPECT_EQ(sld.GetLayerCount(), 0) << "a failed read leaves no document in force";
        // The earlier document's layer "a" is gone as well, so lookups for it find nothing.
        EXPECT_EQ(sld.NextFeatureStyle("a"), nullptr);
    }
}

TEST(Sld, LayersRulesAndLookupState)
{
    // A named style without user style gives no rules; two named layers of one name are
    // listed one after the other; consecutive feature type styles are all read.
    const std::string doc =
        Sld("<sld:NamedLayer><sld:Name>base</sld:Name><sld:NamedStyle><sld:Name>default</sld:Name>"
            "</sld:NamedStyle></sld:NamedLayer>" +
            Layer("roads", Rule("<sld:LineSymbolizer><sld:Stroke>" + Css("stroke-width", "1") +
                                "</sld:Stroke></sld:LineSymbolizer>")) +
            "<sld:NamedLayer><sld:Name>Roads</sld:Name><sld:UserStyle>"
            "<sld:FeatureTypeStyle>" +
            Rule("<sld:LineSymbolizer><sld:Stroke>" + Css("stroke-width", "2") +
                 "</sld:Stroke></sld:LineSymbolizer>") +
            "</sld:FeatureTypeStyle>"
            "<sld:FeatureTypeStyle>" +
            Rule("<sld:LineSymbolizer><sld:Stroke>" + Css("stroke-width", "3") +
                 "</sld:Stroke></sld:LineSymbolizer>") +
            "</sld:FeatureTypeStyle>"
            "</sld:UserStyle></sld:NamedLayer>");
    CSldReader sld;
    int count = 0;
    ASSERT_TRUE(sld.ReadSldText(doc, &count));
    // count includes "base", though its NamedStyle without UserStyle gives it no rules.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(sld.layers[0]->namedStyle, "default");
    EXPECT_TRUE(sld.layers[0]->rules.empty());
    // layers[2] is the second layer of that name, "Roads"; its rules keep their names.
    EXPECT_EQ(sld.layers[2]->rules[0]->ruleName, "r");
    EXPECT_TRUE(FeatureStyles(sld, "base").empty());
    // Both layers named roads are listed in document order, and the second one's two
    // FeatureTypeStyles both contribute, giving widths 1, 2 and 3.
    EXPECT_EQ(FeatureStyles(sld, "roads"),
              (Styles{"line(c=ffffffff w=1 s=2 t=0)", "line(c=ffffffff w=2 s=2 t=0)",
                      "line(c=ffffffff w=3 s=2 t=0)"}));
    // Another name starts the listing over.
    ASSERT_NE(sld.NextFeatureStyle("roads"), nullptr);
    // Two records into the roads listing; the lookup for "base" then returns null and moves the
    // listing to that name.
    ASSERT_NE(sld.NextFeatureStyle("roads"), nullptr);
    EXPECT_EQ(sld.NextFeatureStyle("base"), nullptr);
    // Asking for "roads" after another name restarts at its first record, width 1, not at the
    // third.
    const CLayerStyle* first = sld.NextFeatureStyle("roads");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->line.width, 1);
    // Clear drops every layer, after which lookups give null.
    sld.Clear();
    EXPECT_EQ(sld.GetLayerCount(), 0);
    EXPECT_EQ(sld.NextFeatureStyle("roads"), nullptr);
}

TEST(Sld, ReadsFilesWithEitherSeparator)
{
    namespace fs = std::filesystem;
    // The process id in the folder name keeps concurrent runs from sharing one folder.
    fs::path dir = fs::temp_directory_path() / ("sld-" + std::to_string(::getpid()));
    fs::create_directories(dir / "Styles");
    // The document is written to Styles/roads.sld, one layer with a red width-3 line.
    std::ofstream((dir / "Styles" / "roads.sld").string()) << Sld(
        Layer("Roads", Rule("<sld:LineSymbolizer><sld:Stroke>" + Css("stroke", "#FF0000") +
                            Css("stroke-width", "3") + "</sld:Stroke></sld:LineSymbolizer>")));
    CSldReader sld;
    EXPECT_TRUE(sld.ReadSld((dir / "Styles" / "roads.sld").c_str(), nullptr));
    // A path with backslash separators and a directory and file name in other case than on disk
    // still opens and reads.
    EXPECT_TRUE(sld.ReadSld((dir.string() + "\\styles\\ROADS.sld").c_str(), nullptr));
    // The second read replaced the first: the listing holds one pass, not two.
    EXPECT_EQ(FeatureStyles(sld, "roads"), (Styles{"line(c=0000ff w=3 s=2 t=0)"}));
    // A missing file is refused and, as the next check shows, leaves no document in force.
    EXPECT_FALSE(sld.ReadSld((dir / "missing.sld").c_str(), nullptr));
    EXPECT_EQ(sld.GetLayerCount(), 0);
    // A null path is refused.
    EXPECT_FALSE(sld.ReadSld(nullptr, nullptr));
    // Removes the folder and the file written into it.
    fs::remove_all(dir);
}

// A device or a named pipe given as the style document is refused at once.
TEST(Sld, DevicesAndPipesAreNotRead)
{
    // The process id in the name keeps concurrent runs from sharing one pipe.
    const std::filesystem::path pipe =
        std::filesystem::temp_directory_path() / ("sld-pipe-" + std::to_string(getpid()) + ".sld");
    // Removes a pipe of the same name left from an earlier run, since mkfifo fails when the path
    // exists.
    std::filesystem::remove(pipe);
    // mkfifo creates a named pipe with no writer attached, readable and writable by the owner
    // only.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // /dev/zero is a character device that never reaches end of file; the pipe has no writer; the
    // reader must refuse both.
    for (const std::string& path : {std::string("/dev/zero"), pipe.string()}) {
        // The read runs through RunInChild, and the lambda turns the reader's answer into 1 or 0,
        // so 0 means the path was refused.
        EXPECT_EQ(RunInChild(10,
                             [&] {
                                 CSldReader sld;
                                 int count = 0;
                                 return sld.ReadSld(path.c_str(), &count) ? 1 : 0;
                             }),
                  0)
            << path;
    }
    // Deletes the pipe so the next run can create it again.
    std::filesystem::remove(pipe);
}
