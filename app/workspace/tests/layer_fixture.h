// The layer management panel over a map dialog with the real map control, map model and
// drivers: layer files written by GDAL in a folder of the test, a dialog that counts the map's
// redraws, and the file choosers answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <memory>
#include <string>
#include <vector>

#include "GisLayer.h"
#include "GisLayers.h"
#include "MapControl.h"
#include "MapMessages.h"
#include "gui_test_util.h"
#include "platform/qt/Dialogs.h"
#include "shell/AppData.h"
#include "shell/ImageList.h"
#include "shell/gui/GridCtrl.h"
#include "workspace/mapdialog/DialogMap.h"
#include "workspace/panels/DialogMapLayer.h"
#include "workspace/panels/DialogMapTheme.h"

// Counts the full redraws the map control reports.
class CountingDialog : public CDialogMap {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_MAPCTRL_REDRAWN)
            ++redraws;
        return CDialogMap::WindowProc(message, wParam, lParam);
    }
    int redraws = 0;
};

class LayerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        GDALAllRegister();
        ASSERT_TRUE(folder.isValid());
        CAppData& s = TheAppData();
        s.programFolder = CStrW(BinDir().c_str());
        s.LastMapFile = CStrW(Document().c_str());
        s.alarmWkt.Empty();
        s.mapX = s.mapY = s.mapZ = 0;
        s.colorScheme = COLOR_SCHEME_LIGHT;  // the program's, as the settings give it
        if (s.toolImages.GetImageCount() == 0) {
            LoadProgramImageList(s.toolImages, IDB_TOOLS);
            LoadProgramImageList(s.smallImages, IDB_SMALL);
        }
        dialog = std::make_unique<CountingDialog>();
        dialog->resize(800, 600);
        dialog->show();
        ASSERT_TRUE(dialog->CreateMap());
        control = dialog->GetMapControl();
        layers = control->GetLayers();
        if (Document().empty())
            control->SetView(1000, 1500, 1500);
    }
    void TearDown() override
    {
        dialog.reset();
        SetModalRunHook({});
        SetLayerOpenFilesHook({});
        SetLayerSaveFileHook({});
    }

    // The map document the dialog starts with (none: the in-memory layers only).
    virtual std::string Document() const { return std::string(); }

    static void Pump()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    std::string Path(const char* name) const
    {
        return QDir(folder.path()).filePath(name).toStdString();
    }

    // A shapefile of points (one per x) with a text field "NIMI" and a number field "KOOD".
    std::string MakePoints(const char* name, std::vector<double> xs)
    {
        const std::string path = Path(name);
        GDALDatasetH ds = GDALCreate(GDALGetDriverByName("ESRI Shapefile"), path.c_str(), 0, 0, 0,
                                     GDT_Unknown, nullptr);
        EXPECT_NE(ds, nullptr);
        OGRLayerH layer = GDALDatasetCreateLayer(ds, "p", nullptr, wkbPoint, nullptr);
        OGRFieldDefnH nimi = OGR_Fld_Create("NIMI", OFTString);
        OGR_L_CreateField(layer, nimi, 1);
        OGR_Fld_Destroy(nimi);
        OGRFieldDefnH kood = OGR_Fld_Create("KOOD", OFTInteger);
        OGR_L_CreateField(layer, kood, 1);
        OGR_Fld_Destroy(kood);
        int n = 0;
        for (double x : xs) {
            OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
            OGR_F_SetFieldString(f, 0, ("nr " + std::to_string(++n)).c_str());
            OGR_F_SetFieldInteger(f, 1, n);
            OGRGeometryH g = OGR_G_CreateGeometry(wkbPoint);
            OGR_G_SetPoint_2D(g, 0, x, 1500);
            OGR_F_SetGeometry(f, g);
            OGR_G_DestroyGeometry(g);
            EXPECT_EQ(OGR_L_CreateFeature(layer, f), OGRERR_NONE);
            OGR_F_Destroy(f);
        }
        GDALClose(ds);
        return path;
    }
    // A small GeoTIFF over the map's area.
    std::string MakeRaster(const char* name)
    {
        const std::string path = Path(name);
        GDALDatasetH ds =
            GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 8, 8, 3, GDT_Byte, nullptr);
        EXPECT_NE(ds, nullptr);
        double transform[6] = {1000, 125, 0, 2000, 0, -125};
        GDALSetGeoTransform(ds, transform);
        GDALClose(ds);
        return path;
    }
    // Adds an in-memory layer at the top; answers it.
    CGisLayer* AddTemp(const char* name)
    {
        const int index = layers->AddTempLayer(name, 0, nullptr);
        return layers->GetLayer(index);
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int i = 0; i < layers->GetLayerCount(); ++i)
            names.push_back(layers->GetLayer(i)->GetLayerName());
        return names;
    }
    // The layer panel, shown with its layer list.
    CDialogMapTheme* ShowLayerList()
    {
        dialog->ShowLayersPanel(true);
        auto* panel = dynamic_cast<CDialogMapTheme*>(dialog->GetPanel(MapPanel::Layers));
        EXPECT_NE(panel, nullptr);
        if (panel && panel->AreThemesShown())
            panel->OnToggleView();
        Pump();
        return panel;
    }
    CDialogMapLayer* List() { return ShowLayerList()->GetLayerList(); }
    // Moves the grid's focus (and with it the selection) to the row, as a click does.
    static void Focus(CDialogMapLayer* list, int row)
    {
        list->GetGrid()->SetFocusCell(row, row < 0 ? -1 : 1);
        Pump();
    }
    // Selects the rows top to bottom with the focus on focusRow.
    static void SelectRows(CDialogMapLayer* list, int focusRow, int top, int bottom)
    {
        Focus(list, focusRow);
        list->GetGrid()->SetSelectedRange(top, 0, bottom, 2);
        list->UpdateButtons();
    }
    static int RowOf(CDialogMapLayer* list, const char* name)
    {
        CGridCtrl* grid = list->GetGrid();
        for (int r = 1; r < grid->GetRowCount(); ++r)
            if (grid->GetItemText(r, 1).Utf8() == name)
                return r;
        return -1;
    }

    QTemporaryDir folder;
    std::unique_ptr<CountingDialog> dialog;
    MapControl* control = nullptr;
    CGisLayers* layers = nullptr;
};
