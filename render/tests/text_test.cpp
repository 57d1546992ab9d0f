// Text: character decoding, placement, boxes, lines, halo, underline, caching, turning.
// Checks are relational (boxes against ink, one drawing against another), not tied to the
// exact pixels FreeType makes.
#include <cmath>
#include <cstring>

#include "FontManager.h"
#include "TestCanvas.h"

namespace pentrel::test {
namespace {

TEST(DecodeCharTest, Utf8HtmlReferencesAndLatin1)
{
    // Each case gives the input, the code it should decode to and the number of bytes it should
    // consume.
    struct Case {
        const char* text;
        uint32_t code;
        int bytes;
    };
    // Every reference that fails to parse yields code '&' and consumes 1 byte, so the text after
    // it is decoded on its own. For example, "&amp" without ';' gives '&', and decoding goes on at
    // "amp".
    const Case cases[] = {
        {"A", 'A', 1},
        {"&amp;B", '&', 5},
        {"&#x41;", 0x41, 6},
        {"&#X4a;", 0x4A, 6},
        {"&#65;", 65, 5},
        {"&#8364;", 8364, 7},
        {"&auml;", 0xE4, 6},
        {"&euro;", 0x20AC, 6},
        {"&thetasym;", 977, 10},
        {"&zzz;", '&', 1},      // no such name
        {"&amp", '&', 1},       // no ';'
        {"&#x;", '&', 1},       // no digits
        {"&#x12345;", '&', 1},  // more than 4 hex digits
        {"&#123456;", '&', 1},  // more than 5 decimal digits
        {"\xC3\xA4", 0xE4, 2},  // UTF-8 a-umlaut
        {"\xE4"
         "a",
         0xE4, 1},  // Latin-1 a-umlaut
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0xF0, 1},  // 4-byte sequences go byte by byte
        {"\xC3", 0xC3, 1},              // a lead byte without its continuation
    };
    // Only the first character of each input is decoded. For "\xE4a", the 'a' is not a
    // continuation byte, so 0xE4 is read as a single Latin-1 byte.
    for (const Case& c : cases) {
        const DecodedChar d = DecodeChar(c.text);
        EXPECT_EQ(d.code, c.code) << c.text;
        EXPECT_EQ(d.bytes, c.bytes) << c.text;
    }
}

struct Box {
    int left, top, right, bottom;  // right and bottom one past
};

// The box of the ring DrawString reports: left-bottom, left-top, right-top, right-bottom.
Box FromExtents(const int* e)
{
    // The extents hold five x, y points: left-bottom (0, 1), left-top (2, 3), right-top (4, 5),
    // right-bottom (6, 7), and the first point again (8, 9). Left and top come from the left-top
    // point, right from right-top, bottom from left-bottom.
    return Box{e[2], e[3], e[4], e[1]};
}

// The box of every pixel that is not background.
Box InkBox(const Canvas& c, uint32_t background = 0)
{
    // The box starts inverted, so a canvas without ink returns left greater than right.
    Box b{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (int y = 0; y < c.h(); ++y)
        for (int x = 0; x < c.w(); ++x)
            if (c.At(x, y) != background) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                // Adding 1 makes right and bottom one past the last ink pixel, matching Box.
                b.right = std::max(b.right, x + 1);
                b.bottom = std::max(b.bottom, y + 1);
            }
    return b;
}

CTextStyle Text(const char* face = "Arial", int size = 12, int placement = 0)
{
    CTextStyle t;
    // The face is copied with one byte to spare, so a long name cannot overrun the field.
    std::strncpy(t.face, face, sizeof(t.face) - 1);
    t.size = size;
    // The text is white on the canvas's zero background, so any non-zero pixel is ink.
    t.colour = kWhite;
    t.placement = placement;
    return t;
}

class TextTest : public ::testing::Test {
protected:
    Canvas c{240, 140};
    void SetUp() override { c.engine.SetFontDir(""); }
};

TEST_F(TextTest, FontsAreFoundWithTheirFacesAndTheSymbolFont)
{
    // The font list must hold more than two faces, including the common family and the symbol font
    // checked below.
    ASSERT_GT(c.engine.GetFontCount(), 2);
    bool liberation = false, symbolFont = false;
    for (int i = 0; i < c.engine.GetFontCount(); ++i) {
        const CFontInfo info = c.engine.GetFontInfo(i);
        liberation = liberation || std::strcmp(info.family, "Liberation Sans") == 0;
        if (std::strcmp(info.family, "Brenvolt Map") == 0) {
            symbolFont = true;
            // The symbol font maps its codes through a symbol charmap only, with no Unicode
            // charmap, and is a regular face.
            EXPECT_TRUE(info.symbolCharmap);
            EXPECT_FALSE(info.unicodeCharmap);
            EXPECT_FALSE(info.bold);
        }
    }
    EXPECT_TRUE(liberation);
    EXPECT_TRUE(symbolFont);
    // Indexes below 0 or at the count return an info with empty family and path and every flag
    // false.
    const CFontInfo none = c.engine.GetFontInfo(-1);
    const CFontInfo past = c.engine.GetFontInfo(c.engine.GetFontCount());
    EXPECT_EQ(none.family[0], '\0');
    EXPECT_EQ(past.path[0], '\0');
    EXPECT_FALSE(past.bold || past.symbolCharmap || past.unicodeCharmap);
    // A second scan gives the same list in the same order.
    const int count = c.engine.GetFontCount();
    // The path is copied into a string before SetFontDir rescans, so it can be compared with the
    // path after the rescan.
    const std::string third = c.engine.GetFontInfo(2).path;
    c.engine.SetFontDir("");
    EXPECT_EQ(c.engine.GetFontCount(), count);
    EXPECT_EQ(c.engine.GetFontInfo(2).path, third);
}

TEST_F(TextTest, MeasuringGivesTheBoxThatDrawingReportsAndTheInkLiesInIt)
{
    const CTextStyle t = Text();
    int drawn[10], measured[10];
    // The anchor is (120, 70), and both calls use placement 0.
    c.engine.DrawString(120, 70, "Forest 12", &t, drawn);
    c.engine.MeasureString(120, 70, "Forest 12", &t, measured);
    EXPECT_EQ(std::vector<int>(drawn, drawn + 10), std::vector<int>(measured, measured + 10));
    // The fifth point repeats the first, closing the ring of four corners.
    EXPECT_EQ(drawn[8], drawn[0]);
    EXPECT_EQ(drawn[9], drawn[1]);
    const Box box = FromExtents(drawn);
    const Box ink = InkBox(c);
    EXPECT_GE(ink.left, box.left);
    EXPECT_GE(ink.top, box.top);
    EXPECT_LE(ink.right, box.right);
    EXPECT_LE(ink.bottom, box.bottom);
    // The gaps between ink and box add up to at most 2 pixels on each axis, so the box fits the
    // ink closely.
    EXPECT_LE(box.right - ink.right + ink.left - box.left, 2);
    EXPECT_LE(box.bottom - ink.bottom + ink.top - box.top, 2);
    EXPECT_GT(box.right - box.left, 40);
    EXPECT_GT(box.bottom - box.top, 6);
    // Measuring draws nothing.
    Canvas other(240, 140);
    other.engine.SetFontDir("");
    int e[10];
    other.engine.MeasureString(120, 70, "Forest 12", &t, e);
    // Null extents are accepted when measuring.
    other.engine.MeasureString(120, 70, "Forest 12", &t, nullptr);
    EXPECT_TRUE(other.Painted().empty());
}

TEST_F(TextTest, EachPlacementPutsItsPointOfTheBoxOnTheAnchor)
{
    const int ax = 120, ay = 70;
    for (int p = 0; p <= 8; ++p) {
        const CTextStyle t = Text("Arial", 14, p);
        int e[10];
        c.engine.MeasureString(ax, ay, "Placement", &t, e);
        const Box b = FromExtents(e);
        // The box centre is rounded half up. For example, left 60 and right 181 give 120.5 + 0.5 =
        // 121.
        const int midX = static_cast<int>(std::trunc((b.left + b.right) / 2.0 + 0.5));
        const int midY = static_cast<int>(std::trunc((b.top + b.bottom) / 2.0 + 0.5));
        // The tables give the point of the box each placement puts on the anchor: 0 centre, 1
        // right-bottom, 2 bottom middle, 3 left-bottom, 4 right middle, 5 left middle, 6
        // right-top, 7 top middle, 8 left-top.
        const int xs[9] = {midX, b.right, midX, b.left, b.right, b.left, b.right, midX, b.left};
        const int ys[9] = {midY, b.bottom, b.bottom, b.bottom, midY, midY, b.top, b.top, b.top};
        EXPECT_EQ(xs[p], ax) << "placement " << p;
        EXPECT_EQ(ys[p], ay) << "placement " << p;
    }
}

TEST_F(TextTest, LeftBottomPlacementPutsTheInkJustAboveAndRightOfTheAnchor)
{
    // Placement 3 puts the box's left-bottom on the anchor (50, 80).
    const CTextStyle t = Text("Arial", 16, 3);
    c.engine.DrawString(50, 80, "Hill", &t, nullptr);
    const Box ink = InkBox(c);
    // The last ink row is 79, one above the anchor row, and the ink starts exactly at column 50.
    EXPECT_EQ(ink.bottom - 1, 79);
    EXPECT_EQ(ink.left, 50);
}

TEST_F(TextTest, LinesAreCentredInTheBoxWhoseCentreIsOnTheAnchor)
{
    const CTextStyle t = Text("Arial", 14, 0);
    int e[10];
    c.engine.DrawString(120, 70, "a\nbbbbbb\nc", &t, e);
    const Box b = FromExtents(e);
    EXPECT_LE(std::abs((b.left + b.right) / 2 - 120), 1);
    EXPECT_LE(std::abs((b.top + b.bottom) / 2 - 70), 1);
    // Three bands of ink rows, each centred horizontally.
    std::vector<std::pair<int, int>> bands;
    // A row with ink starts a new band unless the band before it ended on the row just above.
    // Blank rows between lines therefore separate the three bands.
    for (int y = 0; y < c.h(); ++y) {
        bool any = false;
        for (int x = 0; x < c.w(); ++x)
            any = any || c.At(x, y) != 0;
        if (any && (bands.empty() || bands.back().second != y - 1))
            bands.push_back({y, y});
        else if (any)
            bands.back().second = y;
    }
    ASSERT_EQ(bands.size(), 3u) << c.Picture();
    for (const auto& [top, bottom] : bands) {
        int minX = INT_MAX, maxX = INT_MIN;
        for (int y = top; y <= bottom; ++y)
            for (int x = 0; x < c.w(); ++x)
                if (c.At(x, y)) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x + 1);
                }
        // Each line's ink centre lies within 2 pixels of the box centre, whether the line is short
        // ("a") or long ("bbbbbb").
        EXPECT_LE(std::abs((minX + maxX) / 2 - (b.left + b.right) / 2), 2) << top;
    }
}

