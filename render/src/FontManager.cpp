// Fonts and text through FreeType.
#include "FontManager.h"

#include FT_OUTLINE_H

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CRenderEngine.h"
#include "Pixel.h"
#include "support/CLogger.h"

namespace pentrel {

namespace {

#include "HtmlReferences.inc"

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// This assumes IsHex(c) holds: OR-ing 0x20 lowers 'A'-'F' to 'a'-'f', so 'B' gives 11 and '7'
// gives 7.
int HexValue(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// The family names that Windows documents use, and the faces that stand in for them here.
struct Alias {
    const char* family;
    const char* standIn;
};
// FindFace consults these only when no entry carries the requested family itself, and it matches
// them case-insensitively, so a request for "arial" with no such face picks among the Liberation
// Sans entries.
constexpr Alias kAliases[] = {
    {"Arial", "Liberation Sans"},       {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"}, {"Tahoma", "DejaVu Sans"},
    {"Verdana", "DejaVu Sans"},
};

// This is a case-insensitive suffix test, so "Font.TTF" matches ".ttf", and a name shorter than
// the suffix never matches.
bool EndsWithNoCase(const std::string& s, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

// File names in an order that is the same on every machine; a name sorts before the names
// that extend it ("DejaVuSans" before "DejaVuSans-Bold"), so plain faces come first.
bool StemLess(const std::string& a, const std::string& b)
{
    // Each name is compared without its last extension; a name with no dot keeps its whole text,
    // because rfind gives npos and substr then takes everything.
    const std::string sa = a.substr(0, a.rfind('.'));
    const std::string sb = b.substr(0, b.rfind('.'));
    if (sa != sb)
        return sa < sb;
    // When the stems are equal, the full names decide, so the order is total, e.g. "a.TTF" sorts
    // before "a.ttf".
    return a < b;
}

// The box starts inverted, so Empty holds until the first Add sets all four sides; LayOutText adds
// x + width and y + height, so maxX and maxY lie one past the ink.
struct Box {
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    bool Empty() const { return minX > maxX; }
    void Add(int x0, int y0, int x1, int y1)
    {
        minX = std::min(minX, x0);
        minY = std::min(minY, y0);
        maxX = std::max(maxX, x1);
        maxY = std::max(maxY, y1);
    }
};

// The sum is taken in double so large ints cannot overflow, then rounded half up and truncated
// toward zero, e.g. Mid(3, 6) = trunc(5.0) = 5 and Mid(-6, -3) = trunc(-4.0) = -4.
int Mid(int a, int b)
{
    return static_cast<int>(std::trunc((static_cast<double>(a) + b) / 2.0 + 0.5));
}

// A counter-clockwise turn on the canvas (rows downwards) about (cx, cy), half away from zero.
void RotatePoint(int cx, int cy, int x, int y, double c, double s, int& ox, int& oy)
{
    const double dx = x - cx, dy = y - cy;
    ox = static_cast<int>(std::lround(cx + dx * c + dy * s));
    // Rows grow downwards, so the y term is negated: at 90 degrees (c = 0, s = 1) a point one
    // pixel right of the centre goes to (cx, cy - 1), one row up.
    oy = static_cast<int>(std::lround(cy - (dx * s - dy * c)));
}

// The same turn, truncated, as the reported boxes use it.
void TurnCorner(int cx, int cy, int x, int y, double c, double s, int* out)
{
    const double dx = x - cx, dy = y - cy;
    // The plain int cast truncates toward zero, so a corner can differ by one pixel from
    // RotatePoint's rounding of the same point.
    out[0] = static_cast<int>(cx + dx * c + dy * s);
    out[1] = static_cast<int>(cy - (dx * s - dy * c));
}

// These are the eight neighbour offsets, four edges then four diagonals; drawing a copy at each
// one makes a one-pixel halo.
constexpr int kHalo[8][2] = {{0, -1}, {0, 1}, {1, 0}, {-1, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};

}  // namespace

DecodedChar DecodeChar(const char* text)
{
    const auto* u = reinterpret_cast<const unsigned char*>(text);
    // An '&' starts a reference; any form that does not complete falls through to a literal '&' of
    // one byte, and the rest is decoded by later calls.
    if (u[0] == '&') {
        if (u[1] == '#' && (u[2] == 'x' || u[2] == 'X')) {
            uint32_t v = 0;
            int n = 0;
            // At most four hex digits are read, so values stay at or below 0xFFFF and a fifth
            // digit makes the ';' test fail; "&#x41;" gives 0x41 and 4 + 2 = 6 bytes.
            while (n < 4 && IsHex(text[3 + n])) {
                v = v * 16 + static_cast<uint32_t>(HexValue(text[3 + n]));
                ++n;
            }
            if (n >= 1 && text[3 + n] == ';')
                return {v, 4 + n};
        } else if (u[1] == '#') {
            uint32_t v = 0;
            int n = 0;
            // At most five decimal digits are read; "&#169;" gives 169 and 3 + 3 = 6 bytes.
            while (n < 5 && text[2 + n] >= '0' && text[2 + n] <= '9') {
                v = v * 10 + static_cast<uint32_t>(text[2 + n] - '0');
                ++n;
            }
            if (n >= 1 && text[2 + n] == ';')
                return {v, 3 + n};
        } else {
            // A name of up to 8 characters (the longest in the table, "thetasym") and ';'.
            int n = 0;
            // The name stops at the end of the text, at ';' or at another '&', and only a name
            // closed by ';' is looked up.
            while (n < 8 && text[1 + n] != '\0' && text[1 + n] != ';' && text[1 + n] != '&')
                ++n;
            if (n >= 1 && text[1 + n] == ';') {
                const std::string name(text + 1, static_cast<size_t>(n));
                // This binary search over entries 0 to 251 needs kNamedReferences ordered by
                // strcmp; a hit consumes the '&', the name and the ';', that is 2 + n bytes.
                int lo = 0, hi = 251;
                while (lo <= hi) {
                    const int mid = (lo + hi) / 2;
                    const int cmp = std::strcmp(name.c_str(), kNamedReferences[mid].name);
                    if (cmp == 0)
                        return {kNamedReferences[mid].code, 2 + n};
                    if (cmp < 0)
                        hi = mid - 1;
                    else
                        lo = mid + 1;
                }
            }
        }
        return {'&', 1};
    }
    // A three-byte UTF-8 sequence (lead E0-EF and two continuation bytes) gives a 16-bit code;
    // longer sequences are not decoded, and each of their bytes passes through the last return.
    if (u[0] >= 0xE0 && u[0] <= 0xEF && (u[1] & 0xC0) == 0x80 && (u[2] & 0xC0) == 0x80)
        return {static_cast<uint32_t>(((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F)),
                3};
    // For the two-byte form, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    if (u[0] >= 0xC0 && u[0] <= 0xDF && (u[1] & 0xC0) == 0x80)
        return {static_cast<uint32_t>(((u[0] & 0x1F) << 6) | (u[1] & 0x3F)), 2};
    // Any other byte, including a stray continuation byte, is returned as its own value, one byte
    // long.
    return {u[0], 1};
}

CFontManager::CFontManager(CRenderEngine* engine) : engine_(engine) { }

CFontManager::~CFontManager()
{
    // Every FreeType object the manager holds is freed through Release.
    Release();
}

void CFontManager::Release()
{
    for (FontEntry& e : fonts_) {
        for (CacheRecord& r : e.cache)
            for (auto& [index, g] : r.glyphs) {
                // A cached glyph owns both its outline and its bitmap; they are freed only here,
                // never by ReleaseGlyph.
                FT_Done_Glyph(g.outline);
                FT_Done_Glyph(g.bitmap);
            }
        e.cache.clear();
        if (e.face)
            FT_Done_Face(e.face);
        e.face = nullptr;
    }
    fonts_.clear();
    opened_.clear();
    reportedMissing_.clear();
    faceByFile_.clear();
    faceByFamily_.clear();
    lastSymbolName_.clear();
    // -2 marks the symbol-face memo as unset, while -1 would be a remembered miss (see
    // PrepareSymbolGlyph).
    lastSymbolEntry_ = -2;
    // The library is freed last, after every face made from it has been done.
    if (library_)
        FT_Done_FreeType(library_);
    library_ = nullptr;
}

void CFontManager::SetFontDir(const char* folder)
{
    // Each call starts over: fonts, caches and the library from an earlier call are dropped before
    // the library is made again.
    Release();
    if (FT_Init_FreeType(&library_) != 0) {
        library_ = nullptr;
        WriteLog(&g_logger, "FreeType init error");
        return;
    }
    // The search order fixes the order of fonts_, and with it which entry wins ties in FindFace:
    // the module's Fonts folder, the given folder, the system and user folders, and finally the
    // module folder itself without its subfolders.
    const std::string own = g_moduleFolder.GetText();
    std::vector<std::pair<std::string, bool>> folders;
    if (!own.empty())
        folders.push_back({own + "Fonts", true});
    if (folder && *folder)
        folders.push_back({folder, true});
    folders.push_back({"/usr/share/fonts", true});
    folders.push_back({"/usr/local/share/fonts", true});
    if (const char* home = std::getenv("HOME"); home && *home) {
        folders.push_back({std::string(home) + "/.local/share/fonts", true});
        folders.push_back({std::string(home) + "/.fonts", true});
    }
    if (!own.empty())
        folders.push_back({own, false});
    for (const auto& [path, recursive] : folders) {
        SearchFonts(path, recursive);
        WriteDebugLog(&g_logger, "SearchFonts %s OK", path.c_str());
    }
}

void CFontManager::SearchFonts(const std::string& folder, bool recursive)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> files, folders;
    // This collects .ttf file names and, when recursive, subfolder names; entries that stat cannot
    // read are skipped, and links are followed because stat is used rather than lstat.
    while (const dirent* d = readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path =
            folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
        struct stat st { };
        if (stat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (recursive)
                folders.push_back(name);
        } else if (EndsWithNoCase(name, ".ttf")) {
            files.push_back(name);
        }
    }
    closedir(dir);
    // Sorting makes the order of fonts_ independent of readdir's order; this folder's files are
    // all added before any subfolder is searched.
    std::sort(files.begin(), files.end(), StemLess);
    std::sort(folders.begin(), folders.end());
    const std::string prefix = folder + (folder.back() == '/' ? "" : "/");
    for (const std::string& f : files)
        AddFontFile(prefix + f);
    // Subfolders are collected only in a recursive call, and each of them is searched recursively
    // in turn.
    for (const std::string& f : folders)
        SearchFonts(prefix + f, true);
}

namespace {

// The path without links, or empty when the file cannot be found.
std::string RealPath(const char* path)
{
    // realpath with a null buffer allocates the result, which is released with free; a failure
    // gives null and therefore an empty string.
    char* real = realpath(path, nullptr);
    const std::string resolved = real ? real : "";
    std::free(real);
    return resolved;
}

}  // namespace

bool CFontManager::AddFontFile(const std::string& path)
{
    // A file reached twice (through a link, or a folder searched twice) is taken once.
    const std::string realPath = RealPath(path.c_str());
    // An unresolved file keys on its raw path, but only entries that have a resolved path take
    // part in the comparison.
    const std::string& key = realPath.empty() ? path : realPath;
    for (const FontEntry& e : fonts_)
        if (!e.realPath.empty() && key == e.realPath)
            return true;
    FT_Face face = nullptr;
    // The face is opened only to read its family, style bits and charmaps, and closed again;
    // OpenEntry reopens it when text needs it, and a file FreeType rejects returns false and adds
    // nothing.
    if (!library_ || FT_New_Face(library_, path.c_str(), 0, &face) != 0)
        return false;
    FontEntry e;
    e.path = path;
    e.realPath = realPath;
    e.family = face->family_name ? face->family_name : "";
    // These are the low two bits of FreeType's style flags, italic 1 and bold 2, the same encoding
    // as the wanted value in FindFace and RenderGlyph.
    e.styleFlags = static_cast<int>(face->style_flags & 3);
    for (int i = 0; i < face->num_charmaps; ++i) {
        if (face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL)
            e.symbolCharmap = true;
        if (face->charmaps[i]->encoding == FT_ENCODING_UNICODE)
            e.unicodeCharmap = true;
    }
    FT_Done_Face(face);
    fonts_.push_back(std::move(e));
    return true;
}

CFontInfo CFontManager::Info(int index) const
{
    CFontInfo info{};
    if (index < 0 || index >= FontCount())
        return info;
    const FontEntry& e = fonts_[static_cast<size_t>(index)];
    // The struct starts zeroed and at most FONT_TEXT_SIZE - 1 bytes are copied, so a longer name
    // is cut; an index out of range returns the all-zero struct.
    std::strncpy(info.family, e.family.c_str(), FONT_TEXT_SIZE - 1);
    std::strncpy(info.path, e.path.c_str(), FONT_TEXT_SIZE - 1);
    info.bold = (e.styleFlags & 2) != 0;
    info.italic = (e.styleFlags & 1) != 0;
    info.symbolCharmap = e.symbolCharmap;
    info.unicodeCharmap = e.unicodeCharmap;
    return info;
}

bool CFontManager::OpenEntry(FontEntry& entry)
{
    if (entry.face)
        return true;
    if (!library_ || FT_New_Face(library_, entry.path.c_str(), 0, &entry.face) != 0) {
        entry.face = nullptr;
        return false;
    }
    // The entry's index, taken from its address in fonts_, is recorded so ResolveFaceFile checks
    // open faces first; each entry is recorded once, since an open face returns early.
    opened_.push_back(static_cast<int>(&entry - fonts_.data()));
    return true;
}

CFontManager::FontEntry* CFontManager::FindFace(const char* family, bool bold, bool italic)
{
    if (family == nullptr || *family == '\0')
        return nullptr;
    // The style is two bits, bold 2 and italic 1, and the cache key is the family as given plus a
    // digit, so "Arial" in bold is keyed "Arial2" and differently cased requests are cached apart.
    const int wanted = (bold ? 2 : 0) | (italic ? 1 : 0);
    std::string key = family;
    key += static_cast<char>('0' + wanted);
    // Hits and misses (-1) are both remembered, so a missing family is searched for only once per
    // key until Release.
    if (const auto it = faceByFamily_.find(key); it != faceByFamily_.end())
        return it->second < 0 ? nullptr : &fonts_[static_cast<size_t>(it->second)];
    // An exact style wins at once; otherwise the entry with the smallest style bits is taken, the
    // first found on a tie, so a bold request among italic (1) and regular (0) faces gets regular.
    auto pick = [&](const char* name) -> int {
        int lowest = -1;
        for (size_t i = 0; i < fonts_.size(); ++i) {
            if (strcasecmp(fonts_[i].family.c_str(), name) != 0)
                continue;
            if (fonts_[i].styleFlags == wanted)
                return static_cast<int>(i);
            if (lowest < 0 || fonts_[i].styleFlags < fonts_[static_cast<size_t>(lowest)].styleFlags)
                lowest = static_cast<int>(i);
        }
        return lowest;
    };
    int found = pick(family);
    if (found < 0) {
        for (const Alias& a : kAliases)
            if (strcasecmp(a.family, family) == 0)
                found = pick(a.standIn);
    }
    if (found < 0) {
        // reportedMissing_ is keyed by family alone, so the log gets one line per missing family
        // across all its styles.
        if (reportedMissing_.insert(family).second)
            WriteLog(&g_logger, "Font %s not found", family);
        faceByFamily_[key] = -1;
        return nullptr;
    }
    FontEntry& e = fonts_[static_cast<size_t>(found)];
    // A face that fails to open is cached as a miss, like a family that was never found.
    if (!OpenEntry(e)) {
        faceByFamily_[key] = -1;
        return nullptr;
    }
    faceByFamily_[key] = found;
    return &e;
}

CFontManager::FontEntry* CFontManager::FindFaceFile(const char* path)
{
    if (path == nullptr || *path == '\0' || !library_)
        return nullptr;
    // Each path maps to an entry index or -1, so a path is resolved only once until Release.
    if (const auto it = faceByFile_.find(path); it != faceByFile_.end())
        return it->second < 0 ? nullptr : &fonts_[static_cast<size_t>(it->second)];
    const int found = ResolveFaceFile(path);
    faceByFile_[path] = found;
    return found < 0 ? nullptr : &fonts_[static_cast<size_t>(found)];
}

// The font entry of a font file (opened), or -1 when the path is no font file.
int CFontManager::ResolveFaceFile(const char* path)
{
    // Open faces are matched case-insensitively first, while the closed entries below need the
    // exact path.
    for (int i : opened_)
        if (strcasecmp(fonts_[static_cast<size_t>(i)].path.c_str(), path) == 0)
            return i;
    struct stat st { };
    // Only existing regular files are tried as fonts.
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    for (FontEntry& e : fonts_)
        if (e.path == path)
            return OpenEntry(e) ? static_cast<int>(&e - fonts_.data()) : -1;
    // A file that the folder search did not find is opened, kept open as a new entry and recorded
    // in opened_; its charmap flags are not read here.
    FT_Face face = nullptr;
    if (FT_New_Face(library_, path, 0, &face) != 0)
        return -1;
    FontEntry e;
    e.path = path;
    e.realPath = RealPath(path);
    e.family = face->family_name ? face->family_name : "";
    e.styleFlags = static_cast<int>(face->style_flags & 3);
    e.face = face;
    fonts_.push_back(std::move(e));
    opened_.push_back(static_cast<int>(fonts_.size() - 1));
    return static_cast<int>(fonts_.size() - 1);
}

bool CFontManager::SelectCharmap(FT_Face face)
{
    // The first charmap, in the face's own order, that has one of these four encodings becomes
    // current, with no preference among them; false when none exists or FreeType refuses it.
    for (int i = 0; i < face->num_charmaps; ++i) {
        const FT_Encoding enc = face->charmaps[i]->encoding;
        if (enc == FT_ENCODING_MS_SYMBOL || enc == FT_ENCODING_UNICODE ||
            enc == FT_ENCODING_ADOBE_CUSTOM || enc == FT_ENCODING_ADOBE_STANDARD)
            return FT_Set_Charmap(face, face->charmaps[i]) == 0;
    }
    return false;
}

FT_UInt CFontManager::GlyphIndex(FT_Face face, uint32_t code)
{
    if (face->charmap && face->charmap->encoding == FT_ENCODING_MS_SYMBOL) {
        // A symbol charmap places its codes in the range from U+F000, so code 0x41 is tried as
        // 0xF041 first and then as itself.
        const FT_UInt index = FT_Get_Char_Index(face, code | 0xF000);
        if (index != 0)
            return index;
    }
    return FT_Get_Char_Index(face, code);
}

bool CFontManager::RenderGlyph(FontEntry& entry, int size, bool bold, bool italic, bool turned,
                               const FT_Matrix& matrix, FT_UInt index, Glyph& out)
{
    const int wanted = (bold ? 2 : 0) | (italic ? 1 : 0);
    CacheRecord* record = nullptr;
    // Only sizes below 48 are cached, per entry by size and style; larger glyphs are made on every
    // call and owned by the returned Glyph.
    if (size < 48) {
        // The loop keeps the last matching record, and at most one record is ever added per size
        // and style.
        for (CacheRecord& r : entry.cache)
            if (r.size == size && r.style == wanted)
                record = &r;
        if (record) {
            const auto it = record->glyphs.find(index);
            if (it != record->glyphs.end()) {
                out.outline = it->second.outline;
                out.image = reinterpret_cast<FT_BitmapGlyph>(it->second.bitmap);
                out.ownsImage = false;
                out.underlinePos = record->underlinePos;
                out.underlineThickness = record->underlineThickness;
            }
        }
    }
    // This relies on out arriving with a null image: a cache hit has set it and skips rendering.
    if (!out.image) {
        FT_Face face = entry.face;
        int dpiX = 96, dpiY = 96;
        engine_->GetDpi(&dpiX, &dpiY);
        if (dpiX <= 0)
            dpiX = 96;
        if (dpiY <= 0)
            dpiY = 96;
        // The size is in points, given to FreeType in 26.6 units (x64) and scaled by the canvas
        // DPI, with 96 used for unknown or non-positive values.
        if (size <= 0 ||
            FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size) * 64,
                             static_cast<FT_UInt>(dpiX), static_cast<FT_UInt>(dpiY)) != 0)
            return false;
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0)
            return false;
        const double upem = face->units_per_EM;
        int ulPos = 0, ulThick = 1;
        if (upem > 0) {
            // Underline metrics go from font units to size units with the sign flipped to point
            // down: size 12, underline_position -150 and 2048 units give lround(0.88) = 1, and a
            // thickness of 100 gives trunc(1.09) = 1.
            ulPos = static_cast<int>(std::lround(-size * face->underline_position / upem));
            ulThick = std::max(
                1, static_cast<int>(std::trunc(size * face->underline_thickness / upem + 0.5)));
        }
        FT_GlyphSlot slot = face->glyph;
        // Synthetic bold applies only when bold is wanted and the face is not bold: the outline
        // grows by size / 24 pixels in 26.6 units (size 12 gives 32, half a pixel), and the
        // advance grows to match.
        if ((wanted & 2) && !(entry.styleFlags & 2) && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            const FT_Pos strength = static_cast<FT_Pos>(size * 0.5 / 12 * 64);
            FT_Outline_Embolden(&slot->outline, strength);
            slot->advance.x += strength;
            slot->metrics.horiAdvance += strength;
        }
        FT_Glyph glyph = nullptr;
        if (FT_Get_Glyph(slot, &glyph) != 0)
            return false;
        if ((wanted & 1) && !(entry.styleFlags & 1) && glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            // Synthetic italic shears x by 26214 / 65536, about 0.4 of the height.
            FT_Matrix shear{0x10000, 26214, 0, 0x10000};
            FT_Glyph_Transform(glyph, &shear, nullptr);
        }
        FT_Glyph image = nullptr;
        // The outline glyph is kept for advances and for turned drawing, and a copy of it becomes
        // the upright bitmap.
        if (FT_Glyph_Copy(glyph, &image) != 0) {
            FT_Done_Glyph(glyph);
            return false;
        }
        if (image->format != FT_GLYPH_FORMAT_BITMAP &&
            FT_Glyph_To_Bitmap(&image, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
            FT_Done_Glyph(image);
            FT_Done_Glyph(glyph);
            return false;
        }
        ++glyphsMade_;
        out.outline = glyph;
        out.image = reinterpret_cast<FT_BitmapGlyph>(image);
        out.underlinePos = ulPos;
        out.underlineThickness = ulThick;
        if (size < 48) {
            if (!record) {
                entry.cache.push_back(CacheRecord{});
                record = &entry.cache.back();
                record->size = size;
                record->style = wanted;
                record->underlinePos = ulPos;
                record->underlineThickness = ulThick;
            }
            // The cache takes ownership of both the outline and the bitmap; Release frees them.
            record->glyphs[index] = CachedGlyph{glyph, image};
            out.ownsImage = false;
        } else {
            out.ownsImage = true;
        }
    }
    // drawn is what BlitGlyph receives: the upright bitmap, or for turned text a bitmap of the
    // outline turned by matrix, which the Glyph then owns.
    out.drawn = out.image;
    out.ownsDrawn = false;
    if (turned) {
        FT_Glyph copy = nullptr;
        if (FT_Glyph_Copy(out.outline, &copy) == 0) {
            if (copy->format == FT_GLYPH_FORMAT_OUTLINE) {
                FT_Matrix m = matrix;
                FT_Glyph_Transform(copy, &m, nullptr);
            }
            // If the copy cannot be turned into a bitmap, it is freed and the upright bitmap is
            // drawn instead.
            if (copy->format == FT_GLYPH_FORMAT_BITMAP ||
                FT_Glyph_To_Bitmap(&copy, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
                out.drawn = reinterpret_cast<FT_BitmapGlyph>(copy);
                out.ownsDrawn = true;
            } else {
                FT_Done_Glyph(copy);
            }
        }
    }
    return true;
}

void CFontManager::ReleaseGlyph(Glyph& g)
{
    // Only what the Glyph owns is freed: the turned bitmap, and for uncached sizes the bitmap and
    // the outline; the reset makes a second call do nothing.
    if (g.ownsDrawn && g.drawn)
        FT_Done_Glyph(reinterpret_cast<FT_Glyph>(g.drawn));
    if (g.ownsImage) {
        FT_Done_Glyph(reinterpret_cast<FT_Glyph>(g.image));
        FT_Done_Glyph(g.outline);
    }
    g = Glyph{};
}

void CFontManager::BlitGlyph(FT_BitmapGlyph glyph, int x, int y, uint32_t rgb)
{
    const FT_Bitmap& bm = glyph->bitmap;
    const int rows = static_cast<int>(bm.rows), width = static_cast<int>(bm.width);
    if (width <= 0 || rows <= 0)
        return;
    // Coverage per pixel: value * 255 / (grey levels - 1) for grey bitmaps, 255 or 0 for 1-bit
    // ones (most significant bit first); other kinds draw nothing.
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.pixel_mode != FT_PIXEL_MODE_MONO)
        return;
    // 8-bit grey bitmaps with a positive pitch go straight to the engine; the others are converted
    // into the reusable coverage_ buffer, whose pitch equals the width.
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.num_grays == 256 && bm.pitch > 0) {
        engine_->TextCoverageBlock(x, y, bm.buffer, bm.pitch, width, rows, rgb);
        return;
    }
    std::vector<uint8_t>& block = coverage_;
    block.resize(static_cast<size_t>(width) * static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(i) * bm.pitch;
        uint8_t* line = block.data() + static_cast<size_t>(i) * static_cast<size_t>(width);
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
            for (int k = 0; k < width; ++k)
                line[k] = (row[k >> 3] & (0x80 >> (k & 7))) ? 255 : 0;
        } else {
            // With 16 grey levels, value 15 gives 15 * 255 / 15 = 255 and value 8 gives 136.
            const int levels = bm.num_grays > 1 ? bm.num_grays - 1 : 1;
            for (int k = 0; k < width; ++k)
                line[k] = static_cast<uint8_t>(bm.num_grays > 1 ? row[k] * 255 / levels : 0);
        }
    }
    engine_->TextCoverageBlock(x, y, block.data(), width, width, rows, rgb);
}

void CFontManager::DrawUnderline(const int rect[4], int cx, int cy, double angle, int dx, int dy,
                                 uint32_t colour)
{
    // The rectangle is moved by (dx, dy), turned about (cx, cy) by angle in radians and filled as
    // a ring closed by repeating its first corner; hatch 2 selects a solid fill.
    const double c = std::cos(angle), s = std::sin(angle);
    const int corners[4][2] = {
        {rect[0], rect[1]}, {rect[2], rect[1]}, {rect[2], rect[3]}, {rect[0], rect[3]}};
    int ring[10];
    for (int i = 0; i < 4; ++i)
        RotatePoint(cx, cy, corners[i][0] + dx, corners[i][1] + dy, c, s, ring[2 * i],
                    ring[2 * i + 1]);
    ring[8] = ring[0];
    ring[9] = ring[1];
    CBrushStyle brush;
    brush.fillColour = colour;
    brush.hatch = 2;
    engine_->FillPolygon(ring, 5, &brush);
}

// A text laid out: its turn, its glyphs placed line by line (at most 10 lines of 256 glyphs),
// the unturned box of its ink, each line's box, and the underline of its first glyph.
struct CFontManager::TextLayout {
    struct Placed {
        Glyph glyph;
        int x, y;
    };
    struct Line {
        std::vector<Placed> glyphs;
        Box box;
    };
    double angle = 0.0;  // radians
    // These are the cosine and sine of angle, shared by layout, extents and drawing.
    double c = 1.0, s = 0.0;
    // This is the same turn in 16.16 fixed point, for FreeType.
    FT_Matrix matrix{};
    bool turned = false;
    long lineAdvance = 0;  // 26.6 pixels
    // This is lineAdvance in whole pixels, used to place each line's underline.
    int lineHeight = 0;
    // The layout starts with one line, so glyphs before any newline have a line to join.
    std::vector<Line> lines = std::vector<Line>(1);
    Box textBox;
    // These come from the first glyph and are used for every line.
    int ulPos = 0, ulThick = 1;
};

void CFontManager::DrawTextRun(int ax, int ay, int* extents, const char* text,
                               const CTextStyle& style, bool draw)
{
    if (text == nullptr)
        return;
    // Only the value 1 turns a style on.
    const bool bold = style.bold == 1, italic = style.italic == 1;
    FontEntry* entry = FindFace(style.face, bold, italic);
    // An unknown family, or a face with no usable charmap, draws nothing and leaves extents
    // untouched.
    if (!entry || !SelectCharmap(entry->face))
        return;
    TextLayout layout;
    SetTextTurn(style, layout);
    // When a glyph fails, what was placed is released and extents are left unwritten.
    if (!LayOutText(ax, ay, text, style, *entry, layout)) {
        ReleaseLayout(layout);
        return;
    }
    const Box& textBox = layout.textBox;
    if (textBox.Empty()) {
        // No ink: an empty box on the anchor.
        if (extents)
            for (int i = 0; i < 5; ++i) {
                extents[2 * i] = ax;
                extents[2 * i + 1] = ay;
            }
        ReleaseLayout(layout);
        return;
    }

    // The placement picks the point of the unturned ink box that lands on the anchor, and
    // out-of-range values act as 0, the centre; for a box x 10..30, y 40..60, placement 3 gives
    // (10, 60), the lower left corner.
    int placement = style.placement;
    if (placement < 0 || placement > 8)
        placement = 0;
    int rx = 0, ry = 0;
    switch (placement) {
    case 0:
        rx = Mid(textBox.minX, textBox.maxX);
        ry = Mid(textBox.minY, textBox.maxY);
        break;
    case 1:
        rx = textBox.maxX;
        ry = textBox.maxY;
        break;
    case 2:
        rx = Mid(textBox.minX, textBox.maxX);
        ry = textBox.maxY;
        break;
    case 3:
        rx = textBox.minX;
        ry = textBox.maxY;
        break;
    case 4:
        rx = textBox.maxX;
        ry = Mid(textBox.minY, textBox.maxY);
        break;
    case 5:
        rx = textBox.minX;
        ry = Mid(textBox.minY, textBox.maxY);
        break;
    case 6:
        rx = textBox.maxX;
        ry = textBox.minY;
        break;
    case 7:
        rx = Mid(textBox.minX, textBox.maxX);
        ry = textBox.minY;
        break;
    default:
        rx = textBox.minX;
        ry = textBox.minY;
        break;
    }
    const int shiftX = ax - rx, shiftY = ay - ry;

    // extents receive five corners, lower left, upper left, upper right, lower right and the first
    // again, each turned about the anchor and truncated.
    if (extents) {
        const int l = textBox.minX + shiftX, t = textBox.minY + shiftY;
        const int r = textBox.maxX + shiftX, b = textBox.maxY + shiftY;
        const double c = layout.c, s = layout.s;
        TurnCorner(ax, ay, l, b, c, s, extents + 0);
        TurnCorner(ax, ay, l, t, c, s, extents + 2);
        TurnCorner(ax, ay, r, t, c, s, extents + 4);
        TurnCorner(ax, ay, r, b, c, s, extents + 6);
        extents[8] = extents[0];
        extents[9] = extents[1];
    }
    if (draw)
        DrawTextLines(layout, style, ax, ay, placement, shiftX, shiftY);
    ReleaseLayout(layout);
}

// The text's turn (360 degrees is none) and its line advance at the canvas's resolution.
void CFontManager::SetTextTurn(const CTextStyle& style, TextLayout& layout)
{
    const double degrees = style.angle == 360.0 ? 0.0 : style.angle;
    layout.angle = degrees * 3.141592653589793 / 180;
    const double c = std::cos(layout.angle), s = std::sin(layout.angle);
    layout.c = c;
    layout.s = s;
    // This is the counter-clockwise turn in 16.16 fixed point: xx = cos, xy = -sin, yx = sin and
    // yy = cos.
    layout.matrix = FT_Matrix{static_cast<FT_Fixed>(c * 65536), static_cast<FT_Fixed>(-s * 65536),
                              static_cast<FT_Fixed>(s * 65536), static_cast<FT_Fixed>(c * 65536)};
    layout.turned = layout.angle != 0.0;
    int dpiX = 96, dpiY = 96;
    engine_->GetDpi(&dpiX, &dpiY);
    if (dpiY <= 0)
        dpiY = 96;
    // Line spacing is 1.2 times the point size, converted to pixels in 26.6: size 10 at 96 DPI
    // gives 10 * 1.2 * 64 * 96 / 72 = 1024, which is 16 pixels.
    layout.lineAdvance = static_cast<long>(style.size * 1.2 * 64 * dpiY / 72);
    layout.lineHeight = static_cast<int>(layout.lineAdvance >> 6);
}

// Places the glyphs of text from the anchor (ax, ay): "\r" goes back to the line's start, "\n"
// starts a new line. False when a glyph cannot be made.
bool CFontManager::LayOutText(int ax, int ay, const char* text, const CTextStyle& style,
                              FontEntry& entry, TextLayout& layout)
{
    const bool bold = style.bold == 1, italic = style.italic == 1;
    const double c = layout.c, s = layout.s;
    std::vector<TextLayout::Line>& lines = layout.lines;
    bool haveUnderline = false;
    long penX = 0, penY = 0;
    for (const char* p = text; *p;) {
        if (*p == '\r') {
            penX = 0;
            ++p;
            continue;
        }
        if (*p == '\n') {
            penX = 0;
            // Each new line moves the pen down one advance, cut to a whole pixel.
            penY = (penY + layout.lineAdvance) & ~63L;
            ++p;
            // Once there are ten lines, the rest of the text is dropped.
            if (lines.size() == 10)
                break;
            lines.emplace_back();
            continue;
        }
        const DecodedChar d = DecodeChar(p);
        p += d.bytes;
        Glyph g;
        // The layout keeps each glyph until ReleaseLayout; on a failure, the glyphs placed so far
        // are still held for the caller to release.
        if (!RenderGlyph(entry, style.size, bold, italic, layout.turned, layout.matrix,
                         GlyphIndex(entry.face, d.code), g))
            return false;
        if (!haveUnderline) {
            layout.ulPos = g.underlinePos;
            layout.ulThick = g.underlineThickness;
            haveUnderline = true;
        }
        // The unturned ink box is built from the upright bitmap's offsets from the pen, in whole
        // pixels.
        const int bx = ax + static_cast<int>(penX / 64) + g.image->left;
        const int by = ay + static_cast<int>(penY / 64) - g.image->top;
        const int bw = static_cast<int>(g.image->bitmap.width),
                  bh = static_cast<int>(g.image->bitmap.rows);
        if (bw > 0 && bh > 0) {
            layout.textBox.Add(bx, by, bx + bw, by + bh);
            lines.back().box.Add(bx, by, bx + bw, by + bh);
        }
        // The drawn position turns the pen offset about the anchor by the text's angle and uses
        // the turned bitmap's own offsets.
        const int px = ax + static_cast<int>(penX * c + penY * s) / 64 + g.drawn->left;
        const int py = ay - static_cast<int>(penX * s - penY * c) / 64 - g.drawn->top;
        // The outline's advance is in 16.16, and shifting by 10 gives 26.6: 0x80000 (8 pixels)
        // becomes 512.
        penX += g.outline->advance.x >> 10;
        lines.back().glyphs.push_back(TextLayout::Placed{g, px, py});
        // A line stops at 256 glyphs, and so does the rest of the text.
        if (lines.back().glyphs.size() == 256)
            break;
    }
    return true;
}

// Draws the laid-out lines as one text coat, each aligned in the text's box as the placement
// says and moved by the shift, with its shadow, halo and underline.
void CFontManager::DrawTextLines(const TextLayout& layout, const CTextStyle& style, int ax, int ay,
                                 int placement, int shiftX, int shiftY)
{
    const bool underline = style.underline == 1, halo = style.halo == 1, shadow = style.shadow == 1;
    const double c = layout.c, s = layout.s;
    const uint32_t textRgb = MakePixel(style.colour, 0);
    const uint32_t haloRgb = MakePixel(style.haloColour, 0);
    const uint32_t greyRgb = 0x808080;
    const int boxWidth = layout.textBox.maxX - layout.textBox.minX;
    const bool leftAligned = placement == 3 || placement == 5 || placement == 8;
    const bool rightAligned = placement == 1 || placement == 4 || placement == 6;
    // Every blit and underline of the text goes into one text primitive, committed at the end.
    engine_->BeginTextPrimitive(style.transparency);
    for (size_t k = 0; k < layout.lines.size(); ++k) {
        const TextLayout::Line& line = layout.lines[k];
        if (line.glyphs.empty())
            continue;
        const int lineWidth = line.box.Empty() ? 0 : line.box.maxX - line.box.minX;
        int alignX = 0;
        if (rightAligned)
            alignX = boxWidth - lineWidth;
        else if (!leftAligned)
            alignX = static_cast<int>(std::trunc(boxWidth / 2.0 - lineWidth / 2.0));
        const double tx = shiftX + alignX, ty = shiftY;
        // The shift and the alignment are turned by the text's angle, so each line moves along the
        // turned text.
        const int moveX = static_cast<int>(tx * c + ty * s);
        const int moveY = static_cast<int>(-(tx * s - ty * c));
        const bool lineUnderline = underline && !line.box.Empty();
        int rect[4] = {0, 0, 0, 0};
        if (lineUnderline) {
            // Line k's underline sits k line heights below the anchor, unturned; DrawUnderline
            // turns it.
            const int baseline = ay + static_cast<int>(k) * layout.lineHeight;
            rect[0] = line.box.minX + shiftX + alignX;
            rect[2] = line.box.maxX + shiftX + alignX;
            rect[1] = baseline + layout.ulPos + shiftY;
            rect[3] = rect[1] + layout.ulThick;
        }
        // The drawing order decides what covers what: shadow first, then halo, then the text on
        // top.
        if (shadow) {
            // The shadow lies one pixel down and right, or two with a halo, turned with the text.
            const int o = halo ? 2 : 1;
            const int ox = static_cast<int>(o * c + o * s), oy = static_cast<int>(-(o * s - o * c));
            for (const TextLayout::Placed& pg : line.glyphs)
                BlitGlyph(pg.glyph.drawn, pg.x + moveX + ox, pg.y + moveY + oy, greyRgb);
            if (lineUnderline)
                DrawUnderline(rect, ax, ay, layout.angle, o, o, 0x808080);
        }
        if (halo) {
            for (const auto& off : kHalo)
                for (const TextLayout::Placed& pg : line.glyphs)
                    BlitGlyph(pg.glyph.drawn, pg.x + moveX + off[0], pg.y + moveY + off[1],
                              haloRgb);
            if (lineUnderline)
                for (const auto& off : kHalo)
                    DrawUnderline(rect, ax, ay, layout.angle, off[0], off[1], style.haloColour);
        }
        for (const TextLayout::Placed& pg : line.glyphs)
            BlitGlyph(pg.glyph.drawn, pg.x + moveX, pg.y + moveY, textRgb);
        if (lineUnderline)
            DrawUnderline(rect, ax, ay, layout.angle, 0, 0, style.colour);
    }
    engine_->CommitTextPixels();
}

void CFontManager::ReleaseLayout(TextLayout& layout)
{
    for (TextLayout::Line& l : layout.lines)
        for (TextLayout::Placed& pg : l.glyphs)
            ReleaseGlyph(pg.glyph);
}

bool CFontManager::PrepareSymbolGlyph(int code, int size, double angleDegrees, const char* name,
                                      SymbolGlyph& out)
{
    if (code < 0 || name == nullptr)
        return false;
    // The same symbol is usually drawn many times in a row.
    FontEntry* entry = nullptr;
    // The memo of the last name holds -2 for unset, -1 for a remembered miss, or else an entry
    // index; a repeated name skips both searches.
    if (lastSymbolEntry_ >= -1 && lastSymbolName_ == name) {
        entry = lastSymbolEntry_ < 0 ? nullptr : &fonts_[static_cast<size_t>(lastSymbolEntry_)];
    } else {
        // The name is tried first as a font file path, then as a family name in regular style.
        entry = FindFaceFile(name);
        if (!entry)
            entry = FindFace(name, false, false);
        lastSymbolName_ = name;
        lastSymbolEntry_ = entry ? static_cast<int>(entry - fonts_.data()) : -1;
    }
    if (!entry || !SelectCharmap(entry->face))
        return false;
    // Only the low byte of the code is used, so 0x141 looks up 0x41.
    const FT_UInt index = GlyphIndex(entry->face, static_cast<uint32_t>(code & 0xFF));
    // Index 0 is FreeType's missing glyph, so nothing is drawn.
    if (index == 0)
        return false;
    const double angle = angleDegrees * 3.141592653589793 / 180;
    out.c = std::cos(angle);
    out.s = std::sin(angle);
    const FT_Matrix matrix{
        static_cast<FT_Fixed>(out.c * 65536), static_cast<FT_Fixed>(-out.s * 65536),
        static_cast<FT_Fixed>(out.s * 65536), static_cast<FT_Fixed>(out.c * 65536)};
    return RenderGlyph(*entry, size, false, false, angle != 0.0, matrix, index, out.glyph);
}

void CFontManager::PlaceSymbolGlyph(const SymbolGlyph& sg, int x, int y, int* corners,
                                    uint32_t colour, bool draw)
{
    const Glyph& g = sg.glyph;
    const double c = sg.c, s = sg.s;
    const int left = x + g.image->left;
    const int top = y - g.image->top;
    const int right = left + static_cast<int>(g.image->bitmap.width) - 1;
    const int bottom = top + static_cast<int>(g.image->bitmap.rows) - 1;
    // The shift centres the glyph's upright box on (x, y); corners get that box turned about (x,
    // y), in the same order as text extents but without a closing fifth corner.
    const int shiftX = x - Mid(left, right);
    const int shiftY = y - Mid(top, bottom);
    if (corners) {
        TurnCorner(x, y, left + shiftX, bottom + shiftY, c, s, corners + 0);
        TurnCorner(x, y, left + shiftX, top + shiftY, c, s, corners + 2);
        TurnCorner(x, y, right + shiftX, top + shiftY, c, s, corners + 4);
        TurnCorner(x, y, right + shiftX, bottom + shiftY, c, s, corners + 6);
    }
    if (draw) {
        const int moveX = static_cast<int>(shiftX * c + shiftY * s);
        const int moveY = static_cast<int>(-(shiftX * s - shiftY * c));
        // The colour's top byte is cleared before blitting.
        BlitGlyph(g.drawn, x + moveX + g.drawn->left, y + moveY - g.drawn->top,
                  MakePixel(colour, 0) & 0x00FFFFFFu);
    }
}

void CFontManager::DrawGlyphSymbol(int x, int y, int* corners, int code, uint32_t colour, int size,
                                   double angleDegrees, const char* name, bool draw)
{
    SymbolGlyph sg;
    if (!PrepareSymbolGlyph(code, size, angleDegrees, name, sg))
        return;
    PlaceSymbolGlyph(sg, x, y, corners, colour, draw);
    // The glyph is released after its single placement.
    ReleaseGlyph(sg.glyph);
}

void CFontManager::DrawSymbolWithEffects(int x, int y, int* corners, const CSymbolStyle& style)
{
    SymbolGlyph sg;
    if (!PrepareSymbolGlyph(style.code, style.size, static_cast<double>(style.angle), style.name,
                            sg))
        return;
    // Shadow and halo copies reuse the one rendered glyph, and only the main copy reports corners;
    // unlike text, the shadow offset is not turned.
    if (style.shadow) {
        const int o = style.halo ? 2 : 1;
        PlaceSymbolGlyph(sg, x + o, y + o, nullptr, 0x808080, true);
    }
    if (style.halo)
        for (const auto& off : kHalo)
            PlaceSymbolGlyph(sg, x + off[0], y + off[1], nullptr, style.haloColour, true);
    PlaceSymbolGlyph(sg, x, y, corners, style.colour, true);
    ReleaseGlyph(sg.glyph);
}

}  // namespace pentrel
