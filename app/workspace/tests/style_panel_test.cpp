// The layer style panel over the real map: what it shows, its enabling rules, the ranges it
// writes back (with the clamps of the base layers), the label column, the style samples and
// closing by "Sulge", Esc or the close box alike.
#include <QComboBox>
#include <QPainter>
#include <QTest>

#include <set>

#include "LayerStyle.h"
#include "layer_fixture.h"
#include "platform/qt/ControlTable.h"
#include "shell/gui/ThemedControls.h"
#include "workspace/panels/DialogMapStyle.h"
#include "workspace/map/LayerNames.h"

namespace {

// Drives CDialogMapStyle over layers from LayerFixture and checks what reaches the CGisLayer once
// the panel closes. Each test installs a modal-run hook, which is handed the panel when it runs
// modally. The hook sets controls found by id, closes the panel by one of the CloseBy ways and
// returns the panel's result as the modal exit code. Dialogs the panel opens itself reach the same
// hook and are answered there. Cases are tables run in a loop, and each temporary layer is removed
// by name before the next case.
enum class CloseBy { Button, Esc, CloseBox };

// The cases closed by Esc or by the close box still expect the typed values stored, so every way
// of closing is expected to write back as the button does.
void Close(QDialog* d, CloseBy how)
{
    switch (how) {
    case CloseBy::Button:
        FindControl<QAbstractButton>(d, IDCANCEL)->click();
        break;
    case CloseBy::Esc:
        QTest::keyClick(d, Qt::Key_Escape);
        break;
    case CloseBy::CloseBox:
        d->show();  // the close box of the window on the screen
        d->close();
        break;
    }
}

void SetText(QDialog* d, int id, const char* text)
{
    FindControl<QLineEdit>(d, id)->setText(QString::fromUtf8(text));
}

// A click toggles the box, so it is made only when the state differs. It is aimed at the centre of
// BoxRect so that it lands on the box itself.
void SetCheck(QDialog* d, int id, bool on)
{
    auto* check = FindControl<CColorCheck>(d, id);
    if (check->GetCheck() != on)
        QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, check->BoxRect().center());
}

}  // namespace

class StylePanelTest : public LayerFixture {
protected:
    // Runs the panel for the layer; act sees it open and then closes it.
    void Run(CGisLayer* layer, const std::function<void(CDialogMapStyle*)>& act)
    {
        int runs = 0;
        // Any dialog other than the panel is answered with IDCANCEL. After act the panel must
        // already be hidden, so act has to close it.
        SetModalRunHook([&](QDialog* d) {
            auto* panel = dynamic_cast<CDialogMapStyle*>(d);
            if (!panel)
                return int(IDCANCEL);
            ++runs;
            act(panel);
            EXPECT_FALSE(panel->isVisible());
            return panel->result();
        });
        CDialogMapStyle panel(layer, dialog->GetHost(), dialog.get());
        panel.Run();
        // Exactly one panel run is expected per call; zero means the hook never saw a
        // CDialogMapStyle.
        EXPECT_EQ(runs, 1);
    }
};

