// The HTML view showing pages of a service built to be slow, each served from 127.0.0.1 and
// timed from the request until the view has drawn it: tables nested 22 deep, a table of 300 x 300
// cells, 24 MiB of text, elements nested 20 000 deep, a small table inside five tables, a style
// sheet of 3 000 rules over 6 000 elements, a page near every bound at once; pages of 100 bytes
// with one huge length (cell padding, cell spacing, a cell's padding, a table's margins), 3 000
// margins of 20 000 pixels, a huge font and line height, a rule matching everything 680
// times over 17 000 elements, 120 rules of 31 descendant steps over 15 000 deep elements, 30 000
// <br> or <p> inside six tables; and a stand page of the usual kind beside them. RandomPages shows
// 2 000 random pages (seeded, the same each run) and reports the longest hold of any with its seed;
// --seed=<n> adds ShowRandomPage, which shows the random page of that seed alone. held_ms is the
// longest the window ran no events (what the operator waits for); the time also holds the transfer,
// which runs in the background. A page is done when shown or stopped at the view's time limit.
// Held is the GUI thread's own processor time between two turns of its event loop: the time it
// waited for a processor held by other processes is not counted (testing/WindowHold.h).
// --page=FILE shows that page file (UTF-8) alone as the first page of the process, in a view of
// the info panel's size, and prints "held_ms=<n> shown_ms=<n>": held_ms the longest the window
// ran no events from the call until the page was shown or stopped (the engine's start included),
// shown_ms until it was shown, -1 when it was stopped. With --after=SECONDS it then keeps the
// event loop running that long, closes the view and adds "after_ms=<n> cpu_ms=<n> engine_cpu_ms=<n>
// close_ms=<n>": the time from the call until the view was closed; the processor time of that
// span, the program's own (all its threads) and the engine's (its browser program with the
// renderers, all of its process group, read just before the view is closed) together, and the
// engine's alone; and the time closing the view took. What the page costs after it counts as shown
// (drawing, compositing, animations) is in them.
//
//   QT_QPA_PLATFORM=offscreen html_page_bench [benchmark options]
//   QT_QPA_PLATFORM=offscreen html_page_bench --page=FILE [--after=SECONDS]
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>

#include <mutex>
#include <string>

#include "shell/gui/HTMLCtrl.h"
#include "shell/gui/ThemedControls.h"
#include "testing/ProcessStat.h"
#include "testing/SlowPages.h"
#include "testing/TestHttpServer.h"
#include "testing/WindowHold.h"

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
    case 8:
        return HugeLengthPage("cellpadding=\"2147483647\"");
    case 9:
        return HugeLengthPage("cellspacing=\"2147483647\"");
    case 10:
        return HugeLengthPage("", "style=\"padding:2147483647px\"");
    case 11:
        return HugeLengthPage("style=\"margin-top:2147483647px\"");
    case 12:
        return HugeLengthPage("style=\"margin:100000000px\"");
    case 13:
        return ManyMargins(3000, 20000);
    case 14:
        return "<p style=\"font-size:2147483647px; line-height:2147483647px\">" +
               Repeat("kuusk<br>", 2000);
    case 15:
        return UniversalRules();
    case 16:
        return DeepSelectors();
    case 17:
        return EmptyElementsInTables("<br>", 30000);
    case 18:
        return EmptyElementsInTables("<p>", 30000);
    default:
        return "<html><body><h2>Eraldis 12</h2><table border=1><tr><th>Rinne<th>Puuliik<th>Vanus" +
               Repeat("<tr><td>I<td>KU<td>45", 12) + "</table><p>Pindala: <b>2,4 ha</b></p>" +
               "</body></html>";
    }
}

// Shows the page through the view from the server, waiting until it is drawn; the longest the
// window ran no events, in milliseconds.
double HoldOf(CHTMLCtrl& view, const CStrW& url)
{
    view.SetHtml(CStrW(), false);
    const int done = view.pagesDone;
    WindowHold hold;
    view.Navigate(url);
    while (view.pagesDone <= done)
        hold.Turn();
    benchmark::DoNotOptimize(view.grab());
    hold.Take();
    return hold.LongestMs();
}

