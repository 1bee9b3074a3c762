/*
 * Tests the live queries of the cashier repository: unpaid orders, chargeable lines, payment
 * methods, the open session and a session's invoices. A `Recorder` listens to a stream and keeps
 * the values it delivers; the test then changes the database and waits for a new result. Waiting
 * is necessary because delivery does not happen within the call that makes the change. Where a
 * test reads only the first result, it sets up its data before listening.
 */
#include "cashier_fixture.h"

using namespace qv;
using namespace qv::cashier_test;

namespace {

class CashierWatch : public CashierTest {
protected:
    // Waits until the newest result satisfies `done`.
    template <class T, class P>
    [[nodiscard]] bool waitLast(Recorder<T>& rec, P done) {
        // The empty check must come first, since there is no newest value to read before the first
        // delivery. The result has to be asserted by the caller, otherwise a timeout would pass
        // unnoticed.
        return test::waitUntil([&] { return !rec.values.isEmpty() && done(rec.last()); });
    }
    // Flattens an entry to "id:label:due", such as "table:Terraza 1:1250", so that order, wording
    // and amount are compared in one step.
    static QStringList labels(const QList<UnpaidOrder>& list) {
        QStringList out;
        for (const auto& u : list) out << u.order.id + ":" + u.label + ":" + QString::number(u.dueCents);
        return out;
    }
    // Changes the row directly, so the stream has to react to the table and not to a repository
    // call.
    void sendLine(const QString& id) {
        await(db->update(db->orderItems(), db->orderItems().id.equals(id),
                         OrderItemsCompanion{.status = lineStatus::enviado}));
    }
};

}  // namespace

TEST_F(CashierWatch, UnpaidOrdersAreLabelledAndListedOldestFirst) {
    seedTable(1, "Terraza 1");
    // The last argument sets the order's age, and the orders are seeded out of sequence so that
    // sorting shows. A partner's name wins over the table's, and a table number that was never
    // seeded falls back to "Pedido", or to "Para llevar" for a takeaway.
    seedOrder("partner", orderChannel::mesa, 1, orderStatus::enviado, QString("PedidosYa"), 5);
    seedOrder("table", orderChannel::mesa, 1, orderStatus::enviado, std::nullopt, 1);
    seedOrder("takeaway", orderChannel::llevar, std::nullopt, orderStatus::enviado, std::nullopt, 2);
    seedOrder("home", orderChannel::domicilio, std::nullopt, orderStatus::enviado, std::nullopt, 3);
    seedOrder("lost", orderChannel::mesa, 99, orderStatus::enviado, std::nullopt, 4);
    seedOrder("lostTakeaway", orderChannel::llevar, 98, orderStatus::enviado, std::nullopt, 6);
    // Paid and cancelled orders have the lowest age value, so they would head the list if their
    // status did not exclude them.
    seedOrder("paid", orderChannel::llevar, std::nullopt, orderStatus::pagado, std::nullopt, 0);
    seedOrder("cancelled", orderChannel::llevar, std::nullopt, orderStatus::anulado, std::nullopt, 0);
    for (const char* o : {"partner", "table", "takeaway", "home", "lost", "lostTakeaway", "paid", "cancelled"})
        seedLine(o, 1000);
    // Adds to the 1000 seeded above, making 1250 due. The three lines that follow are left out:
    // voided, still pending, and already on an invoice.
    seedLine("table", 250);
    seedLine("table", 700, 15.0, true, lineStatus::anulado);
    seedLine("table", 900, 15.0, true, lineStatus::pendiente);
    seedLine("table", 400, 15.0, true, lineStatus::listo, QString("inv"));

    Recorder<QList<UnpaidOrder>> rec;
    rec.listen(repo.watchUnpaidOrders());
    ASSERT_TRUE(rec.waitFor(1));
    EXPECT_EQ(labels(rec.last()), (QStringList{"table:Terraza 1:1250", "takeaway:Para llevar:1000",
                                               "home:A domicilio:1000", "lost:Pedido:1000",
                                               "partner:PedidosYa:1000", "lostTakeaway:Para llevar:1000"}));
    EXPECT_EQ(rec.last()[0].order, order("table"));
    EXPECT_EQ(rec.errors, 0);
}

