/*
 * Builds Qt dialogs from a dialog template and a table of control rows, colours them by a numbered
 * scheme, and can host a grid whose cell events arrive as posted window messages. CFormTemplate
 * attaches a window handle on construction so that FormProc can route messages back to the object.
 * Create builds the controls once through CreateControl, wires OK and cancel to accept and reject,
 * then calls OnInitDialog. SetColorScheme fills the colour fields that ApplyColors and the
 * ApplyColorsTo helpers push into buttons, the grid and plain Qt children. CActionBar is a flat,
 * fixed-colour variant whose buttons have no margins.
 */
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QToolTip>

#include "platform/qt/Dialogs.h"
#include "platform/qt/Window.h"
#include "shell/ImageList.h"
#include "shell/gui/FormTemplate.h"
#include "shell/gui/GridCtrl.h"
#include "shell/gui/ThemedControls.h"

namespace {

// One row of the scheme table: the id that SetColorScheme matches and the colours it copies into
// the form's fields.
struct ColorScheme {
    int id;
    COLORREF back, line, buttonBottom, disabledText, disabledBack, accent;
};

const ColorScheme kSchemes[] = {
    {209, 0xD1EEF0, 0xBFE7EA, 0x71C8D0, 0xB4B9B4, 0xD1EEF0, 0x46AAF0},
    {210, 0xF0F5F0, 0xE1EBE1, 0xAEBEAC, 0xB4B9B4, 0xF0F5F0, 0x6EBE0A},
    {215, 0xE3DBD5, 0xDFD6CE, 0xAF9682, 0xC0C0C0, 0xE3DBD5, 0xFAAA5A},
    {216, 0x505050, 0x8C8C8C, 0x282828, 0x878787, 0x505050, 0xFAA032},
    {217, 0xF4F4F4, 0xFFFFFF, 0xB4B4B4, 0xC0C0C0, 0xF4F4F4, 0xF9C07F},
};

}  // namespace

// Thresholds are checked from highest down, so each DPI takes the first factor it reaches. For
// example, width 100 at 144 DPI gives int(148.15 + 1) = 149. The 120 DPI case needs an exact
// match, and any other value below 144, such as 96 or 130, keeps the width.
int ScaleGridColumnWidth(int width, int dpi)
{
    if (dpi >= 240)
        return static_cast<int>(width * 2.2 + 1);
    if (dpi >= 192)
        return static_cast<int>(width * 1.61 + 1);
    if (dpi >= 144)
        return static_cast<int>(width * 1.4815 + 1);
    if (dpi == 120)
        return static_cast<int>(width * 1.3185 + 1);
    return width;
}

// The handle's user data is read back as the form. While it is null, which the destructor
// arranges, every message gets 0.
LRESULT CFormTemplate::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* form = static_cast<CFormTemplate*>(GetWindowUserData(hwnd));
    return form ? form->WindowProc(msg, wParam, lParam) : 0;
}

CFormTemplate::CFormTemplate(int id, QWidget* parent) : QDialog(parent), dialogId(id)
{
    hwnd = AttachWindow(this, &FormProc, this);
}

// Clears the user data first so that FormProc stops reaching this object. The grid is always
// deleted; the image list only when ownsImageList is set.
CFormTemplate::~CFormTemplate()
{
    if (hwnd)
        SetWindowUserData(hwnd, nullptr);
    delete grid;
    grid = nullptr;
    if (ownsImageList)
        delete imageList;
}

