/*
 * Clamps the sizes a rich-text document's formats carry so the page stays within fixed pixel
 * bounds. HoldPageLengths walks the root frame, its tables' cells and its child frames first. It
 * then visits every block, the block's character format, its list (once per list) and each text
 * fragment, passing every format through one LengthHolder. The holder clamps each value to its own
 * bound and also sums the counted lengths over the whole document, zeroing any that would push the
 * sum past kPageMaxLengthTotal, so formats met later lose their lengths first. Held() then reports
 * which limit was hit.
 */
#include "shell/gui/PageLengths.h"

#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The view's own indent step for a block's or a list's indent level.
constexpr double kIndentStep = 40;

// Lengths of formats in pixels, held one by one and counted together.
class LengthHolder {
public:
    // Holds the lengths of the format; true when one changed. A length that counts once for
    // each of several lines counts `lines` times.
    bool Hold(QTextFormat& format, int lines = 1)
    {
        bool changed = false;
        // Plain lengths count once at full value; indent levels are bounded in steps and counted
        // as level times kIndentStep, so a BlockIndent of 3 adds 120 pixels to the total.
        for (const int id : kLengths)
            changed |= HoldNumber(format, id, kPageMaxLength, 1);
        changed |=
            HoldNumber(format, QTextFormat::BlockIndent, kPageMaxLength / kIndentStep, kIndentStep);
        changed |=
            HoldNumber(format, QTextFormat::ListIndent, kPageMaxLength / kIndentStep, kIndentStep);
        // Fonts and spacings are held each but not counted: a run of text has them all.
        changed |= HoldNumber(format, QTextFormat::FontPixelSize, kPageMaxFontPixels, 0);
        // A point is three quarters of a pixel at 96 dpi, so this bound in points matches the
        // pixel bound.
        changed |= HoldNumber(format, QTextFormat::FontPointSize, kPageMaxFontPixels * 3 / 4, 0);
        changed |= HoldNumber(format, QTextFormat::FontStretch, kPageMaxPercent, 0);
        changed |= HoldNumber(format, QTextFormat::FontWordSpacing, kPageMaxFontPixels, 0);
        changed |= HoldSpacing(format);
        changed |= HoldLineHeight(format, lines);
        // Frame sizes are QTextLengths, not plain numbers, so percentages and fixed widths each
        // get their own bound in HoldLength.
        for (const int id : {int(QTextFormat::FrameWidth), int(QTextFormat::FrameHeight)})
            if (format.hasProperty(id)) {
                QTextLength length = format.lengthProperty(id);
                if (HoldLength(length)) {
                    format.setProperty(id, length);
                    changed = true;
                }
            }
        // Each column constraint is held on its own; the vector is written back only when at least
        // one changed.
        if (format.hasProperty(QTextFormat::TableColumnWidthConstraints)) {
            QList<QTextLength> widths =
                format.lengthVectorProperty(QTextFormat::TableColumnWidthConstraints);
            bool held = false;
            for (QTextLength& w : widths)
                held |= HoldLength(w);
            if (held) {
                format.setProperty(QTextFormat::TableColumnWidthConstraints, widths);
                changed = true;
            }
        }
        return changed;
    }

