/*
 * Exercises charging an order and closing a cash session against a TillFixture, then reads the
 * database and a local fake printer to see what was stored and sent. A Charger builds a
 * CheckoutModel from the order's chargeable items, and its chargeInput goes through
 * CheckoutCharge::run. Refusals arrive as a CashierException and must leave no invoice. Failures
 * that come after the charge or close is stored reach a callback instead, and the outcome is still
 * returned. A session has to be opened first, because its id goes into each charge and close.
 */
#include "features/cashier/cash_close.h"
#include "features/cashier/checkout_charge.h"
#include "features/cashier/checkout_model.h"

#include "support/fake_printer.h"
#include "support/wait.h"
#include "till_fixture.h"

#include "core/data/repositories/cashier_exception.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Charges the whole order as the checkout would, from its payment lines.
struct Charger {
    // Held by reference, so the fixture has to be declared before the Charger and outlive it.
    TillFixture& f;
    QString sessionId;
    int syncs = 0;
    // Exceptions handed to CheckoutCharge's failure callback. They do not come out of charge(), so
    // a test has to look here to notice them.
    QList<std::exception_ptr> lateFailures;

    // Methods and items go in before syncLines, which fits the payment lines to the due of those
    // items.
    CheckoutModel model(const QString& orderId) {
        CheckoutModel m;
        m.setMethods(await(f.db->get(db::select(f.db->paymentMethods()))));
        m.setItems(f.chargeable(orderId));
        m.syncLines();
        return m;
    }

    // std::get throws std::bad_variant_access when the model answers with a refusal text. A test
    // that catches a CashierException has therefore got past the model: an underpaid order still
    // yields a CheckoutChargeInput, and it is run that refuses it.
    ChargeOutcome charge(const QString& orderId, const CheckoutModel& m, QString name = {}) {
        const auto input = std::get<CheckoutChargeInput>(m.chargeInput());
        const CheckoutCharge action(f.cashier, f.tickets, [this] { ++syncs; },
                                    [this](std::exception_ptr e) { lateFailures << e; });
        return await(action.run({.orderId = orderId,
                                  .sessionId = sessionId,
                                  .itemIds = input.itemIds,
                                  .payments = input.payments,
                                  .tipCents = input.tipCents,
                                  .customerName = name,
                                  .cashierName = "Ana Cajera"}));
    }
};

qint64 invoiceCount(TillFixture& f) { return await(f.db->get(db::select(f.db->invoices()))).size(); }

TEST(CheckoutCharge, CashWithChangePrintsTheInvoiceAndPaysTheOrder) {
    TillFixture f;
    FakePrinter printer;
    f.addReceiptPrinter(printer.port());
    f.setInvoiceRange(42, 500);
    Charger c{f, await(f.cashier.openSession(50000))};
    const QString order = f.sentOrder({{3, 1}, {6, 2}});  // 185.00 + 2 x 35.00
    CheckoutModel m = c.model(order);
    // A wrong due would make the change and tip figures below meaningless, so the test stops here.
    ASSERT_EQ(m.due(), 25500);
    m.setTipPercent(10.0);
    m.line(m.lines()[0].key)->received = "300";
    // The 10 % tip on 25500 is 2550 and comes out of the cash too: 30000 - 25500 - 2550 leaves
    // 1950, or L 19.50.
    EXPECT_EQ(m.changeOf(m.lines()[0]), 30000 - 25500 - 2550);

    const ChargeOutcome out = c.charge(order, m, "  Juan Pérez ");
    EXPECT_TRUE(out.printed);
    EXPECT_TRUE(out.result.fullyPaid);
    EXPECT_EQ(out.result.changeCents, 30000 - 25500 - 2550);
    EXPECT_EQ(out.result.tipCents, 2550);
    // The number is dereferenced below, and reading an empty optional is undefined behaviour, so
    // this has to be an ASSERT.
    ASSERT_TRUE(out.result.invoice.number.has_value());
    EXPECT_EQ(out.result.invoice.customerName, "Juan Pérez");
    const auto jobs = await(f.db->get(db::select(f.db->printJobs())));
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].title, "Factura " + *out.result.invoice.number);
    EXPECT_EQ(c.syncs, 1);
    EXPECT_TRUE(c.lateFailures.isEmpty());
    // The fake printer takes its bytes through the event loop, so its job may show up later than
    // the outcome that says printed.
    ASSERT_TRUE(waitUntil([&] { return printer.jobs().size() == 1; }));
    EXPECT_TRUE(printer.jobs()[0].contains(out.result.invoice.number->toLatin1()));
    EXPECT_EQ(f.order(order).status, "pagado");
}

