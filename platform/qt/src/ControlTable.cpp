/*
 * Turns the rows of a dialog template into Qt widgets placed in dialog units, and finds those
 * widgets again by id. BuildDialog names the dialog, gives it its font, title and size, then hands
 * the rows to BuildControls. For each row, BuildControls takes a widget from the caller's factory,
 * or a standard Qt control of the row's kind when the factory declines. ApplyRow then stores the
 * id as the object name and the style as the "controlStyle" property, PlaceControl converts the
 * row's rectangle to pixels through DialogUnits measured from the parent's font, and RadioRuns
 * groups radio buttons. FindControlWidget, ControlId and ControlStyle read back what ApplyRow
 * stored.
 */
#include "platform/qt/ControlTable.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c)
{
    // A zero divisor answers -1. Worked: MulDiv(8, 96, 72) = (768 + 36) / 72 = 11; MulDiv(-3, 1,
    // 2) gives q = (3 + 1) / 2 = 2, and the signs differ, so -2.
    if (c == 0)
        return -1;
    // The product is taken in long long so that a * b cannot overflow int before the division.
    const long long p = static_cast<long long>(a) * b;
    const long long q = (std::llabs(p) + std::llabs(c) / 2) / std::llabs(c);
    return static_cast<int>(((p < 0) != (c < 0)) ? -q : q);
}

