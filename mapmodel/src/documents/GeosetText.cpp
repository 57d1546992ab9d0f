// The text geoset form, in the layout of MapInfo geoset files: directives beginning with "!"
// (only "!VERSION" is read) and key lines
//   "\TABLE\1\DISPLAY\BRUSH\Pattern" = "2"
// whose key is a path of at most six components. Values are not escaped: the reader drops
// every quotation mark and ends the line at a line break, so a layer text holding either could
// not be read back as written and the writer refuses the document (a projection's quotation
// marks, as round the "m" of a CoordSys clause, are left to drop: the clause reads the same).
//
// Numbers are read and written without the locale: the writer always writes '.', the reader
// takes ',' as a decimal point too, and CRLF line ends read as LF.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

#include "documents/DocumentNumbers.h"
#include "documents/GeosetDocument.h"
#include "platform/numbers.h"

namespace {

// The deepest table key fills this limit exactly: "\TABLE\1\DISPLAY\SYMBOL\Font\Size" has six
// components (TABLE, 1, DISPLAY, SYMBOL, Font, Size).
constexpr size_t kMaxComponents = 6;
// Longest key component or value taken; a longer one makes the line unusable rather than
// cutting a value in silence.
constexpr size_t kMaxPiece = 65536;

// Sets how a field is read and written. Bool and Int are held as int32_t, Colour as uint32_t with
// red and blue swapped, and Double and Double5 as double, written with "%f" or "%.5f". Text is a
// NUL-padded char array of the Key's size.
enum class Kind { Bool, Int, Colour, Double, Double5, Text };

// One table setting. Its member offset and size let ApplyTableKey and FieldText reach the
// CGeosetTable field through a byte pointer, so each field needs no code of its own.
struct Key {
    const char* path;  // below "\TABLE\<n>\", components joined by '\'
    Kind kind;
    size_t member;  // in CGeosetTable
    // Text fields use this as the capacity for CopyCut and the bound for strnlen. The other kinds
    // copy the fixed width of their value type.
    size_t size;
};

// Expands to two initializers, so each table entry fills both member and size from the one field
// name.
#define MEMBER(m) offsetof(CGeosetTable, m), sizeof(CGeosetTable::m)

// "FILE" must stay the first entry: TableLines::Fields recognises it by the address of
// kTableKeys[0]. The writer emits fields in Put's own order, not in this table's order.
const Key kTableKeys[] = {
    {"FILE", Kind::Text, MEMBER(file)},
    {"DESCRIPTION", Kind::Text, MEMBER(description)},
    {"ISVISIBLE", Kind::Bool, MEMBER(isVisible)},
    {"AUTOLABEL", Kind::Bool, MEMBER(autoLabel)},
    {"DRAWLABELSAFTER", Kind::Bool, MEMBER(drawLabelsAfter)},
    {"SHOWLINEDIRECTION", Kind::Bool, MEMBER(showLineDirection)},
    {"SHOWNODES", Kind::Bool, MEMBER(showNodes)},
    {"SHOWCENTROIDS", Kind::Bool, MEMBER(showCentroids)},
    {"EDITABLE", Kind::Bool, MEMBER(editable)},
    {"SELECTABLE", Kind::Bool, MEMBER(selectable)},
    {"REGISTERINGEOODICT", Kind::Bool, MEMBER(registerInGeoDict)},
    {"ZOOM\\MIN", Kind::Double, MEMBER(zoomMin)},
    {"ZOOM\\MAX", Kind::Double, MEMBER(zoomMax)},
    {"ZOOM\\UNIT", Kind::Int, MEMBER(zoomUnit)},
    {"RASTER\\Transparent", Kind::Bool, MEMBER(rasterTransparent)},
    {"RASTER\\TransparentColor", Kind::Colour, MEMBER(rasterTransparentColor)},
    {"RASTER\\Alpha", Kind::Int, MEMBER(rasterAlpha)},
    {"RASTER\\Brightness", Kind::Int, MEMBER(rasterBrightness)},
    {"RASTER\\Contrast", Kind::Int, MEMBER(rasterContrast)},
    {"RASTER\\Grayscale", Kind::Bool, MEMBER(rasterGrayscale)},
    {"DISPLAY\\BRUSH\\Pattern", Kind::Int, MEMBER(brushPattern)},
    {"DISPLAY\\BRUSH\\Forecolor", Kind::Colour, MEMBER(brushForecolor)},
    {"DISPLAY\\BRUSH\\Backcolor", Kind::Colour, MEMBER(brushBackcolor)},
    {"DISPLAY\\BRUSH\\Transparent", Kind::Bool, MEMBER(brushTransparent)},
    {"DISPLAY\\BRUSH\\Alpha", Kind::Int, MEMBER(brushAlpha)},
    {"DISPLAY\\PEN\\LineWidth", Kind::Int, MEMBER(penLineWidth)},
    {"DISPLAY\\PEN\\LineStyle", Kind::Int, MEMBER(penLineStyle)},
    {"DISPLAY\\PEN\\Pattern", Kind::Int, MEMBER(penPattern)},
    {"DISPLAY\\PEN\\Color", Kind::Colour, MEMBER(penColor)},
    {"DISPLAY\\LINEPEN\\LineWidth", Kind::Int, MEMBER(linePenLineWidth)},
    {"DISPLAY\\LINEPEN\\LineStyle", Kind::Int, MEMBER(linePenLineStyle)},
    {"DISPLAY\\LINEPEN\\Pattern", Kind::Int, MEMBER(linePenPattern)},
    {"DISPLAY\\LINEPEN\\Color", Kind::Colour, MEMBER(linePenColor)},
    {"DISPLAY\\FONT\\Style", Kind::Int, MEMBER(fontStyle)},
    {"DISPLAY\\FONT\\ExtStyle", Kind::Int, MEMBER(fontExtStyle)},
    {"DISPLAY\\FONT\\Description", Kind::Text, MEMBER(fontDescription)},
    {"DISPLAY\\FONT\\Size", Kind::Int, MEMBER(fontSize)},
    {"DISPLAY\\FONT\\Forecolor", Kind::Colour, MEMBER(fontForecolor)},
    {"DISPLAY\\FONT\\Backcolor", Kind::Colour, MEMBER(fontBackcolor)},
    {"DISPLAY\\FONT\\Opaque", Kind::Bool, MEMBER(fontOpaque)},
    {"DISPLAY\\SYMBOL\\Type", Kind::Int, MEMBER(symbolType)},
    {"DISPLAY\\SYMBOL\\Code", Kind::Int, MEMBER(symbolCode)},
    {"DISPLAY\\SYMBOL\\Color", Kind::Colour, MEMBER(symbolColor)},
    {"DISPLAY\\SYMBOL\\Pointsize", Kind::Int, MEMBER(symbolPointsize)},
    {"DISPLAY\\SYMBOL\\Font\\Style", Kind::Int, MEMBER(symbolFontStyle)},
    {"DISPLAY\\SYMBOL\\Font\\ExtStyle", Kind::Int, MEMBER(symbolFontExtStyle)},
    {"DISPLAY\\SYMBOL\\Font\\Description", Kind::Text, MEMBER(symbolFontDescription)},
    {"DISPLAY\\SYMBOL\\Font\\Size", Kind::Int, MEMBER(symbolFontSize)},
    {"DISPLAY\\SYMBOL\\Font\\Forecolor", Kind::Colour, MEMBER(symbolFontForecolor)},
    {"DISPLAY\\SYMBOL\\Font\\Backcolor", Kind::Colour, MEMBER(symbolFontBackcolor)},
    {"DISPLAY\\SYMBOL\\Font\\Opaque", Kind::Bool, MEMBER(symbolFontOpaque)},
    {"DISPLAY\\SYMBOL\\Font\\Rotation", Kind::Int, MEMBER(symbolFontRotation)},
    {"LABEL\\ZOOM\\MIN", Kind::Double5, MEMBER(labelZoomMin)},
    {"LABEL\\ZOOM\\MAX", Kind::Double5, MEMBER(labelZoomMax)},
    {"LABEL\\FONT\\Style", Kind::Int, MEMBER(labelFontStyle)},
    {"LABEL\\FONT\\ExtStyle", Kind::Int, MEMBER(labelFontExtStyle)},
    {"LABEL\\FONT\\Description", Kind::Text, MEMBER(labelFontDescription)},
    {"LABEL\\FONT\\Size", Kind::Int, MEMBER(labelFontSize)},
    {"LABEL\\FONT\\Forecolor", Kind::Colour, MEMBER(labelFontForecolor)},
    {"LABEL\\FONT\\Backcolor", Kind::Colour, MEMBER(labelFontBackcolor)},
    {"LABEL\\FONT\\Opaque", Kind::Bool, MEMBER(labelFontOpaque)},
    {"LABEL\\DUPLICATE", Kind::Bool, MEMBER(labelDuplicate)},
    {"LABEL\\ALONG", Kind::Int, MEMBER(labelAlong)},
    {"LABEL\\OVERLAP", Kind::Bool, MEMBER(labelOverlap)},
    {"LABEL\\PARTIALOBJECTS", Kind::Bool, MEMBER(labelPartialObjects)},
    {"LABEL\\LINETYPE", Kind::Int, MEMBER(labelLineType)},
    {"LABEL\\OFFSET", Kind::Int, MEMBER(labelOffset)},
    {"LABEL\\POSITION", Kind::Int, MEMBER(labelPosition)},
    {"LABEL\\FIELD", Kind::Text, MEMBER(labelField)},
};

#undef MEMBER

// Returns nullptr for any path not listed, and the reader then skips the line. The match is exact
// and case-sensitive, so "display\brush\pattern" is not found.
const Key* FindKey(const std::string& path)
{
    for (const Key& k : kTableKeys)
        if (path == k.path)
            return &k;
    return nullptr;
}

// COLORREF 0x00BBGGRR <-> the text form's 0x00RRGGBB: the lowest and third-lowest bytes trade.
uint32_t SwapRedBlue(uint32_t c)
{
    // Example: 0x00112233 keeps its green 0x22 and becomes 0x00332211. Applying the swap twice
    // gives back the input, so one function serves both reading and writing.
    return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
}

// ---- Reading values ----

int32_t ReadInt(const std::string& text)
{
    return ReadBoundedInt(text);
}

uint32_t ReadColour(const std::string& text)
{
    // The text's leading integer is taken as 0x00RRGGBB. "16711680" (0xFF0000) is stored as
    // 0x000000FF.
    return SwapRedBlue(static_cast<uint32_t>(ReadLeadingInteger(text)));
}

// A double with '.' or ',' as its decimal point; a text that is no finite number gives 0.
double ReadDouble(std::string text)
{
    // Turns "1,5" into "1.5" before parsing, so a decimal comma reads the same as a point.
    for (char& c : text)
        if (c == ',')
            c = '.';
    double v = StrtodC(text.c_str(), nullptr);
    // Overflow (strtod gives HUGE_VAL) and "inf" or "nan" texts all store 0 rather than a
    // non-finite value.
    return std::isfinite(v) ? v : 0.0;
}

// "x,y". The separating comma must stand at index 2 or later. Written by a program that used
// a decimal comma, the pair holds three commas ("1,5,2,5"): the middle one separates.
bool ReadPair(const std::string& text, double& x, double& y)
{
    std::vector<size_t> commas;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == ',')
            commas.push_back(i);
    if (commas.empty())
        return false;
    // Example: "1,5,2,5" has commas at 1, 3 and 5, so it splits at 3 and gives x=1.5, y=2.5. The
    // writer's "12.500000,-3.000000" has one comma and splits there.
    size_t at = commas.size() == 3 ? commas[1] : commas[0];
    // With a comma at 0 or 1, x would have at most one character. "1,5" is rejected and x and y
    // keep their previous values.
    if (at < 2)
        return false;
    // Outputs are written only on success; the MBR keys rely on the return value before storing a
    // corner.
    x = ReadDouble(text.substr(0, at));
    y = ReadDouble(text.substr(at + 1));
    return true;
}