// Factory that BuildDialog calls for each row. It returns a themed widget for the kinds listed and
// nullptr for multi-line edits and every other kind, such as labels.
QWidget* CFormTemplate::CreateControl(const ControlRow& row)
{
    switch (row.kind) {
    case ControlKind::Button:
    case ControlKind::DefaultButton: {
        auto* b = new CColorButton(this);
        b->setDefault(row.kind == ControlKind::DefaultButton);
        // With auto-default off, the default flag stays on the DefaultButton row instead of
        // following keyboard focus.
        b->setAutoDefault(false);
        return b;
    }
    case ControlKind::Edit:
        if (row.style & ES_MULTILINE)
            return nullptr;
        return new CColorEdit(this);
    case ControlKind::CheckBox:
        return new CColorCheck(this);
    case ControlKind::GroupBox:
        return new CColorGroup(this);
    case ControlKind::DropDownList:
        return new CStrComboBox(this);
    case ControlKind::ListBox:
        return new CColorListBox(this);
    default:
        return nullptr;
    }
}

// A second call returns false and changes nothing. The order matters: controls must exist before
// the read-only flags and button connections are set, and OnInitDialog runs last so overrides find
// every control.
bool CFormTemplate::Create(const DialogTemplate& dlg, std::span<const ControlRow> rows)
{
    if (built)
        return false;
    built = true;
    BuildDialog(this, dlg, rows,
                [this](const ControlRow& row, QWidget*) { return CreateControl(row); });
    // The dialog's own id is the id it was made with, whatever the template says.
    setObjectName(QString::number(dialogId));
    // Only QLineEdit controls honour ES_READONLY here; other kinds with that bit are left as made.
    for (const ControlRow& row : rows)
        if (auto* edit = GetDlgItem<QLineEdit>(row.id); edit && (row.style & ES_READONLY))
            edit->setReadOnly(true);
    if (auto* ok = GetDlgItem<QAbstractButton>(IDOK))
        connect(ok, &QAbstractButton::clicked, this, [this] { accept(); });
    if (auto* cancel = GetDlgItem<QAbstractButton>(IDCANCEL))
        connect(cancel, &QAbstractButton::clicked, this, [this] { reject(); });
    OnInitDialog();
    return true;
}

// Builds only on the first call, so a dialog shown twice keeps its controls and what was left in
// them, and the template and rows are ignored afterward. accept and reject end the modal run
// through done with IDOK or IDCANCEL.
int CFormTemplate::DoModal(const DialogTemplate& dlg, std::span<const ControlRow> rows)
{
    if (!built)
        Create(dlg, rows);
    return RunModal(this);
}

void CFormTemplate::accept()
{
    done(IDOK);
}

void CFormTemplate::reject()
{
    done(IDCANCEL);
}

// Records the font and size as built. An override that calls this first, as CDialogInputText does,
// gets initialWidth and initialHeight from before its own changes.
BOOL CFormTemplate::OnInitDialog()
{
    baseFont = font();
    tipFont = font();
    // The tip font's height is one unit larger: with the negative (character) heights of
    // dialog fonts that is one pixel smaller.
    if (tipFont.pixelSize() > 1)
        tipFont.setPixelSize(tipFont.pixelSize() - 1);
    initialWidth = width();
    initialHeight = height();
    return 1;
}

// QToolTip::setFont is application-wide, so this sets the font for every tooltip, not only this
// form's; the toolTips flag makes it happen once.
void CFormTemplate::CreateToolTips()
{
    if (toolTips)
        return;
    toolTips = true;
    QToolTip::setFont(tipFont);
}

void CFormTemplate::SetToolTip(QWidget* control, const CStrW& text)
{
    if (!control)
        return;
    CreateToolTips();
    // Rich text wraps at the tip width of 300 pixels; line breaks stay.
    QString t = QStr(text).toHtmlEscaped().replace(QLatin1String("\\n"), QLatin1String("<br>"));
    t.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    // Empty text clears the tooltip instead of setting an empty div.
    control->setToolTip(
        t.isEmpty() ? QString() : QStringLiteral("<div style=\"max-width:300px\">%1</div>").arg(t));
}

