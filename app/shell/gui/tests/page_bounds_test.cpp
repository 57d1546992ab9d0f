// Pages of a service built to hold the HTML view: each is shown cut, the rest as plain text,
// with a line in the program's log; a stand page of the usual kind is shown as the view itself
// shows it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>

#include <string>

#include "GuiTestUtil.h"
#include "shell/AppLog.h"
#include "shell/gui/HTMLCtrl.h"
#include "shell/gui/PageBounds.h"
#include "shell/gui/PageLengths.h"
#include "shell/gui/ThemedControls.h"
#include "testing/LogFolder.h"
#include "testing/SlowPages.h"
#include "testing/TestHttpServer.h"

// The bounds the measured figures of the window's longest hold were taken with: a page of the
// service is held within them (raising one lets a hostile page hold the window much longer).
static_assert(kPageMaxChars <= 128 * 1024);
// The remaining bounds are checked the same way. Each fails the build if raised past the figure
// the hold was measured with, so a maintainer who raises one must measure again first.
static_assert(kPageMaxStyleChars <= 8 * 1024);
static_assert(kPageMaxDepth <= 64);
static_assert(kPageMaxTableDepth <= 6);
static_assert(kPageMaxTableCells <= 2000);
static_assert(kPageMaxStyleCost <= 2e7);
// Two bounds are checked in one assert. Both lengths are in the units that Lengths below reads
// from the view's document, and the font bound is in pixels.
static_assert(kPageMaxLength <= 2000 && kPageMaxFontPixels <= 72);
static_assert(kPageMaxLengthTotal <= 1e6);

namespace {

// The tables of the view's page: how deep they nest and their cells (rows times columns).
struct TableCount {
    // Deepest table nesting seen. A table directly in the root frame is depth 1, and a table
    // inside one of its cells is depth 2.
    int depth = 0;
    // Sum over all tables, in long long so a 1000000-column span cannot overflow. A 300 x 300 grid
    // adds 90 000 here.
    long long cells = 0;
};

// Walks every child frame depth-first. Depth grows only when the child is a table, so frames that
// are not tables pass their parent's depth on to their children.
void CountTables(QTextFrame* frame, int depth, TableCount& count)
{
    for (QTextFrame* child : frame->childFrames()) {
        int inner = depth;
        // Table cells are not frames themselves, so a table nested in a cell shows up as a child
        // frame of the outer table and gets depth + 1 here.
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            inner = depth + 1;
            count.depth = std::max(count.depth, inner);
            count.cells += (long long)table->rows() * table->columns();
        }
        CountTables(child, inner, count);
    }
}

// The lengths of the view's document as it lays them out: the largest single length (fonts
// apart), the largest font in pixels, and all of them together.
struct Lengths {
    // most is the largest single length, font is the largest font in pixels, and total sums the
    // lengths this struct adds to it.
    double most = 0, font = 0, total = 0;

    void Add(const QTextFormat& f)
    {
        // Only these properties feed both most and total. Indents, fonts and width constraints are
        // handled below, each in its own way.
        static const int ids[] = {QTextFormat::BlockTopMargin,
                                  QTextFormat::BlockBottomMargin,
                                  QTextFormat::BlockLeftMargin,
                                  QTextFormat::BlockRightMargin,
                                  QTextFormat::TextIndent,
                                  QTextFormat::FrameBorder,
                                  QTextFormat::FrameMargin,
                                  QTextFormat::FramePadding,
                                  QTextFormat::FrameTopMargin,
                                  QTextFormat::FrameBottomMargin,
                                  QTextFormat::FrameLeftMargin,
                                  QTextFormat::FrameRightMargin,
                                  QTextFormat::TableCellSpacing,
                                  QTextFormat::TableCellPadding,
                                  QTextFormat::TableCellTopPadding,
                                  QTextFormat::TableCellBottomPadding,
                                  QTextFormat::TableCellLeftPadding,
                                  QTextFormat::TableCellRightPadding,
                                  QTextFormat::TableCellTopBorder,
                                  QTextFormat::TableCellBottomBorder,
                                  QTextFormat::ImageWidth,
                                  QTextFormat::ImageHeight,
                                  QTextFormat::LineHeight};
        for (const int id : ids)
            if (f.hasProperty(id)) {
                // The absolute value is taken so a hugely negative margin counts as much as a
                // positive one.
                const double v = std::abs(f.doubleProperty(id));
                most = std::max(most, v);
                total += v;
            }
        // Indents are counts of steps rather than lengths, so each step is taken as 40. An indent
        // of 3 counts as 120 toward most, and indents are never added to total.
        for (const int id : {int(QTextFormat::BlockIndent), int(QTextFormat::ListIndent)})
            most = std::max(most, 40.0 * std::abs(f.intProperty(id)));
        // Qt returns 0 for an unset property, so unset fonts never raise this. Point sizes are
        // turned into pixels at 4/3, so 54 pt becomes 72 px, while a pixel size is taken as it is.
        font = std::max({font, f.doubleProperty(QTextFormat::FontPointSize) * 4 / 3,
                         double(f.intProperty(QTextFormat::FontPixelSize))});
        // Column width constraints and the frame's own width and height are gathered into one
        // list. Only fixed lengths are counted, so width='100%' adds nothing.
        QList<QTextLength> widths =
            f.lengthVectorProperty(QTextFormat::TableColumnWidthConstraints);
        for (const int id : {int(QTextFormat::FrameWidth), int(QTextFormat::FrameHeight)})
            if (f.hasProperty(id))
                widths.append(f.lengthProperty(id));
        for (const QTextLength& w : widths)
            if (w.type() == QTextLength::FixedLength) {
                most = std::max(most, w.rawValue());
                total += w.rawValue();
            }
    }

