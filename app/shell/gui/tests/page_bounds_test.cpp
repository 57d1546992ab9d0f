// Pages of a service built to hold the HTML view: each is shown cut, the rest as plain text,
// with a line in the program's log; a stand page of the usual kind is shown as the view itself
// shows it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextFrame>
#include <QTextTable>

#include <string>

#include "GuiTestUtil.h"
#include "shell/AppLog.h"
#include "shell/gui/HTMLCtrl.h"
#include "shell/gui/PageBounds.h"
#include "shell/gui/ThemedControls.h"
#include "testing/LogFolder.h"
#include "testing/SlowPages.h"
#include "testing/TestHttpServer.h"

// The bounds the measured figures of the window's longest hold were taken with: a page of the
// service is held within them (raising one lets a hostile page hold the window much longer).
static_assert(kPageMaxChars <= 128 * 1024);
static_assert(kPageMaxStyleChars <= 8 * 1024);
static_assert(kPageMaxDepth <= 64);
static_assert(kPageMaxTableDepth <= 6);
static_assert(kPageMaxTableCells <= 2000);

namespace {

// The tables of the view's page: how deep they nest and their cells (rows times columns).
struct TableCount {
    int depth = 0;
    long long cells = 0;
};

void CountTables(QTextFrame* frame, int depth, TableCount& count)
{
    for (QTextFrame* child : frame->childFrames()) {
        int inner = depth;
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            inner = depth + 1;
            count.depth = std::max(count.depth, inner);
            count.cells += (long long)table->rows() * table->columns();
        }
        CountTables(child, inner, count);
    }
}

// A server of one page at "/sivu".
class PageServer {
public:
    void Serve(const std::string& body)
    {
        std::lock_guard<std::mutex> lock(mutex);
        page = body;
    }
    QString Url() const { return QString::fromStdString(server.BaseUrl() + "/sivu"); }
    bool Ok() const { return server.Ok(); }

private:
    std::mutex mutex;
    std::string page;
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
    server.Serve(page);
    view.SetHtml(CStrW(), false);
    view.documentComplete = 0;
    view.Navigate(StrW(server.Url()));
    return SpinUntil([&] { return view.documentComplete == 1; }, 60000);
}

}  // namespace

TEST(PageBounds, PagesBuiltToBeSlowAreShownCutAndLogged)
{
    PageServer server;
    ASSERT_TRUE(server.Ok());
    CHTMLCtrl view;
    view.resize(600, 400);
    view.show();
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogFolder log;
        ASSERT_TRUE(Show(view, server, c.page));
        TableCount tables;
        CountTables(view.document()->rootFrame(), 0, tables);
        EXPECT_LE(tables.depth, kPageMaxTableDepth);
        EXPECT_LE(tables.cells, kPageMaxTableCells);
        const QString shown = view.toPlainText();
        EXPECT_LE(shown.size(), 2 * kPageMaxChars);
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.shown))) << shown.left(300).toStdString();
        const QString line = QString::fromStdString(log.Text());
        if (!c.bound) {
            EXPECT_EQ(line, QString());
            continue;
        }
        EXPECT_TRUE(line.contains(QStringLiteral("Page shown in part (")) &&
                    line.contains(QString::fromUtf8(c.bound)) && line.contains(server.Url()))
            << line.toStdString();
    }
}

TEST(PageBounds, TheRestOfACutPageIsPlainText)
{
    PageServer server;
    ASSERT_TRUE(server.Ok());
    CHTMLCtrl view;
    view.resize(600, 400);
    view.show();
    const std::string page = "<h2>Eraldis 12</h2>" + NestedTables(kPageMaxTableDepth) +
                             "<table><tr><td>" + NestedTables(kPageMaxTableDepth) +
                             "</td></tr></table><p>Puuliigid &amp; vanus:<br>kuusk\t 45</p>";
    LogFolder log;
    ASSERT_TRUE(Show(view, server, page));
    TableCount tables;
    CountTables(view.document()->rootFrame(), 0, tables);
    EXPECT_EQ(tables.depth, kPageMaxTableDepth);
    // The page up to the table one too deep as HTML, the rest after it as lines of text.
    const QString shown = view.toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Eraldis 12\n"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\nx\tkuusk\nPuuliigid & vanus:\nkuusk 45")))
        << shown.toStdString();
    EXPECT_TRUE(QString::fromStdString(log.Text())
                    .contains(QStringLiteral("Page shown in part (tables nested deeper "
                                             "than %1): ")
                                  .arg(kPageMaxTableDepth)))
        << log.Text();
}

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
    for (QTextBrowser* b : {static_cast<QTextBrowser*>(&view), &plain}) {
        b->setPalette(view.palette());
        b->resize(600, 400);
        b->show();
    }
    LogFolder log;
    ASSERT_TRUE(Show(view, server, page));
    plain.setHtml(QString::fromStdString(page).remove(QRegularExpression("<script>.*</script>")));
    EXPECT_EQ(view.toPlainText(), plain.toPlainText());
    Settle();
    const QImage got = Grab(&view, "stand-page");
    const QImage want = Grab(&plain, "stand-page-plain-view");
    EXPECT_TRUE(got == want);
    EXPECT_EQ(QString::fromStdString(log.Text()), QString());
}
