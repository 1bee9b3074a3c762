#pragma once

// Blocks on a task in tests. QCoro 0.8's waitFor never returns when the task throws (the
// error is swallowed and its event loop is never quit), so tests use this instead.

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace qv::test {

namespace detail {
template <class T>
struct AwaitState {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
    QEventLoop* loop = nullptr;
};

template <class T>
QCoro::Task<void> awaitInto(QCoro::Task<T> task, AwaitState<T>* state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop) state->loop->quit();
}
}  // namespace detail

// Runs the event loop until the task ends; returns its value or rethrows its error.
template <class T>
T awaitResult(QCoro::Task<T>&& task, int timeoutMs = 30000) {
    detail::AwaitState<T> state;
    QEventLoop loop;
    auto runner = detail::awaitInto<T>(std::move(task), &state);
    if (!state.done) {
        state.loop = &loop;
        QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.quit(); });
        loop.exec();
        state.loop = nullptr;
    }
    if (!state.done) throw std::runtime_error("task did not finish in time");
    if (state.error) std::rethrow_exception(state.error);
    if constexpr (!std::is_void_v<T>) return std::move(*state.value);
}

}  // namespace qv::test
