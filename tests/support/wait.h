#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLayout>
#include <QThread>
#include <QWidget>

#include <functional>
#include <stdexcept>
#include <string>

namespace qv::test {

// Runs the event loop until `done` holds or the time is up; returns whether it holds. The answer
// must be checked: a wait that ran out is a failure, not a pass.
[[nodiscard]] inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
        QThread::msleep(1);
    }
    return true;
}

// For a helper that gives what it waited for: a wait that ran out throws, so the test fails
// there (GoogleTest reports the exception) instead of going on with what never came.
inline void requireWait(bool met, const char* what) {
    if (!met) throw std::runtime_error(std::string("wait ran out: ") + what);
}

// Handles the layout requests and style changes posted so far, and those they post in turn, until
// a round finds every layout under `root` done: geometry and pixels read afterwards are final.
// A screen still being filled (a database answer on its way) keeps asking for layouts; on a loaded,
// sanitized machine that lasts seconds, so the cap only guards against a layout that never settles.
[[nodiscard]] inline bool layoutsDone(QWidget* root, int timeoutMs = 30000) {
    return waitUntil(
        [root] {
            QCoreApplication::sendPostedEvents();
            bool redone = false;
            for (QLayout* layout : root->findChildren<QLayout*>()) redone = layout->activate() || redone;
            return !redone;
        },
        timeoutMs);
}

}  // namespace qv::test
