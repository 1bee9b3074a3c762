// A whole day of service through the program: a cashier, a waiter and a kitchen terminal, each
// with its own database file, against the restaurant's server double, the realtime double and
// network printers on 127.0.0.1; the server goes down and comes back, the kitchen terminal is
// killed in the middle of an exchange, and the day still closes with nothing lost or doubled.

#include "core/data/local/settings_keys.h"
#include "core/async/detach.h"
#include "core/domain/op_types.h"
#include "core/domain/status_words.h"
#include "core/printing/esc_pos_parser.h"
#include "features/cashier/blind_count_dialog.h"
#include "features/cashier/cash_body.h"
#include "features/cashier/cash_screen.h"
#include "features/cashier/checkout_screen.h"
#include "features/cashier/open_cash_form.h"
#include "features/cashier/payment_line_editor.h"
#include "features/kitchen/kitchen_screen.h"
#include "features/kitchen/ticket_card.h"
#include "features/orders/item_options_dialog.h"
#include "features/orders/menu_pane.h"
#include "features/orders/order_screen.h"
#include "features/orders/product_tile.h"
#include "features/orders/table_card.h"
#include "features/orders/tables_screen.h"
#include "features/orders/ticket_panel.h"
#include "ui/kit/card.h"
#include "ui/kit/chip.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/dialog.h"
#include "ui/kit/overlay_panel.h"
#include "ui/kit/state_view.h"
#include "ui/kit/text.h"

#include "day_terminal.h"
#include "support/day_server.h"
#include "support/fake_printer.h"
#include "support/realtime_server.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QSet>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

void tap(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

void type(ui::TextField* field, const QString& text) {
    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), text);
}

// The topmost dialog of a terminal's window, optionally by its object name.
ui::Dialog* waitForDialog(DayTerminal& t, const QString& objectName = {}) {
    ui::Dialog* d = nullptr;
    waitUntil([&] {
        d = qobject_cast<ui::Dialog*>(ui::OverlayPanel::topmost(t.window.get()));
        return d && (objectName.isEmpty() || d->objectName() == objectName);
    });
    return d;
}

// Presses the visible button of `root` labelled `label`.
bool press(QWidget* root, const QString& label) {
    if (!root) return false;
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (b->text() == label && b->isVisibleTo(root)) {
            QTest::mouseClick(b, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

// The printed text rows of every job, read back through the ESC/POS reader.
QStringList printedRows(const QByteArray& job) {
    QStringList rows;
    for (const TicketRow& row : parseEscPos(job))
        if (const auto* text = std::get_if<TicketText>(&row)) rows << text->text;
    return rows;
}
bool anyRowContains(const QStringList& rows, const QString& part) {
    return std::any_of(rows.begin(), rows.end(), [&](const QString& r) { return r.contains(part); });
}

QStringList opIds(const QList<db::OutboxOp>& ops) {
    QStringList ids;
    for (const auto& op : ops) ids << op.opId;
    return ids;
}

class ServiceDay : public ::testing::Test {
protected:
    ServiceDay() : server(realtime.port(), kitchenPrinter.port(), receiptPrinter.port()) {}

    // Every terminal runs one sync, the ones with operations first.
    void syncAll() {
        for (DayTerminal* t : {&cashier, &waiter, &kitchen}) t->syncNow();
    }

    // The order screen of the waiter after tapping a table on the map.
    OrderScreen* openTable(TablesScreen* map, qint64 tableId) {
        EXPECT_TRUE(waitUntil([&] { return map->card(tableId) != nullptr; }));
        tap(map->card(tableId));
        OrderScreen* screen = nullptr;
        waitUntil([&] { return (screen = waiter.top<OrderScreen>()) && screen->menu()->tileCount() > 0; });
        return screen;
    }
    // Adds a product through its options dialog, with the cheese when asked.
    void addWithOptions(OrderScreen* screen, qint64 productId, bool cheese, int quantity = 1) {
        const int before = int(screen->lines().size());
        tap(screen->menu()->tile(productId));
        ItemOptionsDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] { return (dialog = qobject_cast<ItemOptionsDialog*>(ui::OverlayPanel::topmost(waiter.window.get()))); }));
        if (cheese) tap(dialog->chip(DayServer::cheese));
        for (int q = 1; q < quantity; ++q) tap(dialog->moreButton());
        tap(dialog->addButton());
        ASSERT_TRUE(waitUntil([&] { return screen->lines().size() == before + 1; }));
    }
    void sendToKitchen(OrderScreen* screen) {
        tap(screen->ticket()->sendButton());
        ASSERT_TRUE(waitUntil([&] {
            return !screen->lines().isEmpty() && std::all_of(screen->lines().begin(), screen->lines().end(), [](const auto& l) {
                return l.status == lineStatus::enviado;
            });
        }));
    }

    KitchenTicket* kitchenCard(KitchenScreen* screen, const QString& orderId, kitchen::TicketCard** card = nullptr) {
        for (auto* c : screen->cards()) {
            if (c->ticket().orderId == orderId) {
                if (card) *card = c;
                return const_cast<KitchenTicket*>(&c->ticket());
            }
        }
        return nullptr;
    }

    // Operation ids the ledger applied, with the number of times each was pushed.
    QHash<QString, int> pushCounts() {
        QHash<QString, int> counts;
        for (const auto& r : server.server.requestsTo("POST", QStringLiteral("/api/v1/staff/sync/push")))
            for (const Json& op : r.json().at("ops")) ++counts[fromStd(op.at("op_id").get<std::string>())];
        return counts;
    }

    FakePrinter kitchenPrinter;
    FakePrinter receiptPrinter;
    RealtimeServer realtime;
    DayServer server;
    // The waiter's window comes first: its message bar is the process's application bar, where
    // ready notices appear (one terminal per process in the restaurant).
    DayTerminal waiter{QStringLiteral("M1")};
    DayTerminal cashier{QStringLiteral("C1")};
    DayTerminal kitchen{QStringLiteral("K1")};
};

}  // namespace

