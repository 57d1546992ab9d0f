// The five style dialogs, each on the working copy of one style record.
#pragma once

#include <QString>

#include "CStyleDialog.h"
#include "LayerStyle.h"

// Each of the five dialogs edits its own `work` copy; the caller's record is left untouched until
// WriteRecord runs.
class CSymbolStyleDlg : public CStyleDialog {
public:
    CSymbolStyleDlg(CSymbolStyle* record, CMapControl* control);

protected:
    void DrawSample(HDC dc, const QRect& rect) override;
    // Whole-record assignment: every field of the working copy replaces the record's, including
    // fields the dialog never changed.
    void WriteRecord() override { *record = work; }

private:
    void OnFontChange();
    // Points at the caller's record, which has to outlive the dialog because WriteRecord writes
    // through it.
    CSymbolStyle* record;
    CSymbolStyle work;
};

class CLineStyleDlg : public CStyleDialog {
public:
    CLineStyleDlg(CPenStyle* record, CMapControl* control);

protected:
    void DrawSample(HDC dc, const QRect& rect) override;
    void WriteRecord() override { *record = work; }

private:
    // The caller's pen record, written only by WriteRecord.
    CPenStyle* record;
    CPenStyle work;
};

class CAreaStyleDlg : public CStyleDialog {
public:
    CAreaStyleDlg(CBrushStyle* record, CMapControl* control);

protected:
    void DrawSample(HDC dc, const QRect& rect) override;
    void WriteRecord() override { *record = work; }

private:
    // The caller's brush record, written only by WriteRecord.
    CBrushStyle* record;
    CBrushStyle work;
};

class CTextStyleDlg : public CStyleDialog {
public:
    CTextStyleDlg(CTextStyle* record, CMapControl* control);

protected:
    void DrawSample(HDC dc, const QRect& rect) override;
    void WriteRecord() override { *record = work; }

private:
    // The caller's text record, written only by WriteRecord.
    CTextStyle* record;
    CTextStyle work;
};

// Keeps the same record and working-copy pattern as the other four, and also holds the raster file
// and the zoom and preview state of its sample.
class CRasterStyleDlg : public CStyleDialog {
public:
    CRasterStyleDlg(CImageStyle* record, CMapControl* control, const char* rasterFile);

    // Zoom steps of the "+" and "-" buttons.
    static int ZoomIn(int zoom);
    static int ZoomOut(int zoom);

protected:
    void DrawSample(HDC dc, const QRect& rect) override;
    void WriteRecord() override { *record = work; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetUpPreview();
    void SetZoom(int value);
    void PickColour(const QPoint& point);
    QPoint ScrollOffset() const;

    CImageStyle* record;
    CImageStyle work;
    QString file;    // empty: no raster to show
    int zoom = 100;  // percent, 10 to 150
    int zoomed[2] = {0, 0};
    QRect preview;
};
