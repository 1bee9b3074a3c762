/*
 * Exercises PrintService end to end on a test database: tests write printer, order and job rows,
 * call the queue, then read the job rows back and compare them with what a printer or transport
 * received. Two transports stand in where sockets are too coarse: one fails on chosen addresses or
 * payloads, the other wraps a real transport, logs starts and endings, and can hold a send open.
 * The fixture seeds one order, its table and two stations but no printers, so routing depends on
 * the rows each test adds. Job rows stay after printing, which is why status, attempts and last
 * error can be checked afterwards.
 */
#include "core/async/detach.h"
#include "core/data/local/query.h"
#include "core/printing/io_transport.h"
#include "core/printing/kitchen_ticket.h"
#include "core/printing/print_exception.h"
#include "core/printing/print_service.h"

#include "support/fake_printer.h"
#include "support/hostile_printer.h"
#include "support/test_database.h"
#include "support/wait.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <gtest/gtest.h>

#include <map>

using namespace qv;
using qv::test::await;
using qv::test::FakePrinter;

namespace {

// The two times differ by 20 minutes so a ticket shows which one it used: a job's creation time
// comes from the queue's clock, 12:30, while the printed time comes from the lines' send time,
// 12:10.
const QDateTime kNow(QDate(2024, 3, 5), QTime(12, 30));
const QDateTime kSent(QDate(2024, 3, 5), QTime(12, 10));

// A transport that counts sends and fails on chosen addresses; every other send is delivered.
class ScriptedTransport : public PrintTransport {
public:
    // The send is recorded before any failure is thrown, so `sent` and `payloads` count attempts,
    // not deliveries. A printer listed as both down and broken throws PrintException, because that
    // check comes first.
    QCoro::Task<void> send(PrintTarget target, QByteArray bytes) override {
        // `sent` and `payloads` are parallel lists: entry i of one belongs to entry i of the
        // other, so both must grow together here.
        sent << target;
        payloads << bytes;
        // This runs after the send is recorded and before it succeeds, so the queue is in the
        // middle of a run, with later jobs still to come, when the row disappears.
        if (discardDuringSend) {
            // Someone discards a job from the pending list while the queue waits on a printer.
            const qint64 id = *std::exchange(discardDuringSend, std::nullopt);
            // The request was already emptied by the exchange above, so later sends in the same
            // run do not discard again. `queue` must point to a live service by now.
            co_await queue->discard(id);
        }
        // PrintException is the failure the queue takes as the printer's own: it is written on the
        // job, counted as an attempt, and the job stays pending.
        if (target.address == "fails" || down.contains(target.address)) throw PrintException("sin papel");
        // Anything else is treated as a fault of the program: the run breaks off and the job's
        // attempts stay unchanged. Matching on payload as well lets one job break on a printer
        // whose other jobs print.
        if (target.address == "breaks" || broken.contains(target.address) || brokenPayloads.contains(bytes))
            throw std::runtime_error("transport bug");
        co_return;
    }
    // What each printer ("address:port") was sent, in order.
    std::map<QString, QList<QByteArray>> byPrinter() const {
        // Groups by printer because only the order within one printer is fixed; how the sends of
        // different printers interleave is left free. It walks `sent` and indexes `payloads` with
        // the same number, so a test that empties one list before calling this must empty both.
        std::map<QString, QList<QByteArray>> out;
        for (qsizetype i = 0; i < sent.size(); ++i)
            out[sent[i].address + ":" + QString::number(sent[i].port)] << payloads[i];
        return out;
    }
    QList<PrintTarget> sent;
    QList<QByteArray> payloads;
    QSet<QString> down;    // printers that fail as a printer does
    QSet<QString> broken;  // printers whose sends fail with another error
    QSet<QByteArray> brokenPayloads;
    // Not owned, and needed only when `discardDuringSend` is set.
    PrintService* queue = nullptr;
    std::optional<qint64> discardDuringSend;
};

// Hands every ticket to the real transport and records, by port, when each delivery starts and
// how it ends.
// Sends to the ports in `held` wait, once started, until `release` is called.
class RecordingTransport : public PrintTransport {
public:
    // The promise is started here so that its future is unfinished, and can be waited on, from the
    // first send.
    explicit RecordingTransport(std::shared_ptr<PrintTransport> inner) : _inner(std::move(inner)) { _gate.start(); }
    ~RecordingTransport() override { release(); }
    // The gate opens once and stays open: after this, a send to a held port waits on a finished
    // future and goes straight on. The check lets the destructor call it again after a test
    // already has.
    void release() {
        if (!_gate.future().isFinished()) _gate.finish();
    }
    QCoro::Task<void> send(PrintTarget target, QByteArray bytes) override {
        // The port is copied first because `target` is moved into the inner send, and the event
        // lines after that still need it.
        const int port = target.port;
        // Logged before the wait on the gate, so a test can see that a held send has started while
        // nothing has reached the real transport yet.
        events << QString("send %1").arg(port);
        if (held.contains(port)) co_await _gate.future();
        try {
            // A printer's failure is logged and thrown on, so the queue sees what the real
            // transport threw. Another kind of error passes through with no ending event, leaving
            // only its "send" line.
            co_await _inner->send(std::move(target), std::move(bytes));
        } catch (const PrintException&) {
            events << QString("failed %1").arg(port);
            throw;
        }
        events << QString("sent %1").arg(port);
    }
    QStringList events;
    QSet<int> held;

private:
    std::shared_ptr<PrintTransport> _inner;
    QPromise<void> _gate;
};

// Google Test builds a new fixture object for each test, so rows added by one are not meant to be
// relied on by another. Order "o1" sits on table 4, which gives its tickets the destination "Mesa
// 4".
class PrintServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto order = db::OrdersCompanion::insert(
            {.id = QString("o1"), .number = QString("A-17"), .channel = QString("mesa"), .openedAt = kNow});
        // The table id is set apart from the required fields. The table row is inserted with the
        // same explicit id, 4, since the destination is found by looking that row up.
        order.tableId = std::optional<qint64>(4);
        await(db->insert(db->orders(), order));
        auto table = db::DiningTablesCompanion::insert({.area = QString("Salón"), .name = QString("Mesa 4")});
        table.id = qint64(4);
        await(db->insert(db->diningTables(), table));
        // Explicit ids let tests name stations by number: 1 is Parrilla and 2 is Bar. A line
        // without a station goes under the title "Cocina", which has no row here.
        for (auto [id, name] : {std::pair{1, "Parrilla"}, std::pair{2, "Bar"}}) {
            auto s = db::KitchenStationsCompanion::insert({.name = QString(name)});
            s.id = qint64(id);
            await(db->insert(db->kitchenStations(), s));
        }
    }

    // A null `station` makes a printer that belongs to no station, the kind kitchen tickets fall
    // back to. A null `address` is written as null, which leaves the printer unusable. Ids are
    // chosen by the caller because tests check which printer a job was given.
    void addPrinter(qint64 id, const QString& name, const QString& purpose, const QString& connection,
                    std::optional<QString> address, std::optional<qint64> station = std::nullopt, qint64 port = 9100,
                    qint64 paper = 80) {
        auto p = db::PrintersCompanion::insert({.name = name, .purpose = purpose, .connection = connection});
        p.id = id;
        p.address = address;
        p.kitchenStationId = station;
        p.port = port;
        p.paperWidthMm = paper;
        await(db->insert(db->printers(), p));
    }

    // Builds the line in memory only and inserts nothing: printKitchenTickets works from the lines
    // it is handed. Passing a null `sentAt` makes a line that carries no send time.
    db::OrderItem line(const QString& id, const QString& name, std::optional<qint64> station,
                       std::optional<QDateTime> sentAt = kSent) {
        db::OrderItem l{};
        l.id = id;
        l.orderId = "o1";
        l.productName = name;
        l.quantity = 1;
        l.kitchenStationId = station;
        l.sentAt = sentAt;
        l.createdAt = kNow;
        return l;
    }

    // A kitchen printer that never answers holding three tickets, and the till's receipt printer.
    void kitchenJobsForADeadPrinter(const test::FakePrinter& dead, const test::FakePrinter& till) {
        addPrinter(1, "Cocina", "comanda", "lan", QString("127.0.0.1"), std::nullopt, dead.port());
        addPrinter(2, "Caja", "factura", "lan", QString("127.0.0.1"), std::nullopt, till.port());
        for (int i = 0; i < 3; ++i) {
            auto job = db::PrintJobsCompanion::insert({.orderId = QString("o1"), .title = QString("Mesa 4 · Cocina"),
                                                       .bytes = QByteArray("comanda"), .createdAt = kNow});
            // Address and port are put on the job itself, since that is what the queue sends to.
            // The jobs get no printer id, yet they are still grouped as one printer because their
            // address and port match.
            job.address = std::optional<QString>(QString("127.0.0.1"));
            job.port = qint64(dead.port());
            await(db->insert(db->printJobs(), job));
        }
    }

    QList<db::PrintJob> jobs() {
        // Ascending id is also the order of queuing, so index 0 is the oldest job. Printed jobs
        // are included; discarded ones are gone and shift the indexes after them.
        return await(db->get(db::select(db->printJobs()).orderBy({db->printJobs().id.asc()})));
    }

    PrintService service(std::shared_ptr<PrintTransport> transport) {
        // The service is built directly in the caller's variable, with no move or copy. The fixed
        // clock makes `createdAt` of the jobs it queues exactly comparable.
        return PrintService(*db, std::move(transport), [] { return kNow; });
    }

    test::TestDatabase db;
};

}  // namespace

