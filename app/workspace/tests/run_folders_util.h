// The program's scratch folders ("<prefix><tag>-…" in TMPDIR) as runs leave them, for the tests
// of the sweep that removes those of runs that no longer run.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <vector>

#include "support/ProcessIdentity.h"
#include "testing/DeadAndLiveProcess.h"

// In root: "kept", the operator's own folder with "own.txt", and "tmp", the temporary folder,
// holding a scratch folder of prefix for a dead run, one for a running process, one whose name
// only looks like one ("<prefix>x<pid>-…") and one of the other kind's prefix for the dead run,
// each with the file inside; the dead run's folder also holds a link to "kept", and a link to
// "kept" is named as a dead run's folder.
class DeadRunFolders {
public:
    DeadRunFolders(const QString& root, const QString& prefix, const QString& otherPrefix,
                   const QString& inside)
        : temp(root + QStringLiteral("/tmp")), kept(root + QStringLiteral("/kept"))
    {
        QDir().mkpath(kept);
        Write(kept + QStringLiteral("/own.txt"));
        const QString dead =
            QString::fromStdString(ProcessTagOf(processes.dead, processes.deadStart));
        const QString live =
            QString::fromStdString(ProcessTagOf(processes.live, processes.liveStart));
        const QString tail = QStringLiteral("-a1B2c3");
        folders = {{prefix + dead + tail, false},
                   {prefix + live + tail, true},
                   {prefix + QLatin1Char('x') + dead + tail, true},
                   {otherPrefix + dead + tail, true}};
        for (const Folder& f : folders) {
            QDir().mkpath(temp + QLatin1Char('/') + f.name);
            Write(temp + QLatin1Char('/') + f.name + QLatin1Char('/') + inside);
        }
        // Removed with the dead run's folder, never followed.
        QFile::link(kept, temp + QLatin1Char('/') + folders[0].name + QStringLiteral("/inside"));
        // Named as a dead run's folder, but a link: it stays.
        link = prefix + dead + QStringLiteral("-link");
        QFile::link(kept, temp + QLatin1Char('/') + link);
    }

    // What the sweep leaves in the temporary folder, sorted by name.
    QStringList Left() const
    {
        QStringList left{link};
        for (const Folder& f : folders)
            if (f.stays)
                left << f.name;
        left.sort();
        return left;
    }

    // Checks the temporary folder holds what the sweep leaves and the operator's file is as it
    // was.
    void ExpectSwept() const
    {
        EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                                       QDir::Name),
                  Left());
        QFile own(kept + QStringLiteral("/own.txt"));
        ASSERT_TRUE(own.open(QIODevice::ReadOnly));
        EXPECT_EQ(own.readAll(), QByteArray(kOwn));
    }

    const QString temp;  // the test's TMPDIR
    const QString kept;

private:
    static constexpr const char* kOwn = "the operator's";
    static void Write(const QString& path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(kOwn);
    }
    struct Folder {
        QString name;
        bool stays;
    };
    const DeadAndLiveProcess processes;
    std::vector<Folder> folders;
    QString link;
};
