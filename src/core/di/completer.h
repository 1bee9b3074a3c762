#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

namespace di_detail {
// What a waiter needs of a completer, whatever its value type.
struct WaitState {
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;
};
struct CompleterWait {
    std::shared_ptr<WaitState> s;
};
struct CompleterAwaiter {
    explicit CompleterAwaiter(const CompleterWait& w) : s(w.s) {}
    bool await_ready() const noexcept { return s->done; }
    void await_suspend(std::coroutine_handle<> h) { s->waiters.push_back(h); }
    void await_resume() const noexcept {}
    std::shared_ptr<WaitState> s;
};
}  // namespace di_detail

// A value that arrives once, awaited by any number of coroutines. The first complete() or
// fail() wins; later calls do nothing. Waiters resume from the event loop, never from inside
// complete(), so completing from a destructor or a signal handler is safe.
template <class T>
class Completer {
public:
    void complete(T value) {
        if (_s->done) return;
        _s->value = std::move(value);
        finish();
    }
    void fail(std::exception_ptr error) {
        if (_s->done) return;
        _s->error = std::move(error);
        finish();
    }
    bool isCompleted() const { return _s->done; }

    // Awaits the value; rethrows the failure.
    QCoro::Task<T> wait() const {
        auto s = _s;
        co_await di_detail::CompleterWait{s};
        if (s->error) std::rethrow_exception(s->error);
        co_return *s->value;
    }

private:
    struct State : di_detail::WaitState {
        std::optional<T> value;
        std::exception_ptr error;
    };

    void finish() {
        _s->done = true;
        auto waiters = std::exchange(_s->waiters, {});
        for (auto h : waiters) {
            if (auto* app = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(app, [h] { h.resume(); }, Qt::QueuedConnection);
            } else {
                h.resume();
            }
        }
    }

    std::shared_ptr<State> _s = std::make_shared<State>();
};

}  // namespace qv

// Lets QCoro tasks co_await a completer's wait handle.
template <>
struct QCoro::detail::awaiter_type<qv::di_detail::CompleterWait> {
    using type = qv::di_detail::CompleterAwaiter;
};