    // Frame formats and table cell formats are visited here because the block loop in the
    // constructor reaches only block and character formats.
    void AddFrames(QTextFrame* frame)
    {
        Add(frame->frameFormat());
        // Each cell of each table is read, including cells covered by a span. A 40 x 40 grid adds
        // 1600 cell formats.
        if (auto* table = qobject_cast<QTextTable*>(frame))
            for (int r = 0; r < table->rows(); ++r)
                for (int c = 0; c < table->columns(); ++c)
                    Add(table->cellAt(r, c).format());
        for (QTextFrame* child : frame->childFrames())
            AddFrames(child);
    }

    // The block loop runs over every block of the document, including those inside tables and
    // frames, and reads the block format, the block's own character format and each fragment's
    // character format.
    explicit Lengths(QTextDocument* doc)
    {
        AddFrames(doc->rootFrame());
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            Add(b.blockFormat());
            Add(b.charFormat());
            for (auto it = b.begin(); !it.atEnd(); ++it)
                Add(it.fragment().charFormat());
        }
    }
};

// A server of one page at "/sivu".
class PageServer {
public:
    // The page can be swapped between cases while the same server stays up. Serve and the reply
    // callback share the page string under the mutex.
    void Serve(const std::string& body)
    {
        std::lock_guard<std::mutex> lock(mutex);
        page = body;
    }
    // This is the page's URL. The tests also look for it in the log line, because a cut page is
    // logged with its address.
    QString Url() const { return QString::fromStdString(server.BaseUrl() + "/sivu"); }
    bool Ok() const { return server.Ok(); }

private:
    std::mutex mutex;
    std::string page;
    // The server is declared after mutex and page. It is therefore built after them and destroyed
    // before them, so its callback never runs against a page or mutex that is gone.
    TestHttpServer server{[this](const TestHttpRequest&) {
        TestHttpReply reply;
        reply.contentType = "text/html; charset=utf-8";
        std::lock_guard<std::mutex> lock(mutex);
        reply.body = page;
        return reply;
    }};
};

// Shows the page in the view; false when it did not arrive.
bool Show(CHTMLCtrl& view, PageServer& server, const std::string& page)
{
    // The page is served before navigating, so the first request already gets it.
    server.Serve(page);
    // The view is cleared and documentComplete is reset before navigating. A completion or
    // document left over from the previous case then cannot satisfy the wait below.
    view.SetHtml(CStrW(), false);
    view.documentComplete = 0;
    view.Navigate(StrW(server.Url()));
    // Waits for exactly one completion, with 60000 as the limit handed to SpinUntil. A second
    // completion would leave the condition false.
    return SpinUntil([&] { return view.documentComplete == 1; }, 60000);
}

}  // namespace

