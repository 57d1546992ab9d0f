/*
 * Builds a style dialog from a control table, supplying the sliders, colour boxes and style lists
 * its own factory makes, and wires up OK, Cancel and the sample pane. The Bind helpers connect
 * each control to a store callback, which writes one field of the subclass's working copy and
 * repaints the sample. The handlers that store do nothing while initialising is true, except the
 * colour boxes', which act only on a click. Subclasses therefore bind and fill their controls
 * first and call EndInit last. OK runs CheckValues over the number boxes collected by BindSlider
 * before WriteRecord and accept.
 */
#include "CStyleDialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>

#include <cstdlib>

#include "CColorSwatch.h"
#include "CMapControl.h"
#include "CNiceSliderCtrl.h"
#include "CStyleComboBox.h"
#include "Module.h"
#include "StylePreviews.h"

const char* const kEnterIntegerText = "Please enter an integer.";

namespace {

// The sample area inside the group: paints the dialog's sample over its whole size.
class SamplePane : public QWidget {
public:
    // The pane makes a device context over its own painter for each paint and deletes it when the
    // callback returns, so DrawSample gets a new context every time and must not keep it.
    SamplePane(QWidget* parent, std::function<void(HDC, const QRect&)> draw)
        : QWidget(parent), draw_(std::move(draw))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        HDC dc = CreatePainterDC(&painter);
        draw_(dc, rect());
        DeleteDC(dc);
    }

private:
    std::function<void(HDC, const QRect&)> draw_;
};

