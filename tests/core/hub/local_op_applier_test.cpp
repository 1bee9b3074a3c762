/*
 * Feeds relayed operations to the applier one at a time and reads back the rows they leave: the
 * order, its lines and options, the dining table it holds and the hub's mark on it. An order has
 * to be opened before operations on its lines find anything to work on. Line changes then feed the
 * order's totals and status, while opening, moving, cancelling and paying also take or free a
 * table. Helpers that write rows directly build starting states without going through the applier,
 * and a fixed clock makes closing times comparable.
 */
#include "core/data/local/query.h"
#include "core/domain/status_words.h"
#include "core/hub/local_op_applier.h"

#include "support/lan_terminal.h"

#include <gtest/gtest.h>

#include <limits>

namespace qv {
namespace {

using namespace qv::db;
using test::await;

const QDateTime fixedNow(QDate(2026, 3, 7), QTime(19, 45));

class LocalOpApplierTest : public ::testing::Test {
protected:
    test::TestDatabase db;
    LocalOpApplier applier{*db, orderCalculator, [] { return fixedNow; }};

    void SetUp() override { test::seedCatalogue(*db); }

    // The operation id depends on the type alone, so two moves in one test share an id and both
    // still count: the applier does not look for duplicates, which is the log's work.
    void apply(const QString& type, const QString& orderId, const Json& payload) {
        await(applier.apply(RelayedOp{QStringLiteral("op-") + type, type, orderId, payload, QStringLiteral("C2")}));
    }

    static Json openPayload(std::optional<qint64> table = 1) {
        Json p = Json::object();
        p["number"] = "C2-000001";
        p["channel"] = "mesa";
        p["table_id"] = table ? Json(*table) : Json(nullptr);
        p["waiter_id"] = 4;
        p["guests"] = 3;
        p["opened_at"] = "2026-03-08T01:10:00.000Z";
        return p;
    }
    static Json item(const char* id, qint64 product, double quantity, qint64 price, Json modifiers = Json(nullptr)) {
        Json i = Json::object();
        i["id"] = id;
        i["product_id"] = product;
        i["quantity"] = quantity;
        i["unit_price_cents"] = price;
        i["seat"] = nullptr;
        i["notes"] = "sin cebolla";
        i["modifiers"] = std::move(modifiers);
        return i;
    }
    static Json items(std::initializer_list<Json> list) { return Json{{"items", Json(list)}}; }
    // Adds the keys of extra beside item_ids, since the operations on lines differ in those, such
    // as sent_at, status, reason or invoice.
    static Json ids(std::initializer_list<const char*> list, Json extra = Json::object()) {
        Json p = Json::object();
        p["item_ids"] = Json::array();
        for (const char* id : list) p["item_ids"].push_back(id);
        for (auto& [k, v] : extra.items()) p[k] = v;
        return p;
    }

