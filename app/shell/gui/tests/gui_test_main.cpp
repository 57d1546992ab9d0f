// The window kit's tests run inside one QApplication on the offscreen platform, with the Qt
// message layer delivering posted messages on the event loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>

#include "platform/qt/qtplatform.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    InstallQtMessageLayer();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    RemoveQtMessageLayer();
    return rc;
}
