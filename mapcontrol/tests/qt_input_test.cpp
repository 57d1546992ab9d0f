// Real Qt input on the map widget: mouse, wheel and key events reach the tools as the messages
// of the message-level tests do, with the same results.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include <functional>

#include "ToolFixture.h"

namespace {

// Runs each input once as real Qt events and once through the fixture's message helpers, from the
// same view and selection, and compares the results.
class QtInput : public ToolTest {
protected:
    QWidget* W() { return WidgetFromHwnd(hwnd); }
    // Both runs of a case start from this view of 400 x 300 map units and an empty selection.
    void Reset()
    {
        control->SetViewExtent(540000, 6580000, 540400, 6580300);
        Selection()->ClearSelection();
        Redrawn();
    }
    struct Result {
        CGeoRect view;
        int selected;
    };
    // Settle lets the queued events reach the tools before the view and selection count are read.
    Result Run(int mode, const std::function<void()>& input)
    {
        Reset();
        control->SetMode(mode);
        input();
        Settle();
        return {control->GetViewExtent(), SelectedCount()};
    }
    // Press, a move to the midpoint, a move to the end, then release: the same four steps the
    // message run sends, so the tools see the same motion.
    void QtDrag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mousePress(W(), Qt::LeftButton, mods, from);
        QTest::mouseMove(W(), (from + to) / 2);
        QTest::mouseMove(W(), to);
        QTest::mouseRelease(W(), Qt::LeftButton, mods, to);
    }
};

TEST_F(QtInput, MouseDragsAndClicksGiveTheSameResultsAsTheirMessages)
{
    int a[2], b[2];
    // Screen positions of two map points on one row, used for the pick cases.
    control->MapToScreen(540150, 6580150, a);
    control->MapToScreen(540300, 6580150, b);
    const QPoint pa(a[0], a[1]), pb(b[0], b[1]);
    const struct {
        const char* name;
        int mode;
        QPoint from, to;
        Qt::KeyboardModifiers mods;
        // The MK flags the message run sends for the case's modifiers; the left button is added on
        // the moves.
        WPARAM keys;
    } cases[] = {
        {"pan", MODE_PAN, {200, 150}, {236, 171}, Qt::NoModifier, 0},
        {"pan of five pixels", MODE_PAN, {200, 150}, {205, 145}, Qt::NoModifier, 0},
        {"zoom-in click", MODE_ZOOM_IN, {100, 80}, {100, 80}, Qt::NoModifier, 0},
        {"zoom-in rectangle", MODE_ZOOM_IN, {100, 80}, {300, 230}, Qt::NoModifier, 0},
        {"zoom-out rectangle", MODE_ZOOM_OUT, {100, 80}, {300, 230}, Qt::NoModifier, 0},
        {"pick", MODE_PICK, pa, pa, Qt::NoModifier, 0},
        {"select rectangle with Shift",
         MODE_SELECT_RECT,
         {10, 10},
         {390, 290},
         Qt::ShiftModifier,
         MK_SHIFT},
    };
    for (const auto& c : cases) {
        const Result viaQt = Run(c.mode, [&] { QtDrag(c.from, c.to, c.mods); });
        const Result viaMessages = Run(c.mode, [&] {
            Down(c.from.x(), c.from.y(), c.keys);
            Move((c.from.x() + c.to.x()) / 2, (c.from.y() + c.to.y()) / 2, MK_LBUTTON | c.keys);
            Move(c.to.x(), c.to.y(), MK_LBUTTON | c.keys);
            Up(c.to.x(), c.to.y(), c.keys);
        });
        ExpectExtent(viaQt.view, viaMessages.view, c.name);
        // Compares only the left and right edges with the start view's 540000 and 540400.
        const bool viewChanged = viaQt.view[0] != 540000.0 || viaQt.view[2] != 540400.0;
        // Picks, rectangle selection and the 5-pixel pan leave the view where it was; every other
        // case moves or zooms it.
        EXPECT_EQ(viewChanged,
                  c.mode != MODE_PICK && c.mode != MODE_SELECT_RECT && c.to != QPoint(205, 145))
            << c.name;
        EXPECT_EQ(viaQt.selected, viaMessages.selected) << c.name;
        EXPECT_TRUE(MapLockFree()) << c.name;
    }
    // Shift with a pick adds the second square.
    const Result both = Run(MODE_PICK, [&] {
        QTest::mouseClick(W(), Qt::LeftButton, Qt::NoModifier, pa);
        QTest::mouseClick(W(), Qt::LeftButton, Qt::ShiftModifier, pb);
    });
    EXPECT_EQ(both.selected, 2);
}

