// hatchgen: makes the drawing engine's 173 hatch patterns (ids 3-175, 32 x 32 cells).
//
//   hatchgen <table.inc> [contact-sheet.png]
//
// Writes the C++ table the engine compiles in (32 rows of 32 bits per pattern, bit x of a row is
// column x) and, when asked, a contact sheet of all patterns for review: each pattern at twice
// its size over one and a half cells, with its id below.
//
// Ids 3-11 are the classic line hatches; 12-71 dot screens, line screens, brick, weave and tile
// patterns; 72-175 pictorial patterns: 26 small marks and ground-cover figures, each in four
// arrangements (regular, dense staggered, scattered, single).
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// One 32 x 32 pattern cell, stored row first as px[y][x]. Set and Get wrap both coordinates into
// 0..31, negative ones too, so figures and lines drawn past an edge come back in on the other side
// and the cell tiles without seams. For example, Set(-1, 33) turns on px[1][31].
struct Cell {
    bool px[32][32] = {};
    void Set(int x, int y, bool on = true) { px[((y % 32) + 32) % 32][((x % 32) + 32) % 32] = on; }
    bool Get(int x, int y) const { return px[((y % 32) + 32) % 32][((x % 32) + 32) % 32]; }
    // Bresenham's line from (x0, y0) to (x1, y1), both ends included, for every slope and
    // direction. err tracks the step in x and the step in y together. Each pixel goes through Set,
    // so a line that runs past the edge wraps; the hexagon tiles rely on this.
    void Line(int x0, int y0, int x1, int y1)
    {
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            Set(x0, y0);
            if (x0 == x1 && y0 == y1)
                break;
            // Doubling err lets one step move in x, in y or in both, with integer arithmetic only.
            // A 45-degree line such as (0,0) to (3,3) moves in both on every step.
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }
};

struct Pattern {
    std::string name;
    Cell cell;
};

// A remainder that is never negative, for differences such as x - y that can drop below zero.
// Mod(-3, 8) gives 5, where -3 % 8 gives -3.
int Mod(int a, int m)
{
    return ((a % m) + m) % m;
}

// Calls the rule exactly once for each of the 1024 pixels, with x and y in 0..31, and sets a pixel
// where the rule returns true.
Cell FromRule(const std::function<bool(int, int)>& rule)
{
    Cell c;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            c.px[y][x] = rule(x, y);
    return c;
}

// 7 x 7 figures for the pictorial patterns.
struct Glyph {
    // Each of the seven row strings holds seven characters; '#' marks a pixel that is on, and
    // anything else is off.
    const char* name;
    const char* rows[7];
};

