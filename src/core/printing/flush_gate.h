#pragma once

#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QObject>

#include <exception>
#include <functional>
#include <optional>

namespace qv {

// Runs an asynchronous job one run at a time. A request made while a run is under way waits for
// it and is then served by one more run, shared by every request that arrived meanwhile; each
// request gets the outcome of a run that started after it was made. The gate owns its runs, so a
// request may stop waiting while its run goes on.
class FlushGate : public QObject {
    Q_OBJECT
public:
    using Job = std::function<QCoro::Task<int>()>;

    QCoro::Task<int> request(Job job);
    // Like `request`, but gives up waiting as soon as `enough` holds, checked whenever the run
    // reports progress; nothing is returned then, and an error of that run which nobody else
    // awaits goes to the detached-error handler.
    QCoro::Task<std::optional<int>> requestUntil(Job job, std::function<bool()> enough);
    // Called by the running job when a waiting request may have what it waits for.
    void progress() { emit changed(); }
    // Whether a request waits for the run after the one under way.
    bool awaited() const { return _waiting.value(_started + 1) > 0; }

signals:
    void changed();

private:
    struct Outcome {
        int value = 0;
        std::exception_ptr error;
    };

    QCoro::Task<void> run(quint64 number, Job job);

    bool _running = false;
    quint64 _started = 0;
    quint64 _finished = 0;
    QMap<quint64, Outcome> _outcomes;  // the last few runs, for the requests still waking up
    QHash<quint64, int> _waiting;      // requests that will read each run's outcome
};

}  // namespace qv
