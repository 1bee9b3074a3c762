// Queuing a receipt while the receipt printer is off: the queue already holds 0 to 3,000 of its
// tickets, and each receipt is stored and the queue flushed (the printer refuses the connection) as
// the till does it. The time per receipt should not grow with the queue.
//
// A receipt while three kitchen printers are dead (they never answer a connection), each holding
// tickets: on a fresh queue, as after a restart, and in the middle of a flush that waits on them.
// Each should take as long as a receipt on a terminal without other printers.
//
// A start that owes 100 invoices, 100 kitchen sends and 10 close reports, with a working receipt
// printer and a kitchen printer that works or never answers: owed receipts per second until the
// last is printed. A dead kitchen printer should not slow the receipts down.
//
// The file lives on disk unless QV_BENCH_DIR says otherwise. Prints the ratios last: each queue
// against the empty queue, each case of dead printers against a terminal without other printers, and
// the owed receipts' rate with a dead kitchen printer against a working one.

#include "core/data/local/app_database.h"
#include "core/data/local/demo_data.h"
#include "core/data/repositories/cashier_repository.h"
#include "core/data/repositories/order_repository.h"
#include "core/printing/io_transport.h"
#include "core/printing/print_service.h"
#include "core/printing/ticket_preparer.h"

#include "bench_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

using namespace qv;
using namespace qv::db;

namespace {

// A port on 127.0.0.1 where nothing listens: a printer that is switched off.
quint16 portOfAPrinterThatIsOff() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("cannot listen on 127.0.0.1");
    return probe.serverPort();
}

void BM_QueueReceiptWhilePrinterIsOff(benchmark::State& state) {
    benchkit::coreApp();
    QTemporaryDir dir(benchkit::benchDirTemplate("qv-print-queue"));
    AppDatabase db({dir.path() + "/docs", dir.path() + "/tmp"});
    const quint16 port = portOfAPrinterThatIsOff();
    auto printer = PrintersCompanion::insert({.name = "Caja", .purpose = "factura", .connection = "lan"});
    printer.address = std::optional<QString>(QString("127.0.0.1"));
    printer.port = qint64(port);
    benchkit::await(db.insert(db.printers(), printer));
    const QByteArray ticket(1500, 'x');
    for (int i = 0; i < state.range(0); ++i) {
        auto job = PrintJobsCompanion::insert(
            {.orderId = QString("o%1").arg(i), .title = "Factura", .bytes = ticket, .createdAt = QDateTime::currentDateTime()});
        job.address = std::optional<QString>(QString("127.0.0.1"));
        job.port = qint64(port);
        benchkit::await(db.insert(db.printJobs(), job));
    }
    PrintService queue(db, createPlatformTransport({}));
    for (auto _ : state) {
        if (benchkit::await(queue.printReceipt(ticket, "o", "Factura"))) state.SkipWithError("the printer is off");
    }
    state.counters["queued"] = double(state.range(0));
    db.close();
}
BENCHMARK(BM_QueueReceiptWhilePrinterIsOff)->Arg(0)->Arg(300)->Arg(1000)->Arg(3000)->Iterations(100)->Unit(benchmark::kMillisecond);

// A receipt printer on 127.0.0.1 that takes every ticket; it counts the tickets it got whole.
class ReceiptPrinter {
public:
    ReceiptPrinter() {
        if (!_server.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("cannot listen on 127.0.0.1");
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    ++_tickets;
                    socket->deleteLater();
                });
            }
        });
    }
    quint16 port() const { return _server.serverPort(); }
    int tickets() const { return _tickets; }

private:
    QTcpServer _server;
    int _tickets = 0;
};

// A printer on 127.0.0.1 that never answers: its listener's queue is full, so connection attempts
// are dropped without a word.
class DeadPrinter {
public:
    DeadPrinter() {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(_listener, 0) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        socklen_t len = sizeof a;
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&a), &len);
        _port = ntohs(a.sin_port);
        for (int i = 0; i < 3; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            _fillers.push_back(fd);
        }
    }
    ~DeadPrinter() {
        for (int fd : _fillers) ::close(fd);
        ::close(_listener);
    }
    quint16 port() const { return _port; }

private:
    int _listener = -1;
    quint16 _port = 0;
    std::vector<int> _fillers;
};