TEST(CheckoutCharge, ChangeOfEveryCashLineAddsUp) {
    TillFixture f;
    Charger c{f, await(f.cashier.openSession(0))};
    const QString order = f.sentOrder({{3, 1}, {6, 1}});  // 220.00
    CheckoutModel m = c.model(order);
    m.line(m.lines()[0].key)->amount = "100";
    m.line(m.lines()[0].key)->received = "105";
    // Added after the first amount is lowered, because the new line takes what is left: 220.00 -
    // 100.00 = 120.00.
    m.addOtherPayment();
    // Made a cash line so that it gives change as well: 122.50 - 120.00 = 2.50, which with 5.00
    // from the first line makes the 750 cents expected below.
    m.line(m.lines()[1].key)->methodId = 1;
    m.line(m.lines()[1].key)->received = "122.50";
    const ChargeOutcome out = c.charge(order, m);
    EXPECT_EQ(out.result.changeCents, 750);
    EXPECT_FALSE(out.printed);  // no receipt printer: the ticket waits in the queue
}

struct RefusalCase {
    const char* name;
    // May be left empty. The test checks it before the call, since calling an empty std::function
    // throws.
    std::function<void(TillFixture&)> setup;
    // Called without a check, so each row must give one, even if it does nothing.
    std::function<void(CheckoutModel&)> edit;
    const char* message;
};

class CheckoutRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CheckoutRefusal, RefusedVerbatimWithNothingWritten) {
    TillFixture f;
    Charger c{f, await(f.cashier.openSession(0))};
    // Runs before the order is sent and charged, so the invoice range it stores is the one the
    // charge meets.
    if (GetParam().setup) GetParam().setup(f);
    const QString order = f.sentOrder({{3, 1}, {6, 1}});  // 185.00 + 35.00 = 220.00
    CheckoutModel m = c.model(order);
    GetParam().edit(m);
    try {
        c.charge(order, m);
        FAIL() << "charged";
    } catch (const CashierException& e) {
        EXPECT_EQ(e.message, QString::fromUtf8(GetParam().message));
    }
    // The refusal must leave no trace: no invoice, both items still chargeable, and no sync asked
    // for.
    EXPECT_EQ(invoiceCount(f), 0);
    EXPECT_EQ(f.chargeable(order).size(), 2);
    EXPECT_EQ(c.syncs, 0);
}

