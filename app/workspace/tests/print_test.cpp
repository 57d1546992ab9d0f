// Printing to PDF: the page geometry, the HTML page, the print panel and the PDF as poppler's
// tools read it.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>

#include "LayerStyle.h"
#include "Units.h"
#include "platform/module.h"
#include "platform/writefailure.h"
#include "map_fixture.h"
#include "run_folders_util.h"
#include "shell/FileRoutines.h"
#include "shell/gui/ThemedControls.h"
#include "workspace/panels/DialogPrint.h"
#include "workspace/fieldwork/PrintPdf.h"
#include "testing/LogFolder.h"
#include "testing/WindowPictures.h"
#include "workspace/map/LayerNames.h"
#include "support/ProcessIdentity.h"
#include "testing/DeadAndLiveProcess.h"
#include "testing/ScopedEnv.h"

namespace {

QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Lets the process write files up to a size only, as a full disk does: a write beyond it fails
// (EFBIG) instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        // The logs, past the limit, fall back to the current folder: one of the test's own while
        // the limit holds, not the tests' folder.
        QDir::setCurrent(logFallback.path());
        previousSignal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = rlim_t(bytes);
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousSignal);
        QDir::setCurrent(previousFolder);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    QTemporaryDir logFallback;
    QString previousFolder = QDir::currentPath();
    rlimit previous{};
    void (*previousSignal)(int) = nullptr;
};

class PrintTest : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        previousOpener = SetDocumentOpener([this](const CStrW& p) {
            opened.push_back(p.Utf8());
            return 42;
        });
        TheAppData().printSkaala = 3;
        TheAppData().printLand = 0;
    }
    void TearDown() override
    {
        SetDocumentOpener(previousOpener);
        MapFixture::TearDown();
    }
    CDialogPrint* Panel()
    {
        dialog->ShowPrintPanel(true);
        return dynamic_cast<CDialogPrint*>(dialog->GetPanel(MapPanel::Print));
    }
    std::vector<std::string> opened;
    DocumentOpener previousOpener;
};

}  // namespace

TEST(PrintPage, ViewWidthsAndScales)
{
    const struct {
        int scale;
        bool landscape;
        double current;
        double width;
        int statedScale;
    } cases[] = {
        {10000, false, 500, 1770, 10000}, {10000, true, 500, 2444.2857142857142, 10000},
        {1, false, 3540, 3540, 20000},    {1, true, 3540, 3540, 14482},
        {2500, false, 1, 442.5, 2500},
    };
    for (const auto& c : cases) {
        int scale = c.scale;
        EXPECT_DOUBLE_EQ(PrintViewWidth(&scale, c.landscape, c.current), c.width)
            << c.scale << c.landscape;
        EXPECT_EQ(scale, c.statedScale) << c.scale << c.landscape;
    }
    EXPECT_EQ(PrintPageOf(false).exportWidth, 975);
    EXPECT_EQ(PrintPageOf(false).exportHeight, 1270);
    EXPECT_EQ(PrintPageOf(true).exportWidth, 1345);
    EXPECT_EQ(PrintPageOf(true).exportHeight, 900);
}

TEST(PrintPage, HtmlPage)
{
    const CStrW html =
        PrintHtml(CStrW(u"/tmp/a'b&c/1-mapPrint.png"), PrintPageOf(false),
                  CStrW(u"Kaardi mõõtkava"), 10000, CStrW(u"Rida <b>üks</b>\nRida kaks"));
    EXPECT_EQ(html.Utf8(),
              "<html><body><img src='/tmp/a&#39;b&amp;c/1-mapPrint.png' width='650' height='847' "
              "border=1/>"
              "<br>Kaardi mõõtkava 1 : 10000<br><br>Rida <b>üks</b><br>Rida kaks</body></html>");
}

TEST(PrintPage, FailedConversions)
{
    EXPECT_FALSE(ConvertHtmlToPdf(false, 96, CStrW(), CStrW(u"<p>x</p>"), 100));
    BoxRecorder boxes(IDOK);
    EXPECT_FALSE(
        ConvertHtmlToPdf(false, 96, CStrW(u"/nonexistent-folder/x.pdf"), CStrW(u"<p>x</p>"), 100));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "ERROR");
}