// Four lines give three jobs. Station 1 comes first with l1 and l4, station 2 next with l2, and
// the line without a station last; l4 joins its station's ticket although it is listed after the
// others.
TEST_F(PrintServiceTest, OneJobPerStationInTheOrderOfTheirFirstLines) {
    FakePrinter barPrinter;
    FakePrinter kitchenPrinter;
    addPrinter(1, "Caja", "factura", "lan", QString("127.0.0.1"));  // receipts only: never for kitchen tickets
    addPrinter(2, "Barra", "comanda", "lan", QString("127.0.0.1"), 2, barPrinter.port(), 58);
    addPrinter(3, "Cocina general", "ambos", "lan", QString("127.0.0.1"), std::nullopt, kitchenPrinter.port());
    PrintService queue(*db, createPlatformTransport({}), [] { return kNow; });

    auto withOption = line("l1", "Churrasco", 1);
    // The option is stored under the line's id, "l1", and must turn up beneath Churrasco on the
    // ticket; the line struct itself carries no options.
    auto mod = db::OrderItemModifiersCompanion::insert(
        {.id = QString("m1"), .orderItemId = QString("l1"), .modifierId = qint64(9), .name = QString("Término medio")});
    await(db->insert(db->orderItemModifiers(), mod));
    const QList<db::OrderItem> lines{withOption, line("l2", "Limonada", 2), line("l3", "Pan", std::nullopt),
                                     line("l4", "Costilla", 1, std::nullopt)};
    // The result is the number of jobs still pending after the run, so 0 means that all three were
    // printed.
    EXPECT_EQ(await(queue.printKitchenTickets(lines, "o1", "Ana")), 0);

    const QList<db::PrintJob> all = jobs();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].title, "Mesa 4 · Parrilla");
    EXPECT_EQ(all[1].title, "Mesa 4 · Bar");
    EXPECT_EQ(all[2].title, "Mesa 4 · Cocina");
    // Parrilla has no printer of its own: the first kitchen printer without a station.
    EXPECT_EQ(all[0].printerId, 3);
    // The bar has its own printer, so the general one is passed over and its 58 mm paper width is
    // copied to the job.
    EXPECT_EQ(all[1].printerId, 2);
    EXPECT_EQ(all[1].paperWidthMm, 58);
    EXPECT_EQ(all[2].printerId, 3);
    for (const db::PrintJob& j : all) {
        EXPECT_EQ(j.status, "impreso");
        // Attempts count failures only: a job printed at the first try keeps 0.
        EXPECT_EQ(j.attempts, 0);
        EXPECT_EQ(j.orderId, "o1");
        EXPECT_EQ(j.createdAt, kNow);
        EXPECT_FALSE(j.lastError);
    }
    // Rebuilding the ticket with the same function ties the test to the inputs the queue chose.
    // Costilla has no send time of its own, and the ticket still carries 12:10 from Churrasco.
    EXPECT_EQ(all[0].bytes,
              buildKitchenTicket("Mesa 4",
                                 {{1, "Churrasco", {"Término medio"}, std::nullopt, std::nullopt},
                                  {1, "Costilla", {}, std::nullopt, std::nullopt}},
                                 "A-17", 80, kSent, "Parrilla", "Ana"));

    // Each ticket reached its printer exactly once.
    ASSERT_TRUE(test::waitUntil([&] { return barPrinter.jobs().size() == 1 && kitchenPrinter.jobs().size() == 2; }));
    EXPECT_EQ(barPrinter.jobs()[0], all[1].bytes);
    // The general printer takes two tickets, Parrilla's as job 1 and the stationless one as job 3,
    // and must get them in that order.
    EXPECT_EQ(kitchenPrinter.jobs()[0], all[0].bytes);
    EXPECT_EQ(kitchenPrinter.jobs()[1], all[2].bytes);
    // The padding pins the 58 mm layout: 11 characters of "Pedido A-17", 16 spaces and 5 of the
    // time make a line of 32.
    EXPECT_TRUE(all[1].bytes.contains(QByteArray("Pedido A-17") + QByteArray(16, ' ') + "12:10\n"));
}

