#pragma once

#include "core/async/stream.h"
#include "support/wait.h"

#include <QList>

#include <exception>

namespace qv::test {

// Collects what a stream delivers, for tests of watched queries and settings.
template <class T>
struct Recorder {
    QList<T> values;
    int errors = 0;
    Subscription sub;
    void listen(const Stream<T>& s) {
        sub = s.listen(nullptr, [this](const T& v) { values.push_back(v); }, [this](std::exception_ptr) { ++errors; });
    }
    bool waitFor(int n) { return waitUntil([&] { return values.size() >= n; }); }
    // Lets queued work drain so that a late or missing emission would have shown.
    void settle() { waitUntil([] { return false; }, 100); }
    const T& last() const { return values.last(); }
};

}  // namespace qv::test