// Follows one order through its changes: the due amount goes 3000, 5000, 2000, then the order
// disappears once fully charged. Voiding the first invoice brings it back with that invoice's 3000
// only.
TEST_F(CashierWatch, UnpaidOrdersFollowSendingChargingAndVoiding) {
    const QString session = await(repo.openSession(0));
    seedOrder("o1", orderChannel::llevar);
    const QString a = seedLine("o1", 3000, 15.0, true, lineStatus::pendiente);
    const QString b = seedLine("o1", 2000, 15.0, true, lineStatus::pendiente);

    Recorder<QList<UnpaidOrder>> rec;
    rec.listen(repo.watchUnpaidOrders());
    ASSERT_TRUE(rec.waitFor(1));
    EXPECT_TRUE(rec.last().isEmpty()) << "pending lines are not chargeable";

    sendLine(a);
    ASSERT_TRUE(waitLast(rec, [](const auto& l) { return !l.isEmpty(); }));
    EXPECT_EQ(labels(rec.last()), QStringList{"o1:Para llevar:3000"});
    sendLine(b);
    ASSERT_TRUE(waitLast(rec, [](const auto& l) { return !l.isEmpty() && l[0].dueCents == 5000; }));

    const auto partial = await(repo.charge("o1", {a}, {{cash, 3000}}, session, 500, QString(), QString()));
    ASSERT_TRUE(waitLast(rec, [](const auto& l) { return !l.isEmpty() && l[0].dueCents == 2000; }))
        << "the tip and the invoiced line are not due";
    await(repo.charge("o1", {b}, {{cash, 2000}}, session, 0, QString(), QString()));
    ASSERT_TRUE(waitLast(rec, [](const auto& l) { return l.isEmpty(); }));
    await(repo.voidInvoice(partial.invoice.id, "cobro duplicado", session));
    ASSERT_TRUE(waitLast(rec, [](const auto& l) { return !l.isEmpty(); }));
    EXPECT_EQ(labels(rec.last()), QStringList{"o1:Para llevar:3000"});
    EXPECT_EQ(rec.errors, 0);
}

// Expects one delivery per change, neither merged nor repeated. The list starts empty because the
// lines are pending, then the due amount grows 100, 300, 600, 1000, 1500.
TEST_F(CashierWatch, UnpaidOrdersAreDeliveredOnePerChangeInOrder) {
    seedOrder("o1", orderChannel::llevar);
    QStringList lines;
    for (int i = 1; i <= 5; ++i) lines << seedLine("o1", i * 100, 15.0, true, lineStatus::pendiente);
    const QString last = seedLine("o1", 10000, 15.0, true, lineStatus::pendiente);
    Recorder<QList<UnpaidOrder>> rec;
    rec.listen(repo.watchUnpaidOrders());
    ASSERT_TRUE(rec.waitFor(1));
    for (const auto& l : lines) sendLine(l);
    // The initial value plus five changes. Waiting here keeps the last change separate from the
    // first five.
    ASSERT_TRUE(rec.waitFor(6));
    // One change more: its value comes after any the five changes could still bring.
    sendLine(last);
    ASSERT_TRUE(waitLast(rec, [](const auto& l) { return !l.isEmpty() && l[0].dueCents == 11500; }));
    // 1 initial + 5 + 1 final = 7. Checked only after 11500 has arrived, so a late extra delivery
    // would already be counted.
    ASSERT_EQ(rec.values.size(), 7);
    qint64 due = 0;
    for (int i = 1; i <= 5; ++i) {
        due += i * 100;
        ASSERT_EQ(rec.values[i].size(), 1);
        EXPECT_EQ(rec.values[i][0].dueCents, due) << i;
    }
}

