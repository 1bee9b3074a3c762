/*
 * Checks the whole life of an order in the local database: numbering, opening, adding and removing
 * lines, sending to the kitchen, voiding, cancelling, moving between tables and watching for
 * changes. A successful change is expected to update the rows and add one operation to the outbox,
 * while a refused one must leave both as they were, so many tests count operations before and
 * after. Lines and modifiers drive the order's totals, which are recalculated when lines come or
 * go. A controllable clock and sequential ids make the recorded JSON payloads predictable enough
 * to compare as exact text.
 */
#include "core/data/repositories/order_repository.h"
#include "core/domain/checked_cents.h"
#include "core/domain/status_words.h"
#include "repo_fixture.h"
#include "support/wait.h"

#include <cmath>
#include <limits>

using namespace qv;
using namespace qv::db;
using qv::test::await;
using qv::test::RepoFixture;

namespace {

// The fixture clock's starting time as payloads write it: UTC with milliseconds. Tests that move
// the clock first spell out their own time.
const QString at = QStringLiteral("2024-05-01T18:00:00.250Z");

class OrderRepositoryTest : public RepoFixture {
protected:
    void SetUp() override { seedCatalog(); }
    // The repository gets its own id sequence, which restarts with each test because the fixture
    // is rebuilt. That is what lets a test name ids such as "id0003" literally.
    OrderRepository repo{*db, orderCalculator, clock(), qv::test::sequentialIds()};

    QString openAtTable(qint64 table = 1) {
        return await(repo.open({.channel = "mesa", .tableId = table, .waiterId = 7, .terminalCode = "C1"}));
    }
    QString add(const QString& orderId, qint64 product, double qty = 1.0, QList<qint64> mods = {}) {
        return await(repo.addItem(orderId, {.productId = product, .quantity = qty, .modifierIds = mods}));
    }
    void setLineStatus(const QString& lineId, const QString& status) {
        const auto& i = db->orderItems();
        // A direct row update: it records no operation and does not recalculate the order, so
        // counts and totals taken afterwards still reflect the repository calls alone.
        await(db->update(i, i.id.equals(lineId), OrderItemsCompanion{.status = status}));
    }
    void setOrderStatus(const QString& orderId, const QString& status) {
        const auto& o = db->orders();
        // Sets the status without the checks or side effects of a repository call. Lines must be
        // added before an order is closed this way, since addItem refuses closed orders.
        await(db->update(o, o.id.equals(orderId), OrdersCompanion{.status = status}));
    }
};

// ---- numbering ----

struct NumberCase {
    // nullopt means the setting is not written at all, which is a different case from an empty
    // text.
    std::optional<QString> stored;
    QString number;
    // The counter as stored after the open: the number that the following order will get.
    QString next;
};

class OrderNumberTest : public OrderRepositoryTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(OrderNumberTest, NumbersFromTheTerminalCounter) {
    const auto& c = GetParam();
    if (c.stored) await(db.settings().write("next_order_number", *c.stored));
    const QString id = await(repo.open({.channel = "llevar", .terminalCode = "C1"}));
    EXPECT_EQ(order(id).number, c.number);
    EXPECT_EQ(setting("next_order_number"), c.next);
}

// A counter that is absent, empty or not a number starts at 1. Six digits is a minimum width and
// not a limit: after 999999 the counter goes on to 1000000, and 1234567 is printed in full.
INSTANTIATE_TEST_SUITE_P(Cases, OrderNumberTest,
                         ::testing::Values(NumberCase{std::nullopt, "C1-000001", "2"},
                                           NumberCase{QString("abc"), "C1-000001", "2"},
                                           NumberCase{QString(""), "C1-000001", "2"},
                                           NumberCase{QString("41"), "C1-000041", "42"},
                                           NumberCase{QString("999999"), "C1-999999", "1000000"},
                                           NumberCase{QString("1234567"), "C1-1234567", "1234568"}));

// The terminal code is just a prefix. The second order continues at 2 although no order with the
// code "DEMO" existed before.
TEST_F(OrderRepositoryTest, CounterIsOnePerDatabaseWhateverTheCode) {
    const QString a = await(repo.open({.channel = "llevar", .terminalCode = "C1"}));
    const QString b = await(repo.open({.channel = "llevar", .terminalCode = "DEMO"}));
    EXPECT_EQ(order(a).number, "C1-000001");
    EXPECT_EQ(order(b).number, "DEMO-000002");
}

TEST_F(OrderRepositoryTest, RolledBackOpenLeavesCounterAndOutbox) {
    // The same id twice makes the second order insert fail after the counter was advanced.
    OrderRepository sameIds{*db, orderCalculator, clock(), [] { return QStringLiteral("01same"); }};
    await(sameIds.open({.channel = "llevar", .terminalCode = "C1"}));
    // The order is placed on table 2 so that the table can be checked as well: counter, order,
    // table and operation must be undone together.
    EXPECT_ANY_THROW(await(sameIds.open({.channel = "mesa", .tableId = 2, .terminalCode = "C1"})));
    // "2" and the single operation both come from the first open, which succeeded. Had the failed
    // one kept its counter step, this would read "3" and a number would be lost.
    EXPECT_EQ(setting("next_order_number"), "2");
    EXPECT_EQ(opCount(), 1);
    EXPECT_EQ(table(2).status, "libre");
}

// ---- open ----

TEST_F(OrderRepositoryTest, OpenAtTableOccupiesItAndRecordsPayload) {
    const QString id = openAtTable(1);
    const Order o = order(id);
    EXPECT_EQ(o.status, "abierto");
    EXPECT_EQ(o.channel, "mesa");
    EXPECT_EQ(o.tableId, 1);
    EXPECT_EQ(o.waiterId, 7);
    EXPECT_EQ(o.guests, 1);
    // The row keeps whole seconds, so the 250 ms of the test clock are dropped here, while the
    // payload checked below still has them.
    EXPECT_EQ(o.openedAt, QDateTime::fromSecsSinceEpoch(now->toSecsSinceEpoch()));
    EXPECT_EQ(table(1).status, "ocupada");
    EXPECT_EQ(table(1).currentOrderId, id);
    // The waiter and table go out in the payload, but the change to the table row gets no
    // operation of its own: opening records exactly one.
    const auto recorded = ops();
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded[0].type, "order.open");
    EXPECT_EQ(recorded[0].aggregateId, id);
    EXPECT_EQ(recorded[0].status, "pendiente");
    EXPECT_EQ(recorded[0].payload,
              R"({"number":"C1-000001","channel":"mesa","table_id":1,"waiter_id":7,"guests":1,"opened_at":")" + at + R"("})");
}

