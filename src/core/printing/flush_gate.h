#pragma once

#include "core/async/lifetime.h"

#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QObject>

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace qv {

// Runs an asynchronous job one run at a time. A request made while a run is under way waits for
// it and is then served by one more run, shared by every request that arrived meanwhile; each
// request gets the outcome of a run that started after it was made. The gate owns its runs, so a
// request may stop waiting while its run goes on. Requests still waiting when the gate goes fail.
class FlushGate : public QObject {
public:
    using Job = std::function<QCoro::Task<int>()>;

    FlushGate() = default;
    ~FlushGate() override;

    QCoro::Task<int> request(Job job);
    // Like `request`, but gives up waiting as soon as `enough` holds, checked whenever the run
    // reports progress; nothing is returned then, and an error of that run which nobody else
    // awaits goes to the detached-error handler.
    QCoro::Task<std::optional<int>> requestUntil(Job job, std::function<bool()> enough);
    // Starts a run when none is under way, and waits for nothing; an error of that run goes to the
    // detached-error handler.
    void startIfIdle(Job job);
    // Called by the running job when a waiting request may have what it waits for.
    void progress() { wakeWaiting(); }

private:
    struct Outcome {
        int value = 0;
        std::exception_ptr error;
    };
    // Suspends a request until the next wake-up.
    struct Sleep {
        FlushGate& gate;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> request) { gate._sleeping.push_back(request); }
        void await_resume() const noexcept {}
    };

    QCoro::Task<void> run(quint64 number, Job job);
    // Wakes the waiting requests on the next turn of the event loop, once however often it is
    // asked for meanwhile.
    void wakeWaiting();

    bool _running = false;
    bool _closed = false;
    bool _wakeUpPosted = false;
    quint64 _started = 0;
    quint64 _finished = 0;
    QMap<quint64, Outcome> _outcomes;  // the last few runs, for the requests still waking up
    QHash<quint64, int> _waiting;      // requests that will read each run's outcome
    std::vector<std::coroutine_handle<>> _sleeping;
    // Runs still out when the gate goes stop there.
    Lifetime _life;
};

}  // namespace qv
