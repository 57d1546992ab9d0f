#include "FrameToolTip.h"

QString FrameToolTip(const QString& label, const QString& description)
{
    if (label.isEmpty() && description.isEmpty())
        return {};
    QString text = description.toHtmlEscaped();
    text.replace(QLatin1String("\\n"), QLatin1String("<br>"));
    text.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    // A table of a fixed width is the block that Qt's rich text keeps at that width.
    QString html =
        QStringLiteral("<table width=\"%1\" cellspacing=\"0\" cellpadding=\"0\"><tr><td>")
            .arg(kToolTipWidth);
    if (!label.isEmpty())
        html += QStringLiteral("<b>%1</b>").arg(label.toHtmlEscaped());
    if (!label.isEmpty() && !text.isEmpty())
        html += QStringLiteral("<hr>");
    html += text + QStringLiteral("</td></tr></table>");
    return html;
}
