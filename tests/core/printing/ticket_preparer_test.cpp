// Tickets owed by committed changes: what happens when they cannot be laid out, and when two runs
// or a discard meet the same stand-in.

#include "core/data/local/demo_data.h"
#include "core/data/local/query.h"
#include "core/data/repositories/cashier_repository.h"
#include "core/data/repositories/order_repository.h"
#include "core/printing/io_transport.h"
#include "core/printing/print_service.h"
#include "core/printing/ticket_preparer.h"
#include "core/printing/ticket_request.h"

#include "support/await.h"
#include "support/fake_printer.h"
#include "support/ticket_terminal.h"
#include "support/wait.h"

#include <QCoroFuture>
#include <QPromise>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::await;
using qv::test::FakePrinter;
using qv::test::waitUntil;

namespace {

// The demonstration restaurant in a real file, with a fiscal range and both printers on a fake
// network printer.
// What outlives the terminal's objects: their folder and the printer they print to.
struct Surroundings {
    QTemporaryDir dir;
    FakePrinter printer;
};

struct Till : Surroundings, test::TicketTerminal {
    Till() : TicketTerminal(dir.path()) {
        seed(printer.port(), 500);
        session = await(cashier.openSession(10000));
    }

    // A take-away order with a kitchen line and a bar line, sent; its lines.
    QList<db::OrderItem> sentOrder(QString& orderId, std::optional<QString> waiter = std::nullopt) {
        orderId = await(orders.open({.channel = QString("llevar"), .terminalCode = QString("T01")}));
        await(orders.addItem(orderId, {.productId = 3}));
        await(orders.addItem(orderId, {.productId = 6}));
        return await(orders.sendToKitchen(orderId, waiter));
    }

    ChargeResult chargeAll(const QString& orderId, const QList<db::OrderItem>& lines) {
        QStringList ids;
        qint64 due = 0;
        for (const auto& l : lines) {
            ids << l.id;
            due += l.totalCents;
        }
        return await(cashier.charge(orderId, ids, {{1, due, std::nullopt, {}}}, session, 0, {}, {}, QString("Ana")));
    }

    QList<db::PrintJob> jobs() { return await(db.get(db::select(db.printJobs()).orderBy({db.printJobs().id.asc()}))); }

    QString session;
};

// Hands every ticket to the real transport; those for the port `held` wait, once started, until
// `release` is called: a printer that hangs for as long as the test likes.
class HoldingTransport : public PrintTransport {
public:
    explicit HoldingTransport(quint16 held) : _held(held) { _gate.start(); }
    ~HoldingTransport() override { release(); }
    void release() {
        if (!_gate.future().isFinished()) _gate.finish();
    }
    int waiting() const { return _waiting; }
    QCoro::Task<void> send(PrintTarget target, QByteArray bytes) override {
        if (target.port == _held && !_gate.future().isFinished()) {
            ++_waiting;
            co_await _gate.future();
            --_waiting;
        }
        co_await _inner->send(std::move(target), std::move(bytes));
    }

private:
    std::shared_ptr<PrintTransport> _inner = createPlatformTransport({});
    quint16 _held;
    QPromise<void> _gate;
    int _waiting = 0;
};

// A till whose kitchen printer hangs (until released) and whose receipt printer works.
struct TwoPrinters {
    QTemporaryDir dir;
    FakePrinter receipts;
    FakePrinter kitchen;
    std::shared_ptr<HoldingTransport> transport = std::make_shared<HoldingTransport>(kitchen.port());
};

struct HangingKitchen : TwoPrinters, test::TicketTerminal {
    HangingKitchen() : TicketTerminal(dir.path(), transport) {
        seed(receipts.port(), 500);
        await(db.update(db.printers(), db.printers().id.equals(2), db::PrintersCompanion{.port = qint64(kitchen.port())}));
    }
};

struct UnreadableCase {
    const char* name;
    const char* key;
    const char* bad;
    const char* good;
    const char* reason;
};

class UnreadableSetting : public ::testing::TestWithParam<UnreadableCase> {};

}  // namespace

