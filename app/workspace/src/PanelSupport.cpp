/*
 * Small helpers shared by the panels: a lookup of user-interface text by key with a default, the
 * application's tool, selection and small image lists loaded on first request, and two fixed
 * colourings for a CColorButton. Every one of them works on the single application data object
 * returned by TheAppData.
 */
#include "workspace/PanelSupport.h"

#include "shell/AppData.h"
#include "shell/ImageList.h"
#include "shell/gui/ThemedControls.h"

CStrW UiText(const char16_t* key, const char16_t* def)
{
    return GetUITextStr(TheAppData(), CStrW(key), CStrW(def));
}

const CImageList* SharedImageList(int id)
{
    CAppData& data = TheAppData();
    CImageList* list = id == IDB_TOOLS ? &data.toolImages
                     : id == IDB_SELECTION ? &data.selectionImages
                     : id == IDB_SMALL ? &data.smallImages : nullptr;
    // An empty list is loaded on its first request and reused after that; an unknown id gives
    // nullptr and loads nothing.
    if (list && list->GetImageCount() == 0)
        LoadProgramImageList(*list, id);
    return list;
}

namespace {

void ColorButton(CColorButton* b, COLORREF back, uint32_t top, uint32_t bottom)
{
    // A null button is ignored, so callers can pass the result of a control lookup unchecked.
    if (!b)
        return;
    constexpr COLORREF kWhite = 0xFFFFFF;
    b->SetColors(kWhite, back, kWhite, back);
    b->topColor = top;
    b->bottomColor = bottom;
    // The hot colour repeats the top colour; update() is called last so the button takes all the
    // new values at once.
    b->hotColor = top;
    b->update();
}

}  // namespace

void ColorGreenButton(CColorButton* button)
{
    ColorButton(button, RGB(92, 173, 50), 0xFF5CAD32, 0xFF287B00);
}

void ColorRedButton(CColorButton* button)
{
    ColorButton(button, RGB(173, 50, 50), 0xFFAD3232, 0xFF7C0000);
}
