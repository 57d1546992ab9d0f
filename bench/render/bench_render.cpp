// Drawing engine throughput against Cairo.
//
// Every row draws one whole picture of 2000 x 2000 pixels: 20 000 polylines of 16 points at
// widths 1, 3 and 10, opaque and half transparent; 5 000 polygons with a hole each, opaque and
// half transparent; 5 000 labels of 10 points with a halo; 20 000 symbol-font glyphs of 12
// points with a halo (Cairo draws halos the same way: eight offset copies, then the glyphs).
// Pentrel draws through its interface (one primitive per call); Cairo draws the same point lists
// into an image surface of the same size, antialiasing off, round caps and joins (the look of the
// engine's pen dots), even-odd fill, one stroke or fill per primitive. At the end the ratio Cairo
// time / Pentrel time is printed per row (above 1: Pentrel faster).
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "CRenderEngine.h"
#include "platform/module.h"
#include "support/CLogger.h"

namespace {

// Every picture is a square of this many pixels on each side, and the scene's coordinates are
// drawn from around the same range.
constexpr int kSize = 2000;
constexpr int kLineCount = 20000;
constexpr int kLinePoints = 16;
constexpr int kPolygonCount = 5000;
constexpr int kLabelCount = 5000;
constexpr int kSymbolCount = 20000;
constexpr int kTextPoints = 10;    // label size in points, at 96 dpi
constexpr int kSymbolPoints = 12;  // symbol size in points

// The shared picture both sides draw: the point lists are kept as plain int x, y pairs, so the
// engine gets them through data() and Cairo walks them by index.
struct Scene {
    std::vector<std::vector<int>> lines;     // x, y pairs
    // Each entry is 76 ints: 25 outer points, the last one repeating the first, then 13 hole
    // points, the last one repeating the hole's first.
    std::vector<std::vector<int>> polygons;  // outer ring then hole, both closed
    // The outer ring's point count, always 25; the hole's count is found by subtracting it from
    // the entry's size / 2 (38 - 25 = 13).
    std::vector<int> outerCounts;
    std::vector<std::pair<int, int>> labelAt;
    std::vector<std::string> labels;
    std::vector<std::pair<int, int>> symbolAt;
};

// Built once, on first call, from a fixed seed, so every benchmark and both sides draw exactly the
// same scene; changing the order of rng draws changes the whole scene.
const Scene& TheScene()
{
    static const Scene scene = [] {
        Scene s;
        std::mt19937 rng(20240601);
        // Starts reach 50 pixels past every edge and each of 15 steps moves up to 40 pixels per
        // axis, so lines may run up to 600 pixels off the canvas and clipping is part of the work.
        std::uniform_int_distribution<int> start(-50, kSize + 50);
        std::uniform_int_distribution<int> step(-40, 40);
        for (int i = 0; i < kLineCount; ++i) {
            std::vector<int> pts;
            int x = start(rng), y = start(rng);
            for (int k = 0; k < kLinePoints; ++k) {
                pts.push_back(x);
                pts.push_back(y);
                x += step(rng);
                y += step(rng);
            }
            s.lines.push_back(std::move(pts));
        }
        // The outer radius shrinks by at most a quarter (at least 0.75 r), while the hole has
        // radius 0.4 r, so the hole always lies inside the outer ring.
        std::uniform_real_distribution<double> radius(20, 80), jitter(0.75, 1.0);
        for (int i = 0; i < kPolygonCount; ++i) {
            const int cx = start(rng), cy = start(rng);
            const double r = radius(rng);
            std::vector<int> pts;
            const int outer = 24, hole = 12;
            for (int k = 0; k <= outer; ++k) {
                // The k % outer keeps the last point (k = 24) at angle 0 with full radius, the
                // same point as k = 0.
                const double a = 2 * M_PI * (k % outer) / outer;
                const double rr = r * (k % outer == 0 ? 1.0 : jitter(rng));
                pts.push_back(cx + static_cast<int>(rr * std::cos(a)));
                pts.push_back(cy + static_cast<int>(rr * std::sin(a)));
            }
            pts[2 * outer] = pts[0];
            pts[2 * outer + 1] = pts[1];
            for (int k = 0; k <= hole; ++k) {
                // The negative angle makes the hole wind the opposite way from the outer ring.
                const double a = -2 * M_PI * (k % hole) / hole;
                pts.push_back(cx + static_cast<int>(0.4 * r * std::cos(a)));
                pts.push_back(cy + static_cast<int>(0.4 * r * std::sin(a)));
            }
            s.polygons.push_back(std::move(pts));
            s.outerCounts.push_back(outer + 1);
        }
        // Labels read like "Oja 42": one of the six words in turn, then a number from 1 to 999.
        std::uniform_int_distribution<int> place(0, kSize - 1), number(1, 999);
        const char* words[] = {"Eraldis", "Kvartal", "Metsa tee", "Oja", "Raie", "Kraav"};
        for (int i = 0; i < kLabelCount; ++i) {
            s.labelAt.push_back({place(rng), place(rng)});
            s.labels.push_back(std::string(words[i % 6]) + " " + std::to_string(number(rng)));
        }
        for (int i = 0; i < kSymbolCount; ++i)
            s.symbolAt.push_back({place(rng), place(rng)});
        return s;
    }();
    return scene;
}

// The background of a map: both pictures start painted.
void ClearBlack(pentrel::CRenderEngine& engine)
{
    CBrushStyle black;
    black.hatch = 2;
    engine.FillRect(0, 0, kSize - 1, kSize - 1, &black);
}

// Only the loop is timed: canvas, background and pen are set up once, and each iteration draws
// over the previous one's pixels without clearing, as the Cairo side does.
void PentrelLines(benchmark::State& state, int width, int pct)
{
    const Scene& s = TheScene();
    pentrel::CRenderEngine engine;
    engine.CreateCanvas(kSize, kSize);
    ClearBlack(engine);
    CPenStyle pen;
    pen.colour = 0x002080E0;
    pen.width = width;
    pen.style = 2;
    // Percent; the Cairo side turns it into alpha 1 - pct / 100, so 50 gives alpha 0.5.
    pen.transparency = pct;
    for (auto _ : state) {
        for (const auto& l : s.lines)
            engine.DrawPolyline(l.data(), kLinePoints, &pen);
        // Keeps the drawn pixels observable so the drawing cannot be optimised away.
        benchmark::DoNotOptimize(engine.GetPixels());
    }
    // Reports primitives per second alongside the time.
    state.SetItemsProcessed(state.iterations() * kLineCount);
}

void PentrelPolygons(benchmark::State& state, int pct)
{
    const Scene& s = TheScene();
    pentrel::CRenderEngine engine;
    engine.CreateCanvas(kSize, kSize);
    ClearBlack(engine);
    CBrushStyle brush;
    brush.fillColour = 0x0030A060;
    brush.hatch = 2;
    brush.transparency = pct;
    for (auto _ : state) {
        for (size_t i = 0; i < s.polygons.size(); ++i) {
            // Two rings per call, e.g. {25, 13}: the outer ring, then the hole.
            const int counts[2] = {s.outerCounts[i],
                                   static_cast<int>(s.polygons[i].size() / 2) - s.outerCounts[i]};
            engine.FillPolygons(s.polygons[i].data(), counts, 2, &brush);
        }
        benchmark::DoNotOptimize(engine.GetPixels());
    }
    state.SetItemsProcessed(state.iterations() * kPolygonCount);
}

void PentrelLabels(benchmark::State& state)
{
    const Scene& s = TheScene();
    pentrel::CRenderEngine engine;
    engine.CreateCanvas(kSize, kSize);
    ClearBlack(engine);
    engine.SetFontDir("");
    // At 96 dpi a 10-point label is 13.3 pixels, the size the Cairo side sets with kTextPoints *
    // 96 / 72.
    engine.SetDpi(96, 96);
    CTextStyle text;
    std::strcpy(text.face, "Arial");
    text.size = kTextPoints;
    text.colour = 0x00FFFFFF;
    text.halo = 1;
    text.haloColour = 0x00202020;
    text.placement = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < s.labels.size(); ++i)
            engine.DrawString(s.labelAt[i].first, s.labelAt[i].second, s.labels[i].c_str(), &text,
                              nullptr);
        benchmark::DoNotOptimize(engine.GetPixels());
    }
    state.SetItemsProcessed(state.iterations() * kLabelCount);
}