// The order here fixes the pictorial ids. Figure g (counted from 0) in arrangement a gets id 72 +
// 4 * g + a. For example, "plus signs, scattered" is 72 + 4 + 2 = 78.
const Glyph kGlyphs[26] = {
    {"rings", {"..###..", ".#...#.", "#.....#", "#.....#", "#.....#", ".#...#.", "..###.."}},
    {"plus signs", {"...#...", "...#...", "...#...", "#######", "...#...", "...#...", "...#..."}},
    {"crosses", {"#.....#", ".#...#.", "..#.#..", "...#...", "..#.#..", ".#...#.", "#.....#"}},
    {"dashes", {".......", ".......", ".......", "#######", ".......", ".......", "......."}},
    {"vees", {"#.....#", "#.....#", ".#...#.", ".#...#.", "..#.#..", "..#.#..", "...#..."}},
    {"asterisks", {"#..#..#", ".#.#.#.", "..###..", "#######", "..###..", ".#.#.#.", "#..#..#"}},
    {"triangles", {"...#...", "..#.#..", "..#.#..", ".#...#.", ".#...#.", "#.....#", "#######"}},
    {"squares", {"#######", "#.....#", "#.....#", "#.....#", "#.....#", "#.....#", "#######"}},
    {"diamonds", {"...#...", "..#.#..", ".#...#.", "#.....#", ".#...#.", "..#.#..", "...#..."}},
    {"stars", {"...#...", "...#...", "#######", ".#####.", "..###..", ".##.##.", ".#...#."}},
    {"grass", {".......", "#..#..#", "#..#..#", ".#.#.#.", ".#.#.#.", "..###..", "......."}},
    {"marsh", {".......", ".#.#.#.", ".#.#.#.", "..###..", "#######", ".......", "......."}},
    {"broadleaf trees",
     {"..###..", ".#####.", "#######", ".#####.", "..###..", "...#...", "...#..."}},
    {"conifers", {"...#...", "..###..", ".#####.", "..###..", ".#####.", "#######", "...#..."}},
    {"shrubs", {".##.##.", "#..#..#", "#.....#", ".#...#.", "..###..", "...#...", "......."}},
    {"rocks", {"...##..", "..#..#.", ".#....#", "#.....#", "#....#.", ".####..", "......."}},
    {"gravel", {".##....", "#..#...", ".##....", "....##.", "...#..#", "....##.", "......."}},
    {"sand", {"#......", "...#...", "......#", ".#.....", "....#..", "#......", "...#..#"}},
    {"reeds", {".#...#.", ".#.#.#.", ".#.#.#.", ".#.#.#.", ".#.#.#.", ".......", "#######"}},
    {"heath", {"...#...", ".......", "#.....#", ".#...#.", "..#.#..", "...#...", "......."}},
    {"stumps", {".......", "..###..", ".#####.", ".#####.", ".#####.", "..###..", "......."}},
    {"waves", {".......", ".......", ".##....", "#..#..#", "....##.", ".......", "......."}},
    {"arrows", {"...#...", "..###..", ".#.#.#.", "#..#..#", "...#...", "...#...", "...#..."}},
    {"flowers", {".#.#.#.", ".#####.", "..###..", "...#...", ".#.#.#.", "..###..", "...#..."}},
    {"houses", {"...#...", "..#.#..", ".#...#.", "#######", ".#...#.", ".#...#.", ".#####."}},
    {"figures", {"...#...", "..#.#..", "...#...", ".#####.", "...#...", "..#.#..", ".#...#."}},
};

// Each corner is where a 7 x 7 figure starts. A figure that starts near the right or bottom edge
// wraps through Cell::Set.
struct Arrangement {
    const char* name;
    std::vector<std::pair<int, int>> at;  // top-left corners of the figures
};

// The order is regular, dense, scattered, single; it fixes the last term of each pictorial id.
// "dense" sets eight figures 8 apart on staggered rows. A figure at (24, 24) covers pixels 24..30,
// so it stays inside the cell.
const Arrangement kArrangements[4] = {
    {"regular", {{4, 4}, {20, 4}, {4, 20}, {20, 20}}},
    {"dense", {{0, 0}, {16, 0}, {8, 8}, {24, 8}, {0, 16}, {16, 16}, {8, 24}, {24, 24}}},
    {"scattered", {{2, 1}, {18, 4}, {9, 12}, {25, 15}, {4, 22}, {16, 25}}},
    {"single", {{12, 12}}},
};

// The patterns in id order, each made by a rule over its pixels or drawn into a cell.
class PatternList {
public:
    // The id of a pattern is its position in the list plus 3, so the order of the Add and Rule
    // calls is the order of the ids.
    void Add(const char* name, const Cell& c) { patterns.push_back(Pattern{name, c}); }
    void Rule(const char* name, const std::function<bool(int, int)>& r) { Add(name, FromRule(r)); }
    std::vector<Pattern> patterns;
};

