/*
 * Drives the kitchen repository against a seeded database: orders are opened, filled and sent
 * through the order repository, then read back as tickets, moved through the cooking stages and
 * listed for the waiter who must serve them. Both repositories share one database and one test
 * clock, so a write by either shows up in the other's reads and watches. Watches deliver later
 * than the write that causes them, which is why the tests wait for a value before looking at it.
 * Parametrised cases cover how an order's status follows its lines, and the remaining tests check
 * text rules and recorded operations.
 */
#include "core/data/repositories/kitchen_repository.h"
#include "core/data/repositories/order_repository.h"
#include "repo_fixture.h"
#include "support/wait.h"

#include <stdexcept>

using namespace qv;
using namespace qv::db;
using qv::test::await;

namespace {

using qv::test::Collector;

class KitchenRepositoryTest : public qv::test::RepoFixture {
protected:
    void SetUp() override { seedCatalog(); }
    // Both repositories are built from the fixture's members, which exist before these because
    // base classes are constructed first. The catalogue is seeded afterwards in SetUp, before the
    // test body runs.
    OrderRepository orders{*db, orderCalculator, clock()};
    KitchenRepository kitchen{*db, clock(), qv::test::sequentialIds()};

    QString open(OpenOrderRequest r) {
        r.terminalCode = "C1";
        return await(orders.open(r));
    }
    QString add(const QString& orderId, qint64 product, double qty = 1.0, QList<qint64> mods = {}) {
        return await(orders.addItem(orderId, {.productId = product, .quantity = qty, .modifierIds = mods}));
    }
    void send(const QString& orderId) {
        // The clock moves ten seconds after the send, so the lines of two successive sends carry
        // different sentAt values and the expected ticket order is well defined.
        await(orders.sendToKitchen(orderId));
        *now = now->addSecs(10);
    }
    void setLine(const QString& id, const QString& status) {
        const auto& i = db->orderItems();
        // Writes the row directly, past the repository's rules, so a line can be put in a state
        // that no normal call would reach, such as an unknown status word.
        await(db->update(i, i.id.equals(id), OrderItemsCompanion{.status = status}));
    }
    QString orderStatus(const QString& id) { return order(id).status; }
};

TEST_F(KitchenRepositoryTest, TicketsPerOrderAndStationInFirstLineOrder) {
    const QString a = open({.channel = "mesa", .tableId = 1});
    const QString a1 = add(a, 1, 1.0, {10, 11});  // station 1
    const QString a2 = add(a, 2);                 // station 2
    send(a);
    const QString b = open({.channel = "llevar"});
    const QString b1 = add(b, 1);
    send(b);
    const QString a3 = add(a, 3);  // no station
    // Same station as a1 but sent in a later round. It joins a1's ticket instead of starting a new
    // one, so the six lines of this test give five tickets.
    const QString a4 = add(a, 1, 2.0);
    send(a);
    // A station missing from the stations table reads as the kitchen.
    const QString c = open({.channel = "domicilio", .partnerName = QString("Uber"), .externalReference = QString("UE-55")});
    const QString c1 = add(c, 1);
    const auto& i = db->orderItems();
    await(db->update(i, i.id.equals(c1), OrderItemsCompanion{.kitchenStationId = std::optional<qint64>(9)}));
    send(c);

    Collector<QList<KitchenTicket>> all(kitchen.watchTickets());
    ASSERT_TRUE(all.waitFor(1));
    // last() needs a non-empty list, so the wait above is an ASSERT that ends the test if nothing
    // arrived.
    const auto tickets = all.values.last();
    ASSERT_EQ(tickets.size(), 5);
    struct Expect {
        QString order, station, destination;
        QStringList lines;
    };
    // Order of first lines: a's two stations went out in the first send, b ten seconds later, a3
    // after another ten and c last. Lines without a station and lines with an unknown one both
    // read "Cocina".
    const QList<Expect> expected{{a, "Parrilla", "Mesa 1", {a1, a4}},
                                 {a, "Bar", "Mesa 1", {a2}},
                                 {b, "Parrilla", "Para llevar C1-000002", {b1}},
                                 {a, "Cocina", "Mesa 1", {a3}},
                                 {c, "Cocina", "Uber UE-55", {c1}}};
    for (int k = 0; k < expected.size(); ++k) {
        const auto& t = tickets[k];
        EXPECT_EQ(t.orderId, expected[k].order) << k;
        EXPECT_EQ(t.stationName, expected[k].station) << k;
        EXPECT_EQ(t.destination, expected[k].destination) << k;
        QStringList ids;
        for (const auto& l : t.lines) ids << l.item.id;
        EXPECT_EQ(ids, expected[k].lines) << k;
        // A ticket's time is that of its first line: the ticket holding a1 and a4 shows a1's time,
        // although a4 went out twenty seconds later.
        EXPECT_EQ(t.sentAt, t.lines.first().item.sentAt.value());
    }
    EXPECT_EQ(tickets[0].number, "C1-000001");
    EXPECT_EQ(tickets[0].lines[0].modifiers, (QStringList{"Chile", "Queso"}));  // as stored: by sort order
    EXPECT_TRUE(tickets[0].lines[1].modifiers.isEmpty());

    // The order's status is not looked at: a paid order still cooking keeps its tickets.
    const auto& o = db->orders();
    await(db->update(o, o.id.equals(a), OrdersCompanion{.status = QString("pagado")}));
    // With a station id the watch keeps that station's tickets: of the five above, the two
    // "Parrilla" ones remain.
    Collector<QList<KitchenTicket>> grill(kitchen.watchTickets(1));
    ASSERT_TRUE(grill.waitFor(1));
    ASSERT_EQ(grill.values.last().size(), 2);
    EXPECT_EQ(grill.values.last()[0].orderId, a);
    EXPECT_EQ(grill.values.last()[1].orderId, b);

    // Ready lines leave the tickets.
    await(kitchen.advance(b, {b1}, "listo"));
    // The new list reaches the collector after advance has returned, so the test polls for it
    // instead of checking at once.
    ASSERT_TRUE(qv::test::waitUntil([&] { return grill.values.last().size() == 1; }));
    EXPECT_EQ(grill.values.last()[0].orderId, a);
}

TEST_F(KitchenRepositoryTest, TicketFallsBackToOpeningTimeAndSkipsMissingOrders) {
    const QString a = open({.channel = "llevar"});
    const QString a1 = add(a, 3);
    send(a);
    const auto& i = db->orderItems();
    // Setting the field to an empty optional writes null, whereas a field left out of the
    // companion is not touched. This leaves a sent line without a sending time.
    await(db->update(i, i.id.equals(a1), OrderItemsCompanion{.sentAt = std::optional<QDateTime>()}));
    // A sent line whose order is not on this terminal gives no ticket.
    auto orphan = OrderItemsCompanion::insert({.id = QString("orphan"),
                                               .orderId = QString("no-such-order"),
                                               .productId = qint64(3),
                                               .productName = QString("Postre"),
                                               .unitPriceCents = qint64(5000),
                                               .taxRatePercent = 0.0,
                                               .totalCents = qint64(5000),
                                               .createdAt = *now});
    // Given the status of a sent line, so that the missing order is what keeps it out of the
    // tickets and not its stage.
    orphan.status = QString("enviado");
    await(db->insert(db->orderItems(), orphan));
    Collector<QList<KitchenTicket>> all(kitchen.watchTickets());
    ASSERT_TRUE(all.waitFor(1));
    ASSERT_EQ(all.values.last().size(), 1);
    // With no sentAt on its first line, the ticket takes the time the order was opened.
    EXPECT_EQ(all.values.last()[0].sentAt, order(a).openedAt);
}

// The rules are tried in turn: a partner wins over a table, a table found in the map wins over the
// channel, and the channel picks the words before the number. A partner is followed by its
// external reference, or by the order number when there is none.
TEST_F(KitchenRepositoryTest, DestinationRules) {
    const QHash<qint64, QString> tables{{1, "Mesa 1"}};
    auto o = [](const char* channel, std::optional<qint64> table, std::optional<QString> partner,
                std::optional<QString> reference) {
        Order r{};
        r.number = "C1-000009";
        r.channel = channel;
        r.tableId = table;
        r.partnerName = partner;
        r.externalReference = reference;
        return r;
    };
    EXPECT_EQ(KitchenRepository::destination(o("domicilio", 1, QString("Uber"), QString("UE-55")), tables), "Uber UE-55");
    EXPECT_EQ(KitchenRepository::destination(o("llevar", {}, QString("Glovo"), {}), tables), "Glovo C1-000009");
    EXPECT_EQ(KitchenRepository::destination(o("llevar", 1, {}, {}), tables), "Mesa 1");
    // Table 5 is not in the map, so the order is treated as if it had no table and the channel
    // decides. In the "mesa" case below the same gap leaves just the order number.
    EXPECT_EQ(KitchenRepository::destination(o("llevar", 5, {}, {}), tables), "Para llevar C1-000009");
    EXPECT_EQ(KitchenRepository::destination(o("domicilio", {}, {}, {}), tables), "Domicilio C1-000009");
    EXPECT_EQ(KitchenRepository::destination(o("mesa", 5, {}, {}), tables), "C1-000009");
}

// ---- advance ----

struct AdvanceCase {
    const char* name;
    QStringList before;  // line statuses
    // Indexes into before, turned into line ids once the lines exist.
    QList<int> chosen;
    QString target;
    // Expected return value. It also decides whether an operation must have been recorded.
    int moved;
    QStringList after;
    // Written straight to the order, so it need not agree with the statuses of the lines.
    QString orderBefore;
    QString orderAfter;
};

class AdvanceTest : public KitchenRepositoryTest, public ::testing::WithParamInterface<AdvanceCase> {};

// After a move the order takes the stage of its least advanced line, with pending and void lines
// left out. For lines "listo" and "en_preparacion", serving the second gives "listo" and
// "entregado", so the order becomes "listo".
TEST_P(AdvanceTest, MovesForwardAndOrderFollowsSlowestLine) {
    const auto& c = GetParam();
    const QString id = open({.channel = "mesa", .tableId = 1});
    QStringList lines;
    for (const QString& s : c.before) {
        lines << add(id, 3);
        setLine(lines.last(), s);
    }
    const auto& o = db->orders();
    // Set after the lines are added, because addItem refuses an order that is already "pagado" or
    // "anulado".
    await(db->update(o, o.id.equals(id), OrdersCompanion{.status = c.orderBefore}));
    QStringList chosen;
    for (int k : c.chosen) chosen << lines[k];
    // Counted once the setup is done, so the operations of opening and adding do not enter the
    // comparison.
    const qint64 before = opCount();
    EXPECT_EQ(await(kitchen.advance(id, chosen, c.target)), c.moved) << c.name;
    QStringList after;
    for (const auto& l : lines) after << line(l)->status;
    EXPECT_EQ(after, c.after) << c.name;
    EXPECT_EQ(orderStatus(id), c.orderAfter) << c.name;
    // One operation per call, not per line: the case that moves two lines also adds one. A call
    // that moves nothing records nothing.
    EXPECT_EQ(opCount(), before + (c.moved > 0 ? 1 : 0)) << c.name;
}

// Covers lines that cannot move, lines that must not hold the order back, and orders whose status
// is final. An unknown word such as "raro" is not moved but ranks lowest, so the order stays at
// "enviado" although its other line is ready. The test names are built from the case names, since
// GoogleTest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdvanceTest,
    ::testing::Values(
        AdvanceCase{"to pending moves nothing", {"enviado"}, {0}, "pendiente", 0, {"enviado"}, "enviado", "enviado"},
        AdvanceCase{"pending and void never move", {"pendiente", "anulado"}, {0, 1}, "listo", 0, {"pendiente", "anulado"},
                    "abierto", "abierto"},
        AdvanceCase{"no step back", {"listo"}, {0}, "en_preparacion", 0, {"listo"}, "listo", "listo"},
        AdvanceCase{"one ready one served", {"listo", "en_preparacion"}, {1}, "entregado", 1, {"listo", "entregado"},
                    "enviado", "listo"},
        AdvanceCase{"last served", {"entregado", "listo"}, {1}, "entregado", 1, {"entregado", "entregado"}, "listo",
                    "entregado"},
        AdvanceCase{"one still preparing", {"en_preparacion", "enviado"}, {1}, "listo", 1, {"en_preparacion", "listo"},
                    "enviado", "enviado"},
        AdvanceCase{"pending line does not hold back", {"pendiente", "enviado", "en_preparacion"}, {0, 1, 2}, "listo", 2,
                    {"pendiente", "listo", "listo"}, "enviado", "listo"},
        AdvanceCase{"void line does not hold back", {"anulado", "enviado"}, {1}, "entregado", 1, {"anulado", "entregado"},
                    "enviado", "entregado"},
        AdvanceCase{"paid order keeps its status", {"enviado"}, {0}, "listo", 1, {"listo"}, "pagado", "pagado"},
        AdvanceCase{"cancelled order keeps its status", {"enviado"}, {0}, "listo", 1, {"listo"}, "anulado", "anulado"},
        AdvanceCase{"unknown status left alone counts as 0", {"raro", "enviado"}, {0, 1}, "listo", 1, {"raro", "listo"},
                    "enviado", "enviado"}),
    [](const auto& info) { return qv::test::testName(info.param.name); });