TEST_F(QtInput, ModifiersBecomeMkFlags)
{
    // With no tool active, the owner's recorded messages show the raw flags; Take clears earlier
    // ones.
    control->SetMode(MODE_NONE);
    owner.Take();
    // The press carries MK_LBUTTON with both modifiers. The release, sent after the button is up
    // and with only Control, carries MK_CONTROL alone.
    QTest::mousePress(W(), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(30, 40));
    QTest::mouseRelease(W(), Qt::LeftButton, Qt::ControlModifier, QPoint(30, 40));
    auto down = owner.Of(WM_LBUTTONDOWN);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].wParam, MK_LBUTTON | MK_SHIFT | MK_CONTROL);
    auto up = owner.Of(WM_LBUTTONUP);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].wParam, MK_CONTROL);
}

// Plus halves the view width and minus doubles it, from the keypad or the main keyboard; Insert
// leaves the width as it was.
TEST_F(QtInput, PlusAndMinusOfTheKeypadAndTheMainKeyboardZoom)
{
    const double w = control->GetViewWidth();
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        double width;
    } cases[] = {
        {"keypad plus", Qt::Key_Plus, Qt::KeypadModifier, w / 2},
        {"plus", Qt::Key_Plus, Qt::NoModifier, w / 2},
        {"keypad minus", Qt::Key_Minus, Qt::KeypadModifier, w * 2},
        {"minus", Qt::Key_Minus, Qt::NoModifier, w * 2},
        {"insert", Qt::Key_Insert, Qt::NoModifier, w},
    };
    for (const auto& c : cases) {
        // Reset per case so each key acts on the same start view.
        Reset();
        QTest::keyClick(W(), c.key, c.mods);
        EXPECT_NEAR(control->GetViewWidth(), c.width, 1e-6) << c.name;
    }
}

// A quarter of the view width is one arrow step.
TEST_F(QtInput, AHeldArrowKeyPansOnceWhenReleased)
{
    const CGeoRect start = control->GetViewExtent();
    const double quarter = (start[2] - start[0]) / 4;
    // Sends the event synchronously; the last argument marks it as an automatic repeat.
    auto send = [&](QEvent::Type t, bool repeat) {
        QKeyEvent e(t, Qt::Key_Left, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(W(), &e);
    };
    send(QEvent::KeyPress, false);
    for (int i = 0; i < 3; ++i) {  // the system repeats a held key as release and press pairs
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
    }
    send(QEvent::KeyRelease, false);
    // Three repeated pairs and a final release move the view by one step only.
    EXPECT_NEAR(control->GetViewExtent()[0], start[0] - quarter, 1e-6);
    // With Shift held (a real key press on the window) the step doubles.
    QTest::keyPress(W(), Qt::Key_Shift);
    QTest::keyClick(W(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyRelease(W(), Qt::Key_Shift);
    // From one step left to one step right is a move of two steps, the doubled Shift step.
    EXPECT_NEAR(control->GetViewExtent()[0], start[0] + quarter, 1e-6);
}

TEST_F(QtInput, TheWheelZoomsAboutTheCursor)
{
    const double w = control->GetViewWidth();
    const std::vector<double> under = MapPoint(300, 60);
    const QPointF pos(300, 60);
    // One notch forward: an angle delta of 120 vertical, no pixel delta, no buttons.
    QWheelEvent wheel(pos, W()->mapToGlobal(pos), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(W(), &wheel);
    EXPECT_NEAR(control->GetViewWidth(), w / 2, 1e-6);
    const std::vector<double> after = MapPoint(300, 60);
    // The map point under the cursor must stay within a 400th of the old width.
    EXPECT_NEAR(after[0], under[0], w / 400);
    EXPECT_NEAR(after[1], under[1], w / 400);
}

}  // namespace
