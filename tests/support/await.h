#pragma once
// The one way tests and benchmarks wait on a coroutine: QCoro::waitFor never returns when the task
// throws, so a failure there hangs instead of failing.

#include "support/wait.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace qv::test {

namespace detail {
template <class T>
struct AwaitState {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
};

// Shares the state with the caller: a task that outlives its cap still has somewhere to land.
template <class T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> st) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            st->value.emplace(true);
        } else {
            st->value.emplace(co_await task);
        }
    } catch (...) {
        st->error = std::current_exception();
    }
    st->done = true;
}
}  // namespace detail

// Runs the event loop until the task ends and gives its result, or rethrows its error; throws
// std::runtime_error when it has not ended within `timeoutMs`. Sleeps only while no event is due,
// so it adds nothing to what a benchmark measures.
template <class T>
T await(QCoro::Task<T>&& task, int timeoutMs = 30000) {
    auto st = std::make_shared<detail::AwaitState<T>>();
    auto driver = detail::drive<T>(std::move(task), st);
    if (!st->done) {
        const QDeadlineTimer deadline(timeoutMs);
        QTimer wake;  // only wakes the loop at the cap
        wake.setSingleShot(true);
        wake.start(timeoutMs);
        while (!st->done) {
            if (deadline.hasExpired()) throw std::runtime_error("the awaited task did not end in time");
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
    }
    if (st->error) std::rethrow_exception(st->error);
    if constexpr (!std::is_void_v<T>) return std::move(*st->value);
}

}  // namespace qv::test
