// The panel base of every window of the main program (CFormTemplate): built from a control
// table with themed controls, coloured by a scheme, with a button list stacked in one column,
// a grid made to the panel's colours and hooks for the grid's cell messages. CActionBar is the
// base of the flat dark tool strips.
//
// A panel derives from CFormTemplate, gives its dialog template and control rows to Create
// (or DoModal for a modal run), and does its own set-up in OnInitDialog after calling the
// base's. Controls are found by id with GetDlgItem<W>(id). The panel's window handle
// (GetSafeHwnd) receives posted and sent messages in WindowProc, which panels may override
// (passing what they do not handle on to the base).
//
// A panel is a QDialog: on its own it is a window. An owned pop-up panel is made a tool
// window of its owner (setWindowFlags(Qt::Tool) with the owner as parent); a panel shown
// inside another widget (a dock) gets that widget as parent and setWindowFlags(Qt::Widget).
#pragma once

#include <QDialog>
#include <QFont>
#include <QRect>

#include <span>
#include <vector>

#include "platform/qt/ControlTable.h"
#include "platform/wintypes.h"
#include "shell/StrW.h"

class CColorButton;
class CColorCheck;
class CColorComboBox;
class CColorEdit;
class CColorGroup;
class CGridCtrl;
class CImageList;
class QComboBox;
class QListWidget;

// Messages the grid posts to its owner: wParam = row | column << 16, lParam = the grid window.
constexpr UINT WM_GRID_BEGINEDIT = 0x1082;
constexpr UINT WM_GRID_CLICK = 0x1084;
constexpr UINT WM_GRID_NOTIFY = 0x1085;
constexpr UINT WM_GRID_ENDEDIT = 0x1086;
constexpr UINT WM_GRID_SELCHANGING = 0x1087;
constexpr UINT WM_GRID_SELCHANGED = 0x1088;
constexpr UINT WM_GRID_DBLCLICK = 0x1089;

// Show commands of ShowPanel.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;

// Colour schemes by id.
constexpr int COLOR_SCHEME_BLUE = 209;
constexpr int COLOR_SCHEME_GREEN = 210;
constexpr int COLOR_SCHEME_BROWN = 215;
constexpr int COLOR_SCHEME_DARK = 216;
constexpr int COLOR_SCHEME_LIGHT = 217;  // the one the program uses

// One entry of a button stack as the arrangement sees it.
struct StackItem {
    bool gap = false;    // a null entry: 10 pixels more space
    bool exists = true;  // the entry has a window
    bool visible = true;
};

// Where one entry goes: index into the list and its rectangle (height 0 for hidden entries).
struct StackPlacement {
    int index;
    QRect rect;
};

// The button list of a panel: windows stacked in one column when the panel is resized.
class CStackLayout {
public:
    CStackLayout();
    ~CStackLayout() = default;
    CStackLayout(const CStackLayout&) = delete;
    CStackLayout& operator=(const CStackLayout&) = delete;

    // Appends a window (null: a gap); answers its index.
    int Add(QWidget* window);
    void Clear();
    int GetCount() const { return count; }
    QWidget* GetAt(int index) const;

    // Places the windows in a client of cx x cy (nothing when disabled, empty or zero-sized).
    void Arrange(int cx, int cy);
    // The arrangement itself, over any entries.
    std::vector<StackPlacement> Placements(std::span<const StackItem> items, int cx, int cy) const;

    int count = 0;
    std::vector<QWidget*> items;
    int capacity = 0;
    BYTE fitWidth = 1;
    int bottomIndex = -1;
    int margin = 1;
    int spacing = 4;
    int gapCount = 0;
    BYTE enabled = 1;
};

class CFormTemplate : public QDialog {
public:
    CFormTemplate(int dialogId, QWidget* parent);
    ~CFormTemplate() override;

    // Builds the dialog from its template and rows with themed controls (CreateControl), then
    // runs OnInitDialog. The buttons IDOK and IDCANCEL end the dialog through accept and
    // reject (as Enter and Esc do), with the results IDOK and IDCANCEL; panels that hide
    // instead override them. False when it has been built already.
    bool Create(const DialogTemplate& dlg, std::span<const ControlRow> rows);
    // Builds the dialog when needed and runs it modally (through the modal-run hook).
    int DoModal(const DialogTemplate& dlg, std::span<const ControlRow> rows);
    // The panel's window handle (made with the panel).
    HWND GetSafeHwnd() const { return hwnd; }
    template <class W> W* GetDlgItem(int id) const { return FindControl<W>(this, id); }

