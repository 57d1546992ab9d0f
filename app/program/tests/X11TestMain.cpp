// The main of the tests that drive the real program under an X server (run by xvfb-run): their
// own windows and screen grabs go through the X server too, not the offscreen platform.
#include <gtest/gtest.h>

#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>

#include <QApplication>
#include <cstring>

int main(int argc, char** argv)
{
    // The tools these tests start (xdotool matching titles such as "Menüü") read window titles
    // in the locale they inherit: without a UTF-8 one they see no such window. Checked before
    // Qt starts, since Qt moves its own process to C.UTF-8 but not its children.
    setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        setenv("LC_ALL", "C.UTF-8", 1);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