// 3-11: the classic hatches.
void AddClassicHatches(PatternList& l)
{
    // Rules that use only y % 8 or x % 8 repeat four times across the 32 pixels, so the cell tiles
    // without a seam.
    l.Rule("horizontal lines", [](int, int y) { return y % 8 == 3; });
    l.Rule("vertical lines", [](int x, int) { return x % 8 == 4; });
    l.Rule("diagonal lines rising", [](int x, int y) { return (x + y) % 8 == 7; });
    l.Rule("diagonal lines falling", [](int x, int y) { return Mod(x - y, 8) == 0; });
    l.Rule("grid", [](int x, int y) { return y % 8 == 3 || x % 8 == 4; });
    l.Rule("diagonal cross hatch",
           [](int x, int y) { return (x + y) % 8 == 7 || Mod(x - y, 8) == 0; });
    // Ids 9 to 11 are three identical all-on cells. They fill out the count of nine classic ids.
    for (int i = 0; i < 3; ++i)
        l.Rule("solid", [](int, int) { return true; });
}

// 12-23: dot screens.
void AddDotScreens(PatternList& l)
{
    l.Rule("dots 8", [](int x, int y) { return x % 8 == 0 && y % 8 == 0; });
    // The dot column moves by 4 on every other band of 8 rows. At y = 8, (y / 8) % 2 is 1, so dots
    // sit at x = 4, 12, 20 and 28.
    l.Rule("dots 8 staggered",
           [](int x, int y) { return y % 8 == 0 && x % 8 == ((y / 8) % 2) * 4; });
    l.Rule("dots 4", [](int x, int y) { return x % 4 == 0 && y % 4 == 0; });
    l.Rule("dots 4 staggered",
           [](int x, int y) { return y % 4 == 0 && x % 4 == ((y / 4) % 2) * 2; });
    l.Rule("dots 2 (25%)", [](int x, int y) { return x % 2 == 0 && y % 2 == 0; });
    l.Rule("checker 1 (50%)", [](int x, int y) { return (x + y) % 2 == 0; });
    l.Rule("screen 75%", [](int x, int y) { return !(x % 2 == 0 && y % 2 == 0); });
    l.Rule("square dots 8", [](int x, int y) { return x % 8 < 2 && y % 8 < 2; });
    l.Rule("square dots 8 staggered",
           [](int x, int y) { return y % 8 < 2 && Mod(x - ((y / 8) % 2) * 4, 8) < 2; });
    l.Rule("large dots 16", [](int x, int y) { return x % 16 < 4 && y % 16 < 4; });
    // A small disc around (3, 3) in each 8 x 8 block. The squared distance must be at most 2, so
    // the disc is the centre, its four neighbours and its four diagonal neighbours, nine pixels in
    // all.
    l.Rule("round dots 8", [](int x, int y) {
        const int dx = x % 8 - 3, dy = y % 8 - 3;
        return dx * dx + dy * dy <= 2;
    });
    // Two dots in each 4 x 4 block, at (0,0) and (2,2), which is 2 of 16 pixels.
    l.Rule("screen 12%",
           [](int x, int y) { return (x % 4 == 0 && y % 4 == 0) || (x % 4 == 2 && y % 4 == 2); });
}

