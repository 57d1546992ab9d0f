// The style dialogs through the library as the main program opens them, scripted through the
// modal-run and colour-chooser hooks: OK writes the record, Cancel leaves it, and the dialogs'
// controls behave as their tables say. With TV_PICTURES_DIR set, a picture of each dialog is
// written into that folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSlider>

#include <cstring>
#include <functional>

#include "LayerStyle.h"
#include "MapControl.h"
#include "MapFixture.h"
#include "platform/qt/ControlTable.h"
#include "platform/qt/Dialogs.h"

namespace {

using Script = std::function<void(QDialog*)>;

// Runs every modal dialog through the script, then answers as the dialog ended.
class ModalScript {
public:
    // The hook shows the dialog, lets it settle, counts the run, plays the script, then hides it.
    // It returns Rejected if the dialog is still visible, else the result the dialog ended with.
    // The destructor puts back the hook that was there, so nested scripts undo in reverse order.
    explicit ModalScript(Script script)
    {
        old_ = SetModalRunHook([this, script](QDialog* d) {
            d->show();
            Settle();
            ++runs;
            script(d);
            // After an OK or Cancel click the dialog has hidden itself and result() holds its
            // answer; a dialog the script left open counts as cancelled.
            const int result = d->isVisible() ? QDialog::Rejected : d->result();
            d->hide();
            return result;
        });
    }
    ~ModalScript() { SetModalRunHook(old_); }
    int runs = 0;

private:
    ModalRunHook old_;
};

// Answers the colour chooser: a colour, or a cancel when none is given.
class ColourScript {
public:
    // Records the colour each request starts from. With no answer it reports a cancel and leaves
    // chosen unwritten.
    explicit ColourScript(std::optional<COLORREF> answer)
    {
        old_ = SetColorChooserHook([this, answer](QWidget*, COLORREF initial, COLORREF* chosen) {
            asked.push_back(initial);
            if (!answer)
                return false;
            *chosen = *answer;
            return true;
        });
    }
    ~ColourScript() { SetColorChooserHook(old_); }
    std::vector<COLORREF> asked;

private:
    ColorChooserHook old_;
};

// Looks up a dialog control by its numeric id. A missing one is a non-fatal failure naming the id,
// and the null is still returned.
template <class W> W* Ctl(QDialog* d, int id)
{
    W* w = FindControl<W>(d, id);
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
}

// A negative x means the widget's centre. Press and release go straight to the widget, then one
// settle pass lets their effects run.
void Click(QWidget* w, QPoint at = QPoint(-1, -1))
{
    if (at.x() < 0)
        at = w->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
    Settle(1);
}

// Sends a key down and up straight to the widget, without the window system.
void Press(QWidget* w, int key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    QApplication::sendEvent(w, &up);
}

void Ok(QDialog* d)
{
    Ctl<QAbstractButton>(d, IDOK)->click();
}
void Cancel(QDialog* d)
{
    Ctl<QAbstractButton>(d, IDCANCEL)->click();
}
void Type(QDialog* d, int id, const char* text)
{
    Ctl<QLineEdit>(d, id)->setText(text);
}

// Writes the dialog's picture into the folder TV_PICTURES_DIR names, when it names one.
void Picture(QDialog* d, const char* name)
{
    Settle();
    const QImage shot = d->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    if (const char* folder = std::getenv("TV_PICTURES_DIR"))
        shot.save(QString::fromUtf8(folder) + "/" + name + ".png");
}

class StyleDialog : public ControlFixture {
protected:
    StyleDialog() : ControlFixture("sorvik-dialog-") { }
    // Each pixel encodes its position: red is the column cut to 8 bits, green the row and blue 90.
    // Column 40, row 20 is (40,20,90); columns from 256 on wrap, so 260 gives 4.
    std::string MakeRaster()
    {
        GDALAllRegister();
        const std::string path = (dir / "foto.tif").string();
        GDALDatasetH ds =
            GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 300, 200, 3, GDT_Byte, nullptr);
        // Two map units per pixel, north-up, so the 200 rows span 6400400 down to 6400000.
        double gt[6] = {600000, 2, 0, 6400400, 0, -2};
        GDALSetGeoTransform(ds, gt);
        std::vector<uint8_t> band(300 * 200);
        for (int b = 0; b < 3; ++b) {
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 300; ++x)
                    band[y * 300 + x] = static_cast<uint8_t>(b == 0 ? x : b == 1 ? y : 90);
            EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(ds, b + 1), GF_Write, 0, 0, 300, 200,
                                   band.data(), 300, 200, GDT_Byte, 0, 0),
                      CE_None);
        }
        GDALClose(ds);
        return path;
    }
};

