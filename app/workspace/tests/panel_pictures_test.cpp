// The workspace's panels as a person sees them: each grabbed with realistic content (written as
// PNG into the folder named by TV_WINDOW_PICTURES when set), its captions fitting their
// controls and its coloured buttons in their colours.
#include <QDir>
#include <QFontMetrics>
#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>

#include "map_fixture.h"
#include "testing/WindowPictures.h"
#include "shell/gui/ThemedControls.h"
#include "workspace/panels/DialogMapEdit.h"
#include "workspace/panels/DialogMapMoodik.h"
#include "workspace/panels/DialogMapSelect.h"
#include "workspace/panels/DialogMapSkaala.h"
#include "workspace/panels/DialogPrint.h"

namespace {

int CountNear(const QImage& img, QRgb rgb, int tolerance)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            n += std::abs(qRed(p) - qRed(rgb)) <= tolerance &&
                 std::abs(qGreen(p) - qGreen(rgb)) <= tolerance &&
                 std::abs(qBlue(p) - qBlue(rgb)) <= tolerance;
        }
    return n;
}

// Every visible button's widest caption line fits inside the button.
void ExpectCaptionsFit(QWidget* panel)
{
    for (auto* b : panel->findChildren<CColorButton*>()) {
        if (b->isHidden())
            continue;
        const QFontMetrics fm(b->font());
        for (const QString& line : b->CaptionText().split(QLatin1Char('\n')))
            EXPECT_LE(fm.horizontalAdvance(line), b->width() - 2)
                << line.toStdString() << " in " << ControlId(b);
    }
}

using PanelPictures = MapFixture;

// The program's dark palette for the application while it lives (the panels keep their own
// light colours on it).
class DarkPalette {
public:
    DarkPalette() : old(QApplication::palette())
    {
        QPalette dark = old;
        dark.setColor(QPalette::Window, QColor(37, 37, 38));
        dark.setColor(QPalette::Base, QColor(24, 24, 24));
        dark.setColor(QPalette::Text, QColor(230, 230, 230));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        QApplication::setPalette(dark);
    }
    ~DarkPalette() { QApplication::setPalette(old); }
    DarkPalette(const DarkPalette&) = delete;
    DarkPalette& operator=(const DarkPalette&) = delete;

private:
    QPalette old;
};

// The share of the picture's pixels in that rectangle that are dark (grey level below 80).
double DarkShare(const QImage& panel, const QRect& r)
{
    int dark = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            dark += qGray(panel.pixel(x, y)) < 80 ? 1 : 0;
    return double(dark) / std::max(1, r.width() * r.height());
}

TEST_F(PanelPictures, MeasuringPanelAfterATriangle)
{
    TheAppData().measureDist = 0;
    dialog->ShowMeasurePanel(true);
    auto* panel = dynamic_cast<CDialogMapMoodik*>(dialog->GetPanel(MapPanel::Measure));
    ASSERT_NE(panel, nullptr);
    ClickMap(1000, 1000);
    ClickMap(1300, 1000);
    ClickMap(1300, 1400);
    SendMessage(control->GetHwnd(), WM_KEYUP, VK_RETURN, 1);
    Pump();
    const QImage img = GrabWindowPicture(panel, "measure_panel");
    ExpectCaptionsFit(panel);
    EXPECT_GT(CountNear(img, qRgb(92, 173, 50), 40), 50) << "the green finish button";
    EXPECT_GT(CountNear(img, qRgb(173, 50, 50), 40), 50) << "the red close button";
    EXPECT_EQ(panel->GetLineCount(), 4);
}

TEST_F(PanelPictures, EditStripSelectionBarAndCoordinatesPanel)
{
    const int a = Add(userDraw, "POLYGON ((539900 6499900, 540100 6499900, 540100 6500100, 539900 "
                                "6500100, 539900 6499900))");
    Select(userDraw, {a});
    dialog->ShowEditPanel(true);
    dialog->ShowSelectionPanel(true);
    control->SetView(1000, 540000, 6500000);
    EXPECT_EQ(control->GetCenter().x, 540000);
    dialog->ShowScalePanel(true);
    struct Shot {
        MapPanel panel;
        const char* name;
    };
    for (const Shot s :
         {Shot{MapPanel::Edit, "edit_strip"}, Shot{MapPanel::Selection, "selection_bar"},
          Shot{MapPanel::Scale, "scale_panel"}}) {
        CFormTemplate* panel = dialog->GetPanel(s.panel);
        ASSERT_NE(panel, nullptr) << s.name;
        EXPECT_TRUE(panel->isVisible()) << s.name;
        const QImage img = GrabWindowPicture(panel, s.name);
        EXPECT_FALSE(img.isNull());
        ExpectCaptionsFit(panel);
    }
    GrabWindowPicture(dialog.get(), "map_dialog_with_panels");
}

// The print panel's explanatory text and the GPS panel's monitor are multi-line edits: under
// the program's dark palette they stay light fields in the light panels, as the single-line
// edits beside them are.
TEST_F(PanelPictures, MultiLineEditsAreLightFieldsInTheDarkProgram)
{
    DarkPalette dark;
    struct Shot {
        MapPanel panel;
        int edit;
        const char* name;
    };
    for (const Shot s : {Shot{MapPanel::Print, IDC_PRINT_TEXT, "print_panel"},
                         Shot{MapPanel::Gps, 1055, "gps_panel"}}) {
        if (s.panel == MapPanel::Print)
            dialog->ShowPrintPanel(true);
        else
            dialog->ShowGpsPanel(true);
        CFormTemplate* panel = dialog->GetPanel(s.panel);
        ASSERT_NE(panel, nullptr) << s.name;
        panel->SetColorScheme(COLOR_SCHEME_LIGHT);  // the scheme of the program's panels
        auto* edit = panel->GetDlgItem<QPlainTextEdit>(s.edit);
        ASSERT_NE(edit, nullptr) << s.name;
        Pump();
        const QImage img = GrabWindowPicture(panel, s.name);
        EXPECT_LT(DarkShare(img, edit->geometry().adjusted(3, 3, -3, -3)), 0.05) << s.name;
        EXPECT_LT(DarkShare(img, img.rect()), 0.2) << s.name << ": the panel is light";
        ExpectCaptionsFit(panel);
    }
}

}  // namespace
