#include <QApplication>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

// One main for every test executable: fixed time zone and the offscreen platform, so tests
// behave the same on any machine whether or not CTest set the environment.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", "America/Tegucigalpa");
    tzset();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