// A disk that fills up while the PDF is written: the conversion fails with its box and leaves
// neither a cut-off PDF nor its temporary file.
TEST(PrintPage, AFullDiskIsAFailedConversion)
{
    const LogFolder log;  // a log of its own, far below the limit of the file's size below
    QTemporaryDir dir;
    // Noise, which no compression makes small: the PDF holding it is larger than the limit.
    QImage noise(500, 500, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate());
    const QString image = dir.path() + QStringLiteral("/noise.png");
    ASSERT_TRUE(noise.save(image));
    const CStrW html(
        (QStringLiteral("<html><body><img src='%1' width='500' height='500'/></body></html>")
             .arg(image))
            .toStdU16String());
    const QString pdf = dir.path() + QStringLiteral("/kaart.pdf");
    ASSERT_TRUE(ConvertHtmlToPdf(false, 96, CStrW(pdf.toStdU16String()), html, 100));
    ASSERT_GT(QFileInfo(pdf).size(), 200000);
    ASSERT_TRUE(QFile::remove(pdf));

    BoxRecorder boxes(IDOK);
    bool written = true;
    {
        FileSizeLimit limit(100000);
        written = ConvertHtmlToPdf(false, 96, CStrW(pdf.toStdU16String()), html, 100);
    }
    EXPECT_FALSE(written);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "ERROR");
    // The box names the PDF and the system's reason, never the temporary it was written to.
    EXPECT_EQ(boxes.boxes[0].text, "Cannot write " + pdf.toStdString() + ": File too large");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("noise.png")});
}

std::vector<LogRefusal>& ToldPrintLogs()
{
    static std::vector<LogRefusal> told;
    return told;
}

// The print log "hmtl2pdf.log" a second name of another file (as a backup made with hard links
// leaves it): the conversion's line goes on in the program's own file beside it, the other file
// keeps its bytes, and the refusal is told once.
TEST(PrintPage, ARefusedPrintLogIsToldAndGoesOnBesideIt)
{
    const std::string folder = LogFolderOf(std::string());
    ASSERT_FALSE(folder.empty());
    QTemporaryDir dir;
    const std::string other = dir.path().toStdString() + "/varukoopia.log";
    std::ofstream(other) << "a line of before\n";
    const std::string log = folder + "/hmtl2pdf.log";
    const std::string beside = folder + "/hmtl2pdf-2.log";
    std::filesystem::remove(log);
    std::filesystem::remove(beside);
    std::filesystem::create_hard_link(other, log);
    const LogRefusalTeller previous =
        SetLogRefusalTeller([](const LogRefusal& r) { ToldPrintLogs().push_back(r); });
    const QString pdf = dir.path() + QStringLiteral("/kaart.pdf");
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(
            ConvertHtmlToPdf(false, 96, CStrW(pdf.toStdU16String()), CStrW(u"<p>x</p>"), 100));
    SetLogRefusalTeller(previous);
    ASSERT_EQ(ToldPrintLogs().size(), 1u);
    EXPECT_EQ(ToldPrintLogs()[0].file, log);
    EXPECT_EQ(ToldPrintLogs()[0].why, LogRefusal::Why::SecondName);
    EXPECT_EQ(ToldPrintLogs()[0].instead, beside);
    std::ifstream in(other);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a line of before\n");
    std::ifstream lines(beside);
    const std::string written(std::istreambuf_iterator<char>(lines), {});
    EXPECT_NE(written.find(pdf.toStdString() + " written"), std::string::npos) << written;
    std::filesystem::remove(log);
    std::filesystem::remove(beside);
}