    // What was held, for the log; empty when nothing.
    QString Held() const
    {
        // When both limits were hit, the overrun of the total is the one reported.
        if (overTotal)
            return QStringLiteral("lengths together over %1 pixels").arg(kPageMaxLengthTotal);
        if (held)
            return QStringLiteral("lengths over %1 pixels or fonts over %2 pixels")
                .arg(kPageMaxLength)
                .arg(kPageMaxFontPixels);
        return QString();
    }

private:
    // Properties held as plain pixel lengths: each is clamped to kPageMaxLength and counted once
    // toward the total.
    static constexpr int kLengths[] = {
        QTextFormat::BlockTopMargin,       QTextFormat::BlockBottomMargin,
        QTextFormat::BlockLeftMargin,      QTextFormat::BlockRightMargin,
        QTextFormat::TextIndent,           QTextFormat::FrameBorder,
        QTextFormat::FrameMargin,          QTextFormat::FramePadding,
        QTextFormat::FrameTopMargin,       QTextFormat::FrameBottomMargin,
        QTextFormat::FrameLeftMargin,      QTextFormat::FrameRightMargin,
        QTextFormat::TableCellSpacing,     QTextFormat::TableCellPadding,
        QTextFormat::TableCellTopPadding,  QTextFormat::TableCellBottomPadding,
        QTextFormat::TableCellLeftPadding, QTextFormat::TableCellRightPadding,
        QTextFormat::TableCellTopBorder,   QTextFormat::TableCellBottomBorder,
        QTextFormat::TableCellLeftBorder,  QTextFormat::TableCellRightBorder,
        QTextFormat::ImageWidth,           QTextFormat::ImageHeight,
    };

    // The number within [-most, most] and within what is left of the total (counted as
    // |value| * scale * times); true when it changed. A scale of 0 does not count.
    bool HoldNumber(QTextFormat& format, int id, double most, double scale, int times = 1)
    {
        if (!format.hasProperty(id))
            return false;
        const QVariant v = format.property(id);
        // An int property is written back as an int, keeping its stored type.
        const bool isInt = v.typeId() == QMetaType::Int;
        const double value = v.toDouble();
        // NaN or infinity becomes 0; a margin of 1e9 becomes kPageMaxLength and -1e9 becomes
        // -kPageMaxLength.
        double kept = std::isfinite(value) ? std::clamp(value, -most, most) : 0;
        // The cost uses the clamped magnitude, so negative values count too, and times below 1
        // still count once.
        const double cost = std::abs(kept) * scale * std::max(1, times);
        // A length that would overrun the total is zeroed, not cut to what is left, and the total
        // stays unchanged, so smaller lengths met later can still fit.
        if (cost > 0 && total + cost > kPageMaxLengthTotal) {
            kept = 0;
            overTotal = true;
        } else {
            total += cost;
        }
        // An in-range number leaves the format untouched; a NaN never equals its replacement 0, so
        // it is always rewritten.
        if (kept == value)
            return false;
        held = true;
        if (isInt)
            format.setProperty(id, int(kept));
        else
            format.setProperty(id, kept);
        return true;
    }

    // A width or a height held within its bound; a fixed one counts toward the total and is
    // the view's own (as wide as its content) beyond it. True when it changed.
    bool HoldLength(QTextLength& length)
    {
        const double value = length.rawValue();
        double kept = value;
        // A non-finite percentage becomes 100; variable lengths pass through unchanged and report
        // no change.
        if (length.type() == QTextLength::PercentageLength)
            kept = std::isfinite(value) ? std::clamp(value, 0.0, kPageMaxPercent) : 100;
        else if (length.type() == QTextLength::FixedLength)
            kept = std::isfinite(value) ? std::clamp(value, 0.0, kPageMaxLength) : 0;
        // Only fixed lengths count; past the total the length becomes a default QTextLength, which
        // is variable, so the view sizes it from its content.
        if (length.type() == QTextLength::FixedLength && kept > 0) {
            if (total + kept > kPageMaxLengthTotal) {
                overTotal = true;
                length = QTextLength();
                return true;
            }
            total += kept;
        }
        if (kept == value)
            return false;
        held = true;
        length = QTextLength(length.type(), kept);
        return true;
    }

    bool HoldSpacing(QTextFormat& format)
    {
        if (!format.hasProperty(QTextFormat::FontLetterSpacing))
            return false;
        // Percentage letter spacing is bounded like other percentages, absolute spacing like font
        // pixels; neither counts toward the total.
        const bool percent =
            format.intProperty(QTextFormat::FontLetterSpacingType) == QFont::PercentageSpacing;
        return percent ? HoldNumber(format, QTextFormat::FontLetterSpacing, kPageMaxPercent, 0)
                       : HoldNumber(format, QTextFormat::FontLetterSpacing, kPageMaxFontPixels, 0);
    }

