// Dialogs built from control tables: fonts, dialog units, ids as object names, kinds, styles.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "platform/qt/ControlTable.h"

namespace {

const ControlRow kInputRows[] = {
    {1095, ControlKind::Label, 6, 6, 180, 8, "Väärtus", "LB_VALUE"},
    {1096, ControlKind::Edit, 12, 18, 180, 12, nullptr, nullptr, ES_AUTOHSCROLL},
    {IDOK, ControlKind::DefaultButton, 6, 54, 66, 18, "OK", "BT_OK"},
    {IDCANCEL, ControlKind::Button, 126, 54, 66, 18, "Loobu", "BT_CANCEL"},
};
const DialogTemplate kInputDialog{120, "Kirje", "Tahoma", 12, 198, 75};

// Each face in the table is checked twice: once as the family the font asks for, and once as the
// family the system actually resolves it to. The table includes a lower-case spelling and a null
// face, both of which end in the same default family.
TEST(ControlTable, DialogFacesMapToInstalledFamilies)
{
    // Pairs of a requested dialog face and the installed family that face must map to.
    const struct {
        const char* face;
        const char* family;
    } cases[] = {
        {"Tahoma", "DejaVu Sans"},          {"MS Sans Serif", "DejaVu Sans"},
        {"ms sans serif", "DejaVu Sans"},   {"MS Shell Dlg", "DejaVu Sans"},
        {"Verdana", "DejaVu Sans"},         {"Arial", "Liberation Sans"},
        {"Courier New", "Liberation Mono"}, {nullptr, "DejaVu Sans"},
    };
    // If the font packages are missing, the second check fails even when the mapping is right.
    for (const auto& c : cases) {
        const QFont f = DialogFont(c.face, 8);
        EXPECT_EQ(f.family(), QString::fromLatin1(c.family)) << (c.face ? c.face : "(null)");
        // The font really resolves to that family (the packages are installed).
        EXPECT_EQ(QFontInfo(f).family(), QString::fromLatin1(c.family))
            << (c.face ? c.face : "(null)");
    }
    // The pixel sizes fit points times 96 over 72, rounded: 12 gives 16, 8 gives 10.67 and so 11,
    // and 9 gives 12.
    EXPECT_EQ(DialogFont("Tahoma", 12).pixelSize(), 16);
    EXPECT_EQ(DialogFont("MS Sans Serif", 8).pixelSize(), 11);
    EXPECT_EQ(DialogFont("Tahoma", 9).pixelSize(), 12);
}

// Dialog units are derived from the dialog font's metrics, not from fixed pixel sizes.
TEST(ControlTable, DialogUnitsFollowTheFontsAverageWidthAndHeight)
{
    const QFont font = DialogFont("Tahoma", 12);
    const DialogUnits u(font);
    const QFontMetrics fm(font);
    // The vertical base is exactly the font's line height, with no rounding.
    EXPECT_EQ(u.baseY, fm.height());
    // The average width of the 52 letters, rounded.
    const double avg = fm.horizontalAdvance(
                           QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                       52.0;
    // The half-pixel tolerance allows the base width to be the rounded average instead of the
    // exact one.
    EXPECT_NEAR(u.baseX, avg, 0.5 + 1e-9);
    // Four horizontal units are one average character, eight vertical units one line.
    EXPECT_EQ(u.ToPixels(0, 0, 4, 8), QRect(0, 0, u.baseX, u.baseY));
    // An offset of zero units must stay zero pixels.
    EXPECT_EQ(u.ToPixelsX(0), 0);
    // Adjacent rectangles stay adjacent: the right edge of one is the left edge of the next.
    const QRect a = u.ToPixels(6, 54, 66, 18);
    const QRect b = u.ToPixels(72, 54, 54, 18);
    EXPECT_EQ(a.x() + a.width(), b.x());
    // A bigger font gives bigger units.
    const DialogUnits small(DialogFont("MS Sans Serif", 8));
    EXPECT_LT(small.baseX, u.baseX);
    EXPECT_LT(small.baseY, u.baseY);
}

// Builds the four shared rows into a real dialog and reads back every property the builder sets.
TEST(ControlTable, BuildsTheDialogWithIdsKindsTextsAndPlaces)
{
    QDialog dialog;
    // The return value is the number of controls created, one per row here.
    EXPECT_EQ(BuildDialog(&dialog, kInputDialog, kInputRows), 4);
    EXPECT_EQ(dialog.objectName(), "120");
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Kirje"));
    EXPECT_EQ(QFontInfo(dialog.font()).family(), "DejaVu Sans");
    const DialogUnits u(dialog.font());
    // The template's 198 by 75 units are converted with units taken from the dialog's own font.
    EXPECT_EQ(dialog.size(), QSize(u.ToPixelsX(198), u.ToPixelsY(75)));

    // Controls are found by their numeric id, which is stored as the widget's object name.
    auto* label = FindControl<QLabel>(&dialog, 1095);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromUtf8("Väärtus"));
    EXPECT_EQ(label->property("textKey").toString(), "LB_VALUE");
    EXPECT_EQ(label->geometry(), u.ToPixels(6, 6, 180, 8));

    auto* edit = FindControl<QLineEdit>(&dialog, 1096);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(ControlStyle(edit), ES_AUTOHSCROLL);
    // A row with a null text key gets no property at all, not an empty string.
    EXPECT_FALSE(edit->property("textKey").isValid());
    auto* ok = FindControl<QPushButton>(&dialog, IDOK);
    auto* cancel = FindControl<QPushButton>(&dialog, IDCANCEL);
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(ok->isDefault());
    EXPECT_FALSE(cancel->isDefault());
    EXPECT_EQ(cancel->text(), "Loobu");
    EXPECT_EQ(ControlId(cancel), IDCANCEL);
    // The same id lookup works on the dialog itself, which carries the template id.
    EXPECT_EQ(ControlId(&dialog), 120);
    // An id that no row used yields nullptr.
    EXPECT_EQ(FindControlWidget(&dialog, 4711), nullptr);
    // Table order is the tab order.
    EXPECT_EQ(edit->nextInFocusChain(), ok);
}

// Each row exercises one style bit or one control kind, all in a single dialog.
TEST(ControlTable, StyleBitsKindsAndStates)
{
    const ControlRow rows[] = {
        {10, ControlKind::Edit, 0, 0, 40, 12, "x", nullptr, ES_READONLY | ES_CENTER},
        {11, ControlKind::Edit, 0, 14, 40, 30, nullptr, nullptr, ES_MULTILINE},
        {12, ControlKind::Label, 0, 50, 40, 8, "r", nullptr, SS_RIGHT | CTL_HIDDEN},
        {13, ControlKind::CheckBox, 0, 60, 40, 10, "c", nullptr, BS_LEFTTEXT | WS_DISABLED},
        {14, ControlKind::GroupBox, 0, 0, 100, 100, "g"},
        {15, ControlKind::Slider, 0, 72, 40, 12, nullptr, nullptr, TBS_VERT},
        {16, ControlKind::ListBox, 50, 0, 40, 40, nullptr, nullptr, LBS_SORT},
        {17, ControlKind::DropDown, 50, 50, 40, 120},
        {18, ControlKind::Custom, 50, 80, 40, 20, nullptr, nullptr, WS_BORDER},
    };
    QDialog dialog;
    // The template is given inline, and the control count is not checked here.
    BuildDialog(&dialog, {1, "t", "MS Sans Serif", 8, 120, 120}, rows);
    auto* e = FindControl<QLineEdit>(&dialog, 10);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->isReadOnly());
    // Only the horizontal alignment bits are compared, so any vertical flags the widget has don't
    // matter.
    EXPECT_EQ(e->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // ES_MULTILINE turns an edit row into a QPlainTextEdit instead of a QLineEdit.
    EXPECT_NE(FindControl<QPlainTextEdit>(&dialog, 11), nullptr);
    auto* l = FindControl<QLabel>(&dialog, 12);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->isHidden());
    EXPECT_EQ(l->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    auto* c = FindControl<QCheckBox>(&dialog, 13);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->isEnabled());
    // BS_LEFTTEXT is realised as right-to-left layout, which puts the text left of the box.
    EXPECT_EQ(c->layoutDirection(), Qt::RightToLeft);
    // The group box lies below every other control, whatever its row.
    EXPECT_EQ(dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).first()->objectName(),
              "14");
    auto* s = FindControl<QSlider>(&dialog, 15);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->orientation(), Qt::Vertical);
    // LBS_SORT applies to items added after building, so "b" then "a" reads back with "a" first.
    auto* list = FindControl<QListWidget>(&dialog, 16);
    ASSERT_NE(list, nullptr);
    list->addItem("b");
    list->addItem("a");
    EXPECT_EQ(list->item(0)->text(), "a");
    // A combo box keeps its closed height; the row's height is its open list's.
    auto* combo = FindControl<QComboBox>(&dialog, 17);
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->isEditable());
    const DialogUnits u(dialog.font());
    // The row's 120-unit height is kept in the dropHeight property instead of being used as the
    // widget's height.
    EXPECT_LT(combo->height(), u.ToPixelsY(120));
    EXPECT_EQ(combo->property("dropHeight").toInt(), u.ToPixelsY(120));
    EXPECT_GE(combo->maxVisibleItems(), 5);
    auto* frame = FindControl<QFrame>(&dialog, 18);
    ASSERT_NE(frame, nullptr);
    // WS_BORDER on a custom row gives a QFrame drawn as a box.
    EXPECT_EQ(frame->frameShape(), QFrame::Box);
}

