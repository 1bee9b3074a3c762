/*
 * Runs the realtime client against a scripted WebSocket service and a scripted HTTP server that
 * signs its channels. A connection goes through fixed steps: the service greets with a socket id,
 * the client has its channels signed over HTTP with that id, sends the subscriptions and reports
 * true. When an established link is lost it reports false, asks a delay function how long to wait
 * and connects again. The fixture's delay function records the delay asked for and returns a short
 * one, so the growth of the delays can be checked without sitting through them.
 */
#include "core/data/remote/http_sync_api.h"
#include "core/data/remote/realtime_client.h"
#include "support/hostile_json.h"
#include "support/await.h"
#include "support/realtime_server.h"
#include "support/recorder.h"
#include "support/staff_server.h"
#include "support/wait.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

const QString authPath = QStringLiteral("/api/broadcasting/auth");

// Runs the event loop until a timer started now has fired: timers due earlier have fired first.
void afterTimer(std::chrono::milliseconds interval) {
    bool fired = false;
    QTimer::singleShot(interval, [&fired] { fired = true; });
    // The limit of 60 s is there for an event loop that hangs. A failed assertion in this helper
    // returns from the helper alone: it marks the test as failed but does not end it.
    ASSERT_TRUE(waitUntil([&fired] { return fired; }, 60000));
}

// Holds both servers, the HTTP client that fetches signatures, and the recorders. Each test makes
// the realtime client itself, so that it can change settings first: linkTimeouts is handed over in
// makeClient and has to be set before it, while timerInterval is read again at each reconnect.
class RealtimeClientTest : public ::testing::Test {
protected:
    // Reads the member at the time of the call and returns a copy of it. Moving the text out would
    // leave nothing for the signature of the second channel.
    static HttpSyncApi::TextReader reader(std::optional<QString>* value) {
        return [value]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(*value); };
    }

    // Attaches the recorders before returning and leaves the start to the caller, so the first
    // report cannot be missed. The delay function captures the fixture, which means the client
    // must not outlive it; a local pointer in the test body sees to that.
    std::unique_ptr<RealtimeClient> makeClient(QStringList channels = {QStringLiteral("private-branch.1"),
                                                                       QStringLiteral("private-user.7")}) {
        // The host is taken from the HTTP server's address and just the port from the realtime
        // service, so the two have to be reachable on the same host.
        const RealtimeSettings settings{QStringLiteral("app-key"), realtime.port(), QStringLiteral("http")};
        auto client = std::make_unique<RealtimeClient>(api, std::move(channels),
                                                       RealtimeClient::buildUri(staff.baseUrl(), settings),
                                                       [this](std::chrono::seconds delay) {
                                                           // Notes the delay in seconds that the client wanted,
                                                           // then gives it a short real wait instead.
                                                           delays << int(delay.count());
                                                           return timerInterval;
                                                       },
                                                       linkTimeouts);
        events.listen(client->events());
        connected.listen(client->connected());
        return client;
    }

    // Names in the order of arrival. An event that came without a name appears as an empty text.
    QStringList eventNames() const {
        QStringList names;
        for (const auto& e : events.values) names << e.name;
        return names;
    }

    StaffServer staff;
    RealtimeServer realtime;
    std::optional<QString> serverUrl = staff.baseUrl();
    std::optional<QString> token = QStringLiteral("tok-rt");
    // Declared after serverUrl and token, because its readers keep pointers to them.
    HttpSyncApi api{reader(&serverUrl), reader(&token), HttpSyncApi::Timeouts{2000ms, 2000ms}};
    QList<int> delays;
    std::chrono::milliseconds timerInterval = 10ms;
    RealtimeClient::LinkTimeouts linkTimeouts;
    Recorder<RealtimeEvent> events;
    Recorder<bool> connected;
};

