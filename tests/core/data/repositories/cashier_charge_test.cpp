/*
 * Runs charges through CashierRepository against the test database and compares the returned
 * result, the stored rows and the queued outbox operation with exact figures, or a refusal with
 * its exact text. A typical test seeds an order, then its lines, optionally stores an invoice
 * range, and charges some of those lines in the session opened during set-up. Tests of refusals
 * take a snapshot after seeding and compare it again at the end, so anything seeded in between
 * would break the comparison. Amounts are integer cents, and line ids follow the order of the
 * seedLine calls.
 */
#include "cashier_fixture.h"

#include "core/domain/typed_amount.h"

using namespace qv;
using namespace qv::cashier_test;

namespace {

// Holds the one cash session that the charges of a test are made in, so a test states just the
// order, lines, payments and tip. The two helpers differ in how they treat a refusal: charge lets
// the exception escape and fail the test, while refused turns it into text to compare.
class CashierCharge : public CashierTest {
protected:
    QString session;
    void SetUp() override {
        CashierTest::SetUp();
        // Opening the session draws the first two ids, id-1 for the session and id-2 for its
        // outbox operation. The payload test counts on this when it expects id-3 for the invoice,
        // so another id drawn here would shift its expected text.
        session = await(repo.openSession(0));
    }
    ChargeResult charge(const QString& orderId, const QStringList& items, const QList<PaymentInput>& payments,
                        qint64 tip = 0, const QString& name = {}, const QString& rtn = {}) {
        return await(repo.charge(orderId, items, payments, session, tip, name, rtn));
    }
    // A charge that unexpectedly goes through comes back as the "<accepted>" marker, which matches
    // no expected message, so the comparison fails instead of passing unnoticed.
    QString refused(const QString& orderId, const QStringList& items, const QList<PaymentInput>& payments,
                    qint64 tip = 0) {
        return refusal(repo.charge(orderId, items, payments, session, tip, QString(), QString()));
    }
};

}  // namespace

// Lines are judged as a set: one bad id refuses the charge even when a good line stands beside it.
// An empty list gets the same message as a bad line.
TEST_F(CashierCharge, LinesThatCannotBeChargedAreRefusedBeforeAnyWrite) {
    seedOrder("o1");
    seedOrder("o2");
    const QString ok = seedLine("o1", 10000);
    const QString pending = seedLine("o1", 1000, 15.0, true, lineStatus::pendiente);
    const QString voided = seedLine("o1", 1000, 15.0, true, lineStatus::anulado);
    const QString invoiced = seedLine("o1", 1000, 15.0, true, lineStatus::enviado, QString("old-invoice"));
    const QString foreign = seedLine("o2", 1000);
    setRange(range(5, 10));
    // Taken after the last seed, so the final comparison covers just what the refused charges did.
    // The same state serves all the cases, which works because none of them may change it.
    const QString before = snapshot();

    const struct {
        const char* what;
        QStringList items;
    } cases[] = {
        {"a pending line", {ok, pending}},
        {"a void line", {voided}},
        {"an invoiced line", {ok, invoiced}},
        {"a line of another order", {ok, foreign}},
        {"an unknown id", {ok, "nope"}},
        {"no line at all", {}},
    };
    for (const auto& c : cases) {
        // 11000 covers the good line plus a 1000 line, but it is far too much for the void line
        // alone or for the empty list. Those cases still expect the line message, so the lines
        // must be checked before the payment total.
        EXPECT_EQ(refused("o1", c.items, {PaymentInput{cash, 11000}}),
                  "Alguno de los renglones ya fue cobrado o no se ha enviado a cocina.")
            << c.what;
    }
    EXPECT_EQ(snapshot(), before);
}

