// The HTML view showing pages of a service built to be slow, each served from 127.0.0.1 and
// timed from the request until the view has drawn it: tables nested 22 deep, a table of 300 x 300
// cells, 24 MiB of text, elements nested 20 000 deep, a small table inside five tables, a style
// sheet of 3 000 rules over 6 000 elements, a page near every bound at once; and a stand page
// of the usual kind beside them.
// held_ms is the longest the window ran no events (what the operator waits for); the time also
// holds the transfer, which runs in the background.
//
//   QT_QPA_PLATFORM=offscreen html_page_bench [benchmark options]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>

#include <mutex>
#include <string>

#include "shell/gui/HTMLCtrl.h"
#include "shell/gui/ThemedControls.h"
#include "testing/SlowPages.h"
#include "testing/TestHttpServer.h"

namespace {

std::string Page(int which)
{
    switch (which) {
    case 0:
        return NestedTables(22);
    case 1:
        return Grid(300, 300);
    case 2:
        return "<p>" + Repeat("Kuusik, 45 aastat; ", 24 * 1024 * 1024 / 19);
    case 3:
        return Repeat("<div>", 20000) + "mänd";
    case 4:
        return Repeat("<table border=1><tr><td>x</td><td>", 5) + Grid(40, 40);
    case 5:
        return StyleSheet(3000);
    case 6: {
        // Near every bound at once: a style sheet of 8 000 characters over a table of 1 936
        // cells of styled text.
        std::string css = "<style>";
        while (css.size() < 8000)
            css += ".k" + std::to_string(css.size()) + " i { color: red }\n";
        std::string page = css + "</style><table>";
        for (int r = 0; r < 44; ++r)
            page += "<tr>" + Repeat("<td><i>kuusk 45</i></td>", 44) + "</tr>";
        return page + "</table>";
    }
    default:
        return "<html><body><h2>Eraldis 12</h2><table border=1><tr><th>Rinne<th>Puuliik<th>Vanus" +
               Repeat("<tr><td>I<td>KU<td>45", 12) + "</table><p>Pindala: <b>2,4 ha</b></p>" +
               "</body></html>";
    }
}

void ShowPage(benchmark::State& state)
{
    const std::string page = Page(int(state.range(0)));
    TestHttpServer server([&](const TestHttpRequest&) {
        TestHttpReply reply;
        reply.contentType = "text/html; charset=utf-8";
        reply.body = page;
        return reply;
    });
    CHTMLCtrl view;
    view.resize(800, 600);
    view.show();
    const CStrW url(QString::fromStdString(server.BaseUrl() + "/sivu").toStdU16String());
    double held = 0;  // the longest the window ran no events, in milliseconds
    for (auto _ : state) {
        view.SetHtml(CStrW(), false);
        view.documentComplete = 0;
        view.Navigate(url);
        QElapsedTimer gap;
        gap.start();
        while (view.documentComplete != 1) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            held = std::max(held, double(gap.nsecsElapsed()) / 1e6);
            gap.restart();
        }
        benchmark::DoNotOptimize(view.grab());
        held = std::max(held, double(gap.nsecsElapsed()) / 1e6);
    }
    state.counters["held_ms"] = held;
}

}  // namespace

BENCHMARK(ShowPage)
    ->ArgName("page")
    ->DenseRange(0, 7)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