// A setting the ticket needs does not read: the invoice and the close stand, their tickets stay
// owed with the reason in the queue, and come out once the setting is mended.
TEST_P(UnreadableSetting, LeavesTheTicketOwedWithItsReasonUntilMended) {
    const UnreadableCase& c = GetParam();
    Till t;
    await(t.settings.write(c.key, c.bad));
    QString order;
    const auto lines = t.sentOrder(order);
    const ChargeResult r = t.chargeAll(order, lines);
    ASSERT_TRUE(r.ticketJobId.has_value());
    const TicketOutcome invoice = await(t.tickets.print(*r.ticketJobId));
    EXPECT_FALSE(invoice.printed);
    EXPECT_EQ(invoice.notPrepared, QString::fromUtf8(c.reason));
    EXPECT_TRUE(invoice.stillOwed);
    EXPECT_TRUE(invoice.detail);

    const CloseResult closed = await(t.cashier.closeSession(t.session, {{100, 100}}, CloseReportBy{"Ana", "T01"}));
    ASSERT_TRUE(closed.reportJobId.has_value());
    const TicketOutcome report = await(t.tickets.print(*closed.reportJobId));
    EXPECT_EQ(report.notPrepared, QString::fromUtf8(c.reason));
    EXPECT_TRUE(report.stillOwed);

    const QString kept = "No se pudo preparar el ticket porque " + QString::fromUtf8(c.reason) + ".";
    for (qint64 id : {*r.ticketJobId, *closed.reportJobId}) {
        const auto job = await(t.db.getSingle(db::select(t.db.printJobs()).where(t.db.printJobs().id.equals(id))));
        EXPECT_EQ(job.status, "pendiente");
        EXPECT_EQ(job.lastError, kept);
        EXPECT_FALSE(job.address.has_value());
        EXPECT_TRUE(TicketRequest::of(job).has_value());
    }
    EXPECT_EQ(await(t.db.getSingle(db::select(t.db.printJobs()).where(t.db.printJobs().id.equals(*r.ticketJobId)))).title,
              "Factura " + *r.invoice.number);
    // Retrying while it still does not read changes nothing.
    EXPECT_EQ(await(t.tickets.prepareOwed()), 2);
    const int printedBefore = t.printer.jobs().size();

    await(t.settings.write(c.key, c.good));
    EXPECT_EQ(await(t.tickets.prepareOwed()), 0);
    ASSERT_TRUE(waitUntil([&] { return t.printer.jobs().size() == printedBefore + 2; }));
    EXPECT_TRUE(t.printer.jobs()[printedBefore].contains(r.invoice.number->toLatin1()));
    EXPECT_TRUE(t.printer.jobs()[printedBefore + 1].contains("T01"));
    for (const db::PrintJob& j : t.jobs()) {
        EXPECT_EQ(j.status, "impreso") << j.title.toStdString();
        EXPECT_FALSE(j.lastError.has_value()) << j.title.toStdString();
    }
    EXPECT_EQ(t.jobs().size(), 2);  // each ticket once
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnreadableSetting,
    ::testing::Values(
        UnreadableCase{"tipAsText", "branch", R"({"name":"Sucursal Centro","suggested_tip_percent":"10"})",
                       R"({"name":"Sucursal Centro","suggested_tip_percent":10})",
                       "los datos de la sucursal guardados no se pueden leer"},
        UnreadableCase{"branchNotAnObject", "branch", "[1, 2]", R"({"name":"Sucursal Centro"})",
                       "los datos de la sucursal guardados no se pueden leer"},
        UnreadableCase{"brandNotJson", "brand", "{not json", R"({"receipt_message":"Gracias"})",
                       "el logo o el mensaje del recibo guardados no se pueden leer"}),
    [](const auto& info) { return std::string(info.param.name); });

// The screen's own run and a retry meeting the same stand-ins queue each ticket once.
TEST(TicketPreparer, TwoRunsOnTheSameStandInsQueueEachTicketOnce) {
    Till t;
    QString order;
    const auto lines = t.sentOrder(order, QString("Luis"));
    const ChargeResult r = t.chargeAll(order, lines);
    ASSERT_EQ(t.jobs().size(), 2);  // both still stand-ins

    auto kitchen = t.tickets.printKitchenTickets(order);
    auto invoice = t.tickets.print(*r.ticketJobId);
    auto retry = t.tickets.prepareOwed();
    const TicketOutcome k = await(std::move(kitchen));
    const TicketOutcome i = await(std::move(invoice));
    EXPECT_EQ(await(std::move(retry)), 0);
    EXPECT_FALSE(k.notPrepared);
    EXPECT_FALSE(i.notPrepared);

    const auto jobs = t.jobs();
    ASSERT_EQ(jobs.size(), 3);  // two stations and the invoice
    QStringList titles;
    for (const db::PrintJob& j : jobs) {
        titles << j.title;
        EXPECT_FALSE(TicketRequest::of(j).has_value());
    }
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"Factura " + *r.invoice.number, "Para llevar · Barra", "Para llevar · Cocina caliente"}));
    // A last ticket through the same printer: once it is in, nothing sent before is still on its way.
    EXPECT_TRUE(await(t.print.printReceipt("fin", "x", "fin")));
    ASSERT_EQ(t.printer.jobs().size(), 4);
    EXPECT_EQ(t.printer.jobs().last(), "fin");
    EXPECT_TRUE(i.printed || await(t.db.getSingle(db::select(t.db.printJobs()).where(t.db.printJobs().id.equals(*r.ticketJobId)))).status == "impreso");
}