    // Fonts, initial size and tool tips; answers 1.
    virtual BOOL OnInitDialog();
    void CreateToolTips();
    // Sets a control's tool tip (a "\n" in the text is a line break).
    void SetToolTip(QWidget* control, const CStrW& text);

    bool CreateGrid();
    void AddGridColumn(const CStrW& header, int width, CGridCtrl* grid = nullptr);
    CGridCtrl* GetGrid() const { return grid; }

    // The grid hooks: the grid window, row and column (-1, -1 for none).
    virtual void OnCellSelChanging(CGridCtrl* grid, int row, int column);
    virtual void OnCellDblClick(CGridCtrl* grid, int row, int column);
    virtual void OnCellSelChanged(CGridCtrl* grid, int row, int column);
    virtual void OnCellBeginEdit(CGridCtrl* grid, int row, int column);
    virtual void OnCellEndEdit(CGridCtrl* grid, int row, int column);
    virtual void OnCellNotify(CGridCtrl* grid, int row, int column);
    virtual void OnCellClick(CGridCtrl* grid, int row, int column);
    virtual void ApplyColors();
    virtual void SetColorScheme(int id);
    // Sets the window's texts in the current language (after a language change too).
    virtual void SetTexts() { }
    // SW_SHOW or another command (hide); answers whether the panel was visible, 0 without a
    // window.
    virtual int ShowPanel(int cmd);

    void ApplyColorsToButton(CColorButton* button);
    void ApplyColorsToList(QWidget* listOrCombo);
    void ApplyColorsToEdit(CColorEdit* edit);
    void ApplyColorsToGroup(CColorGroup* group);
    void ApplyColorsToCheck(CColorCheck* check);

    // The panel's messages (posted and sent): the grid messages reach their hooks; others get 0.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

    int initialWidth = 0, initialHeight = 0;
    COLORREF backColor = 0x5A5A5A;
    COLORREF textColor = 0xFFFFFF;
    COLORREF editBackColor = 0xFFFFFF;
    COLORREF editTextColor = 0;
    COLORREF buttonBottomColor = 0;
    COLORREF lineColor = 0xC0C0C0;
    COLORREF disabledTextColor = 0x878787;
    COLORREF disabledBackColor = 0x5A5A5A;
    COLORREF accentColor = 0xF9C07F;
    QFont baseFont, tipFont;  // the panel's font is the widget's own font()
    int visible = 0;
    CImageList* imageList = nullptr;
    BYTE ownsImageList = 0;
    CStackLayout buttons;
    bool toolTips = false;
    CGridCtrl* grid = nullptr;
    // Panels whose size changes restack their button list set this (OnSize then arranges it).
    bool arrangeOnSize = false;

    // End the dialog with IDOK and IDCANCEL.
    void accept() override;
    void reject() override;

protected:
    // Makes the widget of one row: themed controls for buttons, edits, check boxes, groups,
    // combo and list boxes; the standard widget (null) for the rest.
    virtual QWidget* CreateControl(const ControlRow& row);
    // Colours of the standard controls (labels, lists, the panel itself).
    void ColorStandardControls();
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Arranges the button list in the new client size; called on every size change of a panel
    // with arrangeOnSize set.
    virtual void OnSize(int cx, int cy);

private:
    static LRESULT FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    bool DispatchGridMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    int dialogId;
    HWND hwnd = nullptr;
    bool built = false;
};

// Base of the flat dark tool strips: one fixed dark scheme, flat buttons, optional separators.
class CActionBar : public CFormTemplate {
public:
    CActionBar(int dialogId, QWidget* parent);
    void SetColorScheme(int id) override;
    void ApplyColors() override { }

    BYTE separators = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The widths of a grid column of a 96-dpi screen at another horizontal resolution.
int ScaleGridColumnWidth(int width, int dpi);