// Sets the amount and method of the first line. Method 1 is cash; on the order of 220.00, an
// amount of 210 leaves 10.00 missing and 225.50 is 5.50 too much.
void firstLine(CheckoutModel& m, const QString& amount, qint64 method = 1) {
    m.line(m.lines()[0].key)->amount = amount;
    m.line(m.lines()[0].key)->methodId = method;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckoutRefusal,
    ::testing::Values(
        RefusalCase{"missing", {}, [](CheckoutModel& m) { firstLine(m, "210"); }, "Faltan L 10.00 por cubrir."},
        RefusalCase{"excess", {}, [](CheckoutModel& m) { firstLine(m, "225.50"); },
                    "Los pagos exceden la factura por L 5.50."},
        RefusalCase{"reference", {}, [](CheckoutModel& m) { firstLine(m, "220", 2); },
                    "El pago con Tarjeta necesita número de referencia."},
        RefusalCase{"blankReference", {},
                    [](CheckoutModel& m) {
                        firstLine(m, "220", 3);
                        // Blanks count as no reference. The model passes the text on as typed, so
                        // it is the charge that has to notice.
                        m.line(m.lines()[0].key)->reference = "   ";
                    },
                    "El pago con Transferencia necesita número de referencia."},
        RefusalCase{"cashLow", {}, [](CheckoutModel& m) { m.line(m.lines()[0].key)->received = "200"; },
                    "Lo recibido en efectivo no alcanza para ese pago."},
        RefusalCase{"cashLowWithTip", {},
                    [](CheckoutModel& m) {
                        // The tip of 22.00 is owed by the first cash line on top of its 220.00.
                        // The 230 received covers the bill but not the 242.00 needed.
                        m.setTipPercent(10.0);
                        m.line(m.lines()[0].key)->received = "230";
                    },
                    "Lo recibido en efectivo no alcanza para ese pago."},
        RefusalCase{"rangeUsedUp", [](TillFixture& f) { f.setInvoiceRange(501, 500); }, [](CheckoutModel&) {},
                    "Se agotó el rango de facturación de esta caja. Hay que registrar uno nuevo en el panel."},
        RefusalCase{"rangeExpired", [](TillFixture& f) { f.setInvoiceRange(3, 500, "2020-01-31"); },
                    [](CheckoutModel&) {},
                    "El rango de facturación de esta caja está vencido. Hay que registrar uno nuevo en el panel."}),
    [](const auto& info) { return std::string(info.param.name); });

// Listens on a given port of 127.0.0.1 and keeps what each connection sent.
class ReturningPrinter : public QObject {
public:
    // Takes a fixed port because the stored printer settings point there. A port that cannot be
    // opened throws at once rather than leaving the test to wait for a job that never comes.
    explicit ReturningPrinter(quint16 port) {
        if (!server.listen(QHostAddress::LocalHost, port)) throw std::runtime_error("port taken");
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so they are taken until
            // nextPendingConnection returns null.
            while (QTcpSocket* s = server.nextPendingConnection()) {
                // Shared by the two handlers below and owned by neither; the disconnect handler
                // deletes it once its bytes are copied into jobs.
                auto* buffer = new QByteArray;
                connect(s, &QTcpSocket::readyRead, s, [s, buffer] { buffer->append(s->readAll()); });
                connect(s, &QTcpSocket::disconnected, this, [this, s, buffer] {
                    // Picks up bytes still unread at the disconnect. A job is added only here, so
                    // each entry holds everything its connection sent.
                    buffer->append(s->readAll());
                    jobs << *buffer;
                    delete buffer;
                    // The socket is still emitting its signal, so it cannot be deleted directly.
                    s->deleteLater();
                });
            }
        });
    }
    QTcpServer server;
    QList<QByteArray> jobs;
};

TEST(CheckoutCharge, UnpluggedPrinterKeepsTheChargeAndPrintsWhenBack) {
    TillFixture f;
    quint16 port = 0;
    {
        // Lives just long enough to get a port number that was free, then its scope ends and
        // connections there find no listener.
        FakePrinter gone;
        port = gone.port();
    }  // unplugged: nothing listens there any more
    f.addReceiptPrinter(port);
    Charger c{f, await(f.cashier.openSession(0))};
    const QString order = f.sentOrder({{5, 2}});
    CheckoutModel m = c.model(order);
    m.line(m.lines()[0].key)->received = "200";
    const ChargeOutcome out = c.charge(order, m);
    EXPECT_FALSE(out.printed);
    EXPECT_TRUE(out.result.fullyPaid);
    EXPECT_EQ(out.result.changeCents, 20000 - 13000);
    EXPECT_EQ(invoiceCount(f), 1);
    // The job must have stayed in the queue under this status, with its bytes, for a later flush
    // to send.
    const auto pending = await(f.db->get(db::select(f.db->printJobs()).where(f.db->printJobs().status.equals("pendiente"))));
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].title, "Factura");  // no range: a ticket without number

    ReturningPrinter back(port);
    EXPECT_EQ(await(f.print.flush()), 0);
    ASSERT_TRUE(waitUntil([&] { return back.jobs.size() == 1; }));
    // Compared with the bytes read from the queue before the flush: the late print is the very
    // ticket stored at the charge.
    EXPECT_EQ(back.jobs[0], pending[0].bytes);
}

