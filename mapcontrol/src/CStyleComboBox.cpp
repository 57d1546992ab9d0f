/*
 * Fills a combo box with one kind of style item: the symbols of a font, line styles, fill patterns
 * or font families. The engine proxy draws every item, both in the drop-down and in the closed
 * field. In the drop-down a delegate passes painting and row height to DrawItem and MeasureItem;
 * the closed field is drawn by paintEvent. Fill must run first: it picks the kind, resets the
 * reused style records through SetRecords and adds items whose data DrawItem later hands to the
 * engine. DrawItem binds the proxy to the painter's context at the item's size, draws at the
 * origin and copies the result into the item's rectangle.
 */
#include "CStyleComboBox.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include <cstring>
#include <new>

#include "platform/qt/DeviceContext.h"

namespace {

constexpr const char* kDefaultSymbolFont = "Brenvolt Map";
// Background of unselected items, also used as the symbol halo colour and the pattern back colour.
constexpr COLORREF kItemBackground = 0xFEFEFE;
constexpr COLORREF kSelectedBackground = 0xC0DCC0;
// Colour of a font name that DrawFontItem redraws in the fallback face.
constexpr COLORREF kMissingFaceColour = 0x0000FF;

// Copies at most STYLE_NAME_SIZE - 1 bytes and always writes the terminator in the last byte, so a
// longer name is cut rather than running past the record's field.
void CopyName(char* dest, const QByteArray& name)
{
    std::strncpy(dest, name.constData(), STYLE_NAME_SIZE - 1);
    dest[STYLE_NAME_SIZE - 1] = '\0';
}

// A device context standing for the list's own: what the engine takes from it is the
// resolution the list is shown at.
struct ListContext {
    QImage image{1, 1, QImage::Format_RGB32};
    HDC dc;
    explicit ListContext(const QWidget* w)
    {
        // Qt gives dots per inch and the image takes dots per metre: 96 dpi / 0.0254 = 3779.5,
        // which the + 0.5 rounds to 3780.
        image.setDotsPerMeterX(static_cast<int>(w->logicalDpiX() / 0.0254 + 0.5));
        image.setDotsPerMeterY(static_cast<int>(w->logicalDpiY() / 0.0254 + 0.5));
        dc = CreateImageDC(&image);
    }
    // The context is freed here, and copying is forbidden so it is never deleted twice.
    ~ListContext() { DeleteDC(dc); }
    ListContext(const ListContext&) = delete;
    ListContext& operator=(const ListContext&) = delete;
};

// Each item drawn and measured by the list itself.
class StyleItemDelegate : public QStyledItemDelegate {
public:
    explicit StyleItemDelegate(CStyleComboBox* box) : QStyledItemDelegate(box), box_(box) { }
    // Leaves all drawing to the box, passing the row and whether the view marks it selected or
    // focused.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        box_->DrawItem(painter, option.rect, index.row(), option.state & QStyle::State_Selected,
                       option.state & QStyle::State_HasFocus);
    }
    // Keeps Qt's width and takes the height from the box, so every row of one kind has the same
    // height.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), box_->MeasureItem());
    }

private:
    CStyleComboBox* box_;
};

}  // namespace

CStyleComboBox::CStyleComboBox(QWidget* parent, CEngineProxy* sharedProxy)
    : QComboBox(parent), shared(sharedProxy)
{
    // The delegate is parented to the box, so Qt deletes it with the box.
    setItemDelegate(new StyleItemDelegate(this));
}

CStyleComboBox::~CStyleComboBox() = default;

void CStyleComboBox::SetOptions(bool face, int filter)
{
    ownFace = face;
    fontFilter = filter;
}

void CStyleComboBox::SetSymbolFont(const QString& family)
{
    symbolFont = family;
}

// A shared proxy is returned as is and never owned. Otherwise one is made on first need without
// throwing; if allocation fails this returns null and the next call tries again. A new proxy is
// initialised against a 1x1 context at the widget's resolution, with -1 for both sizes.
CEngineProxy* CStyleComboBox::Proxy()
{
    if (shared)
        return shared;
    if (!own) {
        own.reset(new (std::nothrow) CEngineProxy());
        if (own) {
            ListContext context(this);
            own->Init(context.dc, -1, -1);
        }
    }
    return own.get();
}

int CStyleComboBox::MeasureItem() const
{
    switch (kind) {
    case STYLE_LIST_SYMBOLS:
    case STYLE_LIST_LINES:
        return 27;
    case STYLE_LIST_PATTERNS:
        return 31;
    case STYLE_LIST_FONTS:
        return 22;
    default:
        return 22;
    }
}

