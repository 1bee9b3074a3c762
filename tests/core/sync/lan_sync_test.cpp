#include "core/data/local/query.h"
#include "core/data/local/settings_keys.h"
#include "core/hub/hub_exception.h"
#include "core/sync/lan_sync.h"

#include "support/flood_server.h"
#include "support/hand_over_proxy.h"
#include "support/hostile_json.h"
#include "support/lan_terminal.h"
#include "core/data/remote/http_sync_api.h"
#include "core/sync/sync_engine.h"

#include "support/push_ledger.h"
#include "support/staff_server.h"

#include <QTcpServer>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace qv::db;
using test::await;
using test::LanTerminal;

QString hubFailure(LanTerminal& t) {
    try {
        t.exchange();
    } catch (const HubException& e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}

std::optional<QString> lastSeq(LanTerminal& t) { return await(t.settings.read(QString::fromLatin1(keys::hubLastSeq))); }

// Lines with long notes make operations of a chosen weight.
QString openWithNotes(LanTerminal& t, const QString& code, qsizetype noteBytes, int lines) {
    const QString id = await(t.orders.open(OpenOrderRequest{.channel = "llevar", .terminalCode = code}));
    for (int i = 0; i < lines; ++i)
        await(t.orders.addItem(id, AddItemRequest{.productId = test::catalogueBurger, .notes = QString(noteBytes, QLatin1Char('n'))}));
    return id;
}

void openInvoiceRange(LanTerminal& t) {
    await(t.settings.write("invoice_range", R"({"id":3,"cai":"CAI-1","prefix":"000-001-01-","range_start":1,)"
                                            R"("range_end":100,"next_number":1,"deadline":"2099-12-31"})"));
}

TEST(LanSync, AnOrderGoesFromWaiterToKitchenToTillAndBackWithoutTheServer) {
    LanTerminal waiter("M1"), kitchen("K1"), till("C1");
    const QString hub = till.serve();
    waiter.useHub(hub);
    kitchen.useHub(hub);

    // The waiter opens table 2, adds a burger with cheese and two sodas, and sends them.
    const QString orderId = await(waiter.orders.open(OpenOrderRequest{.channel = "mesa", .tableId = 2, .terminalCode = "M1"}));
    const QString burger = await(waiter.orders.addItem(orderId, AddItemRequest{.productId = test::catalogueBurger,
                                                                               .modifierIds = {test::catalogueCheese}}));
    const QString sodas = await(waiter.orders.addItem(orderId, AddItemRequest{.productId = test::catalogueSoda, .quantity = 2}));
    ASSERT_EQ(await(waiter.orders.sendToKitchen(orderId)).size(), 2);
    waiter.exchange();

    // One exchange and the kitchen has the ticket, priced as on the waiter's terminal.
    kitchen.exchange();
    const auto kitchenLines = kitchen.lines(orderId);
    ASSERT_EQ(kitchenLines.size(), 2);
    EXPECT_EQ(kitchenLines[0].status, lineStatus::enviado);
    EXPECT_EQ(kitchen.order(orderId)->totalCents, waiter.order(orderId)->totalCents);
    EXPECT_EQ(kitchen.table(2)->currentOrderId, orderId);
    ASSERT_EQ(await(kitchen.kitchen.advance(orderId, {burger, sodas}, lineStatus::listo)), 2);
    kitchen.exchange();

    // The hub applied everything as it arrived: the till charges the whole order.
    EXPECT_EQ(till.order(orderId)->status, orderStatus::listo);
    EXPECT_EQ(till.order(orderId)->totalCents, 24000);  // 150 + 20 + 2 x 35
    openInvoiceRange(till);
    const QString session = await(till.cashier.openSession(100000));
    const auto charged = await(till.cashier.charge(orderId, {burger, sodas}, {PaymentInput{.methodId = test::cashMethod, .amountCents = 24000}},
                                                   session, 0, QString(), QString()));
    EXPECT_TRUE(charged.fullyPaid);
    till.exchange();

    waiter.exchange();
    EXPECT_EQ(waiter.order(orderId)->status, orderStatus::pagado);
    EXPECT_EQ(waiter.table(2)->status, tableStatus::libre);
    EXPECT_FALSE(waiter.table(2)->currentOrderId);
    EXPECT_EQ(waiter.lines(orderId)[0].status, lineStatus::listo);
    kitchen.exchange();
    EXPECT_EQ(kitchen.order(orderId)->status, orderStatus::pagado);

    // Relaying left every outbox as it was: all still pending for the server.
    for (LanTerminal* t : {&waiter, &kitchen, &till}) {
        for (const auto& op : t->outbox()) EXPECT_EQ(op.status, outboxStatus::pendiente);
    }
    EXPECT_EQ(waiter.outbox().size(), 4);
    EXPECT_EQ(kitchen.outbox().size(), 1);

    // The server comes back: each terminal pushes its own outbox, and every operation reaches
    // the server exactly once, whatever the LAN relayed.
    test::StaffServer server;
    test::PushLedger ledger(server);
    QStringList recorded;
    for (LanTerminal* t : {&waiter, &kitchen, &till}) {
        for (const auto& op : t->outbox()) recorded << op.opId;
        // Address and token are read from the terminal's settings on every request, as in the
        // application (a stored text stands in for the token).
        await(t->settings.write(QString::fromLatin1(keys::serverUrl), server.baseUrl()));
        const qv::db::SettingsStore* settings = &t->settings;
        HttpSyncApi api([settings] { return settings->read(QString::fromLatin1(keys::serverUrl)); },
                        [settings] { return settings->read(QString::fromLatin1(keys::terminalCode)); });
        SyncEngine engine(*t->db, api, t->settings, t->secrets);
        await(engine.sync());
        EXPECT_TRUE(t->outbox().isEmpty());
    }
    QStringList applied = ledger.appliedIds();
    EXPECT_EQ(applied.size(), recorded.size());
    applied.sort();
    recorded.sort();
    EXPECT_EQ(applied, recorded);
}

TEST(LanSync, SharesOnlyTheRelayedKindsOnceEachWithItsOrigin) {
    LanTerminal hubTerminal("C1"), client("M1");
    client.useHub(hubTerminal.serve());
    await(client.settings.remove(QString::fromLatin1(keys::terminalCode)));
    const QString orderId = await(client.orders.open(OpenOrderRequest{.channel = "mesa", .tableId = 1, .terminalCode = "M1"}));
    await(client.db->transaction([orderId](Tx& tx) {
        Outbox().enqueue(tx, "order.discount", orderId, Json{{"percent", 10}}, QDateTime::currentDateTime());
        Outbox().enqueue(tx, "payment.register", orderId, Json{{"item_ids", Json::array()}, {"invoice", Json{{"id", "i1"}}}},
                         QDateTime::currentDateTime());
    }));
    client.exchange();
    client.exchange();  // nothing new: nothing sent again

    const auto logged = await(hubTerminal.db->get(select(hubTerminal.db->relayOps()).orderBy({hubTerminal.db->relayOps().seq.asc()})));
    ASSERT_EQ(logged.size(), 2);
    EXPECT_EQ(logged[0].type, "order.open");
    EXPECT_EQ(logged[1].type, "payment.register");
    EXPECT_EQ(logged[0].origin, "?");
    // Its own operations came back in the listing: skipped, and the number moved past them.
    EXPECT_EQ(lastSeq(client), "2");
}

TEST(LanSync, OnTheHubOnlyItsOwnOperationsAreLogged) {
    LanTerminal hubTerminal("C1");
    hubTerminal.serve();
    hubTerminal.exchange();  // nothing unshared
    EXPECT_EQ(await(hubTerminal.db->count(hubTerminal.db->relayOps())), 0);
    const QString orderId = await(hubTerminal.orders.open(OpenOrderRequest{.channel = "llevar", .terminalCode = "C1"}));
    hubTerminal.exchange();
    hubTerminal.exchange();
    const auto logged = await(hubTerminal.db->get(select(hubTerminal.db->relayOps())));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0].aggregateId, orderId);
    EXPECT_EQ(logged[0].origin, "C1");
    EXPECT_EQ(await(hubTerminal.db->count(hubTerminal.db->hubOrders())), 0);  // logged, not applied
}