// The PDF replaces its file as every written file does: through a link to the file it names,
// and the temporaries of a killed conversion go at the next one (a running one's stay).
TEST(PrintPage, APdfWritesThroughLinksAndClearsDeadTemporaries)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    QDir().mkpath(d + QStringLiteral("real"));
    QFile old(d + QStringLiteral("real/Tarnavel.pdf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QFile::link(d + QStringLiteral("real/Tarnavel.pdf"), d + QStringLiteral("Tarnavel.pdf"));
    const DeadAndLiveProcess p;
    const QString stale = QStringLiteral("Tarnavel.pdf.%1-0.tmp")
                              .arg(QString::fromStdString(ProcessTagOf(p.dead, p.deadStart)));
    const QString running = QStringLiteral("Tarnavel.pdf.%1-0.tmp")
                                .arg(QString::fromStdString(ProcessTagOf(p.live, p.liveStart)));
    for (const QString& name : {stale, running}) {
        QFile f(d + QStringLiteral("real/") + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("partial");
    }
    ASSERT_TRUE(ConvertHtmlToPdf(false, 96,
                                 CStrW((d + QStringLiteral("Tarnavel.pdf")).toStdU16String()),
                                 CStrW(u"<p>x</p>"), 100));
    EXPECT_TRUE(QFileInfo(d + QStringLiteral("Tarnavel.pdf")).isSymLink());
    QFile pdf(d + QStringLiteral("real/Tarnavel.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
    EXPECT_EQ(QDir(d + QStringLiteral("real")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("Tarnavel.pdf"), running}));
}

TEST(PrintPage, TextIsBlackUnderTheDarkWindowsPalette)
{
    // The dark colour scheme gives the windows light text; the printed page stays readable.
    const QPalette before = QGuiApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    QGuiApplication::setPalette(dark);
    const QString folder = QDir::tempPath() + QStringLiteral("/tv-print-text-") +
                           QString::number(QCoreApplication::applicationPid());
    QDir().mkpath(folder);
    const QString pdf = folder + QStringLiteral("/text.pdf");
    const bool written =
        ConvertHtmlToPdf(false, 96, CStrW(pdf.toStdU16String()),
                         CStrW(u"<p style='font-size:40px'>Kaardi mõõtkava 1 : 10000</p>"), 100);
    QGuiApplication::setPalette(before);
    ASSERT_TRUE(written);
    RunTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"),
             QStringLiteral("-singlefile"), pdf, folder + QStringLiteral("/page")});
    const QImage page(folder + QStringLiteral("/page.png"));
    ASSERT_FALSE(page.isNull());
    int darkest = 255;
    for (int y = 0; y < page.height() / 4; ++y)
        for (int x = 0; x < page.width(); ++x)
            darkest = std::min(darkest, qGray(page.pixel(x, y)));
    EXPECT_LT(darkest, 60) << "the text is too light to read on paper";
    QDir(folder).removeRecursively();
}

TEST_F(PrintTest, PanelKeepsOneScaleAndOneOrientation)
{
    CDialogPrint* panel = Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Trükkimine"));
    auto check = [&](int id) { return panel->GetDlgItem<CColorCheck>(id)->GetCheck(); };
    EXPECT_TRUE(check(1118));
    EXPECT_TRUE(check(IDC_PRINT_PORTRAIT));
    EXPECT_FALSE(check(IDC_PRINT_LANDSCAPE));
    panel->GetDlgItem<CColorCheck>(1120)->click();
    EXPECT_EQ(TheAppData().printSkaala, 5);
    for (int id = 1115; id <= 1122; ++id)
        EXPECT_EQ(check(id), id == 1120) << id;
    panel->GetDlgItem<CColorCheck>(IDC_PRINT_LANDSCAPE)->click();
    EXPECT_EQ(TheAppData().printLand, 1);
    EXPECT_FALSE(check(IDC_PRINT_PORTRAIT));
    panel->GetDlgItem<CColorCheck>(IDC_PRINT_PORTRAIT)->click();
    panel->GetDlgItem<CColorCheck>(1118)->click();
    panel->GetDlgItem<QPlainTextEdit>(IDC_PRINT_TEXT)
        ->setPlainText(QStringLiteral("Raie 2027\nLõunaosa"));
    GrabWindowPicture(panel, "print_panel");
    panel->GetDlgItem<QAbstractButton>(IDCANCEL)->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(opened.empty());
}

// 1 : 10 000 in portrait: one A4 page with the 975 x 1270 image 177 mm wide, the scale line and
// both lines of the text; the map window is as it was; a second print makes a second PDF.
TEST_F(PrintTest, PortraitPdfAtTenThousand)
{
    control->SetView(1000, 1500, 1500);
    const int w = control->GetWindowWidth();
    const int h = control->GetWindowHeight();
    const double width = control->GetViewWidth();
    const CGeoPoint centre = control->GetCenter();
    CDialogPrint* panel = Panel();
    ASSERT_NE(panel, nullptr);
    panel->GetDlgItem<QPlainTextEdit>(IDC_PRINT_TEXT)
        ->setPlainText(QStringLiteral("Raie 2027\nLõunaosa"));
    BoxRecorder boxes(IDOK);
    panel->GetDlgItem<QAbstractButton>(IDOK)->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(boxes.boxes.empty());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(control->GetWindowWidth(), w);
    EXPECT_EQ(control->GetWindowHeight(), h);
    EXPECT_NEAR(control->GetViewWidth(), width, 1e-6);
    EXPECT_NEAR(control->GetCenter().x, centre.x, 1e-6);
    EXPECT_NEAR(control->GetCenter().y, centre.y, 1e-6);

    const QString pdf = QString::fromStdString(opened[0]);
    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(
        QStringLiteral("Page size:\\s+59[45](\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"))))
        << info.toStdString();
    const QString text = RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Kaardi mõõtkava 1 : 10000"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Raie 2027\nLõunaosa"))) << text.toStdString();
    // pdfimages -list: one image of 975 x 1270 whose horizontal density gives its width on paper.
    const QStringList rows = RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                 .mid(2);
    ASSERT_EQ(rows.size(), 1) << rows.join(QLatin1Char('\n')).toStdString();
    const QStringList cols = rows[0].simplified().split(QLatin1Char(' '));
    EXPECT_EQ(cols[3], QStringLiteral("975"));
    EXPECT_EQ(cols[4], QStringLiteral("1270"));
    const double mm = 975 / cols[12].toDouble() * 25.4;
    EXPECT_NEAR(mm, 177.0, 0.5) << "x-ppi " << cols[12].toStdString();
    GrabWindowPicture(dialog.get(), "print_map_after");
    const QString pictures = QString::fromUtf8(qgetenv("TV_WINDOW_PICTURES"));
    if (!pictures.isEmpty())
        RunTool(QStringLiteral("pdftoppm"),
                {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"), pdf,
                 pictures + QStringLiteral("/print_pdf_portrait")});

    panel->GetDlgItem<QAbstractButton>(IDOK)->click();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[0], opened[1]);
    EXPECT_TRUE(FileExists(CStrW(opened[0].c_str())));
    EXPECT_TRUE(FileExists(CStrW(opened[1].c_str())));
    EXPECT_NE(opened[0].find("Tarnavel"), std::string::npos);
}