TEST_F(OrderRepositoryTest, OpenWithPartnerSendsPartnerIdAndReferenceButNotName) {
    const QString id = await(repo.open({.channel = "domicilio",
                                        .partnerId = 3,
                                        .partnerName = QString("Uber"),
                                        .externalReference = QString("UE-55"),
                                        .terminalCode = "C1"}));
    EXPECT_EQ(order(id).partnerName, "Uber");
    // The partner keys appear when the order has a partner and are left out otherwise, as the
    // table order's payload shows. table_id and waiter_id are written as null instead of being
    // left out.
    EXPECT_EQ(ops().last().payload,
              R"({"number":"C1-000001","channel":"domicilio","table_id":null,"waiter_id":null,"partner_id":3,)"
              R"("external_reference":"UE-55","guests":1,"opened_at":")" + at + R"("})");
    for (qint64 t : {1, 2}) EXPECT_EQ(table(t).status, "libre");
}

TEST_F(OrderRepositoryTest, OpenOnTableOfAnotherOrderRepointsIt) {
    openAtTable(1);
    // Opening on an occupied table is not refused. The table simply points to the newer order from
    // then on.
    const QString second = openAtTable(1);
    EXPECT_EQ(table(1).currentOrderId, second);
}

// ---- addItem ----

TEST_F(OrderRepositoryTest, AddItemPricesLineStoresModifiersAndRecordsPayload) {
    const QString orderId = openAtTable();
    *now = now->addSecs(60);
    // The modifier list is deliberately untidy: 10 is given twice, 99 yields no row and the order
    // is not the catalogue's. Three modifiers must remain, sorted as the catalogue sorts them.
    const QString lineId = await(repo.addItem(
        orderId, {.productId = 1, .quantity = 2.0, .modifierIds = {20, 10, 11, 10, 99}, .notes = QString("sin sal")}));
    EXPECT_EQ(lineId, "id0003");  // id0001 order, id0002 its operation

    const auto l = line(lineId);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->status, "pendiente");
    EXPECT_EQ(l->productName, "Pupusa");
    EXPECT_EQ(l->kitchenStationId, 1);
    // Chile 0 + Queso 500 + 1000 for modifier 20. This sum is for one unit, and the unit price
    // below does not include it.
    EXPECT_EQ(l->modifiersCents, 1500);
    EXPECT_EQ(l->unitPriceCents, 12345);
    // (12345 + 1500) x 2 = 27690 with tax inside: 27690 x 15 / 115 = 3611.7 -> 3612.
    EXPECT_EQ(l->totalCents, 27690);
    EXPECT_EQ(l->taxCents, 3612);
    EXPECT_EQ(l->notes, "sin sal");

    const auto& m = db->orderItemModifiers();
    const auto mods = await(db->get(select(m).where(m.orderItemId.equals(lineId))));
    ASSERT_EQ(mods.size(), 3);
    // group 1 by sort order (Chile 1, Queso 2), then group 2.
    EXPECT_EQ(mods[0].modifierId, 11);
    EXPECT_EQ(mods[1].modifierId, 10);
    EXPECT_EQ(mods[2].modifierId, 20);
    EXPECT_EQ(mods[1].name, "Queso");
    EXPECT_EQ(mods[1].priceCents, 500);

    const Order o = order(orderId);
    EXPECT_EQ(o.totalCents, 27690);
    EXPECT_EQ(o.taxCents, 3612);
    // The product's price includes tax, so the subtotal is what remains of the total: 27690 - 3612
    // = 24078.
    EXPECT_EQ(o.subtotalCents, 27690 - 3612);

    EXPECT_EQ(ops().last().type, "order.add_items");
    EXPECT_EQ(ops().last().aggregateId, orderId);
    // Prices are sent per unit and per modifier, without line totals. The quantity is written as a
    // real number, 2.0, even when it is whole, and the modifiers follow the order in which they
    // were stored.
    EXPECT_EQ(ops().last().payload,
              R"({"items":[{"id":"id0003","product_id":1,"quantity":2.0,"unit_price_cents":12345,"seat":null,)"
              R"("notes":"sin sal","modifiers":[{"id":"id0004","modifier_id":11,"price_cents":0},)"
              R"({"id":"id0005","modifier_id":10,"price_cents":500},{"id":"id0006","modifier_id":20,"price_cents":1000}]}]})");
}