TEST_F(KitchenRepositoryTest, AdvanceRecordsPayloadAndIgnoresOtherOrders) {
    const QString a = open({.channel = "mesa", .tableId = 1});
    const QString a1 = add(a, 1);
    const QString a2 = add(a, 2);
    const QString b = open({.channel = "mesa", .tableId = 2});
    const QString b1 = add(b, 1);
    send(a);
    send(b);
    *now = qv::test::localTime(2024, 5, 1, 13, 0, 0, 0);
    // Three ids are passed but b1 belongs to the other order, so it is skipped without an error
    // and is absent from the payload below.
    EXPECT_EQ(await(kitchen.advance(a, {a1, b1, a2}, "en_preparacion")), 2);
    EXPECT_EQ(line(b1)->status, "enviado");
    const auto last = ops().last();
    EXPECT_EQ(last.type, "items.advance");
    EXPECT_EQ(last.aggregateId, a);
    EXPECT_EQ(last.createdAt, *now);
    // The payload time is in UTC: 13:00 local on the test clock is written as 19:00Z.
    EXPECT_EQ(last.payload, R"({"item_ids":[")" + a1 + R"(",")" + a2 +
                                R"("],"status":"en_preparacion","at":"2024-05-01T19:00:00.000Z"})");
}

TEST_F(KitchenRepositoryTest, AdvanceToNonStageIsCallerError) {
    const QString a = open({.channel = "mesa", .tableId = 1});
    const QString a1 = add(a, 1);
    send(a);
    const qint64 before = opCount();
    // "anulado" is a real line status but not a cooking stage, and "LISTO" shows that the match is
    // case-sensitive. "pendiente" is not in this list: it is accepted as a target and moves
    // nothing.
    for (const char* target : {"anulado", "pagado", "", "LISTO"})
        EXPECT_THROW(await(kitchen.advance(a, {a1}, target)), std::invalid_argument) << target;
    EXPECT_EQ(line(a1)->status, "enviado");
    EXPECT_EQ(opCount(), before);
}