// Each case is built to cross one bound, apart from the case with a null bound. It must show a
// text from the page, stay within the table and character bounds, and log the bound it crossed
// along with the page's URL.
TEST(PageBounds, PagesBuiltToBeSlowAreShownCutAndLogged)
{
    PageServer server;
    ASSERT_TRUE(server.Ok());
    CHTMLCtrl view;
    view.resize(600, 400);
    view.show();
    // The 19-byte phrase is repeated 24 * 1024 * 1024 / 19 = 1 324 517 times, which makes just
    // under 24 MiB of text after the opening paragraph tag.
    const std::string text24MiB = "<p>" + Repeat("Kuusik, 45 aastat; ", 24 * 1024 * 1024 / 19);
    struct Case {
        const char* name;
        std::string page;
        const char* shown;  // a text of the page the view shows
        const char* bound;  // the bound the log names; null: the page is within all
    };
    const Case cases[] = {
        {"tables nested 22 deep", NestedTables(22), "kuusk", "tables nested deeper"},
        {"a table of 300 x 300 cells", Grid(300, 300), "299", "table cells"},
        {"24 MiB of text", text24MiB, "Kuusik, 45 aastat;", "characters"},
        {"elements nested 20 000 deep", Repeat("<div>", 20000) + "mänd", "mänd",
         "elements nested deeper"},
        {"words nested 20 000 deep", Repeat("<b>", 20000) + "mänd", "mänd",
         "elements nested deeper"},
        // Cells without rows, each ending a row that was never opened: read as rows of one
        // table, not as a table inside each.
        {"cells in no row", Repeat("<td>x</tr>", 16) + "kask", "kask", nullptr},
        // Closing tags hidden in attribute values and comments close nothing.
        {"closing tags in attribute values",
         Repeat("<table><tr><td title=\"></td></tr></table>\">", 16) + "kask", "kask",
         "tables nested deeper"},
        {"closing tags in comments",
         Repeat("<table><tr><td><!-- </td></tr></table> -->", 16) + "kask", "kask",
         "tables nested deeper"},
        {"a cell spanning a million columns",
         "<table><tr><td colspan=1000000>a</td></tr>" + Repeat("<tr><td>b</td></tr>", 10) +
             "</table><p>kask",
         "kask", "table cells"},
        {"a style sheet of 3 000 rules over 6 000 elements", StyleSheet(3000) + "kask", "kask",
         "style sheets longer than"},
        {"a small table inside five tables",
         Repeat("<table border=1><tr><td>x</td><td>", 5) + Grid(40, 40), "39", "table cells"},
        // Elements without text inside tables are laid out as often as text there.
        {"30 000 breaks inside six tables", EmptyElementsInTables("<br>", 30000), "kask",
         "characters"},
        {"30 000 paragraphs inside six tables", EmptyElementsInTables("<p>", 30000), "kask",
         "characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new LogFolder is opened for each case, so the log text read below belongs to this page
        // alone.
        LogFolder log;
        ASSERT_TRUE(Show(view, server, c.page));
        TableCount tables;
        CountTables(view.document()->rootFrame(), 0, tables);
        EXPECT_LE(tables.depth, kPageMaxTableDepth);
        EXPECT_LE(tables.cells, kPageMaxTableCells);
        const QString shown = view.toPlainText();
        // The shown text may be up to twice the character bound. It holds the part shown as HTML
        // and the rest shown as plain text.
        EXPECT_LE(shown.size(), 2 * kPageMaxChars);
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.shown))) << shown.left(300).toStdString();
        const QString line = QString::fromStdString(log.Text());
        // With no bound crossed, nothing may be logged at all.
        if (!c.bound) {
            EXPECT_EQ(line, QString());
            continue;
        }
        EXPECT_TRUE(line.contains(QStringLiteral("Page shown in part (")) &&
                    line.contains(QString::fromUtf8(c.bound)) && line.contains(server.Url()))
            << line.toStdString();
    }
}

// The page sits exactly at the table depth bound once and crosses it by one once. This shows where
// the cut falls and what the rest looks like as text.
TEST(PageBounds, TheRestOfACutPageIsPlainText)
{
    PageServer server;
    ASSERT_TRUE(server.Ok());
    CHTMLCtrl view;
    view.resize(600, 400);
    view.show();
    // The first NestedTables reaches the bound exactly. The second, wrapped in one more table,
    // reaches the bound plus one, and that deepest table is where the page is cut.
    const std::string page = "<h2>Eraldis 12</h2>" + NestedTables(kPageMaxTableDepth) +
                             "<table><tr><td>" + NestedTables(kPageMaxTableDepth) +
                             "</td></tr></table><p>Puuliigid &amp; vanus:<br>kuusk\t 45</p>";
    LogFolder log;
    ASSERT_TRUE(Show(view, server, page));
    TableCount tables;
    CountTables(view.document()->rootFrame(), 0, tables);
    // The deepest table kept is at the bound exactly, so the depth is EXPECT_EQ rather than at
    // most.
    EXPECT_EQ(tables.depth, kPageMaxTableDepth);
    // The page up to the table one too deep as HTML, the rest after it as lines of text.
    const QString shown = view.toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Eraldis 12\n"))) << shown.toStdString();
    // In the plain-text rest the entity is decoded, the break becomes a line break, and the tab
    // and space between "kuusk" and "45" fold into one space.
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\nx\tkuusk\nPuuliigid & vanus:\nkuusk 45")))
        << shown.toStdString();
    EXPECT_TRUE(QString::fromStdString(log.Text())
                    .contains(QStringLiteral("Page shown in part (tables nested deeper "
                                             "than %1): ")
                                  .arg(kPageMaxTableDepth)))
        << log.Text();
}