// The order of the checks is part of what is tested, because several cases break more than one
// rule and expect one particular message. Moving a check in the repository can therefore fail a
// case although each rule still holds.
TEST_F(CashierCharge, PaymentChecksGiveTheirExactMessagesInOrderAndWriteNothing) {
    seedOrder("o1");
    const QString l = seedLine("o1", 10000);  // due 10000
    setRange(range(5, 10));
    const QString before = snapshot();

    using P = RefusedPayment;
    // A payment lists method, amount, received sum and reference. The first cases vary the total
    // against the due of 10000: 10100 and -100 add up to exactly that, so the sign check alone can
    // refuse them, and 5 + 5 leaves 9990, written as L 99.90. The later ones cover the due exactly
    // and fail on a single payment.
    const struct {
        QList<PaymentInput> payments;
        qint64 tip;
        const char* message;
        // The index counts from zero in the order the payments were entered. It stays empty for
        // refusals about the total or the tip, and also for an unknown payment method.
        std::optional<RefusedPayment> payment = std::nullopt;  // the payment and field the refusal is about
    } cases[] = {
        {{}, 0, "Agrega al menos una forma de pago."},
        {{{cash, 10100}, {cash, -100}}, 0, "Los montos de los pagos no pueden ser negativos."},
        {{{cash, 10000}}, -1, "La propina no puede ser negativa."},
        {{{cash, 9900}}, 0, "Faltan L 1.00 por cubrir."},
        {{{cash, 10250}}, 0, "Los pagos exceden la factura por L 2.50."},
        {{{cash, 5}, {card, 5, std::nullopt, "R"}}, 0, "Faltan L 99.90 por cubrir."},
        {{{99, 10000}}, 0, "Forma de pago desconocida."},
        {{{card, 10000, std::nullopt, "   "}}, 0, "El pago con Tarjeta necesita número de referencia.", P{0, P::Reference}},
        // The first failing payment decides.
        {{{transfer, 5000}, {99, 5000}}, 0, "El pago con Transferencia necesita número de referencia.",
         P{0, P::Reference}},
        {{{cash, 5000, 5000}, {99, 5000}}, 0, "Forma de pago desconocida."},
        {{{cash, 5000, 5000}, {card, 2000}, {transfer, 3000}}, 0, "El pago con Tarjeta necesita número de referencia.",
         P{1, P::Reference}},
        {{{cash, 10000, 9999}}, 0, "Lo recibido en efectivo no alcanza para ese pago.", P{0, P::Received}},
        {{{card, 10000, 9000, "V-1"}}, 0, "Lo recibido en efectivo no alcanza para ese pago.", P{0, P::Received}},
        // The tip rides on the first payment, so what is received must cover it too.
        {{{cash, 10000, 10499}}, 500, "Lo recibido en efectivo no alcanza para ese pago.", P{0, P::Received}},
        {{{cash, 4000, 4500}, {cash, 6000, 5999}}, 500, "Lo recibido en efectivo no alcanza para ese pago.",
         P{1, P::Received}},
        // A short cash payment before a blank reference is the one refused.
        {{{cash, 4000, 3000}, {card, 6000}}, 0, "Lo recibido en efectivo no alcanza para ese pago.", P{0, P::Received}},
    };
    for (const auto& c : cases) {
        std::optional<RefusedPayment> payment;
        // Starts as the marker so that a charge that goes through shows up as a wrong message. The
        // exception is caught here instead of through refused, since that helper keeps the message
        // and drops the payment it points at.
        QString message = QStringLiteral("<accepted>");
        try {
            await(repo.charge("o1", {l}, c.payments, session, c.tip, QString(), QString()));
        } catch (const CashierException& e) {
            message = e.message;
            payment = e.payment;
        }
        EXPECT_EQ(message, c.message) << c.message;
        EXPECT_EQ(payment, c.payment) << c.message;
    }
    EXPECT_EQ(snapshot(), before);
}

// The message carries plain digits with two decimals. Paying 76544 of 200000 leaves 123456 cents,
// written 1234.56 without a comma, and an excess of 100000005 cents keeps the zero in its last two
// digits, 1000000.05.
TEST_F(CashierCharge, LargeDifferencesAreWrittenWithoutGrouping) {
    seedOrder("o1");
    const QString l = seedLine("o1", 200000);
    EXPECT_EQ(refused("o1", {l}, {{cash, 200000 - 123456}}), "Faltan L 1234.56 por cubrir.");
    EXPECT_EQ(refused("o1", {l}, {{cash, 200000 + 100000005}}), "Los pagos exceden la factura por L 1000000.05.");
}