// The page's scale, its map and the view the map comes back to are in map units whatever the
// distance unit: the current width of 3540 is 1 : 20000 in portrait, and a chosen scale prints at
// it, the same picture as in metres.
TEST_F(PrintTest, ScaleAndKeptViewWhateverTheDistanceUnit)
{
    // An area round the view with a hole in its middle: wider than every view printed here.
    Add(areas, "POLYGON ((-1000 -1000, 4000 -1000, 4000 4000, -1000 4000, -1000 -1000), "
               "(1200 1200, 1800 1200, 1800 1800, 1200 1800, 1200 1200))");
    QTemporaryDir pictures;
    std::map<int, QImage> inMetres;  // the page's map by scale choice
    const struct {
        const char* name;
        int unit;
    } units[] = {{"metres", UNIT_METRE}, {"kilometres", UNIT_KILOMETRE}, {"miles", UNIT_MILE}};
    const struct {
        int choice;  // the scale's box: 0 the current scale, 3 1 : 10000
        const char* stated;
    } scales[] = {{0, "1 : 20000"}, {3, "1 : 10000"}};
    BoxRecorder boxes(IDOK);
    for (const auto& u : units) {
        control->SetDistanceUnit(u.unit);
        for (const auto& sc : scales) {
            control->SetView(3540, 1500, 1500);
            CDialogPrint* panel = Panel();
            ASSERT_NE(panel, nullptr);
            panel->GetDlgItem<CColorCheck>(IDC_PRINT_MAP + sc.choice)->click();
            opened.clear();
            panel->GetDlgItem<QAbstractButton>(IDOK)->click();
            ASSERT_EQ(opened.size(), 1u) << u.name;
            const QString text =
                RunTool(QStringLiteral("pdftotext"), {QString::fromStdString(opened[0]), "-"});
            EXPECT_TRUE(text.contains(QString::fromUtf8(sc.stated)))
                << u.name << ": " << text.toStdString();
            const QString prefix = pictures.path() + QStringLiteral("/") +
                                   QString::fromUtf8(u.name) + QString::number(sc.choice);
            RunTool(QStringLiteral("pdfimages"),
                    {QStringLiteral("-png"), QString::fromStdString(opened[0]), prefix});
            const QImage map(prefix + QStringLiteral("-000.png"));
            ASSERT_FALSE(map.isNull()) << u.name;
            if (u.unit == UNIT_METRE)
                inMetres[sc.choice] = map;
            else
                EXPECT_TRUE(map == inMetres[sc.choice])
                    << u.name << ", " << sc.stated << ": the page's map as in metres";
            EXPECT_NEAR(control->GetExtentWidth(), 3540, 1e-6) << u.name << ", " << sc.stated;
            EXPECT_NEAR(control->GetCenter().x, 1500, 1e-6) << u.name;
            EXPECT_NEAR(control->GetCenter().y, 1500, 1e-6) << u.name;
        }
    }
    EXPECT_TRUE(boxes.boxes.empty());
    control->SetDistanceUnit(UNIT_METRE);
}

