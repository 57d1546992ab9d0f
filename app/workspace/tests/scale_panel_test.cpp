// The coordinates and scale panel over the real map control: the fields kept in step both
// ways, swapped entries, decimal commas, OK with the caret still in a field, and the panel's
// numbers against PROJ's transformation of L-EST97.
#include <proj.h>

#include <QFocusEvent>
#include <cmath>
#include <random>

#include "Units.h"
#include "map_fixture.h"
#include "shell/WindowText.h"
#include "workspace/gps/Coords.h"
#include "workspace/panels/DialogMapSkaala.h"
#include "workspace/map/MapHost.h"

namespace {

class ScalePanelTest : public MapFixture {
protected:
    CDialogMapSkaala* Panel()
    {
        dialog->ShowScalePanel(true);
        auto* panel = dynamic_cast<CDialogMapSkaala*>(dialog->GetPanel(MapPanel::Scale));
        EXPECT_NE(panel, nullptr);
        return panel;
    }
    QWidget* Field(int id) { return panel->GetDlgItem<QWidget>(id); }
    std::string Text(int id) { return GetWindowStr(Field(id)).Utf8(); }
    void Type(int id, const char16_t* text)
    {
        QFocusEvent in(QEvent::FocusIn);
        QCoreApplication::sendEvent(Field(id), &in);
        SetWindowStr(Field(id), CStrW(text));
    }
    // Typing into the field and leaving it.
    void Enter(int id, const char16_t* text)
    {
        Type(id, text);
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(Field(id), &out);
    }
    static std::string Number(double value, int decimals)
    {
        return CStrW().SetNumber(value, decimals).Utf8();
    }
    void SetUp() override
    {
        MapFixture::SetUp();
        panel = Panel();
    }
    CDialogMapSkaala* panel = nullptr;
};

TEST_F(ScalePanelTest, RefreshShowsTheViewCentreWidthAndDegreesWithDecimalCommas)
{
    control->SetView(2500.7, 540000.04, 6500000.06);
    panel->Refresh();
    EXPECT_EQ(Text(IDC_SCALE_X), "540000,0");
    EXPECT_EQ(Text(IDC_SCALE_Y), "6500000,1");
    EXPECT_EQ(Text(IDC_SCALE_WIDTH), "2500");
    double lon = 540000.0, lat = 6500000.1;
    Lest97ToGeo(lon, lat);
    EXPECT_EQ(Text(IDC_SCALE_LON), Number(lon, 5));
    EXPECT_EQ(Text(IDC_SCALE_LAT), Number(lat, 5));
    // After every redraw while it is shown.
    control->SetView(1000, 600000, 6550000);
    dialog->WindowProc(WM_MAPCTRL_REDRAWN, 0, 0);
    EXPECT_EQ(Text(IDC_SCALE_X), "600000,0");
}

TEST_F(ScalePanelTest, TypedDegreesOrGridInEitherOrderGiveTheSameOtherPair)
{
    double x = 25.0, y = 58.5;
    GeoToLest97(x, y);
    struct Case {
        const char16_t* lat;
        const char16_t* lon;
    };
    for (const Case c : {Case{u"58,5", u"25"}, Case{u"58.5", u"25,0"}, Case{u"25", u"58,5"}}) {
        SetWindowStr(Field(IDC_SCALE_X), CStrW());
        Enter(IDC_SCALE_LAT, c.lat);
        Enter(IDC_SCALE_LON, c.lon);
        EXPECT_EQ(Text(IDC_SCALE_X), Number(x, 1)) << CStrW(c.lat).Utf8();
        EXPECT_EQ(Text(IDC_SCALE_Y), Number(y, 1)) << CStrW(c.lat).Utf8();
    }
    // The northing typed into X and the easting into Y: the smaller is taken as the easting.
    for (bool swapped : {false, true}) {
        SetWindowStr(Field(IDC_SCALE_LAT), CStrW());
        SetWindowStr(Field(IDC_SCALE_LON), CStrW());
        Enter(IDC_SCALE_X, swapped ? u"6480000,5" : u"550000,5");
        Enter(IDC_SCALE_Y, swapped ? u"550000,5" : u"6480000,5");
        double lon = 550000.5, lat = 6480000.5;
        Lest97ToGeo(lon, lat);
        EXPECT_EQ(Text(IDC_SCALE_LON), Number(lon, 5)) << swapped;
        EXPECT_EQ(Text(IDC_SCALE_LAT), Number(lat, 5)) << swapped;
    }
    // A cleared X leaves the degrees as they were.
    const std::string lat = Text(IDC_SCALE_LAT);
    Enter(IDC_SCALE_X, u"");
    EXPECT_EQ(Text(IDC_SCALE_LAT), lat);
    Enter(IDC_SCALE_X, u"abc");
    EXPECT_EQ(Text(IDC_SCALE_LAT), lat);
}

TEST_F(ScalePanelTest, OkWithTheCaretInLatAppliesTheNewLatitude)
{
    control->SetView(1000, 540000, 6500000);
    panel->Refresh();
    Type(IDC_SCALE_LAT, u"58,6");  // not left yet
    Type(IDC_SCALE_LON, u"25,5");
    panel->OnOK();
    double x = 25.5, y = 58.6;
    GeoToLest97(x, y);
    EXPECT_NEAR(control->GetCenter().x, x, 0.051);
    EXPECT_NEAR(control->GetCenter().y, y, 0.051);
    EXPECT_NEAR(control->GetViewWidth(), 1000, 1e-6);
    EXPECT_EQ(Text(IDC_SCALE_Y), Number(control->GetCenter().y, 1));

    // The width field moves the map's width too.
    SetWindowStr(Field(IDC_SCALE_WIDTH), CStrW(u"5000"));
    panel->OnOK();
    EXPECT_NEAR(control->GetViewWidth(), 5000, 1e-6);

    // A width field holding text is width 0, handed to the map as it is; the map refuses a
    // view without width, and the panel shows the view the map kept.
    const CGeoPoint kept = control->GetCenter();
    SetWindowStr(Field(IDC_SCALE_WIDTH), CStrW(u"abc"));
    Enter(IDC_SCALE_X, u"560000,0");
    panel->OnOK();
    EXPECT_EQ(control->GetCenter().x, kept.x);
    EXPECT_NEAR(control->GetViewWidth(), 5000, 1e-6);
    EXPECT_EQ(Text(IDC_SCALE_WIDTH), "5000");
    EXPECT_EQ(Text(IDC_SCALE_X), Number(kept.x, 1));

    dialog->SetSelectSeveral(true);
    panel->OnCancel();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(dialog->IsSelectSeveral());
    EXPECT_FALSE(checked[IDC_TB_SCALE]);
}

// The width field is in metres, as its label says, whatever the distance unit: it shows the
// view's width in map units, OK as it stands keeps the view, and a typed width makes it that
// wide.
TEST_F(ScalePanelTest, TheWidthFieldIsInMetresWhateverTheDistanceUnit)
{
    const struct {
        const char* name;
        int unit;
    } units[] = {{"metres", UNIT_METRE}, {"kilometres", UNIT_KILOMETRE}, {"miles", UNIT_MILE}};
    for (const auto& u : units) {
        control->SetDistanceUnit(u.unit);
        control->SetView(5000, 540000, 6500000);
        panel->Refresh();
        EXPECT_EQ(Text(IDC_SCALE_WIDTH), "5000") << u.name;
        panel->OnOK();
        EXPECT_NEAR(control->GetExtentWidth(), 5000, 1e-6) << u.name;
        SetWindowStr(Field(IDC_SCALE_WIDTH), CStrW(u"3000"));
        panel->OnOK();
        EXPECT_NEAR(control->GetExtentWidth(), 3000, 1e-6) << u.name;
        EXPECT_NEAR(control->GetCenter().x, 540000, 0.051) << u.name;
        EXPECT_NEAR(control->GetCenter().y, 6500000, 0.051) << u.name;
        EXPECT_EQ(Text(IDC_SCALE_WIDTH), "3000") << u.name;
    }
    control->SetDistanceUnit(UNIT_METRE);
}

// True when the panel's text of a value agrees with PROJ's value: the same text, or PROJ's
// value lies within tolerance of the rounding boundary between the two texts.
bool Agrees(const std::string& shown, double reference, int decimals, double tolerance)
{
    if (shown == CStrW().SetNumber(reference, decimals).Utf8())
        return true;
    return CStrW().SetNumber(reference + tolerance, decimals).Utf8() == shown ||
           CStrW().SetNumber(reference - tolerance, decimals).Utf8() == shown;
}

TEST_F(ScalePanelTest, ThousandRandomPointsAgreeWithProjWithinAMillimetre)
{
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* raw = proj_create_crs_to_crs(ctx, "EPSG:4326", "EPSG:3301", nullptr);
    ASSERT_NE(raw, nullptr);
    PJ* pj = proj_normalize_for_visualization(ctx, raw);
    ASSERT_NE(pj, nullptr);
    std::mt19937 random(23);
    std::uniform_real_distribution<double> lats(57.5, 59.7), lons(21.7, 28.2);
    constexpr double kMetre = 1e-3;
    constexpr double kDegree = 1e-3 / 111000.0;  // a millimetre of latitude
    int disagreements = 0;
    for (int i = 0; i < 1000; ++i) {
        // Degrees typed with five decimals and a comma.
        const std::string lat = Number(lats(random), 5), lon = Number(lons(random), 5);
        SetWindowStr(Field(IDC_SCALE_X), CStrW());
        Enter(IDC_SCALE_LAT, CStrW(lat.c_str()).GetText());
        Enter(IDC_SCALE_LON, CStrW(lon.c_str()).GetText());
        const PJ_COORD grid = proj_trans(
            pj, PJ_FWD,
            proj_coord(CStrW(lon.c_str()).ToDouble(), CStrW(lat.c_str()).ToDouble(), 0, 0));
        disagreements += !Agrees(Text(IDC_SCALE_X), grid.xy.x, 1, kMetre);
        disagreements += !Agrees(Text(IDC_SCALE_Y), grid.xy.y, 1, kMetre);
        // And back: the grid position as shown, typed again, gives PROJ's degrees.
        const double x = CStrW(Text(IDC_SCALE_X).c_str()).ToDouble();
        const double y = CStrW(Text(IDC_SCALE_Y).c_str()).ToDouble();
        SetWindowStr(Field(IDC_SCALE_LAT), CStrW());
        Enter(IDC_SCALE_X, CStrW(Text(IDC_SCALE_X).c_str()).GetText());
        Enter(IDC_SCALE_Y, CStrW(Text(IDC_SCALE_Y).c_str()).GetText());
        const PJ_COORD geo = proj_trans(pj, PJ_INV, proj_coord(x, y, 0, 0));
        disagreements += !Agrees(Text(IDC_SCALE_LON), geo.lp.lam, 5, kDegree * 2);
        disagreements += !Agrees(Text(IDC_SCALE_LAT), geo.lp.phi, 5, kDegree);
        if (disagreements) {
            ADD_FAILURE() << lat << " " << lon << " -> " << Text(IDC_SCALE_X) << " "
                          << Text(IDC_SCALE_Y) << " vs " << grid.xy.x << " " << grid.xy.y;
            break;
        }
    }
    EXPECT_EQ(disagreements, 0);
    proj_destroy(pj);
    proj_destroy(raw);
    proj_context_destroy(ctx);
}

}  // namespace
