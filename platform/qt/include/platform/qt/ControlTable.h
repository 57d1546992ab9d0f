// Dialogs and panels built from a control table: one row per control (id, kind, rectangle in
// dialog units, text, text key, style bits), as a dialog resource lists them.
//
// How to use it:
//
//     static const ControlRow kRows[] = {
//         {1095, ControlKind::Label, 6, 6, 180, 8, "Väärtus", "LB_VALUE"},
//         {1096, ControlKind::Edit, 12, 18, 180, 12, nullptr, nullptr, ES_AUTOHSCROLL},
//         {IDOK, ControlKind::DefaultButton, 6, 54, 66, 18, "OK", "BT_OK"},
//     };
//     const DialogTemplate dlg{120, "Kirje", "Tahoma", 12, 198, 75};
//     BuildDialog(widget, dlg, kRows);              // font, client size, title, controls
//     QLineEdit* value = FindControl<QLineEdit>(widget, 1096);
//
// Every control's object name is its id ("1096"), so code and tests find it with FindControl
// (or QObject::findChild). The dialog's font face is mapped (Tahoma, MS Sans Serif, MS Shell
// Dlg and Verdana → DejaVu Sans) and its points are taken at 96 dpi; dialog units are mapped
// with that font's average character width and height as the system maps them. A factory
// may make any row's widget itself (themed controls, controls of the program's own classes);
// it answers null to leave the row to the standard widgets below.
//
// Standard widgets per kind: Label QLabel, Edit QLineEdit (QPlainTextEdit with ES_MULTILINE),
// Button/DefaultButton QPushButton, CheckBox QCheckBox, RadioButton QRadioButton (exclusive
// within a run of radio rows; WS_GROUP starts a new run), GroupBox QGroupBox (a sibling drawn
// below the later rows, as a dialog's group box is), DropDownList/DropDown QComboBox (the
// table's height is the open list's height; the closed box is as high as its font needs),
// ListBox QListWidget, Slider QSlider (TBS_VERT: vertical), Frame and Custom a plain QFrame.
//
// Each control also carries the properties "controlStyle" (the row's style bits, uint) and,
// when the row has one, "textKey" (the UI text key, a QString), so a window can re-text its
// controls after a language change and test style bits such as ES_READONLY.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <span>

#include "platform/export.h"
#include "platform/wintypes.h"

// Style bits that control tables use (the values dialog resources use).
constexpr uint32_t WS_GROUP = 0x00020000;
constexpr uint32_t WS_TABSTOP = 0x00010000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_VSCROLL = 0x00200000;
constexpr uint32_t WS_HSCROLL = 0x00100000;
// Not a system bit: the control starts hidden (a control row is visible unless it has it).
constexpr uint32_t CTL_HIDDEN = 0x20000000;

constexpr uint32_t ES_LEFT = 0x0000;
constexpr uint32_t ES_CENTER = 0x0001;
constexpr uint32_t ES_RIGHT = 0x0002;
constexpr uint32_t ES_MULTILINE = 0x0004;
constexpr uint32_t ES_PASSWORD = 0x0020;
constexpr uint32_t ES_AUTOVSCROLL = 0x0040;
constexpr uint32_t ES_AUTOHSCROLL = 0x0080;
constexpr uint32_t ES_READONLY = 0x0800;
constexpr uint32_t ES_NUMBER = 0x2000;

constexpr uint32_t SS_LEFT = 0x0000;
constexpr uint32_t SS_CENTER = 0x0001;
constexpr uint32_t SS_RIGHT = 0x0002;
constexpr uint32_t SS_CENTERIMAGE = 0x0200;

constexpr uint32_t BS_LEFTTEXT = 0x0020;
constexpr uint32_t BS_CENTER = 0x0300;
constexpr uint32_t BS_RIGHT = 0x0200;
constexpr uint32_t BS_MULTILINE = 0x2000;
constexpr uint32_t BS_FLAT = 0x8000;

