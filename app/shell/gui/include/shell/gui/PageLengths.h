// The lengths of a page the HTML view lays out, held to what a page can use. The layout's time
// grows with the lengths themselves, not with the page's size: a cell padding or a margin of
// 10^8 pixels, or ten thousand margins of a few thousand, carry the document past the layout's
// number range and it never ends; fonts of thousands of pixels take seconds to draw. The page
// is parsed into a document of its own, its lengths held here, and only then laid out.
#pragma once

#include <QString>

class QTextDocument;

// One length of any kind (margin, padding, border, spacing, width, height, indent), in pixels.
constexpr double kPageMaxLength = 2000;
// A font's size in pixels (points are held to the same size).
constexpr double kPageMaxFontPixels = 72;
// Lengths given in percent (widths, line heights, letter spacing).
constexpr double kPageMaxPercent = 400;
// The height of a line set by the page, in pixels.
constexpr double kPageMaxLineHeight = 200;
// All the lengths of a page together, in pixels (a line height counts once for each line,
// percentages and fonts do not count); beyond it a length is the view's own (0, the usual
// line, or a width or height as the content needs).
constexpr double kPageMaxLengthTotal = 1000000;

// Holds every length of the document within the bounds above; what was held, for the log, or
// empty when every length was within them.
QString HoldPageLengths(QTextDocument* document);