// Two lines feed each of the 15 and 18 buckets, one with the tax inside its price and one with the
// tax added, and both come to the same base of 10000. A rate without a bucket counts in the total
// alone: the buckets add up to 51600, and the 12 % line brings the remaining 11200 of 62800.
TEST_F(CashierCharge, InvoiceAmountsGoToTheBucketOfTheirExactRate) {
    seedOrder("o1");
    const QStringList items{
        seedLine("o1", 5000, 0.0),           // exempt: 5000
        seedLine("o1", 11500, 15.0, true),   // 10000 + 1500
        seedLine("o1", 10000, 15.0, false),  // 10000 + 1500 added on top
        seedLine("o1", 11800, 18.0, true),   // 10000 + 1800
        seedLine("o1", 10000, 18.0, false),  // 10000 + 1800
        seedLine("o1", 11200, 12.0, true),   // total only
    };
    const auto r = charge("o1", items, {{cash, 5000 + 11500 * 2 + 11800 * 2 + 11200}});
    EXPECT_EQ(r.invoice.exemptCents, 5000);
    EXPECT_EQ(r.invoice.taxable15Cents, 20000);
    EXPECT_EQ(r.invoice.tax15Cents, 3000);
    EXPECT_EQ(r.invoice.taxable18Cents, 20000);
    EXPECT_EQ(r.invoice.tax18Cents, 3600);
    EXPECT_EQ(r.invoice.totalCents, 62800);
    EXPECT_EQ(r.invoice.status, "emitida");
    EXPECT_EQ(r.invoice.sessionId, session);
    EXPECT_EQ(r.invoice.issuedAt, now);
    // The result carries the lines as they were read before the charge, so their invoiceId is
    // still empty. The stored rows have to be read again to see the link to the new invoice.
    EXPECT_EQ(r.items.size(), 6);
    for (const auto& i : r.items) EXPECT_EQ(i.invoiceId, std::nullopt) << "lines as read before the charge";
    for (const auto& id : items) EXPECT_EQ(line(id).invoiceId, r.invoice.id);
}

TEST_F(CashierCharge, TheTipRidesOnTheFirstPaymentAndStaysInTheDrawer) {
    seedOrder("o1");
    const QString a = seedLine("o1", 8000);
    const QString b = seedLine("o1", 8000);
    // A void line neither adds its 3000 to the order total nor keeps the order from counting as
    // fully paid.
    seedLine("o1", 3000, 15.0, true, lineStatus::anulado);
    const auto r = charge("o1", {a, b}, {{cash, 8000, 10000}, {cash, 8000, 10000}}, 500);

    ASSERT_EQ(r.payments.size(), 2);
    // The payments are told apart by their tip and not by their position in the result, so the
    // test does not depend on the order in which they are returned.
    const auto first = r.payments[0].tipCents == 500 ? r.payments[0] : r.payments[1];
    const auto second = r.payments[0].tipCents == 500 ? r.payments[1] : r.payments[0];
    EXPECT_EQ(first.tipCents, 500);
    EXPECT_EQ(first.changeCents, 1500);  // 10000 - 8000 - 500
    EXPECT_EQ(second.tipCents, 0);
    EXPECT_EQ(second.changeCents, 2000);
    // The change of the charge is the sum over its payments, 1500 + 2000.
    EXPECT_EQ(r.changeCents, 3500);
    EXPECT_EQ(r.tipCents, 500);
    EXPECT_EQ(first.methodName, "Efectivo");
    EXPECT_EQ(first.methodType, "efectivo");
    EXPECT_EQ(first.receivedCents, 10000);
    EXPECT_EQ(first.status, "aprobado");

    const Order o = order("o1");
    EXPECT_EQ(o.tipCents, 500);
    EXPECT_EQ(o.totalCents, 500 + 16000);  // the void line is left out
    EXPECT_TRUE(r.fullyPaid);
}