// Each record is reset to its defaults first, so nothing from an earlier fill or symbol font
// carries over. The item drawing code then changes only the fields each item needs. The text size
// is 12 when each font draws in its own face, else 10.
void CStyleComboBox::SetRecords()
{
    symbol = CSymbolStyle{};
    symbol.kind = SYMBOL_FONT_GLYPH;
    CopyName(symbol.name,
             symbolFont.isEmpty() ? QByteArray(kDefaultSymbolFont) : symbolFont.toUtf8());
    symbol.haloColour = kItemBackground;
    symbol.size = 14;

    pen = CPenStyle{};
    pen.width = 1;

    pattern = CBrushStyle{};
    pattern.mode = BRUSH_TRANSPARENT;
    pattern.backColour = kItemBackground;
    pattern.outlinePen.width = 1;
    pattern.outlinePen.style = PEN_SOLID;

    itemBackground = CBrushStyle{};
    itemBackground.backColour = kItemBackground;
    itemBackground.fillColour = 0xFAFAFA;
    itemBackground.hatch = HATCH_SOLID;
    itemBackground.outlinePen.width = 2;
    itemBackground.outlinePen.style = PEN_SOLID;

    text = CTextStyle{};
    CopyName(text.face, "Arial");
    text.size = ownFace ? 12 : 10;
    text.haloColour = 0xDCDCDC;
    text.placement = PLACE_LEFT_MIDDLE;
}

void CStyleComboBox::Fill(int listKind)
{
    // The list is emptied before anything can fail, so a missing proxy or an unknown kind leaves
    // it empty.
    clear();
    CEngineProxy* proxy = Proxy();
    if (!proxy)
        return;
    // A shared proxy may not have its engine yet: the canvas binds it before fonts are counted.
    ListContext context(this);
    proxy->Init(context.dc, 100, 100);
    // The kind is stored before the switch, so an unknown kind returns with that value kept.
    kind = listKind;
    int count = 0;
    switch (kind) {
    case STYLE_LIST_SYMBOLS:
        count = 127;
        break;
    case STYLE_LIST_LINES:
        count = 63;
        break;
    case STYLE_LIST_PATTERNS:
        count = 175;
        break;
    case STYLE_LIST_FONTS:
        count = proxy->GetFontCount();
        break;
    default:
        return;
    }
    // Height of the closed field: 20 for font lists in their own faces, 18 for font lists without,
    // 25 for other kinds. Adding 6 gives 26, 24 or 31.
    const int fieldHeight = kind == STYLE_LIST_FONTS ? (ownFace ? 20 : 18) : 25;
    setFixedHeight(fieldHeight + 6);
    // The records must be reset before items are added, because AddSymbols measures with the
    // symbol record.
    SetRecords();
    if (kind == STYLE_LIST_SYMBOLS)
        AddSymbols(count);
    else if (kind == STYLE_LIST_FONTS)
        AddFonts(count);
    // Lines and patterns get one item per style, numbered from 1 in both label and data. Lines run
    // 1 to 63; patterns run 1 to 175 without 9, 10 and 11, so 172 items.
    for (int i = 0; kind != STYLE_LIST_SYMBOLS && kind != STYLE_LIST_FONTS && i < count; ++i) {
        if (kind == STYLE_LIST_PATTERNS && i >= 8 && i <= 10)
            continue;  // patterns 9 to 11 are not offered
        AddItem(QString::number(i + 1), i + 1);
    }
}

// Measures every code from 0 to count - 1 in the current symbol font and lists only those the
// engine reports with a box; label and data are the code itself. The proxy is not checked here
// because Fill calls this only after Proxy returned non-null, and Proxy then returns the same
// pointer.
void CStyleComboBox::AddSymbols(int count)
{
    CEngineProxy* proxy = Proxy();
    for (int i = 0; i < count; ++i) {
        symbol.code = i;
        int corners[8] = {};
        proxy->DrawSymbol(0, 0, &symbol, corners, true);
        // A code without a glyph reports a box of no height.
        if (corners[1] > corners[3])
            AddItem(QString::number(i), i);
    }
}

void CStyleComboBox::AddFonts(int count)
{
    CEngineProxy* proxy = Proxy();
    QString last;
    bool any = false;
    // Each kept font's data is its index in the engine's font list, which DrawFontItem passes back
    // to GetFontInfo.
    for (int i = 0; i < count; ++i) {
        const CFontInfo info = proxy->GetFontInfo(i);
        // Fonts without the charmap the filter asks for are skipped before the family comparison,
        // so they never update last.
        if ((fontFilter == FONT_FILTER_UNICODE && !info.unicodeCharmap) ||
            (fontFilter == FONT_FILTER_SYMBOL && !info.symbolCharmap))
            continue;
        const QString family = QString::fromUtf8(info.family);
        // Faces of one family (regular, bold, italic) follow each other: listed once.
        if (!any || family.compare(last, Qt::CaseInsensitive) != 0)
            AddItem(family, i);
        last = family;
        any = true;
    }
}

