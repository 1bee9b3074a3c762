#include "core/util/leak_check.h"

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
    const int result = RUN_ALL_TESTS();
    // Answers already queued (database results, deferred deletions) finish their coroutines and
    // free their objects before the program ends, so the leak check sees only real leaks.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    qv::checkLeaksBeforeExit();
    return result;
}