// Lines in preparation, ready or sent can be charged. Pending, voided and invoiced ones cannot,
// nor can those of another order.
TEST_F(CashierWatch, ChargeableItemsOfOneOrderOldestFirst) {
    seedOrder("o1");
    seedOrder("o2");
    const QString a = seedLine("o1", 100);
    seedLine("o1", 100, 15.0, true, lineStatus::pendiente);
    seedLine("o1", 100, 15.0, true, lineStatus::anulado);
    seedLine("o1", 100, 15.0, true, lineStatus::entregado, QString("inv"));
    seedLine("o2", 100);
    const QString b = seedLine("o1", 100, 15.0, true, lineStatus::enPreparacion);
    // An older line added last still comes first.
    const QString c = seedLine("o1", 100, 15.0, true, lineStatus::listo);
    // An explicit creation time of 11:00 separates age from insertion order, so sorting by
    // insertion would put this line last.
    await(db->update(db->orderItems(), db->orderItems().id.equals(c),
                     OrderItemsCompanion{.createdAt = QDateTime(QDate(2025, 6, 15), QTime(11, 0))}));

    Recorder<QList<OrderItem>> rec;
    rec.listen(repo.watchChargeableItems("o1"));
    ASSERT_TRUE(rec.waitFor(1));
    QStringList ids;
    for (const auto& l : rec.last()) ids << l.id;
    EXPECT_EQ(ids, (QStringList{c, a, b}));
}

TEST_F(CashierWatch, MethodsByIdAndTheNewestOpenSession) {
    Recorder<QList<PaymentMethod>> methods;
    methods.listen(repo.watchMethods());
    ASSERT_TRUE(methods.waitFor(1));
    QList<qint64> ids;
    for (const auto& m : methods.last()) ids << m.id;
    EXPECT_EQ(ids, (QList<qint64>{1, 2, 3}));

    Recorder<std::optional<CashSession>> open;
    open.listen(repo.watchOpenSession());
    ASSERT_TRUE(open.waitFor(1));
    EXPECT_EQ(open.last(), std::nullopt);

    // Two open sessions (one brought in by the server): the one opened last wins.
    for (const auto& [id, hour] : {std::pair{"late", 10}, std::pair{"early", 8}})
        await(db->insert(db->cashSessions(),
                         CashSessionsCompanion::insert(
                             {.id = QString(id), .openingCents = 0, .openedAt = QDateTime(QDate(2025, 6, 15), QTime(hour, 0))})));
    ASSERT_TRUE(waitLast(open, [](const auto& s) { return s && s->id == "late"; }));
    await(repo.closeSession("late", {}));
    ASSERT_TRUE(waitLast(open, [](const auto& s) { return s && s->id == "early"; }));
    await(repo.closeSession("early", {}));
    ASSERT_TRUE(waitLast(open, [](const auto& s) { return !s; }));
}

TEST_F(CashierWatch, SessionInvoicesNewestFirstWhateverTheirStatus) {
    const QString session = await(repo.openSession(0));
    seedOrder("o1");
    QStringList issued;
    for (int i = 0; i < 3; ++i) {
        // Gives each invoice its own minute, so newest first has a single possible answer.
        now = now.addSecs(60);
        const QString l = seedLine("o1", 1000);
        issued << await(repo.charge("o1", {l}, {{cash, 1000}}, session, 0, QString(), QString())).invoice.id;
    }
    // Voids the middle one: it must keep its place between the others and differ only in status.
    await(repo.voidInvoice(issued[1], "error", session));

    Recorder<QList<Invoice>> rec;
    rec.listen(repo.watchSessionInvoices(session));
    ASSERT_TRUE(rec.waitFor(1));
    QStringList seen;
    for (const auto& i : rec.last()) seen << i.id + ":" + i.status;
    EXPECT_EQ(seen, (QStringList{issued[2] + ":emitida", issued[1] + ":anulada", issued[0] + ":emitida"}));
}
