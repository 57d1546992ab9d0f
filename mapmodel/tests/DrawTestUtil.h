// Shared set-up of the drawing, label, selection, snap and mode tests: a recording drawing
// engine that keeps the two pictures the way the engine's buffers do, and a map over the real
// vector driver (in-memory layers) in a 400 x 300 window whose view maps one map unit to one
// pixel: the map point (x, y) lies at the pixel (x, 300 - y).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "testing/BinDir.h"
#include "Feature.h"
#include "map/GisLayerImpl.h"
#include "map/CGisMap.h"
#include "RenderEngine.h"
#include "SourceKinds.h"
#include "support/CLogger.h"

extern "C" GisMap* CreateGisMap(int debug);
extern "C" void FreeGisMap(GisMap* map);

// One drawn primitive.
struct Prim {
    std::string op;          // FillRect, DrawLine, DrawPolylines, FillPolygons, DrawSymbol,
                             // DrawString, DrawImage
    std::vector<int> pts;    // x, y pairs
    std::vector<int> parts;  // vertex counts per part
    std::string text;
    CPenStyle pen{};
    CBrushStyle brush{};
    CSymbolStyle symbol{};
    CTextStyle textStyle{};
    CImageStyle image{};
    const uint8_t* planes = nullptr;
    int x = 0, y = 0, w = 0, h = 0;
};

// A drawing engine that records what it is asked and keeps a base and an output picture as
// lists of primitives, by the engine's buffer rules: outside the direct mode each primitive
// lands in both pictures; in the direct mode lines, areas and images land in the output only
// while text and symbols are committed to both; EndDirect copies the output over the base,
// BeginDirect the base over the output; the overlay mode is the direct mode in which nothing
// reaches the base, and EndOverlay copies nothing. Images never touch the base by themselves.
class RecordingEngine : public RenderEngine {
public:
    std::vector<std::string> calls;  // every call by name, in order
    std::vector<Prim> drawn;         // every primitive, in order
    std::vector<Prim> base;
    std::vector<Prim> output;
    bool direct = false;
    bool overlay = false;
    int dpiX = 96, dpiY = 96;
    int flushes = 0;
    int charWidth = 6;  // text boxes: 6 pixels a character, 10 high
    int textHeight = 10;
    int canvasWidth = 400;   // an opaque rectangle over the whole canvas starts a
    int canvasHeight = 300;  // fresh picture

    void Reset()
    {
        calls.clear();
        drawn.clear();
        base.clear();
        output.clear();
        direct = overlay = false;
        flushes = 0;
    }

