// A map control over in-memory layers in a recording owner window, and the mouse and key
// messages that the map window receives, sent the way the system sends them.
#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <string>
#include <vector>

#include "Feature.h"
#include "GeoTools.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "GisSelection.h"
#include "LayerStyle.h"
#include "MapControl.h"
#include "MapFixture.h"
#include "MapMessages.h"
#include "MapModes.h"
#include "platform/qt/Window.h"

// Two squares side by side (and two specks far away), in a 400 x 300 window.
// Square A has a vertex at each corner and in the middle of each side (9 stored points).
inline const char* kSquareA =
    "POLYGON ((540100 6580100,540150 6580100,540200 6580100,540200 6580150,540200 6580200,"
    "540150 6580200,540100 6580200,540100 6580150,540100 6580100))";
inline const char* kSquareB =
    "POLYGON ((540250 6580100,540350 6580100,540350 6580200,540250 6580200,540250 6580100))";

class ToolTest : public ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        if (HasFatalFailure())
            return;
        hwnd = control->GetHwnd();
        CGisLayers* layers = control->GetLayers();
        ASSERT_EQ(layers->AddTempLayer("alad", -1, nullptr), 0);
        layer = layers->GetLayer(0);
        layer->SetSelectable(1);
        CLayerStyle* style = layer->GetStyle();
        style->area.fillColour = RGB(255, 0, 0);
        style->area.hatch = HATCH_SOLID;
        style->area.outline = 0;
        AddWkt(kSquareA);
        AddWkt(kSquareB);
        // Far corners, so that the map's full extent leaves room to zoom out and pan.
        AddWkt("POLYGON ((530000 6570000,530010 6570000,530010 6570010,530000 6570000))");
        AddWkt("POLYGON ((550000 6590000,550010 6590000,550010 6590010,550000 6590000))");
        control->SetBackColor(RGB(0, 0, 255));
        control->ShowScaleBar(0);
        control->SetWindowSize(400, 300);
        control->SetViewExtent(540000, 6580000, 540400, 6580300);
        control->Redraw();
        Settle();
        owner.Take();
    }
    void TearDown() override
    {
        EXPECT_TRUE(MapLockFree());
        ControlFixture::TearDown();
    }

    void AddWkt(const char* wkt)
    {
        CGeoTools* tools = control->GetGeometryTools();
        CFeature* f = tools->FeatureFromWkt(wkt);
        ASSERT_NE(f, nullptr) << wkt;
        ASSERT_TRUE(layer->AddFeature(f, nullptr, nullptr)) << wkt;
        tools->FreeObject(f);
    }

    LRESULT Send(UINT msg, WPARAM wParam, int x, int y)
    {
        return SendMessage(hwnd, msg, wParam, MAKELPARAM(x, y));
    }
    void Down(int x, int y, WPARAM keys = 0) { Send(WM_LBUTTONDOWN, MK_LBUTTON | keys, x, y); }
    void Move(int x, int y, WPARAM keys = MK_LBUTTON) { Send(WM_MOUSEMOVE, keys, x, y); }
    void Up(int x, int y, WPARAM keys = 0) { Send(WM_LBUTTONUP, keys, x, y); }
    void Click(int x, int y, WPARAM keys = 0)
    {
        Down(x, y, keys);
        Up(x, y, keys);
    }
    void Drag(int x0, int y0, int x1, int y1, WPARAM keys = 0)
    {
        Down(x0, y0, keys);
        Move(x1, y1, MK_LBUTTON | keys);
        Up(x1, y1, keys);
    }
    // A key pressed and released on the map window (with the modifiers held around it).
    void Key(UINT vk, bool shift = false, bool ctrl = false)
    {
        if (shift)
            SendMessage(hwnd, WM_KEYDOWN, VK_SHIFT, 1);
        if (ctrl)
            SendMessage(hwnd, WM_KEYDOWN, VK_CONTROL, 1);
        SendMessage(hwnd, WM_KEYDOWN, vk, 1);
        SendMessage(hwnd, WM_KEYUP, vk, 0xC0000001);
        if (ctrl)
            SendMessage(hwnd, WM_KEYUP, VK_CONTROL, 0xC0000001);
        if (shift)
            SendMessage(hwnd, WM_KEYUP, VK_SHIFT, 0xC0000001);
    }
    void Wheel(int delta, int x, int y, WPARAM keys = 0)
    {
        POINT p{x, y};
        ClientToScreen(hwnd, &p);
        SendMessage(
            hwnd, WM_MOUSEWHEEL,
            static_cast<WPARAM>(MAKELONG(static_cast<uint32_t>(keys),
                                         static_cast<uint16_t>(static_cast<int16_t>(delta)))),
            MAKELPARAM(p.x, p.y));
    }

    std::vector<double> MapPoint(int x, int y)
    {
        double p[2];
        control->ScreenToMap(x, y, p);
        return {p[0], p[1]};
    }
    // The owner's notices and mouse messages in order, the posted redraw notices left out.
    std::vector<UINT> Sequence()
    {
        std::vector<UINT> out;
        for (const Msg& m : owner.Take())
            if (m.msg != WM_MAPCTRL_REDRAWN && m.msg != WM_SETCURSOR &&
                m.msg != WM_MAPCTRL_MODECHANGED)
                out.push_back(m.msg);
        return out;
    }
    // Redraw notices posted since the last call.
    size_t Redrawn()
    {
        Settle();
        const size_t n = owner.Count(WM_MAPCTRL_REDRAWN);
        owner.Take();
        return n;
    }
    CGisSelection* Selection() { return control->GetSelection(); }
    int SelectedCount() { return Selection()->GetSelCount(); }
    void SelectFeature(int id) { Selection()->SelectId(layer, id, 0); }

    HWND hwnd = nullptr;
    CGisLayer* layer = nullptr;
};

inline void ExpectExtent(const CGeoRect& a, const CGeoRect& b, const std::string& what,
                         double tol = 1e-6)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], b[i], tol) << what << " side " << i;
}
