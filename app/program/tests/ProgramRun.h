// Runs the real program Tarnavel-Druin on the X display of the test (xvfb-run), with settings
// and a runtime folder of its own, and follows its log.
#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QThread>
#include <chrono>
#include <map>
#include <string>

#include "platform/module.h"

inline QString BinFolder()
{
    const char* env = std::getenv("TV_BIN_DIR");
    return QString::fromLocal8Bit(env ? env : "../bin");
}

// One set-up of the program: its settings file and runtime folder under a folder of its own.
class ProgramRun {
public:
    explicit ProgramRun(const QString& root) : root(root)
    {
        ++Users()[root];
        QDir(root).removeRecursively();
        QDir().mkpath(root + "/config/Brenvolt");
        QDir().mkpath(root + "/run");
        QFile::setPermissions(root + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner);
    }
    // The run's folder goes with the last run of it (a test makes the next run of a folder
    // before it lets go of the one before): a test leaves nothing in the temporary folder.
    ~ProgramRun()
    {
        if (--Users()[root] == 0) {
            Users().erase(root);
            QDir(root).removeRecursively();
        }
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    QString SettingsFile() const { return root + "/config/Brenvolt/Tarnavel-Druin.ini"; }

    void WriteSetting(const QString& key, const QVariant& value)
    {
        QSettings s(SettingsFile(), QSettings::IniFormat);
        s.setValue("Workspace/" + key, value);
    }
    QVariant ReadSetting(const QString& key) const
    {
        QSettings s(SettingsFile(), QSettings::IniFormat);
        return s.value("Workspace/" + key);
    }

    // The program's log file of today (in the test's log folder, see LogFolderOf).
    static QString LogFile()
    {
        const std::string folder = LogFolderOf(BinFolder().toStdString() + "/");
        return QString::fromStdString(folder) + "/Log-" +
               QDate::currentDate().toString("yyyy-MM-dd") + ".log";
    }

    // An environment variable of the program's next starts (such as PATH or TMPDIR).
    void SetEnvironment(const QString& key, const QString& value) { extraEnv.insert(key, value); }

    // In the sanitizer build the program's next starts write their reports into files under the
    // root ("sanitizer.<pid>") and end with their own exit code; SanitizerFaults reads them.
    void KeepSanitizerReports()
    {
        const QString file = root + "/sanitizer";
        const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
        const QString ubsan = qEnvironmentVariable("UBSAN_OPTIONS");
        extraEnv.insert("ASAN_OPTIONS",
                        asan + (asan.isEmpty() ? "" : ":") + "exitcode=0:log_path=" + file);
        extraEnv.insert("UBSAN_OPTIONS", ubsan + (ubsan.isEmpty() ? "" : ":") + "log_path=" + file);
    }

    // The reports of KeepSanitizerReports that point at the program's own code: every error, and
    // every leak with a stack frame outside the system's libraries. A leak allocated wholly inside
    // them (Qt's D-Bus thread may still hold objects when the process ends) is no fault of ours.
    QString SanitizerFaults() const
    {
        QString faults;
        for (const QString& name : QDir(root).entryList({"sanitizer.*"}, QDir::Files)) {
            QFile f(root + "/" + name);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(f.readAll());
            if (!text.contains("LeakSanitizer") || text.contains("ERROR: AddressSanitizer") ||
                text.contains("runtime error")) {
                faults += text;
                continue;
            }
            for (const QString& leak : text.split("\n\n")) {
                if (leak.contains(" leak of ") && LeakHasOwnFrame(leak))
                    faults += leak + "\n\n";
            }
        }
        return faults;
    }

    QProcess* Start()
    {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", root + "/config");
        env.insert("XDG_RUNTIME_DIR", root + "/run");
        env.insert("QT_QPA_PLATFORM", "xcb");
        for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
            env.insert(it.key(), it.value());
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(BinFolder() + "/Tarnavel-Druin", {});
        p->waitForStarted(30000);
        return p;
    }

    // Marks the log's current end; WaitForLog looks only at what comes after it.
    void MarkLog()
    {
        QFile f(LogFile());
        logStart = f.exists() ? f.size() : 0;
    }

    // Waits (at most timeoutMs, events running) until the log holds the text after the mark.
    bool WaitForLog(const QString& text, int timeoutMs) const
    {
        for (int waited = 0; waited < timeoutMs; waited += 50) {
            if (LogSinceMark().contains(text))
                return true;
            QCoreApplication::processEvents();
            QThread::msleep(50);
        }
        return false;
    }

    QString LogSinceMark() const
    {
        QFile f(LogFile());
        if (!f.open(QIODevice::ReadOnly) || f.size() < logStart)
            return {};
        f.seek(logStart);
        return QString::fromUtf8(f.readAll());
    }

private:
    // Frames after the allocator's (#0) in the program's own code: not in a system library.
    static bool LeakHasOwnFrame(const QString& leak)
    {
        for (const QString& line : leak.split('\n')) {
            const QString frame = line.trimmed();
            if (!frame.startsWith('#') || frame.startsWith("#0 "))
                continue;
            if (!frame.contains("(/lib/") && !frame.contains("(/usr/lib/") &&
                !frame.contains("(<unknown module>)"))
                return true;
        }
        return false;
    }

    // The runs alive of each folder.
    static std::map<QString, int>& Users()
    {
        static std::map<QString, int> users;
        return users;
    }

    QString root;
    QMap<QString, QString> extraEnv;
    qint64 logStart = 0;
};

// The screen, once two grabs 400 ms apart are equal (at most 20 tries).
inline QImage GrabStableScreen()
{
    QImage last;
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QImage now = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
            QImage::Format_RGB32);
        if (!last.isNull() && now == last)
            return now;
        last = now;
        QThread::msleep(400);
    }
    return last;
}

// Runs a program with arguments and waits for it.
inline int RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return -1;
    return p.exitCode();
}
