// The tooltips of the main frame's tool panel: the label in bold, a separator line and the
// description, in a block 200 pixels wide.
#pragma once

#include <QString>

// Width of the tooltip block in pixels; a longer description wraps inside it.
constexpr int kToolTipWidth = 200;

// The rich-text tooltip of a label and its description ("\n" in the description breaks the line);
// empty when both are empty.
QString FrameToolTip(const QString& label, const QString& description);
