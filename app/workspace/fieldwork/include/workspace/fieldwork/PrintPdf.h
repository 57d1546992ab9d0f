// Printing the map to PDF: the page geometry of the two orientations, the HTML page around the
// map image, the private folder of the print files, and the HTML-to-PDF conversion.
#pragma once

#include "shell/StrW.h"

// The map image's size in the page and the size it is exported at (1.5 times, truncated).
struct PrintPage {
    int width;  // in the page, HTML pixels
    int height;
    int exportWidth;  // of the exported image, pixels
    int exportHeight;
    double groundMm;  // the image's width on paper in millimetres: ground width per scale unit
};
PrintPage PrintPageOf(bool landscape);

// The view width for scale 1 : *scale, in map units (metres); a scale of 1 or less keeps the
// current view width and sets *scale to the scale that width gives on paper (truncated).
double PrintViewWidth(int* scale, bool landscape, double currentWidth);

// The HTML page: the image (its path escaped for the attribute) at the page size, the line
// "<scaleLabel> 1 : <scale>" and the explanatory text with its line feeds as line breaks.
CStrW PrintHtml(const CStrW& imagePath, const PrintPage& page, const CStrW& scaleLabel, int scale,
                const CStrW& text);

// The program's own folder for print files in the temporary folder, "Tarnavel-print-<tag>-…"
// (MakeRunFolder), made once per run, again when it has gone ('/'-terminated); empty when it
// cannot be made (the reason in the log).
CStrW PrintFolder();
// Removes this run's print folder with everything in it, the PDFs a viewer may show included,
// and the print folders of runs that no longer run.
void RemovePrintFolder();

// Converts the HTML page to a one-or-more-page A4 PDF at pdfPath (portrait or landscape;
// margins left 90 (130 in landscape), right 40, top 50, bottom 30 hundredths of an inch). The
// page is laid out in pixels of which 650 fill the printable width of a portrait page at
// resolution 96 and zoom 100, the same size in both orientations; a higher resolution or zoom
// makes them smaller or larger. Images are embedded at their own resolution. Each conversion
// is logged to "hmtl2pdf.log" in the program's log folder (LogFolderOf). False when the path is
// empty or the file cannot be written (the latter shown in a box titled "ERROR", and the file
// with the system's reason or refusal noted for the caller: platform/writefailure.h).
bool ConvertHtmlToPdf(bool landscape, int resolution, const CStrW& pdfPath, const CStrW& html,
                      int zoom);