// Replaces any previous grid with a fresh one: one empty row, no columns, list mode, not editable,
// in the form's current colours. The owner handle makes the grid post its cell messages to this
// form, where WindowProc hands them to DispatchGridMessage. Call it after the scheme and image
// list are set, since both are copied now. ApplyColors later refreshes only the background and
// fixed-text colours.
bool CFormTemplate::CreateGrid()
{
    delete grid;
    grid = new CGridCtrl(this);
    grid->setGeometry(0, 0, 100, 100);
    grid->SetOwner(hwnd);
    grid->SetRowCount(1);
    grid->SetColumnCount(0);
    grid->SetFixedRowCount(0);
    grid->SetColumnResize(true);
    grid->SetListMode(true);
    grid->SetEditable(false);
    grid->ClearSelection();
    grid->SetBkColor(backColor);
    grid->SetFixedBkColor(backColor);
    grid->SetFixedTextColor(textColor);
    grid->SetSelectedBkColor(0xFAF1DE);
    grid->SetSelectedTextColor(0);
    grid->SetGridLineColor(0xA5A5A5);
    grid->SetImageList(imageList);
    grid->SetGridFont(baseFont);
    grid->SetGridFont(font());
    grid->show();
    return true;
}

// Uses target, or the form's grid when target is null. Row 0, which holds the headers, becomes the
// one fixed row. A negative width keeps the grid's default; otherwise the width is scaled by
// ScaleGridColumnWidth, assuming 96 DPI when the form has no screen.
void CFormTemplate::AddGridColumn(const CStrW& header, int width, CGridCtrl* target)
{
    CGridCtrl* g = target ? target : grid;
    if (!g)
        return;
    const int column = g->InsertColumn(header);
    g->SetFixedRowCount(1);
    g->AutoSizeRow(0);
    if (width >= 0) {
        const int dpi = screen() ? static_cast<int>(screen()->logicalDotsPerInchX()) : 96;
        g->SetColumnWidth(column, ScaleGridColumnWidth(width, dpi));
    }
}

// These are called from DispatchGridMessage with the sending grid and cell; these bodies do
// nothing.
void CFormTemplate::OnCellSelChanging(CGridCtrl*, int, int) { }
void CFormTemplate::OnCellDblClick(CGridCtrl*, int, int) { }
void CFormTemplate::OnCellSelChanged(CGridCtrl*, int, int) { }
void CFormTemplate::OnCellBeginEdit(CGridCtrl*, int, int) { }
void CFormTemplate::OnCellEndEdit(CGridCtrl*, int, int) { }
void CFormTemplate::OnCellNotify(CGridCtrl*, int, int) { }
void CFormTemplate::OnCellClick(CGridCtrl*, int, int) { }

// Copies the matching scheme's colours. An unknown id leaves every colour as it was but still
// reapplies them. Text is white only for COLOR_SCHEME_DARK, and edits are always black on white.
void CFormTemplate::SetColorScheme(int id)
{
    for (const ColorScheme& s : kSchemes) {
        if (s.id != id)
            continue;
        backColor = s.back;
        lineColor = s.line;
        buttonBottomColor = s.buttonBottom;
        disabledTextColor = s.disabledText;
        disabledBackColor = s.disabledBack;
        accentColor = s.accent;
        textColor = id == COLOR_SCHEME_DARK ? 0xFFFFFF : 0;
        editTextColor = 0;
        editBackColor = 0xFFFFFF;
    }
    ApplyColors();
}

void CFormTemplate::ApplyColors()
{
    // Only controls in the buttons collection are recoloured here; other themed controls take
    // colours through their ApplyColorsTo calls.
    for (int i = buttons.GetCount() - 1; i >= 0; --i)
        if (auto* b = dynamic_cast<CColorButton*>(buttons.GetAt(i)))
            ApplyColorsToButton(b);
    if (grid) {
        grid->SetBkColor(backColor);
        grid->SetFixedBkColor(backColor);
        grid->SetFixedTextColor(textColor);
        grid->viewport()->update();
    }
    ColorStandardControls();
    update();
}