// Covers three ways to have nowhere to print: a printer with an empty address, one whose
// connection is not supported though it has an address, and no matching printer at all. The
// tickets are still saved, so no order is lost for want of a printer.
TEST_F(PrintServiceTest, JobsWithoutAUsablePrinterStayPendingWithTheReason) {
    addPrinter(5, "Barra", "comanda", "windows", QString(""), 2);
    addPrinter(6, "Horno", "comanda", "bluetooth", QString("AA:BB"), 1);
    auto transport = std::make_shared<ScriptedTransport>();
    PrintService queue = service(transport);

    const QList<db::OrderItem> lines{line("l1", "Pizza", 1), line("l2", "Cerveza", 2), line("l3", "Pan", std::nullopt)};
    // All three count as pending, and none reaches the transport.
    EXPECT_EQ(await(queue.printKitchenTickets(lines, "o1", "Ana")), 3);
    EXPECT_TRUE(transport->sent.isEmpty());

    const QList<db::PrintJob> all = jobs();
    ASSERT_EQ(all.size(), 3);
    // The job keeps the connection of the printer that was picked but not its address; "AA:BB" is
    // dropped below. A job without an address is one the queue cannot send.
    EXPECT_EQ(all[0].lastError, "La impresora \"Horno\" no tiene dirección o su conexión (bluetooth) aún no se admite.");
    EXPECT_EQ(all[0].connection, "bluetooth");
    EXPECT_EQ(all[1].lastError, "La impresora \"Barra\" no tiene dirección o su conexión (windows) aún no se admite.");
    // Both printers belong to a station, so neither serves as the general kitchen printer for the
    // line without one.
    EXPECT_EQ(all[2].lastError, "La estación \"Cocina\" no tiene impresora configurada.");
    EXPECT_FALSE(all[2].printerId);
    // With no printer to copy from, the job falls back to these defaults: lan, port 9100 and 80
    // mm.
    EXPECT_EQ(all[2].connection, "lan");
    EXPECT_EQ(all[2].port, 9100);
    EXPECT_EQ(all[2].paperWidthMm, 80);
    for (const db::PrintJob& j : all) {
        EXPECT_FALSE(j.address);
        EXPECT_EQ(j.status, "pendiente");
        EXPECT_EQ(j.attempts, 0);
    }
    // They stay so on later flushes.
    EXPECT_EQ(await(queue.flush()), 3);
    EXPECT_EQ(jobs()[2].attempts, 0);
    EXPECT_TRUE(transport->sent.isEmpty());
}

// No printers are added, so the jobs just stay pending; only the titles matter. These orders have
// no table, so the channel decides the first half of the title and the station the second.
TEST_F(PrintServiceTest, DestinationByTableOrChannel) {
    auto transport = std::make_shared<ScriptedTransport>();
    PrintService queue = service(transport);
    const std::pair<const char*, const char*> cases[] = {
        {"llevar", "Para llevar"}, {"domicilio", "A domicilio"}, {"mostrador", "Pedido"}};
    int n = 0;
    for (const auto& [channel, destination] : cases) {
        const QString id = QString("x%1").arg(++n);
        await(db->insert(db->orders(), db::OrdersCompanion::insert({.id = id, .number = QString("B-%1").arg(n),
                                                                     .channel = QString(channel), .openedAt = kNow})));
        auto l = line("l" + id, "Taco", 2);
        l.orderId = id;
        await(queue.printKitchenTickets({l}, id, "Ana"));
        EXPECT_EQ(jobs().last().title, QString(destination) + " · Bar");
    }
    // A table id whose row is gone falls back to the channel.
    auto order = db::OrdersCompanion::insert(
        {.id = QString("x9"), .number = QString("B-9"), .channel = QString("llevar"), .openedAt = kNow});
    // Table 99 is never inserted, so the lookup finds nothing and "llevar" gives the destination.
    // The null station gives "Cocina".
    order.tableId = std::optional<qint64>(99);
    await(db->insert(db->orders(), order));
    await(queue.printKitchenTickets({line("l9", "Taco", std::nullopt)}, "x9", "Ana"));
    EXPECT_EQ(jobs().last().title, "Para llevar · Cocina");
}

// With no lines the call returns 0 before it looks for the order, so even an unknown id is
// accepted. With a line the order is needed, and the failure comes before any job is written.
TEST_F(PrintServiceTest, NothingToSendReadsNothingAndAMissingOrderFails) {
    PrintService queue = service(std::make_shared<ScriptedTransport>());
    EXPECT_EQ(await(queue.printKitchenTickets({}, "no-such-order", "Ana")), 0);
    EXPECT_ANY_THROW(await(queue.printKitchenTickets({line("l1", "Pan", 1)}, "no-such-order", "Ana")));
    EXPECT_TRUE(jobs().isEmpty());
}

// Follows one failing job through four runs while the printer's row changes beneath it. A job
// keeps the address it was queued with, so job 1 goes on trying "fails" even after the printer is
// moved to "ok".
TEST_F(PrintServiceTest, FlushCountsWhatIsStillPendingAndRecordsFailures) {
    auto transport = std::make_shared<ScriptedTransport>();
    PrintService queue = service(transport);
    addPrinter(1, "Caja", "factura", "lan", QString("fails"));
    await(queue.printReceipt("first", "s1", "Cierre de caja"));  // fails: attempts 1
    // The inner empty optional writes a null address; leaving the field out of the companion would
    // leave the column as it was.
    await(db->update(db->printers(), db->printers().id.equals(1), db::PrintersCompanion{.address = std::optional<QString>()}));
    // None of "s1", "o2" and "o3" has an order row: a receipt is queued without looking the order
    // up.
    await(queue.printReceipt("second", "o2", "Factura"));  // unusable printer: no address
    await(db->update(db->printers(), db->printers().id.equals(1),
                     db::PrintersCompanion{.address = std::optional<QString>(QString("ok"))}));
    EXPECT_TRUE(await(queue.printReceipt("third", "o3", "Factura 00000003")));
    // The printer that failed gets a pass from each receipt, which does not wait for it.
    ASSERT_TRUE(test::waitUntil([&] { return jobs()[0].attempts == 3; }));

    QList<db::PrintJob> all = jobs();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].attempts, 3);  // tried by each of the three flushes
    EXPECT_EQ(all[0].lastError, "sin papel");
    EXPECT_EQ(all[0].status, "pendiente");
    // Job 2 was queued while the printer had no address. It is not picked up once the printer has
    // one, so it has no tries and keeps its reason.
    EXPECT_EQ(all[1].attempts, 0);
    EXPECT_EQ(all[1].lastError, "No hay impresora de facturas configurada.");
    EXPECT_EQ(all[2].status, "impreso");

    // Emptied so that the next check counts the sends of this flush alone. Two jobs are left
    // pending, but only job 1 has an address to try.
    transport->sent.clear();
    EXPECT_EQ(await(queue.flush()), 2);
    all = jobs();
    EXPECT_EQ(all[0].attempts, 4);
    EXPECT_EQ(all[1].attempts, 0);
    ASSERT_EQ(transport->sent.size(), 1);  // printed jobs are not sent again
    EXPECT_EQ(transport->sent[0], (PrintTarget{"lan", "fails", 9100, 80, "Cierre de caja"}));
}

