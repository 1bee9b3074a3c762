/*
 * Takes one order through the till on a real database: open a session, order, send to the kitchen,
 * charge part of the bill, void that invoice, charge everything, close the session. The order and
 * cashier repositories share the database and one clock, which the test moves by hand. Later steps
 * depend on earlier ones: the session id goes into each charge and the void, and the final cash
 * count includes the effects of both invoices. At the end the outbox must list the operations in
 * the order they were made.
 */
#include "core/data/repositories/cashier_exception.h"
#include "core/data/repositories/cashier_repository.h"
#include "core/data/repositories/order_repository.h"
#include "core/domain/status_words.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::db;
using qv::test::await;

namespace {

// The fixed ids are what the test uses later: products 10 and 20, payment methods 1 (cash) and 2
// (card), table 5.
void seedCatalogue(AppDatabase& db) {
    // The lambda runs on the spot because the id has to be set after insert() has built the
    // companion. Both products refer to this category as 1.
    await(db.insert(db.categories(), [] {
        auto c = CategoriesCompanion::insert({.name = QString("Platos")});
        c.id = 1;
        return c;
    }()));
    // A dish at 15 % with the tax in its price, a drink at 18 % with the tax added.
    auto dish = ProductsCompanion::insert(
        {.categoryId = 1, .sku = "P-10", .name = "Baleada", .priceCents = 4600, .taxRatePercent = 15.0});
    dish.id = 10;
    await(db.insert(db.products(), dish));
    auto drink = ProductsCompanion::insert(
        {.categoryId = 1, .sku = "P-20", .name = "Cerveza", .priceCents = 5000, .taxRatePercent = 18.0});
    drink.id = 20;
    // The dish leaves this flag at its default, which the invoice figures below show to be tax
    // included.
    drink.priceIncludesTax = false;
    await(db.insert(db.products(), drink));
    for (const auto& [id, name, type, ref] : {std::tuple{1, "Efectivo", "efectivo", false},
                                              std::tuple{2, "Tarjeta", "tarjeta", true}}) {
        auto m = PaymentMethodsCompanion::insert({.name = QString(name), .type = QString(type)});
        m.id = id;
        // True for the card, which is why the card payment below carries "AUT-1" and the cash
        // payment has no reference.
        m.requiresReference = ref;
        await(db.insert(db.paymentMethods(), m));
    }
    auto table = DiningTablesCompanion::insert({.area = QString("Salón"), .name = QString("Mesa 5")});
    table.id = 5;
    await(db.insert(db.diningTables(), table));
}

}  // namespace

