// Started by the settings tests in an environment of their own: keeps Qt's state as the program
// does at its start, then makes and closes a file dialog of Qt's own, which reads that state and
// writes it back. Prints "<1 when a folder of the program's own was made, else 0> <the file Qt's
// state is kept in> <the permission bits of its folder, octal; 0 when there is none>".
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include <sys/stat.h>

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
    const QByteArray file = state.fileName().toLocal8Bit();
    struct stat folder { };
    const bool there =
        ::stat(QFileInfo(state.fileName()).absolutePath().toLocal8Bit().constData(), &folder) == 0;
    std::printf("%d %s %o\n", own ? 1 : 0, file.constData(), there ? folder.st_mode & 07777 : 0u);
    return 0;
}
