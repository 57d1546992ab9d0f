// The themed controls as they paint themselves, grabbed on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <memory>

#include "GuiTestUtil.h"
#include "platform/qt/ControlTable.h"
#include "shell/ImageList.h"
#include "shell/gui/ThemedControls.h"

namespace {

// A list of one 16 x 16 picture: a red square with a transparent border.
CImageList RedSquareList()
{
    // Black is the key colour handed to AddStrip, so the 4-pixel black border ends up transparent
    // and only the 8 x 8 red square is drawn.
    QImage strip(16, 16, QImage::Format_RGB32);
    strip.fill(Qt::black);
    QPainter(&strip).fillRect(4, 4, 8, 8, QColor(255, 0, 0));
    CImageList list;
    list.Create(16, 16);
    list.AddStrip(strip, RGB(0, 0, 0));
    return list;
}

// With gradient 0 the button is flat: unchecked it fills with bottomColor, checked with topColor,
// edge to edge as pixel (2, 2) shows.
TEST(ThemedControls, CheckedFlatButtonIsFilledWithItsTopColour)
{
    QWidget panel;
    panel.resize(200, 100);
    CColorButton b(&panel);
    b.setGeometry(10, 10, 80, 50);
    b.gradient = 0;
    b.topColor = 0xFF006DCC;  // ARGB of COLORREF 0xCC6D00
    b.bottomColor = 0xFF525252;
    b.hotColor = 0xFF686868;
    b.bottomLine = 1;
    panel.show();
    Settle();
    QImage off = Grab(&b, "flat-button");
    // Masking with 0xFFFFFF drops the alpha byte, so only RGB is compared.
    EXPECT_EQ(off.pixel(40, 20) & 0xFFFFFF, 0x525252u);
    b.SetCheck(true);
    Settle();
    QImage on = Grab(&b, "flat-button-checked");
    EXPECT_EQ(on.pixel(40, 20) & 0xFFFFFF, 0x006DCCu);
    EXPECT_EQ(on.pixel(2, 2) & 0xFFFFFF, 0x006DCCu);
    // The bottom line in the hot colour, three pixels high.
    EXPECT_EQ(on.pixel(40, 49) & 0xFFFFFF, 0x686868u);
    // In a 50-high button rows 47 to 49 carry the hot-colour line; row 46 above it is still the
    // fill.
    EXPECT_EQ(on.pixel(40, 47) & 0xFFFFFF, 0x686868u);
    EXPECT_EQ(on.pixel(40, 46) & 0xFFFFFF, 0x006DCCu);
}

// With the gradient left on, the unchecked fill runs from topColor at the top to bottomColor at
// the bottom: light near y 3, dark near y 36.
TEST(ThemedControls, GradientButtonRunsFromTopToBottomColour)
{
    CColorButton b;
    b.resize(60, 40);
    b.topColor = 0xFFFFFFFF;
    b.bottomColor = 0xFF000000;
    b.show();
    Settle();
    const QImage img = Grab(&b, "gradient-button");
    EXPECT_GT(qGray(img.pixel(30, 3)), 200);
    EXPECT_LT(qGray(img.pixel(30, 36)), 55);
    b.SetCheck(true);  // checked: solid hot colour
    // hotColor is set after SetCheck but before the repaint in Settle, and the grab must show the
    // new colour.
    b.hotColor = 0xFF00FF00;
    Settle();
    EXPECT_EQ(Grab(&b, "gradient-button-checked").pixel(30, 20) & 0xFFFFFF, 0x00FF00u);
}

// Each width builds a pair alike in all but the caption, so the two grabs can differ only where
// text is drawn.
TEST(ThemedControls, TooNarrowButtonShowsOnlyItsPicture)
{
    const CImageList list = RedSquareList();
    for (int width : {30, 200}) {
        CColorButton withText, without;
        for (CColorButton* b : {&withText, &without}) {
            b->resize(width, 60);
            b->SetImage(&list, 0);
            b->SetColors(0x000000, 0xFFFFFF, 0, 0xFFFFFF);
            b->topColor = b->bottomColor = 0xFFFFFFFF;
            b->show();
        }
        withText.setText(QStringLiteral("Kaardikihid"));
        Settle();
        const QImage a = Grab(&withText, width < 100 ? "narrow-button" : "wide-button");
        const QImage b = Grab(&without, "button-picture-only");
        // The red square is 8 x 8, 64 pixels; more than 40 red ones means the picture was drawn.
        EXPECT_GT(CountColor(a, 0xFF0000), 40) << width;  // the picture is there
        // At width 30 the button with the caption must grab identical to the one without; at 200
        // the caption must change the picture.
        if (width < 100)
            EXPECT_EQ(a, b) << "a narrow button draws its picture and nothing else";
        else
            EXPECT_NE(a, b) << "a wide button shows its caption";
    }
}

// The placeholder is drawn in 0xC0C0C0, so counting that colour tells whether it shows.
TEST(ThemedControls, EditPlaceholderOnlyWhileEmptyAndUnfocused)
{
    QWidget window;
    window.resize(220, 80);
    CColorEdit edit(&window);
    CColorEdit other(&window);
    edit.setGeometry(5, 5, 200, 24);
    other.setGeometry(5, 40, 200, 24);
    edit.SetColors(0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF);
    edit.showPlaceholder = 1;
    edit.withTime = 1;
    // With withTime set the placeholder covers date and time.
    EXPECT_EQ(edit.PlaceholderText(), QStringLiteral("pp.kk.aaaa tt:mm"));
    window.show();
    // Focus only goes to a widget of the active window, so the window is made active before focus
    // is moved between the two fields.
    QApplication::setActiveWindow(&window);
    other.setFocus();
    Settle();
    ASSERT_FALSE(edit.hasFocus());
    EXPECT_GT(CountColor(Grab(&edit, "edit-placeholder"), 0xC0C0C0), 0);
    edit.setFocus();
    Settle();
    ASSERT_TRUE(edit.hasFocus());
    EXPECT_EQ(CountColor(Grab(&edit, "edit-focused"), 0xC0C0C0), 0);
    // Focus leaves the field before the text is set, so the text alone must keep the placeholder
    // away.
    other.setFocus();
    edit.setText(QStringLiteral("12.05.2026"));
    Settle();
    EXPECT_EQ(CountColor(Grab(&edit, "edit-typed"), 0xC0C0C0), 0);
    edit.clear();
    // update asks for the repaint in which the cleared flag takes effect; the field is empty and
    // unfocused here, so only showPlaceholder keeps the placeholder hidden.
    edit.showPlaceholder = 0;
    edit.update();
    Settle();
    EXPECT_EQ(CountColor(Grab(&edit, "edit-no-placeholder"), 0xC0C0C0), 0);
}

TEST(ThemedControls, EditFrameShowsTheFocus)
{
    QWidget window;
    window.resize(220, 80);
    CColorEdit edit(&window), other(&window);
    edit.setGeometry(5, 5, 200, 24);
    other.setGeometry(5, 40, 200, 24);
    // COLORREF holds red in its low byte, so 0xF9C07F paints as RGB 0x7FC0F9.
    edit.frameColor = 0xF9C07F;  // COLORREF: RGB 7F C0 F9
    window.show();
    QApplication::setActiveWindow(&window);
    other.setFocus();
    Settle();
    // Row 0 is the frame: grey 0xAAAAAA while the field has no focus.
    EXPECT_EQ(Grab(&edit, "edit-frame").pixel(100, 0) & 0xFFFFFF, 0xAAAAAAu);
    edit.setFocus();
    Settle();
    EXPECT_EQ(edit.focused, 1);
    EXPECT_EQ(Grab(&edit, "edit-frame-focused").pixel(100, 0) & 0xFFFFFF, 0x7FC0F9u);
    // A read-only field goes back to the grey frame though it keeps the focus.
    edit.setReadOnly(true);
    edit.update();
    Settle();
    EXPECT_EQ(Grab(&edit, "edit-frame-readonly").pixel(100, 0) & 0xFFFFFF, 0xAAAAAAu);
}

TEST(ThemedControls, CheckBoxTick)
{
    QWidget window;
    CColorCheck check(&window);
    check.setGeometry(0, 0, 160, 26);
    check.setText(QStringLiteral("Vari"));
    check.SetColors(0x000000, 0xF4F4F4, 0x000000, 0xFFFFFF);
    window.show();
    Settle();
    // In a 26-high check box the box is 21 wide; t is the box inset by 6, the area the tick is
    // drawn in.
    const QRect box = check.BoxRect();
    EXPECT_EQ(box.width(), 21);
    const QRect t = box.adjusted(6, 6, -6, -6);
    // A point on the tick's long stroke, near its upper end.
    const QPoint onTick(t.right() - 1, t.top() + 2);
    const QImage off = Grab(&check, "check-off");
    EXPECT_EQ(off.pixel(onTick) & 0xFFFFFF, 0xFFFFFFu);  // the box's fill
    check.SetCheck(true);
    Settle();
    const QImage on = Grab(&check, "check-on");
    EXPECT_EQ(on.pixel(onTick) & 0xFFFFFF, 0x000000u);
    EXPECT_GT(CountColor(on, 0x8C8C8C), 0);  // the grey under-stroke
    // The box outline is black, the caption beside it.
    EXPECT_EQ(on.pixel(box.left() + 2, box.center().y()) & 0xFFFFFF, 0u);
}

// Check boxes of small dialog fonts: the tick stays inside the box and keeps its shape (its
// lower corner right of where it starts) down to the smallest box with room for it.
TEST(ThemedControls, CheckBoxTickStaysInsideSmallBoxes)
{
    // Heights from 15 to 40 cover small dialog fonts; 15 lies below the 17 from which the tick's
    // shape is checked.
    for (int height : {15, 17, 19, 21, 26, 40}) {
        SCOPED_TRACE(height);
        QWidget window;
        CColorCheck check(&window);
        check.setGeometry(0, 0, 160, height);
        check.setText(QStringLiteral("Vari"));
        check.SetColors(0x000000, 0xF4F4F4, 0x000000, 0xFFFFFF);
        check.SetCheck(true);
        window.show();
        Settle();
        const QImage on = Grab(&check, QStringLiteral("check-on-%1").arg(height).toUtf8().data());
        const QRect box = check.BoxRect();
        const QRect fill = box.adjusted(3, 3, -3, -3);  // inside the black outline
        // startX ends as the leftmost black pixel inside the fill, cornerX and cornerY as the
        // leftmost black pixel of the lowest row, the tick's corner.
        int outside = 0, inside = 0, startX = fill.right(), cornerY = fill.top(), cornerX = 0;
        for (int y = 0; y < on.height(); ++y)
            for (int x = 0; x <= box.right() + 1; ++x) {
                if ((on.pixel(x, y) & 0xFFFFFF) != 0)
                    continue;
                // Black inside the box but outside fill is the outline and counts toward neither
                // total.
                if (!box.contains(x, y)) {
                    ++outside;
                } else if (fill.contains(x, y)) {
                    ++inside;
                    startX = std::min(startX, x);
                    // The strict > keeps the first, leftmost pixel of each lower row: if the
                    // lowest row holds (10, 14) and (11, 14), cornerX is 10.
                    if (y > cornerY)
                        cornerY = y, cornerX = x;
                }
            }
        EXPECT_EQ(outside, 0);
        EXPECT_GT(inside, 2);
        // Below 17 the mark is solid with no corner right of its start, so only the inside count
        // is checked.
        if (height >= 17) {  // smaller boxes get a solid mark
            EXPECT_GT(cornerX, startX) << "the tick's corner lies right of its start";
        }
    }
}

// Each style has the range where the caption's first dark pixel may fall in a 200-wide group:
// left-aligned 10 to 20, centred 80 to 95, right-aligned 150 to 175.
TEST(ThemedControls, GroupCaptionPlacesAndFrameColour)
{
    const struct {
        uint32_t style;
        int minX, maxX;  // where the caption's first dark pixel may lie
    } cases[] = {{0, 10, 20}, {0x100, 10, 20}, {BS_CENTER, 80, 95}, {BS_RIGHT, 150, 175}};
    for (const auto& c : cases) {
        QWidget window;
        window.resize(200, 60);
        CColorGroup group(&window);
        group.setGeometry(0, 0, 200, 60);
        group.setProperty("controlStyle", c.style);
        group.setTitle(QStringLiteral("Näidis"));
        group.SetColors(0x000000, 0xFFFFFF, 0, 0x0000FF);  // frame lines red
        window.show();
        Settle();
        const QImage img = Grab(&group, "group");
        int first = -1;
        // Scans columns from the left over the top 14 rows, where the caption sits; the break ends
        // only the row loop, and first >= 0 then stops the column loop.
        for (int x = 0; x < img.width() && first < 0; ++x)
            for (int y = 0; y < 14; ++y)
                if (qGray(img.pixel(x, y)) < 80) {
                    first = x;
                    break;
                }
        EXPECT_GE(first, c.minX) << c.style;
        EXPECT_LE(first, c.maxX) << c.style;
        // The frame colour was given as COLORREF 0x0000FF, so the left line at x 0 reads as RGB
        // 0xFF0000.
        EXPECT_EQ(img.pixel(0, 40) & 0xFFFFFF, 0xFF0000u) << c.style;  // the left frame line
    }
}

// Only a press is sent, no release: the box must toggle on the press itself, then back on the
// release of Space, emitting clicked both times.
TEST(ThemedControls, CheckBoxTogglesOnPressAndSpace)
{
    CColorCheck check;
    check.resize(100, 20);
    check.show();
    int clicks = 0;
    QObject::connect(&check, &QAbstractButton::clicked, [&] { ++clicks; });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 10), QPointF(5, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&check, &press);
    EXPECT_TRUE(check.GetCheck());
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&check, &up);
    EXPECT_FALSE(check.GetCheck());
    EXPECT_EQ(clicks, 2);
}

