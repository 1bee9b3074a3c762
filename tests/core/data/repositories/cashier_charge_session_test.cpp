#include "cashier_fixture.h"

#include <limits>

using namespace qv;
using namespace qv::cashier_test;

namespace {

constexpr const char* tooLarge = "Los montos son demasiado grandes para sumarlos; revisa las cifras.";

class CashierChargeSession : public CashierTest {
protected:
    ChargeResult charge(const QString& orderId, const QStringList& items, const QList<PaymentInput>& payments,
                        const QString& session) {
        return await(repo.charge(orderId, items, payments, session, 0, QString(), QString()));
    }
    // A payment kept under `session` as an earlier charge would have left it.
    void seedPayment(const QString& id, const QString& session, qint64 amountCents) {
        await(db->insert(db->payments(), PaymentsCompanion::insert({.id = id,
                                                                     .orderId = "antes",
                                                                     .invoiceId = "f-antes",
                                                                     .sessionId = session,
                                                                     .methodId = cash,
                                                                     .methodName = "Efectivo",
                                                                     .methodType = paymentMethodType::efectivo,
                                                                     .amountCents = amountCents,
                                                                     .paidAt = now})));
    }
};

}  // namespace

// The cash session named by the charge is not in the file (a row another path removed, a file
// restored from a copy): the charge goes through as it would with the row there.
TEST_F(CashierChargeSession, AChargeWhoseSessionRowIsMissingGoesThrough) {
    seedTable(4, "Mesa 4", QString("o1"));
    seedOrder("o1", orderChannel::mesa, 4);
    const QString a = seedLine("o1", 11500);
    const QString b = seedLine("o1", 5000, 0.0);
    setRange(range(5, 10));

    const ChargeResult result = charge("o1", {a, b}, {{cash, 16500, 20000}}, "caja-restaurada");
    EXPECT_TRUE(result.fullyPaid);
    EXPECT_EQ(result.changeCents, 3500);
    EXPECT_EQ(result.invoice.sessionId, "caja-restaurada");
    EXPECT_EQ(result.invoice.totalCents, 16500);
    ASSERT_EQ(result.payments.size(), 1);
    EXPECT_EQ(result.payments[0].sessionId, "caja-restaurada");
    EXPECT_EQ(order("o1").status, orderStatus::pagado);
    EXPECT_EQ(table(4).status, tableStatus::libre);
    EXPECT_EQ(outboxTypes(), QStringList{"payment.register"});
    EXPECT_EQ(await(db->count(db->cashSessions())), 0);
}

// Without its row, the session's sums that the charge adds to are still checked, and a sum that
// no longer fits is refused with the till's sentence before anything is kept.
TEST_F(CashierChargeSession, SumsOfASessionWithoutItsRowAreStillChecked) {
    seedOrder("o1");
    const QString a = seedLine("o1", 18500);
    setRange(range(5, 10));
    seedPayment("p-antes", "caja-restaurada", std::numeric_limits<qint64>::max() - 100);
    const QString before = snapshot();
    EXPECT_EQ(refusal(repo.charge("o1", {a}, {{cash, 18500}}, "caja-restaurada", 0, QString(), QString())), tooLarge);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(storedRange(), std::optional<QString>(dumpJson(range(5, 10))));

    // The same charge in a session whose sums fit goes through.
    EXPECT_EQ(charge("o1", {a}, {{cash, 18500}}, "otra-caja").invoice.totalCents, 18500);
}