// ---- ready ----

TEST_F(KitchenRepositoryTest, ReadyLinesPerWaiter) {
    const QString mine = open({.channel = "mesa", .tableId = 1, .waiterId = 7});
    const QString half = add(mine, 1, 0.5);
    const QString three = add(mine, 2, 3.0);
    const QString takeaway = open({.channel = "llevar", .waiterId = 7});
    const QString t1 = add(takeaway, 3);
    const QString other = open({.channel = "mesa", .tableId = 2, .waiterId = 8});
    const QString o1 = add(other, 1);
    for (const auto& id : {mine, takeaway, other}) send(id);

    Collector<QList<ReadyItem>> ready(kitchen.watchReadyFor(7));
    // The lines are sent but not ready yet, so the first list is empty.
    EXPECT_TRUE(ready.next().isEmpty());
    await(kitchen.advance(mine, {half, three}, "listo"));
    await(kitchen.advance(takeaway, {t1}, "listo"));
    await(kitchen.advance(other, {o1}, "listo"));
    // Three separate writes may produce several lists, so the test waits for the full one. o1 is
    // ready too but belongs to waiter 8 and must not appear.
    ASSERT_TRUE(qv::test::waitUntil([&] { return ready.values.last().size() == 3; }));
    QList<ReadyItem> expected{{half, mine, "Mesa 1", "0.5 × Pupusa"},
                              {three, mine, "Mesa 1", "3 × Refresco"},
                              {t1, takeaway, "Para llevar C1-000002", "1 × Postre"}};
    // The list is expected in order of item id. The ids are not spelled out in this test, so the
    // expected rows are sorted instead of being written in a fixed order.
    std::sort(expected.begin(), expected.end(), [](const auto& x, const auto& y) { return x.itemId < y.itemId; });
    EXPECT_EQ(ready.values.last(), expected);

    // Served lines leave the list; handing the order to another waiter moves its lines too.
    await(kitchen.advance(mine, {half}, "entregado"));
    ASSERT_TRUE(qv::test::waitUntil([&] { return ready.values.last().size() == 2; }));
    const auto& o = db->orders();
    // The waiter is stored on the order, not on the line, so the watch has to react to changes in
    // the orders table as well.
    await(db->update(o, o.id.equals(takeaway), OrdersCompanion{.waiterId = std::optional<qint64>(8)}));
    ASSERT_TRUE(qv::test::waitUntil([&] { return ready.values.last().size() == 1; }));
    EXPECT_EQ(ready.values.last()[0].itemId, three);
}

TEST_F(KitchenRepositoryTest, ReadyLabels) {
    // Quantities are written with the fewest digits that read back as the same double. 2.0
    // therefore loses its decimals, while 0.1 + 0.2 shows its full tail because nothing is rounded
    // for display.
    EXPECT_EQ(KitchenRepository::readyLabel(2, "Pupusa"), "2 × Pupusa");
    EXPECT_EQ(KitchenRepository::readyLabel(1.5, "Pupusa"), "1.5 × Pupusa");
    EXPECT_EQ(KitchenRepository::readyLabel(0.1 + 0.2, "Té"), "0.30000000000000004 × Té");
}

}  // namespace
