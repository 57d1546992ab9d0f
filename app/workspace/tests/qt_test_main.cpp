// The window tests run on the offscreen platform with the program's message layer.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>

#include "platform/qt/qtplatform.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    InstallQtMessageLayer();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
