#pragma once

#include "core/async/stream.h"
#include "support/wait.h"

#include <QList>
#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <stdexcept>

namespace qv::test {

// Collects what a stream delivers, for tests of watched queries and settings.
template <class T>
struct Recorder {
    QList<T> values;
    int errors = 0;
    Subscription sub;

    Recorder() = default;
    explicit Recorder(const Stream<T>& s) { listen(s); }

    void listen(const Stream<T>& s) {
        sub = s.listen(nullptr, [this](const T& v) { values.push_back(v); }, [this](std::exception_ptr) { ++errors; });
    }
    [[nodiscard]] bool waitFor(int n) { return waitUntil([&] { return values.size() >= n; }); }
    const T& last() const { return values.last(); }
    // The first value after those seen so far.
    T next() {
        const int seen = values.size();
        EXPECT_TRUE(waitFor(seen + 1));
        return values.isEmpty() ? T{} : values.last();
    }
};

// The first thing a stream delivers: its value, or its error rethrown.
template <class T>
T firstValue(const Stream<T>& s) {
    std::optional<T> value;
    std::exception_ptr error;
    auto sub = s.listen(
        nullptr, [&](const T& v) { if (!value) value = v; }, [&](std::exception_ptr e) { if (!error) error = e; });
    if (!waitUntil([&] { return value || error; })) throw std::runtime_error("stream gave nothing");
    if (!value) std::rethrow_exception(error);
    return *value;
}

}  // namespace qv::test