TEST(RealtimeClientAddress, BuildsTheSocketAddressFromServerAndSettings) {
    struct Case {
        const char* server;
        // This setting decides between wss and ws, not the scheme of the server address. The
        // comparison is exact: "https" gives wss, while "HTTPS" and an empty text give ws.
        const char* scheme;
        qint64 port;
        const char* expected;
    };
    const Case cases[] = {
        {"  https://pos.example.com/api/v1//  ", "https", 443,
         "wss://pos.example.com:443/app/k1?protocol=7&client=quenvira&version=1.0"},
        {"https://pos.example.com", "HTTPS", 6001, "ws://pos.example.com:6001/app/k1?protocol=7&client=quenvira&version=1.0"},
        {"http://192.168.1.20:8000/", "http", 6001, "ws://192.168.1.20:6001/app/k1?protocol=7&client=quenvira&version=1.0"},
        {"http://pos.local", "", 80, "ws://pos.local:80/app/k1?protocol=7&client=quenvira&version=1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        const QUrl uri = RealtimeClient::buildUri(QString::fromLatin1(c.server),
                                                  RealtimeSettings{QStringLiteral("k1"), c.port, QString::fromLatin1(c.scheme)});
        // The port stays in the text even where it is the usual one for the scheme, as with 443
        // and 80.
        EXPECT_EQ(uri.toString(QUrl::FullyEncoded), QString::fromLatin1(c.expected));
    }
}

// The delay doubles with the attempts and is capped: 2, 4, 8, 16, then 32 cut down to 30. Zero
// attempts give 2 as well, so the wait does not drop below two seconds.
TEST(RealtimeClientDelays, GrowFromTwoToThirtySeconds) {
    QList<qint64> delays;
    for (int attempts = 0; attempts <= 7; ++attempts) delays << RealtimeClient::reconnectDelay(attempts).count();
    EXPECT_EQ(delays, (QList<qint64>{2, 2, 4, 8, 16, 30, 30, 30}));
}

// Follows one connection from the greeting to the report. By the time true arrives, both
// signatures have been fetched and both subscriptions sent, which is why the checks after the
// first wait need no waits of their own.
TEST_F(RealtimeClientTest, SubscribesEveryChannelWithItsSignatureThenReportsConnected) {
    auto client = makeClient();
    client->start();
    client->start();  // already started: no second connection

    ASSERT_TRUE(connected.waitFor(1));
    // A single value, although there are two channels and start was called twice.
    EXPECT_EQ(connected.values, QList<bool>{true});
    EXPECT_EQ(realtime.connectionCount(), 1);
    const QUrl asked = realtime.requestedUrls().value(0);
    EXPECT_EQ(asked.path(), QStringLiteral("/app/app-key"));
    EXPECT_EQ(asked.query(), QStringLiteral("protocol=7&client=quenvira&version=1.0"));

    const auto auths = staff.requestsTo("POST", authPath);
    ASSERT_EQ(auths.size(), 2);
    // The socket id from the greeting ties a signature to this connection. The digit after the dot
    // counts connections from zero; the second one gets 1234.1.
    EXPECT_EQ(QString::fromUtf8(auths[0].body), QStringLiteral(R"({"socket_id":"1234.0","channel_name":"private-branch.1"})"));
    EXPECT_EQ(QString::fromUtf8(auths[1].body), QStringLiteral(R"({"socket_id":"1234.0","channel_name":"private-user.7"})"));
    EXPECT_EQ(auths[0].header("Authorization"), std::optional<QByteArray>("Bearer tok-rt"));

    const auto subscribes = realtime.framesWithEvent(QStringLiteral("pusher:subscribe"));
    ASSERT_EQ(subscribes.size(), 2);
    // The "auth" text is the one from the HTTP answer, passed on to the service.
    EXPECT_EQ(subscribes[0].text,
              QStringLiteral(R"({"event":"pusher:subscribe","data":{"channel":"private-branch.1","auth":"app-key:signature"}})"));
    EXPECT_EQ(subscribes[1].data().at("channel"), "private-user.7");
    await(client->stop());
}