// Returns 1 if the form was visible before the call, and 0 otherwise or when there is no handle.
// SW_SHOW also focuses the grid and reapplies colours. SW_SHOWNOACTIVATE shows without taking
// activation, and any command other than SW_HIDE shows the form.
int CFormTemplate::ShowPanel(int cmd)
{
    if (!hwnd)
        return 0;
    const int was = isVisible() ? 1 : 0;
    if (cmd == SW_SHOW) {
        visible = 1;
        if (grid)
            grid->setFocus();
        ApplyColors();
    } else {
        visible = 0;
    }
    setAttribute(Qt::WA_ShowWithoutActivating, cmd == SW_SHOWNOACTIVATE);
    setVisible(cmd != SW_HIDE);
    return was;
}

void CFormTemplate::ApplyColorsToButton(CColorButton* b)
{
    if (!b)
        return;
    b->frameColor = accentColor;
    b->disabledTextColor = disabledTextColor;
    b->disabledBackColor = disabledBackColor;
    b->topColor = ARGB(lineColor);
    b->bottomColor = ARGB(buttonBottomColor);
    b->hotColor = ARGB(lineColor);
    b->SetColors(textColor, backColor, editTextColor, lineColor);
}

void CFormTemplate::ApplyColorsToList(QWidget* w)
{
    auto* c = dynamic_cast<CColorControl*>(w);
    if (!c)
        return;
    c->frameColor = accentColor;
    c->disabledTextColor = textColor;
    c->disabledBackColor = disabledBackColor;
    c->SetColors(textColor, backColor, editTextColor, editBackColor);
}

void CFormTemplate::ApplyColorsToEdit(CColorEdit* e)
{
    if (!e)
        return;
    e->frameColor = accentColor;
    e->disabledTextColor = textColor;
    e->disabledBackColor = disabledBackColor;
    // The argument order differs from the button's: the edit text and back colours come first,
    // then the form's text colour.
    e->SetColors(editTextColor, editBackColor, textColor, editBackColor);
}

void CFormTemplate::ApplyColorsToGroup(CColorGroup* g)
{
    if (!g)
        return;
    g->frameColor = accentColor;
    g->disabledTextColor = disabledTextColor;
    g->disabledBackColor = disabledBackColor;
    g->SetColors(textColor, backColor, editTextColor, lineColor);
}

void CFormTemplate::ApplyColorsToCheck(CColorCheck* c)
{
    if (!c)
        return;
    c->frameColor = accentColor;
    c->disabledTextColor = disabledTextColor;
    c->disabledBackColor = disabledBackColor;
    c->SetColors(textColor, backColor, editTextColor, editBackColor);
}

// The panel, its labels and its standard lists and multi-line edits in the panel's colours
// (style bit 0x800 or a hidden control gives the disabled colours). A multi-line edit has no
// themed kind; it takes the edit colours, as a single-line edit does, not the program's dark
// palette.
void CFormTemplate::ColorStandardControls()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorOf(backColor));
    pal.setColor(QPalette::WindowText, ColorOf(textColor));
    pal.setColor(QPalette::Button, ColorOf(backColor));
    pal.setColor(QPalette::ButtonText, ColorOf(textColor));
    setPalette(pal);
    setAutoFillBackground(true);
    // Only direct children that are neither themed controls nor the grid are touched. Labels get
    // the panel colours; lists, combo boxes and plain-text edits get the edit colours; anything
    // else keeps its palette.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (dynamic_cast<CColorControl*>(w) || w == grid)
            continue;
        const bool dim = w->isHidden() || (ControlStyle(w) & 0x800);
        QPalette p = w->palette();
        if (qobject_cast<QLabel*>(w)) {
            p.setColor(QPalette::WindowText,
                       ColorOf(w->isHidden() ? disabledTextColor : textColor));
            p.setColor(QPalette::Window, ColorOf(w->isHidden() ? lineColor : backColor));
        } else if (qobject_cast<QListWidget*>(w) || qobject_cast<QComboBox*>(w) ||
                   qobject_cast<QPlainTextEdit*>(w)) {
            p.setColor(QPalette::Text, ColorOf(dim ? disabledTextColor : editTextColor));
            p.setColor(QPalette::Base, ColorOf(dim ? disabledBackColor : editBackColor));
        } else {
            continue;
        }
        w->setPalette(p);
    }
}