// Covers the boundary where the received sum equals what it must cover: 4000 plus the tip of 300
// is exactly 4300, so the payment is accepted with no change. One cent less would be refused.
TEST_F(CashierCharge, ChangeWithoutTipAndExactCashAreAccepted) {
    seedOrder("o1");
    const QString a = seedLine("o1", 8000);
    const QString b = seedLine("o1", 8000);
    const auto r = charge("o1", {a}, {{cash, 8000, 10000}});
    EXPECT_EQ(r.changeCents, 2000);
    // Exactly the amount plus the tip gives no change; a card without received amount has none.
    const auto r2 = charge("o1", {b}, {{cash, 4000, 4300}, {card, 4000, std::nullopt, " V-9 "}}, 300);
    EXPECT_EQ(r2.changeCents, 0);
    for (const auto& p : r2.payments) {
        if (p.methodId == card) {
            EXPECT_EQ(p.receivedCents, std::nullopt);
            // The reference is stored without its surrounding blanks. The blank check works on the
            // trimmed text too, which is why three spaces count as no reference.
            EXPECT_EQ(p.reference, "V-9");
        }
    }
    EXPECT_EQ(order("o1").tipCents, 300);
}

TEST_F(CashierCharge, PartialChargeLeavesTheOrderOpenAndTheLastOneClosesIt) {
    seedTable(4, "Mesa 4", QString("o1"));
    seedOrder("o1", orderChannel::mesa, 4, orderStatus::listo);
    // Gives the open order a closing time of the day before. The empty closedAt expected after the
    // partial charge then proves that the charge clears it, and not merely that it was never set.
    await(db->update(db->orders(), db->orders().id.equals("o1"),
                     OrdersCompanion{.closedAt = std::optional<QDateTime>(now.addDays(-1))}));
    const QString a = seedLine("o1", 10000);
    const QString b = seedLine("o1", 6000);

    const auto partial = charge("o1", {a}, {{cash, 10000}}, 1000);
    EXPECT_FALSE(partial.fullyPaid);
    Order o = order("o1");
    EXPECT_EQ(o.status, "listo");
    EXPECT_EQ(o.closedAt, std::nullopt);
    EXPECT_EQ(o.tipCents, 1000);
    // The order total covers both lines, charged or not, plus the tip so far: 10000 + 6000 + 1000.
    EXPECT_EQ(o.totalCents, 17000);
    EXPECT_EQ(table(4).status, "ocupada");
    EXPECT_EQ(table(4).currentOrderId, QString("o1"));

    // The repository reads this clock at the time of a call, so moving it on by ten minutes lets
    // closedAt be matched to the second charge and not to the first.
    now = now.addSecs(600);
    const auto final = charge("o1", {b}, {{cash, 6000}}, 200);
    EXPECT_TRUE(final.fullyPaid);
    o = order("o1");
    EXPECT_EQ(o.status, "pagado");
    EXPECT_EQ(o.closedAt, now);
    // Tips add up over the charges of one order, 1000 + 200, and the total follows with 16000 +
    // 1200. The table is released by the charge that leaves no line unpaid.
    EXPECT_EQ(o.tipCents, 1200);
    EXPECT_EQ(o.totalCents, 17200);
    EXPECT_EQ(table(4).status, "libre");
    EXPECT_EQ(table(4).currentOrderId, std::nullopt);
}

// An order already marked paid can still have unpaid lines. Charging one of two takes it back to
// delivered, whereas an order in another open state, such as listo, keeps its status after a
// partial charge.
TEST_F(CashierCharge, APartialChargeOfAPaidOrderMakesItDelivered) {
    seedOrder("o1", orderChannel::llevar, std::nullopt, orderStatus::pagado);
    const QString a = seedLine("o1", 1000);
    seedLine("o1", 1000);
    EXPECT_FALSE(charge("o1", {a}, {{cash, 1000}}).fullyPaid);
    EXPECT_EQ(order("o1").status, "entregado");
}

