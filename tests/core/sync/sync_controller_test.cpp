#include "core/async/detach.h"
#include "core/data/local/settings_keys.h"
#include "core/di/container.h"
#include "core/hub/io_hub_server.h"
#include "core/providers/core_providers.h"
#include "core/providers/sync_providers.h"
#include "core/security/memory_secure_store.h"
#include "core/sync/sync_controller.h"

#include "support/await.h"
#include "support/lan_terminal.h"
#include "support/push_ledger.h"
#include "support/realtime_server.h"
#include "support/staff_server.h"
#include "support/wait.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::await;

const QString pullPath = QStringLiteral("/api/v1/staff/sync/pull");
const QString offlineText = QStringLiteral("Sin conexión con el servidor.");

// Runs the event loop until a timer started now has fired: timers that were due earlier fire first.
void afterTimer(std::chrono::milliseconds interval) {
    bool fired = false;
    QTimer::singleShot(interval, [&fired] { fired = true; });
    ASSERT_TRUE(test::waitUntil([&] { return fired; }, 60000));
}

QString deadAddress() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

Session session(AppRole role, std::optional<qint64> branchId = std::nullopt, std::optional<qint64> userId = std::nullopt) {
    return Session{.role = role, .displayName = "Ana", .userId = userId, .terminalCode = QString("C1"), .branchId = branchId};
}

class SyncControllerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<MemorySecureStore> secrets = std::make_shared<MemorySecureStore>();
    test::StaffServer server;
    test::PushLedger ledger{server};
    QDateTime now{QDate(2026, 3, 7), QTime(20, 0)};
    std::unique_ptr<Container> container;

    void SetUp() override {
        const QString folder = dir.path();
        container = std::make_unique<Container>(std::vector<ProviderOverride>{
            databaseProvider.overrideWith([folder](Ref&) {
                return std::make_shared<db::AppDatabase>(db::DatabasePaths{folder + "/docs", folder + "/tmp"});
            }),
            secureStoreProvider.overrideWithValue(secrets),
            hubServerProvider.overrideWith([](Ref&) {
                return createPlatformHubServer(HubServerOptions{.bindAddress = QHostAddress(QHostAddress::LocalHost),
                                                                .port = 0,
                                                                .addresses = [] { return QList<QHostAddress>{}; }});
            }),
            syncControllerProvider.overrideWith([this](Ref& ref) {
                return makeSyncController(
                    ref, SyncController::Options{.period = 150ms,
                                                 .realtimeInterval = [](std::chrono::seconds) { return 50ms; },
                                                 .clock = [this] { return now; }});
            }),
        });
        test::seedCatalogue(database());
        setSetting(keys::serverUrl, server.baseUrl());
        await(secrets->write(QString::fromLatin1(keys::secureToken), "tok"));
    }
    // A run still under way would outlive the objects it uses.
    void TearDown() override {
        if (!container) return;
        controller().stop();
        EXPECT_TRUE(test::waitUntil([&] { return settled(); }));
        container.reset();
    }

    const db::AppDatabase& database() { return container->read(databaseProvider); }
    SyncController& controller() { return container->notifier(syncControllerProvider); }
    SyncStatus status() { return container->read(syncControllerProvider); }
    void setSetting(const char* key, const QString& value) {
        await(container->read(settingsProvider).write(QString::fromLatin1(key), value));
    }
    void syncNow() { await(controller().syncNow()); }
    int pulls() const { return int(server.requestsTo("GET", pullPath).size()); }
    bool settled() { return !controller().isRunning(); }
    void openOrder() {
        await(OrderRepository(database()).open(OpenOrderRequest{.channel = "llevar", .terminalCode = "C1"}));
    }
};

TEST_F(SyncControllerTest, EachOutcomeOfARunGivesItsStatus) {
    syncNow();
    EXPECT_EQ(status(), (SyncStatus{SyncPhase::idle, std::nullopt, now, false, false}));
    const QDateTime firstSuccess = now;
    now = now.addSecs(60);

    // Two operations rejected by the server.
    openOrder();
    openOrder();
    for (const auto& op : await(database().get(db::select(database().outboxOps()))))
        ledger.reject(op.opId, QStringLiteral("No"));
    syncNow();
    EXPECT_EQ(status(), (SyncStatus{SyncPhase::idle, QString("2 operación(es) rechazadas por el servidor"), now, false, false}));
    const QDateTime lastSuccess = now;
    now = now.addSecs(60);
    ASSERT_NE(firstSuccess, lastSuccess);

    // The server answers with an error: no LAN exchange, the time stays.
    server.on("GET", pullPath, test::ScriptedResponse::message(500, "El servidor está en mantenimiento."));
    setSetting(keys::hubAddress, "127.0.0.1:9");
    await(secrets->write(QString::fromLatin1(keys::secureHubKey), "clave"));
    syncNow();
    EXPECT_EQ(status(), (SyncStatus{SyncPhase::error, QString("El servidor está en mantenimiento."), lastSuccess, false, false}));

    // Unreachable, and the hub too: the server client's offline text.
    setSetting(keys::serverUrl, deadAddress());
    syncNow();
    EXPECT_EQ(status(), (SyncStatus{SyncPhase::offline, offlineText, lastSuccess, false, false}));

    // Unreachable, but the hub of the till answers: the pending order reaches it, the two
    // rejected ones do not.
    test::LanTerminal till("C9", "clave");
    setSetting(keys::hubAddress, till.serve("clave"));
    openOrder();
    syncNow();
    EXPECT_EQ(status(), (SyncStatus{SyncPhase::offline, SyncController::hubClientText(), lastSuccess, false, true}));
    EXPECT_EQ(await(till.db->count(till.db->relayOps())), 1);
}