// Standard widgets of the style dialogs' own classes: sliders, colour boxes and style lists.
QWidget* MakeStyleControl(const ControlRow& row, QWidget* parent, CEngineProxy* proxy)
{
    switch (row.kind) {
    case ControlKind::Slider:
        return new CNiceSliderCtrl((row.style & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
    case ControlKind::ListBox:
        return new CColorSwatch(parent);
    case ControlKind::DropDownList: {
        auto* list = new CStyleComboBox(parent, proxy);
        list->SetSorted(row.style & CBS_SORT);
        return list;
    }
    default:
        return nullptr;
    }
}

}  // namespace

CStyleDialog::CStyleDialog(CMapControl* owner, const DialogTemplate& dlg,
                           std::span<const ControlRow> rows, const ControlFactory& extra)
    : control(owner)
{
    CEngineProxy* proxy = PreviewProxyOf(owner);
    // The caller's factory is asked first and wins for every row it builds; only the rows it
    // declines fall to the style controls.
    BuildDialog(this, dlg, rows, [&](const ControlRow& row, QWidget* parent) -> QWidget* {
        if (QWidget* w = extra ? extra(row, parent) : nullptr)
            return w;
        return MakeStyleControl(row, parent, proxy);
    });
    setModal(true);
    if (auto* ok = Control<QPushButton>(IDOK))
        connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
    if (auto* cancel = Control<QPushButton>(IDCANCEL))
        connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    // The sample pane exists only when the table has group 1014; PlaceSample and RedrawSample do
    // nothing otherwise.
    if (auto* group = Control<QGroupBox>(IDC_SAMPLE)) {
        sample = new SamplePane(group, [this](HDC dc, const QRect& r) { DrawSample(dc, r); });
        PlaceSample(SampleRect());
    }
}

CStyleDialog::~CStyleDialog() = default;

QRect CStyleDialog::SampleRect() const
{
    auto* group = Control<QGroupBox>(IDC_SAMPLE);
    if (!group)
        return QRect();
    // Example: a group of 200 by 100 gives the corners (2, 15) and (197, 96), a pane 196 wide and
    // 82 high.
    return QRect(QPoint(2, 15), QPoint(group->width() - 1 - 2, group->height() - 1 - 3));
}

void CStyleDialog::PlaceSample(const QRect& rect)
{
    if (sample)
        sample->setGeometry(rect);
}

void CStyleDialog::RedrawSample()
{
    if (sample)
        sample->update();
}

void CStyleDialog::BindSlider(int sliderId, int editId, int min, int max, int value,
                              std::function<void(int)> store)
{
    auto* slider = Control<QSlider>(sliderId);
    auto* edit = Control<QLineEdit>(editId);
    if (!slider || !edit)
        return;
    // Range and value are set before any connection is made, so these first settings run no
    // handler.
    slider->setRange(min, max);
    slider->setValue(value);
    edit->setText(QString::number(value));
    // Collected so that CheckValues can test every number box.
    numberEdits.push_back(edit);
    // Every move of the slider, by mouse or by key, shows its position in the box; the box's
    // handler takes it from there.
    connect(slider, &QSlider::valueChanged, this, [this, edit](int position) {
        // Setting the text only when it differs keeps the two handlers from feeding each other.
        // The text change then runs the box's handler, which stores the value.
        if (!initialising && edit->text() != QString::number(position))
            edit->setText(QString::number(position));
    });
    connect(edit, &QLineEdit::textChanged, this, [this, slider, store](const QString& text) {
        if (initialising)
            return;
        // atol reads a leading number and gives 0 when there is none, which the clamp then raises
        // to the minimum. With the range 4 to 120, 500 holds 120 and abc holds 4.
        const long typed = std::atol(text.toUtf8().constData());
        const int held =
            static_cast<int>(std::clamp<long>(typed, slider->minimum(), slider->maximum()));
        // The blocker keeps setValue from firing valueChanged, which would rewrite the box while
        // the user is still typing in it.
        const QSignalBlocker block(slider);
        slider->setValue(held);
        slider->update();
        store(held);
        RedrawSample();
    });
    // A typed number beyond the range shows as the value taken once the box is left.
    connect(edit, &QLineEdit::editingFinished, this, [edit, slider] {
        bool ok = false;
        // Only a box that holds a number is corrected, so 500 becomes 120; a box that holds no
        // number is left for CheckValues.
        const int typed = edit->text().toInt(&ok);
        if (ok && typed != slider->value())
            edit->setText(QString::number(slider->value()));
    });
}

void CStyleDialog::BindCheck(int id, int value, std::function<void(int)> store)
{
    auto* box = Control<QAbstractButton>(id);
    if (!box)
        return;
    box->setChecked(value != 0);
    connect(box, &QAbstractButton::toggled, this, [this, store](bool on) {
        if (initialising)
            return;
        store(on ? 1 : 0);
        RedrawSample();
    });
}

void CStyleDialog::BindSwatch(int id, COLORREF colour, std::function<void(COLORREF)> store)
{
    auto* swatch = Control<CColorSwatch>(id);
    if (!swatch)
        return;
    swatch->SetColor(colour);
    // The handler is installed after SetColor, so the starting colour is never stored; each click
    // stores whatever colour the box then holds.
    swatch->SetOnClick([this, swatch, store] {
        store(swatch->GetColor());
        RedrawSample();
    });
}

void CStyleDialog::BindList(int id, std::function<void(int data, const QString& text)> store)
{
    auto* list = Control<CStyleComboBox>(id);
    if (!list)
        return;
    connect(list, &QComboBox::currentIndexChanged, this, [this, list, store](int index) {
        // An index of -1 comes from clearing the list, as Fill does.
        if (initialising || index < 0)
            return;
        store(list->ItemData(index), list->itemText(index));
        RedrawSample();
    });
}

bool CStyleDialog::SelectByPrefix(CStyleComboBox* list, const QString& text)
{
    if (!list)
        return false;
    if (list->SelectString(text) >= 0)
        return true;
    if (list->count() > 0)
        list->setCurrentIndex(0);
    return false;
}

bool CStyleDialog::CheckValues()
{
    for (QLineEdit* edit : numberEdits) {
        bool ok = false;
        edit->text().trimmed().toInt(&ok);
        // Text is trimmed, so spaces around a number pass. Hidden boxes are never checked, and the
        // first failing box takes focus with its text selected.
        if (!ok && !edit->isHidden()) {
            MessBox(&g_logger, "%s", kEnterIntegerText);
            edit->setFocus();
            edit->selectAll();
            return false;
        }
    }
    return true;
}

void CStyleDialog::OnOk()
{
    // Nothing is written while the dialog stays open.
    if (!CheckValues())
        return;
    // The working copy reaches the caller's record only here, after every number box has passed.
    WriteRecord();
    accept();
}