// Every item of the print list, in both orientations, prints the map at the scale its page
// states, within 1 %: a red bar four tenths of the page's ground width long, alone on the map (so
// that the zoom-out limit, twice the data's width, is narrower than the page), measured across
// the PDF's map image at the width the PDF gives that image on paper.
TEST_F(PrintTest, ThePageStatesTheScaleItsMapIsPrintedAt)
{
    QTemporaryDir pictures;
    CLayerStyle* style = areas->GetStyle();
    style->area.fillColour = RGB(255, 0, 0);
    style->area.hatch = HATCH_SOLID;
    style->area.outline = 0;
    const double cx = 50000, cy = 50000;
    BoxRecorder boxes(IDOK);
    int printed = 0;
    for (const bool landscape : {false, true})
        for (int item = 0; item <= 7; ++item) {
            SCOPED_TRACE((landscape ? "landscape, item " : "portrait, item ") +
                         std::to_string(item));
            // The ground width the page's map is made for: the scale's, or the window's own.
            control->SetView(3540, cx, cy);
            const int denominators[] = {0, 2500, 5000, 10000, 25000, 50000, 100000, 150000};
            const double ground = item == 0
                                      ? control->GetExtentWidth()
                                      : denominators[item] * PrintPageOf(landscape).groundMm / 1000;
            const double bar = 0.4 * ground;
            areas->DeleteAllFeatures();
            const QString wkt = QStringLiteral("POLYGON ((%1 %3, %2 %3, %2 %4, %1 %4, %1 %3))")
                                    .arg(cx - bar / 2, 0, 'f', 3)
                                    .arg(cx + bar / 2, 0, 'f', 3)
                                    .arg(cy - ground / 40, 0, 'f', 3)
                                    .arg(cy + ground / 40, 0, 'f', 3);
            Add(areas, wkt.toUtf8().constData());
            if (item == 0)
                control->SetView(ground, cx, cy);
            CDialogPrint* panel = Panel();
            ASSERT_NE(panel, nullptr);
            panel->GetDlgItem<CColorCheck>(landscape ? IDC_PRINT_LANDSCAPE : IDC_PRINT_PORTRAIT)
                ->click();
            panel->GetDlgItem<CColorCheck>(IDC_PRINT_MAP + item)->click();
            opened.clear();
            panel->GetDlgItem<QAbstractButton>(IDOK)->click();
            ASSERT_EQ(opened.size(), 1u);
            const QString pdf = QString::fromStdString(opened[0]);

            const QRegularExpressionMatch stated =
                QRegularExpression(QStringLiteral("Kaardi mõõtkava 1 : (\\d+)"))
                    .match(RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
            ASSERT_TRUE(stated.hasMatch());
            const double scale = stated.captured(1).toDouble();
            const QStringList rows =
                RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                    .mid(2);
            ASSERT_EQ(rows.size(), 1);
            const QStringList cols = rows[0].simplified().split(QLatin1Char(' '));
            const double paperMm = cols[3].toDouble() / cols[12].toDouble() * 25.4;
            const QString prefix =
                pictures.path() + QStringLiteral("/") + QString::number(++printed);
            RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf, prefix});
            const QImage map(prefix + QStringLiteral("-000.png"));
            ASSERT_EQ(map.width(), cols[3].toInt());
            int first = -1, last = -1;
            for (int x = 0; x < map.width(); ++x) {
                const QRgb p = map.pixel(x, map.height() / 2);
                if (qRed(p) > 128 && qGreen(p) < 128 && qBlue(p) < 128) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
            }
            ASSERT_GE(first, 0) << "no bar on the page's map";
            const double barMm = (last + 1 - first) * paperMm / map.width();
            const double printedScale = bar * 1000 / barMm;
            EXPECT_NEAR(printedScale / scale, 1.0, 0.01)
                << "stated 1 : " << scale << ", printed at 1 : " << printedScale;
        }
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PrintTest, LandscapeMapImage)
{
    TheAppData().printSkaala = 0;
    TheAppData().printLand = 1;
    // On the sample map, so that the page shows a real map.
    dialog->OpenMapFile(CStrW((BinDir() + "Maps/default.gst").c_str()));
    control = dialog->GetMapControl();
    for (const char* name : {STANDS_LAYER, CADASTRE_LAYER, ROAD_MAP_LAYER})
        if (CGisLayer* layer = control->GetLayers()->GetLayerByName(name))
            layer->SetVisible(1);
    const CGeoPoint centre = control->GetCenter();
    control->SetView(3540, centre.x, centre.y);
    CDialogPrint* panel = Panel();
    ASSERT_NE(panel, nullptr);
    BoxRecorder boxes(IDOK);
    panel->GetDlgItem<QAbstractButton>(IDOK)->click();
    ASSERT_EQ(opened.size(), 1u);
    const QString pdf = QString::fromStdString(opened[0]);
    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(
        QStringLiteral("Page size:\\s+84[12](\\.\\d+)? x 59[45](\\.\\d+)? pts \\(A4\\)"))))
        << info.toStdString();
    EXPECT_TRUE(RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
                    .contains(QStringLiteral("1 : 14482")));
    const QStringList rows = RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                 .mid(2);
    ASSERT_EQ(rows.size(), 1);
    const QStringList cols = rows[0].simplified().split(QLatin1Char(' '));
    EXPECT_EQ(cols[3], QStringLiteral("1345"));
    EXPECT_EQ(cols[4], QStringLiteral("900"));
    EXPECT_NEAR(1345 / cols[12].toDouble() * 25.4, 244.43, 0.6);
    const QString pictures = QString::fromUtf8(qgetenv("TV_WINDOW_PICTURES"));
    if (!pictures.isEmpty())
        RunTool(QStringLiteral("pdftoppm"),
                {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"), pdf,
                 pictures + QStringLiteral("/print_pdf_landscape")});
}

