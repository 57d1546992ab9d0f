// Small pieces the workspace's panels share: texts by key and the shared image lists.
#pragma once

#include <span>

#include "platform/qt/ControlTable.h"
#include "shell/StrW.h"

class CFormTemplate;
class CImageList;

// The UI text of the key, or the default.
CStrW UiText(const char16_t* key, const char16_t* def);
// What the operator is told of a failed request to the service: ERR_HTTP_REQUEST and, on the
// next line, the HTTP client's error text.
CStrW RequestFailedText(const CStrW& clientError);
// One of the application data's shared image lists (IDB_TOOLS, IDB_SELECTION, IDB_SMALL),
// built from its strip when it is still empty; null for another id.
const CImageList* SharedImageList(int id);

class CColorButton;
// The panels' green action button (white text on green) and red closing button (white on
// red), each only when it exists.
void ColorGreenButton(CColorButton* button);
void ColorRedButton(CColorButton* button);

// Colours every themed control of the rows (buttons, edits, check boxes, groups, lists) with
// the panel's colours.
void ApplyColorsToControls(CFormTemplate* panel, std::span<const ControlRow> rows);