// Pages of 500, read one after the other while the hub holds more: a terminal back from a
// break catches up in one exchange.
TEST(LanSync, TakesTheLogInPagesOfFiveHundredAllInOneExchange) {
    LanTerminal hubTerminal("C1"), client("M1");
    const quint16 hubPort = hubTerminal.serve().section(QLatin1Char(':'), 1).toUShort();
    test::HandOverProxy counting([hubPort](int) { return hubPort; });
    client.useHub(counting.address());
    QList<RelayedOp> ops;
    for (int i = 1; i <= 1200; ++i)
        ops << RelayedOp{QStringLiteral("op%1").arg(i), "order.move_table", QStringLiteral("o%1").arg(i), Json{{"table_id", 1}}, "M2"};
    await(hubTerminal.store.accept(ops, false));
    client.exchange();
    EXPECT_EQ(lastSeq(client), "1200");
    EXPECT_EQ(counting.requests(), 3);  // after 0, 500 and 1000
    client.exchange();
    EXPECT_EQ(lastSeq(client), "1200");
    EXPECT_EQ(counting.requests(), 4);
}

TEST(LanSync, FailsClearlyWithoutAHubOrAKeyAndWhenTheHubRefusesOrIsAway) {
    test::StaffServer fakeHub;
    fakeHub.on("GET", "/hub/ops", test::ScriptedResponse::raw(403, {}));
    const QString refusing = fakeHub.baseUrl().mid(7);
    const QString notConfigured = HubException::notConfigured().message();
    const QString unreachable = HubException::unreachable().message();

    struct Case {
        const char* name;
        std::optional<QString> address;
        QString key;
        QString expected;
    };
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString refused = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    const Case cases[] = {
        {"no hub address", std::nullopt, "clave", notConfigured},
        {"no key", QStringLiteral("127.0.0.1:9"), "", notConfigured},
        {"key refused", refusing, "clave", HubException::keyRefused().message()},
        {"connection refused", refused, "clave", unreachable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LanTerminal t("M1", c.key);
        if (c.address) t.useHub(*c.address);
        EXPECT_EQ(hubFailure(t), c.expected);
    }

    // A post the hub refuses as too large is said as such, and nothing is marked shared.
    test::StaffServer tooLarge;
    tooLarge.on("POST", "/hub/ops", test::ScriptedResponse::raw(413, {}));
    LanTerminal t("M1", "clave");
    t.useHub(tooLarge.baseUrl().mid(7));
    await(t.orders.open(OpenOrderRequest{.channel = "llevar", .terminalCode = "M1"}));
    EXPECT_EQ(hubFailure(t), QStringLiteral("El concentrador local no aceptó un envío por ser demasiado grande."));
    EXPECT_EQ(await(t.db->count(t.db->relaySent())), 0);
}

// A hub that refuses a body by its declared size closes without reading it: the terminal still
// tells that refusal from a hub it cannot reach.
TEST(LanSync, ARefusalBeforeTheBodyIsReadIsToldFromAnUnreachableHub) {
    LanTerminal hub("C1"), waiter("M1");
    IoHubServer strict(HubServerOptions{.bindAddress = QHostAddress(QHostAddress::LocalHost),
                                        .port = 0,
                                        .addresses = [] { return QList<QHostAddress>{}; },
                                        .maxBodyBytes = 16 * 1024});
    const auto address = strict.start("clave-del-local", hub.store);
    ASSERT_TRUE(address);
    waiter.useHub(*address);
    // Far more than the system's buffers take: the hub closes while the body is still on its way.
    for (int i = 0; i < 4; ++i) openWithNotes(waiter, "M1", 100 * 1024, 1);
    EXPECT_EQ(hubFailure(waiter), QStringLiteral("El concentrador local no aceptó un envío por ser demasiado grande."));
    EXPECT_EQ(await(waiter.db->count(waiter.db->relaySent())), 0);
}

// The same hub answers a highest number below the terminal's place, and once more after the
// terminal started over in it: the exchange ends saying that the log went back, not that the
// hub changed.
TEST(LanSync, ALogThatGoesBackTwiceInOneExchangeIsSaidAsSuch) {
    test::StaffServer fakeHub;
    LanTerminal t("M1", "clave");
    t.useHub(fakeHub.baseUrl().mid(7));
    await(t.settings.write("hub_last_seq_hub", "h1"));
    await(t.settings.write(QString::fromLatin1(keys::hubLastSeq), "21"));
    const QByteArray answers[] = {
        R"({"hub":"h1","last":3,"ops":[]})",
        R"({"hub":"h1","last":30,"ops":[{"seq":1},{"seq":2},{"seq":3}]})",
        R"({"hub":"h1","last":2,"ops":[]})",
    };
    int asked = 0;
    fakeHub.on("GET", "/hub/ops", [&](const test::RecordedRequest&) {
        return test::ScriptedResponse::raw(200, answers[std::min(asked++, 2)], "application/json");
    });
    EXPECT_EQ(hubFailure(t), QStringLiteral("El registro del concentrador local volvió atrás durante el intercambio."));
    EXPECT_EQ(asked, 3);
}

TEST(LanSync, ASilentHubFailsAfterTheReceiveTimeOutAndNothingIsMarkedShared) {
    test::StaffServer fakeHub;
    fakeHub.on("POST", "/hub/ops", test::ScriptedResponse::noAnswer());
    LanTerminal t("M1", "clave", HttpHubClient::Timeouts{std::chrono::milliseconds(500), std::chrono::milliseconds(300)});
    t.useHub(fakeHub.baseUrl().mid(7));
    await(t.orders.open(OpenOrderRequest{.channel = "llevar", .terminalCode = "M1"}));
    EXPECT_EQ(hubFailure(t), HubException::unreachable().message());
    EXPECT_EQ(await(t.db->count(t.db->relaySent())), 0);
}

TEST(LanSync, AnAnswerOfAnotherShapeChangesNothing) {
    test::StaffServer fakeHub;
    LanTerminal t("M1", "clave");
    t.useHub(fakeHub.baseUrl().mid(7));
    fakeHub.on("GET", "/hub/ops", test::ScriptedResponse::raw(200, R"({"ops":[]})", "application/json"));
    t.exchange();  // the first exchange with this hub
    await(t.settings.write(QString::fromLatin1(keys::hubLastSeq), "4"));
    const QByteArray open = R"({"seq":5,"op_id":"x1","type":"order.open","aggregate_id":"o1","payload":{"number":"C2-1","channel":"llevar","opened_at":"2026-03-08T01:10:00Z"},"origin":"C2"})";
    struct Case {
        const char* name;
        QByteArray body;
        bool fails;
    };
    const Case cases[] = {
        {"not JSON", "<html>", true},
        {"ops not a list", R"({"ops":{"seq":5}})", true},
        {"an element without seq", "{\"ops\":[" + open + R"(,{"op_id":"x2"}]})", true},
        {"a mistyped seq", R"({"ops":[{"seq":"6"}]})", true},
        {"a hub identity that is no text", "{\"hub\":5,\"ops\":[" + open + "]}", true},
        {"nested 100,000 levels deep", "{\"ops\":[" + open + "]," + test::deeplyNestedDocument().mid(1), true},
        {"no ops", R"({})", false},
        {"null ops", R"({"ops":null})", false},
        {"empty ops", R"({"ops":[]})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakeHub.on("GET", "/hub/ops", test::ScriptedResponse::raw(200, c.body, "application/json"));
        if (c.fails) {
            EXPECT_EQ(hubFailure(t), HubException::badAnswer().message());
        } else {
            t.exchange();
        }
        EXPECT_EQ(lastSeq(t), "4");
        EXPECT_EQ(await(t.db->count(t.db->orders())), 0);
    }
    ASSERT_FALSE(fakeHub.requests().isEmpty());
    EXPECT_EQ(fakeHub.requests().back().queryValue("since"), "4");
    EXPECT_EQ(fakeHub.requests().back().header("X-Hub-Key"), "clave");
}

// A hub that never stops answering is cut off at the cap and changes nothing.
TEST(LanSync, AnEndlessAnswerChangesNothing) {
    test::FloodServer flood;
    LanTerminal t("M1", "clave");
    t.useHub(flood.url(QString()).mid(7));
    EXPECT_EQ(hubFailure(t), HubException::unreachable().message());
    EXPECT_EQ(await(t.db->count(t.db->orders())), 0);
    EXPECT_LT(flood.written(), 64LL * 1024 * 1024);
}

TEST(LanSync, AMalformedOperationIsSkippedAndTheOthersApplied) {
    test::StaffServer fakeHub;
    LanTerminal t("M1", "clave");
    t.useHub(fakeHub.baseUrl().mid(7));
    fakeHub.on("GET", "/hub/ops", test::ScriptedResponse::raw(200, R"({"ops":[
        {"seq":1,"op_id":"x1","type":"order.open","aggregate_id":"o1","payload":{"channel":"llevar"},"origin":"C2"},
        {"seq":2,"type":"order.open","aggregate_id":"o2","payload":{},"origin":"C2"},
        {"seq":3,"op_id":"x3","type":"order.open","aggregate_id":"o3","payload":{"number":"C2-3","channel":"llevar","opened_at":"2026-03-08T01:10:00Z"},"origin":"C2"}]})",
                                                              "application/json"));
    t.exchange();
    EXPECT_TRUE(t.order("o3"));
    EXPECT_FALSE(t.order("o1"));
    EXPECT_EQ(lastSeq(t), "3");
}

