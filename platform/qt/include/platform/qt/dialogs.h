// Modal runs of dialogs, with a hook that tests fill so that nothing ever waits for a user.
#pragma once

#include <functional>

#include "platform/export.h"

class QDialog;

// The hook gets the dialog, set up and ready to run, and answers what exec() would have.
using ModalRunHook = std::function<int(QDialog* dialog)>;

// Installs the hook (empty: run for real); answers the previous one.
TV_EXPORT ModalRunHook SetModalRunHook(ModalRunHook hook);
// Runs the dialog modally (exec) or through the hook.
TV_EXPORT int RunModal(QDialog* dialog);
