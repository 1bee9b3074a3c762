/*
 * Drives streams by hand to check mapping, cancelling and error delivery, then checks that a
 * detached coroutine reports its failure. Events are pushed straight into the sink captured on
 * listening, so the stream tests need no event loop; the detach test does.
 */
#include "core/async/detach.h"
#include "core/async/stream.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QTimer>
#include <QCoroTimer>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace qv;

namespace {
// A stream whose source the test drives by hand.
struct ManualSource {
    std::vector<Sink<int>> sinks;
    int cancelled = 0;
    // The callbacks capture this, so the source must outlive its subscriptions; the tests declare
    // it first for that reason.
    Stream<int> stream() {
        return Stream<int>([this](Sink<int> s) {
            sinks.push_back(s);
            return Subscription([this] { ++cancelled; });
        });
    }
};
}  // namespace

TEST(Stream, DeliversUntilCancelledAndMapsValues) {
    ManualSource src;
    std::vector<QString> seen;
    auto sub = src.stream().map([](const int& v) { return QString::number(v * 2); })
                   .listen(nullptr, [&](const QString& v) { seen.push_back(v); });
    src.sinks[0].data(1);
    src.sinks[0].data(2);
    sub.cancel();
    src.sinks[0].data(3);
    EXPECT_EQ(seen, (std::vector<QString>{"2", "4"}));
    EXPECT_EQ(src.cancelled, 1);
}

TEST(Stream, StopsWhenContextIsDestroyed) {
    ManualSource src;
    int seen = 0;
    auto* ctx = new QObject;
    auto sub = src.stream().listen(ctx, [&](const int&) { ++seen; });
    src.sinks[0].data(1);
    // The subscription is still held here, so only the death of the context can stop the second
    // event.
    delete ctx;
    src.sinks[0].data(2);
    EXPECT_EQ(seen, 1);
}

TEST(Stream, MapFailureBecomesErrorEvent) {
    ManualSource src;
    int errors = 0;
    auto sub = src.stream()
                   .map([](const int& v) -> int {
                       if (v < 0) throw std::runtime_error("negative");
                       return v;
                   })
                   .listen(nullptr, [](const int&) {}, [&](std::exception_ptr) { ++errors; });
    // The throw inside map must reach the error callback, not escape from data().
    src.sinks[0].data(-1);
    src.sinks[0].data(1);
    EXPECT_EQ(errors, 1);
}

TEST(Detach, ReportsTheErrorOfAnUnawaitedTask) {
    std::exception_ptr got;
    setDetachedErrorHandler([&](std::exception_ptr e) { got = e; });
    detach([]() -> QCoro::Task<int> {
        // Suspending first makes the throw happen after detach has returned. The lambda captures
        // nothing because its closure dies with this statement, before the coroutine resumes.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        throw std::runtime_error("boom");
    }());
    const bool reported = test::waitUntil([&] { return static_cast<bool>(got); });
    // Reset before the assertion, which may return early: the handler refers to the local variable
    // got.
    setDetachedErrorHandler({});
    ASSERT_TRUE(reported);
    EXPECT_THROW(std::rethrow_exception(got), std::runtime_error);
}