TEST(LanSync, AnyOtherFailureStopsAtItsOperationKeepingThoseBeforeIt) {
    LanTerminal hubTerminal("C1"), client("M1");
    client.useHub(hubTerminal.serve());
    client.exchange();
    auto open = [](const char* order) {
        return RelayedOp{QStringLiteral("op-") + order, "order.open", order,
                         Json{{"number", "C1-1"}, {"channel", "llevar"}, {"opened_at", "2026-03-08T01:10:00Z"}}, "C1"};
    };
    await(hubTerminal.store.accept({open("o1"), open("o2"), open("o3")}, false));
    // The client's database refuses the second order, as a full disk would.
    await(client.db->customStatement(
        "CREATE TRIGGER refuse_o2 BEFORE INSERT ON orders WHEN NEW.id = 'o2' BEGIN SELECT RAISE(ABORT, 'sin espacio'); END"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_ANY_THROW(client.exchange());
        EXPECT_TRUE(client.order("o1"));
        EXPECT_FALSE(client.order("o2"));
        EXPECT_FALSE(client.order("o3"));
        EXPECT_EQ(lastSeq(client), "1");
    }

    await(client.db->customStatement("DROP TRIGGER refuse_o2"));
    client.exchange();
    EXPECT_TRUE(client.order("o2"));
    EXPECT_TRUE(client.order("o3"));
    EXPECT_EQ(lastSeq(client), "3");
    EXPECT_EQ(await(client.db->count(client.db->orders())), 3);
}

// A hub that moves. The same hub at a new address (a new lease, another interface) keeps its
// log: a terminal continues where it was. Another terminal taking over as hub has a log of its
// own: a terminal starts over there and offers its pending operations again. Neither may bring
// back on a terminal an operation it already holds, whatever happened to it since.
TEST(LanSync, AHubThatMovesNeverBringsBackWhatATerminalAlreadyHolds) {
    struct Scenario {
        const char* name;
        // Runs while the first hub serves; the second terminal is a client of it too.
        std::function<void(LanTerminal& waiter, LanTerminal& other, QString& orderId)> before;
        std::function<void(LanTerminal& waiter, const QString& orderId)> check;
    };
    // What the server's pull does once the server is back: the outbox goes, and its view of
    // the orders replaces the local one.
    auto pushed = [](LanTerminal& t) { await(t.db->customStatement("DELETE FROM outbox_ops")); };
    const Scenario scenarios[] = {
        {"a dish removed after the push stays removed",
         [&](LanTerminal& waiter, LanTerminal&, QString& orderId) {
             orderId = await(waiter.orders.open(OpenOrderRequest{.channel = "mesa", .tableId = 1, .terminalCode = "M1"}));
             await(waiter.orders.addItem(orderId, AddItemRequest{.productId = test::catalogueBurger}));
             const QString soda = await(waiter.orders.addItem(orderId, AddItemRequest{.productId = test::catalogueSoda}));
             waiter.exchange();
             pushed(waiter);
             ASSERT_TRUE(await(waiter.orders.removeItem(soda)));
             waiter.exchange();
         },
         [](LanTerminal& waiter, const QString& orderId) {
             const auto lines = waiter.lines(orderId);
             ASSERT_EQ(lines.size(), 1);
             EXPECT_EQ(lines[0].productId, test::catalogueBurger);
             EXPECT_EQ(waiter.order(orderId)->totalCents, 15000);
         }},
        {"an order moved to another table leaves the first one free",
         [&](LanTerminal& waiter, LanTerminal&, QString& orderId) {
             orderId = await(waiter.orders.open(OpenOrderRequest{.channel = "mesa", .tableId = 1, .terminalCode = "M1"}));
             waiter.exchange();
             pushed(waiter);
             ASSERT_TRUE(await(waiter.orders.moveToTable(orderId, 2)));
             waiter.exchange();
         },
         [](LanTerminal& waiter, const QString& orderId) {
             EXPECT_EQ(waiter.table(1)->status, tableStatus::libre);
             EXPECT_FALSE(waiter.table(1)->currentOrderId);
             EXPECT_EQ(waiter.table(2)->currentOrderId, orderId);
             EXPECT_EQ(waiter.order(orderId)->tableId, std::optional<qint64>(2));
         }},
        {"yesterday's order paid through the server stays paid",
         [&](LanTerminal& waiter, LanTerminal& other, QString& orderId) {
             orderId = await(other.orders.open(OpenOrderRequest{.channel = "mesa", .tableId = 1, .terminalCode = "M2"}));
             await(other.orders.addItem(orderId, AddItemRequest{.productId = test::catalogueBurger}));
             other.exchange();
             waiter.exchange();
             ASSERT_EQ(waiter.table(1)->currentOrderId, orderId);
             pushed(other);
             await(waiter.db->customStatement("UPDATE orders SET status = 'pagado' WHERE id = ?", {SqlValue(orderId)}));
             await(waiter.db->customStatement("UPDATE dining_tables SET status = 'libre', current_order_id = NULL WHERE id = 1"));
             await(waiter.db->customStatement("DELETE FROM hub_orders"));
         },
         [](LanTerminal& waiter, const QString& orderId) {
             EXPECT_EQ(waiter.order(orderId)->status, orderStatus::pagado);
             EXPECT_EQ(waiter.table(1)->status, tableStatus::libre);
             EXPECT_FALSE(waiter.table(1)->currentOrderId);
             // No mark that would keep a later pull from freeing it.
             EXPECT_EQ(await(waiter.db->count(waiter.db->hubOrders(), waiter.db->hubOrders().orderId.equals(orderId))), 0);
         }},
    };
    for (const bool handOver : {false, true}) {
        for (const Scenario& sc : scenarios) {
            SCOPED_TRACE(std::string(sc.name) + (handOver ? " (another terminal takes over)" : " (same hub, new address)"));
            LanTerminal till("C1"), second("C2"), waiter("M1"), other("M2");
            const QString first = till.serve();
            for (LanTerminal* t : {&second, &waiter, &other}) t->useHub(first);
            QString orderId;
            sc.before(waiter, other, orderId);
            second.exchange();
            const std::optional<QString> seqBefore = lastSeq(waiter);

            QString moved;
            if (handOver) {
                till.stopServing();
                moved = second.serve();
            } else {
                till.stopServing();
                moved = till.serve();
            }
            ASSERT_NE(moved, first);
            for (LanTerminal* t : {&till, &second, &waiter, &other}) t->useHub(moved);
            if (handOver) till.exchange();

            waiter.exchange();
            waiter.exchange();
            sc.check(waiter, orderId);
            if (!handOver) EXPECT_EQ(lastSeq(waiter), seqBefore);  // continued, nothing taken twice

            // No gap: what another terminal records now reaches the waiter, once.
            const QString later = await(other.orders.open(OpenOrderRequest{.channel = "llevar", .terminalCode = "M2"}));
            other.exchange();
            waiter.exchange();
            EXPECT_TRUE(waiter.order(later));
            sc.check(waiter, orderId);
        }
    }
}

TEST(LanSync, ATerminalThatTakesOverAsHubDoesNotApplyAgainWhatItTookAsAClient) {
    LanTerminal till("C1"), second("C2"), waiter("M1");
    const QString first = till.serve();
    for (LanTerminal* t : {&second, &waiter}) t->useHub(first);
    const QString orderId = await(waiter.orders.open(OpenOrderRequest{.channel = "mesa", .tableId = 1, .terminalCode = "M1"}));
    ASSERT_TRUE(await(waiter.orders.moveToTable(orderId, 2)));
    waiter.exchange();
    second.exchange();
    // The second till moves the order on; then it takes over as hub.
    ASSERT_TRUE(await(second.orders.moveToTable(orderId, 3)));
    till.stopServing();
    const QString moved = second.serve();
    second.exchange();
    waiter.useHub(moved);
    // The waiter offers its pending operations to the new hub, which took them long ago.
    waiter.exchange();
    EXPECT_EQ(second.order(orderId)->tableId, std::optional<qint64>(3));
    EXPECT_EQ(second.table(3)->currentOrderId, orderId);
    EXPECT_EQ(second.table(2)->status, tableStatus::libre);
    waiter.exchange();
    EXPECT_EQ(waiter.order(orderId)->tableId, std::optional<qint64>(3));
}

TEST(LanSync, HubsThatTakeTurnsEachGetWhatTheOtherTerminalsRecorded) {
    LanTerminal first("C1"), second("C2"), waiter("M1");
    const QString firstAddress = first.serve();
    second.useHub(firstAddress);
    waiter.useHub(firstAddress);
    // Shared with the first hub while the second till is its client.
    const QString before = await(second.orders.open(OpenOrderRequest{.channel = "llevar", .terminalCode = "C2"}));
    second.exchange();

    // The first till goes away; the second stands in, and records more.
    first.stopServing();
    const QString standIn = second.serve();
    waiter.useHub(standIn);
    const QString during = await(second.orders.open(OpenOrderRequest{.channel = "llevar", .terminalCode = "C2"}));
    second.exchange();
    waiter.exchange();
    EXPECT_TRUE(waiter.order(before));  // what it gave the first hub reaches the stand-in's clients
    EXPECT_TRUE(waiter.order(during));

    // The first till serves again: it learns what was recorded on the stand-in meanwhile.
    second.stopServing();
    const QString back = first.serve();
    second.useHub(back);
    waiter.useHub(back);
    second.exchange();
    EXPECT_TRUE(first.order(during));
    waiter.exchange();
    EXPECT_EQ(await(waiter.db->count(waiter.db->orders())), 2);
}

TEST(LanSync, AHubChangeMidShiftLosesNothingAndAppliesNothingTwice) {
    LanTerminal waiter("M1"), kitchen("K1"), oldHub("C1"), newHub("C2");
    const QString first = oldHub.serve();
    for (LanTerminal* t : {&waiter, &kitchen, &newHub}) t->useHub(first);

    const QString orderId = await(waiter.orders.open(OpenOrderRequest{.channel = "mesa", .tableId = 3, .terminalCode = "M1"}));
    await(waiter.orders.addItem(orderId, AddItemRequest{.productId = test::catalogueBurger}));
    await(waiter.orders.sendToKitchen(orderId));
    waiter.exchange();
    newHub.exchange();  // the second till has the order; the kitchen has not looked yet
    // A last line reaches the old hub, then the old hub goes away.
    await(waiter.orders.addItem(orderId, AddItemRequest{.productId = test::catalogueSoda}));
    waiter.exchange();
    oldHub.stopServing();
    oldHub.server.reset();

    // The second till serves now; the next pull tells everybody its address.
    const QString second = newHub.serve();
    for (LanTerminal* t : {&waiter, &kitchen, &oldHub}) t->useHub(second);
    // What went only to the old hub reaches the new one: the waiter shares it again.
    waiter.exchange();
    const QString newLine = await(newHub.orders.addItem(orderId, AddItemRequest{.productId = test::catalogueSoda, .quantity = 3}));
    newHub.exchange();
    waiter.exchange();
    kitchen.exchange();
    oldHub.exchange();

    const std::pair<const char*, LanTerminal*> terminals[] = {{"waiter", &waiter}, {"kitchen", &kitchen}, {"old hub", &oldHub}, {"new hub", &newHub}};
    for (const auto& [name, t] : terminals) {
        SCOPED_TRACE(name);
        const auto lines = t->lines(orderId);
        ASSERT_EQ(lines.size(), 3);  // one copy of every line, none lost
        EXPECT_EQ(t->order(orderId)->totalCents, 15000 + 3500 + 3 * 3500);
        EXPECT_EQ(t->table(3)->currentOrderId, orderId);
    }
    EXPECT_EQ(waiter.lines(orderId)[2].id, newLine);
}

quint16 portOf(const QString& address) { return address.section(QLatin1Char(':'), 1).toUShort(); }

// Orders a terminal opens and shares (on the hub: logs) at once.
QStringList openShared(LanTerminal& t, const QString& code, int count) {
    QStringList ids;
    for (int i = 0; i < count; ++i) ids << await(t.orders.open(OpenOrderRequest{.channel = "llevar", .terminalCode = code}));
    t.exchange();
    return ids;
}

// Two tills answer at one address while they hand the hub over: the first request of an
// exchange reaches one, the second the other. One hub's log is never filed under the other's
// identity: every order of both hubs reaches the terminal, and its own reaches both.
TEST(LanSync, TwoHubsAnsweringOneExchangeNeverMixTheirLogs) {
    for (const bool pending : {false, true}) {
        SCOPED_TRACE(pending ? "with an operation to share" : "nothing to share");
        LanTerminal a("C1"), b("C2"), waiter("M1");
        const quint16 portA = portOf(a.serve()), portB = portOf(b.serve());
        test::HandOverProxy proxy([portA](int) { return portA; });
        waiter.useHub(proxy.address());
        // The waiter has followed A for a while.
        QStringList ordersA = openShared(a, "C1", 10);
        waiter.exchange();
        ordersA += openShared(a, "C1", 20);
        const QStringList ordersB = openShared(b, "C2", 25);
        QString own;
        if (pending) own = await(waiter.orders.open(OpenOrderRequest{.channel = "llevar", .terminalCode = "M1"}));

        const int first = proxy.requests();
        proxy.setRoute([=](int n) { return n == first ? portB : portA; });
        EXPECT_THROW(waiter.exchange(), HubException);
        ASSERT_GE(proxy.requests(), first + 2);

        // B answers alone, then A again.
        for (const quint16 port : {portB, portA}) {
            proxy.setRoute([port](int) { return port; });
            waiter.exchange();
        }
        for (const QString& id : ordersA + ordersB) EXPECT_TRUE(waiter.order(id)) << id.toStdString();
        EXPECT_EQ(await(waiter.db->count(waiter.db->orders())), 55 + (pending ? 1 : 0));
        if (pending) {
            EXPECT_TRUE(a.order(own));
            EXPECT_TRUE(b.order(own));
        }
    }
}

// A hub whose file came back from an earlier copy numbers its log from a lower point again,
// under the same identity: a terminal beyond that point starts over, takes every later order,
// and offers again what the hub lost of its own.
TEST(LanSync, AHubRestoredFromAnEarlierCopyLosesNoLaterOrder) {
    LanTerminal hub("C1"), waiter("M1"), other("M2");
    const QString address = hub.serve();
    waiter.useHub(address);
    other.useHub(address);
    openShared(other, "M2", 10);
    // The copy is taken here.
    openShared(other, "M2", 10);
    const QString mine = openShared(waiter, "M1", 1).first();
    ASSERT_EQ(lastSeq(waiter), "21");

    // The file comes back from the copy: its log ends at 10 again.
    await(hub.db->customStatement("DELETE FROM relay_ops WHERE seq > 10"));
    await(hub.db->customStatement("UPDATE sqlite_sequence SET seq = 10 WHERE name = 'relay_ops'"));
    const QStringList later = openShared(hub, "C1", 5);

    waiter.exchange();
    for (const QString& id : later) EXPECT_TRUE(waiter.order(id)) << id.toStdString();
    other.exchange();
    // Everything the copy lacked is in the log again, once.
    EXPECT_EQ(await(hub.db->count(hub.db->relayOps())), 26);
    EXPECT_EQ(await(hub.db->count(hub.db->relayOps(), hub.db->relayOps().aggregateId.equals(mine))), 1);
    const QString newest = openShared(other, "M2", 1).first();
    waiter.exchange();
    EXPECT_TRUE(waiter.order(newest));
    EXPECT_EQ(await(waiter.db->count(waiter.db->orders())), 27);
}


// Orders with one line each that a terminal opens and shares at once: a line applied twice
// anywhere would show as a second line.
QStringList openWithLineShared(LanTerminal& t, const QString& code, int count) {
    QStringList ids;
    for (int i = 0; i < count; ++i) {
        ids << await(t.orders.open(OpenOrderRequest{.channel = "llevar", .terminalCode = code}));
        await(t.orders.addItem(ids.last(), AddItemRequest{.productId = test::catalogueBurger}));
    }
    t.exchange();
    return ids;
}

// The restored log grows again past the waiter's place before the waiter's next exchange: its
// highest number no longer shows that it went back, the operation at the waiter's place does.
TEST(LanSync, AHubRestoredFromAnEarlierCopyLosesNoOrderHoweverMuchItsLogGrewAgain) {
    for (const int grown : {5, 15, 40}) {
        SCOPED_TRACE(grown);
        LanTerminal hub("C1"), waiter("M1"), other("M2");
        const QString address = hub.serve();
        waiter.useHub(address);
        other.useHub(address);
        QStringList others = openWithLineShared(other, "M2", 5);
        // The copy is taken here, at 10.
        others += openWithLineShared(other, "M2", 5);
        const QString mine = openShared(waiter, "M1", 1).first();
        ASSERT_EQ(lastSeq(waiter), "21");

        // The file comes back from the copy, and the other waiter goes on before this one.
        await(hub.db->customStatement("DELETE FROM relay_ops WHERE seq > 10"));
        await(hub.db->customStatement("UPDATE sqlite_sequence SET seq = 10 WHERE name = 'relay_ops'"));
        others += openWithLineShared(other, "M2", grown);
        waiter.exchange();
        other.exchange();

        const qint64 orders = others.size() + 1;
        for (LanTerminal* t : {&hub, &waiter, &other}) {
            EXPECT_EQ(await(t->db->count(t->db->orders())), orders);
            EXPECT_TRUE(t->order(mine));
        }
        for (const QString& id : others) {
            EXPECT_TRUE(hub.order(id)) << id.toStdString();
            EXPECT_EQ(waiter.lines(id).size(), 1) << id.toStdString();
        }
        // The log holds every operation once: two of each of the other's orders, one of the waiter's.
        EXPECT_EQ(await(hub.db->count(hub.db->relayOps())), 2 * others.size() + 1);
    }
}


// Exchanges until the terminal's place reaches `seq`, at most `exchanges` times.
bool readUpTo(LanTerminal& t, qint64 seq, int exchanges) {
    for (int i = 0; i < exchanges; ++i) {
        t.exchange();
        if (lastSeq(t).value_or("0").toLongLong() >= seq) return true;
    }
    return false;
}

// The log's pages stay within what a terminal takes in one answer, however heavy the operations:
// 500 of 18 KiB posted by a terminal in posts of 250, and single ones of up to the largest
// the hub takes, reach every terminal.
TEST(LanSync, HeavyOperationsReachEveryTerminal) {
    // Not about time-outs: megabytes may take a while on a loaded, sanitized machine.
    const HttpHubClient::Timeouts patient{std::chrono::seconds(60), std::chrono::seconds(60)};
    LanTerminal hub("C1"), writer("M2", "clave-del-local", patient), reader("M1", "clave-del-local", patient);
    const QString address = hub.serve();
    writer.useHub(address);
    reader.useHub(address);
    QStringList heavy;
    for (int i = 0; i < 500; ++i) heavy << openWithNotes(writer, "M2", 18 * 1024, 1);
    QList<RelayedOp> ops;
    for (const OutboxOp& o : writer.outbox()) ops << RelayedOp{o.opId, o.type, o.aggregateId, parseJson(o.payload), "M2"};
    ASSERT_EQ(ops.size(), 1000);
    // As a terminal of an earlier version posts them, 250 in one post: the orders first, then
    // 500 lines of 18 KiB each, 9 MiB together.
    std::stable_partition(ops.begin(), ops.end(), [](const RelayedOp& o) { return o.type == "order.open"; });
    for (qsizetype from = 0; from < ops.size(); from += 250)
        await(writer.client.send(address, "clave-del-local", ops.mid(from, 250)), 120000);
    await(writer.db->customStatement("INSERT INTO relay_sent (op_id) SELECT op_id FROM outbox_ops"));
    ASSERT_TRUE(readUpTo(reader, 1000, 10));
    for (const QString& id : heavy) {
        ASSERT_EQ(reader.lines(id).size(), 1) << id.toStdString();
        EXPECT_EQ(reader.lines(id).first().notes->size(), 18 * 1024);
    }

    for (const qsizetype bytes : {qsizetype(200 * 1024), qsizetype(2 * 1024 * 1024), qsizetype(HubStore::maxOpBytes - 4096)}) {
        SCOPED_TRACE(bytes);
        const QString id = openWithNotes(writer, "M2", bytes, 1);
        writer.exchange();
        const qint64 top = await(hub.store.highest());
        ASSERT_TRUE(readUpTo(reader, top, 3));
        for (LanTerminal* t : {&hub, &reader}) {
            const auto lines = t->lines(id);
            ASSERT_EQ(lines.size(), 1);
            EXPECT_EQ(lines.first().notes->size(), bytes);
        }
    }

    // One the hub could never serve back stays home, to go to the server; what follows it is shared.
    const QString tooHeavy = openWithNotes(writer, "M2", HubStore::maxOpBytes, 1);
    const QString after = openWithNotes(writer, "M2", 10, 1);
    writer.exchange();
    reader.exchange();
    EXPECT_EQ(reader.lines(after).size(), 1);
    EXPECT_TRUE(reader.order(tooHeavy));
    EXPECT_TRUE(reader.lines(tooHeavy).isEmpty());
}

}  // namespace
}  // namespace qv
