// The file dialog the map dialog's work commands (work order, received work, map image) ask
// through, behind a chooser that tests install.
#pragma once

#include <functional>

#include "shell/StrW.h"

// A file dialog of the work commands: save or open, default extension, initial file name and
// a Qt name filter. The chooser answers the chosen path, empty for Cancel; tests install one.
struct WorkFileDialog {
    bool save = false;
    CStrW defaultExtension;
    CStrW fileName;
    CStrW filter;
};
using WorkFileChooser = std::function<CStrW(const WorkFileDialog& dialog)>;
// Installs the chooser (none: the desktop's file dialog); answers the previous one.
WorkFileChooser SetWorkFileChooser(WorkFileChooser chooser);
