/*
 * Checks what voiding an invoice undoes and what it leaves alone. Tests charge an order through
 * the repository, void the resulting invoice with a reason, then read back the invoice, payments,
 * lines, order, table and outbox. A void frees the invoice's lines for charging and takes its tip
 * off the order, while amounts on the payments stay as a record. Refused voids must leave the
 * snapshot unchanged.
 */
#include "cashier_fixture.h"

using namespace qv;
using namespace qv::cashier_test;

namespace {

// Keeps one session open for the whole test; `charge` pays in cash into it.
class CashierVoid : public CashierTest {
protected:
    QString session;
    void SetUp() override {
        CashierTest::SetUp();
        session = await(repo.openSession(0));
    }
    ChargeResult charge(const QString& orderId, const QStringList& items, qint64 amount, qint64 tip = 0) {
        return await(repo.charge(orderId, items, {{cash, amount}}, session, tip, QString(), QString()));
    }
};

}  // namespace

// The reason is trimmed before its length is judged: "  ab  " counts as two characters and is
// refused, while the three of "abc" are enough in the tests below.
TEST_F(CashierVoid, AShortReasonIsRefusedBeforeAnythingIsRead) {
    seedOrder("o1");
    const auto r = charge("o1", {seedLine("o1", 1000)}, 1000);
    const QString before = snapshot();
    for (const char* reason : {"", "   ", "  ab  ", "\tx\n"})
        EXPECT_EQ(refusal(repo.voidInvoice(r.invoice.id, reason, session)), "Escribe el motivo de la anulación.")
            << reason;
    // Not even an unknown invoice is looked up.
    EXPECT_EQ(refusal(repo.voidInvoice("missing", "x", session)), "Escribe el motivo de la anulación.");
    EXPECT_EQ(snapshot(), before);
}

// The order was charged 10000 plus a tip of 500; afterwards its total is the lines alone. It goes
// back to entregado without a closing time, but the table stays free because the guests have left
// it.
TEST_F(CashierVoid, VoidingAFullyPaidOrderReopensItsLinesAndLowersTheTip) {
    seedTable(2, "Mesa 2", QString("o1"));
    seedOrder("o1", orderChannel::mesa, 2);
    const QString a = seedLine("o1", 6000);
    const QString b = seedLine("o1", 4000);
    const auto r = await(repo.charge("o1", {a, b}, {{cash, 6000, 7000}, {card, 4000, std::nullopt, "V"}}, session, 500,
                                     QString(), QString()));
    ASSERT_TRUE(r.fullyPaid);
    EXPECT_EQ(table(2).status, "libre");

    // The void is made in a later session of the till.
    await(repo.closeSession(session, {}));
    // The payload must name this session, where the void was made, and not the one that took the
    // money.
    const QString later = await(repo.openSession(0));
    now = now.addSecs(3600);
    await(repo.voidInvoice(r.invoice.id, "  cliente se quejó ", later));

    EXPECT_EQ(invoice(r.invoice.id).status, "anulada");
    const auto payments = paymentsOf(r.invoice.id);
    ASSERT_EQ(payments.size(), 2);
    // Keyed by method because the rows may be read back in another order; this works since the two
    // payments use different methods.
    QHash<qint64, Payment> charged;
    for (const auto& p : r.payments) charged.insert(p.methodId, p);
    for (const auto& p : payments) {
        EXPECT_EQ(p.status, "reembolsado");
        Payment expected = charged.value(p.methodId);
        // Only the status is replaced in the copy of the original payment, so the comparison fails
        // if any other field moved.
        expected.status = p.status;
        EXPECT_EQ(p, expected) << "amounts, tips and change stay";
    }
    EXPECT_EQ(line(a).invoiceId, std::nullopt);
    EXPECT_EQ(line(b).invoiceId, std::nullopt);
    const Order o = order("o1");
    EXPECT_EQ(o.tipCents, 0);
    EXPECT_EQ(o.totalCents, 10000);
    EXPECT_EQ(o.status, "entregado");
    EXPECT_EQ(o.closedAt, std::nullopt);
    EXPECT_EQ(table(2).status, "libre");
    EXPECT_EQ(table(2).currentOrderId, std::nullopt);

    const auto op = outbox().last();
    EXPECT_EQ(op.type, "invoice.void");
    EXPECT_EQ(op.aggregateId, "o1");
    EXPECT_EQ(op.payload, "{\"invoice_id\":\"" + r.invoice.id + "\",\"cash_session_id\":\"" + later +
                              "\",\"reason\":\"cliente se quejó\"}");

    // The lines can be charged again on a new invoice.
    const auto again = charge("o1", {a, b}, 10000);
    EXPECT_TRUE(again.fullyPaid);
    EXPECT_NE(again.invoice.id, r.invoice.id);
}

// The invoice carried a tip of 500 but the order now shows 200. Subtracting would give -300, so
// the tip stops at 0 and the total falls to the 1000 of the line.
TEST_F(CashierVoid, TheTipNeverDropsBelowZero) {
    seedOrder("o1");
    const auto r = charge("o1", {seedLine("o1", 1000)}, 1000, 500);
    // Something else lowered the order's tip in between.
    await(db->update(db->orders(), db->orders().id.equals("o1"), OrdersCompanion{.tipCents = qint64(200)}));
    await(repo.voidInvoice(r.invoice.id, "abc", session));
    EXPECT_EQ(order("o1").tipCents, 0);
    EXPECT_EQ(order("o1").totalCents, 1000);
}

TEST_F(CashierVoid, ASecondVoidIsRefusedAndChangesNothing) {
    seedOrder("o1");
    const auto r = charge("o1", {seedLine("o1", 1000)}, 1000, 300);
    await(repo.voidInvoice(r.invoice.id, "abc", session));
    const QString before = snapshot();
    EXPECT_EQ(refusal(repo.voidInvoice(r.invoice.id, "otra vez", session)), "Esa factura ya estaba anulada.");
    EXPECT_EQ(snapshot(), before);
}

// Only the voided invoice's share is undone: the tip goes from 300 to 200 and the total is 3000 +
// 5000 + 200 = 8200.
TEST_F(CashierVoid, VoidingOneDinersInvoiceLeavesTheOtherInvoiced) {
    seedTable(3, "Mesa 3", QString("o1"));
    seedOrder("o1", orderChannel::mesa, 3);
    const QString a = seedLine("o1", 3000);
    const QString b = seedLine("o1", 5000);
    const auto first = charge("o1", {a}, 3000, 100);
    const auto second = charge("o1", {b}, 5000, 200);
    ASSERT_TRUE(second.fullyPaid);

    await(repo.voidInvoice(first.invoice.id, "mal cobrado", session));
    EXPECT_EQ(line(a).invoiceId, std::nullopt);
    EXPECT_EQ(line(b).invoiceId, second.invoice.id);
    EXPECT_EQ(invoice(second.invoice.id).status, "emitida");
    const Order o = order("o1");
    EXPECT_EQ(o.status, "entregado");
    EXPECT_EQ(o.tipCents, 200);
    EXPECT_EQ(o.totalCents, 8200);
    EXPECT_EQ(table(3).status, "libre");
}

TEST_F(CashierVoid, AnUnknownInvoiceFailsUnchanged) {
    const QString before = snapshot();
    // The reason is long enough here, so the call gets as far as the lookup and fails there with
    // an exception.
    EXPECT_THROW(await(repo.voidInvoice("missing", "motivo", session)), std::runtime_error);
    EXPECT_EQ(snapshot(), before);
}