TEST_F(TextTest, OnlyTenLinesAreDrawn)
{
    // ten holds lines "1" to "10", and twelve adds "11" and "12", all joined by newlines.
    std::string ten, twelve;
    for (int i = 1; i <= 12; ++i) {
        if (i <= 10)
            ten += (i > 1 ? "\n" : "") + std::to_string(i);
        twelve += (i > 1 ? "\n" : "") + std::to_string(i);
    }
    Canvas a(200, 300), b(200, 300);
    a.engine.SetFontDir("");
    b.engine.SetFontDir("");
    // Placement 8 anchors the left-top at (10, 10), so any extra line would show below the tenth.
    const CTextStyle t = Text("Arial", 10, 8);
    int ea[10], eb[10];
    a.engine.DrawString(10, 10, ten.c_str(), &t, ea);
    b.engine.DrawString(10, 10, twelve.c_str(), &t, eb);
    EXPECT_EQ(a.Snapshot(), b.Snapshot());
    EXPECT_EQ(std::vector<int>(ea, ea + 10), std::vector<int>(eb, eb + 10));
}

TEST_F(TextTest, EquivalentSpellingsDrawTheSameText)
{
    const CTextStyle t = Text("Arial", 14, 0);
    // Each pair spells the same text two ways: an HTML reference, UTF-8 or Latin-1 against the
    // plain character.
    const std::pair<const char*, const char*> pairs[] = {
        {"A&amp;B", "A&B"},   {"&#x41;", "A"},    {"&#65;", "A"},
        {"\xC3\xA4", "\xE4"}, {"&auml;", "\xE4"},
    };
    for (const auto& [one, two] : pairs) {
        Canvas a(120, 60), b(120, 60);
        a.engine.SetFontDir("");
        b.engine.SetFontDir("");
        a.engine.DrawString(60, 30, one, &t, nullptr);
        b.engine.DrawString(60, 30, two, &t, nullptr);
        EXPECT_EQ(a.Snapshot(), b.Snapshot()) << one;
        EXPECT_FALSE(a.Painted().empty()) << one;
    }
}