// One page of the benchmark (page:n); the random page of a seed when seed is set.
void ShowPageOf(benchmark::State& state, unsigned seed)
{
    const std::string page = seed > 0 ? RandomPage(seed) : Page(int(state.range(0)));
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
    for (auto _ : state)
        held = std::max(held, HoldOf(view, url));
    state.counters["held_ms"] = held;
}

void ShowPage(benchmark::State& state)
{
    ShowPageOf(state, 0);
}

void RandomPages(benchmark::State& state)
{
    std::mutex mutex;
    std::string page;
    TestHttpServer server([&](const TestHttpRequest&) {
        TestHttpReply reply;
        reply.contentType = "text/html; charset=utf-8";
        std::lock_guard<std::mutex> lock(mutex);
        reply.body = page;
        return reply;
    });
    CHTMLCtrl view;
    view.resize(800, 600);
    view.show();
    const CStrW url(QString::fromStdString(server.BaseUrl() + "/sivu").toStdU16String());
    double held = 0;
    unsigned worst = 0;
    for (auto _ : state)
        for (unsigned seed = 1; seed <= unsigned(state.range(0)); ++seed) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                page = RandomPage(seed);
            }
            const double h = HoldOf(view, url);
            if (h > held) {
                held = h;
                worst = seed;
            }
        }
    state.counters["held_ms"] = held;
    state.counters["worst_seed"] = worst;
}

// The processor time of this process, all its threads, in milliseconds.
// The processor time of every process of the group, in milliseconds.
double GroupCpuMs(long long group)
{
    double ms = 0;
    if (group <= 0)
        return ms;
    for (const long long pid : RunningPids())
        if (const auto stat = ReadProcessStat(pid); stat && stat->group == group)
            ms += stat->cpuMs;
    return ms;
}

double ProcessCpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Shows the page file and prints its figures; afterSeconds >= 0: the event loop then runs that
// long before the view is closed. False when the file cannot be read.
bool ShowPageFile(const char* path, int afterSeconds)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "html_page_bench: %s: %s\n", path, qPrintable(file.errorString()));
        return false;
    }
    const CStrW page(QString::fromUtf8(file.readAll()).toStdU16String());
    QElapsedTimer process;
    process.start();
    const double ownCpuAtStart = ProcessCpuMs();
    auto view = std::make_unique<CHTMLCtrl>();
    view->resize(470, 310);
    view->show();
    QElapsedTimer total;
    total.start();
    WindowHold hold;
    view->SetHtml(page, false);
    while (view->pagesDone < 1)
        hold.Turn();
    const double shown = view->lastError.IsEmpty() ? double(total.nsecsElapsed()) / 1e6 : -1;
    std::printf("held_ms=%.0f shown_ms=%.0f", hold.LongestMs(), shown);
    if (afterSeconds >= 0) {
        QEventLoop loop;
        QTimer::singleShot(afterSeconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double engineCpu = GroupCpuMs(view->EnginePid());
        const double after = double(process.elapsed());
        QElapsedTimer close;
        close.start();
        view.reset();
        QCoreApplication::processEvents();
        std::printf(" after_ms=%.0f cpu_ms=%.0f engine_cpu_ms=%.0f close_ms=%.0f", after,
                    ProcessCpuMs() - ownCpuAtStart + engineCpu, engineCpu, double(close.elapsed()));
    }
    std::printf("\n");
    std::fflush(stdout);
    return true;
}

}  // namespace

BENCHMARK(RandomPages)->ArgName("pages")->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK(ShowPage)
    ->ArgName("page")
    ->DenseRange(0, 18)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int afterSeconds = -1;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--after=", 8) == 0)
            afterSeconds = std::max(0, std::atoi(argv[i] + 8));
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--page=", 7) == 0)
            return ShowPageFile(argv[i] + 7, afterSeconds) ? 0 : 1;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--seed=", 7) == 0) {
            const unsigned seed = unsigned(std::strtoul(argv[i] + 7, nullptr, 10));
            benchmark::RegisterBenchmark(
                ("ShowRandomPage/seed:" + std::to_string(seed)).c_str(),
                [seed](benchmark::State& state) { ShowPageOf(state, seed); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3)
                ->UseRealTime();
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