// Copies a UTF-8 text into a field of size bytes, cut without splitting a character.
void CopyCut(char* out, size_t size, const std::string& text)
{
    // Precondition: size is at least 1, since size - 1 is the room left for the terminator.
    size_t n = text.size();
    if (n > size - 1) {
        n = size - 1;
        // Steps back over UTF-8 continuation bytes so the cut falls on a lead byte. Example: size
        // 4 and "ab€" (61 62 E2 82 AC) gives n=3 at 0x82, steps back to 2, and copies "ab".
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    // Zero-filling the whole field leaves a terminator and no bytes from an earlier value after
    // the copy.
    std::memset(out, 0, size);
    std::memcpy(out, text.data(), n);
}

// ---- Writing values ----

// Whether a value holds a character that reading it back would lose or take as the end of
// its line.
bool HasLineBreak(const std::string& value)
{
    // CR counts as well as LF: the reader drops every CR and ends a line at each LF.
    return value.find_first_of("\r\n") != std::string::npos;
}

bool TextKept(const std::string& value)
{
    // A quotation mark would be taken as a quote toggle on reading and vanish from the value.
    return value.find('"') == std::string::npos && !HasLineBreak(value);
}

// Writes one key line ending in a bare LF; an empty value makes a group line. The value is not
// escaped, so callers check it with TextKept or HasLineBreak first.
void PutLine(std::string& out, const std::string& key, const std::string& value)
{
    out += '"';
    out += key;
    out += "\" = \"";
    out += value;
    out += "\"\n";
}

const char* Bool(int32_t v)
{
    // Any nonzero value writes TRUE. The reader stores 1 only for the exact text "TRUE"; "true" or
    // "1" read as 0.
    return v ? "TRUE" : "FALSE";
}

}  // namespace