// 24-47: line screens.
void AddLineScreens(PatternList& l)
{
    l.Rule("horizontal lines 4", [](int, int y) { return y % 4 == 1; });
    l.Rule("horizontal lines 16", [](int, int y) { return y % 16 == 7; });
    l.Rule("horizontal bars 8", [](int, int y) { return y % 8 < 2; });
    l.Rule("horizontal bars 16", [](int, int y) { return y % 16 < 4; });
    l.Rule("vertical lines 4", [](int x, int) { return x % 4 == 2; });
    l.Rule("vertical lines 16", [](int x, int) { return x % 16 == 8; });
    l.Rule("vertical bars 8", [](int x, int) { return x % 8 < 2; });
    l.Rule("vertical bars 16", [](int x, int) { return x % 16 < 4; });
    l.Rule("rising lines 4", [](int x, int y) { return (x + y) % 4 == 3; });
    l.Rule("rising lines 16", [](int x, int y) { return (x + y) % 16 == 15; });
    l.Rule("rising bars 8", [](int x, int y) { return (x + y) % 8 >= 6; });
    l.Rule("falling lines 4", [](int x, int y) { return Mod(x - y, 4) == 0; });
    l.Rule("falling lines 16", [](int x, int y) { return Mod(x - y, 16) == 0; });
    l.Rule("falling bars 8", [](int x, int y) { return Mod(x - y, 8) < 2; });
    l.Rule("grid 4", [](int x, int y) { return y % 4 == 1 || x % 4 == 2; });
    l.Rule("grid 16", [](int x, int y) { return y % 16 == 7 || x % 16 == 8; });
    l.Rule("diagonal cross hatch 4",
           [](int x, int y) { return (x + y) % 4 == 3 || Mod(x - y, 4) == 0; });
    l.Rule("diagonal cross hatch 16",
           [](int x, int y) { return (x + y) % 16 == 15 || Mod(x - y, 16) == 0; });
    l.Rule("dashed horizontal lines",
           [](int x, int y) { return y % 8 == 3 && Mod(x - (y / 8) % 2 * 4, 8) < 4; });
    l.Rule("dashed vertical lines",
           [](int x, int y) { return x % 8 == 4 && Mod(y - (x / 8) % 2 * 4, 8) < 4; });
    // The sine has a period of 16, which divides 32, so the wave tiles. lround rounds 1.5 away
    // from zero, so the offset takes the values -2..2. At x = 4 the sine is 1 and the line drops
    // to y = 5 instead of 3.
    l.Rule("wavy lines", [](int x, int y) {
        const int offset = static_cast<int>(std::lround(1.5 * std::sin(x * 2 * M_PI / 16)));
        return Mod(y - offset, 8) == 3;
    });
    l.Rule("zigzag lines", [](int x, int y) {
        // A triangle wave: offset runs 0, 1, 2, 3, 4, 3, 2, 1 over each 8 columns.
        const int t = x % 8;
        const int offset = t < 4 ? t : 8 - t;
        return Mod(y - offset, 8) == 2;
    });
    // Halving x halves the slope; halving y in the next rule doubles it.
    l.Rule("shallow rising lines", [](int x, int y) { return Mod(x / 2 + y, 8) == 7; });
    l.Rule("steep rising lines", [](int x, int y) { return Mod(x + y / 2, 8) == 7; });
}

// 48-55: brick.
void AddBricks(PatternList& l)
{
    // A mortar line every 8 rows, and a vertical joint every 16 columns that moves by 8 on
    // alternate courses.
    l.Rule("brick", [](int x, int y) { return y % 8 == 0 || x % 16 == ((y / 8) % 2) * 8; });
    l.Rule("brick vertical",
           [](int x, int y) { return x % 8 == 0 || y % 16 == ((x / 8) % 2) * 8; });
    l.Rule("brick rising", [](int x, int y) {
        // u runs along one diagonal and v along the other, wrapped to 0..31, so the brick pattern
        // is laid along the diagonals.
        const int u = x + y, v = Mod(x - y, 32);
        return u % 8 == 7 || Mod(v - ((u / 8) % 2) * 8, 16) == 0;
    });
    l.Rule("brick falling", [](int x, int y) {
        const int u = Mod(x - y, 32), v = x + y;
        return u % 8 == 0 || Mod(v - ((u / 8) % 2) * 8, 16) == 0;
    });
    l.Rule("small brick", [](int x, int y) { return y % 4 == 0 || x % 8 == ((y / 4) % 2) * 4; });
    l.Rule("large brick",
           [](int x, int y) { return y % 16 == 0 || x % 32 == ((y / 16) % 2) * 16; });
    l.Rule("brick heavy mortar",
           [](int x, int y) { return y % 8 < 2 || Mod(x - ((y / 8) % 2) * 8, 16) < 2; });
    {
        // Stone wall: courses of 8 with joints at uneven places.
        static const int joints[4][3] = {{0, 11, 21}, {5, 17, 26}, {2, 14, 23}, {8, 19, 29}};
        // y / 8 is 0..3 for the rows of the cell, so it always selects one of the four joint rows.
        // Each course has three vertical joints, at the columns its joints row lists.
        l.Rule("stone wall", [](int x, int y) {
            if (y % 8 == 0)
                return true;
            const int* j = joints[y / 8];
            return x == j[0] || x == j[1] || x == j[2];
        });
    }
}

