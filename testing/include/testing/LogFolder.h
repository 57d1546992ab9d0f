// The program's log (shell/AppLog.h) written into a temporary folder of its own while a
// LogFolder lives, for tests that read what was logged. For tests linked with the shell library.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <string>

#include "shell/AppLog.h"

class LogFolder {
public:
    LogFolder() : previous(TheAppLog().GetFolder())
    {
        TheAppLog().SetFolder(CStrW((dir.path() + "/").toStdString().c_str()));
    }
    ~LogFolder() { TheAppLog().SetFolder(previous); }
    LogFolder(const LogFolder&) = delete;
    LogFolder& operator=(const LogFolder&) = delete;

    // Everything logged so far (UTF-8), the files of the folder one after another.
    std::string Text() const
    {
        std::string text;
        for (const QFileInfo& f : QDir(dir.path()).entryInfoList(QDir::Files, QDir::Name)) {
            QFile file(f.filePath());
            if (file.open(QIODevice::ReadOnly))
                text += file.readAll().toStdString();
        }
        return text;
    }

private:
    QTemporaryDir dir;
    CStrW previous;
};