// A style with every part filled in, the start for each case, so a written field shows against a
// known value.
CLayerStyle SomeStyle()
{
    CLayerStyle s;
    s.symbol.kind = SYMBOL_FONT_GLYPH;
    std::strcpy(s.symbol.name, "Brenvolt Map");
    s.symbol.code = 40;
    s.symbol.size = 16;
    s.symbol.colour = RGB(200, 30, 30);
    s.line = CPenStyle{RGB(0, 0, 200), 3, PEN_SOLID, 0, nullptr, nullptr};
    s.area.hatch = HATCH_SOLID;
    s.area.fillColour = RGB(196, 226, 170);
    s.area.outline = 1;
    s.area.outlinePen = CPenStyle{RGB(70, 120, 60), 2, PEN_SOLID, 0, nullptr, nullptr};
    std::strcpy(s.text.face, "Arial");
    s.text.size = 12;
    s.text.colour = RGB(20, 70, 20);
    s.text.placement = PLACE_CENTRE;
    return s;
}

// open runs the control's editor on one part of the record, change makes one edit in the dialog,
// and changed checks the record for that edit.
struct DialogCase {
    const char* name;
    std::function<bool(MapControl*, CLayerStyle*)> open;
    Script change;                                    // one edit in the dialog
    std::function<bool(const CLayerStyle&)> changed;  // the record shows it
};

}  // namespace

TEST_F(StyleDialog, OkWritesTheRecordAndCancelLeavesIt)
{
    const std::string raster = MakeRaster();
    // Box 1011 sets the symbol size. Index 4 of list 1015 gives line style 5. Button 1020 turns
    // the start style's outline off, and 1025 turns bold on. Box 1051 sets the raster contrast.
    const DialogCase cases[] = {
        {"symbol", [](MapControl* c, CLayerStyle* s) { return c->EditSymbolStyle(&s->symbol); },
         [](QDialog* d) { Type(d, 1011, "33"); },
         [](const CLayerStyle& s) { return s.symbol.size == 33; }},
        {"line", [](MapControl* c, CLayerStyle* s) { return c->EditLineStyle(&s->line); },
         [](QDialog* d) { Ctl<QComboBox>(d, 1015)->setCurrentIndex(4); },
         [](const CLayerStyle& s) { return s.line.style == 5; }},
        {"area", [](MapControl* c, CLayerStyle* s) { return c->EditAreaStyle(&s->area); },
         [](QDialog* d) { Ctl<QAbstractButton>(d, 1020)->click(); },
         [](const CLayerStyle& s) { return s.area.outline == 0; }},
        {"text", [](MapControl* c, CLayerStyle* s) { return c->EditTextStyle(&s->text); },
         [](QDialog* d) { Ctl<QAbstractButton>(d, 1025)->click(); },
         [](const CLayerStyle& s) { return s.text.bold == 1; }},
        {"raster",
         [&](MapControl* c, CLayerStyle* s) {
             return c->EditRasterStyle(&s->image, raster.c_str());
         },
         [](QDialog* d) { Type(d, 1051, "-40"); },
         [](const CLayerStyle& s) { return s.image.contrast == -40; }},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CLayerStyle original = SomeStyle();
        // Cancel first, then OK, each on a fresh copy of the start style.
        for (bool ok : {false, true}) {
            CLayerStyle style = original;
            ModalScript script([&](QDialog* d) {
                c.change(d);
                if (ok) {
                    Picture(d, (std::string("style-dialog-") + c.name).c_str());
                    Ok(d);
                } else {
                    Cancel(d);
                }
            });
            // The editor returns true only when the dialog ended with OK, and the dialog runs once
            // either way.
            EXPECT_EQ(c.open(control, &style), ok);
            EXPECT_EQ(script.runs, 1);
            EXPECT_EQ(c.changed(style), ok);
            if (!ok) {
                // Cancel leaves every byte of the record as it was.
                EXPECT_EQ(std::memcmp(&style, &original, sizeof style), 0)
                    << "Cancel writes nothing";
            }
        }
    }
    EXPECT_TRUE(boxes.Take().empty());
    // A null record gives false.
    EXPECT_FALSE(control->EditLineStyle(nullptr));
}