// The page stays within every bound. The bounded view must therefore match a plain QTextBrowser in
// both text and pixels, and log nothing.
TEST(PageBounds, AStandPageIsShownAsTheViewShowsIt)
{
    // A stand page as the service writes it: a head with a style sheet, a layout table holding
    // the data tables, rows and paragraphs not closed, entities, attributes in every quoting,
    // a comment and a script.
    const std::string page =
        "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Eraldis 12</title>"
        "<style>td.p { color: #333333; } th { background: #a9c6c9 }</style>"
        "<script>var x = '<table>';</script></head><body bgcolor=\"#ffffff\">"
        "<h2>Eraldis 12 &ndash; Kuusik</h2><!-- andmed -->"
        "<table width='100%' border=0><tr><td valign=top>"
        "<table border=\"1\" cellpadding=3><tr><th>Rinne</th><th>Puuliik</th><th>Vanus</th>"
        "<tr><td class=p>I<td class='p'>KU<td>45"
        "<tr><td class=p>II<td class=p>KS &amp; MA<td>30</table>"
        "<td valign=top><p>Pindala: <b>2,4 ha</b><p>Boniteet: <i>II</i><br>Tüüp: jänesekapsa"
        "<ul><li>Hooldusraie 2019<li>Harvendus 2024</ul></td></tr></table>"
        "<p><a href=\"app:stand=12\">Näita kaardil</a></p></body></html>";
    PageServer server;
    ASSERT_TRUE(server.Ok());
    CHTMLCtrl view;
    QTextBrowser plain;
    // Both browsers get the same palette and size, so the two grabbed images can be compared pixel
    // for pixel.
    for (QTextBrowser* b : {static_cast<QTextBrowser*>(&view), &plain}) {
        b->setPalette(view.palette());
        b->resize(600, 400);
        b->show();
    }
    LogFolder log;
    ASSERT_TRUE(Show(view, server, page));
    // The plain browser is given the page with its script element removed, and the view is
    // expected to show the same text from the page as served.
    plain.setHtml(QString::fromStdString(page).remove(QRegularExpression("<script>.*</script>")));
    EXPECT_EQ(view.toPlainText(), plain.toPlainText());
    Settle();
    const QImage got = Grab(&view, "stand-page");
    const QImage want = Grab(&plain, "stand-page-plain-view");
    EXPECT_TRUE(got == want);
    EXPECT_EQ(QString::fromStdString(log.Text()), QString());
}