TEST_F(TextTest, UnknownFacesDrawNothingLeaveZeroExtentsAndAreLogged)
{
    CTextStyle t = Text("No Such Face Anywhere");
    // The extents start non-zero, so the check below shows that an unknown face clears all ten.
    int e[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    c.engine.DrawString(100, 50, "text", &t, e);
    EXPECT_EQ(std::vector<int>(e, e + 10), std::vector<int>(10, 0));
    EXPECT_TRUE(c.Painted().empty());
    // The log is read again in the failure message so that it shows what was logged instead.
    EXPECT_NE(ReadLog().find("Font No Such Face Anywhere not found"), std::string::npos)
        << ReadLog();
    // Null text and null style.
    int f[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const CTextStyle ok = Text();
    // A null text with a valid style still zeroes the extents.
    c.engine.DrawString(100, 50, nullptr, &ok, f);
    EXPECT_EQ(std::vector<int>(f, f + 10), std::vector<int>(10, 0));
    // A null style draws nothing.
    c.engine.DrawString(100, 50, "x", nullptr, f);
    EXPECT_TRUE(c.Painted().empty());
}

TEST_F(TextTest, TextWithoutInkReportsAnEmptyBoxOnTheAnchor)
{
    const CTextStyle t = Text();
    int e[10];
    // Spaces give no ink. All five extent points then sit on the anchor (100, 50), and nothing is
    // painted.
    c.engine.DrawString(100, 50, "   ", &t, e);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(e[2 * i], 100);
        EXPECT_EQ(e[2 * i + 1], 50);
    }
    EXPECT_TRUE(c.Painted().empty());
}

TEST_F(TextTest, AliasesReachTheStandInFaces)
{
    // The lowercase name must draw exactly what the family name draws, so it resolves to that
    // family's face.
    const CTextStyle arial = Text("arial", 14), liberation = Text("Liberation Sans", 14);
    Canvas a(120, 60), b(120, 60);
    a.engine.SetFontDir("");
    b.engine.SetFontDir("");
    a.engine.DrawString(60, 30, "Alias", &arial, nullptr);
    b.engine.DrawString(60, 30, "Alias", &liberation, nullptr);
    EXPECT_EQ(a.Snapshot(), b.Snapshot());
    EXPECT_FALSE(a.Painted().empty());
}

TEST_F(TextTest, SyntheticBoldAndItalicFromARegularOnlyFamily)
{
    // The symbol font has one regular face; its codes reach the glyphs as text too.
    auto draw = [](int bold, int italic) {
        // Each drawing gets a fresh canvas, so the pixel counts can be compared directly.
        Canvas k(160, 80);
        k.engine.SetFontDir("");
        CTextStyle t = Text("Brenvolt Map", 20);
        t.bold = bold;
        t.italic = italic;
        // The text characters reach the symbol font's glyphs as codes, just as DrawSymbol codes
        // do.
        k.engine.DrawString(80, 40, "!#'", &t, nullptr);
        return std::make_pair(k.Snapshot(), static_cast<int>(k.Painted().size()));
    };
    const auto regular = draw(0, 0);
    const auto bold = draw(1, 0);
    const auto italic = draw(0, 1);
    EXPECT_GT(regular.second, 100);
    // Synthetic bold adds more than 20 pixels of ink to the regular drawing; synthetic italic
    // changes the pixels.
    EXPECT_GT(bold.second, regular.second + 20);
    EXPECT_NE(italic.first, regular.first);
    // Flags count only when exactly 1.
    EXPECT_EQ(draw(2, 7).first, regular.first);
}

TEST_F(TextTest, SmallSizesAreCachedLargeOnesAreNot)
{
    // Sizes 12 and 48 fall on either side of the cache limit.
    const CTextStyle small = Text("Arial", 12), large = Text("Arial", 48);
    CFontManager* fonts = c.engine.Fonts();
    const long start = fonts->GlyphsMade();
    c.engine.DrawString(100, 50, "abc", &small, nullptr);
    const long afterFirst = fonts->GlyphsMade();
    // Three distinct characters at size 12 make three glyphs.
    EXPECT_EQ(afterFirst - start, 3);
    c.engine.DrawString(100, 90, "abc", &small, nullptr);
    // The characters reordered, drawn again or only measured, with or without extents, all come
    // from the cache, so no glyph is made.
    c.engine.MeasureString(100, 90, "cab", &small, nullptr);
    int e[10];
    c.engine.MeasureString(100, 90, "cab", &small, e);
    EXPECT_EQ(fonts->GlyphsMade(), afterFirst);
    c.engine.DrawString(100, 50, "ab", &large, nullptr);
    c.engine.DrawString(100, 50, "ab", &large, nullptr);
    // At size 48, each of the two calls makes "ab" anew: 2 + 2 = 4 glyphs.
    EXPECT_EQ(fonts->GlyphsMade() - afterFirst, 4);
}

TEST_F(TextTest, TurnedTextTurnsItsBoxCounterClockwiseAboutTheAnchor)
{
    CTextStyle flat = Text("Arial", 14, 3);
    CTextStyle turned = flat;
    turned.angle = 90.0;
    int f[10], t[10];
    const int ax = 120, ay = 100;
    c.engine.MeasureString(ax, ay, "Turned text", &flat, f);
    c.engine.MeasureString(ax, ay, "Turned text", &turned, t);
    for (int i = 0; i < 5; ++i) {
        // A counter-clockwise quarter turn about the anchor maps an offset (dx, dy) to (dy, −dx).
        // For example, a corner 50 pixels right of the anchor moves 50 pixels above it, since y
        // grows downward.
        const int dx = f[2 * i] - ax, dy = f[2 * i + 1] - ay;
        EXPECT_NEAR(t[2 * i], ax + dy, 1) << i;
        EXPECT_NEAR(t[2 * i + 1], ay - dx, 1) << i;
    }
    c.engine.DrawString(ax, ay, "Turned text", &turned, nullptr);
    const Box ink = InkBox(c);
    // The turned ink is more than three times as tall as it is wide.
    EXPECT_GT(ink.bottom - ink.top, 3 * (ink.right - ink.left)) << c.Picture();
    // The text runs upwards from the anchor, its baseline side on the anchor's column.
    EXPECT_LE(ink.bottom, ay + 1);
    // f[4] − f[2] is the width of the flat box. Turned, it becomes the height above the anchor,
    // with 2 pixels of slack.
    EXPECT_GE(ink.top, ay - (f[4] - f[2]) - 2);
    // 360 degrees is 0.
    CTextStyle full = flat;
    full.angle = 360.0;
    int z[10];
    c.engine.MeasureString(ax, ay, "Turned text", &full, z);
    // An angle of 360 gives exactly the flat extents.
    EXPECT_EQ(std::vector<int>(z, z + 10), std::vector<int>(f, f + 10));
}

TEST_F(TextTest, HaloSurroundsTheLettersAndShadowFallsDownRight)
{
    CTextStyle plain = Text("Arial", 14, 0);
    CTextStyle halo = plain;
    halo.halo = 1;
    halo.haloColour = kRed;
    Canvas a(160, 80), b(160, 80);
    a.engine.SetFontDir("");
    b.engine.SetFontDir("");
    a.engine.DrawString(80, 40, "Halo", &plain, nullptr);
    b.engine.DrawString(80, 40, "Halo", &halo, nullptr);
    const Box pa = InkBox(a), pb = InkBox(b);
    // A halo widens the ink box by exactly 1 pixel on every side.
    EXPECT_EQ(pb.left, pa.left - 1);
    EXPECT_EQ(pb.top, pa.top - 1);
    EXPECT_EQ(pb.right, pa.right + 1);
    EXPECT_EQ(pb.bottom, pa.bottom + 1);
    int red = 0, white = 0;
    for (const auto& [x, y] : b.Painted()) {
        // Both the red halo and the white letters must appear in pure colours, more than 8 pixels
        // each.
        red += b.At(x, y) == 0x00FF0000u ? 1 : 0;
        white += b.At(x, y) == 0x00FFFFFFu ? 1 : 0;
    }
    EXPECT_GT(red, 8);
    EXPECT_GT(white, 8);
    // Shadow: grey one pixel down and right of the letters.
    CTextStyle shadow = plain;
    shadow.shadow = 1;
    Canvas s(160, 80);
    s.engine.SetFontDir("");
    s.engine.DrawString(80, 40, "Halo", &shadow, nullptr);
    const Box ps = InkBox(s);
    // The shadow adds 1 pixel on the right and bottom only. The left edge stays where it was.
    EXPECT_EQ(ps.left, pa.left);
    EXPECT_EQ(ps.right, pa.right + 1);
    EXPECT_EQ(ps.bottom, pa.bottom + 1);
}

TEST_F(TextTest, UnderlineIsALineOfTheTextColourUnderTheLetters)
{
    CTextStyle t = Text("Arial", 16, 0);
    t.underline = 1;
    int e[10];
    c.engine.DrawString(120, 70, "under", &t, e);
    const Box box = FromExtents(e);
    // A row below the middle of the box painted in the text colour over most of its width.
    int bestRun = 0;
    // Rows are scanned from the box middle down to the canvas bottom. The row with the most white
    // pixels counts as the underline.
    for (int y = (box.top + box.bottom) / 2; y < c.h(); ++y) {
        int run = 0;
        for (int x = 0; x < c.w(); ++x)
            run += c.At(x, y) == 0x00FFFFFFu ? 1 : 0;
        bestRun = std::max(bestRun, run);
    }
    // The underline covers at least 80 % of the box width. For example, a box 50 wide needs a run
    // of 40.
    EXPECT_GE(bestRun, (box.right - box.left) * 8 / 10) << c.Picture();
    // Every pixel is a composed one: opaque, grey levels of white over black.
    for (const auto& [x, y] : c.Painted()) {
        const uint32_t p = c.At(x, y);
        // The top byte is 0 and red equals blue, so each pixel is an opaque grey blended between
        // white and black.
        EXPECT_EQ(p >> 24, 0u);
        EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF);
    }
}