    bool HoldLineHeight(QTextFormat& format, int lines)
    {
        if (!format.hasProperty(QTextFormat::LineHeight))
            return false;
        const int type = format.intProperty(QTextFormat::LineHeightType);
        // Proportional heights are percentages and do not count; a single height ignores the value
        // entirely.
        if (type == QTextBlockFormat::ProportionalHeight)
            return HoldNumber(format, QTextFormat::LineHeight, kPageMaxPercent, 0);
        if (type == QTextBlockFormat::SingleHeight)
            return false;
        // Other height types apply to every line, so the cost is multiplied by the block's
        // estimated line count.
        const bool changed =
            HoldNumber(format, QTextFormat::LineHeight, kPageMaxLineHeight, 1, lines);
        // A height zeroed or clamped to 0 falls back to single height so lines keep their natural
        // height; a line distance of 0 already adds nothing.
        if (changed && format.doubleProperty(QTextFormat::LineHeight) == 0 &&
            type != QTextBlockFormat::LineDistanceHeight)
            format.setProperty(QTextFormat::LineHeightType, int(QTextBlockFormat::SingleHeight));
        return changed;
    }

    // Running sum of counted lengths over every format of one document.
    double total = 0;
    bool held = false;
    bool overTotal = false;
};

// Holds the frame's own format, then each table cell at its top-left position, then recurses into
// child frames in document order.
void HoldFrames(QTextFrame* frame, LengthHolder& holder)
{
    QTextFrameFormat format = frame->frameFormat();
    if (holder.Hold(format))
        frame->setFrameFormat(format);
    if (auto* table = qobject_cast<QTextTable*>(frame)) {
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c) {
                QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() != r || cell.column() != c)
                    continue;  // a cell spanning from before
                QTextCharFormat cellFormat = cell.format();
                if (holder.Hold(cellFormat))
                    cell.setFormat(cellFormat);
            }
    }
    for (QTextFrame* child : frame->childFrames())
        HoldFrames(child, holder);
}

}  // namespace

QString HoldPageLengths(QTextDocument* document)
{
    // Undo is switched off so the rewritten formats are not recorded as edits that could bring the
    // unheld values back.
    document->setUndoRedoEnabled(false);
    LengthHolder holder;
    // Frames are held first, so their lengths claim the total before block and character formats
    // do.
    HoldFrames(document->rootFrame(), holder);
    QSet<QTextList*> lists;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        // A block wraps into lines of a few characters at least; each break starts one more.
        const int lines = 1 + int(block.text().count(QChar::LineSeparator)) + block.length() / 8;
        if (holder.Hold(format, lines))
            QTextCursor(block).setBlockFormat(format);
        QTextCharFormat blockChars = block.charFormat();
        if (holder.Hold(blockChars))
            QTextCursor(block).setBlockCharFormat(blockChars);
        // A list is shared by its blocks, so it is held only at its first block; otherwise its
        // indent would count again for each item.
        if (QTextList* list = block.textList(); list && !lists.contains(list)) {
            lists.insert(list);
            QTextListFormat listFormat = list->format();
            if (holder.Hold(listFormat))
                list->setFormat(listFormat);
        }
        // The runs of text are collected first: setting a format may join them.
        struct Run {
            int position, length;
            QTextCharFormat chars;
        };
        std::vector<Run> runs;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat chars = fragment.charFormat();
            // Only formats that changed become runs, so unchanged text is never rewritten.
            if (holder.Hold(chars))
                runs.push_back({fragment.position(), fragment.length(), chars});
        }
        for (const Run& run : runs) {
            // Positions collected earlier stay valid because setting a character format never
            // changes the text's length.
            QTextCursor cursor(document);
            cursor.setPosition(run.position);
            cursor.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
            cursor.setCharFormat(run.chars);
        }
    }
    return holder.Held();
}