// A stand-in discarded from the queue before its ticket was laid out is never brought back.
TEST(TicketPreparer, ADiscardedStandInIsNotBroughtBack) {
    Till t;
    QString order;
    const ChargeResult r = t.chargeAll(order, t.sentOrder(order));
    await(t.print.discard(*r.ticketJobId));
    const TicketOutcome o = await(t.tickets.print(*r.ticketJobId));
    EXPECT_EQ(o.notPrepared, "se quitó de la cola de impresión antes de prepararlo");
    EXPECT_FALSE(o.stillOwed);
    EXPECT_EQ(await(t.tickets.prepareOwed()), 0);
    EXPECT_TRUE(t.jobs().isEmpty());
    // A last ticket through the same printer: once it is in, nothing sent before is still on its way.
    EXPECT_TRUE(await(t.print.printReceipt("fin", "x", "fin")));
    EXPECT_EQ(t.printer.jobs(), QList<QByteArray>{"fin"});
}

// What the waiter is told counts this send's tickets only, not what other changes still owe.
TEST(TicketPreparer, AKitchenSendCountsOnlyItsOwnTickets) {
    Till t;
    QString charged;
    const ChargeResult r = t.chargeAll(charged, t.sentOrder(charged));
    await(t.tickets.printKitchenTickets(charged));
    ASSERT_TRUE(r.ticketJobId.has_value());  // the invoice's ticket stays owed: nobody laid it out

    QString order;
    t.sentOrder(order, QString("Luis"));
    const TicketOutcome sent = await(t.tickets.printKitchenTickets(order));

    EXPECT_FALSE(sent.notPrepared);
    EXPECT_EQ(sent.unprinted, 0);
    const db::PrintJobsTable& jobs = t.db.printJobs();
    EXPECT_EQ(await(t.db.count(jobs, jobs.status.equals(QString("pendiente")))), 1);
    EXPECT_EQ(await(t.db.count(jobs, jobs.id.equals(*r.ticketJobId) && jobs.status.equals(QString("pendiente")))), 1);

    // With its printer off, both of its tickets are counted, and only those.
    await(t.db.update(t.db.printers(), t.db.printers().id.equals(2), db::PrintersCompanion{.port = qint64(1)}));
    QString offOrder;
    t.sentOrder(offOrder, QString("Luis"));
    EXPECT_EQ(await(t.tickets.printKitchenTickets(offOrder)).unprinted, 2);
}

// Tickets a terminal still owes at a start or a retry come out on each printer at its own pace:
// the receipts do not wait for a kitchen printer that hangs, since every owed ticket is laid out
// before any printer is tried.
class OwedTicketsPrint : public ::testing::TestWithParam<const char*> {};

TEST_P(OwedTicketsPrint, ReceiptsComeOutWhileTheKitchenPrinterHangs) {
    constexpr int kOrders = 5;
    HangingKitchen t;
    const QString session = await(t.cashier.openSession(10000));
    QStringList numbers;
    for (int i = 0; i < kOrders; ++i) {
        // Each send to the kitchen and each charge owes its tickets, oldest first: a send, then its
        // invoice.
        const QString order = await(t.orders.open({.channel = QString("llevar"), .terminalCode = QString("T01")}));
        await(t.orders.addItem(order, {.productId = 3}));
        await(t.orders.addItem(order, {.productId = 6}));
        const QList<db::OrderItem> lines = await(t.orders.sendToKitchen(order, QString("Luis")));
        qint64 due = 0;
        for (const auto& l : lines) due += l.totalCents;
        const ChargeResult r = await(t.cashier.charge(order, {lines[0].id, lines[1].id}, {{1, due, std::nullopt, {}}},
                                                      session, 0, {}, {}, QString("Ana")));
        numbers << *r.invoice.number;
    }
    await(t.cashier.closeSession(session, {{100, 100}}, CloseReportBy{"Ana", "T01"}));

    const bool retry = QString(GetParam()) == "retry";
    auto run = retry ? t.tickets.retry() : t.tickets.prepareOwed();

    // Every receipt, and the close report last, while the kitchen printer still holds its first.
    const bool receiptsOut = waitUntil([&] { return t.receipts.jobs().size() == kOrders + 1; }, 30000);
    EXPECT_EQ(t.transport->waiting(), 1);
    t.transport->release();
    EXPECT_EQ(await(std::move(run)), 0);
    ASSERT_TRUE(receiptsOut);
    for (int i = 0; i < kOrders; ++i) EXPECT_TRUE(t.receipts.jobs()[i].contains(numbers[i].toLatin1())) << i;
    EXPECT_TRUE(t.receipts.jobs()[kOrders].contains("T01"));
    // Two stations a send, each ticket once.
    ASSERT_TRUE(waitUntil([&] { return t.kitchen.jobs().size() == 2 * kOrders; }));
    const db::PrintJobsTable& jobs = t.db.printJobs();
    EXPECT_EQ(await(t.db.count(jobs, jobs.status.equals(QString("impreso")))), 3 * kOrders + 1);
    EXPECT_EQ(await(t.db.count(jobs)), 3 * kOrders + 1);
    EXPECT_EQ(t.receipts.jobs().size(), kOrders + 1);
}

INSTANTIATE_TEST_SUITE_P(StartAndRetry, OwedTicketsPrint, ::testing::Values("start", "retry"),
                         [](const auto& info) { return std::string(info.param); });