TEST_F(ServiceDay, ThreeTerminalsThroughOneDay) {
    // ---- 1. Setup through the connection wizard and PIN sign-in.
    ASSERT_TRUE(waitUntil([&] {
        auto* start = cashier.rootAs<features::StartScreen>();
        return start && start->wizard() && start->wizard()->isVisible();
    }));
    cashier.screenshots(QStringLiteral("first_start"));
    ASSERT_TRUE(cashier.connectAndSignIn(server.connectionCode("C1")));
    EXPECT_EQ(cashier.session().role, AppRole::cajero);
    // The cashier serves the hub once the first pull gave it the key; the next request tells
    // the server where it is.
    ASSERT_TRUE(waitUntil([&] { return server.pullsOf("C1") >= 1; }));
    for (int i = 0; i < 5 && !server.hubAddress(); ++i) cashier.syncNow();
    ASSERT_TRUE(server.hubAddress().has_value());
    EXPECT_TRUE(server.hubAddress()->startsWith("127.0.0.1:"));

    ASSERT_TRUE(waiter.connectAndSignIn(server.connectionCode("M1")));
    ASSERT_TRUE(kitchen.connectAndSignIn(server.connectionCode("K1")));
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
        // The database files are the terminals' own.
        EXPECT_TRUE(t->db().filePath().startsWith(t->disk.path()));
    }

    // ---- 2. Till, table 5 with options, kitchen ticket, kitchen display, ready notice.
    auto* till = cashier.push(new CashScreen(*cashier.container, cashier.session()));
    ASSERT_TRUE(waitUntil([&] { return till->openForm() != nullptr; }));
    type(till->openForm()->floatField(), QStringLiteral("1000"));
    tap(till->openForm()->openButton());
    ASSERT_TRUE(waitUntil([&] { return till->cashBody() != nullptr; }));
    const QString cashSessionId = till->cashBody()->cashSession().id;
    EXPECT_EQ(till->cashBody()->cashSession().openingCents, 100000);
    cashier.syncNow();
    EXPECT_TRUE(cashier.pendingOps().isEmpty());
    ASSERT_FALSE(server.ledger.applied().isEmpty());
    EXPECT_EQ(server.ledger.applied().last().at("type"), "cash.open");

    auto* map = waiter.push(new TablesScreen(*waiter.container, waiter.session()));
    OrderScreen* order5 = openTable(map, 5);
    ASSERT_NE(order5, nullptr);
    const QString table5 = order5->orderId();
    addWithOptions(order5, DayServer::burger, true, 2);  // 2 x (150.00 + 20.00)
    tap(order5->menu()->tile(DayServer::soda));  // no options: added at once
    ASSERT_TRUE(waitUntil([&] { return order5->lines().size() == 2; }));
    order5->ticket()->sendButton()->setFocus();
    waiter.screenshots(QStringLiteral("order_screen"));
    sendToKitchen(order5);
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

    auto* display = kitchen.push(new KitchenScreen(*kitchen.container));
    kitchen.syncNow();  // the server's view brings table 5
    kitchen::TicketCard* grillCard = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto* c : display->cards())
            if (c->ticket().orderId == table5 && c->ticket().stationName == "Plancha") grillCard = c;
        return grillCard != nullptr;
    }));
    kitchen.screenshots(QStringLiteral("kitchen_display"));
    tap(grillCard->startButton());
    ASSERT_TRUE(waitUntil([&] {
        const auto lines = kitchen.lines(table5);
        return std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.status == lineStatus::enPreparacion; });
    }));
    ASSERT_TRUE(waitUntil([&] {
        grillCard = nullptr;
        for (auto* c : display->cards())
            if (c->ticket().orderId == table5 && c->ticket().stationName == "Plancha") grillCard = c;
        return grillCard && grillCard->allReadyButton() && grillCard->allReadyButton()->isVisible();
    }));
    tap(grillCard->allReadyButton());
    ASSERT_TRUE(waitUntil([&] {
        const auto lines = kitchen.lines(table5);
        return std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.status == lineStatus::listo; });
    }));
    kitchen.syncNow();
    EXPECT_TRUE(kitchen.pendingOps().isEmpty());
    waiter.syncNow();  // the advance reaches the waiter through the server
    ASSERT_TRUE(waitUntil([&] { return waiter.message().startsWith("Listo para llevar"); }, 10000)) << [&] {
        QStringList s;
        for (const auto& l : waiter.lines(table5)) s << l.productName + ":" + l.status;
        return (waiter.message() + " | " + s.join(", ") + " | waiter " + QString::number(waiter.order(table5)->waiterId.value_or(-1))).toStdString();
    }();
    EXPECT_TRUE(waiter.message().contains("Hamburguesa")) << waiter.message().toStdString();
    waiter.nav()->pop();
    ASSERT_TRUE(waitUntil([&] { return waiter.top<TablesScreen>() == map; }));
    waiter.screenshots(QStringLiteral("table_map_ready"));

    cashier.syncNow();  // the till sees table 5 from the server
    ASSERT_TRUE(waitUntil([&] { return till->cashBody() && till->cashBody()->orderCard(table5) != nullptr; }));

    // ---- 3. The server goes down.
    server.goDown();
    const int appliedBeforeOutage = int(server.ledger.applied().size());
    OrderScreen* order7 = openTable(map, 7);
    ASSERT_NE(order7, nullptr);
    const QString table7 = order7->orderId();
    addWithOptions(order7, DayServer::burger, false);
    sendToKitchen(order7);
    ASSERT_TRUE(waitUntil([&] { return kitchenPrinter.jobs().size() == 3; }));  // the printer is on the LAN
    EXPECT_TRUE(anyRowContains(printedRows(kitchenPrinter.jobs()[2]), "Mesa 7"));
    waiter.syncNow();  // offline: the operations go to the cashier's hub
    EXPECT_EQ(server.ledger.applied().size(), appliedBeforeOutage);
    EXPECT_FALSE(waiter.pendingOps().isEmpty());  // still owed to the server

    // The kitchen terminal is killed in the middle of its exchange with the hub, at several
    // moments of it, and started again over its file each time: the saved session signs it in
    // again without a PIN.
    for (const int afterMs : {0, 2, 10, 40}) {
        SCOPED_TRACE(afterMs);
        detach(kitchen.sync().syncNow());
        QTest::qWait(afterMs);
        kitchen.kill();
        kitchen.start();
        ASSERT_TRUE(waitUntil([&] { return kitchen.rootAs<features::HomeScreen>() != nullptr; }, 10000));
    }
    kitchen.syncNow();
    ASSERT_TRUE(kitchen.order(table7).has_value());
    EXPECT_EQ(kitchen.lines(table7).size(), 1);  // once, not twice
    EXPECT_EQ(kitchen.lines(table7)[0].status, lineStatus::enviado);
    display = kitchen.push(new KitchenScreen(*kitchen.container));
    ASSERT_TRUE(waitUntil([&] { return kitchenCard(display, table7) != nullptr; }));
    kitchen.syncNow();  // a second exchange brings nothing twice
    EXPECT_EQ(kitchen.lines(table7).size(), 1);

    // The cashier charges table 5: a split payment with a tip; the invoice prints.
    ASSERT_TRUE(waitUntil([&] { return till->cashBody() && till->cashBody()->orderCard(table5) != nullptr; }));
    tap(till->cashBody()->orderCard(table5));
    CheckoutScreen* checkout = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (checkout = cashier.top<CheckoutScreen>()) &&
               checkout->stateView()->state() == ui::StateView::State::Content && checkout->chargeButton()->isVisible();
    }));
    tap(checkout->tipChip(1));
    const qint64 due = checkout->model().due();
    const qint64 tip = checkout->model().tipCents();
    EXPECT_EQ(due, 2 * 17000 + 3500);
    EXPECT_GT(tip, 0);
    // L 200.00 in cash, the rest on a card.
    type(checkout->lineEditor(0)->amountField(), QStringLiteral("200.00"));
    tap(checkout->otherPaymentButton());
    ASSERT_TRUE(waitUntil([&] { return checkout->lineEditor(1) != nullptr; }));
    EXPECT_EQ(checkout->lineEditor(1)->methodBox()->currentText(), QStringLiteral("Tarjeta"));
    EXPECT_EQ(checkout->lineEditor(1)->amountField()->text(), QString::number(double(due - 20000) / 100.0, 'f', 2));
    type(checkout->lineEditor(1)->referenceField(), QStringLiteral("AUT-551"));
    type(checkout->nameField(), QStringLiteral("Consumidor final"));
    cashier.screenshots(QStringLiteral("checkout_split"));
    tap(checkout->chargeButton());
    ui::Dialog* result = waitForDialog(cashier, QStringLiteral("chargeResult"));
    ASSERT_NE(result, nullptr) << checkout->errorLabel()->text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return receiptPrinter.jobs().size() == 1; }));
    const QStringList invoiceRows = printedRows(receiptPrinter.jobs()[0]);
    EXPECT_TRUE(anyRowContains(invoiceRows, "000-001-01-00000001")) << invoiceRows.join('\n').toStdString();
    EXPECT_TRUE(anyRowContains(invoiceRows, "Tarjeta")) << invoiceRows.join('\n').toStdString();
    EXPECT_TRUE(press(result, QStringLiteral("Listo")));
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
    tap(till->closeButton());
    auto* count = qobject_cast<BlindCountDialog*>(waitForDialog(cashier));
    ASSERT_NE(count, nullptr);
    type(count->billField(50000), QStringLiteral("2"));
    type(count->billField(20000), QStringLiteral("1"));
    ASSERT_TRUE(press(count, QStringLiteral("Cerrar caja")));
    ui::Dialog* closed = waitForDialog(cashier, QStringLiteral("closeResult"));
    ASSERT_NE(closed, nullptr);
    ASSERT_TRUE(waitUntil([&] { return receiptPrinter.jobs().size() == 2; }));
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
    EXPECT_EQ(kitchenPrinter.jobs().size(), 3);  // nothing printed twice
    for (const auto& [id, times] : pushCounts().asKeyValueRange()) EXPECT_GE(times, 1) << id.toStdString();
}