// Press, release, double click, release: the double click must act as a second press, so two
// clicks are counted rather than one.
TEST(ThemedControls, ButtonDoubleClickIsASecondClick)
{
    CColorButton b;
    b.resize(60, 30);
    b.show();
    int clicks = 0;
    QObject::connect(&b, &QPushButton::clicked, [&] { ++clicks; });
    const QPointF at(20, 15);
    auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent e(type, at, b.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&b, &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    EXPECT_EQ(clicks, 2);
}

TEST(ThemedControls, StrComboSelectsByTextWithoutCase)
{
    CStrComboBox combo;
    for (const char16_t* t : {u"Meeter", u"Kilomeeter", u"Jalg"})
        combo.AddString(CStrW(t));
    combo.setCurrentIndex(2);
    // SelectString ignores case: "kilomeeter" finds "Kilomeeter" at index 1 and selects it.
    EXPECT_EQ(combo.SelectString(CStrW(u"kilomeeter")), 1);
    EXPECT_EQ(combo.GetCurSelText().Utf8(), "Kilomeeter");
    // An empty or unknown text returns -1 and leaves the selection at 1.
    EXPECT_EQ(combo.SelectString(CStrW()), -1);
    EXPECT_EQ(combo.SelectString(CStrW(u"Miil")), -1);
    EXPECT_EQ(combo.currentIndex(), 1);
    // Index 7 is past the three items: the text comes back empty.
    EXPECT_EQ(combo.GetItemText(7).Utf8(), "");
    combo.ResetContent();
    EXPECT_EQ(combo.count(), 0);
    EXPECT_EQ(combo.GetCurSelText().Utf8(), "");
}

TEST(ThemedControls, ListBoxItemsCarryValues)
{
    CColorListBox list;
    EXPECT_EQ(list.AddItem(CStrW(u"Kask"), 7), 0);
    // The value keeps all 32 bits, 0xFFFFFFFF included.
    EXPECT_EQ(list.AddItem(CStrW(u"Mänd"), 0xFFFFFFFFu), 1);
    EXPECT_EQ(list.GetItemValue(1), 0xFFFFFFFFu);
    EXPECT_EQ(list.GetItemText(1).Utf8(), "Mänd");
    // A value asked for a missing row reads as 0.
    EXPECT_EQ(list.GetItemValue(5), 0u);
}

// The 40-wide strip is cut into four 10 x 10 pictures; white is the key colour, so it turns fully
// transparent.
TEST(ThemedControls, ImageListCutsStripsAndMasksTheKeyColour)
{
    QImage strip(40, 10, QImage::Format_RGB32);
    strip.fill(Qt::white);
    QPainter(&strip).fillRect(12, 2, 3, 3, Qt::blue);
    CImageList list;
    ASSERT_TRUE(list.Create(10, 10, 4));
    EXPECT_EQ(list.AddStrip(strip, RGB(255, 255, 255)), 0);
    EXPECT_EQ(list.GetImageCount(), 4);
    EXPECT_EQ(qAlpha(list.GetImage(0).pixel(0, 0)), 0);
    // The blue square at x 12 to 14 falls in picture 1 (x 10 to 19) at 2 to 4, so its (3, 3) is
    // blue.
    EXPECT_EQ(list.GetImage(1).pixel(3, 3), qRgb(0, 0, 255));
    // Index 4 is one past the four pictures and gives a null image.
    EXPECT_TRUE(list.GetImage(4).isNull());
    // A 5 x 5 strip can't hold one 10 x 10 picture, so nothing is added and -1 comes back; a list
    // never created takes nothing either.
    EXPECT_EQ(list.AddStrip(QImage(5, 5, QImage::Format_RGB32), 0), -1);
    CImageList none;
    EXPECT_EQ(none.AddStrip(strip, 0), -1);
}

}  // namespace