// Frames whose names belong to the protocol are dealt with inside the client, and the others are
// published. Of the six frames sent here, four come out as events.
TEST_F(RealtimeClientTest, PublishesApplicationEventsAndAnswersPings) {
    auto client = makeClient();
    client->start();
    ASSERT_TRUE(connected.waitFor(1));

    realtime.sendEvent(QStringLiteral("order.updated"), QStringLiteral("private-branch.1"), Json::parse(R"({"id":"A"})"));
    realtime.sendEvent(QStringLiteral("order.updated"), QStringLiteral("private-branch.1"), Json::object());
    realtime.sendPing();
    // Without an "event" key this is still an application event and is published under an empty
    // name.
    realtime.sendText(QStringLiteral(R"({"channel":"private-branch.1","data":{}})"));
    // An internal notice of the service, which listeners do not get to see.
    realtime.sendText(QStringLiteral(R"({"event":"pusher_internal:member_added","data":"{}"})"));
    realtime.sendText(QStringLiteral(R"({"event":"kitchen.ready","data":7})"));
    ASSERT_TRUE(events.waitFor(4));
    // The pong travels back to the server separately from the published events, so it needs a wait
    // of its own.
    ASSERT_TRUE(realtime.waitForFrames(QStringLiteral("pusher:pong"), 1));

    EXPECT_EQ(eventNames(), (QStringList{QStringLiteral("order.updated"), QStringLiteral("order.updated"), QString(),
                                         QStringLiteral("kitchen.ready")}));
    EXPECT_EQ(realtime.framesWithEvent(QStringLiteral("pusher:pong"))[0].text,
              QStringLiteral(R"({"event":"pusher:pong","data":{}})"));
    await(client->stop());
}

