// Message boxes as QMessageBoxes and modal runs through the test hook.
#include <gtest/gtest.h>

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <string>
#include <thread>

#include "QtTestUtil.h"
#include "platform/msgbox.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/MessageLayer.h"
#include "platform/qt/Window.h"

namespace {

// Fixture that installs the Qt message boxes for each test and afterwards puts back whatever
// handler was there before, so one test's handler or modal hook does not carry into the next.
class Boxes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetMessageBoxHandler hands back the handler it replaces; that one is kept in old for
        // TearDown, and the empty handler stays only until InstallQtMessageBoxes sets the Qt one.
        old = SetMessageBoxHandler({});
        InstallQtMessageBoxes();
    }
    void TearDown() override
    {
        // The hook is cleared first, so a later test with no hook of its own runs its dialogs for
        // real instead of calling a lambda that captured this test's finished locals.
        SetModalRunHook({});
        SetMessageBoxHandler(old);
    }
    // Handler active before the test, restored in TearDown.
    MessageBoxHandler old;
};

// One row of the table: an MB_ type word, what the QMessageBox must show for it, the button the
// hook reports as pressed, and the ID MessageBox must return.
struct BoxCase {
    UINT type;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
    QMessageBox::Icon icon;
    int hookAnswer;  // what the "user" pressed (0: closed without a button)
    // ID MessageBox must return for hookAnswer; for example, IDNO when a yes/no box is closed with
    // 0.
    int result;
};

// Each row drives one MessageBox call through the modal hook, which inspects the box instead of
// showing it and answers as the user would.
TEST_F(Boxes, TypesGiveButtonsIconsDefaultsAndAnswers)
{
    // Rows with hookAnswer 0 cover closing without a button: MB_OK gives IDOK, MB_YESNO gives IDNO
    // and MB_YESNOCANCEL gives IDCANCEL. MB_DEFBUTTON2 moves the default from Yes to No, while an
    // answer of Yes still maps to IDYES.
    const BoxCase cases[] = {
        {MB_OK, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::Ok, IDOK},
        {MB_OK | MB_ICONWARNING, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Warning, 0, IDOK},
        {MB_OKCANCEL | MB_ICONERROR, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok,
         QMessageBox::Critical, QMessageBox::Cancel, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
         QMessageBox::Question, QMessageBox::No, IDNO},
        {MB_YESNO | MB_DEFBUTTON2, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
         QMessageBox::NoIcon, QMessageBox::Yes, IDYES},
        {MB_YESNO, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::NoIcon, 0,
         IDNO},
        {MB_YESNOCANCEL | MB_ICONINFORMATION,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
         QMessageBox::Information, 0, IDCANCEL},
        {MB_RETRYCANCEL, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry,
         QMessageBox::NoIcon, QMessageBox::Retry, IDRETRY},
    };
    for (const BoxCase& c : cases) {
        QString title, text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton def = QMessageBox::NoButton;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // The hook is set again on each pass and captures by reference, so it always reads the
        // current row and writes into this pass's locals; its return value stands for the button
        // pressed.
        SetModalRunHook([&](QDialog* d) {
            auto* box = qobject_cast<QMessageBox*>(d);
            EXPECT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            buttons = box->standardButtons();
            // defaultButton gives a QPushButton, and standardButton maps it back to the enum so it
            // can be compared with the row's defaultButton.
            def = box->standardButton(box->defaultButton());
            icon = box->icon();
            return c.hookAnswer;
        });
        // The type word is streamed on failure so that a mismatch names the row it came from.
        EXPECT_EQ(MessageBox(nullptr, "Kaart puudub", "Error", c.type), c.result) << c.type;
        EXPECT_EQ(title, "Error");
        EXPECT_EQ(text, "Kaart puudub");
        EXPECT_EQ(buttons, c.buttons) << c.type;
        EXPECT_EQ(def, c.defaultButton) << c.type;
        EXPECT_EQ(icon, c.icon) << c.type;
    }
}

// A text of many lines (a box naming hundreds of layers) shows its first lines, a mark that
// more follows, and the whole text behind the details button; a short one stays as given.
TEST_F(Boxes, ALongTextShowsItsFirstLinesAndTheWholeTextInTheDetails)
{
    // Number of lines put in, lines expected in the box's text, and whether a details text is
    // expected.
    struct Case {
        int lines;
        int shownLines;
        bool details;
    };
    // The cases straddle the limit. 3 and 16 lines are shown whole with no details. 17 or more
    // lines give 17 shown lines ending in "…" and the whole text in the details. 1200 lines check
    // that the shown part does not grow with the input.
    for (const Case c :
         {Case{3, 3, false}, Case{16, 16, false}, Case{17, 17, true}, Case{1200, 17, true}}) {
        std::string text;
        for (int i = 0; i < c.lines; ++i)
            text += (i ? "\r\n" : "") + std::string("Kihi k") + std::to_string(i) + " avamine";
        QString shown, details;
        int height = 0;
        SetModalRunHook([&](QDialog* d) {
            auto* box = qobject_cast<QMessageBox*>(d);
            shown = box->text();
            details = box->detailedText();
            // sizeHint is read inside the hook, while the box still exists; its height must stay
            // under 700 pixels however many lines are given.
            height = box->sizeHint().height();
            return QMessageBox::Ok;
        });
        EXPECT_EQ(MessageBox(nullptr, text.c_str(), "Viga", MB_OK | MB_ICONERROR), IDOK);
        // The line count is the newline count plus one; for example, 3 lines hold 2 newlines.
        EXPECT_EQ(shown.count(u'\n') + 1, c.shownLines) << c.lines;
        EXPECT_EQ(shown.endsWith(QStringLiteral("…")), c.details) << c.lines;
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Kihi k0 avamine"))) << c.lines;
        if (c.details) {
            // The details hold every line, and the last one ends with lines - 1; for 1200 lines,
            // that is number 1199.
            EXPECT_EQ(details.count(u'\n') + 1, c.lines);
            EXPECT_TRUE(details.endsWith(
                QString::fromStdString("Kihi k" + std::to_string(c.lines - 1) + " avamine")));
        } else {
            EXPECT_TRUE(details.isEmpty()) << c.lines;
        }
        EXPECT_LT(height, 700) << c.lines;
    }
}

