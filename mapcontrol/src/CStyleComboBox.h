// CStyleComboBox: a drop-down list of fonts, symbols, line styles or fill patterns whose items
// the drawing engine draws: each symbol, line or pattern as it looks, each font in its own face.
#pragma once

#include <QComboBox>
#include <QString>

#include <memory>

#include "CEngineProxy.h"
#include "LayerStyle.h"
#include "platform/wintypes.h"

class QPainter;

enum StyleListKind {
    STYLE_LIST_NONE = -1,
    STYLE_LIST_SYMBOLS = 1,
    STYLE_LIST_LINES = 2,
    STYLE_LIST_PATTERNS = 3,
    STYLE_LIST_FONTS = 4
};

// Fonts a font list shows (CStyleComboBox::SetOptions).
constexpr int FONT_FILTER_ALL = 0;
constexpr int FONT_FILTER_UNICODE = 1;
constexpr int FONT_FILTER_SYMBOL = 2;

class CStyleComboBox : public QComboBox {
public:
    // Draws through the shared proxy when given (kept by its owner), else through one of its own
    // made by the first Fill.
    explicit CStyleComboBox(QWidget* parent = nullptr, CEngineProxy* shared = nullptr);
    ~CStyleComboBox() override;

    // Set before Fill: a font list draws each family in its own face; which fonts it lists.
    void SetOptions(bool ownFace, int fontFilter);
    // The font whose symbols a symbol list shows; empty: "Brenvolt Map".
    void SetSymbolFont(const QString& family);
    // Empties the list and fills it with the items of the kind.
    void Fill(int kind);
    // Keeps the items sorted by their text (the font lists).
    void SetSorted(bool on) { sorted = on; }

    // Selects the first item whose text begins with prefix (case-insensitive); -1 when none.
    int SelectString(const QString& prefix);
    // The item data of an index, -1 outside the list.
    int ItemData(int index) const;

    // Draws an item into the rectangle of the painter's device.
    void DrawItem(QPainter* painter, const QRect& rect, int index, bool selected, bool focus);
    int MeasureItem() const;
    int Kind() const { return kind; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CEngineProxy* Proxy();
    void SetRecords();
    void AddItem(const QString& text, int data);
    void AddSymbols(int count);
    void AddFonts(int count);
    void DrawFontItem(int data, int w, int h);

    int kind = STYLE_LIST_NONE;
    bool ownFace = true;
    int fontFilter = FONT_FILTER_ALL;
    bool sorted = false;
    CEngineProxy* shared = nullptr;
    std::unique_ptr<CEngineProxy> own;
    QString symbolFont;
    CSymbolStyle symbol{};
    CPenStyle pen{};
    CBrushStyle pattern{};
    CBrushStyle itemBackground{};
    CTextStyle text{};
};
