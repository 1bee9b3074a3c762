// Queuing a receipt while the receipt printer is off: the queue already holds 0 to 3,000 of its
// tickets, and each receipt is stored and the queue flushed (the printer refuses the connection) as
// the till does it. The time per receipt should not grow with the queue. The file lives on disk
// unless QV_BENCH_DIR says otherwise.

#include "core/data/local/app_database.h"
#include "core/printing/io_transport.h"
#include "core/printing/print_service.h"

#include "bench_support.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>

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
    benchkit::run(db.insert(db.printers(), printer));
    const QByteArray ticket(1500, 'x');
    for (int i = 0; i < state.range(0); ++i) {
        auto job = PrintJobsCompanion::insert(
            {.orderId = QString("o%1").arg(i), .title = "Factura", .bytes = ticket, .createdAt = QDateTime::currentDateTime()});
        job.address = std::optional<QString>(QString("127.0.0.1"));
        job.port = qint64(port);
        benchkit::run(db.insert(db.printJobs(), job));
    }
    PrintService queue(db, createPlatformTransport({}));
    for (auto _ : state) {
        if (benchkit::run(queue.printReceipt(ticket, "o", "Factura"))) state.SkipWithError("the printer is off");
    }
    state.counters["queued"] = double(state.range(0));
    db.close();
}
BENCHMARK(BM_QueueReceiptWhilePrinterIsOff)->Arg(0)->Arg(300)->Arg(1000)->Arg(3000)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
