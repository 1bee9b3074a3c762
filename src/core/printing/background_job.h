#pragma once

#include <QCoroTask>
#include <QObject>

#include <functional>

namespace qv {

// Runs blocking work on a thread of its own, started for this job and ended with it, and lets the
// caller await it on the UI thread. An error thrown by the work is rethrown to the awaiting caller.
class BackgroundJob : public QObject {
    Q_OBJECT
public:
    static QCoro::Task<void> run(std::function<void()> work);

signals:
    void finished();

private:
    BackgroundJob() = default;
};

}  // namespace qv
