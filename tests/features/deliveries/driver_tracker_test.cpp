/*
 * Steps a driver tracker through its reporting rounds and checks what reaches the server and what
 * is stored. A round looks for a delivery the user is taking out, reads the device position, posts
 * it, and writes it to the delivery row after the server has accepted it. The position source can
 * be held at a gate, which freezes a round halfway so that a stop, a second start or a second tick
 * can be tried against it. The tests wait for isBusy() to turn false before claiming that nothing
 * was stored, because until then the round could still write.
 */
#include "features/deliveries/driver_tracker.h"

#include "core/data/local/query.h"
#include "core/data/remote/http_sync_api.h"
#include "core/data/repositories/delivery_repository.h"
#include "core/di/completer.h"
#include "core/location/location_service.h"
#include "core/providers/shell_providers.h"
#include "features/deliveries/delivery_providers.h"
#include "support/await.h"
#include "support/floor_harness.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using namespace qv;
using qv::test::await;
using qv::test::waitUntil;

namespace {

constexpr qint64 driverId = 6;  // the demo driver, on his way with DEMO-ENTREGA-2
const QString locationPath = QStringLiteral("/api/v1/staff/driver/location");

// A device position that can be held back to play a slow fix, or fail.
class GatedLocation : public LocationService {
public:
    // Counts the call before waiting at the gate, so a test can tell that a read has begun while
    // it is still held. The pair reading and maxReading records overlap: two reads at once would
    // leave maxReading at 2.
    QCoro::Task<GeoPoint> current() override {
        ++calls;
        maxReading = std::max(maxReading, ++reading);
        if (gated) {
            // The gate is shared between this coroutine and the list, so clearing the list in
            // release() does not destroy a gate that the coroutine is still using.
            auto gate = std::make_shared<Completer<bool>>();
            gates.append(gate);
            co_await gate->wait();
        }
        // Lowered before the throw, so a failed read is not left counted as under way.
        --reading;
        if (failure) throw LocationUnavailable(*failure);
        co_return point;
    }
    // Lets go of the reads waiting now but leaves gated as it is, so a later read stops at a new
    // gate and needs its own release().
    void release() {
        for (auto& g : gates) g->complete(true);
        gates.clear();
    }

    GeoPoint point{14.0999, -87.2011};
    bool gated = false;
    std::optional<QString> failure;
    int calls = 0;
    int reading = 0;     // reads under way now
    int maxReading = 0;  // the most ever under way together
    QList<std::shared_ptr<Completer<bool>>> gates;
};

struct TrackerFixture : ::testing::Test {
    test::FloorHarness h;
    GatedLocation location;
    DeliveryRepository deliveries{*h.database};
    // Declared last and so destroyed first: it is built on the repository, the location and the
    // harness's server API above.
    std::unique_ptr<DriverTracker> tracker;

    void SetUp() override {
        h.seedDemo();
        h.connectToServer();
        // The answer is scripted before any start(), because start() begins its first round at
        // once.
        h.server.on("POST", locationPath, test::ScriptedResponse::json(Json::object()));
        // A long period: the tests tick by hand.
        tracker = std::make_unique<DriverTracker>(deliveries, location, &h.container->read(syncApiProvider),
                                                  std::chrono::hours(1));
    }

    // Gives nothing unless both coordinates are stored. As it waits for a database answer, it also
    // serves to let earlier queued statements finish.
    std::optional<std::pair<double, double>> storedPosition(const QString& orderId = "DEMO-ENTREGA-2") {
        const auto& d = h.database->deliveries();
        const auto row = await(h.database->getSingle(db::select(d).where(d.orderId.equals(orderId))));
        if (!row.driverLatitude || !row.driverLongitude) return std::nullopt;
        return std::pair{*row.driverLatitude, *row.driverLongitude};
    }
    // Counts the posts since the last clearRequests(), whether or not the server accepted them.
    int reports() { return static_cast<int>(h.server.requestsTo("POST", locationPath).size()); }
};

}  // namespace

