/*
 * Checks how a charge takes its invoice number from the stored range, when the range is refused,
 * and how the range and branch settings are decoded. Tests write the setting, charge a fresh line
 * of one shared order, then compare the invoice number with the setting's text afterwards. A
 * successful charge moves next_number on by one, while a refused or failed one must leave the text
 * as it was. Deadlines are compared as local dates, so the cases with a UTC offset expect the
 * tests to run at UTC-6.
 */
#include "cashier_fixture.h"

using namespace qv;
using namespace qv::cashier_test;

namespace {

class CashierRange : public CashierTest {
protected:
    QString session;
    void SetUp() override {
        CashierTest::SetUp();
        session = await(repo.openSession(0));
        seedOrder("o1");
    }
    // Charges one fresh line of 1000 at the current time.
    ChargeResult chargeOne() {
        // A line can be charged just once, so each call seeds its own. Its price includes the tax,
        // so the due is exactly the 1000 paid and the payment checks cannot interfere.
        const QString l = seedLine("o1", 1000);
        return await(repo.charge("o1", {l}, {{cash, 1000}}, session, 0, QString(), QString()));
    }
    QString refusedOne() {
        const QString l = seedLine("o1", 1000);
        return refusal(repo.charge("o1", {l}, {{cash, 1000}}, session, 0, QString(), QString()));
    }
};

// These texts stand in the same column as the expected invoice numbers in the table below, so they
// must match the refusal message exactly.
const QString usedUp =
    QStringLiteral("Se agotó el rango de facturación de esta caja. Hay que registrar uno nuevo en el panel.");
const QString expired =
    QStringLiteral("El rango de facturación de esta caja está vencido. Hay que registrar uno nuevo en el panel.");

}  // namespace

TEST_F(CashierRange, NumbersUpToTheEndOfTheRangeAndNoFurther) {
    // The end is inclusive: 10 of 10 is still issued and 11 is refused. A range both used up and
    // expired reports being used up, so that check comes first. Numbers are padded to eight
    // digits, and longer ones are not cut. The offset deadline of 03:00 UTC is 21:00 on 15 June
    // locally, yet 23:00 that evening is accepted, because the day counts and not the instant.
    const struct {
        const char* what;
        qint64 next, end;
        const char* deadline;
        QDateTime at;
        QString expected;  // the invoice number, or the refusal
    } cases[] = {
        {"next below the end", 7, 10, "2025-06-30", {QDate(2025, 6, 15), QTime(13, 30)}, "000-001-01-00000007"},
        {"next equal to the end", 10, 10, "2025-06-30", {QDate(2025, 6, 15), QTime(13, 30)}, "000-001-01-00000010"},
        {"one past the end", 11, 10, "2025-06-30", {QDate(2025, 6, 15), QTime(13, 30)}, usedUp},
        {"used up and expired", 11, 10, "2025-06-01", {QDate(2025, 6, 15), QTime(13, 30)}, usedUp},
        {"the deadline day, last second", 3, 10, "2025-06-30", {QDate(2025, 6, 30), QTime(23, 59, 59)},
         "000-001-01-00000003"},
        {"the day after, first second", 3, 10, "2025-06-30", {QDate(2025, 7, 1), QTime(0, 0, 1)}, expired},
        // 03:00 UTC on 16 June is still 15 June in Tegucigalpa: that local date is the deadline.
        {"offset deadline, its local day", 3, 10, "2025-06-16T03:00:00Z", {QDate(2025, 6, 15), QTime(23, 0)},
         "000-001-01-00000003"},
        {"offset deadline, next local day", 3, 10, "2025-06-16T03:00:00Z", {QDate(2025, 6, 16), QTime(1, 0)}, expired},
        // An end of day written with microseconds is still that day, not the next midnight.
        {"end of day in microseconds, that day", 3, 10, "2025-06-30T23:59:59.999999", {QDate(2025, 6, 30), QTime(23, 0)},
         "000-001-01-00000003"},
        {"end of day in microseconds, next day", 3, 10, "2025-06-30T23:59:59.999999-06:00",
         {QDate(2025, 7, 1), QTime(0, 0, 1)}, expired},
        {"nine digits are written whole", 123456789, 999999999, "2025-06-30", {QDate(2025, 6, 15), QTime(13, 30)},
         "000-001-01-123456789"},
    };
    for (const auto& c : cases) {
        // Overwrites the range left by the previous case, so the cases do not depend on each
        // other's numbers.
        setRange(range(c.next, c.end, c.deadline));
        now = c.at;
        const QString before = *storedRange();
        const QString l = seedLine("o1", 1000);
        try {
            const auto r = await(repo.charge("o1", {l}, {{cash, 1000}}, session, 0, QString(), QString()));
            // An acceptance where a refusal was expected fails here, because the number is then
            // compared with the message. The opposite mistake fails in the handler below.
            EXPECT_EQ(r.invoice.number, c.expected) << c.what;
            EXPECT_EQ(parseJson(*storedRange())["next_number"], c.next + 1) << c.what;
        } catch (const CashierException& e) {
            EXPECT_EQ(e.message, c.expected) << c.what;
            EXPECT_EQ(*storedRange(), before) << c.what;
            // The refused line stays unpaid on the order. This does no harm to later cases, since
            // they charge a line of their own.
            EXPECT_EQ(line(l).invoiceId, std::nullopt) << c.what;
        }
    }
}

