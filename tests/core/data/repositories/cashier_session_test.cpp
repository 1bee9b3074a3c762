/*
 * Exercises the life of a till session: opening with a float, booking movements and charges,
 * summing up, and closing against a counted drawer. The tests drive the fixture's shared `repo`,
 * `db` and `now`, and insert rows directly where the repository would refuse to create the state.
 * Refusals are mostly checked between two snapshots: the message must match and the data must be
 * the same before and after. Accepted calls are checked in the stored row and in the operation
 * added to the outbox. `openSession` takes one open session at a time, so the order of closing and
 * opening matters.
 */
#include "cashier_fixture.h"

#include "core/domain/typed_amount.h"

using namespace qv;
using namespace qv::cashier_test;

namespace {

using Counts = CashierRepository::Counts;

// Adds to the common fixture a row reader, a one-line charge and a ready-made shift whose totals
// are known in advance. The session id is passed explicitly to each helper because several tests
// work with more than one session.
class CashierSession : public CashierTest {
protected:
    // Reads the row back from the database, so a test compares what was stored and not what a
    // repository call returned.
    CashSession session(const QString& id) {
        const auto& s = db->cashSessions();
        return await(db->getSingle(select(s).where(s.id.equals(id))));
    }
    // Seeds one new line priced at the sum of the payments, so the charge balances exactly. The
    // tip stays out of that sum: payments of 23000 with a tip of 2000 give a line of 23000. Since
    // each call brings its own line, the same order can be charged again and again.
    ChargeResult chargeAll(const QString& orderId, const QString& sessionId, const QList<PaymentInput>& payments,
                           qint64 tip = 0) {
        qint64 due = 0;
        for (const auto& p : payments) due += p.amountCents;
        const QString l = seedLine(orderId, due);
        return await(repo.charge(orderId, {l}, payments, sessionId, tip, QString(), QString()));
    }
    // A typical shift: float 50000, a card sale of 10000, a cash sale of 23000
    // with a tip of 2000, 5000 put in and 3000 taken out.
    QString typicalShift() {
        // The card order is charged before the cash one on purpose: the summary lists methods in
        // the order they were met, and a test relies on Tarjeta coming before Efectivo.
        const QString id = await(repo.openSession(50000));
        seedOrder("o1");
        seedOrder("o2");
        chargeAll("o2", id, {{card, 10000, std::nullopt, "V-1"}});
        chargeAll("o1", id, {{cash, 23000, 30000}}, 2000);
        await(repo.addMovement(id, 5000, "cambio", "entrada"));
        await(repo.addMovement(id, 3000, "hielo", "salida"));
        return id;
    }
};

}  // namespace

// The second opening must leave both the table and the outbox untouched. The float of -1 is tried
// after the close, when no open session could be the reason for the refusal, and the last call
// shows that a float of zero is allowed.
TEST_F(CashierSession, OpeningRecordsTheFloatAndRefusesASecondOpenSession) {
    const QString id = await(repo.openSession(50000));
    const CashSession s = session(id);
    EXPECT_EQ(s.status, "abierta");
    EXPECT_EQ(s.openingCents, 50000);
    EXPECT_EQ(s.openedAt, now);
    // Expected and counted cash stay null until the close; a zero here would be indistinguishable
    // from a drawer that was counted and found empty.
    EXPECT_EQ(s.expectedCents, std::nullopt);
    EXPECT_EQ(s.countedCents, std::nullopt);
    EXPECT_EQ(s.closedAt, std::nullopt);
    const auto ops = outbox();
    ASSERT_EQ(ops.size(), 1);
    EXPECT_EQ(ops[0].type, "cash.open");
    EXPECT_EQ(ops[0].aggregateId, id);
    EXPECT_EQ(ops[0].payload, "{\"opening_cents\":50000,\"opened_at\":\"2025-06-15T19:30:00.000Z\"}");

    const QString before = snapshot();
    EXPECT_EQ(refusal(repo.openSession(0)), "Ya hay una caja abierta en esta terminal.");
    EXPECT_EQ(snapshot(), before);

    await(repo.closeSession(id, {}));
    EXPECT_EQ(refusal(repo.openSession(-1)), "El fondo inicial no puede ser negativo.");
    // `refusal` gives back "<accepted>" when the call went through, so success can be compared in
    // the same way as a message.
    EXPECT_EQ(refusal(repo.openSession(0)), "<accepted>");
}

