/*
 * Checks that FlushGate lets requests made during a run share one later run, and that a failure
 * reaches only the requests that run served. The job returns its run number, so a result tells
 * which run answered the request.
 */
#include "core/printing/flush_gate.h"

#include "support/await.h"

#include <QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qv;

namespace {

// A run that takes a little while and returns its own number; chosen runs fail.
struct CountingJob {
    int runs = 0;
    int failOn = 0;
    QCoro::Task<int> operator()() {
        // Taken before the wait, so a later run cannot change it. Numbers start at 1, so a failOn
        // of 0 fails no run.
        const int mine = ++runs;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(10);
        // Keeps the run open long enough for the next requests to arrive during it.
        co_await timer;
        if (mine == failOn) throw std::runtime_error("run failed");
        co_return mine;
    }
};

}  // namespace

TEST(FlushGate, RequestsDuringARunShareOneFollowingRun) {
    FlushGate gate;
    CountingJob job;
    auto run = [&] { return job(); };
    auto a = gate.request(run);
    auto b = gate.request(run);
    auto c = gate.request(run);
    EXPECT_EQ(test::await(std::move(a)), 1);
    EXPECT_EQ(test::await(std::move(b)), 2);
    EXPECT_EQ(test::await(std::move(c)), 2);
    EXPECT_EQ(job.runs, 2);

    // Idle again: a new request runs at once.
    EXPECT_EQ(test::await(gate.request(run)), 3);
}

TEST(FlushGate, AFailedRunFailsOnlyItsOwnRequests) {
    FlushGate gate;
    CountingJob job;
    job.failOn = 2;
    auto run = [&] { return job(); };
    auto first = gate.request(run);
    auto second = gate.request(run);  // served by run 2, which fails
    auto third = gate.request(run);
    EXPECT_EQ(test::await(std::move(first)), 1);
    EXPECT_THROW(test::await(std::move(second)), std::runtime_error);
    EXPECT_THROW(test::await(std::move(third)), std::runtime_error);
    // The failure does not block the gate: the next request starts run 3.
    EXPECT_EQ(test::await(gate.request(run)), 3);
}