// 56-63: weave.
void AddWeaves(PatternList& l)
{
    l.Rule("basket weave", [](int x, int y) {
        // The cell is split into 8 x 8 checker squares. Squares whose indices sum to an even
        // number get two horizontal strands and the others two vertical strands.
        const bool horizontal = ((x / 8) + (y / 8)) % 2 == 0;
        return horizontal ? (y % 8 == 2 || y % 8 == 5) : (x % 8 == 2 || x % 8 == 5);
    });
    l.Rule("fine basket weave", [](int x, int y) {
        const bool horizontal = ((x / 4) + (y / 4)) % 2 == 0;
        return horizontal ? (y % 4 == 1) : (x % 4 == 1);
    });
    l.Rule("plain weave", [](int x, int y) {
        const bool horizontal = ((x / 8) + (y / 8)) % 2 == 0;
        return horizontal ? (y % 8 == 0 || y % 8 == 7) : (x % 8 == 0 || x % 8 == 7);
    });
    // Only even rows are drawn. Along each of them a run of 3 pixels moves 2 columns per row, so
    // the runs form diagonal ribs.
    l.Rule("twill", [](int x, int y) { return Mod(x - 2 * y, 8) < 3 && y % 2 == 0; });
    l.Rule("herringbone",
           [](int x, int y) { return (y % 16 < 8) ? (x + y) % 8 == 7 : Mod(x - y, 8) == 0; });
    l.Rule("lattice", [](int x, int y) { return (x + y) % 16 < 3 || Mod(x - y, 16) < 3; });
    l.Rule("wicker",
           [](int x, int y) { return ((x % 8 < 4) != (y % 8 < 4)) ? (y % 2 == 0) : (x % 2 == 0); });
    l.Rule("chain link", [](int x, int y) {
        // Diagonal mesh lines every 16 pixels. knot thickens each crossing point at (0,0) of a 16
        // block into a 3 x 3 square, using wrapped coordinates.
        const bool mesh = (x + y) % 16 == 0 || Mod(x - y, 16) == 0;
        const int kx = Mod(x, 16), ky = Mod(y, 16);
        const bool knot = (kx <= 1 || kx == 15) && (ky <= 1 || ky == 15);
        return mesh || knot;
    });
}