// ---- Reading ----

bool CGeoset::ReadText(FILE* in)
{
    // Cleared so that the first table line of this read always starts a new record.
    currentTable.clear();
    // Components of the current line's key. Each backslash opens a new one, so "\A\B" gives
    // {"A","B"}.
    std::vector<std::string> key;
    std::string value, directive;
    // inKey holds until the first '=', quoted flips at each '"', and lineStart is true only before
    // a line's first character. inDirective marks a line that began with '!'.
    bool inKey = true, quoted = false, lineStart = true, inDirective = false;
    // When set, the line is logged at its line feed and not applied at all, rather than applied in
    // part.
    const char* unusable = nullptr;  // why the line cannot be applied
    // Counts line feeds from 1 and is used only in the Problem messages.
    long lineNumber = 1;

    // Looks for "VERSION" anywhere in the directive, so "!GEOSET" changes nothing. "!VERSION 500"
    // leaves " 500" after the word, skips the blank and reads 500. A bare "!VERSION" sets version
    // to 0.
    auto applyDirective = [this, &directive]() {
        size_t at = directive.find("VERSION");
        if (at == std::string::npos)
            return;
        std::string rest = directive.substr(at + 7);
        size_t b = rest.find_first_not_of(" \t\r\n");
        version = b == std::string::npos ? 0 : ReadInt(rest.substr(b));
    };

    int c;
    while ((c = std::getc(in)) != EOF) {
        // Only a '!' as the very first character makes a directive. In " !VERSION" the blank
        // clears lineStart first, and the '!' falls before any backslash and is dropped.
        if (lineStart) {
            lineStart = false;
            if (c == '!') {
                inDirective = true;
                directive.clear();
                continue;
            }
        }
        // Directive text is kept raw, blanks and CR included. Beyond kMaxPiece it is cut without a
        // message, unlike keys and values.
        if (inDirective) {
            if (c == '\n') {
                applyDirective();
                inDirective = false;
                lineStart = true;
                ++lineNumber;
            } else if (directive.size() < kMaxPiece) {
                directive += static_cast<char>(c);
            }
            continue;
        }
        // Resets all per-line state, quoted included, so an unbalanced quotation mark does not
        // carry into the next line. Lines with no backslash, such as "begin_metadata", leave key
        // empty and are skipped.
        if (c == '\n') {
            if (unusable)
                Problem("line %ld: %s; ignored", lineNumber, unusable);
            else if (!key.empty())
                ApplyTextLine(key, value);
            key.clear();
            value.clear();
            inKey = true;
            quoted = false;
            unusable = nullptr;
            lineStart = true;
            ++lineNumber;
            continue;
        }
        if (c == '\r')
            continue;  // CRLF line ends
        // Quotation marks are dropped, so a"b"c reads as abc. Their only effect is to keep blanks
        // between them.
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        // Unquoted blanks are removed, so "\TABLE\1\FILE" = "a b.tab" keeps its inner space only
        // because it is quoted.
        if (!quoted && (c == ' ' || c == '\t'))
            continue;
        if (inKey) {
            // Quoting affects only blanks: a backslash or '=' inside quotes still splits or ends
            // the key.
            if (c == '\\') {
                // A seventh backslash marks the line unusable. Later characters still collect, but
                // the line is discarded at its line feed.
                if (key.size() == kMaxComponents)
                    unusable = "a key of more than six components";
                else
                    key.emplace_back();
            } else if (c == '=') {
                // Only the first '=' ends the key. Any later '=' or backslash is an ordinary value
                // character.
                inKey = false;
            } else if (!key.empty()) {
                // Characters before the first backslash belong to no component.
                if (key.back().size() < kMaxPiece)
                    key.back() += static_cast<char>(c);
                else
                    unusable = "longer than the reader takes";
            }
            continue;
        }
        if (value.size() < kMaxPiece)
            value += static_cast<char>(c);
        else
            unusable = "longer than the reader takes";
    }
    // A directive on a last line without a line feed is still applied.
    if (inDirective)
        applyDirective();
    // A last line without its line feed is not applied.
    if (!key.empty() && !inDirective)
        Problem("line %ld: no line end; ignored", lineNumber);
    // Called on every record only after all lines are applied.
    for (const auto& t : tables)
        t->HoldRanges();
    // A document with GEOSET lines but no table record reads as a failure.
    return !tables.empty();
}