TEST_F(OrderRepositoryTest, AddItemWithoutModifiersAndHalfQuantity) {
    const QString orderId = openAtTable();
    const QString lineId = add(orderId, 1, 0.5);
    EXPECT_EQ(line(lineId)->totalCents, 6173);  // 6172.5 rounds up
    EXPECT_EQ(line(lineId)->modifiersCents, 0);
    // Absent notes and seat are written as null, and a line without modifiers sends an empty array
    // instead of dropping the key.
    EXPECT_EQ(ops().last().payload,
              R"({"items":[{"id":")" + lineId +
                  R"(","product_id":1,"quantity":0.5,"unit_price_cents":12345,"seat":null,"notes":null,"modifiers":[]}]})");
}

TEST_F(OrderRepositoryTest, OrderTotalsSumLinesAndKeepTip) {
    const QString orderId = openAtTable();
    const auto& o = db->orders();
    // The tip is stored before any line exists, so both recalculations that follow have to carry
    // it over.
    await(db->update(o, o.id.equals(orderId), OrdersCompanion{.tipCents = qint64(1000)}));
    add(orderId, 1);  // 12345 incl: tax 1610, base 10735
    add(orderId, 2);  // 11500 + 1725 added
    const Order after = order(orderId);
    EXPECT_EQ(after.subtotalCents, 10735 + 11500);
    EXPECT_EQ(after.taxCents, 1610 + 1725);
    // The total is subtotal plus tax plus tip: 22235 + 3335 + 1000 = 26570. The tip enters neither
    // the subtotal nor the tax.
    EXPECT_EQ(after.totalCents, 12345 + 13225 + 1000);
    EXPECT_EQ(after.tipCents, 1000);
}

struct RefusedAdd {
    const char* name;
    qint64 product;
    double quantity;
    const char* orderStatus;  // nullptr: the order does not exist
};

class AddItemRefusedTest : public OrderRepositoryTest, public ::testing::WithParamInterface<RefusedAdd> {};

TEST_P(AddItemRefusedTest, WritesNothing) {
    const auto& c = GetParam();
    QString orderId = "missing";
    if (c.orderStatus) {
        orderId = openAtTable();
        // One accepted line of 5000 gives the order a total that would visibly change if the
        // refused line were counted.
        add(orderId, 3);
        setOrderStatus(orderId, c.orderStatus);
    }
    const qint64 opsBefore = opCount();
    const qint64 linesBefore = await(db->count(db->orderItems()));
    const qint64 modsBefore = await(db->count(db->orderItemModifiers()));
    // A modifier is requested as well, so that a modifier row left behind by a half-finished add
    // would show up in the counts.
    EXPECT_ANY_THROW(await(repo.addItem(orderId, {.productId = c.product, .quantity = c.quantity, .modifierIds = {10}})))
        << c.name;
    EXPECT_EQ(opCount(), opsBefore);
    EXPECT_EQ(await(db->count(db->orderItems())), linesBefore);
    EXPECT_EQ(await(db->count(db->orderItemModifiers())), modsBefore);
    if (c.orderStatus) EXPECT_EQ(order(orderId).totalCents, 5000);
}