// A run must look at each job again just before sending it: the second row is deleted while the
// first is being sent, so a list read at the start would still hold it.
TEST_F(PrintServiceTest, AJobDiscardedDuringARunIsNotSent) {
    auto transport = std::make_shared<ScriptedTransport>();
    PrintService queue = service(transport);
    // Must be set before the flush, because the transport calls discard through this pointer.
    transport->queue = &queue;
    QList<qint64> ids;
    for (const char* bytes : {"first", "second", "third"}) {
        auto job = db::PrintJobsCompanion::insert(
            {.orderId = QString("o1"), .title = QString("t"), .bytes = QByteArray(bytes), .createdAt = kNow});
        job.address = std::optional<QString>(QString("ok"));
        ids << await(db->insert(db->printJobs(), job));
    }
    transport->discardDuringSend = ids[1];
    // Discarding deletes the row, so the job counts neither as pending nor as printed: three were
    // queued and two rows remain.
    EXPECT_EQ(await(queue.flush()), 0);
    EXPECT_EQ(transport->payloads, (QList<QByteArray>{"first", "third"}));
    const QList<db::PrintJob> all = jobs();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].status, "impreso");
    EXPECT_EQ(all[1].status, "impreso");
}

TEST_F(PrintServiceTest, OtherTransportErrorsEndTheRunAndReachTheCaller) {
    auto transport = std::make_shared<ScriptedTransport>();
    PrintService queue = service(transport);
    addPrinter(1, "Caja", "factura", "lan", QString("breaks"));
    // The receipt was saved before the send broke, so it is still there to print later, and the
    // error does not count as a try.
    EXPECT_THROW(await(queue.printReceipt("x", "o1", "Factura")), std::runtime_error);
    EXPECT_EQ(jobs()[0].attempts, 0);
    EXPECT_EQ(jobs()[0].status, "pendiente");
}

// The paper width and the receipt's destination must come from the same choice of printer, or the
// receipt would be laid out for the wrong paper.
TEST_F(PrintServiceTest, ReceiptPrinterAndPaperWidth) {
    auto transport = std::make_shared<ScriptedTransport>();
    PrintService queue = service(transport);
    // With no receipt printer the width falls back to 80.
    EXPECT_EQ(await(queue.receiptPaperWidth()), 80);
    // False says that this receipt was not printed. It is kept as a pending job all the same.
    EXPECT_FALSE(await(queue.printReceipt("ticket", "o1", "Factura")));
    EXPECT_EQ(jobs()[0].lastError, "No hay impresora de facturas configurada.");
    EXPECT_EQ(jobs()[0].status, "pendiente");

    addPrinter(7, "Comandas", "comanda", "lan", QString("ok"));
    addPrinter(9, "Caja 2", "factura", "lan", QString("ok"), std::nullopt, 9100, 80);
    // Printer 7 takes kitchen tickets only. Of the two that take receipts, 8 is chosen over 9
    // although it was added later, and the widths 58 and 80 show which one was used. A windows
    // printer is usable once it has an address.
    addPrinter(8, "Caja", "ambos", "windows", QString("EPSON TM"), std::nullopt, 9100, 58);
    EXPECT_EQ(await(queue.receiptPaperWidth()), 58);
    // True speaks for this receipt alone: the first one, queued with no printer, is still pending.
    EXPECT_TRUE(await(queue.printReceipt("ticket 2", "o1", "Factura 00000001")));
    EXPECT_EQ(transport->sent.last(), (PrintTarget{"windows", "EPSON TM", 9100, 58, "Factura 00000001"}));
    EXPECT_EQ(jobs().last().printerName, "Caja");
}

// QCoro tasks start when they are called, so all three flushes are under way before the first is
// awaited. If each sent what it saw pending, three jobs would make up to nine connections.
TEST_F(PrintServiceTest, TwoFlushesAtOnceSendEachJobOnce) {
    FakePrinter printer;
    addPrinter(1, "Caja", "ambos", "lan", QString("127.0.0.1"), std::nullopt, printer.port());
    PrintService queue(*db, createPlatformTransport({}), [] { return kNow; });
    for (int i = 0; i < 3; ++i) {
        auto job = db::PrintJobsCompanion::insert({.orderId = QString("o1"), .title = QString("t%1").arg(i),
                                                   .bytes = QByteArray("job ") + QByteArray::number(i), .createdAt = kNow});
        job.address = std::optional<QString>(QString("127.0.0.1"));
        job.port = qint64(printer.port());
        await(db->insert(db->printJobs(), job));
    }
    auto first = queue.flush();
    auto second = queue.flush();
    auto third = queue.flush();
    // Tasks can be moved but not copied, so each is handed over to `await`. Every flush reports 0,
    // including those that found the work already done.
    EXPECT_EQ(await(std::move(first)), 0);
    EXPECT_EQ(await(std::move(second)), 0);
    EXPECT_EQ(await(std::move(third)), 0);
    ASSERT_TRUE(test::waitUntil([&] { return printer.jobs().size() >= 3; }));
    // Waiting for at least three would pass as soon as the third arrived; handling the remaining
    // events lets a duplicate show up before the exact comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(printer.jobs(), (QList<QByteArray>{"job 0", "job 1", "job 2"}));
    EXPECT_EQ(printer.connectionsAccepted(), 3);
}

// Each call must answer for its own job. The second must not return on the strength of a run that
// began before its job existed, and neither receipt may be sent twice.
TEST_F(PrintServiceTest, AFlushAskedForDuringARunSeesJobsQueuedMeanwhile) {
    auto transport = std::make_shared<ScriptedTransport>();
    PrintService queue = service(transport);
    addPrinter(1, "Caja", "factura", "lan", QString("ok"));
    auto running = queue.printReceipt("a", "o1", "Factura 1");
    auto second = queue.printReceipt("b", "o2", "Factura 2");  // queued while the first may be flushing
    EXPECT_TRUE(await(std::move(running)));
    EXPECT_TRUE(await(std::move(second)));
    EXPECT_EQ(transport->payloads, (QList<QByteArray>{"a", "b"}));
}