// Lengths up to the largest 32-bit int are held: each case must lay out and paint within 20000 and
// log the "lengths" bound with the URL.
TEST(PageBounds, HugeLengthsAreHeldAndLogged)
{
    PageServer server;
    ASSERT_TRUE(server.Ok());
    CHTMLCtrl view;
    view.resize(600, 400);
    view.show();
    // 2147483647 is the largest 32-bit signed int, so any arithmetic on it in the layout is at the
    // edge of overflow.
    const std::string huge = "2147483647";
    struct Case {
        const char* name;
        std::string page;
    };
    const Case cases[] = {
        {"cell padding", HugeLengthPage("cellpadding=\"" + huge + "\"")},
        {"cell spacing", HugeLengthPage("cellspacing=\"" + huge + "\"")},
        {"a table's border and width", HugeLengthPage("border=" + huge + " width=" + huge)},
        {"a cell's padding", HugeLengthPage("", "style=\"padding:" + huge + "px\"")},
        {"a table's top margin", HugeLengthPage("style=\"margin-top:" + huge + "px\"")},
        {"a table's margins of 10^8 pixels", HugeLengthPage("style=\"margin:100000000px\"")},
        {"margins in a style sheet",
         "<style>p { margin: 100000000px }</style><p>Stand</p><p>x</p>"},
        {"3 000 margins of 20 000 pixels", ManyMargins(3000, 20000)},
        {"300 tables and cells 1 999 pixels wide",
         Repeat("<table width=1999><tr><td width=1999>x</td></tr></table>", 300)},
        {"a font and a line height", "<p style=\"font-size:" + huge + "px; line-height:" + huge +
                                         "px\">" + Repeat("kuusk<br>", 200)},
        {"an image", "<img width=" + huge + " height=" + huge + ">"},
        {"indents", "<p style=\"-qt-block-indent:" + huge + "; text-indent:" + huge + "px\">x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogFolder log;
        QElapsedTimer shown;
        shown.start();
        // Showing the page is not enough, because grab also lays it out and paints it. The timer
        // therefore covers the whole of the work.
        ASSERT_TRUE(Show(view, server, c.page));
        (void)view.grab();
        // Before lengths were held each of these held the window for minutes or for good.
        EXPECT_LT(shown.elapsed(), 20000);
        // The lengths are read back from the view's document, so they are the values the view
        // actually lays out, not those written in the page.
        const Lengths lengths(view.document());
        EXPECT_LE(lengths.most, kPageMaxLength);
        EXPECT_LE(lengths.font, kPageMaxFontPixels);
        EXPECT_LE(lengths.total, kPageMaxLengthTotal);
        // The laid-out height is also bounded, at four times the total length bound, which catches
        // growth that does not come from any single length.
        EXPECT_LT(view.document()->size().height(), 4 * kPageMaxLengthTotal);
        const QString logged = QString::fromStdString(log.Text());
        EXPECT_TRUE(logged.contains(QStringLiteral("Page shown in part (")) &&
                    logged.contains(QStringLiteral("lengths")) && logged.contains(server.Url()))
            << log.Text();
    }
}

// BoundPage is called directly to count how many copies of a rule survive. The crossed text must
// name the cost bound exactly when some copy was dropped.
TEST(PageBounds, StyleSheetsAreHeldToTheirCost)
{
    struct Case {
        const char* name;
        std::string page;
        const char* rule;  // a rule of the page, to count how many are kept
        // -1 stands for "fewer than all". The check below makes it stricter: fewer than a quarter
        // of all the copies.
        int kept;          // of them; -1: fewer than all
    };
    const Case cases[] = {
        {"a rule matching everything 680 times", UniversalRules(), "*{color:red}", -1},
        {"120 rules of 31 steps over elements 60 deep", DeepSelectors(), "{color:red}", -1},
        {"the same inside @media",
         "<style>@media screen {" + Repeat("*{color:red}", 680) + "}</style>" +
             Repeat("<i></i>", 17000),
         "*{color:red}", 0},
        {"a few rules over a stand page",
         "<style>" + Repeat("table td b {color:red}", 20) + "</style>" + Grid(40, 40),
         "table td b {color:red}", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CBoundedPage bounded = BoundPage(QString::fromStdString(c.page));
        // Both counts use plain substring matches of the same rule text, so all and kept are
        // directly comparable.
        const int all = QString::fromStdString(c.page).count(QString::fromUtf8(c.rule));
        const int kept = bounded.html.count(QString::fromUtf8(c.rule));
        if (c.kept >= 0) {
            EXPECT_EQ(kept, c.kept);
        } else {
            EXPECT_LT(kept, all / 4);
        }
        EXPECT_EQ(bounded.crossed.contains(QStringLiteral("style sheets costing more than")),
                  kept < all)
            << bounded.crossed.toStdString();
    }
    // Through the view: the rules held, the page is laid out within a generous time.
    CHTMLCtrl view;
    view.resize(600, 400);
    view.show();
    // The two costly pages are passed straight to SetHtml without the server, timed up to the end
    // of a grab.
    for (const std::string& page : {UniversalRules(), DeepSelectors()}) {
        QElapsedTimer shown;
        shown.start();
        view.SetHtml(CStrW(QString::fromStdString(page).toStdU16String()), false);
        (void)view.grab();
        EXPECT_LT(shown.elapsed(), 10000);  // 35 s before
    }
}

TEST(PageBounds, RandomPagesStayWithinTheBounds)
{
    CHTMLCtrl view;
    view.resize(600, 400);
    view.show();
    // Seeds 1 to 300 each give one generated page. SCOPED_TRACE prints the seed, so a failing page
    // can be made again.
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        view.SetHtml(CStrW(QString::fromStdString(RandomPage(seed)).toStdU16String()), false);
        const Lengths lengths(view.document());
        // ASSERT rather than EXPECT stops at the first seed that crosses a bound, so a failure
        // reports one page instead of several.
        ASSERT_LE(lengths.most, kPageMaxLength);
        ASSERT_LE(lengths.font, kPageMaxFontPixels);
        ASSERT_LE(lengths.total, kPageMaxLengthTotal);
    }
}