namespace {

// Each program list with its picture count, square size and one picture index to probe: that
// picture's corner must be transparent and its middle drawn.
TEST(ProgramImages, ListsHaveTheirCountsAndSizes)
{
    const struct {
        int id, count, size;
        int picture;  // one the panels use
    } lists[] = {{IDB_TOOLS, 64, 32, 21}, {IDB_SELECTION, 16, 32, 2}, {IDB_SMALL, 15, 24, 13}};
    for (const auto& l : lists) {
        CImageList list;
        ASSERT_TRUE(LoadProgramImageList(list, l.id)) << l.id;
        EXPECT_EQ(list.GetImageCount(), l.count) << l.id;
        EXPECT_EQ(list.GetImageSize(), QSize(l.size, l.size)) << l.id;
        const QImage pic = list.GetImage(l.picture);
        EXPECT_EQ(qAlpha(pic.pixel(0, 0)), 0) << l.id;                      // transparent corner
        EXPECT_GT(qAlpha(pic.pixel(l.size / 2, l.size / 2)), 200) << l.id;  // drawn middle
    }
    EXPECT_EQ(LoadProgramBitmap(IDB_SPLASH).size(), QSize(500, 300));
    EXPECT_EQ(LoadProgramBitmap(IDR_MAINFRAME).size(), QSize(256, 256));
    CImageList none;
    // IDB_SPLASH loads as a bitmap but not as a list, and 4711 is an id with no image: both list
    // loads fail and the bitmap loader returns a null image.
    EXPECT_FALSE(LoadProgramImageList(none, IDB_SPLASH));
    EXPECT_FALSE(LoadProgramImageList(none, 4711));
    EXPECT_TRUE(LoadProgramBitmap(4711).isNull());
}

// Four tool buttons on a 0x636363 strip, the second checked; the grab is split into 80-wide
// slices, one per button.
TEST(ProgramImages, ToolButtonsWithTheirPicturesOnTheDarkStrip)
{
    CImageList tools;
    ASSERT_TRUE(LoadProgramImageList(tools, IDB_TOOLS));
    QWidget strip;
    strip.setAutoFillBackground(true);
    QPalette pal = strip.palette();
    pal.setColor(QPalette::Window, QColor(0x63, 0x63, 0x63));
    strip.setPalette(pal);
    strip.resize(4 * 80, 60);
    const struct {
        int picture;
        const char* caption;
    } buttons[] = {{31, "Lisa punkt"}, {32, "Lisa joon"}, {37, "Kustuta"}, {63, "Lõika"}};
    int x = 0;
    std::vector<std::unique_ptr<CColorButton>> made;
    for (const auto& b : buttons) {
        auto button = std::make_unique<CColorButton>(&strip);
        button->setGeometry(x, 0, 80, 60);
        button->setText(QString::fromUtf8(b.caption));
        button->SetImage(&tools, b.picture);
        button->gradient = 0;
        button->bottomLine = button->rightLine = 1;
        button->SetColors(0xFFFFFF, 0x636363, 0xFFFFFF, 0xCC6D00);
        button->topColor = 0xFF006DCC;
        button->bottomColor = 0xFF525252;
        button->hotColor = 0xFF686868;
        x += 80;
        made.push_back(std::move(button));
    }
    // The checked button fills with topColor while the others keep bottomColor.
    made[1]->SetCheck(true);
    strip.show();
    Settle();
    // A dark outline near 0x262626 (within 0x18) in more than 10 pixels of each slice shows that
    // button's picture was drawn.
    const QImage img = Grab(&strip, "tool-strip");
    // Each picture is drawn (its outline colour appears in each button).
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(CountNear(img.copy(i * 80, 0, 80, 60), 0x262626, 0x18), 10) << i;
}

}  // namespace