// A quantity has to be finite and above zero. NaN needs its own case because every ordered
// comparison with it is false, so a plain test for "zero or less" would let it through.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddItemRefusedTest,
    ::testing::Values(RefusedAdd{"unknown product", 999, 1.0, "abierto"},
                      RefusedAdd{"unknown order", 1, 1.0, nullptr},
                      RefusedAdd{"zero quantity", 1, 0.0, "abierto"},
                      RefusedAdd{"negative quantity", 1, -1.0, "abierto"},
                      RefusedAdd{"not a number", 1, std::nan(""), "abierto"},
                      RefusedAdd{"infinite", 1, std::numeric_limits<double>::infinity(), "abierto"},
                      RefusedAdd{"paid order", 1, 1.0, "pagado"},
                      RefusedAdd{"cancelled order", 1, 1.0, "anulado"}),
    [](const auto& info) { return qv::test::testName(info.param.name); });

// A catalogue price comes from the server unchecked: a line or order whose amounts do not fit a
// 64-bit count of cents is refused with the till's sentence, and nothing of it is kept.
TEST_F(OrderRepositoryTest, AmountsThatDoNotFitAreRefusedAndKeepNothing) {
    // A signed 64-bit integer ends at 2^63 - 1, so one amount of 2^62 fits and twice that is one
    // cent too many.
    static constexpr qint64 cents62 = qint64(1) << 62;
    await(db->transaction([](Tx& tx) {
        const auto& d = tx.db();
        auto product = [&](qint64 id, qint64 price, double rate, bool included) {
            tx.insert(d.products(), ProductsCompanion{.id = id,
                                                      .categoryId = qint64(1),
                                                      .sku = QString("BIG%1").arg(id),
                                                      .name = QString("Caro %1").arg(id),
                                                      .priceCents = price,
                                                      .taxRatePercent = rate,
                                                      .priceIncludesTax = included});
        };
        product(90, cents62, 0, true);
        // 1.5 x 2^62 is about 6.9e18 and still fits with 15 percent on top, about 7.96e18. It goes
        // over the limit of about 9.22e18 once it is doubled or gets the 2^62 option.
        product(91, cents62 + cents62 / 2, 15, false);
        // 8e18 fits by itself. 18 percent of tax brings it to 9.44e18, so here the tax step is
        // what overflows.
        product(92, 8'000'000'000'000'000'000, 18, false);
        tx.insert(d.modifiers(), ModifiersCompanion{.id = qint64(30), .groupId = qint64(1), .name = QString("Oro"),
                                                    .priceCents = cents62, .sortOrder = qint64(9)});
    }));
    const QString orderId = openAtTable();
    add(orderId, 3);  // 5000
    add(orderId, 90);  // fits alone: 2^62
    // The cases reach the limit at different steps: quantity, options, added tax and the order's
    // sum. In the last one the line itself fits and only adding it to the order's 2^62 + 5000 goes
    // over.
    const struct {
        const char* name;
        qint64 product;
        double quantity;
        QList<qint64> modifiers;
    } cases[] = {
        {"2^62 x 2", 90, 2, {}},
        {"2^62 x 3", 90, 3, {}},
        {"1.5 x 2^62 x 2", 91, 2, {}},
        {"1.5 x 2^62 with a 2^62 option", 91, 1, {30}},
        {"18 percent on top of 8e18", 92, 1, {}},
        {"2^62 more on an order holding 2^62", 90, 1, {}},
    };
    const Order before = order(orderId);
    const qint64 opsBefore = opCount();
    const qint64 linesBefore = await(db->count(db->orderItems()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Caught by hand instead of with EXPECT_THROW because the message is checked too. An
        // exception of another type is not caught here and fails the test.
        try {
            await(repo.addItem(orderId, {.productId = c.product, .quantity = c.quantity, .modifierIds = c.modifiers}));
            ADD_FAILURE() << "the line was kept";
        } catch (const CentsTooLarge& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), "Los montos son demasiado grandes para sumarlos; revisa las cifras.");
        }
        EXPECT_EQ(opCount(), opsBefore);
        EXPECT_EQ(await(db->count(db->orderItems())), linesBefore);
        // The lines already on the order have no modifiers, so a single row here would be left
        // over from the case that asks for option 30.
        EXPECT_EQ(await(db->count(db->orderItemModifiers())), 0);
        EXPECT_EQ(order(orderId).totalCents, before.totalCents);
    }
    EXPECT_EQ(before.totalCents, cents62 + 5000);
}