// WS_GROUP starts a new run of radio buttons, and a control of any other kind ends the run.
TEST(ControlTable, RadioButtonsAreExclusiveWithinTheirRun)
{
    // The runs are {1,2}, {3,4} and {6}, because the label 5 cuts 6 off from the run that 3
    // started.
    const ControlRow rows[] = {
        {1, ControlKind::RadioButton, 0, 0, 20, 10, "a", nullptr, WS_GROUP},
        {2, ControlKind::RadioButton, 0, 10, 20, 10, "b"},
        {3, ControlKind::RadioButton, 0, 20, 20, 10, "c", nullptr, WS_GROUP},
        {4, ControlKind::RadioButton, 0, 30, 20, 10, "d"},
        {5, ControlKind::Label, 0, 40, 20, 10, "-"},
        {6, ControlKind::RadioButton, 0, 50, 20, 10, "e"},
    };
    QDialog dialog;
    BuildDialog(&dialog, {1, "t", "Tahoma", 8, 60, 70}, rows);
    auto radio = [&](int id) { return FindControl<QRadioButton>(&dialog, id); };
    for (int id : {1, 2, 3, 4, 6})
        ASSERT_NE(radio(id), nullptr) << id;
    // These three buttons lie in three different runs, so checking one leaves the others checked.
    radio(1)->setChecked(true);
    radio(3)->setChecked(true);
    radio(6)->setChecked(true);
    EXPECT_TRUE(radio(1)->isChecked());
    // Checking 2 clears 1, its run partner, but not 3 or 6.
    radio(2)->setChecked(true);
    EXPECT_FALSE(radio(1)->isChecked());
    EXPECT_TRUE(radio(3)->isChecked());
    EXPECT_TRUE(radio(6)->isChecked());
    // Checking 4 clears only 3, and 2 stays checked in the other run.
    radio(4)->setChecked(true);
    EXPECT_FALSE(radio(3)->isChecked());
    EXPECT_TRUE(radio(2)->isChecked());
}

