// Notifications sent to the map control's owner window. The map control sends 3024-3029;
// the map itself sends WM_MAPCTRL_MODECHANGED from SetMode. Below them, the commands the owner
// sends or posts to the map window (3040-3042).
#pragma once

#include "platform/wintypes.h"

// wParam: the map window's handle; lParam 0. Sent while the map window is being created.
constexpr UINT WM_MAPCTRL_CREATED = 3024;
// wParam 0, lParam 0. A selecting tool has finished and the selection is updated.
constexpr UINT WM_MAPCTRL_SELCHANGED = 3025;
// wParam: the MapMode; lParam 0 or the sketch CFeature*. Before a pan or zoom (lParam 0) a
// nonzero reply cancels it; after a pick or point tool lParam is the sketch; after the editing
// tools 1018-1021 lParam is 0.
constexpr UINT WM_MAPCTRL_TOOLDONE = 3026;
// wParam 0, lParam 0. The view changed (sent only while the notify flag is set).
constexpr UINT WM_MAPCTRL_VIEWCHANGED = 3027;
// wParam: MapMode in the low 16 bits with the DIGITIZE_ flags above; lParam: the sketch
// CFeature*, which stays the map's.
constexpr UINT WM_MAPCTRL_DIGITIZE = 3028;
// wParam 0, lParam 0. Posted after every full redraw.
constexpr UINT WM_MAPCTRL_REDRAWN = 3029;
// wParam: new mode << 16 | (old mode & 0xFFFF); lParam 0; the reply is ignored.
// Sent before the change is checked, so also when it is refused.
constexpr UINT WM_MAPCTRL_MODECHANGED = 3030;

// Flags in the wParam of WM_MAPCTRL_DIGITIZE.
constexpr WPARAM DIGITIZE_SKETCH_EXISTED = 0x10000;  // the sketch existed before this vertex;
                                                     // in rubber-band feedback: "do you draw it?"
constexpr WPARAM DIGITIZE_FINISHED = 0x20000;        // the sketch is finished
constexpr WPARAM DIGITIZE_MODE_MASK = 0xFFFF;

// wParam of WM_MAPCTRL_MODECHANGED.
constexpr WPARAM MakeModeChangedParam(int newMode, int oldMode)
{
    return (static_cast<WPARAM>(static_cast<uint32_t>(newMode) & 0xFFFF) << 16) |
           (static_cast<WPARAM>(static_cast<uint32_t>(oldMode) & 0xFFFF));
}

// Commands to the map window (MapControl::GetHwnd). Each runs the handling of the key or click
// that does the same, so the map acts exactly as when the operator presses it; they carry no
// real key or button state and pass no key on to the owner. The reply is 0.
// wParam 0, lParam 0. Takes the sketch's last vertex away, as the Backspace key does.
constexpr UINT WM_MAPCTRL_SKETCH_BACK = 3040;
// wParam 0, lParam 0. Finishes the sketch, as the Enter key does.
constexpr UINT WM_MAPCTRL_SKETCH_FINISH = 3041;
// wParam: MK_ key flags of the click (MK_SHIFT, MK_CONTROL); lParam: the pixel (MAKELPARAM).
// A left click there in the current tool: the button's press and release, passed on to the
// owner as those of a click are.
constexpr UINT WM_MAPCTRL_CLICK = 3042;