void CFormTemplate::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(rect(), ColorOf(backColor));
    QDialog::paintEvent(event);
}

// The base handler runs first; buttons are rearranged only while arrangeOnSize is set.
void CFormTemplate::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (arrangeOnSize)
        OnSize(event->size().width(), event->size().height());
}

void CFormTemplate::OnSize(int cx, int cy)
{
    buttons.Arrange(cx, cy);
}

// Handles messages from WM_GRID_CLICK to WM_GRID_DBLCLICK plus WM_GRID_BEGINEDIT, and returns
// false for anything else. lParam carries the posting grid's handle and wParam carries row and
// column in its low and high words, as PostCellMessage packs them. Row and column -1 arrive as
// 0xFFFF each.
bool CFormTemplate::DispatchGridMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_GRID_BEGINEDIT && (msg < WM_GRID_CLICK || msg > WM_GRID_DBLCLICK))
        return false;
    auto* g = dynamic_cast<CGridCtrl*>(WidgetFromHwnd(reinterpret_cast<HWND>(lParam)));
    // 0xFFFFFFFF stands for no cell: row and column -1.
    int row = LOWORD(wParam);
    int column = HIWORD(wParam);
    if ((wParam & 0xFFFFFFFFu) == 0xFFFFFFFFu)
        row = column = -1;
    switch (msg) {
    case WM_GRID_SELCHANGING:
        OnCellSelChanging(g, row, column);
        break;
    case WM_GRID_DBLCLICK:
        OnCellDblClick(g, row, column);
        break;
    case WM_GRID_SELCHANGED:
        OnCellSelChanged(g, row, column);
        break;
    case WM_GRID_BEGINEDIT:
        OnCellBeginEdit(g, row, column);
        break;
    case WM_GRID_ENDEDIT:
        OnCellEndEdit(g, row, column);
        break;
    case WM_GRID_NOTIFY:
        OnCellNotify(g, row, column);
        break;
    case WM_GRID_CLICK:
        OnCellClick(g, row, column);
        break;
    default:
        break;
    }
    return true;
}

// Every message returns 0; the result of the grid dispatch is not used.
LRESULT CFormTemplate::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    DispatchGridMessage(msg, wParam, lParam);
    return 0;
}

// Buttons sit edge to edge with no margin or spacing.
CActionBar::CActionBar(int id, QWidget* parent) : CFormTemplate(id, parent)
{
    buttons.margin = 0;
    buttons.spacing = 0;
}

// The scheme id is ignored: the bar always uses the same grey palette with white text. Every
// button is flat, with no gradient, has a bottom line, and takes its right line from separators.
void CActionBar::SetColorScheme(int)
{
    textColor = editTextColor = 0xFFFFFF;
    backColor = 0x636363;
    lineColor = 0xCC6D00;
    buttonBottomColor = 0x525252;
    disabledTextColor = 0x333333;
    disabledBackColor = 0x636363;
    for (int i = 0; i < buttons.GetCount(); ++i) {
        auto* b = dynamic_cast<CColorButton*>(buttons.GetAt(i));
        if (!b)
            continue;
        b->gradient = 0;
        b->bottomLine = 1;
        b->rightLine = separators;
        b->topColor = ARGB(0xCC6D00);
        b->bottomColor = ARGB(0x525252);
        b->hotColor = 0xFF686868;
        b->disabledTextColor = 0x333333;
        b->disabledBackColor = 0x636363;
        b->SetColors(0xFFFFFF, 0x636363, 0xFFFFFF, 0xCC6D00);
    }
    ColorStandardControls();
    update();
}

// Paints only the fixed grey and skips the base paint, so the scheme background never shows here.
void CActionBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ColorOf(0x636363));
}