TEST_F(TextTest, TransparencyAppliesToTheWholeText)
{
    CTextStyle t = Text("Arial", 20, 0);
    // Transparency 50 makes white text come out as half its level over the black canvas.
    t.transparency = 50;
    c.engine.DrawString(120, 70, "Half", &t, nullptr);
    uint32_t brightest = 0;
    for (const auto& [x, y] : c.Painted())
        brightest = std::max(brightest, c.At(x, y) & 0xFF);
    // The brightest low byte is exactly 0x80, so no part of the text, overlaps included, is drawn
    // brighter.
    EXPECT_EQ(brightest, 0x80u);
}

TEST_F(TextTest, TextInOverlayModeStaysInTheOutput)
{
    const CTextStyle t = Text("Arial", 14, 0);
    // Text drawn between BeginOverlay and EndOverlay shows in Painted but leaves the base snapshot
    // all zero.
    c.engine.BeginOverlay();
    c.engine.DrawString(120, 70, "Overlay", &t, nullptr);
    EXPECT_FALSE(c.Painted().empty());
    EXPECT_EQ(c.BaseSnapshot(), std::vector<uint32_t>(static_cast<size_t>(c.w() * c.h()), 0u));
    c.engine.EndOverlay();
    // Starting a new overlay shows nothing of the text drawn in the previous one.
    c.engine.BeginOverlay();
    EXPECT_TRUE(c.Painted().empty());
    c.engine.EndOverlay();
}

}  // namespace
}  // namespace pentrel::test
