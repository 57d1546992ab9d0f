// The one main of the window tests: one QApplication on the offscreen platform (unless the run
// names another), numbers in the C locale as the program has them, and the platform's message
// layer over the event loop, so posted messages arrive as they do in the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>

#include "platform/qt/MessageLayer.h"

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
