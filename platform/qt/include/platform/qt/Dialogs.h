// Modal runs of dialogs, with a hook that tests fill so that nothing ever waits for a user.
#pragma once

#include <functional>

#include "platform/export.h"
#include "platform/wintypes.h"

class QDialog;
class QWidget;

// The hook gets the dialog, set up and ready to run, and answers what exec() would have.
using ModalRunHook = std::function<int(QDialog* dialog)>;

// Installs the hook (empty: run for real); answers the previous one.
TV_EXPORT ModalRunHook SetModalRunHook(ModalRunHook hook);
// Runs the dialog modally (exec) or through the hook.
TV_EXPORT int RunModal(QDialog* dialog);

// The colour chooser: the hook gets the initial colour and answers true with the chosen one,
// false when the user cancelled.
using ColorChooserHook = std::function<bool(QWidget* parent, COLORREF initial, COLORREF* chosen)>;

// Installs the hook (empty: the standard QColorDialog); answers the previous one.
TV_EXPORT ColorChooserHook SetColorChooserHook(ColorChooserHook hook);
// Asks for a colour, showing every colour the dialog offers; true and *chosen set on OK.
TV_EXPORT bool ChooseColor(QWidget* parent, COLORREF initial, COLORREF* chosen);
