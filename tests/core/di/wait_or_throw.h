#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>

namespace qv::test {

// QCoro::waitFor never returns when the task throws (its helper swallows the exception and
// never quits the loop); this one hands the exception back.
template <class T>
T waitOrThrow(QCoro::Task<T>&& task) {
    std::exception_ptr error;
    auto wrapped = [](QCoro::Task<T> t, std::exception_ptr& err) -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await std::move(t);
        } catch (...) {
            err = std::current_exception();
        }
        co_return std::nullopt;
    }(std::move(task), error);
    auto result = QCoro::waitFor(std::move(wrapped));
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

}  // namespace qv::test