    void EndDirect() override
    {
        calls.push_back("EndDirect");
        direct = false;
        base = output;
    }
    void BeginDirect() override
    {
        calls.push_back("BeginDirect");
        direct = true;
        output = base;
    }
    void BeginOverlay() override
    {
        calls.push_back("BeginOverlay");
        overlay = true;
        direct = true;
        output = base;
    }
    void EndOverlay() override
    {
        calls.push_back("EndOverlay");
        overlay = false;
        direct = false;
    }
    void DrawString(int x, int y, const char* text, const CTextStyle* style, int* box) override
    {
        calls.push_back("DrawString");
        if (box)
            std::memset(box, 0, sizeof(int) * 10);
        if (!text || !style)
            return;
        Prim p;
        p.op = "DrawString";
        p.text = text;
        p.textStyle = *style;
        p.x = x;
        p.y = y;
        TextBox(x, y, text, style, p.pts);
        if (box)
            std::memcpy(box, p.pts.data(), sizeof(int) * 10);
        Put(p, true);
    }
    void MeasureString(int x, int y, const char* text, const CTextStyle* style, int* box) override
    {
        calls.push_back("MeasureString");
        if (!box)
            return;
        std::memset(box, 0, sizeof(int) * 10);
        if (!text || !style)
            return;
        std::vector<int> pts;
        TextBox(x, y, text, style, pts);
        std::memcpy(box, pts.data(), sizeof(int) * 10);
    }
    void DrawSymbol(int x, int y, const CSymbolStyle* style, int* corners, bool draw) override
    {
        calls.push_back(draw ? "DrawSymbol" : "MeasureSymbol");
        if (!style || (style->kind != 0 && style->kind != 1))
            return;
        const int half = style->size / 2;
        if (corners) {
            const int c[8] = {x - half, y + half, x - half, y - half,
                              x + half, y - half, x + half, y + half};
            std::memcpy(corners, c, sizeof c);
        }
        if (!draw)
            return;
        Prim p;
        p.op = "DrawSymbol";
        p.symbol = *style;
        p.x = x;
        p.y = y;
        Put(p, true);
    }
    void FillRect(int x1, int y1, int x2, int y2, const CBrushStyle* brush) override
    {
        calls.push_back("FillRect");
        Prim p;
        p.op = "FillRect";
        p.pts = {x1, y1, x2, y2};
        if (brush)
            p.brush = *brush;
        if (!direct && brush && brush->hatch == 2 && brush->transparency == 0 && x1 <= 0 &&
            y1 <= 0 && x2 >= canvasWidth && y2 >= canvasHeight) {
            base.clear();
            output.clear();
        }
        Put(p, false);
    }
    void DrawLine(int x1, int y1, int x2, int y2, const CPenStyle* pen) override
    {
        calls.push_back("DrawLine");
        Prim p;
        p.op = "DrawLine";
        p.pts = {x1, y1, x2, y2};
        if (pen)
            p.pen = *pen;
        Put(p, false);
    }
    void DrawPolylines(const int* points, const int* partCounts, int partCount,
                       const CPenStyle* pen) override
    {
        calls.push_back("DrawPolylines");
        Prim p = Parts("DrawPolylines", points, partCounts, partCount);
        if (pen)
            p.pen = *pen;
        Put(p, false);
    }
    void FillPolygons(const int* points, const int* partCounts, int partCount,
                      const CBrushStyle* brush) override
    {
        calls.push_back("FillPolygons");
        Prim p = Parts("FillPolygons", points, partCounts, partCount);
        if (brush)
            p.brush = *brush;
        Put(p, false);
    }
    void DrawImage(const uint8_t* planes, int x, int y, int w, int h,
                   const CImageStyle* style) override
    {
        calls.push_back("DrawImage");
        if (!planes)
            return;
        Prim p;
        p.op = "DrawImage";
        p.planes = planes;
        p.x = x;
        p.y = y;
        p.w = w;
        p.h = h;
        if (style)
            p.image = *style;
        drawn.push_back(p);
        output.push_back(p);  // images blend into the output buffer only
    }
    void Flush() override
    {
        calls.push_back("Flush");
        ++flushes;
    }
    void GetDpi(int* x, int* y) override
    {
        calls.push_back("GetDpi");
        if (x)
            *x = dpiX;
        if (y)
            *y = dpiY;
    }

    // The primitives of one kind in a picture.
    static std::vector<Prim> Of(const std::vector<Prim>& picture, const std::string& op)
    {
        std::vector<Prim> r;
        for (const Prim& p : picture)
            if (p.op == op)
                r.push_back(p);
        return r;
    }
    static std::vector<std::string> Texts(const std::vector<Prim>& picture)
    {
        std::vector<std::string> r;
        for (const Prim& p : picture)
            if (p.op == "DrawString")
                r.push_back(p.text);
        return r;
    }
    int Count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c == call;
        return n;
    }