// Amount, reason and type are each broken on their own, so each message is tied to one rule. A
// reason made of blanks counts as missing, and the type must be one of two exact words.
TEST_F(CashierSession, MovementsAreCheckedThenStoredTrimmed) {
    const QString id = await(repo.openSession(0));
    const QString before = snapshot();
    const struct {
        qint64 amount;
        const char* reason;
        const char* type;
        const char* message;
    } cases[] = {
        {0, "cambio", "entrada", "El monto debe ser mayor que cero."},
        {-500, "cambio", "salida", "El monto debe ser mayor que cero."},
        {500, "   ", "entrada", "Indica el motivo del movimiento."},
        {500, "cambio", "retiro", "El tipo de movimiento debe ser entrada o salida."},
        {500, "cambio", "", "El tipo de movimiento debe ser entrada o salida."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(repo.addMovement(id, c.amount, c.reason, c.type)), c.message) << c.message;
    EXPECT_EQ(snapshot(), before);

    await(repo.addMovement(id, 2500, "  pago de hielo ", "salida"));
    const auto rows = await(db->get(select(db->cashMovements())));
    // Stops the test here if the row is absent, because the checks below index `rows[0]`.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].sessionId, id);
    EXPECT_EQ(rows[0].type, "salida");
    EXPECT_EQ(rows[0].amountCents, 2500);
    EXPECT_EQ(rows[0].reason, "pago de hielo");
    EXPECT_EQ(rows[0].createdAt, now);
    const auto op = outbox().last();
    EXPECT_EQ(op.type, "cash.movement");
    // The operation is filed under the session, while the movement's own id travels inside the
    // payload. The reason there is the trimmed one, the same text as in the row.
    EXPECT_EQ(op.aggregateId, id);
    EXPECT_EQ(op.payload, "{\"id\":\"" + rows[0].id +
                              "\",\"type\":\"salida\",\"amount_cents\":2500,\"reason\":\"pago de hielo\"}");
}

// A closed session is final: even a valid movement or a different count is refused, and the outbox
// still holds just the opening and the first close.
TEST_F(CashierSession, AClosedSessionTakesNoMovementAndNoSecondClose) {
    const QString id = await(repo.openSession(1000));
    await(repo.closeSession(id, {{1000, 1}}));
    const QString before = snapshot();
    EXPECT_EQ(refusal(repo.addMovement(id, 500, "cambio", "entrada")), "Esa caja ya está cerrada.");
    EXPECT_EQ(refusal(repo.closeSession(id, {{500, 1}})), "Esa caja ya está cerrada.");
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(outboxTypes(), (QStringList{"cash.open", "cash.close"}));
}

// An unknown id surfaces as an exception from the awaited task, not as a refusal message. The
// empty outbox shows that no operation was queued before the failure.
TEST_F(CashierSession, UnknownSessionsFailWithTheirError) {
    EXPECT_THROW(await(repo.summary("missing")), std::runtime_error);
    EXPECT_THROW(await(repo.closeSession("missing", {})), std::runtime_error);
    EXPECT_THROW(await(repo.addMovement("missing", 100, "x", "entrada")), std::runtime_error);
    EXPECT_EQ(await(db->count(db->outboxOps())), 0);
}

// Follows the typical shift to its close. Expected cash is float + cash sales + cash tips + money
// in - money out: 50000 + 23000 + 2000 + 5000 - 3000 = 77000. The card sale of 10000 is invoiced
// but never reaches the drawer.
TEST_F(CashierSession, ABlindCloseAgainstTheExpectedCash) {
    const QString id = typicalShift();
    const SessionSummary s = await(repo.summary(id));
    EXPECT_EQ(s.openingCents, 50000);
    EXPECT_EQ(s.cashSalesCents, 23000);
    EXPECT_EQ(s.cashTipsCents, 2000);
    EXPECT_EQ(s.tipsCents, 2000);
    EXPECT_EQ(s.cashInCents, 5000);
    EXPECT_EQ(s.cashOutCents, 3000);
    EXPECT_EQ(s.expectedCashCents(), 77000);
    // First met first, not sorted by name.
    EXPECT_EQ(s.byMethod, (QList<std::pair<QString, qint64>>{{"Tarjeta", 10000}, {"Efectivo", 23000}}));
    EXPECT_EQ(s.invoicedCents, 33000);
    // Prices include the tax, so it is amount * 15 / 115: 23000 gives 3000 and 10000 gives
    // 1304.35, rounded to 1304. The tip is not taxed.
    EXPECT_EQ(s.tax15Cents, 3000 + 1304);  // 15 % included in 23000 and 10000
    EXPECT_EQ(s.issuedCount, 2);
    EXPECT_EQ(s.voidedCount, 0);

    // Moves the clock between summary and close. `closedAt` must show the new time, while the
    // totals must equal those computed eight hours earlier.
    now = now.addSecs(8 * 3600);
    const CloseResult r = await(repo.closeSession(id, {{50000, 1}, {20000, 1}, {5000, 1}, {1000, 1}, {500, 1}}));
    EXPECT_EQ(r.summary, s);
    // 50000 + 20000 + 5000 + 1000 + 500 = 76500. The difference is counted minus expected, so a
    // shortage is negative: 76500 - 77000 = -500.
    EXPECT_EQ(r.countedCents, 76500);
    EXPECT_EQ(r.differenceCents(), -500);
    EXPECT_EQ((CloseResult{s, 77000}).differenceCents(), 0);

    const CashSession row = session(id);
    EXPECT_EQ(row.status, "cerrada");
    EXPECT_EQ(row.expectedCents, 77000);
    EXPECT_EQ(row.countedCents, 76500);
    EXPECT_EQ(row.closedAt, now);
    const auto op = outbox().last();
    EXPECT_EQ(op.type, "cash.close");
    EXPECT_EQ(op.aggregateId, id);
    EXPECT_EQ(op.payload,
              "{\"closed_at\":\"2025-06-16T03:30:00.000Z\",\"counts\":["
              "{\"denomination_cents\":50000,\"quantity\":1},{\"denomination_cents\":20000,\"quantity\":1},"
              "{\"denomination_cents\":5000,\"quantity\":1},{\"denomination_cents\":1000,\"quantity\":1},"
              "{\"denomination_cents\":500,\"quantity\":1}]}");
}

// The payload lists denominations as the caller gave them, without sorting, and drops those with
// quantity zero. If nothing is left, a single entry of denomination 100 with quantity 0 takes
// their place, so the list is never sent empty. The total is the sum of denomination * quantity:
// 50000 * 2 + 1 * 350 = 100350.
TEST_F(CashierSession, CountsKeepTheCallersOrderAndSkipZeros) {
    const struct {
        Counts counts;
        qint64 counted;
        const char* json;
    } cases[] = {
        {{{50000, 2}, {100, 0}, {1, 350}},
         100350,
         R"([{"denomination_cents":50000,"quantity":2},{"denomination_cents":1,"quantity":350}])"},
        {{{1, 75}, {10000, 3}, {50000, 1}},
         80075,
         R"([{"denomination_cents":1,"quantity":75},{"denomination_cents":10000,"quantity":3},)"
         R"({"denomination_cents":50000,"quantity":1}])"},
        {{{50000, 0}, {100, 0}}, 0, R"([{"denomination_cents":100,"quantity":0}])"},
        {{}, 0, R"([{"denomination_cents":100,"quantity":0}])"},
    };
    for (const auto& c : cases) {
        // Each case needs its own session; closing it in the next step lets the following round
        // open another.
        const QString id = await(repo.openSession(0));
        const auto r = await(repo.closeSession(id, c.counts));
        EXPECT_EQ(r.countedCents, c.counted) << c.json;
        EXPECT_EQ(session(id).countedCents, c.counted) << c.json;
        EXPECT_EQ(dumpJson(parseJson(outbox().last().payload)["counts"]), c.json);
    }
}

TEST_F(CashierSession, NegativeCountsAreRefused) {
    const QString id = await(repo.openSession(0));
    const QString before = snapshot();
    // The second count still adds up to 49995, so the sign is checked entry by entry and not on
    // the total. The third has a negative denomination with a positive quantity and gets the same
    // message.
    for (const Counts& c : {Counts{{100, -1}}, Counts{{50000, 1}, {1, -5}}, Counts{{-100, 2}}})
        EXPECT_EQ(refusal(repo.closeSession(id, c)), "Las cantidades del conteo no pueden ser negativas.");
    EXPECT_EQ(snapshot(), before);
}

// Three invoices are issued and the first is voided. Its sale, tip and number leave the summary,
// and only `voidedCount` remembers it.
TEST_F(CashierSession, VoidedInvoicesLeaveTheTotalsButCountAsVoided) {
    // Numbering starts at 41, which goes to the invoice voided below; that is why the summary's
    // first number ends in 42.
    setRange(range(41, 500));
    const QString id = await(repo.openSession(10000));
    seedOrder("o1");
    const auto first = chargeAll("o1", id, {{cash, 4000}}, 300);
    chargeAll("o1", id, {{cash, 2000}});
    chargeAll("o1", id, {{card, 1000, std::nullopt, "V"}});
    await(repo.voidInvoice(first.invoice.id, "error de cobro", id));
    // A payment and invoice of another session do not count.
    const QString other = QStringLiteral("other-session");
    // Inserted directly, since `openSession` would refuse a second session while the first is
    // open.
    await(db->insert(db->cashSessions(), CashSessionsCompanion::insert({.id = other, .openingCents = 0, .openedAt = now})));
    chargeAll("o1", other, {{cash, 999}});

    const SessionSummary s = await(repo.summary(id));
    EXPECT_EQ(s.cashSalesCents, 2000);
    EXPECT_EQ(s.cashTipsCents, 0);
    EXPECT_EQ(s.tipsCents, 0);
    EXPECT_EQ(s.byMethod, (QList<std::pair<QString, qint64>>{{"Efectivo", 2000}, {"Tarjeta", 1000}}));
    EXPECT_EQ(s.invoicedCents, 3000);
    EXPECT_EQ(s.issuedCount, 2);
    EXPECT_EQ(s.voidedCount, 1);
    EXPECT_EQ(s.firstNumber, QString("000-001-01-00000042"));
    EXPECT_EQ(s.lastNumber, QString("000-001-01-00000043"));
    // Float 10000 plus the remaining cash sale of 2000; the voided 4000, its tip of 300 and the
    // card sale of 1000 add nothing.
    EXPECT_EQ(s.expectedCashCents(), 12000);
}

TEST_F(CashierSession, ASessionWithoutInvoicesHasNoNumbers) {
    const QString id = await(repo.openSession(0));
    const SessionSummary s = await(repo.summary(id));
    // With a float of zero and no activity the summary equals a default-built one, which leaves
    // the invoice numbers unset and all totals at zero.
    EXPECT_EQ(s, SessionSummary{});
}

// A 17-digit float or cash-out typed by mistake is refused with one sentence before anything is
// kept, so the session's sums stay countable and the till still closes on an honest count.
TEST_F(CashierSession, TypedAmountsAboveTheBoundAreRefusedAndTheTillStillCloses) {
    // This still fits a qint64, being 7 below its maximum, so the value arrives intact and it is
    // the bound that must stop it.
    constexpr qint64 seventeenDigits = 9'223'372'036'854'775'800;  // "92233720368547758" lempiras
    const QString bound = "El monto no puede pasar de L 999,999,999.99; revisa las cifras.";
    const QString empty = snapshot();
    EXPECT_EQ(refusal(repo.openSession(seventeenDigits)), bound);
    EXPECT_EQ(refusal(repo.openSession(maxTypedCents + 1)), bound);
    EXPECT_EQ(snapshot(), empty);

    const QString id = await(repo.openSession(50000));
    const QString opened = snapshot();
    for (const char* type : {"salida", "entrada"}) {
        EXPECT_EQ(refusal(repo.addMovement(id, seventeenDigits, "depósito", type)), bound) << type;
        EXPECT_EQ(refusal(repo.addMovement(id, maxTypedCents + 1, "depósito", type)), bound) << type;
    }
    // The first count overflows when summed, since 50000 is added to a value 7 below the maximum;
    // the second overflows already in denomination * quantity. Both must end in the bound's
    // message, not in a wrapped total.
    EXPECT_EQ(refusal(repo.closeSession(id, {{50000, 1}, {1, seventeenDigits}})), bound);
    EXPECT_EQ(refusal(repo.closeSession(id, {{50000, seventeenDigits}})), bound);
    EXPECT_EQ(snapshot(), opened);

    // The largest amount is taken, and the honest count closes the till.
    await(repo.addMovement(id, maxTypedCents, "depósito", "entrada"));
    // Takes out what the line above put in, so expected cash returns to 50000 and the count of one
    // 50000 note leaves no difference.
    await(repo.addMovement(id, maxTypedCents, "depósito", "salida"));
    const CloseResult closed = await(repo.closeSession(id, {{50000, 1}}));
    EXPECT_EQ(closed.countedCents, 50000);
    EXPECT_EQ(closed.summary.expectedCashCents(), 50000);
    EXPECT_EQ(session(id).status, cashSessionStatus::cerrada);
    EXPECT_EQ(refusal(repo.openSession(0)), "<accepted>");
}

// Sums can still outgrow 64 bits through rows that came from elsewhere (another terminal's log):
// whatever would wrap is refused with the till's sentence and nothing changes.
TEST_F(CashierSession, DrawerTotalsThatWouldWrapAreRefusedUnchanged) {
    constexpr qint64 maxCents = std::numeric_limits<qint64>::max();
    const QString tooLarge = "Los montos son demasiado grandes para sumarlos; revisa las cifras.";
    // Writes the movement straight into the table, past the bound that `addMovement` enforces on
    // typed amounts.
    const auto arrived = [&](const QString& sessionId, const QString& movementId, const QString& type) {
        await(db->insert(db->cashMovements(), CashMovementsCompanion::insert({.id = movementId,
                                                                              .sessionId = sessionId,
                                                                              .type = type,
                                                                              .amountCents = maxCents,
                                                                              .reason = "cambio",
                                                                              .createdAt = now})));
    };
    const QString id = await(repo.openSession(0));
    arrived(id, "m-llegado", "entrada");  // fits on its own
    seedOrder("o1");
    const QString l = seedLine("o1", 18500);
    const QString before = snapshot();

    // The drawer already stands at the 64-bit maximum, so even one more cent would wrap; the cash
    // charge below runs into the same limit.
    EXPECT_EQ(refusal(repo.addMovement(id, 1, "cambio", "entrada")), tooLarge);
    EXPECT_EQ(refusal(repo.charge("o1", {l}, {{cash, 18500}}, id, 0, QString(), QString())), tooLarge);
    EXPECT_EQ(snapshot(), before);

    // Counted against an expected cash far below zero, the difference itself would not fit.
    await(db->customStatement("DELETE FROM cash_movements"));
    // The first session has to be closed before another can be opened, and that works only once
    // its huge movement is gone.
    await(repo.closeSession(id, {}));
    const QString second = await(repo.openSession(0));
    arrived(second, "m-salida", "salida");
    const QString beforeClose = snapshot();
    // Expected cash is 0 - max, which fits. Counted minus expected would be 100000 + max, which
    // does not, so the close is refused and the session stays open.
    EXPECT_EQ(refusal(repo.closeSession(second, {{50000, 2}})), tooLarge);
    EXPECT_EQ(snapshot(), beforeClose);
}