// 64-71: tiles.
void AddTiles(PatternList& l)
{
    l.Rule("checker 8", [](int x, int y) { return ((x / 8) + (y / 8)) % 2 == 0; });
    l.Rule("checker 4", [](int x, int y) { return ((x / 4) + (y / 4)) % 2 == 0; });
    l.Rule("checker 16", [](int x, int y) { return ((x / 16) + (y / 16)) % 2 == 0; });
    // A diamond centred on (8, 8) in each 16 x 16 block. At (8, 8) the sum is 0 and the pixel is
    // on; at (0, 0) it is 16 and the pixel is off.
    l.Rule("harlequin",
           [](int x, int y) { return std::abs(x % 16 - 8) + std::abs(y % 16 - 8) < 8; });
    {
        Cell c;
        // Flat-topped hexagons 22 wide and 16 high; the second column sits 16 right and 8 down.
        for (int row = 0; row < 2; ++row) {
            for (int col = 0; col < 2; ++col) {
                // The hexagon origins are (0,0), (16,8), (0,16) and (16,24). Vertices at ox + 22
                // reach x = 38 for the second column, and Set wraps that to 6, where it meets the
                // next hexagon.
                const int ox = col * 16, oy = col * 8 + row * 16;
                c.Line(ox + 6, oy + 0, ox + 16, oy + 0);
                c.Line(ox + 16, oy + 0, ox + 22, oy + 8);
                c.Line(ox + 22, oy + 8, ox + 16, oy + 16);
                c.Line(ox + 16, oy + 16, ox + 6, oy + 16);
                c.Line(ox + 6, oy + 16, ox + 0, oy + 8);
                c.Line(ox + 0, oy + 8, ox + 6, oy + 0);
            }
        }
        l.Add("hexagon tiles", c);
    }
    l.Rule("square tiles", [](int x, int y) { return x % 16 < 2 || y % 16 < 2; });
    // Horizontal lines every 16 rows plus both diagonals every 32 pixels, which cut each band into
    // triangles.
    l.Rule("triangle tiles",
           [](int x, int y) { return y % 16 == 0 || (x + y) % 32 == 0 || Mod(x - y, 32) == 0; });
    l.Rule("scales", [](int x, int y) {
        // Each row of scale centres sits 8 pixels below the last, and odd rows move 8 to the
        // right; ((row % 2 + 2) % 2) gives 1 for row -1 as well. Rows -1..4 and k -1..2 include
        // centres just outside the cell, so arcs that cross an edge are drawn whole. Only the
        // lower half of each ring of radius 8 (y >= cy) is drawn.
        for (int row = -1; row <= 4; ++row) {
            for (int k = -1; k <= 2; ++k) {
                const double cx = 16 * k + ((row % 2 + 2) % 2) * 8 + 8, cy = 8 * row;
                const double d = std::hypot(x - cx, y - cy);
                if (y >= cy && d >= 7.5 && d < 8.5)
                    return true;
            }
        }
        return false;
    });
}

// 72-175: pictorial patterns.
void AddPictorial(PatternList& l)
{
    // Figures form the outer loop and arrangements the inner one, so each figure takes four ids in
    // a row. The name reads, for example, "rings, regular".
    for (const Glyph& g : kGlyphs) {
        for (const Arrangement& a : kArrangements) {
            Cell c;
            for (const auto& [ax, ay] : a.at)
                for (int r = 0; r < 7; ++r)
                    for (int k = 0; k < 7; ++k)
                        if (g.rows[r][k] == '#')
                            c.Set(ax + k, ay + r);
            l.Add((std::string(g.name) + ", " + a.name).c_str(), c);
        }
    }
}

std::vector<Pattern> MakePatterns()
{
    PatternList l;
    AddClassicHatches(l);
    AddDotScreens(l);
    AddLineScreens(l);
    AddBricks(l);
    AddWeaves(l);
    AddTiles(l);
    AddPictorial(l);
    // 9 + 12 + 24 + 8 + 8 + 8 + 104 = 173 patterns, ids 3 to 175. main checks this count.
    return l.patterns;
}

// Column x becomes bit x, so column 0 is the least significant bit. A row with only columns 0 and
// 31 on gives 0x80000001.
uint32_t RowBits(const Cell& c, int y)
{
    uint32_t bits = 0;
    for (int x = 0; x < 32; ++x)
        if (c.px[y][x])
            bits |= 1u << x;
    return bits;
}