TEST_F(TrackerFixture, ReportsAndStoresThePositionOfADriverOnTheRoad) {
    tracker->start(driverId);  // the first report starts at once
    // Storing is the last step of a round, so once the position is there the post has already been
    // made and can be counted.
    ASSERT_TRUE(waitUntil([&] { return storedPosition() == std::pair(14.0999, -87.2011); }));
    ASSERT_EQ(reports(), 1);
    const Json body = h.server.requestsTo("POST", locationPath)[0].json();
    EXPECT_EQ(body["latitude"].get<double>(), 14.0999);
    EXPECT_EQ(body["longitude"].get<double>(), -87.2011);
    EXPECT_EQ(h.server.requestsTo("POST", locationPath)[0].header("Authorization"), QByteArray("Bearer token-de-prueba"));

    location.point = {14.1, -87.2};
    // A tick yields true when its round got as far as storing the position.
    EXPECT_TRUE(await(tracker->tick()));
    EXPECT_EQ(storedPosition(), std::pair(14.1, -87.2));
}

TEST_F(TrackerFixture, ADriverWithNothingToDeliverIsNeverLocated) {
    tracker->start(60);  // Luis has no delivery
    ASSERT_TRUE(waitUntil([&] { return !tracker->isBusy(); }));  // the first round is over
    EXPECT_FALSE(await(tracker->tick()));
    // No read at all, so the deliveries are looked up before the device is asked for its position.
    EXPECT_EQ(location.calls, 0);
    EXPECT_EQ(reports(), 0);
}

TEST_F(TrackerFixture, FailuresStoreNothingAndTheNextTickTriesAgain) {
    const auto before = storedPosition();
    tracker->start(driverId);
    ASSERT_TRUE(waitUntil([&] { return !tracker->isBusy(); }));
    h.server.clearRequests();
    // The position left by the successful first round, which the failing rounds below must not
    // alter.
    const auto first = storedPosition();

    // reportsSent tells where the round broke off: 1 when the post went out and failed, 0 when
    // there was no position to post.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int reportsSent;
    };
    const Case cases[] = {
        {"server refuses", [&] { h.server.on("POST", locationPath, test::ScriptedResponse::message(500, "caído")); }, 1},
        {"server silent", [&] { h.server.on("POST", locationPath, test::ScriptedResponse::hangUp()); }, 1},
        {"location off", [&] { location.failure = LocationUnavailable::serviceOff(); }, 0},
    };
    // Differs from the stored position, so a failing round that stored it anyway would show.
    location.point = {15.5, -88.0};
    for (const Case& c : cases) {
        h.server.clearRequests();
        c.arrange();
        EXPECT_FALSE(await(tracker->tick())) << c.name;
        EXPECT_EQ(reports(), c.reportsSent) << c.name;
        EXPECT_EQ(storedPosition(), first) << c.name;
        // A busy flag left set after a failure would make the following ticks do nothing.
        EXPECT_FALSE(tracker->isBusy()) << c.name;
        // Undoes the arranged failure, so the next case and the final tick start with location and
        // server working.
        location.failure.reset();
        h.server.on("POST", locationPath, test::ScriptedResponse::json(Json::object()));
    }
    EXPECT_TRUE(await(tracker->tick()));
    EXPECT_EQ(storedPosition(), std::pair(15.5, -88.0));
    EXPECT_NE(before, storedPosition());
}

TEST_F(TrackerFixture, ATickWhileOneIsUnderWayDoesNothing) {
    location.gated = true;
    tracker->start(driverId);
    // From here the round is held at the gate, after its delivery lookup and before its post.
    ASSERT_TRUE(waitUntil([&] { return location.calls == 1; }));
    EXPECT_TRUE(tracker->isBusy());
    // The second tick must return without waiting for the first: the gate is still closed, so
    // waiting for it would hang here.
    EXPECT_FALSE(await(tracker->tick()));
    EXPECT_EQ(location.calls, 1);
    location.release();
    ASSERT_TRUE(waitUntil([&] { return !tracker->isBusy(); }));
    EXPECT_EQ(storedPosition(), std::pair(14.0999, -87.2011));
}