TEST(CheckoutCharge, AFailureAfterTheCommitNeverHidesTheCharge) {
    TillFixture f;
    FakePrinter printer;
    f.addReceiptPrinter(printer.port());
    // Text that does not parse as JSON makes the ticket fail, while the invoice itself does not
    // depend on it.
    await(f.settings.write("brand", "{not json"));
    Charger c{f, await(f.cashier.openSession(0))};
    const QString order = f.sentOrder({{6, 1}});
    const ChargeOutcome out = c.charge(order, c.model(order));
    EXPECT_FALSE(out.printed);
    EXPECT_TRUE(out.result.fullyPaid);
    EXPECT_EQ(c.lateFailures.size(), 1);
    EXPECT_EQ(invoiceCount(f), 1);
    // The sync is still asked for once, although the ticket failed.
    EXPECT_EQ(c.syncs, 1);
}

TEST(CashClose, AReportThatCannotBeBuiltNeverHidesTheClose) {
    TillFixture f;
    const QString session = await(f.cashier.openSession(5000));
    await(f.settings.write("branch", "[1, 2]"));  // not a branch: the report cannot be built
    QList<std::exception_ptr> late;
    const CashClose close(f.cashier, f.tickets, {}, [&](std::exception_ptr e) { late << e; });
    // Each pair is multiplied into the count: 100 x 50 = 5000, the same as the opening cash, so
    // the difference is 0.
    const CloseOutcome out = await(close.run(session, {{100, 50}}, "Ana Cajera", ""));
    EXPECT_FALSE(out.printed);
    EXPECT_EQ(late.size(), 1);
    EXPECT_EQ(out.result.countedCents, 5000);
    EXPECT_EQ(out.result.differenceCents(), 0);
    EXPECT_EQ(await(f.db->get(db::select(f.db->cashSessions())))[0].status, "cerrada");
}

// The difference is counted minus expected cash, so a shortage is negative: 100000 - 103500 =
// -3500.
struct CloseCase {
    const char* name;
    qint64 countedCents;
    qint64 differenceCents;
};

class CashCloseCount : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CashCloseCount, ClosesAndPrintsTheReport) {
    TillFixture f;
    FakePrinter printer;
    f.addReceiptPrinter(printer.port());
    const QString session = await(f.cashier.openSession(100000));
    Charger c{f, session};
    const QString order = f.sentOrder({{6, 1}});  // L 35.00 in cash
    c.charge(order, c.model(order));
    // The invoice has to be in before the close, so that the second job, at index 1, is surely the
    // report.
    ASSERT_TRUE(waitUntil([&] { return printer.jobs().size() == 1; }));

    int syncs = 0;
    const CashClose close(f.cashier, f.tickets, [&] { ++syncs; });
    const CloseOutcome out = await(close.run(session, {{1, GetParam().countedCents}}, "Ana Cajera", "T01"));
    // Opening cash of 100000 plus the cash sale of 3500. The count given to the close does not
    // change it.
    EXPECT_EQ(out.result.summary.expectedCashCents(), 103500);
    EXPECT_EQ(out.result.countedCents, GetParam().countedCents);
    EXPECT_EQ(out.result.differenceCents(), GetParam().differenceCents);
    EXPECT_TRUE(out.printed);
    EXPECT_EQ(syncs, 1);
    ASSERT_TRUE(waitUntil([&] { return printer.jobs().size() == 2; }));
    EXPECT_TRUE(printer.jobs()[1].contains("T01"));
    const auto sessions = await(f.db->get(db::select(f.db->cashSessions())));
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(sessions[0].status, "cerrada");
}

INSTANTIATE_TEST_SUITE_P(Table, CashCloseCount,
                         ::testing::Values(CloseCase{"short", 100000, -3500}, CloseCase{"exact", 103500, 0},
                                           CloseCase{"over", 110000, 6500}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