TEST_F(OrderRepositoryTest, AddingToSentOrderStartsPending) {
    const QString orderId = openAtTable();
    add(orderId, 1);
    await(repo.sendToKitchen(orderId));
    // A new line waits for the next send on its own, while the order keeps the status it reached
    // with the first one.
    const QString later = add(orderId, 2);
    EXPECT_EQ(line(later)->status, "pendiente");
    EXPECT_EQ(order(orderId).status, "enviado");
}

// ---- send ----

TEST_F(OrderRepositoryTest, SendMovesPendingLinesAndRecordsThem) {
    const QString orderId = openAtTable();
    const QString a = add(orderId, 1);
    *now = now->addSecs(1);
    // Rows keep whole seconds, so the clock moves a full second between the two lines. That gives
    // them distinct creation times and makes the expected order a, b meaningful.
    const QString b = add(orderId, 2);
    *now = now->addSecs(60);
    const auto sent = await(repo.sendToKitchen(orderId));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].id, a);
    EXPECT_EQ(sent[1].id, b);
    for (const auto& l : sent) {
        EXPECT_EQ(l.status, "enviado");
        EXPECT_EQ(l.sentAt, QDateTime::fromSecsSinceEpoch(now->toSecsSinceEpoch()));
    }
    EXPECT_EQ(order(orderId).status, "enviado");
    EXPECT_EQ(ops().last().type, "order.send");
    // The clock has moved 1 + 60 seconds since the start, hence 18:01:01.250Z. The payload lists
    // the ids in the same order as the returned lines.
    EXPECT_EQ(ops().last().payload,
              R"({"item_ids":[")" + a + R"(",")" + b + R"("],"sent_at":"2024-05-01T18:01:01.250Z"})");

    const qint64 before = opCount();
    // Nothing is pending any more, so a repeated send returns an empty list and records no
    // operation. Sending twice by mistake does no harm to the outbox.
    EXPECT_TRUE(await(repo.sendToKitchen(orderId)).isEmpty());
    EXPECT_EQ(opCount(), before);
}

// Sending raises an open order to "enviado" but does not pull a later status back. The pending
// line is still sent, as the returned size of 1 shows.
TEST_F(OrderRepositoryTest, SendKeepsLaterOrderStatus) {
    for (const char* status : {"listo", "entregado"}) {
        const QString orderId = openAtTable();
        add(orderId, 1);
        setOrderStatus(orderId, status);
        EXPECT_EQ(await(repo.sendToKitchen(orderId)).size(), 1);
        EXPECT_EQ(order(orderId).status, status);
    }
}

// ---- remove ----

TEST_F(OrderRepositoryTest, RemoveOnlyPendingLines) {
    const QString orderId = openAtTable();
    const QString sent = add(orderId, 2);
    await(repo.sendToKitchen(orderId));
    // Modifiers are chosen so that the test can check that their rows go away with the line.
    const QString pending = add(orderId, 1, 1.0, {10, 20});
    const qint64 before = opCount();

    // A line already sent and an id that does not exist are refused alike: the result is false, no
    // exception is thrown and nothing is recorded.
    EXPECT_FALSE(await(repo.removeItem(sent)));
    EXPECT_FALSE(await(repo.removeItem("missing")));
    EXPECT_EQ(opCount(), before);

    EXPECT_TRUE(await(repo.removeItem(pending)));
    EXPECT_FALSE(line(pending));
    EXPECT_EQ(await(db->count(db->orderItemModifiers())), 0);
    // The remaining line is the sent one: 11500 plus 1725 of tax. The removed line's price and
    // modifiers are out of the order's total.
    EXPECT_EQ(order(orderId).totalCents, 13225);
    EXPECT_EQ(ops().last().type, "order.remove_items");
    EXPECT_EQ(ops().last().aggregateId, orderId);
    EXPECT_EQ(ops().last().payload, R"({"item_ids":[")" + pending + R"("]})");
}

// ---- void ----

struct VoidCase {
    const char* name;
    QStringList lines;  // statuses of the order's lines; "charged" = sent and invoiced
    QList<int> chosen;  // indexes into lines; -1 = an id not in the order
    bool force;
    QString reason;
    // The text shown to the user when the request is refused. nullopt means it was accepted.
    std::optional<QString> message;
    // Kept apart from message because voiding lines that are already void is accepted and yet
    // records nothing.
    bool records;
};

// Shared by the two cases in which a request without force meets a line the kitchen has started or
// finished.
const QString preparing = QStringLiteral("Ya se está preparando: pídele a la caja o al encargado que lo anule.");

class VoidItemsTest : public OrderRepositoryTest, public ::testing::WithParamInterface<VoidCase> {};