// Runs the event loop until every ticket still out has ended (a dead printer's try takes its
// connect time-out).
void settle(const std::shared_ptr<PrintTransport>& transport) {
    QElapsedTimer clock;
    clock.start();
    while (transport.use_count() > 1 && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

enum Surroundings { kNoOtherPrinter = 0, kDeadPrintersFreshQueue = 1, kDeadPrintersMidFlush = 2 };

void BM_ReceiptWithDeadKitchenPrinters(benchmark::State& state) {
    benchkit::coreApp();
    QTemporaryDir dir(benchkit::benchDirTemplate("qv-print-lanes"));
    const auto surroundings = static_cast<Surroundings>(state.range(0));
    std::optional<AppDatabase> db;
    db.emplace(DatabasePaths{dir.path() + "/docs", dir.path() + "/tmp"});
    ReceiptPrinter till;
    auto printer = PrintersCompanion::insert({.name = "Caja", .purpose = "factura", .connection = "lan"});
    printer.address = std::optional<QString>(QString("127.0.0.1"));
    printer.port = qint64(till.port());
    benchkit::await(db->insert(db->printers(), printer));
    DeadPrinter dead[3];
    if (surroundings != kNoOtherPrinter) {
        for (const DeadPrinter& kitchen : dead) {
            for (int i = 0; i < 5; ++i) {
                auto job = PrintJobsCompanion::insert({.orderId = QString("o%1").arg(i), .title = "Mesa 4 · Cocina",
                                                       .bytes = QByteArray(800, 'x'), .createdAt = QDateTime::currentDateTime()});
                job.address = std::optional<QString>(QString("127.0.0.1"));
                job.port = qint64(kitchen.port());
                benchkit::await(db->insert(db->printJobs(), job));
            }
        }
    }
    const std::shared_ptr<PrintTransport> transport = createPlatformTransport({});
    const QByteArray ticket(1500, 'x');
    std::optional<PrintService> queue;
    std::optional<QCoro::Task<int>> flush;
    if (surroundings == kDeadPrintersMidFlush) {
        queue.emplace(*db, transport);
        flush.emplace(queue->flush());
    }
    for (auto _ : state) {
        // A fresh queue each time, as after a restart.
        if (surroundings != kDeadPrintersMidFlush) queue.emplace(*db, transport);
        if (!benchkit::await(queue->printReceipt(ticket, "o", "Factura"))) state.SkipWithError("the receipt did not print");
        if (flush && flush->isReady()) {
            state.PauseTiming();
            flush.emplace(queue->flush());  // still in the middle of a flush
            state.ResumeTiming();
        }
    }
    queue.reset();
    flush.reset();
    settle(transport);
    db->close();
}
BENCHMARK(BM_ReceiptWithDeadKitchenPrinters)
    ->ArgName("dead")
    ->Arg(kNoOtherPrinter)
    ->Arg(kDeadPrintersFreshQueue)
    ->Arg(kDeadPrintersMidFlush)
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

// The terminal's file as a start finds it: 10 shifts of 10 orders, each order sent to the kitchen
// (two stations) and charged, each shift closed, and none of their tickets laid out yet.
constexpr int kShifts = 10;
constexpr int kOrdersPerShift = 10;
constexpr int kOwedReceipts = kShifts * kOrdersPerShift + kShifts;

QTemporaryDir* owingFolder = nullptr;

QString owingFile() {
    if (owingFolder) return owingFolder->path() + "/docs/quenvira.sqlite";
    owingFolder = new QTemporaryDir(benchkit::benchDirTemplate("qv-owed"));
    AppDatabase db({owingFolder->path() + "/docs", owingFolder->path() + "/tmp"});
    SettingsStore settings(db);
    benchkit::await(DemoData(db, settings).ensureLoaded());
    for (const auto& [id, purpose] : {std::pair<qint64, const char*>{1, "factura"}, {2, "comanda"}}) {
        auto p = PrintersCompanion::insert(
            {.name = QString::fromLatin1(purpose), .purpose = QString::fromLatin1(purpose), .connection = "lan"});
        p.id = id;
        p.address = std::optional<QString>(QString("127.0.0.1"));
        p.port = qint64(9);
        benchkit::await(db.insert(db.printers(), p, InsertMode::OrReplace));
    }
    benchkit::await(settings.write("invoice_range",
                            R"({"id":7,"cai":"35A1B2-C3D4E5-F6A7B8-C9D0E1-F2A3B4-C5","prefix":"000-001-01-",)"
                            R"("range_start":1,"range_end":99999,"next_number":1,"deadline":"2099-12-31"})"));
    const CashierRepository cashier(db, settings);
    const OrderRepository orders(db);
    for (int s = 0; s < kShifts; ++s) {
        const QString session = benchkit::await(cashier.openSession(10000));
        for (int o = 0; o < kOrdersPerShift; ++o) {
            const QString order = benchkit::await(orders.open({.channel = QString("llevar"), .terminalCode = QString("T01")}));
            benchkit::await(orders.addItem(order, {.productId = 3}));  // kitchen
            benchkit::await(orders.addItem(order, {.productId = 6}));  // bar
            const QList<OrderItem> lines = benchkit::await(orders.sendToKitchen(order, QString("Luis")));
            qint64 due = 0;
            QStringList ids;
            for (const OrderItem& l : lines) {
                due += l.totalCents;
                ids << l.id;
            }
            benchkit::await(cashier.charge(order, ids, {{1, due, std::nullopt, {}}}, session, 0, {}, {}, QString("Ana")));
        }
        benchkit::await(cashier.closeSession(session, {{100, 100}}, CloseReportBy{"Ana", "T01"}));
    }
    db.close();
    return owingFolder->path() + "/docs/quenvira.sqlite";
}

enum KitchenPrinter { kKitchenWorks = 0, kKitchenDead = 1 };

void BM_OwedReceiptsAtStart(benchmark::State& state) {
    benchkit::coreApp();
    const QString owing = owingFile();
    ReceiptPrinter receipts;
    ReceiptPrinter workingKitchen;
    DeadPrinter deadKitchen;
    const quint16 kitchenPort = state.range(0) == kKitchenDead ? deadKitchen.port() : workingKitchen.port();
    int printed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir(benchkit::benchDirTemplate("qv-owed-start"));
        QDir().mkpath(dir.path() + "/docs");
        if (!QFile::copy(owing, dir.path() + "/docs/quenvira.sqlite")) {
            state.SkipWithError("cannot copy the file");
            break;
        }
        std::optional<AppDatabase> db;
        db.emplace(DatabasePaths{dir.path() + "/docs", dir.path() + "/tmp"});
        benchkit::await(db->update(db->printers(), db->printers().id.equals(1), PrintersCompanion{.port = qint64(receipts.port())}));
        benchkit::await(db->update(db->printers(), db->printers().id.equals(2), PrintersCompanion{.port = qint64(kitchenPort)}));
        SettingsStore settings(*db);
        const std::shared_ptr<PrintTransport> transport = createPlatformTransport({});
        std::optional<PrintService> print;
        print.emplace(*db, transport);
        const TicketPreparer tickets(*db, settings, *print);
        const int before = receipts.tickets();
        state.ResumeTiming();

        // As the program starts: every owed ticket laid out and printed, each printer at its pace.
        QCoro::Task<int> start = tickets.prepareOwed();
        QElapsedTimer clock;
        clock.start();
        while (receipts.tickets() - before < kOwedReceipts && clock.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);

        state.PauseTiming();
        printed += receipts.tickets() - before;
        if (receipts.tickets() - before < kOwedReceipts) state.SkipWithError("the owed receipts did not all print");
        benchkit::await(std::move(start));  // the kitchen printer's pass ends too
        print.reset();
        settle(transport);
        db->close();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["receipts"] = double(printed) / double(state.iterations());
}
BENCHMARK(BM_OwedReceiptsAtStart)
    ->ArgName("deadKitchen")
    ->Arg(kKitchenWorks)
    ->Arg(kKitchenDead)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchkit::coreApp();
    benchmark::Initialize(&argc, argv);
    benchkit::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout << "\nbaselines: a receipt with an empty queue; a receipt on a terminal without other printers\n";
    const double empty = reporter.ms("BM_QueueReceiptWhilePrinterIsOff/0/iterations:100");
    for (int queued : {300, 1000, 3000}) {
        const double ms = reporter.ms("BM_QueueReceiptWhilePrinterIsOff/" + std::to_string(queued) + "/iterations:100");
        if (empty > 0 && ms > 0)
            std::cout << "receipt with " << queued << " tickets queued: " << ms << " ms, empty queue " << empty
                      << " ms, ratio " << ms / empty << "\n";
    }
    const double alone = reporter.ms("BM_ReceiptWithDeadKitchenPrinters/dead:0/iterations:50");
    for (const auto& [arg, what] : {std::pair{1, "fresh queue"}, std::pair{2, "mid flush"}}) {
        const double ms = reporter.ms("BM_ReceiptWithDeadKitchenPrinters/dead:" + std::to_string(arg) + "/iterations:50");
        if (alone > 0 && ms > 0)
            std::cout << "receipt with three dead kitchen printers, " << what << ": " << ms << " ms, no other printer "
                      << alone << " ms, ratio " << ms / alone << "\n";
    }
    const double working = reporter.ms("BM_OwedReceiptsAtStart/deadKitchen:0/iterations:3/real_time");
    const double dead = reporter.ms("BM_OwedReceiptsAtStart/deadKitchen:1/iterations:3/real_time");
    if (working > 0 && dead > 0) {
        std::cout << "\nowed receipts at a start (" << kOwedReceipts << "): " << kOwedReceipts * 1000.0 / working
                  << " per second with the kitchen printer working, " << kOwedReceipts * 1000.0 / dead
                  << " with it dead; ratio dead to working " << working / dead << "\n";
    }
    benchmark::Shutdown();
    delete owingFolder;
    return 0;
}