TEST_F(CashierRange, TheLastNumberIsUsedOnceThenTheRangeIsUsedUp) {
    setRange(range(10, 10));
    EXPECT_EQ(chargeOne().invoice.number, QString("000-001-01-00000010"));
    // A used-up range is stored as next_number one past range_end, here 11 after 10, with no
    // separate mark.
    EXPECT_EQ(parseJson(*storedRange())["next_number"], 11);
    const qint64 invoices = await(db->count(db->invoices()));
    EXPECT_EQ(refusedOne(), usedUp);
    EXPECT_EQ(await(db->count(db->invoices())), invoices);
}

TEST_F(CashierRange, TheStoredRangeKeepsItsKeysAndTheDeadlineAsALocalDate) {
    // 03:00 UTC on 1 July is 21:00 on 30 June at UTC-6, so the range is written back with that
    // local date and without a time.
    setRange(range(41, 500, "2025-07-01T03:00:00.000Z"));
    chargeOne();
    EXPECT_EQ(*storedRange(), "{\"id\":9,\"cai\":\"CAI-77\",\"prefix\":\"000-001-01-\",\"range_start\":1,"
                              "\"range_end\":500,\"next_number\":42,\"deadline\":\"2025-06-30\"}");
}

TEST_F(CashierRange, ARefusedOrFailedChargeDoesNotUseANumber) {
    setRange(range(41, 500));
    const QString before = *storedRange();
    // Refused by the payment check.
    const QString l = seedLine("o1", 1000);
    EXPECT_EQ(refusal(repo.charge("o1", {l}, {{cash, 900}}, session, 0, QString(), QString())),
              "Faltan L 1.00 por cubrir.");
    EXPECT_EQ(*storedRange(), before);

    // Failed after the number was taken: the invoice id is already in use, so its insert fails.
    auto clash = InvoicesCompanion::insert({.id = QString("taken"),
                                            .orderId = QString("o1"),
                                            .sessionId = session,
                                            .customerName = QString("x"),
                                            .totalCents = 1,
                                            .issuedAt = now});
    await(db->insert(db->invoices(), clash));
    // Works on the same database, settings and clock as the fixture's repository and differs just
    // in its ids, so the session opened earlier is valid for it too.
    CashierRepository clashing(*db, db.settings(), [this] { return now; }, [] { return QString("taken"); });
    const QString snap = snapshot();
    EXPECT_THROW(await(clashing.charge("o1", {l}, {{cash, 1000}}, session, 0, QString(), QString())),
                 std::runtime_error);
    EXPECT_EQ(snapshot(), snap);
    EXPECT_EQ(*storedRange(), before);

    // Getting 41 here shows that neither the refusal nor the rolled-back charge used up a number.
    EXPECT_EQ(chargeOne().invoice.number, QString("000-001-01-00000041"));
}

// A till without a range can still charge. The invoice then has neither number nor CAI, and the
// charge does not create the setting.
TEST_F(CashierRange, WithoutARangeInvoicesHaveNoNumber) {
    const auto r = chargeOne();
    EXPECT_EQ(r.invoice.number, std::nullopt);
    EXPECT_EQ(r.invoice.cai, std::nullopt);
    EXPECT_EQ(storedRange(), std::nullopt);
}

TEST_F(CashierRange, AMalformedRangeFailsTheChargeWithItsDecodingError) {
    // The first text is not JSON at all, the second is well formed but lacks next_number. Both
    // must end in the same decoding error, and neither may be treated as having no range.
    for (const char* text : {"{not json", R"({"id":9,"cai":"C","prefix":"P","range_start":1,"range_end":9,"deadline":"2025-06-30"})"}) {
        await(db.settings().write("invoice_range", text));
        const QString l = seedLine("o1", 1000);
        const QString before = snapshot();
        EXPECT_THROW(await(repo.charge("o1", {l}, {{cash, 1000}}, session, 0, QString(), QString())), JsonTypeError)
            << text;
        EXPECT_EQ(snapshot(), before) << text;
        EXPECT_THROW(await(repo.invoiceRange()), JsonTypeError) << text;
    }
}

// The settings are written behind the repository's back between the reads, so a value cached from
// an earlier read would fail the later checks.
TEST_F(CashierRange, ReadersDecodeTheSettingsAfreshEachTime) {
    EXPECT_EQ(await(repo.branch()), std::nullopt);
    EXPECT_EQ(await(repo.invoiceRange()), std::nullopt);

    await(db.settings().write("branch", R"({"name":"Centro","rtn":"0801","brand":{"color":"#fff"}})"));
    auto b = await(repo.branch());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->name, "Centro");
    EXPECT_EQ(b->rtn, QString("0801"));
    // Without suggested_tip_percent the value falls back to 10, and the extra brand key does not
    // disturb the decoding. A missing name is an error, as the last text shows.
    EXPECT_DOUBLE_EQ(b->suggestedTipPercent, 10.0);
    await(db.settings().write("branch", R"({"name":"Centro","suggested_tip_percent":12})"));
    EXPECT_DOUBLE_EQ(await(repo.branch())->suggestedTipPercent, 12.0);
    await(db.settings().write("branch", R"({"legal_name":"x"})"));
    EXPECT_THROW(await(repo.branch()), JsonTypeError);

    setRange(range(41, 500));
    const auto r = await(repo.invoiceRange());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->nextNumber, 41);
    // A deadline given as a plain date decodes to local midnight at the start of that day. Charges
    // remain possible until the day ends, so it must not be compared as a point in time.
    EXPECT_EQ(r->deadline, QDateTime(QDate(2025, 6, 30), QTime(0, 0)));
}