bool WriteTable(const std::vector<Pattern>& patterns, const char* path)
{
    FILE* f = std::fopen(path, "w");
    if (!f)
        return false;
    // The array size is the pattern count. The header comment says ids 3-175, which holds only
    // while the count is 173.
    std::fprintf(f,
                 "// Generated by tools/hatchgen; edit the generator, not this file.\n"
                 "// Hatch cells of ids 3-175: 32 rows each, bit x of a row is column x.\n"
                 "static const uint32_t kHatchRows[%zu][32] = {\n",
                 patterns.size());
    for (size_t i = 0; i < patterns.size(); ++i) {
        // Each entry starts with a comment giving its id and name, then the 32 row values, eight
        // to a line.
        std::fprintf(f, "    // %zu: %s\n    {", i + 3, patterns[i].name.c_str());
        for (int y = 0; y < 32; ++y) {
            // A new output line every 8 values. The five spaces after the line break put the
            // values under the opening brace.
            if (y % 8 == 0)
                std::fprintf(f, "%s", y == 0 ? "" : "\n     ");
            std::fprintf(f, "0x%08Xu,%s", RowBits(patterns[i].cell, y), y % 8 == 7 ? "" : " ");
        }
        std::fprintf(f, "},\n");
    }
    std::fprintf(f, "};\n");
    return std::fclose(f) == 0;
}

// 3 x 5 digits for the labels.
const char* const kDigits[10] = {
    "111101101101111", "010110010010111", "111001111100111", "111001111001111", "101101111001001",
    "111100111001111", "111100111101111", "111001001001001", "111101111101111", "111101111001111"};

// Writes one PNG chunk: a 4-byte big-endian length, the 4-byte type, the data, and a big-endian
// CRC-32 over the type and then the data. For an empty chunk such as IEND, the CRC covers only the
// type.
void PutChunk(FILE* f, const char* type, const std::vector<unsigned char>& data)
{
    const uint32_t len = static_cast<uint32_t>(data.size());
    const unsigned char l[4] = {
        static_cast<unsigned char>(len >> 24), static_cast<unsigned char>(len >> 16),
        static_cast<unsigned char>(len >> 8), static_cast<unsigned char>(len)};
    std::fwrite(l, 1, 4, f);
    std::fwrite(type, 1, 4, f);
    if (len)
        std::fwrite(data.data(), 1, len, f);
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
    if (len)
        crc = crc32(crc, data.data(), len);
    const unsigned char c[4] = {
        static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
        static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
    std::fwrite(c, 1, 4, f);
}

// grey must hold w * h bytes, one byte per pixel, row by row.
bool WriteGreyPng(const char* path, int w, int h, const std::vector<unsigned char>& grey)
{
    std::vector<unsigned char> raw;
    // One byte more per row, for the filter-type byte each PNG scanline starts with.
    raw.reserve(static_cast<size_t>((w + 1) * h));
    for (int y = 0; y < h; ++y) {
        // Filter type 0 stores the row's bytes unchanged.
        raw.push_back(0);
        raw.insert(raw.end(), grey.begin() + static_cast<long>(y) * w,
                   grey.begin() + static_cast<long>(y + 1) * w);
    }
    // All the rows go through zlib at level 9 into a single IDAT chunk. compress2 writes the real
    // size back into packedSize, and the buffer is trimmed to it.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) !=
        Z_OK)
        return false;
    packed.resize(packedSize);
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::fwrite(sig, 1, 8, f);
    // IHDR holds the big-endian width and height, bit depth 8, colour type 0 (greyscale), and the
    // default compression, filter and no interlace.
    std::vector<unsigned char> ihdr = {static_cast<unsigned char>(w >> 24),
                                       static_cast<unsigned char>(w >> 16),
                                       static_cast<unsigned char>(w >> 8),
                                       static_cast<unsigned char>(w),
                                       static_cast<unsigned char>(h >> 24),
                                       static_cast<unsigned char>(h >> 16),
                                       static_cast<unsigned char>(h >> 8),
                                       static_cast<unsigned char>(h),
                                       8,
                                       0,
                                       0,
                                       0,
                                       0};
    PutChunk(f, "IHDR", ihdr);
    PutChunk(f, "IDAT", packed);
    PutChunk(f, "IEND", {});
    return std::fclose(f) == 0;
}

