#include "workspace/fieldwork/PrintPdf.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/module.h"
#include "platform/writefailure.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/FileRefusal.h"
#include "shell/FileRoutines.h"
#include "shell/QtText.h"
#include "support/FileReplacement.h"
#include "support/LogFile.h"
#include "workspace/fieldwork/WorkFiles.h"

namespace {

constexpr double kMmPerHundredthInch = 0.254;
// The printable width of a portrait A4 page (210 mm less 90 + 40 hundredths of an inch) holds
// 650 pixels at resolution 96 and zoom 100: the map image's 650 pixels are the 177 mm its
// scale is computed for.
constexpr double kPixelMm = (210.0 - 130 * kMmPerHundredthInch) / 650.0;

void LogConversion(const CStrW& pdfPath, const char* outcome)
{
    QString folder = ToQString(TheAppData().programFolder);
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    const QString logFolder = QString::fromStdString(LogFolderOf(folder.toStdString()));
    QDir().mkpath(logFolder);
    // Written as every log is (AppendLogLine): never through a link, never waiting on a pipe,
    // never into a file held for the user or one it is a second name of; a refused log goes on
    // in a file of the program's own beside it, and is told once.
    const std::string name = (logFolder + QStringLiteral("/hmtl2pdf.log")).toStdString();
    const QByteArray line =
        (QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ') +
         ToQString(pdfPath) + QLatin1Char(' ') + QLatin1String(outcome) + QLatin1Char('\n'))
            .toUtf8();
    if (AppendLogLine(name, line.toStdString()) == LogLineResult::Failed)
        WriteAppLog(&TheAppLog(), 0, u"Print log %s not written", CStrW(name.c_str()));
}

}  // namespace

PrintPage PrintPageOf(bool landscape)
{
    if (landscape)
        return {897, 600, 1345, 900, 244.42857142857142};
    return {650, 847, 975, 1270, 177.0};
}

double PrintViewWidth(int* scale, bool landscape, double currentWidth)
{
    const double mm = PrintPageOf(landscape).groundMm;
    if (*scale > 1)
        return *scale * mm / 1000;
    *scale = static_cast<int>(currentWidth * 1000 / mm);
    return currentWidth;
}

CStrW PrintHtml(const CStrW& imagePath, const PrintPage& page, const CStrW& scaleLabel, int scale,
                const CStrW& text)
{
    QString src = ToQString(imagePath).toHtmlEscaped();
    src.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    CStrW lines = text;
    lines.Replace(u"\n", u"<br>");
    CStrW html;
    html.Format(u"<html><body><img src='%s' width='%d' height='%d' border=1/><br>",
                CStrW(src.toStdU16String()), page.width, page.height);
    CStrW tail;
    tail.Format(u"%s 1 : %d<br><br>%s</body></html>", scaleLabel, scale, lines);
    return html.Append(tail);
}

namespace {

constexpr const char kPrintPrefix[] = "Tarnavel-print-";

// This run's print folder ('/'-terminated), empty until one is made.
CStrW& RunPrintFolder()
{
    static CStrW folder;
    return folder;
}

// The temporary folder without its closing '/'.
std::string TempFolderPath()
{
    std::string temp = GetTempFolder().Utf8();
    if (temp.size() > 1)
        temp.pop_back();
    return temp;
}

}  // namespace

CStrW PrintFolder()
{
    CStrW& folder = RunPrintFolder();
    if (!folder.IsEmpty() && FileExists(folder))
        return folder;
    std::string error;
    const std::string made = MakeRunFolder(TempFolderPath(), kPrintPrefix, &error);
    if (made.empty()) {
        WriteAppLog(&TheAppLog(), 0, u"Print folder not made: %s", CStrW(error.c_str()));
        folder.Empty();
        return folder;
    }
    folder = CStrW((made + '/').c_str());
    return folder;
}

void RemovePrintFolder()
{
    CStrW& folder = RunPrintFolder();
    if (!folder.IsEmpty()) {
        // The path without its '/', so that a link in its place would go, never what it names;
        // links inside are removed, never followed.
        std::string path = folder.Utf8();
        path.pop_back();
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        folder.Empty();
    }
    RemoveDeadRunFolders(TempFolderPath(), kPrintPrefix);
}

namespace {

// Lays the page out and paints it, page after page, into the writer; answers the painter's end.
bool PaintPages(QPdfWriter* writer, int resolution, const CStrW& html, int zoom)
{
    QPainter painter;
    if (!painter.begin(writer))
        return false;
    const double pixelMm =
        kPixelMm * 96.0 / (resolution > 0 ? resolution : 96) * 100.0 / (zoom > 0 ? zoom : 100);
    const double k = writer->resolution() / 25.4 * pixelMm;  // device dots per page pixel
    const QSizeF pagePixels(writer->width() / k, writer->height() / k);
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setHtml(ToQString(html));
    document.setPageSize(pagePixels);
    for (int page = 0; page < document.pageCount(); ++page) {
        if (page > 0)
            writer->newPage();
        painter.save();
        painter.scale(k, k);
        const QRectF clip(0, page * pagePixels.height(), pagePixels.width(), pagePixels.height());
        painter.translate(0, -clip.top());
        // Paper is white: the text is black whatever colours the program's windows use (the
        // document would take its text colour from the application's palette).
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, Qt::black);
        context.clip = clip;
        painter.setClipRect(clip);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    return painter.end();
}

}  // namespace

bool ConvertHtmlToPdf(bool landscape, int resolution, const CStrW& pdfPath, const CStrW& html,
                      int zoom)
{
    CWaitCursor wait;
    if (pdfPath.IsEmpty())
        return false;
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    bool made = false;
    {
        const double margin = landscape ? 130 : 90;
        QPdfWriter writer(&pdf);
        writer.setResolution(1200);
        writer.setCreator(QStringLiteral("Tarnavel-Druin"));
        writer.setPageLayout(QPageLayout(
            QPageSize(QPageSize::A4), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
            QMarginsF(margin, 50, 40, 30) * kMmPerHundredthInch, QPageLayout::Millimeter));
        made = PaintPages(&writer, resolution, html, zoom);
    }
    // The box names the PDF file and the system's reason; the step and the temporary it acted
    // on go to the log.
    QString reason = QStringLiteral("the page could not be drawn");
    FileReplacementError error;
    const bool written =
        made && ReplaceFileContents(pdfPath.Utf8(), pdf.data().toStdString(), &error);
    if (made && !written) {
        reason =
            error.code != 0
                ? QString::fromStdU16String(std::u16string(ReplacementReasonText(error).View()))
                : QString::fromStdString(error.Detail());
        WriteAppLog(&TheAppLog(), 0, u"PDF %s: %s", pdfPath, CStrW(error.Detail().c_str()));
        // For the caller's box (platform/writefailure.h), which learns only that it failed.
        if (error.code != 0)
            NoteWriteFailure({pdfPath.Utf8(), error.code, error.heldKind, error.holder});
    }
    if (!written) {
        LogConversion(pdfPath, "failed");
        MessageError(nullptr, &TheAppLog(), CStrW(u"ERROR"), u"Cannot write %s: %s", pdfPath,
                     reason.toStdString());
        return false;
    }
    LogConversion(pdfPath, "written");
    return true;
}