// A sorted list puts the new item before the first item that compares greater ignoring case, so
// equal labels keep their arrival order. Example: with b and d listed, C stops at index 1 and
// lands between them. An unsorted list appends.
void CStyleComboBox::AddItem(const QString& label, int data)
{
    int at = count();
    if (sorted) {
        at = 0;
        while (at < count() && label.compare(itemText(at), Qt::CaseInsensitive) >= 0)
            ++at;
    }
    insertItem(at, label, data);
}

// Walks in list order, so the first match wins; setCurrentIndex fires currentIndexChanged just as
// a user's choice would.
int CStyleComboBox::SelectString(const QString& prefix)
{
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).startsWith(prefix, Qt::CaseInsensitive)) {
            setCurrentIndex(i);
            return i;
        }
    }
    return -1;
}

int CStyleComboBox::ItemData(int index) const
{
    // This also covers currentIndex() of an empty list, which is -1 and which DrawItem treats as
    // nothing to draw.
    if (index < 0 || index >= count())
        return -1;
    return itemData(index).toInt();
}

void CStyleComboBox::DrawItem(QPainter* painter, const QRect& rect, int index, bool selected,
                              bool focus)
{
    const int data = ItemData(index);
    CEngineProxy* proxy = Proxy();
    if (data < 0 || !proxy || !painter || rect.isEmpty())
        return;
    const int w = rect.width();
    const int h = rect.height();
    // The engine draws into the painter's context at the item's size, starting from its own
    // origin. BlitRect below copies that w by h area to the item's place. The context is deleted
    // on every path after it is made.
    HDC dc = CreatePainterDC(painter);
    if (!proxy->Init(dc, w, h)) {
        DeleteDC(dc);
        return;
    }
    // One record serves all items, so the fill colour is set afresh for each item.
    itemBackground.fillColour = selected ? kSelectedBackground : kItemBackground;
    proxy->FillRect(0, 0, w, h, &itemBackground);
    // Symbols are centred; lines run across the item 10 pixels in from each side; patterns leave 1
    // pixel at the sides and 3 at the top and bottom.
    switch (kind) {
    case STYLE_LIST_SYMBOLS:
        symbol.code = data;
        proxy->DrawSymbol(w / 2, h / 2, &symbol, nullptr, true);
        break;
    case STYLE_LIST_LINES:
        pen.style = data;
        proxy->DrawLine(10, h / 2, w - 10, h / 2, &pen);
        break;
    case STYLE_LIST_PATTERNS:
        pattern.hatch = data;
        proxy->FillRect(1, 3, w - 1, h - 3, &pattern);
        break;
    case STYLE_LIST_FONTS:
        DrawFontItem(data, w, h);
        break;
    default:
        break;
    }
    proxy->BlitRect(rect.left(), rect.top(), rect.right(), rect.bottom(), 0, 0, dc);
    DeleteDC(dc);
    // The focus frame is drawn by the Qt style on the painter itself, after the engine's copy, so
    // it lies on top.
    if (focus) {
        QStyleOptionFocusRect option;
        option.rect = rect;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, painter, this);
    }
}

// With own faces, the family's italic and bold flags and its name go into the text record, so each
// font draws its own name. Without own faces, the Arial face set by SetRecords is used.
void CStyleComboBox::DrawFontItem(int data, int, int h)
{
    CEngineProxy* proxy = Proxy();
    const CFontInfo info = proxy->GetFontInfo(data);
    if (ownFace) {
        text.italic = info.italic ? 1 : 0;
        text.bold = info.bold ? 1 : 0;
        CopyName(text.face, QByteArray(info.family));
    }
    int box[10] = {};
    proxy->DrawString(3, h / 2, info.family, &text, box);
    // A face that draws nothing of its name (a symbol font) shows the name in a plain face.
    if (box[1] == box[3]) {
        // A copy is changed so the shared text record keeps its face for later items.
        CTextStyle plain = text;
        CopyName(plain.face, "Courier new");
        plain.colour = kMissingFaceColour;
        proxy->DrawString(3, h / 2, info.family, &plain, box);
    }
}

// The style draws the frame and arrow with the current text cleared, so only the engine's drawing
// of the current item shows in the edit field, never as selected.
void CStyleComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    DrawItem(&painter, field, currentIndex(), false, hasFocus());
}
