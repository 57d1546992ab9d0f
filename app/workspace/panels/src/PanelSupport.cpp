/*
 * Holds helpers shared by the panels: UI text lookup with a default, the text for a failed
 * request, shared image lists that are loaded on first use, and the colouring of buttons and of
 * every control listed in a panel's table.
 */
#include "workspace/panels/PanelSupport.h"

#include "shell/AppData.h"
#include "shell/ImageList.h"
#include "shell/gui/FormTemplate.h"
#include "shell/gui/ThemedControls.h"

// Looks the key up in the current application data and passes def along as the default text.
CStrW UiText(const char16_t* key, const char16_t* def)
{
    return GetUITextStr(TheAppData(), CStrW(key), CStrW(def));
}

// Puts the translated heading on the first line and the client's error text on the next, joined by
// CRLF.
CStrW RequestFailedText(const CStrW& clientError)
{
    CStrW text;
    text.Format(u"%s\r\n%s", UiText(u"ERR_HTTP_REQUEST", u"Päringu tegemine ei õnnestunud!"),
                clientError);
    return text;
}

// Only the three ids here map to a list, and any other id gives null. A list is loaded when it is
// first requested while still empty, and later calls return the same loaded list.
const CImageList* SharedImageList(int id)
{
    CAppData& data = TheAppData();
    CImageList* list = id == IDB_TOOLS       ? &data.toolImages
                       : id == IDB_SELECTION ? &data.selectionImages
                       : id == IDB_SMALL     ? &data.smallImages
                                             : nullptr;
    if (list && list->GetImageCount() == 0)
        LoadProgramImageList(*list, id);
    return list;
}

namespace {

// A null button is ignored. The hot colour equals the top colour, so hovering keeps the same
// gradient top.
void ColorButton(CColorButton* b, COLORREF back, uint32_t top, uint32_t bottom)
{
    if (!b)
        return;
    constexpr COLORREF kWhite = 0xFFFFFF;
    b->SetColors(kWhite, back, kWhite, back);
    b->topColor = top;
    b->bottomColor = bottom;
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

// Finds each row's control by id and styles it by the first type that matches. Controls of other
// types, and missing controls, for which every dynamic_cast gives null, are left as they are.
void ApplyColorsToControls(CFormTemplate* panel, std::span<const ControlRow> rows)
{
    for (const ControlRow& row : rows) {
        QWidget* control = FindControlWidget(panel, row.id);
        if (auto* button = dynamic_cast<CColorButton*>(control))
            panel->ApplyColorsToButton(button);
        else if (auto* edit = dynamic_cast<CColorEdit*>(control))
            panel->ApplyColorsToEdit(edit);
        else if (auto* check = dynamic_cast<CColorCheck*>(control))
            panel->ApplyColorsToCheck(check);
        else if (auto* group = dynamic_cast<CColorGroup*>(control))
            panel->ApplyColorsToGroup(group);
        else if (dynamic_cast<CColorComboBox*>(control) || dynamic_cast<CColorListBox*>(control))
            panel->ApplyColorsToList(control);
    }
}