bool WriteSheet(const std::vector<Pattern>& patterns, const char* path)
{
    // Each tile shows 48 pixels, one and a half cells, at zoom 2, so it is 96 screen pixels wide.
    // For 173 patterns there are 15 rows of 12, which makes the image 10 + 12 * 106 = 1282 wide
    // and 10 + 15 * 122 = 1840 high.
    const int zoom = 2, shown = 48, tile = shown * zoom, gap = 10, label = 16, cols = 12;
    const int rows = static_cast<int>((patterns.size() + cols - 1) / cols);
    const int w = gap + cols * (tile + gap);
    const int h = gap + rows * (tile + label + gap);
    std::vector<unsigned char> img(static_cast<size_t>(w) * h, 255);
    // Drops writes outside the image, so frames and labels near an edge can be drawn without their
    // own bounds checks.
    auto put = [&](int x, int y, unsigned char v) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            img[static_cast<size_t>(y) * w + x] = v;
    };
    for (size_t i = 0; i < patterns.size(); ++i) {
        // Pattern i goes in column i % 12 and row i / 12. Index 13 (id 16) starts at (116, 132).
        const int tx = gap + static_cast<int>(i % cols) * (tile + gap);
        const int ty = gap + static_cast<int>(i / cols) * (tile + label + gap);
        for (int y = -1; y <= tile; ++y)
            for (int x = -1; x <= tile; ++x) {
                // A one-pixel grey frame (160) just outside each tile.
                if (x < 0 || y < 0 || x == tile || y == tile) {
                    put(tx + x, ty + y, 160);
                    continue;
                }
                // x / zoom runs to 47, and Get wraps it, so the last half cell repeats the first.
                put(tx + x, ty + y, patterns[i].cell.Get(x / zoom, y / zoom) ? 0 : 255);
            }
        const std::string id = std::to_string(i + 3);
        // Each digit is 3 units wide, drawn 2 pixels per unit, plus a 2-pixel gap: 8 per digit,
        // minus the trailing gap. For "175", textW is 22 and the label starts 37 pixels into the
        // tile.
        const int textW = static_cast<int>(id.size()) * 8 - 2;
        int cx = tx + (tile - textW) / 2;
        for (char ch : id) {
            // Each digit string holds 15 characters, 5 rows of 3, read row by row; '1' marks a
            // unit that is on. Each unit is drawn as a 2 x 2 block (s picks one of its four
            // pixels), so a label is 10 pixels high and starts 4 below the tile.
            const char* d = kDigits[ch - '0'];
            for (int r = 0; r < 5; ++r)
                for (int k = 0; k < 3; ++k)
                    if (d[r * 3 + k] == '1')
                        for (int s = 0; s < 4; ++s)
                            put(cx + k * 2 + s % 2, ty + tile + 4 + r * 2 + s / 2, 0);
            cx += 8;
        }
    }
    return WriteGreyPng(path, w, h, img);
}

}  // namespace

int main(int argc, char** argv)
{
    // The table path is required and the contact sheet is optional.
    if (argc < 2) {
        std::fprintf(stderr, "usage: hatchgen <table.inc> [contact-sheet.png]\n");
        return 2;
    }
    const std::vector<Pattern> patterns = MakePatterns();
    // The output table and the ids 3 to 175 assume exactly 173 patterns, so any other count ends
    // the run before anything is written.
    if (patterns.size() != 173) {
        std::fprintf(stderr, "hatchgen: %zu patterns made, 173 expected\n", patterns.size());
        return 1;
    }
    if (!WriteTable(patterns, argv[1])) {
        std::fprintf(stderr, "hatchgen: cannot write %s\n", argv[1]);
        return 1;
    }
    // The sheet is written only after the table was written.
    if (argc > 2 && !WriteSheet(patterns, argv[2])) {
        std::fprintf(stderr, "hatchgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
