// Start-up benchmark of Tarnavel-Druin: from process start to the first finished map redraw
// that a person sees, on a real display (run it under xvfb-run), for
//   - the bundled sample map (Maps/default.gst),
//   - the 200 000-stand map as the program opens it (its base layers hidden, as at every start),
//   - the same map with its stands under a name that is no base layer, so all 200 000 are drawn
//     at the document's view,
// against a plain Qt program that shows a maximised window with a picture (its first paint).
// Every run is a whole process with settings of its own; the program says "Map drawn" in its
// log (level 3) at the first redraw while its window is shown, the peer "painted" on stdout.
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

QString LogFile()
{
    return bin + "/Log/Log-" + QDate::currentDate().toString("yyyy-MM-dd") + ".log";
}

qint64 LogSize()
{
    QFile f(LogFile());
    return f.exists() ? f.size() : 0;
}

bool LogHasSince(qint64 from, const QByteArray& text)
{
    QFile f(LogFile());
    if (!f.open(QIODevice::ReadOnly) || f.size() <= from)
        return false;
    f.seek(from);
    return f.readAll().contains(text);
}

void Stop(QProcess& p)
{
    ::kill(pid_t(p.processId()), SIGTERM);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

// One start of the program on the map document; milliseconds to "Map drawn", -1 on failure.
double StartProgram(const QString& document, const QString& root)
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
    env.insert("QT_QPA_PLATFORM", "xcb");
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    const qint64 mark = LogSize();
    QElapsedTimer clock;
    clock.start();
    p.start(bin + "/Tarnavel-Druin", {});
    double ms = -1;
    while (clock.elapsed() < 120000 && p.state() != QProcess::NotRunning) {
        if (LogHasSince(mark, "Map drawn")) {
            ms = clock.nsecsElapsed() / 1e6;
            break;
        }
        QThread::usleep(1000);
    }
    Stop(p);
    return ms;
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
    std::printf("%-36s %10s %8s %8s\n", "map", "start ms", "goal", "x peer");
    for (const Row& row : rows) {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i)
            times.push_back(StartProgram(row.document, root));
        const double ms = Median(times);
        std::printf("%-36s %10.0f %8.0f %8.1f%s\n", row.name, ms, row.goal,
                    peerMs > 0 ? ms / peerMs : 0,
                    ms < 0          ? "  (failed)"
                    : ms < row.goal ? ""
                                    : "  (over the goal)");
    }
    QDir(root).removeRecursively();
    return 0;
}