void CGeoset::ApplyTextLine(const std::vector<std::string>& key, const std::string& value)
{
    // Keys under any other root are ignored. The caller guarantees key is not empty.
    if (key[0] == "GEOSET")
        ApplyGeosetKey(key, value);
    else if (key[0] == "TABLE")
        ApplyTableKey(key, value);
}

void CGeoset::ApplyGeosetKey(const std::vector<std::string>& key, const std::string& value)
{
    // The "\GEOSET" group line itself has only one component.
    if (key.size() < 2)
        return;
    const std::string& name = key[1];
    if (name == "PROJECTION" && key.size() == 2) {
        // A projection beginning with a digit gets the clause prefix. "1, 104" becomes "CoordSys
        // Earth Projection 1, 104", while a text beginning with a letter is kept whole.
        if (!value.empty() && value[0] >= '0' && value[0] <= '9')
            projection = "CoordSys Earth Projection " + value;
        else
            projection = value;
    } else if (name == "CENTER" && key.size() == 2) {
        ReadPair(value, center.x, center.y);
    } else if (name == "CENTER_USER" && key.size() == 2) {
        ReadPair(value, centerUser.x, centerUser.y);
    } else if (name == "MBR" && key.size() == 3) {
        double x, y;
        if (key[2] == "LOWERLEFT" && ReadPair(value, x, y)) {
            mbr[0] = x;
            mbr[1] = y;
        } else if (key[2] == "UPPERRIGHT" && ReadPair(value, x, y)) {
            mbr[2] = x;
            mbr[3] = y;
        }
    } else if (name == "ZOOMLEVEL" && key.size() == 2) {
        zoomLevel = ReadDouble(value);
    } else if (name == "AUTOLAYER" && key.size() == 2) {
        // Only the exact text "TRUE" sets 1.
        autoLayer = value == "TRUE" ? 1 : 0;
    } else if (name == "MAPUNIT" && key.size() == 2) {
        mapUnit = ReadInt(value);
    } else if (name == "ROTATION" && key.size() == 2) {
        rotation = ReadInt(value);
    }
}

