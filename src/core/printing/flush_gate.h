#pragma once

#include <QCoroTask>
#include <QMap>
#include <QObject>

#include <exception>
#include <functional>

namespace qv {

// Runs an asynchronous job one run at a time. A request made while a run is under way waits for
// it and is then served by one more run, shared by every request that arrived meanwhile; each
// request gets the outcome of a run that started after it was made.
class FlushGate : public QObject {
    Q_OBJECT
public:
    using Job = std::function<QCoro::Task<int>()>;

    QCoro::Task<int> request(Job job);

signals:
    void runFinished();

private:
    struct Outcome {
        int value = 0;
        std::exception_ptr error;
    };

    bool _running = false;
    quint64 _started = 0;
    quint64 _finished = 0;
    QMap<quint64, Outcome> _outcomes;  // the last few runs, for the requests still waking up
};

}  // namespace qv