// The message returned depends on which rule is checked first, so several cases break more than
// one rule at once. Setup writes the line statuses directly, without going through the kitchen.
TEST_P(VoidItemsTest, RulesInOrder) {
    const auto& c = GetParam();
    const QString orderId = openAtTable();
    QStringList ids;
    for (const QString& s : c.lines) {
        const QString id = add(orderId, 3);
        if (s == "charged") {
            setLineStatus(id, "enviado");
            const auto& i = db->orderItems();
            // "charged" is not a status word. It stands for a line in "enviado" that also carries
            // an invoice id, which is what marks it as paid for.
            await(db->update(i, i.id.equals(id), OrderItemsCompanion{.invoiceId = std::optional<QString>("inv1")}));
        } else {
            setLineStatus(id, s);
        }
        ids << id;
    }
    QStringList chosen;
    for (int k : c.chosen) chosen << (k < 0 ? QStringLiteral("elsewhere") : ids[k]);
    const qint64 before = opCount();
    EXPECT_EQ(await(repo.voidItems(orderId, chosen, {.force = c.force, .reason = c.reason})), c.message) << c.name;
    EXPECT_EQ(opCount(), before + (c.records ? 1 : 0)) << c.name;
    // A refusal covers the whole request: when one chosen line breaks a rule, the other chosen
    // lines keep their status too.
    if (!c.records) {
        for (int k = 0; k < ids.size(); ++k)
            EXPECT_EQ(line(ids[k])->status, c.lines[k] == "charged" ? "enviado" : c.lines[k]) << c.name;
    }
}

// The reason comes first and is measured after trimming: " ab  " counts as two characters and is
// refused, "abc" passes. Then come lines not found, charged lines, pending lines, and last the
// kitchen's progress, the one rule that force lifts. In "charged before pending" the pending line
// stands first and still the charged message wins, so the rules are checked across the whole
// selection and not line by line. A void line among the chosen ones does not block the rest.
INSTANTIATE_TEST_SUITE_P(
    Cases, VoidItemsTest,
    ::testing::Values(
        VoidCase{"short reason before anything is read", {}, {-1}, true, " ab  ",
                 QString("Escribe el motivo de la anulación."), false},
        VoidCase{"no line found", {"enviado"}, {-1}, true, "error", QString("Ese renglón ya no está en el pedido."),
                 false},
        VoidCase{"charged before pending", {"pendiente", "charged"}, {0, 1}, true, "error",
                 QString("Ya se cobró: para quitarlo se anula la factura en la caja."), false},
        VoidCase{"pending line", {"pendiente", "enviado"}, {0, 1}, true, "error",
                 QString("Todavía no se envía a cocina: ese se quita, no se anula."), false},
        VoidCase{"all already void", {"anulado", "anulado"}, {0, 1}, false, "error", std::nullopt, false},
        VoidCase{"waiter on preparing line", {"enviado", "en_preparacion"}, {0, 1}, false, "error", preparing, false},
        VoidCase{"waiter on ready line", {"listo"}, {0}, false, "error", preparing, false},
        VoidCase{"cashier forces preparing line", {"en_preparacion"}, {0}, true, "error", std::nullopt, true},
        VoidCase{"waiter on sent line", {"enviado", "anulado"}, {0, 1}, false, "abc", std::nullopt, true}),
    [](const auto& info) { return qv::test::testName(info.param.name); });

TEST_F(OrderRepositoryTest, VoidRecalculatesAndRecordsTrimmedReason) {
    const QString orderId = openAtTable();
    const QString keep = add(orderId, 2);
    const QString gone = add(orderId, 1);
    await(repo.sendToKitchen(orderId));
    // An unknown id next to a valid one is ignored; "no line found" is reported when none of the
    // ids match. The payload below therefore lists one id, and the reason without its outer
    // spaces.
    EXPECT_EQ(await(repo.voidItems(orderId, {gone, keep + "x"}, {.force = false, .reason = "  se cayó  "})), std::nullopt);
    EXPECT_EQ(line(gone)->status, "anulado");
    EXPECT_EQ(line(keep)->status, "enviado");
    EXPECT_EQ(order(orderId).totalCents, 13225);
    EXPECT_EQ(ops().last().type, "item.void");
    EXPECT_EQ(ops().last().payload, R"({"item_ids":[")" + gone + R"("],"reason":"se cayó","at":")" + at + R"("})");
}

TEST_F(OrderRepositoryTest, VoidNeverTouchesAnotherOrdersLine) {
    const QString mine = openAtTable(1);
    add(mine, 1);
    const QString other = openAtTable(2);
    const QString theirs = add(other, 2);
    await(repo.sendToKitchen(mine));
    await(repo.sendToKitchen(other));
    const qint64 before = opCount();
    // The line exists and could be voided through its own order. Force is on, so the refusal can
    // come only from the lookup being limited to the given order.
    EXPECT_EQ(await(repo.voidItems(mine, {theirs}, {.force = true, .reason = "error"})),
              QString("Ese renglón ya no está en el pedido."));
    EXPECT_EQ(line(theirs)->status, "enviado");
    EXPECT_EQ(order(other).totalCents, 13225);
    EXPECT_EQ(opCount(), before);
}

