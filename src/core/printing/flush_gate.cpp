#include "core/printing/flush_gate.h"

#include <QCoroSignal>
#include <QPointer>

namespace qv {

QCoro::Task<int> FlushGate::request(Job job) {
    QPointer<FlushGate> self(this);
    const quint64 needed = _started + 1;  // the first run that starts from now on
    while (_finished < needed) {
        if (!_running) {
            _running = true;
            const quint64 mine = ++_started;
            Outcome outcome;
            try {
                outcome.value = co_await job();
            } catch (...) {
                outcome.error = std::current_exception();
            }
            if (!self) {
                if (outcome.error) std::rethrow_exception(outcome.error);
                co_return outcome.value;
            }
            _running = false;
            _finished = mine;
            _outcomes.insert(mine, outcome);
            while (_outcomes.size() > 16) _outcomes.erase(_outcomes.begin());
            emit runFinished();
            if (outcome.error) std::rethrow_exception(outcome.error);
            co_return outcome.value;
        }
        co_await qCoro(this, &FlushGate::runFinished);
        if (!self) throw std::runtime_error("print queue closed");
    }
    const Outcome outcome = _outcomes.value(needed);
    if (outcome.error) std::rethrow_exception(outcome.error);
    co_return outcome.value;
}

}  // namespace qv