// Bad input may cost the frame but not the connection, and nothing of it may be published.
TEST_F(RealtimeClientTest, IgnoresFramesThatAreNotJsonObjectsOrHaveOddTypes) {
    auto client = makeClient();
    client->start();
    ASSERT_TRUE(connected.waitFor(1));

    // Broken JSON, JSON that is not an object, names that are not texts, and greetings without a
    // usable socket id.
    const char* odd[] = {
        "not json at all",
        "[1, 2, 3]",
        "\"just text\"",
        R"({"event": 5, "data": {}})",
        R"({"event": ["a"]})",
        R"({"event": "pusher:connection_established", "data": "not an object"})",
        R"({"event": "pusher:connection_established", "data": {"socket_id": 42}})",
        R"({"event": "pusher:ping", "data": "{broken"})",
    };
    for (const char* text : odd) realtime.sendText(QString::fromLatin1(text));
    // Nested deeper than any frame may be: dropped whole, the connection kept.
    realtime.sendText(QString::fromLatin1(deeplyNestedDocument()));
    // Here the nesting sits inside "data" of an otherwise ordinary event, so the name
    // kitchen.ready must not come out either.
    realtime.sendText(QString::fromLatin1(R"({"event":"kitchen.ready","data":)" + deeplyNestedDocument() + "}"));
    // Serves as a marker: frames are handled in order, so once this one is published the odd ones
    // before it have been dealt with.
    realtime.sendEvent(QStringLiteral("after"), QStringLiteral("private-branch.1"), Json::object());

    ASSERT_TRUE(events.waitFor(1));
    EXPECT_EQ(eventNames(), QStringList{QStringLiteral("after")});
    EXPECT_EQ(realtime.connectionCount(), 1);
    EXPECT_EQ(staff.requestsTo("POST", authPath).size(), 2) << "no new subscription from a bad greeting";
    // The ping with undecodable data is still a ping.
    EXPECT_EQ(realtime.framesWithEvent(QStringLiteral("pusher:pong")).size(), 1);
    await(client->stop());
}

TEST_F(RealtimeClientTest, ReconnectsWithGrowingDelaysAndStartsAgainAfterAConnection) {
    // Any greeted connection counts as one that stayed up.
    linkTimeouts.stable = 0ms;
    realtime.setHangUpOnConnect(true);
    auto client = makeClient();
    client->start();

    // More retries may happen while the loop runs, so the test waits for at least six delays and
    // compares the first six.
    ASSERT_TRUE(waitUntil([&] { return delays.size() >= 6; }));
    // The sequence begins 2, 4 and not 2, 2: the first loss already counts as one attempt.
    EXPECT_EQ(delays.mid(0, 6), (QList<int>{2, 4, 8, 16, 30, 30}));
    // A connection that is hung up at once may report a loss or nothing, but not a link.
    for (bool value : connected.values) EXPECT_FALSE(value);

    realtime.setHangUpOnConnect(false);
    ASSERT_TRUE(waitUntil([&] { return connected.values.contains(true); }));
    // Emptied before the connections are closed, so that the first entry is the delay asked for
    // after this loss.
    delays.clear();
    realtime.closeAll();
    ASSERT_TRUE(waitUntil([&] { return !delays.isEmpty(); }));
    EXPECT_EQ(delays.first(), 2);
    EXPECT_EQ(connected.values.last(), false);
    ASSERT_TRUE(waitUntil([&] { return connected.values.last(); })) << "connected again after the loss";
    await(client->stop());
}

// A refusal that lasts is retried with growing delays, not every 2 s with two authorisations
// each time: a greeting alone does not make a connection good.
TEST_F(RealtimeClientTest, RefusedSignatureClosesAndRetriesWithGrowingDelays) {
    staff.on("POST", authPath, ScriptedResponse::message(403, QStringLiteral("No autorizado.")));
    auto client = makeClient();
    client->start();

    // Four connections are the first one and three retries, which match the three delays checked
    // below.
    ASSERT_TRUE(realtime.waitForConnections(4));
    ASSERT_TRUE(waitUntil([&] { return delays.size() >= 3; }));
    // Without a signature no subscription goes out, not even for the first channel.
    EXPECT_TRUE(realtime.framesWithEvent(QStringLiteral("pusher:subscribe")).isEmpty());
    EXPECT_FALSE(connected.values.contains(true));
    EXPECT_EQ(delays.mid(0, 3), (QList<int>{2, 4, 8}));
    await(client->stop());
}

// A service that greets and hangs up at once is retried like one that cannot be reached, not
// every 2 s with its channels authorised each time.
TEST_F(RealtimeClientTest, AGreetingThatHangsUpDoesNotResetTheDelays) {
    realtime.setHangUpAfterGreeting(true);
    // A link has to last this long before the delays start over. With an hour, none of the short
    // connections in this test can reach it.
    linkTimeouts.stable = 1h;
    auto client = makeClient();
    client->start();
    ASSERT_TRUE(waitUntil([&] { return delays.size() >= 6; }));
    EXPECT_EQ(delays.mid(0, 6), (QList<int>{2, 4, 8, 16, 30, 30}));
    EXPECT_FALSE(connected.values.contains(true));
    await(client->stop());
}

// A burst of large application events is read a few at a time between other events: every
// event is published once, in order, and the connection stays.
TEST_F(RealtimeClientTest, ABurstOfLargeEventsIsReadInTurnWithoutDroppingTheLink) {
    auto client = makeClient();
    client->start();
    ASSERT_TRUE(connected.waitFor(1));
    // Six events of 900,000 characters come to about 5.4 million, sent back to back without
    // waiting for the client.
    const QString pad(900 * 1000, QLatin1Char('x'));
    QStringList sent;
    for (int i = 0; i < 6; ++i) {
        sent << QStringLiteral("order.updated.%1").arg(i);
        // Here "data" is a text that holds JSON, hence the escaped quotes inside it.
        realtime.sendText(QStringLiteral(R"({"event":"%1","data":"{\"pad\":\"%2\"}"})").arg(sent.last(), pad));
    }
    ASSERT_TRUE(waitUntil([&] { return events.values.size() >= 6; }, 30000));
    // Comparing the whole lists catches a lost, a repeated and a misplaced event in one check.
    EXPECT_EQ(eventNames(), sent);
    EXPECT_EQ(realtime.connectionCount(), 1);
    // No delay was asked for, so no reconnect is even waiting to happen.
    EXPECT_TRUE(delays.isEmpty());
    await(client->stop());
}

// An error event makes the client give up the link by itself; the service does not have to close
// it.
TEST_F(RealtimeClientTest, ServiceErrorClosesTheSocketAndReconnects) {
    auto client = makeClient();
    client->start();
    ASSERT_TRUE(connected.waitFor(1));

    realtime.sendError(4200, QStringLiteral("Please reconnect immediately"));

    ASSERT_TRUE(realtime.waitForConnections(2));
    // The second true comes after the channels are subscribed again, which is later than the new
    // connection itself.
    ASSERT_TRUE(waitUntil([&] { return connected.values.size() >= 3; }));
    EXPECT_EQ(connected.values, (QList<bool>{true, false, true}));
    await(client->stop());
}

TEST_F(RealtimeClientTest, StopCancelsAPendingReconnect) {
    realtime.setHangUpOnConnect(true);
    // Long enough for the stop below to arrive while the reconnect is still waiting.
    timerInterval = 300ms;
    auto client = makeClient();
    client->start();
    // The delay is asked for when the wait begins, so one entry means that a reconnect is pending.
    ASSERT_TRUE(waitUntil([&] { return delays.size() == 1; }));

    await(client->stop());
    // A timer started after the stop, twice the reconnect's wait, fires after the reconnect would have.
    afterTimer(2 * timerInterval);

    EXPECT_EQ(realtime.connectionCount(), 1);
    EXPECT_EQ(delays.size(), 1);
}

TEST_F(RealtimeClientTest, StopClosesTheConnectionAndDisposeEndsTheStreams) {
    auto client = makeClient();
    client->start();
    ASSERT_TRUE(connected.waitFor(1));

    await(client->stop());
    // The server learns of the close in a later turn of the event loop, so this has to be waited
    // for.
    ASSERT_TRUE(waitUntil([&] { return realtime.openConnections() == 0; }));
    // Ten times the 10 ms a reconnect would wait, so one that was planned by mistake would have
    // opened by then.
    afterTimer(10 * timerInterval);
    EXPECT_EQ(realtime.connectionCount(), 1) << "no reconnect after stop";
    // A stop that was asked for is not a loss, and no delay is worked out for it.
    EXPECT_TRUE(delays.isEmpty());

    // Started again, it connects again.
    client->start();
    ASSERT_TRUE(realtime.waitForConnections(2));
    ASSERT_TRUE(waitUntil([&] { return connected.values.size() >= 2; }));

    await(client->dispose());
    // Attached after the dispose, so it could hear only from a stream that was still open. The
    // client itself can be started again and does connect.
    Recorder<bool> late(client->connected());
    client->start();
    // Three connections with two channels each make the six subscriptions waited for below.
    ASSERT_TRUE(realtime.waitForConnections(3));
    // The third connection subscribes its two channels only after its greeting was taken in, where
    // a live stream would have told of the link.
    ASSERT_TRUE(realtime.waitForFrames(QStringLiteral("pusher:subscribe"), 6, 60000));
    EXPECT_TRUE(late.values.isEmpty());
    await(client->stop());
}

// The listener destroys the client from inside the client's own report. After that report the
// client must not touch its members again, and no timer for a reconnect may be left behind.
TEST_F(RealtimeClientTest, ListenerMayDropTheClientWhenTheConnectionIsLost) {
    auto client = makeClient();
    client->start();
    ASSERT_TRUE(connected.waitFor(1));
    bool dropped = false;
    auto sub = client->connected().listen(nullptr, [&](bool up) {
        // reset empties the pointer before it destroys the object, so a further report during the
        // destruction would find it null and do nothing.
        if (!up && client) {
            client.reset();
            dropped = true;
        }
    });

    realtime.closeAll();

    ASSERT_TRUE(waitUntil([&] { return dropped; }));
    afterTimer(10 * timerInterval);
    EXPECT_EQ(realtime.connectionCount(), 1);
}

TEST_F(RealtimeClientTest, AMessageOverTheSizeCapDropsTheConnectionAndItComesBack) {
    auto client = makeClient();
    client->start();
    ASSERT_TRUE(connected.waitFor(1));

    // Just under the cap is an ordinary event.
    const QString filler(int(RealtimeClient::kMaxMessageBytes) - 200, QLatin1Char('x'));
    // The 200 characters held back leave room for the JSON around the filler, which keeps the
    // whole message under the cap.
    realtime.sendText(QStringLiteral(R"({"event":"menu.updated","data":{"pad":"%1"}})").arg(filler));
    ASSERT_TRUE(events.waitFor(1));
    EXPECT_EQ(realtime.connectionCount(), 1);

    // Over it, the message is never taken in: the connection is closed and opened again.
    const QString flood(int(RealtimeClient::kMaxMessageBytes) * 4, QLatin1Char('x'));
    realtime.sendText(QStringLiteral(R"({"event":"order.updated","data":{"pad":"%1"}})").arg(flood));
    ASSERT_TRUE(realtime.waitForConnections(2));
    ASSERT_TRUE(waitUntil([&] { return connected.values.size() >= 3; }));
    EXPECT_EQ(connected.values, (QList<bool>{true, false, true}));
    // The oversized event is not published, neither before the link was dropped nor after it came
    // back.
    EXPECT_EQ(eventNames(), QStringList{QStringLiteral("menu.updated")});
    await(client->stop());
}

// The link is watched from the first byte: a service that never greets, or that greets and then
// goes quiet without answering pings, is left and tried again.
TEST_F(RealtimeClientTest, ASilentLinkIsNoticedAndOpenedAgain) {
    // The greeting of a live server is waited for as long as any machine needs; only the answers
    // that never come are waited for briefly.
    linkTimeouts = {.handshake = 60s, .longestSilence = 60s, .pong = 200ms};
    // For the two clients further down that get no greeting. Here the handshake limit is the short
    // one, and the other two are too long to end the wait.
    const RealtimeClient::LinkTimeouts neverGreets{.handshake = 200ms, .longestSilence = 60s, .pong = 60s};

    // Greets, asks for a ping after a second of silence, and never answers it.
    realtime.setActivityTimeout(1);
    // Leaves the ping unanswered, so the pong limit of 200 ms runs out and the client gives up the
    // link.
    realtime.setAnswerPings(false);
    auto client = makeClient();
    client->start();
    ASSERT_TRUE(connected.waitFor(1));
    ASSERT_TRUE(realtime.waitForFrames(QStringLiteral("pusher:ping"), 1));
    EXPECT_EQ(realtime.framesWithEvent(QStringLiteral("pusher:ping"))[0].text,
              QStringLiteral(R"({"event":"pusher:ping","data":{}})"));
    ASSERT_TRUE(realtime.waitForConnections(2));
    ASSERT_TRUE(waitUntil([&] { return connected.values.size() >= 3; }));
    EXPECT_EQ(connected.values.mid(0, 3), (QList<bool>{true, false, true}));
    // The first ping went out on connection 0, so the silence there is what led to the second
    // connection.
    EXPECT_EQ(realtime.framesWithEvent(QStringLiteral("pusher:ping"))[0].connection, 0);
    await(client->stop());

    // Accepts the connection and never greets.
    RealtimeServer mute;
    mute.setGreeting(false);
    const RealtimeSettings settings{QStringLiteral("app-key"), mute.port(), QStringLiteral("http")};
    RealtimeClient quiet(api, {QStringLiteral("private-branch.1")}, RealtimeClient::buildUri(staff.baseUrl(), settings),
                         [](std::chrono::seconds) { return 10ms; }, neverGreets);
    Recorder<bool> quietConnected(quiet.connected());
    quiet.start();
    // A third connection means that the handshake limit ended two in a row, so a retry is watched
    // just like the first try.
    ASSERT_TRUE(mute.waitForConnections(3));
    EXPECT_FALSE(quietConnected.values.contains(true));
    await(quiet.stop());

    // Takes the TCP connection and never answers the upgrade.
    QTcpServer deaf;
    // Port 0 lets the system pick a free port.
    ASSERT_TRUE(deaf.listen(QHostAddress::LocalHost, 0));
    int accepted = 0;
    // Stalls one step earlier than the service above: the TCP connection stands, but the upgrade
    // to a WebSocket gets no answer. The handshake limit has to cover this stage as well.
    QObject::connect(&deaf, &QTcpServer::newConnection, [&] {
        // One signal may stand for several waiting connections, so they are taken until none is
        // left.
        while (QTcpSocket* s = deaf.nextPendingConnection()) {
            // The socket is kept open and owned by the server. A closed one would be noticed as a
            // loss at once, and the time-out would go untested.
            s->setParent(&deaf);
            ++accepted;
        }
    });
    const RealtimeSettings deafSettings{QStringLiteral("app-key"), deaf.serverPort(), QStringLiteral("http")};
    RealtimeClient waiting(api, {QStringLiteral("private-branch.1")},
                           RealtimeClient::buildUri(staff.baseUrl(), deafSettings),
                           [](std::chrono::seconds) { return 10ms; }, neverGreets);
    waiting.start();
    ASSERT_TRUE(waitUntil([&] { return accepted >= 3; }));
    await(waiting.stop());
}

// The counterpart of the silent link: a pong that comes back starts the watch for silence again
// instead of ending the connection.
TEST_F(RealtimeClientTest, ALinkThatAnswersItsPingsStaysOpen) {
    // Only the silence that asks for a ping is short; the pong is waited for as long as any machine needs.
    linkTimeouts = {.handshake = 60s, .longestSilence = 100ms, .pong = 60s};
    auto client = makeClient();
    client->start();
    ASSERT_TRUE(connected.waitFor(1));
    // The greeting's two minutes are shortened to the longest silence allowed here.
    ASSERT_TRUE(realtime.waitForFrames(QStringLiteral("pusher:ping"), 5));
    // Five pings on one connection show that the watch repeats after an answer and does not run
    // just once.
    EXPECT_EQ(realtime.connectionCount(), 1);
    EXPECT_EQ(connected.values, QList<bool>{true});
    await(client->stop());
}

// After the first greeting, further ones on the same connection are ignored. If they were not, the
// 200 sent here would ask for 400 more signatures, two for each.
TEST_F(RealtimeClientTest, ChannelsAreAuthorisedOncePerConnection) {
    auto client = makeClient();
    client->start();
    ASSERT_TRUE(connected.waitFor(1));

    for (int i = 0; i < 200; ++i) {
        // These greetings are well formed and carry socket ids from 9.0 to 9.199. What makes them
        // void is that the link has already been greeted.
        realtime.sendText(
            QStringLiteral(R"({"event":"pusher:connection_established","data":"{\"socket_id\":\"9.%1\"}"})").arg(i));
    }
    // A marker again: when it is published, the greetings before it have been handled.
    realtime.sendEvent(QStringLiteral("after"), QStringLiteral("private-branch.1"), Json::object());
    ASSERT_TRUE(events.waitFor(1));
    EXPECT_EQ(staff.requestsTo("POST", authPath).size(), 2);
    EXPECT_EQ(realtime.framesWithEvent(QStringLiteral("pusher:subscribe")).size(), 2);
    EXPECT_EQ(connected.values, QList<bool>{true});

    // A new connection is authorised again, with its own socket id.
    realtime.closeAll();
    ASSERT_TRUE(waitUntil([&] { return connected.values.size() >= 3; }));
    const auto auths = staff.requestsTo("POST", authPath);
    // Two channels on each of two connections; entry 2 is the first request of the second one.
    ASSERT_EQ(auths.size(), 4);
    EXPECT_TRUE(QString::fromUtf8(auths[2].body).contains(QStringLiteral("\"socket_id\":\"1234.1\"")));
    await(client->stop());
}

}  // namespace
