#pragma once

#include "core/data/remote/api_exception.h"
#include "support/await.h"

#include <gtest/gtest.h>

namespace qv::test {

// Runs a task that should fail with an ApiException and gives that exception; a test failure if
// the task finishes.
template <class T>
ApiException apiError(QCoro::Task<T>&& task) {
    try {
        await(std::move(task));
    } catch (const ApiException& e) {
        return e;
    }
    ADD_FAILURE() << "expected an ApiException";
    return ApiException(QString(), false);
}

}  // namespace qv::test