void CGeoset::ApplyTableKey(const std::vector<std::string>& key, const std::string& value)
{
    // Group lines and other lines without a value change nothing.
    if (value.empty() || key.size() < 2 || key[1].empty())
        return;
    // A new run of table numbers makes a new record.
    if (currentTable.empty() || currentTable != key[1]) {
        // Records follow runs of the number text. Lines for "1", then "2", then "1" again make
        // three records, and "01" and "1" count as different numbers.
        NewTable(1);
        currentTable = key[1];
    }
    // The record just made, or the one whose run this line continues.
    CGeosetTable& t = *tables.back();
    // A "\TABLE\<n>" line with a value creates the record and sets nothing in it.
    if (key.size() < 3)
        return;

    // The line's group is present.
    const std::string& group = key[2];
    // Empty for a key of three components such as "\TABLE\1\FILE".
    const std::string sub = key.size() > 3 ? key[3] : std::string();
    // The flags are set by any line with a value below the group, even one whose key is not
    // listed. The writer emits a group only when its flag is set. DISPLAY\PEN sets no flag of its
    // own.
    if (group == "ZOOM") {
        t.hasZoom = 1;
    } else if (group == "LABEL") {
        t.hasLabel = 1;
        if (sub == "ZOOM")
            t.hasLabelZoom = 1;
    } else if (group == "RASTER") {
        t.hasRaster = 1;
    } else if (group == "DISPLAY") {
        if (sub == "BRUSH")
            t.hasBrush = 1;
        else if (sub == "LINEPEN")
            t.hasLinePen = 1;
        else if (sub == "FONT")
            t.hasFont = 1;
        else if (sub == "SYMBOL")
            t.hasSymbol = 1;
    }

    // Example: components TABLE, 1, DISPLAY, BRUSH, Pattern give "DISPLAY\BRUSH\Pattern", the form
    // used in kTableKeys.
    std::string path = key[2];
    for (size_t i = 3; i < key.size(); ++i)
        path += "\\" + key[i];
    const Key* k = FindKey(path);
    if (!k)
        return;
    // Points at the field inside t through its offset. memcpy then writes the typed value without
    // aliasing the struct.
    unsigned char* m = reinterpret_cast<unsigned char*>(&t) + k->member;
    switch (k->kind) {
    case Kind::Bool: {
        int32_t v = value == "TRUE" ? 1 : 0;
        std::memcpy(m, &v, sizeof v);
        break;
    }
    case Kind::Int: {
        // Example: "25" reads 25, which is above 10, so only "2" is read and the width becomes 2.
        int32_t v = ReadInt(value);
        // Widths above 10 are taken as written by an old program: their first digit counts.
        if (path == "DISPLAY\\LINEPEN\\LineWidth" && v > 10)
            v = ReadInt(value.substr(0, 1));
        std::memcpy(m, &v, sizeof v);
        break;
    }
    case Kind::Colour: {
        uint32_t v = ReadColour(value);
        std::memcpy(m, &v, sizeof v);
        break;
    }
    case Kind::Double:
    case Kind::Double5: {
        // Double and Double5 read alike and differ only in how many decimals are written.
        double v = ReadDouble(value);
        std::memcpy(m, &v, sizeof v);
        break;
    }
    case Kind::Text:
        // The field may hold a cut name. SetTableFile keeps the full text.
        CopyCut(reinterpret_cast<char*>(m), k->size, value);
        if (path == "FILE") {
            SetTableFile(t, value);  // whole, however long
            // The layer is named after its file until a DESCRIPTION says otherwise.
            size_t dot = value.rfind('.');
            // "roads.tab" gives the description "roads", and a name without a dot is used whole. A
            // FILE line after DESCRIPTION overwrites it; the writer puts FILE first, so a written
            // description survives rereading.
            CopyCut(t.description, sizeof t.description,
                    dot == std::string::npos ? value : value.substr(0, dot));
        }
        break;
    }
}