constexpr uint32_t CBS_SORT = 0x0100;
constexpr uint32_t LBS_SORT = 0x0002;
constexpr uint32_t LBS_OWNERDRAWFIXED = 0x0010;
constexpr uint32_t LBS_OWNERDRAWVARIABLE = 0x0020;
constexpr uint32_t LBS_USETABSTOPS = 0x0080;
constexpr uint32_t TBS_VERT = 0x0002;

enum class ControlKind {
    Label,  // static text
    Edit,
    Button,
    DefaultButton,  // the push button that Enter presses
    CheckBox,
    RadioButton,
    GroupBox,
    DropDownList,  // combo box whose field cannot be typed into
    DropDown,      // combo box with an edit field
    ListBox,
    Slider,  // track bar
    Frame,   // static frame or picture, often a placeholder for a view
    Custom,  // made by the factory (a plain frame without one)
};

// One control of a dialog. text and textKey are UTF-8 (either may be null); the rectangle is in
// dialog units of the dialog's font.
struct ControlRow {
    int id = 0;
    ControlKind kind = ControlKind::Label;
    int x = 0, y = 0, width = 0, height = 0;
    const char* text = nullptr;
    const char* textKey = nullptr;
    uint32_t style = 0;
};

// The dialog itself: its resource id, caption (UTF-8, may be null), font and client size in
// dialog units.
struct DialogTemplate {
    int id = 0;
    const char* caption = nullptr;
    const char* fontFace = "MS Sans Serif";
    int fontPoints = 8;
    int width = 0, height = 0;
};

// Makes the widget of a row (with parent as its parent), or answers null for the standard one.
// The builder then places it, names it and applies the row's text, style and state.
using ControlFactory = std::function<QWidget*(const ControlRow& row, QWidget* parent)>;

// The property that holds what a control shows: its text, a group's title, or none.
TV_EXPORT const char* TextProperty(const QWidget* w);

// The font family that stands for a dialog font face here.
TV_EXPORT QString DialogFontFamily(const QString& face);
// The dialog font: the mapped family at the points, sized in pixels at 96 dpi.
TV_EXPORT QFont DialogFont(const char* face, int points);

// The mapping of dialog units to pixels for one font.
struct TV_EXPORT DialogUnits {
    int baseX = 0;  // average character width in pixels
    int baseY = 0;  // character height in pixels

    explicit DialogUnits(const QFont& font);
    int ToPixelsX(int units) const;
    int ToPixelsY(int units) const;
    QRect ToPixels(int x, int y, int width, int height) const;
};

// Builds the rows' controls as children of parent (in table order, which is also the tab
// order) with the parent's current font; answers how many were made.
TV_EXPORT int BuildControls(QWidget* parent, std::span<const ControlRow> rows,
                            const ControlFactory& factory = {});
// Sets the dialog's font, object name (its id), title and client size, then builds the rows.
TV_EXPORT int BuildDialog(QWidget* dialog, const DialogTemplate& dlg,
                          std::span<const ControlRow> rows, const ControlFactory& factory = {});
// Places one control at a rectangle in the parent's dialog units (a combo box keeps its closed
// height and takes the rectangle's height as its list's).
TV_EXPORT void PlaceControl(QWidget* control, const DialogUnits& units, const ControlRow& row);

// The direct or indirect child control with the id, or null.
TV_EXPORT QWidget* FindControlWidget(const QWidget* parent, int id);
template <class W> W* FindControl(const QWidget* parent, int id)
{
    return dynamic_cast<W*>(FindControlWidget(parent, id));
}
// The id of a control built from a table (its object name read as a number), 0 for none.
TV_EXPORT int ControlId(const QWidget* control);
// The row's style bits of a control built from a table, 0 for other widgets.
TV_EXPORT uint32_t ControlStyle(const QWidget* control);