// Printing onto a full disk: the error box, and no PDF opened or left behind, whether the PDF or
// already the map image finds no room.
TEST_F(PrintTest, AFullDiskShowsTheErrorAndOpensNothing)
{
    control->SetView(1000, 1500, 1500);
    CDialogPrint* panel = Panel();
    ASSERT_NE(panel, nullptr);
    BoxRecorder boxes(IDOK);
    panel->GetDlgItem<QAbstractButton>(IDOK)->click();
    ASSERT_EQ(opened.size(), 1u);
    const QDir folder = QFileInfo(QString::fromStdString(opened[0])).dir();
    const qint64 pdfSize = QFileInfo(QString::fromStdString(opened[0])).size();
    const QFileInfoList images =
        folder.entryInfoList({QStringLiteral("*-mapPrint*.png")}, QDir::Files, QDir::Time);
    ASSERT_FALSE(images.isEmpty());
    const qint64 imageSize = images.first().size();
    ASSERT_GT(pdfSize, imageSize + 4096);

    const struct {
        const char* what;
        qint64 limit;
        const char* failed;  // the end of the file's name and the reason the box names
    } cases[] = {
        {"the PDF cut off", (imageSize + pdfSize) / 2, ".pdf: File too large"},
        {"no room for the map image", imageSize / 2, "-mapPrint.png: File too large"},
    };
    for (const auto& c : cases) {
        opened.clear();
        boxes.boxes.clear();
        const QStringList pdfsBefore = folder.entryList({QStringLiteral("*.pdf")}, QDir::Files);
        {
            FileSizeLimit limit(c.limit);
            panel->GetDlgItem<QAbstractButton>(IDOK)->click();
        }
        EXPECT_TRUE(opened.empty()) << c.what;
        ASSERT_FALSE(boxes.boxes.empty()) << c.what;
        EXPECT_EQ(boxes.boxes.back().title, "Viga") << c.what;
        // The file that failed, with the reason.
        const std::string text = boxes.boxes.back().text;
        const std::string head =
            "PDF faili tegemine ei õnnestunud\r\n" + folder.path().toStdString() + "/";
        const std::string tail = c.failed;
        EXPECT_EQ(text.substr(0, head.size()), head) << text;
        EXPECT_TRUE(text.size() > tail.size() &&
                    text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
            << text;
        EXPECT_EQ(folder.entryList({QStringLiteral("*.pdf")}, QDir::Files), pdfsBefore) << c.what;
        EXPECT_TRUE(
            folder.entryList({QStringLiteral("*.pdf.*")}, QDir::Files | QDir::Hidden).isEmpty())
            << c.what;
    }
    // With room again, printing works.
    panel->GetDlgItem<QAbstractButton>(IDOK)->click();
    EXPECT_EQ(opened.size(), 1u);
}

// The print folder holds the map images and the PDFs of this run; it goes, the PDF the viewer was
// given included, when the map dialog goes at the program's end. The print folders of runs that
// no longer run go too; a running process's, links and other names stay.
TEST_F(PrintTest, PrintFolderGoesAtTheEndAndDeadRunsFoldersAreSwept)
{
    QTemporaryDir dir;
    const DeadRunFolders runs(dir.path(), QStringLiteral("Tarnavel-print-"),
                              QStringLiteral("Tarnavel-work-"), QStringLiteral("Tarnavel.pdf"));
    const QString& temp = runs.temp;

    RemovePrintFolder();  // an earlier test's folder, in another temporary folder
    std::optional<ScopedEnv> tmpdir(std::in_place, "TMPDIR", temp.toUtf8().constData());
    control->SetView(1000, 1500, 1500);
    CDialogPrint* panel = Panel();
    ASSERT_NE(panel, nullptr);
    BoxRecorder boxes(IDOK);
    panel->GetDlgItem<QAbstractButton>(IDOK)->click();
    ASSERT_EQ(opened.size(), 1u);
    const QFileInfo pdf(QString::fromStdString(opened[0]));
    ASSERT_TRUE(pdf.exists());
    const QString ownFolder = pdf.dir().dirName();
    EXPECT_TRUE(ownFolder.startsWith(QStringLiteral("Tarnavel-print-") +
                                     QString::number(::getpid()) + QLatin1Char('-')))
        << ownFolder.toStdString();
    EXPECT_EQ(pdf.dir().absolutePath(), QDir(temp).absoluteFilePath(ownFolder));
    struct stat st { };
    ASSERT_EQ(::stat(pdf.dir().absolutePath().toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "the folder is the user's alone";

    dialog.reset();
    tmpdir.reset();
    runs.ExpectSwept();
}