TEST_F(StylePanelTest, ZoomRangesAreWrittenWithTheClampsOfTheBaseLayers)
{
    struct Case {
        const char* name;
        const char *a, *b, *c, *d;  // 1025, 1026, 1030, 1031
        bool zoomCheck, labelZoomCheck;
        CloseBy close;
        double zoomMin, zoomMax, labelMax, labelMin;
        int zoomOn, labelZoomOn;
    };
    // Clamps depend on the layer. "Eraldised" caps zoom max 7000,5 at 5000 and label max 6000 at
    // 5000, while "teed" keeps 20000. A decimal comma reads like a point, so "1234,5" gives
    // 1234.5. "x" and empty text give 0. For the base layers the stored range switches stay 1
    // whatever the checks say, while "metsad" and "teed" follow their checks.
    const Case cases[] = {
        {"KATASTER", "8000", "100", "10000", "50", false, false, CloseBy::Esc, 100, 5000, 2500, 50,
         1, 1},
        {CADASTRE_LAYER, "3000", "0", "10000", "3000", true, true, CloseBy::Button, 0, 3000, 2500,
         2500, 1, 1},
        {ZOD_LAYER, "", "", "", "", false, false, CloseBy::Esc, 0, 0, 0, 0, 1, 1},
        {"Eraldised", "7000,5", "20", "6000", "0", false, false, CloseBy::CloseBox, 20, 5000, 5000,
         0, 1, 1},
        {NOTICES_LAYER, "100.5", "x", "200", "10", false, true, CloseBy::Button, 0, 100.5, 200, 10,
         1, 1},
        {"metsad", "1234,5", "10.5", "800", "5", false, true, CloseBy::Esc, 10.5, 1234.5, 800, 5, 0,
         1},
        {"teed", "20000", "100", "9000", "1", true, false, CloseBy::CloseBox, 100, 20000, 9000, 1,
         1, 0},
    };
    for (const Case& c : cases) {
        CGisLayer* layer = AddTemp(c.name);
        // Labels on keeps the label-zoom check enabled, so SetCheck's click on it can change it.
        layer->SetAutoLabel(1);
        Run(layer, [&](CDialogMapStyle* p) {
            SetText(p, IDC_STYLE_ZOOM_MAX, c.a);
            SetText(p, IDC_STYLE_ZOOM_MIN, c.b);
            SetText(p, IDC_STYLE_LABEL_ZOOM_MAX, c.c);
            SetText(p, IDC_STYLE_LABEL_ZOOM_MIN, c.d);
            SetCheck(p, IDC_STYLE_ZOOM, c.zoomCheck);
            SetCheck(p, IDC_STYLE_LABEL_ZOOM, c.labelZoomCheck);
            Close(p, c.close);
        });
        EXPECT_DOUBLE_EQ(layer->GetZoomMin(), c.zoomMin) << c.name;
        EXPECT_DOUBLE_EQ(layer->GetZoomMax(), c.zoomMax) << c.name;
        EXPECT_DOUBLE_EQ(layer->GetLabelZoomMax(), c.labelMax) << c.name;
        EXPECT_DOUBLE_EQ(layer->GetLabelZoomMin(), c.labelMin) << c.name;
        EXPECT_EQ(layer->IsZoomRangeOn(), c.zoomOn) << c.name;
        EXPECT_EQ(layer->IsLabelZoomOn(), c.labelZoomOn) << c.name;
        // Removed so a later case or test can add a layer of the same name afresh.
        layers->RemoveLayerByName(c.name);
    }
}

TEST_F(StylePanelTest, ShowsTheLayerWithDecimalCommasAndEnablesByTheChecks)
{
    CGisLayer* layer = AddTemp("metsad");
    layer->SetZoomRange(12.25, 4500);
    layer->EnableZoomRange(0);
    layer->SetLabelZoomMax(2000.5);
    layer->SetLabelZoomMin(1);
    layer->EnableLabelZoom(1);
    layer->SetAutoLabel(1);
    layer->SetLabelOverlap(1);
    Run(layer, [&](CDialogMapStyle* p) {
        EXPECT_EQ(p->windowTitle(), "Kihi stiil : metsad");
        // Values are shown with one decimal and a comma: 4500 gives "4500,0" and 12.25 is rounded
        // to "12,3".
        EXPECT_EQ(FindControl<QLineEdit>(p, IDC_STYLE_ZOOM_MAX)->text(), "4500,0");
        EXPECT_EQ(FindControl<QLineEdit>(p, IDC_STYLE_ZOOM_MIN)->text(), "12,3");
        EXPECT_EQ(FindControl<QLineEdit>(p, IDC_STYLE_LABEL_ZOOM_MAX)->text(), "2000,5");
        EXPECT_TRUE(FindControl<CColorCheck>(p, IDC_STYLE_LABEL_OVER)->GetCheck());
        EXPECT_FALSE(FindControl<CColorCheck>(p, IDC_STYLE_LABEL_DUP)->GetCheck());
        auto enabled = [&](int id) { return FindControl<QWidget>(p, id)->isEnabled(); };
        struct Case {
            bool zoom, labels, labelZoom;
            bool e1025, e1029, e1030;
        };
        // Rules traced by the table: both range fields follow the zoom check. The label-zoom check
        // follows the labels check. The label range fields need both labels and label zoom on. The
        // duplicate box is enabled in every case.
        const Case cases[] = {
            {false, true, true, false, true, true},
            {true, true, false, true, true, false},
            {true, false, true, true, false, false},
            {false, false, false, false, false, false},
        };
        for (const Case& c : cases) {
            SetCheck(p, IDC_STYLE_ZOOM, c.zoom);
            SetCheck(p, IDC_STYLE_LABEL_ON, c.labels);
            SetCheck(p, IDC_STYLE_LABEL_ZOOM, c.labelZoom);
            p->UpdateEnabling();
            EXPECT_EQ(enabled(IDC_STYLE_ZOOM_MAX), c.e1025);
            EXPECT_EQ(enabled(IDC_STYLE_ZOOM_MIN), c.e1025);
            EXPECT_EQ(enabled(IDC_STYLE_LABEL_ZOOM), c.e1029);
            EXPECT_EQ(enabled(IDC_STYLE_LABEL_ZOOM_MAX), c.e1030);
            EXPECT_EQ(enabled(IDC_STYLE_LABEL_ZOOM_MIN), c.e1030);
            EXPECT_TRUE(enabled(IDC_STYLE_LABEL_DUP));
        }
        // Labels off leaves the label range's values in place; closing still writes them.
        SetText(p, IDC_STYLE_LABEL_ZOOM_MAX, "700");
        Close(p, CloseBy::Esc);
    });
    // The last case left labels off, and Esc still wrote that, the edited label max and the
    // untouched overlap flag.
    EXPECT_EQ(layer->IsAutoLabel(), 0);
    EXPECT_DOUBLE_EQ(layer->GetLabelZoomMax(), 700);
    EXPECT_EQ(layer->GetLabelOverlap(), 1);
}

