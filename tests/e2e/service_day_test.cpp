// A whole day of service through the program: a cashier, a waiter and a kitchen terminal, each
// with its own database file, against the restaurant's server double, the realtime double and
// network printers on 127.0.0.1; the server goes down and comes back, the kitchen terminal is
// killed in the middle of an exchange, and the day still closes with nothing lost or doubled.

#include "core/async/detach.h"
#include "core/data/local/settings_keys.h"

#include "day_steps.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace qv::test::day;

namespace {

bool anyRowContains(const QStringList& rows, const QString& part) {
    return std::any_of(rows.begin(), rows.end(), [&](const QString& r) { return r.contains(part); });
}

QStringList opIds(const QList<db::OutboxOp>& ops) {
    QStringList ids;
    for (const auto& op : ops) ids << op.opId;
    return ids;
}

class ServiceDay : public ::testing::Test, protected Branch {};

}  // namespace

TEST_F(ServiceDay, ThreeTerminalsThroughOneDay) {
    // ---- 1. Setup through the connection wizard and PIN sign-in.
    ASSERT_TRUE(waitUntil([&] {
        auto* start = cashier.rootAs<features::StartScreen>();
        return start && start->wizard() && start->wizard()->isVisible();
    }));
    cashier.screenshots(QStringLiteral("first_start"));
    // The cashier serves the hub once its first pull gave it the key; its next request tells
    // the server where it is, and the others learn it from their pulls.
    ASSERT_TRUE(setUp());
    EXPECT_TRUE(server.hubAddress()->startsWith("127.0.0.1:"));
    EXPECT_EQ(cashier.session().role, AppRole::cajero);
    EXPECT_EQ(waiter.session().role, AppRole::mesero);
    EXPECT_EQ(kitchen.session().role, AppRole::cocinero);
    waiter.screenshots(QStringLiteral("waiter_home"));
    for (DayTerminal* t : {&cashier, &waiter, &kitchen}) {
        SCOPED_TRACE(t->code.toStdString());
        t->syncNow();
        EXPECT_EQ(t->setting(keys::terminalCode), t->code);
        EXPECT_EQ(t->setting(keys::serverUrl), server.baseUrl());
        EXPECT_EQ(t->setting(keys::hubAddress), server.hubAddress());
        EXPECT_EQ(await(t->db().get(db::select(t->db().products()))).size(), 2);
        EXPECT_EQ(await(t->db().get(db::select(t->db().diningTables()))).size(), 8);
        EXPECT_TRUE(t->outbox().isEmpty());
        // Every card of the role leads to its screen.
        for (auto* card : t->rootAs<features::HomeScreen>()->cards())
            EXPECT_TRUE(card->hasTarget()) << label(card->module()).toStdString();
        // The database files are the terminals' own.
        EXPECT_TRUE(t->db().filePath().startsWith(t->disk.path()));
    }

    // ---- 2. Till, table 5 with options, kitchen ticket, kitchen display, ready notice.
    auto* till = cashier.openModule<CashScreen>(AppModule::caja);
    ASSERT_NE(till, nullptr);
    ASSERT_TRUE(openTill(till, QStringLiteral("1000")));
    const QString cashSessionId = till->cashBody()->cashSession().id;
    EXPECT_EQ(till->cashBody()->cashSession().openingCents, 100000);
    cashier.syncNow();
    EXPECT_TRUE(cashier.pendingOps().isEmpty());
    ASSERT_FALSE(server.ledger.applied().isEmpty());
    EXPECT_EQ(server.ledger.applied().last().at("type"), "cash.open");

    auto* map = waiter.openModule<TablesScreen>(AppModule::mapaDeMesas);
    ASSERT_NE(map, nullptr);
    OrderScreen* order5 = openTable(waiter, map, 5);
    ASSERT_NE(order5, nullptr);
    const QString table5 = order5->orderId();
    ASSERT_TRUE(addWithOptions(waiter, order5, DayServer::burger, true, 2));  // 2 x (150.00 + 20.00)
    ASSERT_TRUE(addPlain(order5, DayServer::soda));
    order5->ticket()->sendButton()->setFocus();
    waiter.screenshots(QStringLiteral("order_screen"));
    ASSERT_TRUE(sendToKitchen(order5));
    ASSERT_TRUE(waitUntil([&] { return kitchenPrinter.jobs().size() == 2; }));  // grill and bar
    {
        const QStringList grill = printedRows(kitchenPrinter.jobs()[0]) + printedRows(kitchenPrinter.jobs()[1]);
        EXPECT_TRUE(anyRowContains(grill, "Mesa 5")) << grill.join('\n').toStdString();
        EXPECT_TRUE(anyRowContains(grill, "Hamburguesa")) << grill.join('\n').toStdString();
        EXPECT_TRUE(anyRowContains(grill, "Queso")) << grill.join('\n').toStdString();
        EXPECT_TRUE(anyRowContains(grill, "Refresco")) << grill.join('\n').toStdString();
    }
    waiter.syncNow();
    EXPECT_TRUE(waiter.pendingOps().isEmpty());
    EXPECT_EQ(server.table(5).orderId, table5);
    EXPECT_EQ(waiter.order(table5)->totalCents, 2 * 17000 + 3500);

    auto* display = kitchen.openModule<KitchenScreen>(AppModule::cocina);
    ASSERT_NE(display, nullptr);
    kitchen.syncNow();  // the server's view brings table 5
    ASSERT_TRUE(waitUntil([&] { return kitchenCard(display, table5, QStringLiteral("Plancha")) != nullptr; }));
    kitchen.screenshots(QStringLiteral("kitchen_display"));
    ASSERT_TRUE(cookStation(kitchen, display, table5, QStringLiteral("Plancha")));
    kitchen.syncNow();
    EXPECT_TRUE(kitchen.pendingOps().isEmpty());
    waiter.syncNow();  // the advance reaches the waiter through the server
    ASSERT_TRUE(waitUntil([&] { return waiter.message().startsWith("Listo para llevar"); }, 10000));
    EXPECT_TRUE(waiter.message().contains("Hamburguesa")) << waiter.message().toStdString();
    waiter.nav()->pop();
    ASSERT_TRUE(waitUntil([&] { return waiter.top<TablesScreen>() == map; }));
    waiter.screenshots(QStringLiteral("table_map_ready"));

    cashier.syncNow();  // the till sees table 5 from the server
    ASSERT_TRUE(waitUntil([&] { return till->cashBody() && till->cashBody()->orderCard(table5) != nullptr; }));

    // ---- 3. The server goes down.
    server.goDown();
    const int appliedBeforeOutage = int(server.ledger.applied().size());
    OrderScreen* order7 = openTable(waiter, map, 7);
    ASSERT_NE(order7, nullptr);
    const QString table7 = order7->orderId();
    ASSERT_TRUE(addWithOptions(waiter, order7, DayServer::burger, false));
    ASSERT_TRUE(sendToKitchen(order7));
    ASSERT_TRUE(waitUntil([&] { return kitchenPrinter.jobs().size() == 3; }));  // the printer is on the LAN
    EXPECT_TRUE(anyRowContains(printedRows(kitchenPrinter.jobs()[2]), "Mesa 7"));
    waiter.syncNow();  // offline: the operations go to the cashier's hub
    EXPECT_EQ(server.ledger.applied().size(), appliedBeforeOutage);
    EXPECT_FALSE(waiter.pendingOps().isEmpty());  // still owed to the server

    // The kitchen terminal is killed in the middle of its exchange with the hub, at each step of
    // it (before it asks, with the question out, with the page in hand but not yet kept), and
    // started again over its file each time: the saved session signs it in again without a PIN.
    for (const char* step : {"", "fetch", "fetched"}) {
        SCOPED_TRACE(step);
        kitchen.hubSteps.clear();
        detach(kitchen.sync().syncNow());
        if (*step) ASSERT_TRUE(waitUntil([&] { return kitchen.hubSteps.contains(step); }, 10000)) << kitchen.hubSteps.join(' ').toStdString();
        kitchen.kill();
        kitchen.start();
        ASSERT_TRUE(waitUntil([&] { return kitchen.rootAs<features::HomeScreen>() != nullptr; }, 10000));
    }
    kitchen.syncNow();
    ASSERT_TRUE(kitchen.order(table7).has_value());
    EXPECT_EQ(kitchen.lines(table7).size(), 1);  // once, not twice
    EXPECT_EQ(kitchen.lines(table7)[0].status, lineStatus::enviado);
    display = kitchen.openModule<KitchenScreen>(AppModule::cocina);
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(waitUntil([&] { return kitchenCard(display, table7) != nullptr; }));
    kitchen.syncNow();  // a second exchange brings nothing twice
    EXPECT_EQ(kitchen.lines(table7).size(), 1);

    // The cook finishes table 7 offline and the terminal is killed again while it sends that
    // to the hub: after the restart the advance still reaches the waiter, once.
    ASSERT_TRUE(cookStation(kitchen, display, table7, QStringLiteral("Plancha")));
    const int kitchenOps = int(kitchen.pendingOps().size());
    EXPECT_EQ(kitchenOps, 2);  // started, then ready
    // Killed once the hub has taken the two but before the terminal has noted it.
    kitchen.hubSteps.clear();
    detach(kitchen.sync().syncNow());
    ASSERT_TRUE(waitUntil([&] { return kitchen.hubSteps.contains("sent"); }, 10000)) << kitchen.hubSteps.join(' ').toStdString();
    kitchen.kill();
    kitchen.start();
    ASSERT_TRUE(waitUntil([&] { return kitchen.rootAs<features::HomeScreen>() != nullptr; }, 10000));
    kitchen.syncNow();
    EXPECT_EQ(kitchen.pendingOps().size(), kitchenOps);  // still owed to the server
    waiter.syncNow();
    EXPECT_EQ(waiter.lines(table7)[0].status, lineStatus::listo);
    EXPECT_EQ(waiter.lines(table7).size(), 1);

    // The cashier charges table 5: a split payment with a tip; the invoice prints.
    CheckoutScreen* checkout = openCheckout(cashier, till, table5);
    ASSERT_NE(checkout, nullptr);
    ASSERT_TRUE(splitWithTip(checkout, QStringLiteral("200.00"), QStringLiteral("AUT-551")));
    const qint64 due = checkout->model().due();
    const qint64 tip = checkout->model().tipCents();
    EXPECT_EQ(due, 2 * 17000 + 3500);
    EXPECT_GT(tip, 0);  // on top of the bill
    EXPECT_EQ(checkout->lineEditor(1)->methodBox()->currentText(), QStringLiteral("Tarjeta"));
    EXPECT_EQ(checkout->lineEditor(1)->amountField()->text(), QString::number(double(due - 20000) / 100.0, 'f', 2));
    type(checkout->nameField(), QStringLiteral("Consumidor final"));
    cashier.screenshots(QStringLiteral("checkout_split"));
    // The receipt printer stops reading (paper out) as the invoice goes: the invoice waits in
    // it and comes out once, when it reads again.
    receiptPrinter.stopReading();
    ASSERT_TRUE(charge(cashier, checkout)) << checkout->errorLabel()->text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return receiptPrinter.connectionsAccepted() == 1; }));
    // The till is done with the invoice once its job is marked printed: every byte sits in the
    // printer's system, unread.
    ASSERT_TRUE(waitUntil([&] {
        for (const db::PrintJob& j : await(cashier.db().get(db::select(cashier.db().printJobs()))))
            if (j.title.startsWith(QStringLiteral("Factura")) && j.status == printJobStatus::impreso) return true;
        return false;
    }, 30000));
    EXPECT_EQ(receiptPrinter.connectionsAccepted(), 1);
    EXPECT_TRUE(receiptPrinter.jobs().isEmpty());
    receiptPrinter.resumeReading();
    ASSERT_TRUE(waitUntil([&] { return receiptPrinter.jobs().size() == 1; }));
    const QStringList invoiceRows = printedRows(receiptPrinter.jobs()[0]);
    EXPECT_TRUE(anyRowContains(invoiceRows, "000-001-01-00000001")) << invoiceRows.join('\n').toStdString();
    EXPECT_TRUE(anyRowContains(invoiceRows, "Tarjeta")) << invoiceRows.join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return cashier.order(table5)->status == orderStatus::pagado; }));
    const auto paid = await(cashier.db().get(db::select(cashier.db().payments())));
    ASSERT_EQ(paid.size(), 2);
    qint64 paidCents = 0, tipCents = 0;
    for (const auto& p : paid) {
        paidCents += p.amountCents;
        tipCents += p.tipCents;
    }
    EXPECT_EQ(paidCents, due);
    EXPECT_EQ(tipCents, tip);
    EXPECT_EQ(cashier.order(table5)->tipCents, tip);
    cashier.syncNow();  // offline: relayed through its own hub
    EXPECT_EQ(server.ledger.applied().size(), appliedBeforeOutage);

    // ---- 4. The server comes back: every outbox drains, each operation applied once.
    server.comeBack();
    QStringList expected;
    for (DayTerminal* t : {&cashier, &waiter, &kitchen}) expected << opIds(t->pendingOps());
    syncAll();
    syncAll();
    for (DayTerminal* t : {&cashier, &waiter, &kitchen}) {
        SCOPED_TRACE(t->code.toStdString());
        EXPECT_TRUE(t->pendingOps().isEmpty()) << opIds(t->pendingOps()).join(' ').toStdString();
    }
    const QStringList applied = server.ledger.appliedIds();
    EXPECT_EQ(QSet<QString>(applied.begin(), applied.end()).size(), applied.size());
    for (const QString& id : expected) EXPECT_TRUE(applied.contains(id)) << id.toStdString();
    EXPECT_EQ(server.table(5).status, tableStatus::libre);
    EXPECT_EQ(server.table(7).orderId, table7);
    // Each terminal's orders agree with the server's.
    const Json serverOrders = server.orders();
    for (DayTerminal* t : {&cashier, &waiter, &kitchen}) {
        SCOPED_TRACE(t->code.toStdString());
        for (const Json& o : serverOrders) {
            const QString id = fromStd(o.at("id").get<std::string>());
            const auto local = t->order(id);
            ASSERT_TRUE(local.has_value()) << id.toStdString();
            EXPECT_EQ(local->status, fromStd(o.at("status").get<std::string>()));
            EXPECT_EQ(local->totalCents, o.at("total_cents").get<qint64>());
            EXPECT_EQ(t->lines(id).size(), o.at("items").size());
        }
        EXPECT_EQ(t->orders().size(), serverOrders.size());
    }

    // ---- 5. The cashier closes the day with a blind count; the close report prints.
    // The checkout closed itself once the order was paid.
    ASSERT_TRUE(waitUntil([&] { return cashier.top<CashScreen>() == till; }));
    ui::Dialog* closed = closeTill(cashier, till, QStringLiteral("2"), QStringLiteral("1"));
    ASSERT_NE(closed, nullptr);
    ASSERT_TRUE(waitUntil([&] { return receiptPrinter.jobs().size() == 2; }));
    EXPECT_EQ(receiptPrinter.connectionsAccepted(), 2);  // the invoice was not sent again
    const QStringList report = printedRows(receiptPrinter.jobs()[1]);
    EXPECT_TRUE(anyRowContains(report, "1,000.00")) << report.join('\n').toStdString();
    EXPECT_TRUE(press(closed, QStringLiteral("Entendido")));
    syncAll();
    for (DayTerminal* t : {&cashier, &waiter, &kitchen}) {
        SCOPED_TRACE(t->code.toStdString());
        EXPECT_TRUE(t->pendingOps().isEmpty());
        const auto jobs = await(t->db().get(db::select(t->db().printJobs())));
        for (const auto& j : jobs) EXPECT_EQ(j.status, printJobStatus::impreso);
    }
    EXPECT_EQ(server.ledger.applied().last().at("type"), "cash.close");
    EXPECT_EQ(server.ledger.applied().last().at("aggregate_id"), toStd(cashSessionId));
    EXPECT_EQ(kitchenPrinter.jobs().size(), 3);  // nothing printed twice
    // Every operation pushed during the day was applied, once.
    QSet<QString> pushed;
    for (const auto& r : server.server.requests()) {
        if (r.path != QLatin1String("/api/v1/staff/sync/push")) continue;
        const Json body = r.json();
        for (const Json& op : body.at("ops")) pushed.insert(fromStd(op.at("op_id").get<std::string>()));
    }
    EXPECT_EQ(pushed.size(), server.ledger.applied().size());
    EXPECT_GE(server.opsReceived(), pushed.size());
}