    std::optional<Order> order(const QString& id = "o1") {
        return await(db->getSingleOrNull(select(db->orders()).where(db->orders().id.equals(id))));
    }
    QList<OrderItem> lines(const QString& id = "o1") {
        return await(db->get(select(db->orderItems()).where(db->orderItems().orderId.equals(id)).orderBy({db->orderItems().id.asc()})));
    }
    QMap<QString, QString> lineStatuses(const QString& id = "o1") {
        QMap<QString, QString> out;
        for (const auto& l : lines(id)) out[l.id] = l.status;
        return out;
    }
    DiningTable table(qint64 id) {
        return await(db->getSingle(select(db->diningTables()).where(db->diningTables().id.equals(id))));
    }
    void setLine(const QString& id, const QString& status, std::optional<QString> invoice = std::nullopt) {
        await(db->update(db->orderItems(), db->orderItems().id.equals(id),
                         OrderItemsCompanion{.status = status, .invoiceId = invoice}));
    }
    void setOrderStatus(const QString& status, const QString& id = "o1") {
        await(db->update(db->orders(), db->orders().id.equals(id), OrdersCompanion{.status = status}));
    }
    // The tests pass 1, which these lines do not add up to, so a marker that survives shows that
    // the totals were not recalculated, and a changed one shows that they were.
    void setTotals(qint64 marker) {
        await(db->update(db->orders(), db->orders().id.equals("o1"),
                         OrdersCompanion{.subtotalCents = marker, .taxCents = marker, .totalCents = marker}));
    }
    // An order at table 1 with a burger (sent) and a soda (pending).
    void openWithTwoLines() {
        // The sequence matters: lines are kept only for a stored order, and send moves only stored
        // lines. Afterwards table 1 is taken, the order is enviado and the total is 15000 + 2 x
        // 3500 = 22000.
        apply("order.open", "o1", openPayload());
        apply("order.add_items", "o1", items({item("a", test::catalogueBurger, 1, 15000), item("b", test::catalogueSoda, 2, 3500)}));
        apply("order.send", "o1", ids({"a"}, Json{{"sent_at", "2026-03-08T01:12:00.000Z"}}));
    }
};

TEST_F(LocalOpApplierTest, OpenCreatesTheOrderMarksItAndOccupiesAFreeTable) {
    Json p = openPayload();
    p.erase("guests");
    p["partner_id"] = 99;  // unknown partner: no name, no failure
    apply("order.open", "o1", p);

    const auto o = order();
    ASSERT_TRUE(o);
    EXPECT_EQ(o->number, "C2-000001");
    EXPECT_EQ(o->status, orderStatus::abierto);
    EXPECT_EQ(o->guests, 1);
    EXPECT_EQ(o->tableId, 1);
    EXPECT_EQ(o->waiterId, 4);
    EXPECT_EQ(o->partnerId, 99);
    EXPECT_FALSE(o->partnerName);
    EXPECT_EQ(o->openedAt.toUTC(), QDateTime(QDate(2026, 3, 8), QTime(1, 10), Qt::UTC));
    EXPECT_EQ(await(db->count(db->hubOrders())), 1);
    EXPECT_EQ(table(1).status, tableStatus::ocupada);
    EXPECT_EQ(table(1).currentOrderId, "o1");
}

TEST_F(LocalOpApplierTest, OpenOfAKnownOrderOnlyMarksItAndLeavesAHeldTableAlone) {
    apply("order.open", "o1", openPayload(1));
    // Another order arrives for the same table: stored with its table id, the table stays with o1.
    apply("order.open", "o2", openPayload(1));
    EXPECT_EQ(order("o2")->tableId, 1);
    EXPECT_EQ(table(1).currentOrderId, "o1");

    // The same order again, now naming table 2: nothing is inserted, table 2 is occupied by it.
    await(db->deleteWhere(db->hubOrders()));
    // A different number shows whether the stored order is overwritten; it keeps C2-000001.
    Json again = openPayload(2);
    again["number"] = "C9-999999";
    apply("order.open", "o1", again);
    EXPECT_EQ(order("o1")->number, "C2-000001");
    // The mark was deleted above, so this row was written again although the order was already
    // known.
    EXPECT_EQ(await(db->count(db->hubOrders())), 1);
    EXPECT_EQ(table(2).currentOrderId, "o1");
}

TEST_F(LocalOpApplierTest, AddItemsPricesFromTheLocalCatalogueWithPlaceholdersForWhatIsMissing) {
    apply("order.open", "o1", openPayload());
    Json cheese = Json::array({Json{{"id", "m1"}, {"modifier_id", test::catalogueCheese}, {"price_cents", 2000}},
                               Json{{"id", "m2"}, {"modifier_id", 7}, {"price_cents", nullptr}}});
    apply("order.add_items", "o1", items({item("a", test::catalogueBurger, 2, 15000, cheese), item("b", 42, 1, 1000)}));

    const auto ls = lines();
    ASSERT_EQ(ls.size(), 2);
    EXPECT_EQ(ls[0].productName, "Hamburguesa");
    EXPECT_EQ(ls[0].kitchenStationId, 1);
    EXPECT_EQ(ls[0].modifiersCents, 2000);
    EXPECT_DOUBLE_EQ(ls[0].taxRatePercent, 15.0);
    EXPECT_EQ(ls[0].totalCents, 34000);  // (150 + 20) x 2, tax included
    EXPECT_EQ(ls[0].notes, "sin cebolla");
    EXPECT_EQ(ls[0].status, lineStatus::pendiente);
    EXPECT_EQ(ls[1].productName, "Producto 42");
    EXPECT_FALSE(ls[1].kitchenStationId);
    // With a rate of 0 and tax included, a product missing from the catalogue still totals exactly
    // what the operation charged: 1000 for one unit.
    EXPECT_DOUBLE_EQ(ls[1].taxRatePercent, 0.0);
    EXPECT_TRUE(ls[1].priceIncludesTax);
    const auto mods = await(db->get(select(db->orderItemModifiers()).orderBy({db->orderItemModifiers().id.asc()})));
    ASSERT_EQ(mods.size(), 2);
    EXPECT_EQ(mods[0].name, "Queso");
    EXPECT_EQ(mods[1].name, "Opción 7");
    EXPECT_EQ(mods[1].priceCents, 0);
    EXPECT_EQ(order()->totalCents, 35000);

    // The same operation again keeps one copy of each line and option.
    apply("order.add_items", "o1", items({item("a", test::catalogueBurger, 2, 15000, cheese), item("b", 42, 1, 1000)}));
    EXPECT_EQ(lines().size(), 2);
    EXPECT_EQ(await(db->count(db->orderItemModifiers())), 2);
    EXPECT_EQ(order()->totalCents, 35000);
}

TEST_F(LocalOpApplierTest, LinesOfAnUnknownOrderAreNotKeptForLater) {
    // Without a stored order the lines are dropped with no error, and the later open does not
    // bring them back.
    apply("order.add_items", "o1", items({item("a", test::catalogueBurger, 1, 15000)}));
    apply("order.open", "o1", openPayload());
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_EQ(order()->totalCents, 0);
}

TEST_F(LocalOpApplierTest, RemoveItemsTakesOnlyPendingLines) {
    openWithTwoLines();
    setTotals(1);
    apply("order.remove_items", "o1", ids({"a"}));  // sent: stays, no recalculation
    EXPECT_EQ(lines().size(), 2);
    EXPECT_EQ(order()->totalCents, 1);

    apply("order.remove_items", "o1", ids({"a", "b"}));
    EXPECT_EQ(lineStatuses(), (QMap<QString, QString>{{"a", lineStatus::enviado}}));
    EXPECT_EQ(order()->totalCents, 15000);
}

TEST_F(LocalOpApplierTest, SendMovesPendingLinesAndOnlyAnOpenOrder) {
    openWithTwoLines();
    EXPECT_EQ(order()->status, orderStatus::enviado);
    EXPECT_EQ(lines()[0].sentAt->toUTC(), QDateTime(QDate(2026, 3, 8), QTime(1, 12), Qt::UTC));
    // Only an order in abierto becomes enviado on a send. This one is further on, so its status
    // stays while line b still moves.
    setOrderStatus(orderStatus::listo);
    apply("order.send", "o1", ids({"b"}, Json{{"sent_at", "2026-03-08T01:20:00Z"}}));
    EXPECT_EQ(order()->status, orderStatus::listo);
    EXPECT_EQ(lineStatuses()["b"], lineStatus::enviado);
}

TEST_F(LocalOpApplierTest, CancelIsRefusedOnceALineWentToTheKitchenOrTheOrderIsPaid) {
    struct Case {
        const char* name;
        bool sendALine;
        QString orderStatus;
        QString expected;
    };
    const Case cases[] = {
        {"a line in the kitchen", true, orderStatus::enviado, orderStatus::enviado},
        {"paid", false, orderStatus::pagado, orderStatus::pagado},
        {"only pending lines", false, orderStatus::abierto, orderStatus::anulado},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        await(db->deleteWhere(db->orderItems()));
        await(db->deleteWhere(db->orders()));
        // No condition, so the tables are all freed. Without this, table 1 would still name o1
        // after a refused case, though that order row is gone.
        await(db->update(db->diningTables(), std::nullopt,
                         DiningTablesCompanion{.status = tableStatus::libre, .currentOrderId = std::optional<QString>()}));
        apply("order.open", "o1", openPayload());
        apply("order.add_items", "o1", items({item("a", test::catalogueBurger, 1, 15000)}));
        if (c.sendALine) apply("order.send", "o1", ids({"a"}, Json{{"sent_at", "2026-03-08T01:12:00Z"}}));
        // Set directly because the paid case has no payment operation; its only line is pending,
        // so the paid status alone must stop the cancel.
        setOrderStatus(c.orderStatus);
        apply("order.cancel", "o1", Json::object());

        const auto o = order();
        EXPECT_EQ(o->status, c.expected);
        // A cancellation deletes the lines, zeroes the total, sets the closing time and frees the
        // table; a refused one leaves all four as they were and does not throw.
        const bool cancelled = c.expected == orderStatus::anulado;
        EXPECT_EQ(lines().isEmpty(), cancelled);
        EXPECT_EQ(o->totalCents, cancelled ? 0 : 15000);
        EXPECT_EQ(o->closedAt.has_value(), cancelled);
        EXPECT_EQ(table(1).currentOrderId.has_value(), !cancelled);
    }
}

TEST_F(LocalOpApplierTest, MoveTableTakesOnlyAFreeTableOrItsOwn) {
    apply("order.open", "o1", openPayload(1));
    apply("order.open", "o2", openPayload(2));

    apply("order.move_table", "o1", Json{{"table_id", 2}});  // held by o2: nothing changes
    EXPECT_EQ(order("o1")->tableId, 1);
    EXPECT_EQ(table(1).currentOrderId, "o1");

    // Asking for the table it already holds must not free it, which taking the new table and then
    // freeing the old one would do.
    apply("order.move_table", "o1", Json{{"table_id", 1}});  // its own table: stays occupied
    EXPECT_EQ(table(1).currentOrderId, "o1");
    EXPECT_EQ(table(1).status, tableStatus::ocupada);

    apply("order.move_table", "o1", Json{{"table_id", 3}});
    EXPECT_EQ(order("o1")->tableId, 3);
    EXPECT_EQ(table(1).status, tableStatus::libre);
    EXPECT_FALSE(table(1).currentOrderId);
    EXPECT_EQ(table(3).currentOrderId, "o1");

    apply("order.move_table", "o1", Json{{"table_id", 77}});  // unknown table
    apply("order.move_table", "o1", Json{{"table_id", nullptr}});
    EXPECT_EQ(order("o1")->tableId, 3);
}

TEST_F(LocalOpApplierTest, AdvanceOnlyMovesSentLinesForwardAndDerivesTheOrder) {
    struct Case {
        const char* name;
        QMap<QString, QString> before;  // line statuses; order "enviado"
        QString orderBefore;
        const char* target;
        QMap<QString, QString> after;
        QString orderAfter;
    };
    const QString P = lineStatus::pendiente, E = lineStatus::enviado, L = lineStatus::listo,
                  D = lineStatus::entregado, A = lineStatus::anulado;
    // A line moves only forward: a late en_preparacion changes neither a listo nor an entregado
    // line. The least advanced sent line decides the order: in the first case a goes from enviado
    // to listo, b stays entregado, and the order becomes listo. Pending and void lines have no
    // say, and a paid order keeps its status while its lines still move.
    const Case cases[] = {
        {"forward only", {{"a", E}, {"b", D}}, orderStatus::enviado, "listo", {{"a", L}, {"b", D}}, orderStatus::listo},
        {"pending stays", {{"a", P}, {"b", E}}, orderStatus::enviado, "listo", {{"a", P}, {"b", L}}, orderStatus::listo},
        {"void target does nothing", {{"a", E}, {"b", E}}, orderStatus::enviado, "anulado", {{"a", E}, {"b", E}}, orderStatus::enviado},
        {"no sent lines keeps the order", {{"a", P}, {"b", A}}, orderStatus::abierto, "listo", {{"a", P}, {"b", A}}, orderStatus::abierto},
        {"paid order keeps its status", {{"a", E}, {"b", E}}, orderStatus::pagado, "entregado", {{"a", D}, {"b", D}}, orderStatus::pagado},
        {"all delivered", {{"a", L}, {"b", E}}, orderStatus::listo, "entregado", {{"a", D}, {"b", D}}, orderStatus::entregado},
        {"a new sent line pulls the order back", {{"a", D}, {"b", E}}, orderStatus::entregado, "entregado", {{"a", D}, {"b", D}}, orderStatus::entregado},
        {"late operation never moves back", {{"a", D}, {"b", L}}, orderStatus::listo, "en_preparacion", {{"a", D}, {"b", L}}, orderStatus::listo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        await(db->deleteWhere(db->orderItems()));
        await(db->deleteWhere(db->orders()));
        // Without a table, no dining table has to be freed between cases.
        apply("order.open", "o1", openPayload(std::nullopt));
        apply("order.add_items", "o1", items({item("a", test::catalogueBurger, 1, 15000), item("b", test::catalogueSoda, 1, 3500)}));
        // The statuses are written directly, since lines added by an operation start out pending
        // and a case may need them further on.
        for (auto it = c.before.begin(); it != c.before.end(); ++it) setLine(it.key(), it.value());
        setOrderStatus(c.orderBefore);
        apply("items.advance", "o1", ids({"a", "b"}, Json{{"status", c.target}, {"at", "2026-03-08T01:30:00Z"}}));
        EXPECT_EQ(lineStatuses(), c.after);
        EXPECT_EQ(order()->status, c.orderAfter);
    }
}

TEST_F(LocalOpApplierTest, VoidTakesOnlySentUninvoicedLinesAndKeepsTheTip) {
    openWithTwoLines();
    await(db->update(db->orders(), db->orders().id.equals("o1"), OrdersCompanion{.tipCents = qint64(500)}));
    // Line b is now sent but already on an invoice, so the invoice alone protects it from being
    // voided.
    setLine("b", lineStatus::enviado, QStringLiteral("inv-1"));
    apply("order.add_items", "o1", items({item("c", test::catalogueSoda, 1, 3500)}));  // pending
    setTotals(1);

    // None of the three ids qualifies, so the marker stays: totals are recalculated only when a
    // line was really voided.
    apply("item.void", "o1", ids({"b", "c", "zz"}, Json{{"reason", "se cayó"}}));  // invoiced, pending, unknown
    EXPECT_EQ(order()->totalCents, 1);

    apply("item.void", "o1", ids({"a"}));
    EXPECT_EQ(lineStatuses()["a"], lineStatus::anulado);
    // Soda x2 (invoiced, still live) + soda x1 + tip.
    EXPECT_EQ(order()->subtotalCents + order()->taxCents, 10500);
    // 10500 for the lines plus the tip of 500; the recalculation adds the tip kept on the order
    // rather than losing it.
    EXPECT_EQ(order()->totalCents, 11000);
    setTotals(1);
    apply("item.void", "o1", ids({"a"}));  // already void
    EXPECT_EQ(order()->totalCents, 1);
}

TEST_F(LocalOpApplierTest, PaymentClosesTheOrderOnlyWhenEveryLiveLineIsInvoiced) {
    openWithTwoLines();
    // Line b is still live and without an invoice, so the order is not closed and keeps its table;
    // this payment only ties line a to its invoice.
    apply("payment.register", "o1", ids({"a"}, Json{{"invoice", Json{{"id", "inv-1"}, {"number", "000-001-01-00000001"}}}}));
    EXPECT_EQ(order()->status, orderStatus::enviado);
    EXPECT_EQ(table(1).currentOrderId, "o1");

    // Line b was never sent, yet its invoice completes the order: what counts is that a live line
    // is invoiced, not how far the kitchen got. The invoice number is left out and is not needed.
    apply("payment.register", "o1", ids({"b"}, Json{{"invoice", Json{{"id", "inv-2"}}}}));
    EXPECT_EQ(order()->status, orderStatus::pagado);
    EXPECT_EQ(order()->closedAt, fixedNow);
    EXPECT_EQ(table(1).status, tableStatus::libre);
    EXPECT_FALSE(table(1).currentOrderId);
}

TEST_F(LocalOpApplierTest, PaymentOfAnOrderWithOnlyVoidLinesSetsTheInvoiceIdsAlone) {
    openWithTwoLines();
    setLine("a", lineStatus::anulado);
    setLine("b", lineStatus::anulado);
    // No live line is left, so the rule that every live line is invoiced would hold for an empty
    // set. The applier does not close the order on that ground: it stores the invoice id and
    // leaves status and table.
    apply("payment.register", "o1", ids({"a", "b"}, Json{{"invoice", Json{{"id", "inv-1"}}}}));
    EXPECT_EQ(lines()[0].invoiceId, "inv-1");
    EXPECT_EQ(order()->status, orderStatus::enviado);
    EXPECT_EQ(table(1).currentOrderId, "o1");
}

TEST_F(LocalOpApplierTest, AMalformedPayloadFailsAsAFormatErrorAndLeavesNothing) {
    apply("order.open", "o1", openPayload());
    struct Case {
        const char* type;
        Json payload;
    };
    // Missing fields, wrong kinds and unreadable times all end in the same exception. Nothing is
    // converted: the text "1" is not accepted as a product id, nor the number 5 as an order
    // number.
    const Case cases[] = {
        {"order.open", Json{{"channel", "mesa"}, {"opened_at", "2026-03-08T01:10:00Z"}}},  // no number
        {"order.open", Json{{"number", "X"}, {"channel", "mesa"}, {"opened_at", "ayer"}}},  // bad time
        {"order.open", Json{{"number", 5}, {"channel", "mesa"}, {"opened_at", "2026-03-08T01:10:00Z"}}},
        {"order.add_items", Json{{"items", Json::array({Json{{"id", "x"}, {"product_id", 1}, {"quantity", 1}}})}}},
        {"order.add_items", Json{{"items", Json::array({Json{{"id", "x"}, {"product_id", "1"}, {"quantity", 1}, {"unit_price_cents", 5}}})}}},
        {"order.add_items", Json{{"items", "a"}}},
        {"order.send", Json{{"item_ids", Json::array({"a"})}}},  // no sent_at
        {"order.remove_items", Json{{"item_ids", Json::array({1})}}},
        {"items.advance", Json{{"item_ids", Json::array({"a"})}, {"status", 3}}},
        {"item.void", Json{{"item_ids", "a"}}},
        {"payment.register", Json{{"item_ids", Json::array({"a"})}, {"invoice", "inv-1"}}},
        {"payment.register", Json{{"item_ids", Json::array({"a"})}, {"invoice", Json{{"id", 1}}}}},
    };
    // The open cases name an order that already exists, and the send case a line that does not, so
    // a payload is judged even when there would be nothing to do.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.payload.dump());
        EXPECT_THROW(apply(c.type, "o1", c.payload), JsonTypeError);
    }
    EXPECT_EQ(await(db->count(db->orders())), 1);
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_EQ(order()->status, orderStatus::abierto);
}

// Another terminal's line whose amounts do not fit a 64-bit count of cents is malformed: no
// terminal could have priced it, and nothing of it is kept.
TEST_F(LocalOpApplierTest, ALineWhoseAmountsDoNotFitIsMalformedAndKeepsNothing) {
    // 2^62 fits, but twice it is 2^63, one more than the largest qint64, so this price overflows
    // by doubling or by adding it to itself.
    constexpr qint64 cents62 = qint64(1) << 62;
    constexpr qint64 top = std::numeric_limits<qint64>::max();
    apply("order.open", "o1", openPayload());
    apply("order.add_items", "o1", items({item("l0", test::catalogueBurger, 1, 15000)}));
    const Order before = *order();
    auto option = [](const char* id, qint64 price) {
        return Json{{"id", id}, {"modifier_id", test::catalogueCheese}, {"price_cents", price}};
    };
    // The cases overflow at different steps. 1e15 x 15000 is 1.5e19, above the top of about
    // 9.22e18, so the line's product fails; two options fail in their own sum; in the last case
    // each line fits alone and only the order's total does not. Where a good line comes first, it
    // must go too, so the operation is kept whole or not at all.
    const struct {
        const char* name;
        Json payload;
    } cases[] = {
        {"1e15 x L 150", items({item("a", test::catalogueBurger, 1e15, 15000)})},
        {"2 x 2^62", items({item("a", test::catalogueBurger, 2, cents62)})},
        {"2^62 x 3 of a product this terminal lacks", items({item("a", 42, 3, cents62)})},
        {"2^62 with a 2^62 option", items({item("a", test::catalogueBurger, 1, cents62, Json::array({option("m1", cents62)}))})},
        {"options past the top", items({item("a", test::catalogueBurger, 1, 100, Json::array({option("m1", top), option("m2", top)}))})},
        {"a fitting line after one that does not", items({item("a", test::catalogueBurger, 1, 100), item("b", test::catalogueBurger, 2, cents62)})},
        {"2^62 twice on one order", items({item("a", 42, 1, cents62), item("b", 42, 1, cents62)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(apply("order.add_items", "o1", c.payload), JsonTypeError);
        // Only l0 is left, and no option rows either, so a line and its options are refused
        // together.
        EXPECT_EQ(lines().size(), 1);
        EXPECT_EQ(await(db->count(db->orderItemModifiers())), 0);
        EXPECT_EQ(order()->totalCents, before.totalCents);
        EXPECT_EQ(order()->subtotalCents, before.subtotalCents);
    }
    // Guards the comparisons above, which would also hold if l0 had never been priced.
    EXPECT_EQ(before.totalCents, 15000);
}

TEST_F(LocalOpApplierTest, OtherTypesDoNothing) {
    apply("order.open", "o1", openPayload());
    apply("order.discount", "o1", Json{{"percent", 10}});
    apply("cash.open", "s1", Json::object());
    EXPECT_EQ(order()->discountCents, 0);
    // An open was applied above and the outbox is still empty: applying another terminal's
    // operation does not queue one here.
    EXPECT_EQ(await(db->count(db->outboxOps())), 0);
}

}  // namespace
}  // namespace qv