// ---- Writing ----

namespace {

// One field of a table record as the text form writes it (the layer file is TableLines').
std::string FieldText(const CGeosetTable& t, const Key& k)
{
    // Bool and Int share the int32_t read. Colour is swapped back, so COLORREF 0x000000FF writes
    // "16711680".
    const unsigned char* m = reinterpret_cast<const unsigned char*>(&t) + k.member;
    switch (k.kind) {
    case Kind::Bool:
    case Kind::Int: {
        int32_t v;
        std::memcpy(&v, m, sizeof v);
        return k.kind == Kind::Bool ? Bool(v) : FormatC("%d", v);
    }
    case Kind::Colour: {
        uint32_t v;
        std::memcpy(&v, m, sizeof v);
        return FormatC("%u", SwapRedBlue(v));
    }
    case Kind::Double:
    case Kind::Double5: {
        double v;
        std::memcpy(&v, m, sizeof v);
        // Example: 1.5 writes "1.500000" as Double and "1.50000" as Double5.
        return FormatC(k.kind == Kind::Double ? "%f" : "%.5f", v);
    }
    case Kind::Text:
        break;
    }
    // Text stops at the first NUL or at the field's size, whichever comes first.
    return std::string(reinterpret_cast<const char*>(m),
                       strnlen(reinterpret_cast<const char*>(m), k.size));
}

// The lines of one table record, each key below the record's prefix ("\TABLE\<n>"); file is
// the record's layer file as the document names it.
class TableLines {
public:
    // out is held by reference: lines are appended to the caller's string, which must outlive this
    // object.
    TableLines(std::string& out, const CGeosetTable& t, std::string prefix, std::string file)
        : out_(out), t_(t), prefix_(std::move(prefix)), file_(std::move(file))
    {
    }

