// Started by the settings tests in an environment of their own: keeps Qt's state as the program
// does at its start, then makes and closes a file dialog of Qt's own, which reads that state and
// writes it back. Prints "<1 when a folder of the program's own was made, else 0> <the file Qt's
// state is kept in>".
#include <QApplication>
#include <QFileDialog>
#include <QSettings>

#include <cstdio>

#include "shell/Settings.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brenvolt"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarnavel-Druin"));
    const bool own = KeepQtStateInOwnFolder();
    {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setDirectory(QDir::homePath());
        dialog.show();
        QCoreApplication::processEvents();
        dialog.close();
    }
    QSettings state(QSettings::UserScope, QStringLiteral("QtProject"));
    state.setValue(QStringLiteral("FileDialog/probe"), 1);
    state.sync();
    std::printf("%d %s\n", own ? 1 : 0, state.fileName().toLocal8Bit().constData());
    return 0;
}
