#pragma once

#include <QString>
#include <QCoroTask>

#include <exception>
#include <functional>

namespace qv {

// Reports the error of a task that nobody awaits. The application installs a handler that logs
// it and tells the user on screen; without one it only goes to the log. Tests may collect them.
using DetachedErrorHandler = std::function<void(std::exception_ptr)>;
void setDetachedErrorHandler(DetachedErrorHandler handler);
void reportDetachedError(std::exception_ptr error);

// Starts a task without awaiting it. An unawaited QCoro task would lose its exception;
// this catches it and hands it to the detached-error handler.
template <class T>
void detach(QCoro::Task<T>&& task) {
    [](QCoro::Task<T> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            reportDetachedError(std::current_exception());
        }
    }(std::move(task));
}

}  // namespace qv