TEST(TillEndToEnd, AnOrderFromOpeningToTheCashClose) {
    test::TestDatabase db;
    seedCatalogue(*db);
    // Numbering continues at 41, within 1 to 100, and the deadline lies after the clock's date in
    // June 2025.
    await(db.settings().write("invoice_range", R"({"id":3,"cai":"CAI-1","prefix":"000-001-01-","range_start":1,)"
                                               R"("range_end":100,"next_number":41,"deadline":"2025-12-31"})"));
    QDateTime now(QDate(2025, 6, 15), QTime(12, 0));
    // Captured by reference, so each change of now reaches both repositories at once.
    auto clock = [&now] { return now; };
    OrderRepository orders(*db, orderCalculator, clock);
    CashierRepository till(*db, db.settings(), clock);

    const QString session = await(till.openSession(50000));
    const QString orderId = await(orders.open(OpenOrderRequest{.channel = "mesa", .tableId = 5, .terminalCode = "C1"}));
    const QString dish1 = await(orders.addItem(orderId, AddItemRequest{.productId = 10}));
    // Two drinks cost 2 x 5000 plus 18 % tax, 11800 in all. With two dishes at 4600 the whole bill
    // is 21000.
    const QString drinks = await(orders.addItem(orderId, AddItemRequest{.productId = 20, .quantity = 2.0}));
    const QString dish2 = await(orders.addItem(orderId, AddItemRequest{.productId = 10}));
    now = now.addSecs(300);
    ASSERT_EQ(await(orders.sendToKitchen(orderId)).size(), 3);

    // The first diner pays their dish and the drinks: cash and card, with a tip.
    now = now.addSecs(3600);
    // A payment lists method, amount, cash handed over and reference. The amounts 10000 + 6400
    // cover the dish and drinks, 4600 + 11800 = 16400; the tip of 1000 comes on top of them.
    const auto first = await(till.charge(orderId, {dish1, drinks},
                                         {{1, 10000, 20000}, {2, 6400, std::nullopt, "AUT-1"}}, session, 1000,
                                         QString(), QString()));
    EXPECT_FALSE(first.fullyPaid);
    EXPECT_EQ(first.invoice.number, QString("000-001-01-00000041"));
    // The dish price holds its tax: 4600 / 1.15 = 4000, leaving 600. The drinks add theirs: 18 %
    // of 10000 is 1800.
    EXPECT_EQ(first.invoice.taxable15Cents, 4000);
    EXPECT_EQ(first.invoice.tax15Cents, 600);
    EXPECT_EQ(first.invoice.taxable18Cents, 10000);
    EXPECT_EQ(first.invoice.tax18Cents, 1800);
    EXPECT_EQ(first.invoice.totalCents, 16400);
    EXPECT_EQ(first.changeCents, 9000);  // 20000 handed over, 10000 paid, 1000 tip kept
    const auto& t = db->diningTables();
    // The second dish is still unpaid, so the table must stay occupied.
    EXPECT_EQ(await(db->getSingle(select(t).where(t.id.equals(5)))).status, "ocupada");

    // That invoice is voided; then the whole bill goes on one invoice.
    now = now.addSecs(120);
    // Voiding frees the dish and drinks to be charged again and takes the tip off the order. The
    // number 41 stays used, so the next invoice gets 42.
    await(till.voidInvoice(first.invoice.id, "el cliente pidió factura con RTN", session));
    const auto& o = db->orders();
    EXPECT_EQ(await(db->getSingle(select(o).where(o.id.equals(orderId)))).tipCents, 0);

    now = now.addSecs(60);
    // Cash of 25000 less 21000 for the bill and 500 for the tip leaves 3500 in change. The spaces
    // around the customer name must be trimmed.
    const auto second = await(till.charge(orderId, {dish1, drinks, dish2}, {{1, 21000, 25000}}, session, 500,
                                          " Comidas S.A. ", "08011990123456"));
    EXPECT_TRUE(second.fullyPaid);
    EXPECT_EQ(second.invoice.number, QString("000-001-01-00000042"));
    EXPECT_EQ(second.invoice.customerName, "Comidas S.A.");
    // Both dishes now: 9200 / 1.15 = 8000, with 1200 tax.
    EXPECT_EQ(second.invoice.taxable15Cents, 8000);
    EXPECT_EQ(second.invoice.tax15Cents, 1200);
    EXPECT_EQ(second.invoice.totalCents, 21000);
    EXPECT_EQ(second.changeCents, 3500);

    const auto& inv = db->invoices();
    // The numbers are zero-filled to one length, so sorting them as text puts 41 before 42.
    const auto invoices = await(db->get(select(inv).orderBy({inv.number.asc()})));
    ASSERT_EQ(invoices.size(), 2);
    EXPECT_EQ(invoices[0].status, "anulada");
    EXPECT_EQ(invoices[1].status, "emitida");

    const Order finalOrder = await(db->getSingle(select(o).where(o.id.equals(orderId))));
    EXPECT_EQ(finalOrder.status, "pagado");
    EXPECT_EQ(finalOrder.tipCents, 500);
    // The order total includes the tip, 21000 + 500, while the invoice total does not.
    EXPECT_EQ(finalOrder.totalCents, 21500);
    EXPECT_EQ(finalOrder.closedAt, now);
    const DiningTable freed = await(db->getSingle(select(t).where(t.id.equals(5))));
    EXPECT_EQ(freed.status, "libre");
    EXPECT_EQ(freed.currentOrderId, std::nullopt);
    // No order line may be left without an invoice once the bill is paid.
    EXPECT_TRUE(await(db->get(select(db->orderItems()).where(db->orderItems().invoiceId.isNull()))).isEmpty());

    // The voided cash and its tip are out of the drawer; the final cash sale and its tip are in.
    now = now.addSecs(7200);
    // Each pair is a denomination and how many were counted: 50000 + 20000 + 1000 = 71000. Against
    // the expected 71500 the drawer is 500 short, hence the negative difference.
    const CloseResult close = await(till.closeSession(session, {{50000, 1}, {20000, 1}, {1000, 1}}));
    EXPECT_EQ(close.summary.expectedCashCents(), 50000 + 21000 + 500);
    EXPECT_EQ(close.summary.issuedCount, 1);
    EXPECT_EQ(close.summary.voidedCount, 1);
    EXPECT_EQ(close.countedCents, 71000);
    EXPECT_EQ(close.differenceCents(), -500);

    QStringList ops;
    // Row order is the order of queuing. Ids are replaced by words so the list can be compared as
    // fixed text.
    for (const auto& r : await(db->customSelect("SELECT type, aggregate_id FROM outbox_ops ORDER BY _rowid_")))
        ops << *r.readText("type") + "@" + (*r.readText("aggregate_id") == session ? "session" : "order");
    EXPECT_EQ(ops, (QStringList{"cash.open@session", "order.open@order", "order.add_items@order",
                                "order.add_items@order", "order.add_items@order", "order.send@order",
                                "payment.register@order", "invoice.void@order", "payment.register@order",
                                "cash.close@session"}));
}