TEST_F(CashierCharge, PayloadRecordsTheChargeAsEnteredWithARepeatedIdKept) {
    seedOrder("o1");
    const QString a = seedLine("o1", 8000);
    const QString b = seedLine("o1", 2000);
    // Line b is named twice but counts once towards the due, 8000 + 2000, which the payments of
    // 6000 and 4000 cover exactly. Counted twice it would be 12000 and the charge would be
    // refused.
    const auto r = charge("o1", {b, a, b}, {{cash, 6000, 7000}, {card, 4000, std::nullopt, "  A1 "}}, 250);
    // The default customer name is for the stored invoice. The payload keeps what was entered,
    // here an empty name and an empty RTN.
    EXPECT_EQ(r.invoice.customerName, "Consumidor final");
    EXPECT_EQ(r.invoice.customerRtn, std::nullopt);
    EXPECT_EQ(r.invoice.number, std::nullopt);
    EXPECT_EQ(r.invoice.cai, std::nullopt);

    const auto ops = outbox();
    ASSERT_EQ(ops.size(), 2);
    EXPECT_EQ(ops[1].type, "payment.register");
    EXPECT_EQ(ops[1].aggregateId, "o1");
    // Ids are drawn in order: the session took id-1 and its op id-2; invoice, payments, op follow.
    EXPECT_EQ(ops[1].payload,
              "{\"cash_session_id\":\"" + session +
                  "\",\"item_ids\":[\"l2\",\"l1\",\"l2\"],"
                  "\"invoice\":{\"id\":\"id-3\",\"number\":null,\"customer_name\":\"\",\"customer_rtn\":\"\","
                  "\"issued_at\":\"2025-06-15T19:30:00.000Z\"},"
                  "\"payments\":["
                  "{\"id\":\"id-4\",\"payment_method_id\":1,\"amount_cents\":6000,\"tip_cents\":250,"
                  "\"received_cents\":7000,\"change_cents\":750,\"reference\":\"\"},"
                  "{\"id\":\"id-5\",\"payment_method_id\":2,\"amount_cents\":4000,\"tip_cents\":0,"
                  "\"received_cents\":null,\"change_cents\":0,\"reference\":\"A1\"}]}");
}

TEST_F(CashierCharge, CustomerDetailsAreTrimmedOnTheInvoiceAndInThePayload) {
    seedOrder("o1");
    const QString a = seedLine("o1", 1000);
    setRange(range(41, 100));
    // Blanks around the name and the RTN are dropped, while the dash inside the RTN stays. The
    // number is the prefix followed by 41 padded to eight digits, and the invoice and the payload
    // have to agree on it.
    const auto r = charge("o1", {a}, {{cash, 1000}}, 0, "  Ana López ", " 0801-1990 ");
    EXPECT_EQ(r.invoice.customerName, "Ana López");
    EXPECT_EQ(r.invoice.customerRtn, QString("0801-1990"));
    EXPECT_EQ(r.invoice.number, QString("000-001-01-00000041"));
    EXPECT_EQ(r.invoice.cai, QString("CAI-77"));
    const Json p = parseJson(outbox().last().payload);
    EXPECT_EQ(p["invoice"]["number"], "000-001-01-00000041");
    EXPECT_EQ(p["invoice"]["customer_name"], "Ana López");
    EXPECT_EQ(p["invoice"]["customer_rtn"], "0801-1990");
}

TEST_F(CashierCharge, TheSameLinesCannotBeChargedTwice) {
    seedOrder("o1");
    const QString a = seedLine("o1", 1000);
    // This second line stays unpaid, so the order is still open when the charge is repeated. The
    // refusal then comes from the line that already has an invoice.
    seedLine("o1", 1000);
    charge("o1", {a}, {{cash, 1000}});
    EXPECT_EQ(refused("o1", {a}, {{cash, 1000}}), "Alguno de los renglones ya fue cobrado o no se ha enviado a cocina.");
    EXPECT_EQ(await(db->count(db->invoices())), 1);
}

