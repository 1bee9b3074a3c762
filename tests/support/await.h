#pragma once

#include "support/wait.h"

#include <QCoroTask>

#include <exception>
#include <optional>
#include <stdexcept>

namespace qv::test {

namespace detail {
template <class T>
struct AwaitState {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

template <class T>
QCoro::Task<void> drive(QCoro::Task<T> task, AwaitState<T>* st) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            st->value.emplace(co_await task);
        }
    } catch (...) {
        st->error = std::current_exception();
    }
    st->done = true;
}
}  // namespace detail

// Runs a task to completion on the event loop and gives its result, or rethrows its error.
// (QCoro::waitFor never returns when the task throws.)
template <class T>
T await(QCoro::Task<T>&& task, int timeoutMs = 30000) {
    using Slot = std::conditional_t<std::is_void_v<T>, bool, T>;
    detail::AwaitState<Slot> st;
    if constexpr (std::is_void_v<T>) {
        auto wrap = [](QCoro::Task<void> t) -> QCoro::Task<bool> {
            co_await t;
            co_return true;
        };
        auto d = detail::drive<bool>(wrap(std::move(task)), &st);
        if (!waitUntil([&] { return st.done; }, timeoutMs)) throw std::runtime_error("task did not finish in time");
        if (st.error) std::rethrow_exception(st.error);
    } else {
        auto d = detail::drive<T>(std::move(task), &st);
        if (!waitUntil([&] { return st.done; }, timeoutMs)) throw std::runtime_error("task did not finish in time");
        if (st.error) std::rethrow_exception(st.error);
        return std::move(*st.value);
    }
}

}  // namespace qv::test