// Takes a real transport through three failures: a refused connection, one that is never answered,
// and one that is accepted but not read. Each must leave its own message on the job.
TEST_F(PrintServiceTest, RealPrinterFailuresAreRecordedOnTheJob) {
    FakePrinter refusing(FakePrinter::Mode::Refuse);
    FakePrinter silent(FakePrinter::Mode::NeverAnswer);
    FakePrinter stuck(FakePrinter::Mode::AcceptNoRead);
    addPrinter(1, "Caja", "factura", "lan", QString("127.0.0.1"), std::nullopt, refusing.port());
    PrintService queue(*db, std::make_shared<IoTransport>(TicketSurfaceFactory{}, 200, 300), [] { return kNow; });

    EXPECT_FALSE(await(queue.printReceipt("x", "o1", "Factura")));
    EXPECT_EQ(jobs()[0].lastError,
              QString("No se pudo conectar con la impresora en 127.0.0.1:%1 (rechazó la conexión).").arg(refusing.port()));
    EXPECT_EQ(jobs()[0].attempts, 1);

    // Empties the whole table, so the next receipt is at index 0 again and the old job, which
    // still holds the previous port, is not tried first.
    await(db->deleteWhere(db->printJobs()));
    // A null condition updates every row, here the single printer.
    await(db->update(db->printers(), std::nullopt, db::PrintersCompanion{.port = qint64(silent.port())}));
    EXPECT_FALSE(await(queue.printReceipt("x", "o1", "Factura")));
    EXPECT_EQ(jobs()[0].lastError,
              QString("No se pudo conectar con la impresora en 127.0.0.1:%1 (no respondió a tiempo).").arg(silent.port()));

    await(db->deleteWhere(db->printJobs()));
    await(db->update(db->printers(), std::nullopt, db::PrintersCompanion{.port = qint64(stuck.port())}));
    // 32 MiB is far more than socket buffers usually hold. A short ticket could be taken in full
    // by the system although the printer reads nothing, and the stall would not be noticed.
    EXPECT_FALSE(await(queue.printReceipt(QByteArray(32 * 1024 * 1024, 'x'), "o1", "Factura")));
    EXPECT_EQ(jobs()[0].lastError,
              QString("La impresora en 127.0.0.1:%1 dejó de recibir el ticket antes del final.").arg(stuck.port()));
}

// A printer with a small buffer that stops reading after the first 1,000 bytes has not got the
// ticket: it stays pending with what happened and goes out whole on the next try, once; the
// tickets behind it on the same printer follow.
TEST_F(PrintServiceTest, ATicketThatAPrinterStoppedReadingIsTriedAgainAndPrintedOnce) {
    test::HostilePrinter printer(test::HostilePrinter::Mode::StopReadingAfter, 1000);
    addPrinter(1, "Caja", "factura", "lan", QString("127.0.0.1"), std::nullopt, printer.port());
    PrintService queue(*db, std::make_shared<IoTransport>(TicketSurfaceFactory{}, 4000, 300, 5000), [] { return kNow; });
    // Thirty times what the printer reads before it stops, so the rest has to wait in buffers.
    const QByteArray first(30000, 'a');

    // Uses connection 0. The next receipt makes the queue try this job again on connection 1,
    // which is why it shows two attempts while "segundo" has none.
    EXPECT_FALSE(await(queue.printReceipt(first, "o1", "Factura 1")));
    EXPECT_FALSE(await(queue.printReceipt("segundo", "o1", "Factura 2")));
    QList<db::PrintJob> all = jobs();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].status, "pendiente");
    EXPECT_EQ(all[0].attempts, 2);
    EXPECT_EQ(all[0].lastError,
              QString("La impresora en 127.0.0.1:%1 dejó de recibir el ticket antes del final.").arg(printer.port()));
    EXPECT_EQ(all[1].attempts, 0);  // waits behind the first, in order

    printer.readEverything();  // the paper is back
    EXPECT_EQ(await(queue.flush()), 0);
    all = jobs();
    EXPECT_EQ(all[0].status, "impreso");
    EXPECT_EQ(all[1].status, "impreso");
    // Two failed tries plus one delivery for each ticket. Connections are counted from 0, so the
    // good ones are 2 and 3, and a further one would mean something was printed twice.
    ASSERT_EQ(printer.connectionsAccepted(), 4);
    ASSERT_TRUE(test::waitUntil([&] { return printer.ended(3); }));
    // Connection 2 holds all 30,000 bytes: a retry starts from the first byte and does not carry
    // on from where the last one stopped. `value` gives an empty result if the entry is absent.
    EXPECT_EQ(printer.received().value(2), first);
    EXPECT_EQ(printer.received().value(3), "segundo");
}

// No printer is configured, so both receipts stay pending and the watched list changes only by
// queuing and discarding.
TEST_F(PrintServiceTest, WatchPendingAndDiscard) {
    PrintService queue = service(std::make_shared<ScriptedTransport>());
    // The listener writes to this list by reference, so it is declared before the subscription and
    // outlives it.
    QList<QList<db::PrintJob>> seen;
    QObject context;
    auto subscription = queue.watchPending().listen(&context, [&](const QList<db::PrintJob>& l) { seen << l; });
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 1; }));
    EXPECT_TRUE(seen[0].isEmpty());

    await(queue.printReceipt("a", "o1", "Factura"));
    await(queue.printReceipt("b", "o2", "Factura"));
    ASSERT_TRUE(test::waitUntil([&] { return !seen.isEmpty() && seen.last().size() == 2; }));
    // Other lists may be delivered along the way, so only the last one is checked. It comes oldest
    // first.
    const qint64 firstId = seen.last()[0].id;
    EXPECT_LT(firstId, seen.last()[1].id);

    // The result is the number of jobs removed: 1 now, and 0 below when the same id is already
    // gone.
    EXPECT_EQ(await(queue.discard(firstId)), 1);
    ASSERT_TRUE(test::waitUntil([&] { return seen.last().size() == 1; }));
    EXPECT_EQ(seen.last()[0].bytes, "b");
    EXPECT_EQ(await(queue.discard(firstId)), 0);
}