TEST_F(CashierCharge, AMissingOrderFailsTheWholeChargeUnchanged) {
    // A line whose order row is gone: the settlement fails and everything is rolled back.
    seedOrder("o1");
    const QString a = seedLine("o1", 1000);
    await(db->customStatement("PRAGMA foreign_keys = OFF"));
    await(db->customStatement("DELETE FROM orders WHERE id = 'o1'"));
    setRange(range(5, 10));
    const QString before = snapshot();
    // The failure is a runtime error and not a message for the cashier. The snapshot was taken
    // after the delete, so it shows that the charge itself left nothing behind.
    EXPECT_THROW(charge("o1", {a}, {{cash, 1000}}), std::runtime_error);
    EXPECT_EQ(snapshot(), before);
}

namespace {

constexpr qint64 maxCents = std::numeric_limits<qint64>::max();  // L 92,233,720,368,547,758.07

}  // namespace

// A payment, a sum received or a tip above the bound of every typed amount is refused before
// anything is written, so no sum of the charge or of its session can wrap.
TEST_F(CashierCharge, TypedAmountsAboveTheBoundAreRefusedBeforeAnyWrite) {
    seedOrder("o1");
    const QString l = seedLine("o1", 18500);  // due L 185.00
    setRange(range(5, 10));
    const QString before = snapshot();

    // The cases hit the sums at different places. With a tip of maxCents - 18499, the amount of
    // 18500 plus the tip is one more than the type can hold. The last three overflow nothing and
    // sit one cent past the bound, once each for an amount, a received sum and a tip.
    const struct {
        const char* what;
        QList<PaymentInput> payments;
        qint64 tip;
    } cases[] = {
        // 2 x max + 185.02 would wrap to exactly the due.
        {"payments wrapping to the due", {{cash, maxCents}, {cash, maxCents}, {cash, 18502}}, 0},
        {"a cash and a card payment that overflow together", {{cash, maxCents}, {card, maxCents, std::nullopt, "R"}}, 0},
        {"a tip that overflows the first payment", {{cash, 18500, 20000}}, maxCents},
        {"a tip just past the limit on a card", {{card, 18500, std::nullopt, "R"}}, maxCents - 18499},
        {"a payment just past the bound", {{cash, maxTypedCents + 1}}, 0},
        {"a sum received just past the bound", {{cash, 18500, maxTypedCents + 1}}, 0},
        {"a tip just past the bound", {{card, 18500, std::nullopt, "R"}}, maxTypedCents + 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refused("o1", {l}, c.payments, c.tip), "El monto no puede pasar de L 999,999,999.99; revisa las cifras.")
            << c.what;
    EXPECT_EQ(snapshot(), before);
    // The stored range is compared as well, since a refused charge must leave next_number at 5.
    EXPECT_EQ(storedRange(), std::optional<QString>(dumpJson(range(5, 10))));

    // The largest figures go through.
    const ChargeResult ok = charge("o1", {l}, {{cash, 18500, maxTypedCents}}, 0);
    EXPECT_EQ(ok.changeCents, maxTypedCents - 18500);
}

// The bound on typed amounts does not help here, because the large figures come from stored lines.
// Two totals of maxCents would wrap to -2 when added, so the sum itself has to be checked.
TEST_F(CashierCharge, LinesWhoseTotalsWouldWrapAreRefused) {
    seedOrder("o1");
    QStringList lines;
    for (int i = 0; i < 2; ++i) {
        // Inserted directly and not through seedLine, so that the stored total is exactly maxCents
        // and does not pass through the order arithmetic.
        auto row = OrderItemsCompanion::insert({.id = QStringLiteral("big%1").arg(i),
                                                .orderId = "o1",
                                                .productId = 1,
                                                .productName = "Plato",
                                                .unitPriceCents = maxCents,
                                                .taxRatePercent = 0.0,
                                                .totalCents = maxCents,
                                                .createdAt = now});
        // The rows must count as sent to the kitchen, or the charge would be refused for its lines
        // before their totals matter.
        row.status = lineStatus::enviado;
        await(db->insert(db->orderItems(), row));
        lines << QStringLiteral("big%1").arg(i);
    }
    const QString before = snapshot();
    EXPECT_EQ(refused("o1", lines, {{cash, 18500}}), "Los montos son demasiado grandes para sumarlos; revisa las cifras.");
    EXPECT_EQ(snapshot(), before);
}