// ---- cancel ----

TEST_F(OrderRepositoryTest, CancelRefusedOnceSomethingWasSent) {
    const QString orderId = openAtTable();
    add(orderId, 1);
    await(repo.sendToKitchen(orderId));
    // A second line that is still pending: one sent line is enough to refuse, and the pending one
    // must not be deleted on the way.
    add(orderId, 2);
    const qint64 before = opCount();
    EXPECT_FALSE(await(repo.cancel(orderId)));
    // An unknown order gives the same false as a refused one, not an exception.
    EXPECT_FALSE(await(repo.cancel("missing")));
    EXPECT_EQ(opCount(), before);
    EXPECT_EQ(order(orderId).status, "enviado");
}

TEST_F(OrderRepositoryTest, CancelDeletesPendingKeepsVoidAndTipFreesEveryTable) {
    const QString orderId = openAtTable(1);
    const auto& t = db->diningTables();
    // Table 2 is made to point to the order although the order itself names table 1. Both must end
    // up free, so tables have to be found by the order they point to and not by the order's own
    // table.
    await(db->update(t, t.id.equals(2),
                     DiningTablesCompanion{.status = QString("ocupada"), .currentOrderId = std::optional<QString>(orderId)}));
    const auto& o = db->orders();
    await(db->update(o, o.id.equals(orderId), OrdersCompanion{.tipCents = qint64(500)}));
    const QString voided = add(orderId, 2);
    // A void line does not block the cancellation, unlike a sent one. It stays in the database as
    // a trace, while the pending line is deleted.
    setLineStatus(voided, "anulado");
    const QString pending = add(orderId, 1, 1.0, {10});

    *now = now->addSecs(300);
    EXPECT_TRUE(await(repo.cancel(orderId)));
    EXPECT_FALSE(line(pending));
    EXPECT_TRUE(line(voided));
    EXPECT_EQ(await(db->count(db->orderItemModifiers())), 0);
    const Order after = order(orderId);
    EXPECT_EQ(after.status, "anulado");
    // The total drops to 0 although the tip of 500 is kept. Cancelling clears the amounts and does
    // not add the tip back in, as adding a line does.
    EXPECT_EQ(after.subtotalCents + after.discountCents + after.taxCents + after.totalCents, 0);
    EXPECT_EQ(after.tipCents, 500);
    EXPECT_EQ(after.closedAt, QDateTime::fromSecsSinceEpoch(now->toSecsSinceEpoch()));
    for (qint64 id : {1, 2}) {
        EXPECT_EQ(table(id).status, "libre");
        EXPECT_EQ(table(id).currentOrderId, std::nullopt);
    }
    EXPECT_EQ(ops().last().type, "order.cancel");
    EXPECT_EQ(ops().last().payload, R"({"at":"2024-05-01T18:05:00.250Z","reason":null})");
    EXPECT_FALSE(await(repo.cancel(orderId)));  // closed now
}

TEST_F(OrderRepositoryTest, CancelRefusedWithInvoicedLine) {
    const QString orderId = openAtTable();
    const QString id = add(orderId, 1);
    const auto& i = db->orderItems();
    // The line is still pending, so a rule that looked at statuses alone would allow the
    // cancellation. The invoice id by itself has to stop it.
    await(db->update(i, i.id.equals(id), OrderItemsCompanion{.invoiceId = std::optional<QString>("inv")}));
    EXPECT_FALSE(await(repo.cancel(orderId)));
}

// ---- move ----

TEST_F(OrderRepositoryTest, MoveRefusedToOwnBusyOrReservedTable) {
    const QString a = openAtTable(1);
    openAtTable(2);
    const qint64 before = opCount();
    // 1 is the order's own table, 2 is held by the other order and 99 shows that an unknown table
    // gives false instead of an exception.
    for (qint64 target : {1, 2, 3, 99}) EXPECT_FALSE(await(repo.moveToTable(a, target))) << target;
    EXPECT_FALSE(await(repo.moveToTable("missing", 1)));
    // A table marked free that still points to an order is not free.
    const auto& t = db->diningTables();
    await(db->update(t, t.id.equals(2), DiningTablesCompanion{.status = QString("libre")}));
    EXPECT_FALSE(await(repo.moveToTable(a, 2)));
    EXPECT_EQ(opCount(), before);
    // After the refusals both sides of the link still agree: the order names table 1 and table 1
    // points to the order.
    EXPECT_EQ(order(a).tableId, 1);
    EXPECT_EQ(table(1).currentOrderId, a);
}

