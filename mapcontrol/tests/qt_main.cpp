// The map control's tests run inside one QApplication on the offscreen platform, with the
// platform's message layer over its event loop.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/qt/qtplatform.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallQtMessageLayer();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    RemoveQtMessageLayer();
    return rc;
}