void PentrelSymbols(benchmark::State& state)
{
    const Scene& s = TheScene();
    pentrel::CRenderEngine engine;
    engine.CreateCanvas(kSize, kSize);
    ClearBlack(engine);
    engine.SetFontDir("");
    engine.SetDpi(96, 96);
    CSymbolStyle symbol;
    symbol.kind = 0;
    // The Cairo side draws the glyph for 0xF000 + 35 from the symbol font's MS symbol charmap.
    symbol.code = 35;
    std::strcpy(symbol.name, "Brenvolt Map");
    symbol.colour = 0x000000FF;
    symbol.size = kSymbolPoints;
    symbol.halo = 1;
    symbol.haloColour = 0x00FFFFFF;
    for (auto _ : state) {
        for (const auto& [x, y] : s.symbolAt)
            engine.DrawSymbol(x, y, &symbol, nullptr, true);
        benchmark::DoNotOptimize(engine.GetPixels());
    }
    state.SetItemsProcessed(state.iterations() * kSymbolCount);
}

// An ARGB32 surface painted black once; antialiasing is off for paths, while the text rows switch
// it back on for glyphs through font options.
struct CairoCanvas {
    cairo_surface_t* surface;
    cairo_t* cr;
    CairoCanvas()
    {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
        cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
    }
    // The context is destroyed before the surface it draws on.
    ~CairoCanvas()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

void CairoLines(benchmark::State& state, int width, int pct)
{
    const Scene& s = TheScene();
    CairoCanvas c;
    cairo_set_line_width(c.cr, width);
    cairo_set_line_cap(c.cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(c.cr, CAIRO_LINE_JOIN_ROUND);
    // The same colour as the engine's pen, with its low byte as red: 0xE0 red, 0x80 green, 0x20
    // blue.
    cairo_set_source_rgba(c.cr, 0xE0 / 255.0, 0x80 / 255.0, 0x20 / 255.0, 1.0 - pct / 100.0);
    for (auto _ : state) {
        for (const auto& l : s.lines) {
            // Adding 0.5 puts each point on a pixel centre, so a one-pixel stroke covers one row
            // of pixels and not the edge between two.
            cairo_move_to(c.cr, l[0] + 0.5, l[1] + 0.5);
            for (int k = 1; k < kLinePoints; ++k)
                cairo_line_to(c.cr, l[2 * k] + 0.5, l[2 * k + 1] + 0.5);
            // Stroking clears the path, so each polyline is its own stroke, matching one engine
            // call per primitive.
            cairo_stroke(c.cr);
        }
        // Flushes pending drawing before the pixel data is touched.
        cairo_surface_flush(c.surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(c.surface));
    }
    state.SetItemsProcessed(state.iterations() * kLineCount);
}

void CairoPolygons(benchmark::State& state, int pct)
{
    const Scene& s = TheScene();
    CairoCanvas c;
    cairo_set_fill_rule(c.cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_source_rgba(c.cr, 0x60 / 255.0, 0xA0 / 255.0, 0x30 / 255.0, 1.0 - pct / 100.0);
    for (auto _ : state) {
        for (size_t i = 0; i < s.polygons.size(); ++i) {
            const std::vector<int>& p = s.polygons[i];
            const int n = static_cast<int>(p.size() / 2);
            const int outer = s.outerCounts[i];
            // The first subpath is points 0 to 24; the close makes the edge back to point 0
            // explicit.
            cairo_move_to(c.cr, p[0], p[1]);
            for (int k = 1; k < outer; ++k)
                cairo_line_to(c.cr, p[2 * k], p[2 * k + 1]);
            cairo_close_path(c.cr);
            // The hole starts at index outer (25) as a second subpath; with the even-odd rule the
            // area inside it is left unfilled.
            cairo_move_to(c.cr, p[2 * outer], p[2 * outer + 1]);
            for (int k = outer + 1; k < n; ++k)
                cairo_line_to(c.cr, p[2 * k], p[2 * k + 1]);
            cairo_close_path(c.cr);
            cairo_fill(c.cr);
        }
        cairo_surface_flush(c.surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(c.surface));
    }
    state.SetItemsProcessed(state.iterations() * kPolygonCount);
}

// Offsets to the eight neighbours of a pixel, the 3 x 3 block without its centre.
constexpr int kHalo[8][2] = {{0, -1}, {0, 1}, {1, 0}, {-1, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};

// Cairo draws the same halo: the text eight times one pixel around, then the text itself.
void CairoLabels(benchmark::State& state)
{
    const Scene& s = TheScene();
    CairoCanvas c;
    FT_Library ft;
    FT_Init_FreeType(&ft);
    FT_Face face;
    // Without this font the row is skipped with an error and returns before any Cairo font set-up.
    if (FT_New_Face(ft, "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", 0,
                    &face) != 0) {
        state.SkipWithError("Liberation Sans missing");
        return;
    }
    cairo_font_face_t* ff = cairo_ft_font_face_create_for_ft_face(face, 0);
    cairo_set_font_face(c.cr, ff);
    // 10 points at 96 dpi: 13.3 pixels, the same as the engine's label size.
    cairo_set_font_size(c.cr, kTextPoints * 96.0 / 72.0);
    cairo_font_options_t* options = cairo_font_options_create();
    // Glyphs are antialiased in grey even though the context has antialiasing off for paths.
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(c.cr, options);
    for (auto _ : state) {
        for (size_t i = 0; i < s.labels.size(); ++i) {
            cairo_text_extents_t ext;
            // Measured for every label and every iteration, so measuring text is part of the timed
            // cost.
            cairo_text_extents(c.cr, s.labels[i].c_str(), &ext);
            // Centres the ink box on the label's point; for example, with width 40 and x_bearing 1
            // at x 100, the pen starts at 79 and the ink spans 80 to 120.
            const double x = s.labelAt[i].first - ext.x_bearing - ext.width / 2;
            const double y = s.labelAt[i].second - ext.y_bearing - ext.height / 2;
            cairo_set_source_rgb(c.cr, 0x20 / 255.0, 0x20 / 255.0, 0x20 / 255.0);
            for (const auto& off : kHalo) {
                cairo_move_to(c.cr, x + off[0], y + off[1]);
                cairo_show_text(c.cr, s.labels[i].c_str());
            }
            cairo_set_source_rgb(c.cr, 1, 1, 1);
            cairo_move_to(c.cr, x, y);
            cairo_show_text(c.cr, s.labels[i].c_str());
        }
        cairo_surface_flush(c.surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(c.surface));
    }
    state.SetItemsProcessed(state.iterations() * kLabelCount);
    // The options and font face are released only after the loop, once the context no longer uses
    // the face.
    cairo_font_options_destroy(options);
    cairo_set_font_face(c.cr, nullptr);
    cairo_font_face_destroy(ff);
}

void CairoSymbols(benchmark::State& state)
{
    const Scene& s = TheScene();
    CairoCanvas c;
    FT_Library ft;
    FT_Init_FreeType(&ft);
    FT_Face face;
    // g_moduleFolder is assigned in main before any benchmark runs.
    const std::string font = std::string(g_moduleFolder.GetText()) + "Fonts/BrenvoltMap.ttf";
    if (FT_New_Face(ft, font.c_str(), 0, &face) != 0) {
        state.SkipWithError("Brenvolt Map missing");
        return;
    }
    // Symbol fonts place their glyphs at 0xF000 plus the character code under the MS symbol
    // charmap, hence the lookup of 0xF000 + 35 below.
    FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL);
    cairo_font_face_t* ff = cairo_ft_font_face_create_for_ft_face(face, 0);
    cairo_set_font_face(c.cr, ff);
    cairo_set_font_size(c.cr, kSymbolPoints * 96.0 / 72.0);
    cairo_glyph_t glyph{FT_Get_Char_Index(face, 0xF000 + 35), 0, 0};
    cairo_text_extents_t ext;
    // The glyph never changes, so its extents are measured once, outside the timed loop.
    cairo_glyph_extents(c.cr, &glyph, 1, &ext);
    for (auto _ : state) {
        for (const auto& [px, py] : s.symbolAt) {
            const double x = px - ext.x_bearing - ext.width / 2;
            const double y = py - ext.y_bearing - ext.height / 2;
            // The halo is white and the glyph red, the Cairo counterparts of the engine style's
            // haloColour and colour.
            cairo_set_source_rgb(c.cr, 1, 1, 1);
            for (const auto& off : kHalo) {
                cairo_glyph_t g{glyph.index, x + off[0], y + off[1]};
                cairo_show_glyphs(c.cr, &g, 1);
            }
            cairo_set_source_rgb(c.cr, 1, 0, 0);
            cairo_glyph_t g{glyph.index, x, y};
            cairo_show_glyphs(c.cr, &g, 1);
        }
        cairo_surface_flush(c.surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(c.surface));
    }
    state.SetItemsProcessed(state.iterations() * kSymbolCount);
    cairo_set_font_face(c.cr, nullptr);
    cairo_font_face_destroy(ff);
}

// Keeps the real time per iteration of every run by name, for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Only iteration runs are kept, not aggregates; the time is in the run's unit, milliseconds
    // for every benchmark registered here, and a later run of the same name overwrites an earlier
    // one.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration)
                seconds[r.run_name.function_name] = r.GetAdjustedRealTime();
        // Forwards to the console reporter so the usual output still appears.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv)
{
    // Ten rows in registration order; each registers "Pentrel/" and "Cairo/" plus the row, the
    // names the ratio table looks up.
    std::vector<std::string> rows;
    for (int width : {1, 3, 10})
        for (int pct : {0, 50}) {
            const std::string row =
                "lines/width:" + std::to_string(width) + "/transparency:" + std::to_string(pct);
            rows.push_back(row);
            benchmark::RegisterBenchmark(("Pentrel/" + row).c_str(), PentrelLines, width, pct)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("Cairo/" + row).c_str(), CairoLines, width, pct)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    for (int pct : {0, 50}) {
        const std::string row = "polygons_with_holes/transparency:" + std::to_string(pct);
        rows.push_back(row);
        benchmark::RegisterBenchmark(("Pentrel/" + row).c_str(), PentrelPolygons, pct)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("Cairo/" + row).c_str(), CairoPolygons, pct)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    rows.push_back("labels_with_halo");
    benchmark::RegisterBenchmark("Pentrel/labels_with_halo", PentrelLabels)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Cairo/labels_with_halo", CairoLabels)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    rows.push_back("symbols_with_halo");
    benchmark::RegisterBenchmark("Pentrel/symbols_with_halo", PentrelSymbols)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Cairo/symbols_with_halo", CairoSymbols)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // The engine's folder is the program folder, where the symbol font lies.
    g_moduleFolder.Assign(FolderOf(ExecutablePath()).c_str());
    // Builds the scene before any benchmark so that no benchmark's set-up pays for generating it.
    TheScene();
    // Registration comes first; Initialize then applies command-line options such as a filter,
    // which may leave rows unrun.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-45s %12s %12s %8s\n", "row (2000 x 2000)", "Pentrel ms", "Cairo ms", "ratio");
    for (const std::string& row : rows) {
        const auto p = reporter.seconds.find("Pentrel/" + row);
        const auto c = reporter.seconds.find("Cairo/" + row);
        // A row with either side not run, for example filtered out, is left out of the table.
        if (p == reporter.seconds.end() || c == reporter.seconds.end())
            continue;
        // Ratio Cairo / Pentrel: Cairo 300 ms against Pentrel 120 ms prints 2.50.
        std::printf("%-45s %12.1f %12.1f %8.2f\n", row.c_str(), p->second, c->second,
                    c->second / p->second);
    }
    benchmark::Shutdown();
    return 0;
}