TEST_F(TrackerFixture, AReportInFlightWhenTrackingStopsStoresNothing) {
    const auto before = storedPosition();
    location.gated = true;
    tracker->start(driverId);
    ASSERT_TRUE(waitUntil([&] { return location.calls == 1; }));
    tracker->stop();  // sign-out while the position is being read
    location.release();
    ASSERT_TRUE(waitUntil([&] { return !tracker->isBusy(); }));  // the interrupted round is over
    EXPECT_EQ(storedPosition(), before);
    // The stop is noticed when the position arrives, before the post, so the server hears nothing
    // after sign-out.
    EXPECT_EQ(reports(), 0);
    EXPECT_FALSE(tracker->isRunning());
    EXPECT_FALSE(await(tracker->tick()));  // nobody tracked
}

TEST_F(TrackerFixture, SigningOutAndInDuringAReportStillRunsOneReportAtATime) {
    const auto before = storedPosition();
    location.gated = true;
    tracker->start(driverId);
    ASSERT_TRUE(waitUntil([&] { return location.calls == 1; }));
    tracker->stop();  // sign-out while the position is being read
    tracker->start(driverId);  // and straight back in
    // A second round would ask the database first: once a later statement answers, it would
    // have gone on to read the position.
    storedPosition();
    EXPECT_TRUE(tracker->isBusy());
    EXPECT_EQ(location.calls, 1);
    EXPECT_FALSE(await(tracker->tick()));  // an expiry meanwhile does nothing either
    EXPECT_EQ(location.calls, 1);

    // The old report ends without storing; the new sign-in's report follows it, alone.
    location.release();
    // The second read means that the old round is over. It is held as well, since gated is still
    // set, so the stored position can be checked between the two rounds.
    ASSERT_TRUE(waitUntil([&] { return location.calls == 2; }));
    EXPECT_EQ(storedPosition(), before);
    EXPECT_EQ(reports(), 0);
    location.release();
    ASSERT_TRUE(waitUntil([&] { return reports() == 1 && !tracker->isBusy(); }));
    EXPECT_EQ(storedPosition(), std::pair(14.0999, -87.2011));
    // Two reads took place in all, yet there was no moment with both under way.
    EXPECT_EQ(location.maxReading, 1);
}

TEST_F(TrackerFixture, StartingAgainOnlyRestartsForAnotherUser) {
    tracker->start(driverId);
    ASSERT_TRUE(waitUntil([&] { return reports() == 1 && !tracker->isBusy(); }));
    tracker->start(driverId);  // a rebuild of the home screen
    ASSERT_TRUE(waitUntil([&] { return !tracker->isBusy(); }));  // a round it started would be over
    // Starting for the same user leaves the running tracker alone; a restart would have sent a
    // second report at once.
    EXPECT_EQ(reports(), 1);
    tracker->start(60);
    EXPECT_EQ(tracker->trackedUser(), 60);
    EXPECT_TRUE(tracker->isRunning());
}

TEST_F(TrackerFixture, SignOutStopsTheProvidersTracker) {
    // The deleter does nothing because the location is a member of the fixture, which destroys it
    // itself.
    test::FloorHarness app{{locationServiceProvider.overrideWithValue(std::shared_ptr<LocationService>(&location, [](auto*) {}))}};
    app.seedDemo();
    auto& session = app.container->notifier(sessionProvider);
    Session driver;
    driver.role = AppRole::repartidor;
    driver.userId = driverId;
    driver.terminalCode = QStringLiteral("T01");
    session.setState(driver);
    auto& tracker = app.container->read(driverTrackerProvider);
    tracker.start(driverId);
    EXPECT_TRUE(tracker.isRunning());
    // Clearing the session is the whole of the sign-out here. The tracker obtained from the
    // provider has to notice it without a call to stop().
    session.setState(std::nullopt);
    EXPECT_FALSE(tracker.isRunning());
    EXPECT_FALSE(tracker.trackedUser().has_value());
}
