#include "core/printing/flush_gate.h"

#include "core/async/detach.h"

#include <QPointer>

#include <stdexcept>
#include <utility>

namespace qv {

FlushGate::~FlushGate() {
    _life.end();
    // The waiting requests wake up to a closed gate and fail.
    _closed = true;
    for (std::coroutine_handle<> request : std::exchange(_sleeping, {})) request.resume();
}

void FlushGate::wakeWaiting() {
    if (_wakeUpPosted) return;
    _wakeUpPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _wakeUpPosted = false;
            const QPointer<FlushGate> self(this);
            for (std::coroutine_handle<> request : std::exchange(_sleeping, {})) {
                if (!self) return;
                request.resume();
            }
        },
        Qt::QueuedConnection);
}

void FlushGate::startIfIdle(Job job) {
    if (_running) return;
    _running = true;
    detach(run(++_started, std::move(job)));
}

QCoro::Task<int> FlushGate::request(Job job) {
    co_return *co_await requestUntil(std::move(job), nullptr);
}

QCoro::Task<std::optional<int>> FlushGate::requestUntil(Job job, std::function<bool()> enough) {
    const quint64 needed = _started + 1;  // the first run that starts from now on
    ++_waiting[needed];
    const auto leave = [this, needed] {
        if (--_waiting[needed] <= 0) _waiting.remove(needed);
    };
    for (;;) {
        if (_finished >= needed) {
            leave();
            const Outcome outcome = _outcomes.value(needed);
            if (outcome.error) std::rethrow_exception(outcome.error);
            co_return outcome.value;
        }
        if (!_running) {
            _running = true;
            detach(run(++_started, job));
            continue;  // a run may end without ever suspending
        }
        if (enough && enough()) {
            leave();
            co_return std::nullopt;
        }
        co_await Sleep{*this};
        if (_closed) throw std::runtime_error("print queue closed");
    }
}

QCoro::Task<void> FlushGate::run(quint64 number, Job job) {
    const Lifetime::Alive self = _life.alive();
    Outcome outcome;
    try {
        outcome.value = co_await job();
    } catch (...) {
        outcome.error = std::current_exception();
    }
    if (!self) co_return;  // the queue was closed meanwhile; nobody is left to tell
    _running = false;
    _finished = number;
    _outcomes.insert(number, outcome);
    while (_outcomes.size() > 16) _outcomes.erase(_outcomes.begin());
    // Everyone who asked for this run stopped waiting: its failure must still be heard.
    if (outcome.error && _waiting.value(number) == 0) reportDetachedError(outcome.error);
    wakeWaiting();
}

}  // namespace qv