    // Whether every text of the record reads back as written.
    bool Kept() const
    {
        // file_ is checked separately because it is written in full, while the FILE field may hold
        // a cut copy.
        if (!TextKept(file_))
            return false;
        for (const Key& k : kTableKeys)
            if (k.kind == Kind::Text && !TextKept(FieldText(t_, k)))
                return false;
        return true;
    }

    void Put()
    {
        // The record's own group line, such as "\TABLE\2" = "".
        PutLine(out_, prefix_, "");
        Fields({"FILE", "DESCRIPTION", "ISVISIBLE", "AUTOLABEL", "DRAWLABELSAFTER",
                "SHOWLINEDIRECTION", "SHOWNODES", "SHOWCENTROIDS", "EDITABLE", "SELECTABLE",
                "REGISTERINGEOODICT"});
        // A group that was absent when read stays absent on writing. Its fields keep their values
        // in the record but are not written.
        if (t_.hasZoom) {
            Group("ZOOM");
            Fields({"ZOOM\\MIN", "ZOOM\\MAX", "ZOOM\\UNIT"});
        }
        if (t_.hasRaster) {
            Group("RASTER");
            Fields({"RASTER\\Transparent", "RASTER\\TransparentColor", "RASTER\\Alpha",
                    "RASTER\\Brightness", "RASTER\\Contrast", "RASTER\\Grayscale"});
        }
        PutDisplay();
        // LABEL\ZOOM is written only inside a label. The LABEL\FONT group line always precedes the
        // label fields, including the keys directly under LABEL.
        if (t_.hasLabel) {
            if (t_.hasLabelZoom) {
                Group("LABEL\\ZOOM");
                Fields({"LABEL\\ZOOM\\MIN", "LABEL\\ZOOM\\MAX"});
            }
            Group("LABEL\\FONT");
            Fields({"LABEL\\FONT\\Style", "LABEL\\FONT\\ExtStyle", "LABEL\\FONT\\Description",
                    "LABEL\\FONT\\Size", "LABEL\\FONT\\Forecolor", "LABEL\\FONT\\Backcolor",
                    "LABEL\\FONT\\Opaque", "LABEL\\DUPLICATE", "LABEL\\ALONG", "LABEL\\OVERLAP",
                    "LABEL\\PARTIALOBJECTS", "LABEL\\LINETYPE", "LABEL\\OFFSET", "LABEL\\POSITION",
                    "LABEL\\FIELD"});
        }
    }

private:
    // The display styles: area brush and its outline pen, line pen, font, symbol.
    void PutDisplay()
    {
        // The DISPLAY group line is written once, whenever any of the four display groups is
        // present.
        if (t_.hasBrush || t_.hasLinePen || t_.hasFont || t_.hasSymbol)
            Group("DISPLAY");
        if (t_.hasBrush) {
            Group("DISPLAY\\BRUSH");
            Fields({"DISPLAY\\BRUSH\\Pattern", "DISPLAY\\BRUSH\\Forecolor",
                    "DISPLAY\\BRUSH\\Backcolor", "DISPLAY\\BRUSH\\Transparent",
                    "DISPLAY\\BRUSH\\Alpha"});
            // The outline pen has no flag of its own, so its values are written only when hasBrush
            // is set.
            Group("DISPLAY\\PEN");
            Fields({"DISPLAY\\PEN\\LineWidth", "DISPLAY\\PEN\\LineStyle", "DISPLAY\\PEN\\Pattern",
                    "DISPLAY\\PEN\\Color"});
        }
        if (t_.hasLinePen) {
            Group("DISPLAY\\LINEPEN");
            Fields({"DISPLAY\\LINEPEN\\LineWidth", "DISPLAY\\LINEPEN\\LineStyle",
                    "DISPLAY\\LINEPEN\\Pattern", "DISPLAY\\LINEPEN\\Color"});
        }
        if (t_.hasFont) {
            Group("DISPLAY\\FONT");
            Fields({"DISPLAY\\FONT\\Style", "DISPLAY\\FONT\\ExtStyle", "DISPLAY\\FONT\\Description",
                    "DISPLAY\\FONT\\Size", "DISPLAY\\FONT\\Forecolor", "DISPLAY\\FONT\\Backcolor",
                    "DISPLAY\\FONT\\Opaque"});
        }
        if (t_.hasSymbol) {
            Group("DISPLAY\\SYMBOL");
            Fields({"DISPLAY\\SYMBOL\\Type", "DISPLAY\\SYMBOL\\Code", "DISPLAY\\SYMBOL\\Color",
                    "DISPLAY\\SYMBOL\\Pointsize"});
            Group("DISPLAY\\SYMBOL\\Font");
            Fields({"DISPLAY\\SYMBOL\\Font\\Style", "DISPLAY\\SYMBOL\\Font\\ExtStyle",
                    "DISPLAY\\SYMBOL\\Font\\Description", "DISPLAY\\SYMBOL\\Font\\Size",
                    "DISPLAY\\SYMBOL\\Font\\Forecolor", "DISPLAY\\SYMBOL\\Font\\Backcolor",
                    "DISPLAY\\SYMBOL\\Font\\Opaque", "DISPLAY\\SYMBOL\\Font\\Rotation"});
        }
    }
    // A group line: the path with an empty value.
    void Group(const char* path) { PutLine(out_, prefix_ + "\\" + path, ""); }
    void Fields(std::initializer_list<const char*> paths)
    {
        for (const char* path : paths) {
            // Every path passed in must be listed in kTableKeys, since the result is dereferenced
            // directly.
            const Key& k = *FindKey(path);
            // The FILE entry writes file_, the path as the document names it, instead of the
            // record's field.
            PutLine(out_, prefix_ + "\\" + path, &k == &kTableKeys[0] ? file_ : FieldText(t_, k));
        }
    }