private:
    void Put(const Prim& p, bool committedInDirect)
    {
        drawn.push_back(p);
        output.push_back(p);
        if (!overlay && (!direct || committedInDirect))
            base.push_back(p);
    }
    static Prim Parts(const char* op, const int* points, const int* partCounts, int partCount)
    {
        Prim p;
        p.op = op;
        int total = 0;
        for (int i = 0; i < partCount; ++i) {
            p.parts.push_back(partCounts[i]);
            total += partCounts[i];
        }
        p.pts.assign(points, points + 2 * total);
        return p;
    }
    // The text's box as a closed ring of 5 points: placement picks the point of the box that
    // lies on the anchor; the box turns about the anchor by the style's angle.
    void TextBox(int x, int y, const char* text, const CTextStyle* style, std::vector<int>& out)
    {
        const double w = charWidth * static_cast<double>(std::strlen(text));
        const double h = textHeight;
        double left = -w / 2, top = -h / 2;
        switch (style->placement) {
        case 1:
            left = -w;
            top = -h;
            break;
        case 2:
            left = -w / 2;
            top = -h;
            break;
        case 3:
            left = 0;
            top = -h;
            break;
        case 4:
            left = -w;
            top = -h / 2;
            break;
        case 5:
            left = 0;
            top = -h / 2;
            break;
        case 6:
            left = -w;
            top = 0;
            break;
        case 7:
            left = -w / 2;
            top = 0;
            break;
        case 8:
            left = 0;
            top = 0;
            break;
        default:
            break;
        }
        const double a = -style->angle * 3.141592653589793 / 180.0;  // y grows downwards
        const double cs = std::cos(a), sn = std::sin(a);
        const double cx[4] = {left, left, left + w, left + w};
        const double cy[4] = {top + h, top, top, top + h};
        out.clear();
        for (int i = 0; i < 5; ++i) {
            const double px = cx[i % 4], py = cy[i % 4];
            out.push_back(x + static_cast<int>(std::lround(px * cs - py * sn)));
            out.push_back(y + static_cast<int>(std::lround(px * sn + py * cs)));
        }
    }
};

class DrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        map = static_cast<CGisMap*>(CreateGisMap(0));
        ASSERT_NE(map, nullptr);
        // The driver libraries are bound from the library's folder: the program folder.
        g_moduleFolder = BinDir(LUMBRA_BIN_DIR).c_str();
        map->SetPentrel(&engine);
        map->SetWindowSize(400, 300);
        SetView();
    }
    void TearDown() override
    {
        FreeGisMap(map);
        map = nullptr;
    }

    // The view (0, 0) - (400, 300): one map unit a pixel.
    void SetView(double left = 0, double bottom = 0, double right = 400, double top = 300)
    {
        map->fullExtent = CGeoRect();  // no limit from the layers' extents
        map->SetViewExtent(left, bottom, right, top);
        CGeoRect v;
        map->GetViewExtent(&v);
        ASSERT_DOUBLE_EQ(v[0], left);
        ASSERT_DOUBLE_EQ(v[2], right);
    }

    // A new in-memory layer at the bottom of the collection (index = count - 1), with the text
    // fields "name" (which its labels show) and "style".
    CGisLayerImpl* AddLayer(const char* name, bool labelled = false)
    {
        int index = map->layers.AddTempLayer(name, map->layers.GetLayerCount(), nullptr);
        EXPECT_GE(index, 0);
        if (index < 0)
            return nullptr;
        CGisLayerImpl* layer = map->layers.LayerAt(index);
        EXPECT_TRUE(layer->CreateField("name", 4, 64, 0));
        EXPECT_TRUE(layer->CreateField("style", 4, 200, 0));
        if (labelled) {
            layer->SetLabelExpression("name");
            layer->SetAutoLabel(1);
        } else {
            layer->SetLabelExpression("");
        }
        return layer;
    }

    // Adds a feature (freed afterwards) with a name and a style text; its id.
    int Add(CGisLayerImpl* layer, CFeature* f, const char* name = nullptr,
            const char* style = nullptr)
    {
        EXPECT_NE(f, nullptr);
        if (!f)
            return -1;
        FieldList* list = nullptr;
        if (name || style) {
            list = layer->NewFieldList();
            if (name)
                list->SetValue("name", name);
            if (style)
                list->SetValue("style", style);
        }
        EXPECT_TRUE(layer->AddFeature(f, list, nullptr));
        int id = f->id;
        map->geoTools.FreeObject(f);
        return id;
    }

    CFeature* Point(double x, double y) { return map->geoTools.CreatePoint(x, y); }
    CFeature* Line(std::vector<CGeoPoint> pts)
    {
        return map->geoTools.CreatePolyline(pts.data(), static_cast<int>(pts.size()));
    }
    CFeature* Polygon(std::vector<CGeoPoint> pts)
    {
        return map->geoTools.CreatePolygon(pts.data(), static_cast<int>(pts.size()));
    }
    CFeature* Rect(double x1, double y1, double x2, double y2)
    {
        return map->geoTools.CreateRectangle(x1, y1, x2, y2);
    }

    CGisMap* map = nullptr;
    RecordingEngine engine;
};