QString FromUtf8(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

Qt::Alignment EditAlignment(uint32_t style)
{
    // ES_CENTER is tested before ES_RIGHT, so a style that carries both centres the text.
    if (style & ES_CENTER)
        return Qt::AlignHCenter | Qt::AlignVCenter;
    if (style & ES_RIGHT)
        return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

Qt::Alignment LabelAlignment(uint32_t style)
{
    // SS_CENTERIMAGE centres the text vertically, and without it the text sits at the top; the low
    // two bits of the style are compared as one value, so SS_CENTER and SS_RIGHT exclude each
    // other.
    Qt::Alignment a = (style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop;
    if ((style & 0x3) == SS_CENTER)
        return a | Qt::AlignHCenter;
    if ((style & 0x3) == SS_RIGHT)
        return a | Qt::AlignRight;
    return a | Qt::AlignLeft;
}

QWidget* MakeEdit(const ControlRow& row, QWidget* parent)
{
    // A multiline edit becomes a QPlainTextEdit, which takes only the read-only flag; alignment
    // and password echo apply only to the single-line QLineEdit.
    if (row.style & ES_MULTILINE) {
        auto* e = new QPlainTextEdit(parent);
        e->setReadOnly(row.style & ES_READONLY);
        return e;
    }
    auto* e = new QLineEdit(parent);
    e->setAlignment(EditAlignment(row.style));
    e->setReadOnly(row.style & ES_READONLY);
    if (row.style & ES_PASSWORD)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

QWidget* MakeStandard(const ControlRow& row, QWidget* parent)
{
    switch (row.kind) {
    case ControlKind::Label: {
        auto* l = new QLabel(parent);
        l->setAlignment(LabelAlignment(row.style));
        l->setWordWrap(true);
        return l;
    }
    case ControlKind::Edit:
        return MakeEdit(row, parent);
    case ControlKind::Button:
    case ControlKind::DefaultButton: {
        auto* b = new QPushButton(parent);
        b->setDefault(row.kind == ControlKind::DefaultButton);
        return b;
    }
    case ControlKind::CheckBox: {
        auto* c = new QCheckBox(parent);
        // BS_LEFTTEXT puts the label left of the box by reversing the check box's layout
        // direction.
        if (row.style & BS_LEFTTEXT)
            c->setLayoutDirection(Qt::RightToLeft);
        return c;
    }
    case ControlKind::RadioButton:
        return new QRadioButton(parent);
    case ControlKind::GroupBox:
        return new QGroupBox(parent);
    case ControlKind::DropDownList:
    case ControlKind::DropDown: {
        auto* c = new QComboBox(parent);
        c->setEditable(row.kind == ControlKind::DropDown);
        return c;
    }
    case ControlKind::ListBox: {
        auto* l = new QListWidget(parent);
        l->setSortingEnabled(row.style & LBS_SORT);
        return l;
    }
    case ControlKind::Slider:
        return new QSlider((row.style & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
    // Frame, Custom and any unlisted kind end up as a QFrame, with a box border only under
    // WS_BORDER, so a declined row still gets a widget.
    case ControlKind::Frame:
    case ControlKind::Custom:
        break;
    }
    auto* f = new QFrame(parent);
    f->setFrameShape((row.style & WS_BORDER) ? QFrame::Box : QFrame::NoFrame);
    return f;
}

// Radio buttons are exclusive within a run of radio rows; WS_GROUP or another kind of row
// ends the run.
class RadioRuns {
public:
    explicit RadioRuns(QWidget* parent) : parent_(parent) { }
    void Add(const ControlRow& row, QWidget* w)
    {
        // A row of another kind, or a radio row whose widget is not a button, ends the run, so the
        // next radio row starts a new group.
        auto* radio = qobject_cast<QAbstractButton*>(w);
        if (row.kind != ControlKind::RadioButton || !radio) {
            group_ = nullptr;
            return;
        }
        // A new exclusive group starts at the first radio after a break or at WS_GROUP; the group
        // is parented to the dialog, which owns it.
        if (!group_ || (row.style & WS_GROUP)) {
            group_ = new QButtonGroup(parent_);
            group_->setExclusive(true);
        }
        // Auto-exclusivity is switched off so the button group alone decides which radios exclude
        // each other; the row id becomes the button's id in the group.
        radio->setAutoExclusive(false);
        group_->addButton(radio, row.id);
    }

private:
    QWidget* parent_;
    QButtonGroup* group_ = nullptr;
};

void ApplyRow(QWidget* w, const ControlRow& row)
{
    // The id as object name is what FindControlWidget and ControlId search for and parse; the
    // style property is what ControlStyle reads.
    w->setObjectName(QString::number(row.id));
    w->setProperty("controlStyle", static_cast<uint>(row.style));
    if (row.textKey)
        w->setProperty("textKey", FromUtf8(row.textKey));
    if (row.text) {
        // Text goes into the first writable property TextProperty finds; a widget with none of
        // them takes no text.
        if (const char* p = TextProperty(w))
            w->setProperty(p, FromUtf8(row.text));
    }
    if (row.style & WS_DISABLED)
        w->setEnabled(false);
    // A group box goes beneath all of its siblings, so the controls it encloses stay visible
    // whatever the order of the rows.
    if (row.kind == ControlKind::GroupBox)
        w->lower();
    w->setVisible(!(row.style & CTL_HIDDEN));
}

}  // namespace

const char* TextProperty(const QWidget* w)
{
    const QMetaObject* m = w->metaObject();
    // The first writable name wins, in this order: "text" (labels, buttons, line edits), "title"
    // (group boxes), "plainText" (plain text edits).
    for (const char* name : {"text", "title", "plainText"}) {
        const int i = m->indexOfProperty(name);
        if (i >= 0 && m->property(i).isWritable())
            return name;
    }
    return nullptr;
}

QString DialogFontFamily(const QString& face)
{
    static const struct {
        const char* face;
        const char* family;
    } kAliases[] = {
        {"Tahoma", "DejaVu Sans"},
        {"MS Sans Serif", "DejaVu Sans"},
        {"MS Shell Dlg", "DejaVu Sans"},
        {"MS Shell Dlg 2", "DejaVu Sans"},
        {"Verdana", "DejaVu Sans"},
        {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
    };
    // Face names match the table case-insensitively and are replaced by the listed family; an
    // unknown face passes through unchanged, and an empty one becomes DejaVu Sans.
    for (const auto& a : kAliases)
        if (face.compare(QLatin1String(a.face), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(a.family);
    return face.isEmpty() ? QStringLiteral("DejaVu Sans") : face;
}

QFont DialogFont(const char* face, int points)
{
    QFont font(DialogFontFamily(FromUtf8(face)));
    // Points become pixels at a fixed 96 dpi rather than the screen's: 8 points, also used when
    // points is 0 or less, gives MulDiv(8, 96, 72) = 11 pixels, and the size is never below 1.
    font.setPixelSize(std::max(1, MulDiv(points > 0 ? points : 8, 96, 72)));
    return font;
}

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics fm(font);
    // baseX is the average width of the 52 letters, rounded: cx / 26 is twice the average, and
    // adding one before halving rounds it; for cx = 312, 312 / 26 = 12 and (12 + 1) / 2 = 6. baseY
    // is the font's line height. Both are kept at least 1.
    const int cx = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    baseX = std::max(1, (cx / 26 + 1) / 2);
    baseY = std::max(1, fm.height());
}

int DialogUnits::ToPixelsX(int units) const
{
    // A horizontal unit is a quarter of baseX: 100 units at baseX 6 give MulDiv(100, 6, 4) = 150
    // pixels.
    return MulDiv(units, baseX, 4);
}

int DialogUnits::ToPixelsY(int units) const
{
    // A vertical unit is an eighth of baseY: 100 units at baseY 13 give (1300 + 4) / 8 = 163
    // pixels.
    return MulDiv(units, baseY, 8);
}

QRect DialogUnits::ToPixels(int x, int y, int width, int height) const
{
    const int left = ToPixelsX(x);
    const int top = ToPixelsY(y);
    // Both edges are converted and the size is taken as their difference, so controls that share
    // an edge in units also share it in pixels. At baseX 6, x = 1 and width = 1 give left 2 and
    // right 3, a width of 1, whereas converting the width alone would give 2.
    return QRect(left, top, ToPixelsX(x + width) - left, ToPixelsY(y + height) - top);
}

void PlaceControl(QWidget* control, const DialogUnits& units, const ControlRow& row)
{
    if (!control)
        return;
    QRect r = units.ToPixels(row.x, row.y, row.width, row.height);
    // For a row height of 100, a closed height of 24 and items 16 high, (100 - 24) / 16 = 4 items
    // stay visible; "dropHeight" keeps the row's full pixel height.
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // The row's height is the open list's; the closed box is as high as its font needs.
        const int closed = std::min(r.height(), combo->sizeHint().height());
        const int item = std::max(1, QFontMetrics(combo->font()).height());
        combo->setMaxVisibleItems(std::max(1, (r.height() - closed) / item));
        combo->setProperty("dropHeight", r.height());
        r.setHeight(closed);
    }
    control->setGeometry(r);
}

int BuildControls(QWidget* parent, std::span<const ControlRow> rows, const ControlFactory& factory)
{
    if (!parent)
        return 0;
    // Units come from the parent's current font, so BuildDialog sets the dialog's font before it
    // calls this.
    const DialogUnits units(parent->font());
    RadioRuns radios(parent);
    int made = 0;
    for (const ControlRow& row : rows) {
        // A factory may answer null to decline a row; a widget it makes elsewhere is reparented
        // onto the dialog.
        QWidget* w = factory ? factory(row, parent) : nullptr;
        if (!w) {
            w = MakeStandard(row, parent);
        } else {
            if (w->parentWidget() != parent)
                w->setParent(parent);
            // An edit of the factory's aligns its text as the row says, as a standard one does.
            if (auto* edit = qobject_cast<QLineEdit*>(w); edit && row.kind == ControlKind::Edit)
                edit->setAlignment(EditAlignment(row.style));
        }
        // Each row yields exactly one widget, so the count equals the number of rows whenever
        // parent is not null.
        ApplyRow(w, row);
        PlaceControl(w, units, row);
        radios.Add(row, w);
        ++made;
    }
    return made;
}

int BuildDialog(QWidget* dialog, const DialogTemplate& dlg, std::span<const ControlRow> rows,
                const ControlFactory& factory)
{
    if (!dialog)
        return 0;
    dialog->setObjectName(QString::number(dlg.id));
    // The font is set before DialogUnits measures it, so the dialog's size and its controls use
    // the same units.
    dialog->setFont(DialogFont(dlg.fontFace, dlg.fontPoints));
    dialog->setWindowTitle(FromUtf8(dlg.caption));
    const DialogUnits units(dialog->font());
    dialog->resize(units.ToPixelsX(dlg.width), units.ToPixelsY(dlg.height));
    return BuildControls(dialog, rows, factory);
}

QWidget* FindControlWidget(const QWidget* parent, int id)
{
    if (!parent)
        return nullptr;
    const QString name = QString::number(id);
    // Breadth first, so a dialog's own control wins over a nested one; other windows (owned
    // panels parented to this one) are not searched.
    std::vector<const QWidget*> level{parent};
    // The search goes level by level. A child that is a window is skipped together with everything
    // under it, and among equal ids at the same depth the first child in order wins.
    while (!level.empty()) {
        std::vector<const QWidget*> next;
        for (const QWidget* w : level) {
            for (QObject* o : w->children()) {
                auto* c = qobject_cast<QWidget*>(o);
                if (!c || c->isWindow())
                    continue;
                if (c->objectName() == name)
                    return c;
                next.push_back(c);
            }
        }
        level.swap(next);
    }
    return nullptr;
}

int ControlId(const QWidget* control)
{
    if (!control)
        return 0;
    bool ok = false;
    // An object name that does not parse as an integer answers 0, the same as a control whose id
    // is 0.
    const int id = control->objectName().toInt(&ok);
    return ok ? id : 0;
}

uint32_t ControlStyle(const QWidget* control)
{
    // Answers 0 for null and for a widget without the property.
    return control ? control->property("controlStyle").toUInt() : 0;
}
