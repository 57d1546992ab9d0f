// A drawing engine that overrides nothing draws nothing and answers 0, null or a zeroed
// record: the map control's proxy leaves slots to these defaults.
#include <gtest/gtest.h>

#include <cstring>

#include "RenderEngine.h"

namespace {

// Overrides nothing but the destructor, so every call through it reaches RenderEngine's own
// default bodies.
struct EmptyEngine : RenderEngine {
    ~EmptyEngine() = default;
};

// True when each of the n bytes at p is zero, padding included; n of 0 gives true.
bool AllZero(const void* p, size_t n)
{
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != 0)
            return false;
    return true;
}

}  // namespace

TEST(RenderEngineDefaults, QueriesAnswerZeroOrNull)
{
    EmptyEngine engine;
    // Calls go through the base pointer, so virtual dispatch picks the interface defaults.
    RenderEngine* e = &engine;
    EXPECT_EQ(e->CreateCanvas(100, 50), 0);
    EXPECT_EQ(e->GetPixels(), nullptr);
    EXPECT_EQ(e->GetWidth(), 0);
    EXPECT_EQ(e->GetHeight(), 0);
    EXPECT_EQ(e->GetFontCount(), 0);
    // The indices lie below, at and past any font count, so the zeroed answer must not depend on
    // the index.
    for (int index : {-1, 0, 5}) {
        CFontInfo info = e->GetFontInfo(index);
        EXPECT_TRUE(AllZero(&info, sizeof info)) << index;
    }
}

TEST(RenderEngineDefaults, DrawingCallsLeaveTheirOutputsAlone)
{
    EmptyEngine engine;
    RenderEngine* e = &engine;
    CTextStyle text;
    CSymbolStyle symbol;
    CPenStyle pen;
    CBrushStyle brush;
    CImageStyle image;
    int box[10];
    int corners[8];
    // The 0x5A fill marks the outputs: any write by a default body would leave some int other than
    // 0x5A5A5A5A for the checks at the end.
    std::memset(box, 0x5A, sizeof box);
    std::memset(corners, 0x5A, sizeof corners);
    const int points[] = {0, 0, 10, 0, 10, 10, 0, 0};
    const int parts[] = {4};
    const uint8_t planes[4] = {1, 2, 3, 4};

    e->BeginOverlay();
    e->BeginDirect();
    e->DrawString(1, 2, "abc", &text, box);
    e->MeasureString(1, 2, "abc", &text, box);
    e->DrawSymbol(3, 4, &symbol, corners, true);
    e->FillRect(0, 0, 5, 5, &brush);
    e->DrawLine(0, 0, 5, 5, &pen);
    e->DrawPolylines(points, parts, 1, &pen);
    e->DrawPolyline(points, 4, &pen);
    e->FillPolygons(points, parts, 1, &brush);
    e->FillPolygon(points, 4, &brush);
    e->DrawImage(planes, 0, 0, 1, 1, &image);
    e->SetImgPixel(0, 0, 0x00FFFFFFu);
    e->EndDirect();
    e->EndOverlay();
    e->Flush();
    e->FreeCanvas();
    e->SetFontDir("fonts");
    e->SetDpi(96, 96);
    e->SetDebug(1);
    e->InitSymbols();

    // Preset to 96 so that a default GetDpi writing through the pointers would be caught; the null
    // call checks that null outputs are accepted.
    int dpiX = 96;
    int dpiY = 96;
    e->GetDpi(&dpiX, &dpiY);
    e->GetDpi(nullptr, nullptr);
    EXPECT_EQ(dpiX, 96);
    EXPECT_EQ(dpiY, 96);
    for (int v : box)
        EXPECT_EQ(v, 0x5A5A5A5A);
    for (int v : corners)
        EXPECT_EQ(v, 0x5A5A5A5A);
}