TEST_F(StyleDialog, PatternNineSelectsNinetyAndIsKeptUntilAnotherIsPicked)
{
    CBrushStyle area = SomeStyle().area;
    area.hatch = 9;
    ModalScript script([](QDialog* d) {
        // A stored hatch of 9 is shown as the item "90".
        EXPECT_EQ(Ctl<QComboBox>(d, 1021)->currentText(), "90");
        Ok(d);
    });
    ASSERT_TRUE(control->EditAreaStyle(&area));
    // OK without a new pick keeps 9; only a pick such as "12" writes the list's value.
    EXPECT_EQ(area.hatch, 9);
    ModalScript pick([](QDialog* d) {
        QComboBox* list = Ctl<QComboBox>(d, 1021);
        list->setCurrentIndex(list->findText("12"));
        Ok(d);
    });
    ASSERT_TRUE(control->EditAreaStyle(&area));
    EXPECT_EQ(area.hatch, 12);
}

TEST_F(StyleDialog, TransparentBackgroundHidesTheBackgroundColour)
{
    CBrushStyle area = SomeStyle().area;
    area.mode = BRUSH_TRANSPARENT;
    ModalScript script([](QDialog* d) {
        // Control 1019 is hidden while the brush is transparent; button 1022 shows it and turns
        // the mode back to 0.
        QWidget* back = Ctl<QWidget>(d, 1019);
        EXPECT_TRUE(back->isHidden());
        Ctl<QAbstractButton>(d, 1022)->click();
        EXPECT_FALSE(back->isHidden());
        Ok(d);
    });
    ASSERT_TRUE(control->EditAreaStyle(&area));
    EXPECT_EQ(area.mode, 0);
}