// Keeps the cost of a dead printer flat. If each run tried every pending job, receipt 50 would
// cause 50 sends; it must cause one, always for job 1.
TEST_F(PrintServiceTest, QueuingWhileThePrinterFailsTriesOnlyItsOldestJobEachTime) {
    auto transport = std::make_shared<ScriptedTransport>();
    PrintService queue = service(transport);
    addPrinter(1, "Caja", "factura", "lan", QString("fails"));
    for (int i = 1; i <= 50; ++i) {
        // Cleared on each turn so that the count belongs to one receipt.
        transport->sent.clear();
        EXPECT_FALSE(await(queue.printReceipt(QByteArray::number(i), "o1", "Factura")));
        // However long the queue, a run asks the failing printer once.
        ASSERT_EQ(transport->sent.size(), 1) << "receipt " << i;
    }
    const QList<db::PrintJob> all = jobs();
    ASSERT_EQ(all.size(), 50);
    // One try for each of the 50 receipts, all on the oldest job; the other 49 were never reached.
    // The flush below tries it once more and still counts 50 pending.
    EXPECT_EQ(all[0].attempts, 50);
    for (qsizetype i = 1; i < all.size(); ++i) EXPECT_EQ(all[i].attempts, 0);
    EXPECT_EQ(await(queue.flush()), 50);
}

TEST_F(PrintServiceTest, AReceiptDoesNotWaitBehindEveryJobOfADeadPrinter) {
    FakePrinter dead(FakePrinter::Mode::NeverAnswer);
    FakePrinter till;
    // These jobs exist before the service does, so it has no earlier failure to tell it that the
    // printer is dead.
    kitchenJobsForADeadPrinter(dead, till);
    PrintService queue(*db, std::make_shared<IoTransport>(TicketSurfaceFactory{}, 200, 300), [] { return kNow; });

    EXPECT_TRUE(await(queue.printReceipt("recibo", "o1", "Factura")));
    ASSERT_TRUE(test::waitUntil([&] { return till.jobs().size() == 1; }));
    EXPECT_EQ(till.jobs().first(), "recibo");

    // The receipt also gave the idle dead printer a pass, without waiting for it; a flush asked for
    // meanwhile waits for that pass and gives it one more. Each pass tries its oldest job only.
    EXPECT_EQ(await(queue.flush()), 3);
    const QList<db::PrintJob> all = jobs();
    // The three kitchen jobs come first, at indexes 0 to 2, and the receipt is at index 3.
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[0].attempts, 2);
    EXPECT_EQ(all[0].lastError,
              QString("No se pudo conectar con la impresora en 127.0.0.1:%1 (no respondió a tiempo).").arg(dead.port()));
    for (int i : {1, 2}) {
        EXPECT_EQ(all[i].attempts, 0);
        EXPECT_EQ(all[i].lastError, std::nullopt);
        EXPECT_EQ(all[i].status, "pendiente");
    }
    EXPECT_EQ(all[3].status, "impreso");
}

