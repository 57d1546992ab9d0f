// The frame's pane layout kept between runs: where the side pane docks, its size and whether it
// floats, as the frame's saved state in the settings value "FrameLayout".
#pragma once

class CSettingsStore;
class QDockWidget;
class QMainWindow;

// What the start made of the stored layout.
enum class FrameLayoutResult {
    Default,   // nothing stored, or a state that is damaged or of another program
    Restored,  // the stored layout as it was
    Mended,    // the stored layout, with the pane brought back into view
};

// Writes the frame's current layout into the store.
void SaveFrameLayout(const QMainWindow& frame, CSettingsStore& store);

// Lays the frame out as the store says. A missing, damaged or foreign state keeps the default
// layout (the pane docked at the left edge); whatever the state, the pane ends up shown, docked
// at the left or right edge or floating where a screen shows it.
FrameLayoutResult RestoreFrameLayout(QMainWindow& frame, QDockWidget& pane, CSettingsStore& store);

// The layout of a fresh start: the pane docked at the left edge, 140 pixels wide.
void DefaultFrameLayout(QMainWindow& frame, QDockWidget& pane);