    std::string& out_;
    const CGeosetTable& t_;
    const std::string prefix_;
    const std::string file_;
};

}  // namespace

bool CGeoset::FormatText(const std::string& documentFolder, std::string& text)
{
    // Only line breaks are checked in the projection; its quotation marks are written and dropped
    // on reading.
    if (HasLineBreak(projection)) {
        Problem("document not written: its projection holds a line break");
        return false;
    }
    // The reader ignores "!GEOSET" because it lacks VERSION. "begin_metadata" and "end_metadata"
    // have no backslash, so they are skipped as lines without a key.
    std::string out = "!GEOSET\n";
    out += FormatC("!VERSION %d\n", version);
    out += "begin_metadata\n";
    PutLine(out, "\\GEOSET", "");
    PutLine(out, "\\GEOSET\\PROJECTION", projection);
    // "%f,%f" gives one comma, for example "12.500000,-3.000000", which ReadPair splits at its
    // only comma.
    PutLine(out, "\\GEOSET\\CENTER", FormatC("%f,%f", center.x, center.y));
    PutLine(out, "\\GEOSET\\CENTER_USER", FormatC("%f,%f", centerUser.x, centerUser.y));
    PutLine(out, "\\GEOSET\\MBR", "");
    PutLine(out, "\\GEOSET\\MBR\\LOWERLEFT", FormatC("%f,%f", mbr[0], mbr[1]));
    PutLine(out, "\\GEOSET\\MBR\\UPPERRIGHT", FormatC("%f,%f", mbr[2], mbr[3]));
    PutLine(out, "\\GEOSET\\ZOOMLEVEL", FormatC("%f", zoomLevel));
    PutLine(out, "\\GEOSET\\AUTOLAYER", Bool(autoLayer));
    PutLine(out, "\\GEOSET\\MAPUNIT", FormatC("%d", mapUnit));
    PutLine(out, "\\GEOSET\\ROTATION", FormatC("%d", rotation));

    // The "\TABLE" group line is written only when there is at least one record.
    if (!tables.empty())
        PutLine(out, "\\TABLE", "");
    // Records are numbered 1, 2, 3 in order, so each number begins the new run that the reader
    // turns into a new record.
    int number = 0;
    for (const auto& record : tables) {
        // The prefix is, for example, "\TABLE\3". The layer file is made relative to
        // documentFolder before being written.
        TableLines lines(out, *record, FormatC("\\TABLE\\%d", ++number),
                         RelativeFile(TableFile(*record), documentFolder));
        // The loop goes on after a refusal, so later records are still checked and either written
        // or refused.
        if (lines.Kept())
            lines.Put();
        else
            Refuse(*record, SAVE_REFUSED_CHARACTER,
                   "holds a quotation mark or a line break, which the text form cannot keep");
    }
    // With a refusal, text is left as the caller had it.
    if (refusal)
        return false;
    out += "end_metadata\n";
    // The swap hands over the finished document only on success.
    text.swap(out);
    return true;
}