TEST_F(SyncControllerTest, AFailureOutsideTheServerClientEndsInErrorAndAQueuedRunStillStarts) {
    Json broken = test::StaffServer::defaultPullAnswer();
    broken.erase("cursor");
    server.once("GET", pullPath, test::ScriptedResponse::json(broken).after(200));
    QList<SyncStatus> seen;
    auto watching = container->listen(syncControllerProvider, [&](const SyncStatus& s) { seen << s; }, false);
    auto first = controller().syncNow();
    detach(controller().syncNow());  // queued
    EXPECT_THROW(await(std::move(first)), std::exception);
    EXPECT_TRUE(test::waitUntil([&] { return pulls() == 2 && settled() && status().phase == SyncPhase::idle; }));
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0].phase, SyncPhase::syncing);
    EXPECT_EQ(seen[1].phase, SyncPhase::error);  // never left "syncing"
    // The staff read a sentence of their own, never the parser's words.
    EXPECT_EQ(seen[1].message, QStringLiteral("El servidor dio una respuesta que no se pudo leer."));
    EXPECT_EQ(seen[2].phase, SyncPhase::syncing);
}

TEST_F(SyncControllerTest, AFailureOfTheTerminalItselfShowsASentenceAndNotItsDetail) {
    // The terminal's own file refuses the pull's writes, as a full disk would.
    await(database().customStatement(
        "CREATE TRIGGER refuse_state BEFORE INSERT ON sync_state BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
    EXPECT_THROW(await(controller().syncNow()), std::exception);
    EXPECT_EQ(status().phase, SyncPhase::error);
    EXPECT_EQ(status().message, QStringLiteral("No se pudo terminar la sincronización; se volverá a intentar."));
}

TEST_F(SyncControllerTest, RequestsDuringARunLeadToExactlyOneMoreRun) {
    server.on("GET", pullPath, test::ScriptedResponse::json(test::StaffServer::defaultPullAnswer()).after(200));
    auto first = controller().syncNow();
    for (int i = 0; i < 3; ++i) await(controller().syncNow());  // each returns at once
    EXPECT_EQ(status().phase, SyncPhase::syncing);
    await(std::move(first));
    // Settled means no run is under way or wanted: the queued one starts as the first ends.
    ASSERT_TRUE(test::waitUntil([&] { return pulls() >= 2 && settled(); }));
    EXPECT_EQ(pulls(), 2);
    // A later run of its own ends the window: any stray run would have reached the server first.
    syncNow();
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    EXPECT_EQ(pulls(), 3);
}

TEST_F(SyncControllerTest, ACashierServesTheHubAfterTheFirstSyncAndStopTakesItDown) {
    Json answer = test::StaffServer::defaultPullAnswer();
    answer["hub"] = Json{{"key", "clave-del-local"}, {"address", nullptr}};
    server.on("GET", pullPath, test::ScriptedResponse::json(answer));
    controller().start(session(AppRole::cajero));
    HubServer& hub = container->read(hubServerProvider);
    ASSERT_TRUE(test::waitUntil([&] { return hub.isServing(); }));
    const auto address = container->read(syncApiProvider).hubAddress();
    ASSERT_TRUE(address);
    EXPECT_EQ(container->read(lanSyncProvider).hub(), &container->read(hubStoreProvider));
    // Later pulls report the address; the timer keeps syncing.
    ASSERT_TRUE(test::waitUntil([&] { return pulls() >= 3; }));
    EXPECT_EQ(server.requestsTo("GET", pullPath).back().queryValue("hub_address"), *address);

    // Offline, this terminal links the others.
    setSetting(keys::serverUrl, deadAddress());
    ASSERT_TRUE(test::waitUntil([&] { return status().phase == SyncPhase::offline && settled(); }));
    EXPECT_EQ(status().message, SyncController::hubServingText());
    EXPECT_TRUE(status().lanLinked);

    const SyncStatus before = status();
    controller().stop();
    EXPECT_FALSE(hub.isServing());
    EXPECT_FALSE(container->read(syncApiProvider).hubAddress());
    EXPECT_EQ(container->read(lanSyncProvider).hub(), nullptr);
    EXPECT_FALSE(controller().isStarted());
    EXPECT_EQ(status(), before);
}

TEST_F(SyncControllerTest, AWaiterNeverServesTheHubAndStopEndsThePeriodicSync) {
    await(secrets->write(QString::fromLatin1(keys::secureHubKey), "clave-del-local"));
    controller().start(session(AppRole::mesero));
    ASSERT_TRUE(test::waitUntil([&] { return pulls() >= 3; }));  // the period, shortened
    EXPECT_FALSE(container->read(hubServerProvider).isServing());
    controller().stop();
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    const int after = pulls();
    EXPECT_FALSE(controller().isStarted());
    // A timer of several periods, started after the stop, fires after any period left running would
    // have; a run it started would show at once as "syncing".
    QList<SyncStatus> seen;
    auto watching = container->listen(syncControllerProvider, [&](const SyncStatus& s) { seen << s; }, false);
    afterTimer(450ms);
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_TRUE(settled());
    EXPECT_EQ(pulls(), after);
}

// A demonstration session has no terminal code: a screen asking for a sync (the kitchen's
// "Empezar", the host stand's "Anotar") reaches neither the server nor the status the screens show.
TEST_F(SyncControllerTest, ASessionWithoutATerminalCodeSyncsNothing) {
    Session demo = session(AppRole::cocinero);
    demo.terminalCode.reset();
    const SyncStatus before = status();
    QList<SyncStatus> seen;
    auto watching = container->listen(syncControllerProvider, [&](const SyncStatus& s) { seen << s; }, false);
    controller().start(demo);
    EXPECT_FALSE(controller().isStarted());
    // A run would turn the status to "syncing" before its first wait, so this call ends the window.
    syncNow();
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(status(), before);
    EXPECT_FALSE(controller().isRunning());
    EXPECT_EQ(pulls(), 0);

    // A session with a terminal code syncs again.
    controller().start(session(AppRole::mesero));
    ASSERT_TRUE(test::waitUntil([&] { return pulls() >= 1; }));
}

TEST_F(SyncControllerTest, StopDropsAQueuedRun) {
    server.on("GET", pullPath, test::ScriptedResponse::json(test::StaffServer::defaultPullAnswer()).after(200));
    controller().start(session(AppRole::mesero));
    ASSERT_TRUE(test::waitUntil([&] { return pulls() == 1; }));
    detach(controller().syncNow());  // queued behind the first run
    controller().stop();
    // The first run ends on its own; a queued run would start right then and keep it running.
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    EXPECT_EQ(pulls(), 1);
    // A run of its own ends the window: a stray run would have reached the server first.
    syncNow();
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    EXPECT_EQ(pulls(), 2);
}

TEST_F(SyncControllerTest, DisposingTheContainerStopsTheHub) {
    Json answer = test::StaffServer::defaultPullAnswer();
    answer["hub"] = Json{{"key", "clave-del-local"}, {"address", nullptr}};
    server.on("GET", pullPath, test::ScriptedResponse::json(answer));
    controller().start(session(AppRole::administrador));
    HubServer& hub = container->read(hubServerProvider);
    ASSERT_TRUE(test::waitUntil([&] { return hub.isServing(); }));
    const QString address = *container->read(syncApiProvider).hubAddress();
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    container.reset();
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, address.section(':', 1).toUShort());
    EXPECT_FALSE(probe.waitForConnected(500));
}

class SyncControllerRealtimeTest : public SyncControllerTest {
protected:
    test::RealtimeServer realtime;

    void SetUp() override {
        SyncControllerTest::SetUp();
        setSetting(keys::realtime, dumpJson(Json{{"key", "app-key"}, {"port", realtime.port()}, {"scheme", "http"}}));
    }
};

TEST_F(SyncControllerRealtimeTest, TheConnectionAndEveryEventRunASync) {
    controller().start(session(AppRole::mesero, 7, 3));
    ASSERT_TRUE(test::waitUntil([&] { return status().realtime && settled(); }));
    EXPECT_FALSE(status().lanLinked);
    const auto subscribed = realtime.framesWithEvent("pusher:subscribe");
    ASSERT_EQ(subscribed.size(), 2);
    EXPECT_EQ(subscribed[0].data()["channel"], "private-branch.7");
    EXPECT_EQ(subscribed[1].data()["channel"], "private-user.3");

    const int before = pulls();
    realtime.sendEvent("order.updated", "private-branch.7", Json::object());
    EXPECT_TRUE(test::waitUntil([&] { return pulls() > before; }));

    controller().stop();
    EXPECT_TRUE(test::waitUntil([&] { return realtime.openConnections() == 0; }));
}

TEST_F(SyncControllerRealtimeTest, NoRealtimeWithoutABranchOrSettings) {
    controller().start(session(AppRole::mesero, std::nullopt, 3));
    ASSERT_TRUE(test::waitUntil([&] { return pulls() >= 2; }));
    EXPECT_EQ(realtime.connectionCount(), 0);
    controller().stop();
    await(container->read(settingsProvider).remove(QString::fromLatin1(keys::realtime)));
    controller().start(session(AppRole::mesero, 7, 3));
    ASSERT_TRUE(test::waitUntil([&] { return pulls() >= 4; }));
    EXPECT_EQ(realtime.connectionCount(), 0);
}

}  // namespace
}  // namespace qv
