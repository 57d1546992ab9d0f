// Start-up benchmark of Tarnavel-Druin: from process start to the map drawn in its shown window,
// on a real display (run it under xvfb-run), for
//   - the bundled sample map (Maps/default.gst),
//   - the 200 000-stand map as the program opens it (its base layers hidden, as at every start),
//   - the same map with its stands under a name that is no base layer, so all 200 000 are drawn
//     at the document's view,
// against a plain Qt program that shows a maximised window with a picture (its first paint).
// Every run is a whole process with settings and a log folder of its own; the program says
// "Map drawn" in its log (level 3) at every redraw of the whole map by its map dialog, the peer
// "painted" on stdout. Each row also gives the number of drawings at start: those logged until
// the program has been quiet for as long again as it took to the first (at least 2 s), the most
// of its runs; 1 is right.
//
//   bench_program_start [--runs R] [--data DIR]
//
// DIR holds the 200 000-stand map (default: bench-data/render_map of the build folder, shared
// with bench_render_map); it is generated there when missing.
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

QString bin;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The program's log of today in the log folder of a run.
QString LogFile(const QString& root)
{
    return root + "/Log/Log-" + QDate::currentDate().toString("yyyy-MM-dd") + ".log";
}

int DrawingsLogged(const QString& root)
{
    QFile f(LogFile(root));
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("Map drawn")) : 0;
}

void Stop(QProcess& p)
{
    ::kill(pid_t(p.processId()), SIGTERM);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

struct Start {
    double ms = -1;  // to the first "Map drawn"; -1 on failure
    int drawings = 0;
};

// One start of the program on the map document.
Start StartProgram(const QString& document, const QString& root)
{
    QDir(root).removeRecursively();
    QDir().mkpath(root + "/config/Brenvolt");
    QDir().mkpath(root + "/run");
    {
        QSettings s(root + "/config/Brenvolt/Tarnavel-Druin.ini", QSettings::IniFormat);
        s.setValue("Workspace/LogLevel", 3);
        s.setValue("Workspace/LastMapFile", document);
        // The document's own view.
        s.setValue("Workspace/mapX", 0);
        s.setValue("Workspace/mapY", 0);
        s.setValue("Workspace/mapZ", 0);
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", root + "/config");
    env.insert("XDG_RUNTIME_DIR", root + "/run");
    env.insert("TV_LOG_DIR", root + "/Log");
    env.insert("QT_QPA_PLATFORM", "xcb");
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    p.start(bin + "/Tarnavel-Druin", {});
    Start start;
    while (clock.elapsed() < 120000 && p.state() != QProcess::NotRunning) {
        if (DrawingsLogged(root) > 0) {
            start.ms = clock.nsecsElapsed() / 1e6;
            break;
        }
        QThread::usleep(1000);
    }
    if (start.ms >= 0) {
        // Later drawings of the start, until the program has been quiet long enough.
        const qint64 quiet = std::max<qint64>(2000, qint64(start.ms));
        int seen = DrawingsLogged(root);
        qint64 last = clock.elapsed();
        while (clock.elapsed() - last < quiet && p.state() != QProcess::NotRunning) {
            QThread::msleep(20);
            const int now = DrawingsLogged(root);
            if (now != seen) {
                seen = now;
                last = clock.elapsed();
            }
        }
        start.drawings = seen;
    }
    Stop(p);
    return start;
}

double StartPeer()
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    p.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    p.start(bin + "/bench_qt_window", {});
    double ms = -1;
    while (clock.elapsed() < 60000 && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(1);
        if (p.readAllStandardOutput().contains("painted")) {
            ms = clock.nsecsElapsed() / 1e6;
            break;
        }
    }
    Stop(p);
    return ms;
}

// The 200 000-stand map, made when missing; answers its document.
QString BigMap(const QString& dir)
{
    const QString gst = dir + "/bench.gst";
    QFile stamp(dir + "/stands.txt");
    if (!QFile::exists(gst) || !stamp.open(QIODevice::ReadOnly) ||
        stamp.readAll().trimmed() != "200000") {
        std::printf("generating 200000 stands in %s ...\n", qPrintable(dir));
        QDir().mkpath(dir);
        if (QProcess::execute(bin + "/samplemap", {"--out", dir, "--stands", "200000", "--name",
                                                   "bench", "--no-zoom-ranges", "--mapfile",
                                                   bin + "/Fonts/BrenvoltMap.ttf"}) != 0)
            return {};
        QFile out(dir + "/stands.txt");
        if (out.open(QIODevice::WriteOnly))
            out.write("200000\n");
    }
    return gst;
}

// A copy of the document whose stands layer is named "metsaeraldised" (no base layer).
QString Renamed(const QString& gst)
{
    QFile in(gst);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = in.readAll();
    text.replace("\"eraldised\"", "\"metsaeraldised\"");
    const QString copy = QFileInfo(gst).path() + "/bench-drawn.gst";
    QFile out(copy);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(text);
    return copy;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr,
                     "bench_program_start needs a display: run it as\n"
                     "  xvfb-run -a -s \"-screen 0 1920x1080x24\" build/bin/bench_program_start\n");
        return 2;
    }
    bin = QCoreApplication::applicationDirPath();
    int runs = 5;
    QString data = QDir(bin + "/../bench-data/render_map").absolutePath();
    for (int k = 1; k < argc; ++k) {
        const QString a = argv[k];
        if (a == "--runs" && k + 1 < argc)
            runs = std::max(1, atoi(argv[++k]));
        else if (a == "--data" && k + 1 < argc)
            data = argv[++k];
    }
    const QString big = BigMap(data);
    if (big.isEmpty()) {
        std::fprintf(stderr, "could not make the 200000-stand map\n");
        return 1;
    }
    struct Row {
        const char* name;
        QString document;
        double goal;
    };
    const Row rows[] = {
        {"sample map (Maps/default.gst)", bin + "/Maps/default.gst", 1000},
        {"200000 stands, base layers hidden", big, 3000},
        {"200000 stands, all drawn", Renamed(big), 3000},
    };
    const QString root =
        QDir::tempPath() + "/tv-bench-start-" + QString::number(QCoreApplication::applicationPid());
    std::vector<double> peer;
    for (int i = 0; i < runs; ++i)
        peer.push_back(StartPeer());
    const double peerMs = Median(peer);
    std::printf(
        "%d runs per row (medians); peer: plain Qt window with a picture, first paint %.0f ms\n",
        runs, peerMs);
    std::printf("%-36s %10s %8s %8s %9s\n", "map", "start ms", "goal", "x peer", "drawings");
    for (const Row& row : rows) {
        std::vector<double> times;
        int most = 0;
        for (int i = 0; i < runs; ++i) {
            const Start start = StartProgram(row.document, root);
            times.push_back(start.ms);
            most = std::max(most, start.drawings);
        }
        const double ms = Median(times);
        std::printf("%-36s %10.0f %8.0f %8.1f %9d%s\n", row.name, ms, row.goal,
                    peerMs > 0 ? ms / peerMs : 0, most,
                    ms < 0          ? "  (failed)"
                    : ms < row.goal ? ""
                                    : "  (over the goal)");
    }
    QDir(root).removeRecursively();
    return 0;
}