// The backlog must drain once and in order, however many flushes ask for it together.
TEST_F(PrintServiceTest, AThousandJobsQueuedWhileThePrinterIsOffPrintOnceEachInOrder) {
    FakePrinter printer(FakePrinter::Mode::Refuse);
    QList<QByteArray> expected;
    for (int i = 0; i < 1000; ++i) {
        expected << QByteArray("ticket ") + QByteArray::number(i);
        auto job = db::PrintJobsCompanion::insert(
            {.orderId = QString("o1"), .title = QString("t"), .bytes = expected.last(), .createdAt = kNow});
        job.address = std::optional<QString>(QString("127.0.0.1"));
        job.port = qint64(printer.port());
        await(db->insert(db->printJobs(), job));
    }
    PrintService queue(*db, createPlatformTransport({}), [] { return kNow; });
    // The printer refuses the connection, so the whole backlog stays pending.
    EXPECT_EQ(await(queue.flush()), 1000);

    // The jobs carry their port, so the printer has to come back on the same one for them to reach
    // it.
    printer.switchOn();
    // A std::vector can hold these move-only tasks. All 20 are started before any is awaited, so
    // they compete for the same 1,000 jobs.
    std::vector<QCoro::Task<int>> flushes;
    for (int i = 0; i < 20; ++i) flushes.push_back(queue.flush());
    for (auto& f : flushes) EXPECT_EQ(await(std::move(f), 120000), 0);

    ASSERT_TRUE(test::waitUntil([&] { return printer.jobs().size() >= 1000; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(printer.jobs(), expected);
    // One accepted connection per job rules out duplicates, and at most one open at a time shows
    // that overlapping flushes do not print side by side on one printer.
    EXPECT_EQ(printer.connectionsAccepted(), 1000);
    EXPECT_EQ(printer.mostAtOnce(), 1);
    for (const db::PrintJob& j : jobs()) EXPECT_EQ(j.status, "impreso");
}

TEST_F(PrintServiceTest, JobsOfEachPrinterGoInIdOrderAndAFailedPrinterKeepsTheRestForItsNextPass) {
    auto transport = std::make_shared<ScriptedTransport>();
    PrintService queue = service(transport);
    // Payloads are the positions from 1 to 8. "fails:9100" has jobs 2 and 5, "b:9100" has 1 and 7,
    // "a:9100" has 3 and 6, and ports 9101 of "b" and "fails" have 4 and 8.
    const QList<std::pair<QString, qint64>> targets{{"b", 9100}, {"fails", 9100}, {"a", 9100}, {"b", 9101},
                                                    {"fails", 9100}, {"a", 9100}, {"b", 9100}, {"fails", 9101}};
    for (qsizetype i = 0; i < targets.size(); ++i) {
        auto job = db::PrintJobsCompanion::insert(
            {.orderId = QString("o1"), .title = QString("t"), .bytes = QByteArray::number(i + 1), .createdAt = kNow});
        job.address = std::optional<QString>(targets[i].first);
        job.port = targets[i].second;
        await(db->insert(db->printJobs(), job));
    }
    // Pending are 2 and 8, which failed, and 5, which was left behind 2.
    EXPECT_EQ(await(queue.flush()), 3);
    // The second job of the failing printer is left; the same address on another port is another printer.
    const std::map<QString, QList<QByteArray>> expected{{"a:9100", {"3", "6"}},
                                                         {"b:9100", {"1", "7"}},
                                                         {"b:9101", {"4"}},
                                                         {"fails:9100", {"2"}},
                                                         {"fails:9101", {"8"}}};
    EXPECT_EQ(transport->byPrinter(), expected);
    const QList<db::PrintJob> all = jobs();
    // Indexes are one less than the payloads: 1 is job "2", 4 is job "5", never tried, and 7 is
    // job "8", tried because its port makes it another printer.
    EXPECT_EQ(all[1].attempts, 1);
    EXPECT_EQ(all[4].attempts, 0);
    EXPECT_EQ(all[4].status, "pendiente");
    EXPECT_EQ(all[7].attempts, 1);
}

// Three kitchen printers that never answer, each holding a ticket, and the till's printer: a
// receipt is answered without any of them being tried, on a fresh queue and while a flush waits
// on all three.
TEST_F(PrintServiceTest, AReceiptNeverWaitsForDeadPrinters) {
    FakePrinter dead[3]{FakePrinter(FakePrinter::Mode::NeverAnswer), FakePrinter(FakePrinter::Mode::NeverAnswer),
                        FakePrinter(FakePrinter::Mode::NeverAnswer)};
    FakePrinter till;
    addPrinter(1, "Caja", "factura", "lan", QString("127.0.0.1"), std::nullopt, till.port());
    auto transport =
        std::make_shared<RecordingTransport>(std::make_shared<IoTransport>(TicketSurfaceFactory{}, 200, 300));
    QStringList deadSends;
    for (const FakePrinter& printer : dead) {
        auto job = db::PrintJobsCompanion::insert(
            {.orderId = QString("o1"), .title = QString("Mesa 4 · Cocina"), .bytes = QByteArray("comanda"), .createdAt = kNow});
        job.address = std::optional<QString>(QString("127.0.0.1"));
        job.port = qint64(printer.port());
        await(db->insert(db->printJobs(), job));
        // Holding these ports keeps the dead printers' sends open until the test releases them, so
        // the checks in between do not depend on how soon a connection gives up.
        transport->held << printer.port();
        deadSends << "send " + QString::number(printer.port());
    }
    const QString toTill = QString::number(till.port());
    PrintService queue(*db, transport, [] { return kNow; });

    // Whether any dead printer's try had ended.
    const auto deadAnswered = [&] {
        for (const QString& e : transport->events)
            if (!e.endsWith(" " + toTill) && !e.startsWith("send ")) return true;
        return false;
    };

    // A fresh queue, as after a restart: the receipt gives the dead printers a pass and does not
    // wait for it.
    EXPECT_TRUE(await(queue.printReceipt("recibo 1", "o1", "Factura")));
    EXPECT_TRUE(transport->events.contains("sent " + toTill));
    EXPECT_FALSE(deadAnswered());

    // In the middle of a flush that waits on every dead printer.
    auto flush = queue.flush();
    ASSERT_TRUE(test::waitUntil([&] {
        for (const QString& send : deadSends)
            if (!transport->events.contains(send)) return false;
        return true;
    }));
    // Clearing the log leaves just what the second receipt causes: its own send and its end, with
    // no new try on the busy dead printers.
    transport->events.clear();
    EXPECT_TRUE(await(queue.printReceipt("recibo 2", "o1", "Factura")));
    EXPECT_EQ(transport->events, (QStringList{"send " + toTill, "sent " + toTill}));

    // Lets the held sends go on to the real transport, where they fail. Without it the flush below
    // could not end.
    transport->release();
    EXPECT_EQ(await(std::move(flush)), 3);
    ASSERT_TRUE(test::waitUntil([&] { return till.jobs().size() == 2; }));
    EXPECT_EQ(till.jobs(), (QList<QByteArray>{"recibo 1", "recibo 2"}));
    // The receipt's pass, then the flush's.
    for (const db::PrintJob& j : jobs())
        if (j.port != till.port()) EXPECT_EQ(j.attempts, 2);
}

// Runs four rounds on one queue, so what it remembers of a failed printer in one round is carried
// into the next.
TEST_F(PrintServiceTest, EachPrinterKeepsItsOwnOrderWhateverTheOthersDo) {
    auto transport = std::make_shared<ScriptedTransport>();
    PrintService queue = service(transport);
    struct Round {
        QList<QString> queued;  // the printer of each new job; job bytes are the job ids
        QSet<QString> down;
        std::map<QString, QList<QByteArray>> sent;
        int pending;
    };
    // Expected bytes are job ids, which rely on the table counting from 1. Round one creates 1 to
    // 4, round two 5, round three 6 and 7, round four 8 and 9. Jobs 1 and 3 stay pending until the
    // kitchen prints again.
    const QList<Round> rounds{
        // The kitchen fails: its second job waits for its next pass; the receipt printer goes on.
        {{"cocina", "caja", "cocina", "caja"}, {"cocina"}, {{"caja:9100", {"2", "4"}}, {"cocina:9100", {"1"}}}, 2},
        // Still down: its oldest job is tried again, alone.
        {{"caja"}, {"cocina"}, {{"caja:9100", {"5"}}, {"cocina:9100", {"1"}}}, 2},
        // Printing again: its jobs in id order, the new one last.
        {{"caja", "cocina"}, {}, {{"caja:9100", {"6"}}, {"cocina:9100", {"1", "3", "7"}}}, 0},
        {{"cocina", "caja"}, {}, {{"caja:9100", {"9"}}, {"cocina:9100", {"8"}}}, 0},
    };
    for (qsizetype r = 0; r < rounds.size(); ++r) {
        for (const QString& printer : rounds[r].queued) {
            // The id is known only after the insert, so a placeholder is stored first and replaced
            // with the id before any flush can send it.
            auto job = db::PrintJobsCompanion::insert(
                {.orderId = QString("o1"), .title = QString("t"), .bytes = QByteArray("-"), .createdAt = kNow});
            job.address = std::optional<QString>(printer);
            const qint64 id = await(db->insert(db->printJobs(), job));
            await(db->update(db->printJobs(), db->printJobs().id.equals(id),
                             db::PrintJobsCompanion{.bytes = QByteArray::number(id)}));
        }
        transport->down = rounds[r].down;
        // Both lists are emptied together, because byPrinter pairs them by index.
        transport->sent.clear();
        transport->payloads.clear();
        EXPECT_EQ(await(queue.flush()), rounds[r].pending) << "round " << r;
        EXPECT_EQ(transport->byPrinter(), rounds[r].sent) << "round " << r;
    }
}

TEST_F(PrintServiceTest, AFailureOfTheRunAfterTheReceiptReturnedIsStillReported) {
    auto transport = std::make_shared<ScriptedTransport>();
    PrintService queue = service(transport);
    addPrinter(1, "Caja", "factura", "lan", QString("ok"));
    auto job = db::PrintJobsCompanion::insert(
        {.orderId = QString("o1"), .title = QString("t"), .bytes = QByteArray("comanda"), .createdAt = kNow});
    job.address = std::optional<QString>(QString("cocina"));
    await(db->insert(db->printJobs(), job));
    transport->down = {"cocina"};
    // Leaves the kitchen job pending after one failed try, so the receipt below has a printer to
    // retry in the background.
    EXPECT_EQ(await(queue.flush()), 1);

    QList<std::exception_ptr> reported;
    // The handler is shared by the whole program and writes to a local list, so it must be removed
    // before that list goes away.
    setDetachedErrorHandler([&](std::exception_ptr e) { reported << e; });
    transport->down.clear();
    transport->broken = {"cocina"};
    // The receipt is answered first; the kitchen printer's send then breaks the run, with nobody
    // waiting for it.
    EXPECT_TRUE(await(queue.printReceipt("recibo", "o1", "Factura")));
    EXPECT_TRUE(test::waitUntil([&] { return !reported.isEmpty(); }));
    // Removed before the assertions that can leave the test early, so it cannot outlive
    // `reported`.
    setDetachedErrorHandler({});
    ASSERT_EQ(reported.size(), 1);
    EXPECT_THROW(std::rethrow_exception(reported[0]), std::runtime_error);
    // The first flush, the receipt, then the background retry of the kitchen job: the receipt went
    // out before the send that broke.
    EXPECT_EQ(transport->payloads, (QList<QByteArray>{"comanda", "recibo", "comanda"}));
}

// Destroying the service while a send is out must not let the returning send touch it or the job
// row. Nobody is waiting for that retry, so closing is not reported as an error either.
TEST_F(PrintServiceTest, AQueueClosedWhileItsRunGoesOnLeavesTheRestAlone) {
    FakePrinter dead(FakePrinter::Mode::NeverAnswer);
    FakePrinter till;
    addPrinter(1, "Caja", "factura", "lan", QString("127.0.0.1"), std::nullopt, till.port());
    auto job = db::PrintJobsCompanion::insert(
        {.orderId = QString("o1"), .title = QString("Mesa 4 · Cocina"), .bytes = QByteArray("comanda"), .createdAt = kNow});
    job.address = std::optional<QString>(QString("127.0.0.1"));
    job.port = qint64(dead.port());
    await(db->insert(db->printJobs(), job));
    auto transport =
        std::make_shared<RecordingTransport>(std::make_shared<IoTransport>(TicketSurfaceFactory{}, 1000, 300));
    QList<std::exception_ptr> reported;
    setDetachedErrorHandler([&](std::exception_ptr e) { reported << e; });
    {
        PrintService queue(*db, transport, [] { return kNow; });
        // The first try fails and is recorded, giving the one attempt that must still stand at the
        // end.
        EXPECT_EQ(await(queue.flush()), 1);
        EXPECT_TRUE(await(queue.printReceipt("recibo", "o1", "Factura")));
        // The second "send" line shows that the retry set off by the receipt has started, so the
        // block ends while it is under way.
        ASSERT_TRUE(test::waitUntil([&] { return transport->events.count("send " + QString::number(dead.port())) == 2; }));
    }  // closed while the kitchen printer's retry is out
    const QString failed = "failed " + QString::number(dead.port());
    // The test's own pointer keeps the transport alive after the queue is gone. Waiting for the
    // second failure makes sure the send has come back before the row is checked.
    ASSERT_TRUE(test::waitUntil([&] { return transport->events.count(failed) == 2; }));
    EXPECT_EQ(jobs()[0].attempts, 1);  // the closed queue wrote nothing more
    EXPECT_TRUE(reported.isEmpty());
    setDetachedErrorHandler({});
}

TEST_F(PrintServiceTest, AFailureOfThePassAfterTheReceiptReturnedIsStillReported) {
    auto transport = std::make_shared<ScriptedTransport>();
    PrintService queue = service(transport);
    addPrinter(1, "Caja", "factura", "lan", QString("ok"));
    // Both receipts go to the same working printer, so the fault is tied to the bytes; breaking
    // the address would fail the first one too.
    transport->brokenPayloads = {"roto"};

    QList<std::exception_ptr> reported;
    setDetachedErrorHandler([&](std::exception_ptr e) { reported << e; });
    // Both in one pass: the first is answered as soon as it printed; the pass then breaks on the
    // second with nobody waiting for that pass any more.
    auto first = queue.printReceipt("recibo", "o1", "Factura");
    auto second = queue.printReceipt("roto", "o1", "Factura");
    EXPECT_TRUE(await(std::move(first)));
    // The second caller gets the error from its own call. The pass that the first caller left
    // behind reports it to the handler as well.
    EXPECT_THROW(await(std::move(second)), std::runtime_error);
    EXPECT_TRUE(test::waitUntil([&] { return !reported.isEmpty(); }));
    setDetachedErrorHandler({});
    // Requires at least one report and does not fix how many.
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_THROW(std::rethrow_exception(reported[0]), std::runtime_error);
    EXPECT_EQ(transport->payloads.value(0), "recibo");
    EXPECT_EQ(transport->payloads.value(1), "roto");
}

// Here a caller is waiting for the run when the service is destroyed. It must get an error, since
// a flush that never ended would leave it waiting for good.
TEST_F(PrintServiceTest, AQueueClosedWhileItsPassGoesOnLeavesTheRestAlone) {
    FakePrinter dead(FakePrinter::Mode::NeverAnswer);
    FakePrinter till;
    addPrinter(1, "Caja", "factura", "lan", QString("127.0.0.1"), std::nullopt, till.port());
    auto job = db::PrintJobsCompanion::insert(
        {.orderId = QString("o1"), .title = QString("Mesa 4 · Cocina"), .bytes = QByteArray("comanda"), .createdAt = kNow});
    job.address = std::optional<QString>(QString("127.0.0.1"));
    job.port = qint64(dead.port());
    await(db->insert(db->printJobs(), job));
    auto transport =
        std::make_shared<RecordingTransport>(std::make_shared<IoTransport>(TicketSurfaceFactory{}, 1000, 300));
    QList<std::exception_ptr> reported;
    setDetachedErrorHandler([&](std::exception_ptr e) { reported << e; });
    const QString toDead = QString::number(dead.port());
    // The optional lets the test destroy the service at a chosen point while the flush task,
    // declared later in the same scope, lives on.
    std::optional<PrintService> queue;
    queue.emplace(*db, transport, [] { return kNow; });
    EXPECT_EQ(await(queue->flush()), 1);
    // Held only from here, so the first flush could fail normally and the second stops at the
    // gate, surely unfinished when the queue is closed.
    transport->held << dead.port();
    auto flush = queue->flush();
    ASSERT_TRUE(test::waitUntil([&] { return transport->events.count("send " + toDead) == 2; }));
    // Closed while the kitchen printer's retry is out: the flush waiting for it is told.
    queue.reset();
    // The wait ends although the send is still held, so the error comes from the closing and not
    // from the printer.
    EXPECT_THROW(await(std::move(flush)), std::runtime_error);
    // Now the send fails, with its queue already gone; that late result must change nothing.
    transport->release();
    ASSERT_TRUE(test::waitUntil([&] { return transport->events.count("failed " + toDead) == 2; }));
    EXPECT_EQ(jobs()[0].attempts, 1);  // the closed queue wrote nothing more
    // The closing was told to the flush's caller, so it is not reported a second time to the
    // handler.
    EXPECT_TRUE(reported.isEmpty());
    setDetachedErrorHandler({});
}