TEST_F(OrderRepositoryTest, MoveTakeawayToFreeTable) {
    const QString id = await(repo.open({.channel = "llevar", .terminalCode = "C1"}));
    // The order had no table, so there is none to free. Taking one does not change its channel,
    // which stays "llevar".
    EXPECT_TRUE(await(repo.moveToTable(id, 2)));
    EXPECT_EQ(order(id).tableId, 2);
    EXPECT_EQ(order(id).channel, "llevar");
    EXPECT_EQ(table(2).status, "ocupada");
    EXPECT_EQ(table(2).currentOrderId, id);
    EXPECT_EQ(ops().last().type, "order.move_table");
    // The payload names the new table alone. The order is identified by the operation's aggregate
    // id, and the table left behind is not mentioned.
    EXPECT_EQ(ops().last().payload, R"({"table_id":2})");

    // The second move has a table to leave: table 2 must lose both its status and its link, or it
    // would still count as taken for the next move.
    EXPECT_TRUE(await(repo.moveToTable(id, 1)));
    EXPECT_EQ(table(2).status, "libre");
    EXPECT_EQ(table(2).currentOrderId, std::nullopt);
    EXPECT_EQ(table(1).currentOrderId, id);

    // Table 2 is free again at this point, so the refusal below is due to the order being closed.
    setOrderStatus(id, "pagado");
    EXPECT_FALSE(await(repo.moveToTable(id, 2)));
}

// ---- watches ----

using qv::test::Collector;

TEST_F(OrderRepositoryTest, WatchesFollowChanges) {
    const QString orderId = openAtTable();
    Collector<std::optional<Order>> orderW(repo.watchOrder(orderId));
    Collector<std::optional<Order>> missingW(repo.watchOrder("missing"));
    Collector<QList<OrderItem>> itemsW(repo.watchItems(orderId));
    Collector<QMap<QString, QList<OrderItemModifier>>> modsW(repo.watchItemModifiers(orderId));
    Collector<qint64> pendingW(repo.watchPendingOps());
    // A watch delivers a first value without waiting for a change. This also holds for an unknown
    // order, which yields nullopt instead of staying silent.
    ASSERT_TRUE(orderW.waitFor(1) && missingW.waitFor(1) && itemsW.waitFor(1) && modsW.waitFor(1) && pendingW.waitFor(1));
    EXPECT_EQ(missingW.values.last(), std::nullopt);
    EXPECT_TRUE(itemsW.values.last().isEmpty());
    // The one pending operation is the opening of the order.
    EXPECT_EQ(pendingW.values.last(), 1);

    // The modifiers are asked for as 20, 11 and must come back as 11, 20, in catalogue order.
    const QString first = add(orderId, 1, 1.0, {20, 11});
    *now = now->addSecs(1);
    const QString second = add(orderId, 2);
    // Both watches are polled together because each delivers in its own time. Three operations are
    // pending: the open and the two added lines.
    ASSERT_TRUE(qv::test::waitUntil([&] { return itemsW.values.last().size() == 2 && pendingW.values.last() == 3; }));
    EXPECT_EQ(itemsW.values.last()[0].id, first);
    EXPECT_EQ(itemsW.values.last()[1].id, second);
    ASSERT_TRUE(qv::test::waitUntil([&] { return modsW.values.last().size() == 1; }));
    const auto mods = modsW.values.last();
    // A line without modifiers has no entry in the map, so readers must allow for a missing key.
    EXPECT_FALSE(mods.contains(second));
    ASSERT_EQ(mods.value(first).size(), 2);
    EXPECT_EQ(mods.value(first)[0].modifierId, 11);
    EXPECT_EQ(mods.value(first)[1].modifierId, 20);
    // The optional is tested before it is read, since the watch may deliver an empty one. The sum
    // is 12345 + 1000 for modifier 20, with modifier 11 free, plus 13225 for the second line.
    ASSERT_TRUE(qv::test::waitUntil([&] { return orderW.values.last() && orderW.values.last()->totalCents == 12345 + 1000 + 13225; }));

    // A refused operation no longer counts as pending.
    const auto& ops = db->outboxOps();
    // One operation matches this type, so the count goes from 3 to 2. The row stays in the outbox,
    // as it is the status that decides what counts as pending.
    await(db->update(ops, ops.type.equals("order.open"), OutboxOpsCompanion{.status = QString("rechazada")}));
    ASSERT_TRUE(qv::test::waitUntil([&] { return pendingW.values.last() == 2; }));
}

}  // namespace
