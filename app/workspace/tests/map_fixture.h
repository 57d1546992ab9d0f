// A map dialog over the real map control, map model and drivers, with the in-memory layers and
// a selectable area layer "alad", for the tests of the workspace's panels.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QLineEdit>
#include <map>
#include <memory>
#include <vector>

#include "Feature.h"
#include "GeoTools.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "GisSelection.h"
#include "MapControl.h"
#include "MapMessages.h"
#include "gui_test_util.h"
#include "platform/messages.h"
#include "platform/qt/Dialogs.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "testing/LogFolder.h"
#include "workspace/mapdialog/DialogMap.h"
#include "workspace/map/Sound.h"
#include "workspace/map/LayerNames.h"

// Records the mouse messages that reach the dialog before it handles them.
class RecordingMapDialog : public CDialogMap {
public:
    // One recorded mouse message; x and y are the window coordinates unpacked from the message's
    // lParam.
    struct Message {
        UINT message;
        WPARAM wParam;
        int x, y;
    };
    // Records only left-button down and up, in arrival order and before the dialog sees them.
    // Every message still reaches the dialog's own handler. Casting each 16-bit half to short
    // keeps points left of or above the window negative; for example, 0xFFFF gives -1 rather than
    // 65535.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)
            seen.push_back({message, wParam, static_cast<short>(LOWORD(lParam)),
                            static_cast<short>(HIWORD(lParam))});
        return CDialogMap::WindowProc(message, wParam, lParam);
    }
    // Counts each selection-change notice, then lets the dialog handle it as usual.
    LRESULT OnSelectionChanged() override
    {
        ++selectionNotices;
        return CDialogMap::OnSelectionChanged();
    }
    std::vector<Message> seen;
    int selectionNotices = 0;
};

class MapFixture : public ::testing::Test {
protected:
    // Puts the shared application data into a known state before the dialog is made, so each test
    // starts from the same map file, alarm area, stored view and units, whatever an earlier test
    // left there.
    void SetUp() override
    {
        CAppData& s = TheAppData();
        s.programFolder = CStrW(BinDir().c_str());
        s.LastMapFile.Empty();
        s.alarmWkt.Empty();
        s.alarmBuffer = 5.0;
        s.mapX = s.mapY = s.mapZ = 0;
        s.distUnit = 7;
        s.areaUnit = 29;
        // Played sounds are collected as UTF-8 paths instead of being heard; the hook that was set
        // before is kept so TearDown can put it back.
        previousSound = SetSoundHook([this](const CStrW& path) { sounds.push_back(path.Utf8()); });
        dialog = std::make_unique<RecordingMapDialog>();
        dialog->resize(800, 600);
        dialog->show();
        // Keeps the last checked state of each tool button, keyed by its id.
        dialog->SetToolButtonHook([this](int id, bool on) { checked[id] = on; });
        // A failed ASSERT ends SetUp here, and every member set below stays null.
        ASSERT_TRUE(dialog->CreateMap());
        control = dialog->GetMapControl();
        tools = control->GetGeometryTools();
        layers = control->GetLayers();
        userDraw = layers->GetLayerByName(USER_DRAW_LAYER);
        ASSERT_NE(userDraw, nullptr);
        // The in-memory layer is found again through the index AddTempLayer answers; selectable,
        // so a click on it can select its features.
        const int index = layers->AddTempLayer("alad", 0, nullptr);
        areas = layers->GetLayer(index);
        areas->CreateField("NIMI", 4, 256, 0);
        areas->SetSelectable(1);
        control->SetView(1000, 1500, 1500);
        // Drops any sound played while the map was being built, so tests see only their own.
        sounds.clear();
    }
    // The dialog goes first, while the hooks it may call are still in place; then the modal hook
    // is cleared and the earlier sound hook restored.
    void TearDown() override
    {
        dialog.reset();
        SetModalRunHook({});
        SetSoundHook(previousSound);
    }

    // Adds the WKT geometry to the layer; answers the new feature's id.
    int Add(CGisLayer* layer, const char* wkt)
    {
        // On a WKT that does not parse, the expectation fails with the text and -1 is returned.
        // The new id is taken as the last one the layer lists.
        CFeature* f = tools->FeatureFromWkt(wkt);
        EXPECT_NE(f, nullptr) << wkt;
        if (!f)
            return -1;
        EXPECT_TRUE(layer->AddFeature(f, nullptr, nullptr));
        tools->FreeObject(f);
        return Ids(layer).back();
    }
    // Walks the layer's first/next cursor, so it must not run inside another walk of the same
    // layer.
    std::vector<int> Ids(CGisLayer* layer)
    {
        std::vector<int> ids;
        for (CFeature* g = layer->GetFirstFeature(); g; g = layer->GetNextFeature())
            ids.push_back(g->id);
        return ids;
    }
    // Clears the selection on every layer, then selects each given id in this one.
    void Select(CGisLayer* layer, std::initializer_list<int> ids)
    {
        control->GetSelection()->ClearSelection();
        for (int id : ids)
            control->GetSelection()->SelectId(layer, id, 1);
    }
    // Five rounds let events posted while handling earlier events run as well.
    static void Pump()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // A left click at the map point, as the map window gets it.
    void ClickMap(double x, double y, WPARAM keys = 0)
    {
        int p[2];
        control->MapToScreen(x, y, p);
        // Sent synchronously: the press carries MK_LBUTTON plus the given keys, and the release
        // only the keys, as the button is up by then.
        SendMessage(control->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(p[0], p[1]));
        SendMessage(control->GetHwnd(), WM_LBUTTONUP, keys, MAKELPARAM(p[0], p[1]));
        Pump();
    }
    // Answers the next modal text input with the text (OK) or cancels it (null text).
    void AnswerInput(const char16_t* text, int fieldId = 1096)
    {
        // Stays in force for each modal run until replaced or cleared in TearDown. A null text
        // cancels without touching the dialog. Otherwise the field with the given id, if found,
        // gets the text, and the dialog is accepted. The text pointer is kept, so it must outlive
        // the modal run.
        SetModalRunHook([text, fieldId](QDialog* d) {
            if (!text)
                return int(IDCANCEL);
            if (auto* field = FindControl<QLineEdit>(d, fieldId))
                field->setText(QString::fromUtf16(text));
            d->accept();
            return d->result();
        });
    }

    std::unique_ptr<RecordingMapDialog> dialog;
    // Borrowed from the dialog, and valid only until TearDown destroys it.
    MapControl* control = nullptr;
    CGeoTools* tools = nullptr;
    CGisLayers* layers = nullptr;
    CGisLayer* userDraw = nullptr;
    CGisLayer* areas = nullptr;
    std::map<int, bool> checked;
    std::vector<std::string> sounds;
    SoundHook previousSound;
};