TEST_F(StylePanelTest, TheLabelColumnSelectsAPlainFieldAndKeepsAnExpression)
{
    const std::string path = MakePoints("punktid.shp", {1200});
    CGisLayer* layer = layers->GetLayer(layers->AddLayer(nullptr, path.c_str(), 0, nullptr));
    ASSERT_NE(layer, nullptr);
    struct Case {
        const char* expression;
        int shown;           // selected item, -1 for none
        const char* choose;  // item chosen before closing, null for none
        const char* stored;
    };
    // "nimi" matches the field NIMI regardless of case and selects it. An expression that is not a
    // plain field selects nothing and is kept unless another item is chosen. An empty expression
    // stays empty.
    const Case cases[] = {
        {"nimi", 0, nullptr, "NIMI"},
        {"'Nr ' + NIMI", -1, nullptr, "'Nr ' + NIMI"},
        {"'Nr ' + NIMI", -1, "KOOD", "KOOD"},
        {"", -1, nullptr, ""},
    };
    for (const Case& c : cases) {
        layer->SetLabelExpression(c.expression);
        Run(layer, [&](CDialogMapStyle* p) {
            auto* column = FindControl<CStrComboBox>(p, IDC_STYLE_LABEL_COLUMN);
            ASSERT_EQ(column->count(), 2);
            EXPECT_EQ(column->itemText(0), "NIMI");
            EXPECT_EQ(column->currentIndex(), c.shown) << c.expression;
            if (c.choose)
                column->setCurrentIndex(column->findText(c.choose));
            Close(p, CloseBy::Esc);
        });
        const std::string stored = layer->GetLabelExpression();
        // When a field was selected, the stored name may differ from the expected one in case
        // only.
        EXPECT_TRUE(stored == c.stored ||
                    (c.shown == 0 && CStrW(stored.c_str()).EqualsNoCase(CStrW(c.stored))))
            << c.expression << " -> " << stored;
    }
}

TEST_F(StylePanelTest, APointStyleConfirmedGoesToTheLayerAtOnceOtherStylesOnClose)
{
    CGisLayer* layer = AddTemp("metsad");
    layer->GetStyle()->line.colour = 0x111111;
    int dialogs = 0;
    // The line and point buttons each open the map control's dialog, which the hook accepts and
    // counts, hence two dialogs.
    SetModalRunHook([&](QDialog* d) {
        auto* panel = dynamic_cast<CDialogMapStyle*>(d);
        if (!panel) {  // the map control's style dialog: OK
            ++dialogs;
            d->accept();
            return int(IDOK);
        }
        panel->style.line.colour = 0x222222;
        FindControl<QAbstractButton>(panel, IDC_STYLE_LINE)->click();
        // The line style stays in the panel until it closes, while confirming the point dialog
        // copies the whole panel style to the layer at once, so the earlier 0x222222 appears
        // there.
        EXPECT_EQ(layer->GetStyle()->line.colour, 0x111111u);
        FindControl<QAbstractButton>(panel, IDC_STYLE_POINT)->click();
        EXPECT_EQ(layer->GetStyle()->line.colour, 0x222222u);
        panel->style.line.colour = 0x333333;
        panel->labelHolder.text.size = 17;
        Close(panel, CloseBy::Button);
        return panel->result();
    });
    CDialogMapStyle panel(layer, dialog->GetHost(), dialog.get());
    panel.Run();
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(layer->GetStyle()->line.colour, 0x333333u);
    EXPECT_EQ(layer->GetLabelStyle()->size, 17);
}