// A factory can supply the widget for a row; when it returns nullptr, the builder makes its
// default control.
TEST(ControlTable, FactoryMakesRowsAndTheBuilderStillNamesAndPlacesThem)
{
    QDialog dialog;
    std::vector<int> asked;
    // The factory is called once per row with the dialog as parent, and the ids are logged to
    // check order.
    const auto factory = [&](const ControlRow& row, QWidget* parent) -> QWidget* {
        asked.push_back(row.id);
        if (row.kind == ControlKind::Button || row.kind == ControlKind::DefaultButton)
            return new QCheckBox(parent);  // any widget of the caller's choosing
        return nullptr;
    };
    BuildDialog(&dialog, kInputDialog, kInputRows, factory);
    // Every row is offered to the factory, in table order.
    EXPECT_EQ(asked, (std::vector<int>{1095, 1096, IDOK, IDCANCEL}));
    auto* ok = FindControl<QCheckBox>(&dialog, IDOK);
    ASSERT_NE(ok, nullptr);
    // The factory's widget still receives the row's text and geometry from the builder.
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(ok->geometry(), DialogUnits(dialog.font()).ToPixels(6, 54, 66, 18));
    // Rows the factory declined fall back to the built-in kind.
    EXPECT_NE(FindControl<QLineEdit>(&dialog, 1096), nullptr);
}

TEST(ControlTable, FindControlPrefersOwnControlsAndSkipsOwnedWindows)
{
    QDialog dialog;
    BuildDialog(&dialog, kInputDialog, kInputRows);
    // A nested container's control is found when the dialog has none of that id...
    auto* box = new QGroupBox(&dialog);
    auto* inner = new QLabel(box);
    inner->setObjectName("777");
    auto* innerOk = new QPushButton(box);
    innerOk->setObjectName(QString::number(IDOK));
    EXPECT_EQ(FindControlWidget(&dialog, 777), inner);
    // ...but the dialog's own control of an id wins over a nested one.
    EXPECT_EQ(FindControlWidget(&dialog, IDOK), FindControl<QPushButton>(&dialog, IDOK));
    EXPECT_NE(FindControlWidget(&dialog, IDOK), innerOk);
    // An owned panel (a window of its own) is not searched.
    auto* owned = new QWidget(&dialog, Qt::Tool);
    auto* ownedLabel = new QLabel(owned);
    ownedLabel->setObjectName("888");
    EXPECT_EQ(FindControlWidget(&dialog, 888), nullptr);
    // A null parent yields nullptr.
    EXPECT_EQ(FindControlWidget(nullptr, 1), nullptr);
}

}  // namespace
