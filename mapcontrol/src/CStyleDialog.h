// CStyleDialog: what the five style dialogs share. Each edits a working copy of one style
// record, shows a live sample of it in the group "Näidis" (control 1014), and writes the copy
// into the caller's record only when it ends through OK with every number valid.
//
// Controls come from a table; the dialog pairs them with the working copy's fields:
//   BindSlider  a slider and its number box; typed numbers are held to the slider's range, and
//               mouse and keyboard moves of the slider set the box and the field alike;
//   BindCheck   a check box and a flag;  BindSwatch  a colour box and a colour;
//   BindList    a style list and the selected item.
// While the dialog fills its controls at start no field is written.
#pragma once

#include <QDialog>

#include <functional>
#include <span>
#include <vector>

#include "platform/qt/ControlTable.h"
#include "platform/qt/DeviceContext.h"

class CMapControl;
class CColorSwatch;
class CStyleComboBox;
class CNiceSliderCtrl;
class QLineEdit;

constexpr int IDC_SAMPLE = 1014;     // the group "Näidis"
constexpr int IDC_STATIC_TEXT = -1;  // labels

class CStyleDialog : public QDialog {
public:
    CStyleDialog(CMapControl* control, const DialogTemplate& dlg, std::span<const ControlRow> rows,
                 const ControlFactory& extra = {});
    ~CStyleDialog() override;

    // Repaints the sample.
    void RedrawSample();
    // The sample's rectangle in the group's client coordinates.
    QRect SampleRect() const;

protected:
    // Draws the sample into the rectangle of the context.
    virtual void DrawSample(HDC dc, const QRect& rect) = 0;
    // Copies the working copy into the caller's record.
    virtual void WriteRecord() = 0;
    // True when the typed numbers may be taken; shows why not otherwise.
    virtual bool CheckValues();

    void BindSlider(int sliderId, int editId, int min, int max, int value,
                    std::function<void(int)> store);
    void BindCheck(int id, int value, std::function<void(int)> store);
    void BindSwatch(int id, COLORREF colour, std::function<void(COLORREF)> store);
    void BindList(int id, std::function<void(int data, const QString& text)> store);
    // Selects the first item beginning with the text; the first item when none does. True when
    // an item beginning with it was found.
    static bool SelectByPrefix(CStyleComboBox* list, const QString& text);
    void PlaceSample(const QRect& rect);
    // Ends the start-up: from here on control changes write the working copy.
    void EndInit() { initialising = false; }

    template <class W> W* Control(int id) const { return FindControl<W>(this, id); }

    CMapControl* control;
    bool initialising = true;

private:
    void OnOk();
    QWidget* sample = nullptr;
    std::vector<QLineEdit*> numberEdits;
};

// The message the dialogs show for a number box that holds no number.
extern const char* const kEnterIntegerText;