TEST_F(StylePanelTest, APatternChosenForAnAreaOfOneColourKeepsTheBackgroundTheOperatorLeft)
{
    // Stands drawn in one colour: fill and background alike, as a plain fill needs them. A
    // pattern is chosen in the area dialog, its box "Taust läbipaistev" left or clicked.
    constexpr COLORREF kGreen = 0xAAE2C4;
    struct Case {
        int modeBefore;
        bool clickTransparent;
        int modeAfter;
    };
    // The background mode changes only when the transparency box is clicked, and then flips: 0
    // becomes BRUSH_TRANSPARENT and back.
    const Case cases[] = {
        {0, false, 0},
        {0, true, BRUSH_TRANSPARENT},
        {BRUSH_TRANSPARENT, false, BRUSH_TRANSPARENT},
        {BRUSH_TRANSPARENT, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.modeBefore << (c.clickTransparent ? " clicked" : ""));
        CGisLayer* layer = AddTemp(STANDS_LAYER);
        CBrushStyle& area = layer->GetStyle()->area;
        area.hatch = HATCH_SOLID;
        area.mode = c.modeBefore;
        area.fillColour = area.backColour = kGreen;
        std::set<QRgb> sampleColours;
        SetModalRunHook([&](QDialog* d) {
            auto* panel = dynamic_cast<CDialogMapStyle*>(d);
            if (!panel) {  // the map control's area dialog: a pattern chosen, OK
                // Control 1021 is the pattern list, where "5" is chosen, and control 1022 is the
                // box clicked when the case asks for it.
                auto* patterns = FindControl<QComboBox>(d, 1021);
                patterns->setCurrentIndex(patterns->findText(QString::number(5)));
                if (c.clickTransparent)
                    FindControl<QAbstractButton>(d, 1022)->click();
                FindControl<QAbstractButton>(d, IDOK)->click();
                return d->result();
            }
            auto* sample = FindControl<CMapStyleButton>(panel, IDC_STYLE_AREA);
            sample->click();
            const QImage picture = sample->grab().toImage();
            // Rows 10 to 23 and a 10-pixel margin on each side keep the sampled pixels inside the
            // sample, away from the button's frame.
            for (int y = 10; y < 24; ++y)
                for (int x = 10; x < picture.width() - 10; ++x)
                    sampleColours.insert(picture.pixel(x, y));
            Close(panel, CloseBy::Button);
            return panel->result();
        });
        CDialogMapStyle panel(layer, dialog->GetHost(), dialog.get());
        panel.Run();
        // Only the hatch and possibly the mode change; fill and background keep the green they
        // had.
        EXPECT_EQ(area.hatch, 5);
        EXPECT_EQ(area.mode, c.modeAfter);
        EXPECT_EQ(area.fillColour, kGreen);
        EXPECT_EQ(area.backColour, kGreen);
        // The sample shows what is stored: the pattern's lines over a see-through background,
        // or one colour where lines and background are alike.
        EXPECT_EQ(sampleColours.size() > 1, c.modeAfter == BRUSH_TRANSPARENT)
            << sampleColours.size();
        layers->RemoveLayerByName(STANDS_LAYER);
    }
}

TEST_F(StylePanelTest, AStyleButtonWithoutAStyleDrawsOnlyItsFace)
{
    CLayerStyle style;
    style.line.colour = 0x0000FF;  // red
    style.line.width = 6;
    style.line.style = PEN_SOLID;
    // Each button is built fresh with the same text and size, so the grabbed images can be
    // compared pixel for pixel.
    auto grab = [&](CLayerStyle* s, int kind) {
        CMapStyleButton button;
        button.setText("Joon");
        button.resize(90, 60);
        button.kind = kind;
        button.style = s;
        button.mapControl = control;
        return button.grab().toImage();
    };
    const QImage face = grab(nullptr, STYLE_SAMPLE_LINE);
    CColorButton plain;
    plain.setText("Joon");
    plain.resize(90, 60);
    const QImage plainFace = plain.grab().toImage();
    // Only the 3-D frame differs from a plain button: the inside is the same.
    EXPECT_EQ(face.copy(4, 4, 82, 52), plainFace.copy(4, 4, 82, 52));
    const QImage sample = grab(&style, STYLE_SAMPLE_LINE);
    int red = 0;
    // Inside the frame, a 6-pixel solid red line must cover more than 100 pixels, which the face
    // alone never shows.
    for (int y = 7; y < 53; ++y)
        for (int x = 7; x < 83; ++x)
            if (QColor(sample.pixel(x, y)) == QColor(255, 0, 0))
                ++red;
    EXPECT_GT(red, 100);
}