// A path of thousands of characters in a box (an export to a very long path) is shown shortened
// in its middle, the words around it as they are, and whole behind the details button: the box
// is narrower than a screen of 1366 pixels.
TEST_F(Boxes, AVeryLongWordIsShownShortenedAndWholeInTheDetails)
{
    // Segments of a slash and 200 'k's are added until the path passes 2200 characters, which
    // takes eleven of them. This makes one unbroken word far wider than a screen, ended by
    // "/v.shp".
    std::string path = "/home/metsur/sügav";
    while (path.size() < 2200)
        path += "/" + std::string(200, 'k');
    path += "/v.shp";
    const std::string text =
        "punktid - kihi salvestamine ei õnnestunud!\r\n" + path + ": failinimi on liiga pikk";
    QString shown, details;
    int width = 0;
    SetModalRunHook([&](QDialog* d) {
        auto* box = qobject_cast<QMessageBox*>(d);
        shown = box->text();
        details = box->detailedText();
        width = box->sizeHint().width();
        return QMessageBox::Ok;
    });
    EXPECT_EQ(MessageBox(nullptr, text.c_str(), "Viga", MB_OK | MB_ICONWARNING), IDOK);
    // The first line and the start of the path, and then the path's end and the words after it,
    // must survive unchanged; only the middle of the path gives way to "…", which keeps the text
    // to 200 characters or fewer.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("punktid - kihi salvestamine ei õnnestunud!\r\n"
                                                "/home/metsur/sügav/kkk")))
        << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("kkk/v.shp: failinimi on liiga pikk")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("…")));
    EXPECT_LE(shown.size(), 200);
    // The details hold the whole text with each '\r' removed, so "\r\n" breaks become plain '\n'.
    EXPECT_EQ(details, QString::fromStdString(text).remove(u'\r'));
    // The size hint must be narrower than the 1366-pixel screen named above.
    EXPECT_LT(width, 1366);
}

// The box's parent must be the top-level widget of the owner window, not the child widget that the
// handle was attached to.
TEST_F(Boxes, OwnedByTheOwnerWindowsTopLevel)
{
    QWidget top;
    auto* child = new QWidget(&top);
    // Only the child gets a handle, so MessageBox has to go from it up to its top-level to find
    // the parent.
    HWND owner = AttachWindow(child, RecordProc, nullptr);
    QWidget* parent = nullptr;
    SetModalRunHook([&](QDialog* d) {
        parent = d->parentWidget();
        // 0 closes the box as if without a button; only the parent is checked here.
        return 0;
    });
    MessageBox(owner, "x", "Message", MB_OK);
    EXPECT_EQ(parent, &top);
}

// A MessageBox call from a worker thread must have its dialog run on the GUI thread, with the
// answer handed back to the worker.
TEST_F(Boxes, ABoxFromAWorkerIsShownOnTheGuiThread)
{
    std::atomic<bool> onGui{false};
    SetModalRunHook([&](QDialog*) {
        // The hook runs wherever the dialog is run, so IsGuiThread records which thread that was.
        onGui = IsGuiThread();
        return QMessageBox::Yes;
    });
    std::atomic<int> answer{0};
    std::thread worker([&] { answer = MessageBox(nullptr, "?", "Question", MB_YESNO); });
    // The worker blocks in MessageBox until the dialog has run; answer starts at 0 and IDYES is
    // not 0, so a nonzero value means the call has returned.
    ASSERT_TRUE(SpinUntil([&] { return answer.load() != 0; }));
    worker.join();
    EXPECT_EQ(answer.load(), IDYES);
    EXPECT_TRUE(onGui.load());
}

// With no hook, RunModal runs the dialog's own loop; the value passed to done() becomes RunModal's
// result, and a null dialog gives 0.
TEST(ModalRun, WithoutAHookTheDialogRunsForReal)
{
    SetModalRunHook({});
    QDialog dialog;
    // The zero-delay timer fires only once an event loop turns, which here is the dialog's own
    // loop inside RunModal; the dialog is the timer's context object.
    QTimer::singleShot(0, &dialog, [&] { dialog.done(7); });
    EXPECT_EQ(RunModal(&dialog), 7);
    EXPECT_EQ(RunModal(nullptr), 0);
}

}  // namespace