TEST_F(StyleDialog, PlacementRadios)
{
    // A stored placement, the radio among 1029..1037 it ticks, an optional radio to click, and the
    // placement OK writes.
    struct Case {
        int stored;
        int ticked;  // 0: none
        int click;   // 0: none
        // The cases trace one mapping: 1029..1032 are 1..4, 1033 is 0 and 1034..1037 are 5..8.
        // Values outside 0..8 (12, -1) tick nothing; 12 is kept when nothing is clicked.
        int result;
    } cases[] = {
        {7, 1036, 1029, 1}, {0, 1033, 1037, 8}, {5, 1034, 1033, 0},
        {12, 0, 0, 12},     {-1, 0, 1032, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        CTextStyle text = SomeStyle().text;
        text.placement = c.stored;
        ModalScript script([&](QDialog* d) {
            // At most one of the nine radios is ticked, and it is the expected one.
            for (int id = 1029; id <= 1037; ++id)
                EXPECT_EQ(Ctl<QAbstractButton>(d, id)->isChecked(), id == c.ticked) << id;
            if (c.click)
                Ctl<QAbstractButton>(d, c.click)->click();
            Ok(d);
        });
        ASSERT_TRUE(control->EditTextStyle(&text));
        EXPECT_EQ(text.placement, c.result);
    }
}

TEST_F(StyleDialog, HaloColourChosenOrCancelledTurnsTheHaloOn)
{
    for (const std::optional<COLORREF> answer :
         {std::optional<COLORREF>(), std::optional<COLORREF>(RGB(1, 2, 3))}) {
        SCOPED_TRACE(answer ? "chosen" : "cancelled");
        CTextStyle text = SomeStyle().text;
        text.halo = 0;
        text.haloColour = RGB(220, 220, 220);
        ColourScript colours(answer);
        ModalScript script([](QDialog* d) {
            // Clicking colour box 1006 asks the chooser and ticks the halo box 1005 whether or not
            // a colour comes back.
            Click(Ctl<QWidget>(d, 1006));
            EXPECT_TRUE(Ctl<QAbstractButton>(d, 1005)->isChecked());
            Ok(d);
        });
        ASSERT_TRUE(control->EditTextStyle(&text));
        ASSERT_EQ(colours.asked.size(), 1u);
        EXPECT_EQ(colours.asked[0], RGB(220, 220, 220)) << "the chooser starts at the colour";
        EXPECT_EQ(text.halo, 1);
        // Only a chosen colour replaces the halo colour.
        EXPECT_EQ(text.haloColour, answer ? *answer : RGB(220, 220, 220));
    }
    // The symbol's colour box.
    CSymbolStyle symbol = SomeStyle().symbol;
    ColourScript colours(RGB(9, 8, 7));
    ModalScript script([](QDialog* d) {
        // The symbol dialog's colour box 1002 changes the colour but leaves the symbol's halo off.
        Click(Ctl<QWidget>(d, 1002));
        Ok(d);
    });
    ASSERT_TRUE(control->EditSymbolStyle(&symbol));
    EXPECT_EQ(symbol.colour, RGB(9, 8, 7));
    EXPECT_EQ(symbol.halo, 0);
}

TEST_F(StyleDialog, TypedValuesAreHeldToTheSlidersRange)
{
    struct Case {
        const char* typed;
        int slider;
        int stored;
    } cases[] = {{"200", 100, 100}, {"-5", 0, 0}, {"45", 45, 45}, {"07", 7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CPenStyle line = SomeStyle().line;
        ModalScript script([&](QDialog* d) {
            Type(d, 1017, c.typed);
            EXPECT_EQ(Ctl<QSlider>(d, 1038)->value(), c.slider);
            Ok(d);
        });
        ASSERT_TRUE(control->EditLineStyle(&line));
        EXPECT_EQ(line.transparency, c.stored);
    }
}

TEST_F(StyleDialog, ANumberBoxWithoutANumberKeepsTheDialogOpenAndWritesNothing)
{
    CPenStyle line = SomeStyle().line;
    const CPenStyle original = line;
    ModalScript script([](QDialog* d) {
        // Text with no number in box 1011 makes OK show an error box and keeps the dialog open, so
        // only Cancel ends it and nothing is written.
        Type(d, 1011, "paks");
        Ok(d);
        EXPECT_TRUE(d->isVisible()) << "the dialog stays open";
        Cancel(d);
    });
    EXPECT_FALSE(control->EditLineStyle(&line));
    EXPECT_EQ(std::memcmp(&line, &original, sizeof line), 0);
    const auto shown = boxes.Take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Please enter an integer.");
}

TEST_F(StyleDialog, SliderMovesByKeyAndByClickUpdateTheBoxAndTheRecord)
{
    CSymbolStyle symbol = SomeStyle().symbol;
    symbol.size = 20;
    ModalScript script([](QDialog* d) {
        QSlider* size = Ctl<QSlider>(d, 1003);
        size->setFocus();
        // Each Right key raises the size slider by one, 20 to 22, and box 1011 follows.
        Press(size, Qt::Key_Right);
        Press(size, Qt::Key_Right);
        EXPECT_EQ(Ctl<QLineEdit>(d, 1011)->text(), "22");
        // A click puts the thumb where it lands: the far end of the channel is the maximum.
        QSlider* angle = Ctl<QSlider>(d, 1008);
        Click(angle, QPoint(angle->width() - 1, angle->height() / 2));
        EXPECT_EQ(angle->value(), 360);
        EXPECT_EQ(Ctl<QLineEdit>(d, 1012)->text(), "360");
        Click(angle, QPoint(0, angle->height() / 2));
        EXPECT_EQ(angle->value(), 0);
        Click(angle, QPoint(angle->width() / 2, angle->height() / 2));
        // A click at the middle of the channel lands within 10 of 180.
        EXPECT_NEAR(angle->value(), 180, 10);
        Ok(d);
    });
    ASSERT_TRUE(control->EditSymbolStyle(&symbol));
    EXPECT_EQ(symbol.size, 22);
    EXPECT_NEAR(static_cast<int>(symbol.angle), 180, 10);
}

TEST_F(StyleDialog, ATextAngleKeepsItsValueUnlessEdited)
{
    CTextStyle text = SomeStyle().text;
    text.angle = 45.7;
    ModalScript untouched([](QDialog* d) {
        // The box shows the angle cut to a whole number, 45. OK without an edit keeps 45.7, so the
        // box is written back only when changed.
        EXPECT_EQ(Ctl<QLineEdit>(d, 1028)->text(), "45");
        Ok(d);
    });
    ASSERT_TRUE(control->EditTextStyle(&text));
    EXPECT_DOUBLE_EQ(text.angle, 45.7);
    ModalScript edited([](QDialog* d) {
        Type(d, 1028, "30");
        Ok(d);
    });
    ASSERT_TRUE(control->EditTextStyle(&text));
    EXPECT_DOUBLE_EQ(text.angle, 30.0);
}

TEST_F(StyleDialog, FontListsAndAnImageSymbolKeepingItsName)
{
    CTextStyle text = SomeStyle().text;
    std::strcpy(text.face, "DejaVu Sans");
    ModalScript script([](QDialog* d) {
        // Font list 1000 opens at the record's face; picking another writes its name. This needs
        // both fonts installed.
        QComboBox* fonts = Ctl<QComboBox>(d, 1000);
        EXPECT_EQ(fonts->currentText(), "DejaVu Sans");
        EXPECT_EQ(fonts->findText("DejaVu Sans"), fonts->currentIndex());
        const int liberation = fonts->findText("Liberation Serif");
        ASSERT_GE(liberation, 0);
        fonts->setCurrentIndex(liberation);
        Ok(d);
    });
    ASSERT_TRUE(control->EditTextStyle(&text));
    EXPECT_STREQ(text.face, "Liberation Serif");

    CSymbolStyle image = SomeStyle().symbol;
    image.kind = SYMBOL_IMAGE;
    std::strcpy(image.name, "pilt.png");
    image.code = 999;  // no such symbol: the first item's code is taken
    ModalScript symbols([](QDialog* d) {
        EXPECT_GT(Ctl<QComboBox>(d, 1001)->count(), 0);
        Ok(d);
    });
    ASSERT_TRUE(control->EditSymbolStyle(&image));
    EXPECT_STREQ(image.name, "pilt.png");
    // The image name is kept while the unknown code is replaced.
    EXPECT_NE(image.code, 999);
}

TEST_F(StyleDialog, RasterDialogWithAndWithoutAFile)
{
    const std::string raster = MakeRaster();
    CImageStyle style;
    ModalScript query([](QDialog* d) {
        // For a query file, controls 1054 to 1057 are hidden, including the scroll bar and both
        // zoom buttons.
        for (int id : {1054, 1055, 1056, 1057})
            EXPECT_TRUE(Ctl<QWidget>(d, id)->isHidden()) << id;
        Picture(d, "style-dialog-raster-pattern");
        Ok(d);
    });
    ASSERT_TRUE(control->EditRasterStyle(&style, "kihid/paring.QRY"));

    // A pick of the preview's top-left pixel: red is the column, green the row.
    ModalScript pick([](QDialog* d) {
        QScrollBar* bar = Ctl<QScrollBar>(d, 1055);
        EXPECT_FALSE(bar->isHidden());
        const int page = bar->pageStep();
        // A closer zoom shows less of the raster, so the scroll bar's page shrinks.
        Ctl<QAbstractButton>(d, 1056)->click();  // zoom 130
        Settle();
        EXPECT_LT(bar->pageStep(), page) << "a closer zoom shows less of the raster";
        Ctl<QAbstractButton>(d, 1057)->click();  // 110
        Ctl<QAbstractButton>(d, 1057)->click();  // 90
        Ctl<QAbstractButton>(d, 1057)->click();  // 70
        Ctl<QAbstractButton>(d, 1057)->click();  // 50: the raster's 300 columns in 150 pixels
        Settle();
        QAbstractButton* pickButton = Ctl<QAbstractButton>(d, 1060);
        pickButton->click();
        EXPECT_TRUE(pickButton->isChecked());
        QWidget* group = Ctl<QWidget>(d, 1014);
        // The preview is the child under the centre of group 1014.
        QWidget* pane = group->childAt(group->rect().center());
        ASSERT_NE(pane, nullptr);
        // At zoom 50, preview pixel (20,10) is raster pixel (40,20), whose colour MakeRaster made
        // (40,20,90). The click ends pick mode.
        Click(pane, QPoint(20, 10));
        EXPECT_FALSE(pickButton->isChecked());
        Ok(d);
    });
    ASSERT_TRUE(control->EditRasterStyle(&style, raster.c_str()));
    EXPECT_EQ(style.keyColour, RGB(40, 20, 90));
    // The pick sets the key colour but leaves the key off.
    EXPECT_EQ(style.colourKey, 0) << "the pick does not switch the key on";
}

TEST_F(StyleDialog, OpenListsShowTheirItemsDrawn)
{
    // The lists of the area, text and symbol dialogs, opened one after the other.
    auto look = [](QDialog* d, std::initializer_list<int> ids) {
        for (int id : ids) {
            QComboBox* list = Ctl<QComboBox>(d, id);
            list->showPopup();
            Settle();
            const QImage shown = list->view()->grab().toImage();
            list->hidePopup();
            ASSERT_FALSE(shown.isNull());
            // Items are drawn by the engine on their light background (a selected one on light
            // green), with dark marks on it.
            int dark = 0, light = 0;
            // Engine-drawn items should give more than 30 dark pixels (grey below 64) and more
            // than 100 light ones (above 180) in the open list.
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x) {
                    const int grey = qGray(shown.pixel(x, y));
                    dark += grey < 64;
                    light += grey > 180;
                }
            EXPECT_GT(dark, 30) << id;
            EXPECT_GT(light, 100) << id;
            if (const char* folder = std::getenv("TV_PICTURES_DIR"))
                shown.save(QString::fromUtf8(folder) +
                           QString("/style-list-%1-%2.png").arg(d->objectName()).arg(id));
        }
        // Each dialog ends with Cancel, so the editors below return false.
        Cancel(d);
    };
    CLayerStyle style = SomeStyle();
    {
        ModalScript script([&](QDialog* d) { look(d, {1021, 1015}); });
        EXPECT_FALSE(control->EditAreaStyle(&style.area));
    }
    {
        ModalScript script([&](QDialog* d) { look(d, {1000}); });
        EXPECT_FALSE(control->EditTextStyle(&style.text));
    }
    {
        ModalScript script([&](QDialog* d) { look(d, {1000, 1001}); });
        EXPECT_FALSE(control->EditSymbolStyle(&style.symbol));
    }
}
